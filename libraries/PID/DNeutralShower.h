// DNeutralShower: a calorimeter shower that no track matched, with its position and time, its
// energy, the calorimeter it comes from and the covariance of (E, x, y, z, t).
#ifndef PID_DNEUTRALSHOWER_H
#define PID_DNEUTRALSHOWER_H

#include <DLorentzVector.h>
#include <DMatrixDSym.h>
#include <DetectorSystem.h>
#include <MOTA/JObject.h>

class DNeutralShower : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DNeutralShower)

  DLorentzVector dSpacetimeVertex;              ///< x, y, z cm; t ns
  double dEnergy = 0.0;                         ///< GeV
  DetectorSystem_t dDetectorSystem = SYS_NULL;  ///< SYS_BCAL or SYS_FCAL
  DMatrixDSym dCovarianceMatrix{5};             ///< E, x, y, z, t

  void toStrings(Row& rows) const override {
    AddString(rows, "E", "%3.5f", dEnergy);
    AddString(rows, "x", "%3.2f", dSpacetimeVertex.X());
    AddString(rows, "y", "%3.2f", dSpacetimeVertex.Y());
    AddString(rows, "z", "%3.2f", dSpacetimeVertex.Z());
    AddString(rows, "t", "%3.2f", dSpacetimeVertex.T());
  }
};

#endif  // PID_DNEUTRALSHOWER_H
