#ifndef FDC_DFDCSEGMENT_H
#define FDC_DFDCSEGMENT_H

#include <FDC/DFDCPseudo.h>
#include <MOTA/JObject.h>

#include <cstdint>
#include <vector>

/// A helix through the pseudo-points of one package, its axis along the beam line (cm, rad).
/// `tanl` is minus the change of z per unit of transverse arc length, the arc counted from the
/// first hit toward the beam line. The hits are in fit order (highest layer first) and belong to
/// the pseudo-point factory.
class DFDCSegment : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCSegment)

  double chisq = 0.0;
  int Ndof = 0;  ///< hits - 2
  double xc = 0.0;
  double yc = 0.0;
  double rc = 0.0;
  double Phi1 = 0.0;  ///< azimuth about the centre of the first hit projected onto the circle
  double z_vertex = 0.0;
  double phi0 = 0.0;  ///< direction at the beam line
  double tanl = 0.0;
  double q = 0.0;        ///< charge sign
  double D = 0.0;        ///< signed distance of closest approach to the beam line
  uint32_t package = 0;  ///< 0 to 3
  std::vector<const DFDCPseudo*> hits;

  void toStrings(Row& rows) const override {
    AddString(rows, "xc", "%3.2f", xc);
    AddString(rows, "yc", "%3.2f", yc);
    AddString(rows, "rc", "%3.2f", rc);
    AddString(rows, "phi0(deg)", "%3.2f", phi0 * 57.296);
    AddString(rows, "Phi1(rad)", "%3.2f", Phi1);
    AddString(rows, "D", "%3.2f", D);
    AddString(rows, "q", "%3.1f", q);
    AddString(rows, "Nhits", "%d", static_cast<int>(hits.size()));
  }
};

/// Higher wire layer first.
inline bool DFDCSegment_package_cmp(const DFDCPseudo* a, const DFDCPseudo* b) {
  return a->wire->layer > b->wire->layer;
}

#endif
