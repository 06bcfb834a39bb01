// DVertex: the event vertex, with the chi-square, degrees of freedom, pulls and position
// covariance of its fit (0 and empty when no fit was made).
#ifndef PID_DVERTEX_H
#define PID_DVERTEX_H

#include <DLorentzVector.h>
#include <MOTA/JObject.h>

#include <array>
#include <cstdint>
#include <map>

class DKinematicData;

class DVertex : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DVertex)

  DLorentzVector dSpacetimeVertex;  ///< x, y, z cm; t ns
  uint32_t dKinFitNDF = 0;
  double dKinFitChiSq = 0.0;
  /// Per particle, pull type (E, px, py, pz, x, y, z, t as 0 to 7) to pull.
  std::map<const DKinematicData*, std::map<int, double>> dKinFitPulls;
  /// Covariance of the fitted x, y, z (cm^2), row-major; all 0 when no fit placed the vertex,
  /// which then is known only to lie in the target.
  std::array<double, 9> dPositionCovariance{};

  /// The fit gave the position its covariance.
  bool HasPositionCovariance() const {
    return dPositionCovariance[0] > 0 && dPositionCovariance[4] > 0 && dPositionCovariance[8] > 0;
  }

  void toStrings(Row& rows) const override {
    AddString(rows, "x", "%3.2f", dSpacetimeVertex.X());
    AddString(rows, "y", "%3.2f", dSpacetimeVertex.Y());
    AddString(rows, "z", "%3.2f", dSpacetimeVertex.Z());
    AddString(rows, "t", "%3.2f", dSpacetimeVertex.T());
  }
};

#endif  // PID_DVERTEX_H
