#ifndef BCAL_DBCALGEOMETRY_H
#define BCAL_DBCALGEOMETRY_H

#include <DAQ/DDigiHitEnums.h>
#include <MOTA/JObject.h>

#include <atomic>

/// The segmentation of the barrel calorimeter and the numbering of its cells.
///
/// 48 modules form the ring; each is read in 10 radial SiPM layers and 4 azimuthal sectors,
/// summed into 4 fADC layers (1, 2, 3 and 4 SiPM layers deep) of 4 sectors. Every fADC cell is
/// read at both ends. A cell identifier packs module << 8 | layer << 4 | sector (no masking,
/// no range check); the same packing names SiPM and fADC cells, the caller knows which.
///
/// Everything is class-wide: the static functions need no object. An object exists so that the
/// framework can hand one out; each construction refreshes `BCAL_PHI_SHIFT` from the detector
/// description (run 9999), which nothing in the library reads.
class DBCALGeometry : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALGeometry)

  using End = DBCALEnds::End;
  static constexpr End kUpstream = DBCALEnds::kUpstream;
  static constexpr End kDownstream = DBCALEnds::kDownstream;

  DBCALGeometry();

  static constexpr int NBCALMODS = 48;
  static constexpr int NBCALLAYSIN = 3;
  static constexpr int NBCALLAYSOUT = 1;
  static constexpr int NSUMLAYSIN[NBCALLAYSIN] = {1, 2, 3};
  static constexpr int NSUMLAYSOUT[NBCALLAYSOUT] = {4};
  static constexpr int NSUMSECSIN = 1;
  static constexpr int NSUMSECSOUT = 1;
  static constexpr int NBCALSECSIN = 4 / NSUMSECSIN;
  static constexpr int NBCALSECSOUT = 4 / NSUMSECSOUT;
  static constexpr float BCALINNERRAD = 64.3f;  ///< cm
  /// Azimuthal shift of the module placement, radians.
  static std::atomic<float> BCAL_PHI_SHIFT;
  static constexpr int BCALMID = 7;  ///< first outer SiPM layer
  /// Radial boundaries of the 10 SiPM layers, cm: entry i is the inner edge of SiPM layer i+1.
  static constexpr float m_radius[11] = {64.3f, 66.3f,  68.3f,  70.3f, 72.3f, 74.3f,
                                         76.3f, 78.77f, 81.24f, 83.7f, 86.17f};
  /// Radial boundaries of the 4 fADC layers, cm.
  static constexpr float fADC_radius[5] = {64.3f, 66.3f, 70.3f, 76.3f, 86.17f};
  static constexpr float BCALMIDRAD = m_radius[6];  ///< inner/outer boundary, cm
  static constexpr float BCALOUTERRAD = 86.17f;     ///< cm
  static constexpr float BCALFIBERLENGTH = 390.0f;  ///< cm
  static constexpr float GLOBAL_CENTER = 212.0f;    ///< z of the barrel centre, hall frame, cm
  static constexpr float ATTEN_LENGTH = 520.0f;     ///< light attenuation length, cm
  static constexpr float C_EFFECTIVE = 16.75f;      ///< light speed along the fibres, cm/ns

  /// module << 8 | layer << 4 | sector, formed on the bits so that a number beyond the barrel
  /// (a negative one from a damaged file) gives an identifier, not undefined behaviour.
  static int cellId(int module, int layer, int sector) {
    const unsigned bits = (static_cast<unsigned>(module) << 8) |
                          (static_cast<unsigned>(layer) << 4) | static_cast<unsigned>(sector);
    return static_cast<int>(bits);
  }
  static int module(int cellId) { return (cellId >> 8) & 0xFF; }
  static int layer(int cellId) { return (cellId & 0xF0) >> 4; }
  static int sector(int cellId) { return cellId & 0x0F; }

  /// fADC layer holding the SiPM layer of the identifier (0 beyond SiPM layer 10).
  static int fADC_layer(int SiPM_cellId);
  static int fADC_sector(int SiPM_cellId);
  static int fADCId(int module, int SiPM_layer, int SiPM_sector);
  /// SiPM cells summed into the fADC cell: 1, 2, 3, 4 for layers 1 to 4, else 0.
  static int NSiPMs(int fADCId);

  /// Mean radius and radial thickness of the fADC layer of the identifier, cm (layers 0 to 4).
  static float r(int fADC_cellId);
  static float rSize(int fADC_cellId);
  /// Azimuth of the cell's global sector centre in [0, 2pi): (g - 2.5) * 2pi/192.
  static float phi(int fADC_cellId);
  static float phiSize(int fADC_cellId);
  /// fADC cell containing the point (r, phi); 0 outside the barrel. No phi shift is applied.
  static int fADCcellId_rphi(float r, float phi);

  /// 4 (module - 1) + sector, 1 to 192; 0 when module or sector is 0.
  static int getglobalsector(int module, int sector);
  static int getsector(int globalsector);
  static int getmodule(int globalsector);

 private:
  static void RadialEdges(int fADC_layer, float& inner, float& outer);
};

#endif
