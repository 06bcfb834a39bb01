#include <ANALYSIS/truth/DGenReconComparison.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DNeutralShower.h>
#include <units.h>

#include <cmath>

bool PullAppliesTo(DKinFitPullType kind, bool charged) {
  switch (kind) {
    case d_EPull:
      return !charged;
    case d_PxPull:
    case d_PyPull:
    case d_PzPull:
      return charged;
    default:
      return true;
  }
}

DGenReconComparison CompareWithThrown(const DKinematicData& reconstructed, const DMCThrown& thrown,
                                      bool charged, const DNeutralShower* shower,
                                      double thrown_rf_time, double target_z) {
  DGenReconComparison out;
  out.dCharged = charged;
  out.dT0Detector = reconstructed.t0_detector();
  out.dT1Detector = reconstructed.t1_detector();

  const DVector3& p_rec = reconstructed.momentum();
  const DVector3& p_thrown = thrown.momentum();
  out.dThrownP = p_thrown.Mag();
  out.dThrownTheta = ToDegrees(p_thrown.Theta());
  out.dDeltaPOverP = (p_rec.Mag() - out.dThrownP) / out.dThrownP;
  out.dDeltaTheta = ToDegrees(p_rec.Theta()) - out.dThrownTheta;
  out.dDeltaPhi = std::remainder(ToDegrees(p_rec.Phi()) - ToDegrees(p_thrown.Phi()), 360.0);
  out.dDeltaT = reconstructed.time() - thrown.time();
  out.dDeltaVertexZ = reconstructed.z() - thrown.z();

  const DMatrixDSym& V = reconstructed.errorMatrix();
  const double start_time = thrown_rf_time + (thrown.z() - target_z) / k_c;
  out.dTimePull = (start_time - reconstructed.time()) / std::sqrt(V(6, 6));
  if (charged) out.dT0Pull = (start_time - reconstructed.t0()) / reconstructed.t0_err();

  const DVector3& x_rec = reconstructed.position();
  const DVector3& x_thrown = thrown.position();
  for (int k = 0; k < 3; ++k) {
    if (charged) out.dPulls[d_PxPull + k] = (p_rec[k] - p_thrown[k]) / std::sqrt(V(k, k));
    out.dPulls[d_XxPull + k] = (x_rec[k] - x_thrown[k]) / std::sqrt(V(k + 3, k + 3));
  }
  out.dPulls[d_TPull] = out.dDeltaT / std::sqrt(V(6, 6));
  if (!charged && shower != nullptr) {
    out.dPulls[d_EPull] =
        (shower->dEnergy - thrown.energy()) / std::sqrt(shower->dCovarianceMatrix(0, 0));
  }
  return out;
}
