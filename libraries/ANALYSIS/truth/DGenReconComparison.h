// DGenReconComparison: a reconstructed particle measured against the generated (thrown) particle
// matched to it, the quantities that the truth comparison histograms hold.
//
// Differences are reconstructed minus thrown: momentum relative to the thrown momentum, angles
// in degrees, time in ns, vertex z in cm. The azimuth difference is folded into [-180, 180] so
// that tracks on both sides of phi = 180 degrees fall into the peak rather than at +-360.
//
// Pulls divide a difference by the square root of the matching diagonal element of the
// reconstructed 7x7 error matrix (order px, py, pz, x, y, z, t). The time pulls compare with the
// start time, the thrown RF time carried from the target centre to the thrown vertex at the
// speed of light, and subtract the reconstructed time from it:
//   t_start   = t_RF,thrown + (z_thrown - z_target) / c
//   TimePull  = (t_start - t_rec) / sqrt(V(6,6))
//   T0Pull    = (t_start - t0_rec) / t0_err          (charged particles only)
// A neutral particle's energy pull uses its shower: (E_shower - E_thrown) / sqrt(S(0,0)).
// No variance is tested: a zero variance gives an infinite pull, as computed.
#ifndef ANALYSIS_TRUTH_DGENRECONCOMPARISON_H
#define ANALYSIS_TRUTH_DGENRECONCOMPARISON_H

#include <DetectorSystem.h>
#include <KINFITTER/DKinFitTypes.h>

#include <array>

class DKinematicData;
class DMCThrown;
class DNeutralShower;

/// Number of DKinFitPullType values; the pull array is indexed by them.
constexpr int kNumPullTypes = 8;

/// Whether a pull kind is measured for a particle of that charge: a charged particle has no
/// energy pull (its energy follows from momentum and mass), a neutral one no momentum pulls (its
/// momentum follows from the shower's energy and position).
bool PullAppliesTo(DKinFitPullType kind, bool charged);

struct DGenReconComparison {
  bool dCharged = false;
  DetectorSystem_t dT0Detector = SYS_NULL;  ///< detector of the reconstructed start time
  DetectorSystem_t dT1Detector = SYS_NULL;  ///< detector of the reconstructed outer time
  double dThrownP = 0.0;                    ///< GeV/c
  double dThrownTheta = 0.0;                ///< degrees
  double dDeltaPOverP = 0.0;
  double dDeltaTheta = 0.0;    ///< degrees
  double dDeltaPhi = 0.0;      ///< degrees, in [-180, 180]
  double dDeltaT = 0.0;        ///< ns
  double dDeltaVertexZ = 0.0;  ///< cm
  double dTimePull = 0.0;
  double dT0Pull = 0.0;  ///< charged particles only
  /// Indexed by DKinFitPullType; only the kinds that PullAppliesTo admits are set.
  std::array<double, kNumPullTypes> dPulls{};
};

/// Compares `reconstructed` with `thrown`. `shower` is the neutral particle's shower (for its
/// energy pull) and is null for a charged particle; `thrown_rf_time` is the generated RF time
/// (ns) and `target_z` the z of the target centre (cm).
DGenReconComparison CompareWithThrown(const DKinematicData& reconstructed, const DMCThrown& thrown,
                                      bool charged, const DNeutralShower* shower,
                                      double thrown_rf_time, double target_z);

/// Degrees of an angle in radians, with pi = 3.141592653589793.
inline double ToDegrees(double radians) {
  return radians * 180.0 / 3.141592653589793;
}

#endif  // ANALYSIS_TRUTH_DGENRECONCOMPARISON_H
