#ifndef FDC_DFDCGEOMETRY_H
#define FDC_DFDCGEOMETRY_H

#include <FDC/DFDCHit.h>

#include <cmath>

/// The forward chambers' numbering and nominal positions, shared by the hit factory and the
/// simulated-event source.
class DFDCGeometry {
 public:
  static constexpr int kPackages = 4;
  static constexpr int kChambersPerPackage = 6;
  static constexpr int kLayers = 24;
  static constexpr int kPlanes = 72;
  static constexpr int kWires = 96;
  static constexpr int kStrips = 192;
  static constexpr double kWirePitch = 1.0;      ///< cm
  static constexpr double kStripPitch = 0.5007;  ///< cm

  static int gLayer(const DFDCHit* h) { return (h->module - 1) * 3 + h->layer; }
  static int gPlane(const DFDCHit* h) {
    return (h->module - 1) * 9 + (h->layer - 1) * 3 + h->plane;
  }

  /// Wire w at (w - 1) - 47.5 cm: a 1 cm pitch centred on the axis.
  static double WireR(int wire) { return (wire - 1.0) * kWirePitch - 47.5; }
  /// Strip s at (s - 1) * 0.5007 - 95.5 * 0.5007 cm.
  static double StripR(int strip) { return (strip - 1.0) * kStripPitch - 47.81685; }
  static float getWireR(const DFDCHit* h) { return static_cast<float>(WireR(h->element)); }
  static float getStripR(const DFDCHit* h) { return static_cast<float>(StripR(h->element)); }

  /// Crossing of a u strip line (coordinate u at angle phi_u) with a v strip line, in the
  /// layer's frame:  x = (u sv - v su) / (cv su - sv cu),  y = (u cv - v cu) / (sv cu - cv su).
  static float getXLocalStrips(float u, float phi_u, float v, float phi_v) {
    const float cu = std::cos(phi_u);
    const float su = std::sin(phi_u);
    const float cv = std::cos(phi_v);
    const float sv = std::sin(phi_v);
    return (u * sv - v * su) / (cv * su - sv * cu);
  }
  static float getYLocalStrips(float u, float phi_u, float v, float phi_v) {
    const float cu = std::cos(phi_u);
    const float su = std::sin(phi_u);
    const float cv = std::cos(phi_v);
    const float sv = std::sin(phi_v);
    return (u * cv - v * cu) / (sv * cu - cv * su);
  }
};

#endif
