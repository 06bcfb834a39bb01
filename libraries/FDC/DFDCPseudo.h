#ifndef FDC_DFDCPSEUDO_H
#define FDC_DFDCPSEUDO_H

#include <DFDCWire.h>
#include <DVector2.h>
#include <FDC/DFDCHit.h>
#include <MOTA/JObject.h>

/// The measured crossing of a track through one forward-chamber layer: the hit wire gives the
/// coordinate across the wires, the strip centroids of the two cathode planes the point along
/// it (cm, ns, rad). Points from wires and strips carry `status` 6 and their v and u clusters
/// (and a matching truth hit) as associated objects; points from wires alone carry `status` 1
/// and no associations. `wire` belongs to the factory that made the point and lives for the run.
class DFDCPseudo : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCPseudo)

  double u = 0.0;      ///< centroid of the u strip plane (clusters of plane 3)
  double v = 0.0;      ///< centroid of the v strip plane (clusters of plane 1)
  double phi_u = 0.0;  ///< strip angle of `u`
  double phi_v = 0.0;  ///< strip angle of `v`
  double w = 0.0;      ///< across the wires: the wire's position less the layer's x offset
  double dw = 0.0;     ///< error of `w`
  double w_c = 0.0;    ///< across the wires at the strip crossing, less the layer's x offset
  double s = 0.0;      ///< along the wire at the strip crossing, less the layer's y offset
  double ds = 0.0;     ///< resolution of `s`
  const DFDCWire* wire = nullptr;
  double time = 0.0;   ///< ns, mean of the two centroid times
  int status = 0;      ///< strips used
  double covxx = 0.0;  ///< cm^2
  double covxy = 0.0;
  double covyy = 0.0;
  double dE = 0.0;  ///< GeV
  double q = 0.0;   ///< mean charge of the two centroids
  int itrack = -1;
  DVector2 xy;  ///< laboratory x, y

  void toStrings(Row& rows) const override {
    AddString(rows, "u", "%3.2f", u);
    AddString(rows, "v", "%3.2f", v);
    AddString(rows, "phi_u", "%3.2f", phi_u);
    AddString(rows, "phi_v", "%3.2f", phi_v);
    AddString(rows, "w", "%3.2f", w);
    AddString(rows, "s", "%3.2f", s);
    AddString(rows, "layer", "%d", wire->layer);
    AddString(rows, "wire", "%d", wire->wire);
    AddString(rows, "time", "%3.1f", time);
    AddString(rows, "status", "%d", status);
    AddString(rows, "x", "%3.1f", xy.X());
    AddString(rows, "y", "%3.1f", xy.Y());
    AddString(rows, "dE", "%3.1f", dE);
  }
};

inline bool DFDCAnode_gLayer_cmp(const DFDCHit* a, const DFDCHit* b) {
  return a->gLayer < b->gLayer;
}

/// By layer, then wire number, then time.
inline bool DFDCPseudo_cmp(const DFDCPseudo* a, const DFDCPseudo* b) {
  if (a->wire->layer != b->wire->layer) return a->wire->layer < b->wire->layer;
  if (a->wire->wire != b->wire->wire) return a->wire->wire < b->wire->wire;
  return a->time < b->time;
}

#endif
