// DHistogramAction_TOFHitStudy: once per event of simulated data, every time-of-flight truth hit
// that the truth matching paired with a reconstructed point, carried along its momentum to the
// point's z and compared with the point: time, x and y differences (reconstructed minus true)
// and the point's energy deposit, alone and against the generated particle's momentum, per
// generated type of dFinalStatePIDs.
//
// Layout: <reaction or "Independent">/Hist_TOFHitStudy[_<unique>]/<type>/ "DeltaT_<type>",
// "DeltaX_<type>", "DeltaY_<type>", "dE_<type>" and the four "...VsP_<type>". Perform_Action always
// returns true.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTION_TOFHITSTUDY_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTION_TOFHITSTUDY_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <string>

class DTOFPoint;
class DTOFTruth;
class TH1I;
class TH2I;

/// A truth hit moved along the straight line of its momentum to the z of the reconstructed
/// point, against that point. With theta, phi the direction of the truth momentum:
///   L  = (z_point - z_true) / cos(theta)             path length, cm
///   x' = x_true + L sin(theta) cos(phi),  y' = y_true + L sin(theta) sin(phi)
///   t' = t_true + L / v,  v = c |p_true| / E_true    (c = 29.9792458 cm/ns)
struct DTOFHitDifference {
  double dDeltaT = 0.0;  ///< t_point - t', ns
  double dDeltaX = 0.0;  ///< x_point - x', cm
  double dDeltaY = 0.0;  ///< y_point - y', cm
  double ddE_MeV = 0.0;  ///< energy deposited in the point, MeV

  static DTOFHitDifference Of(const DTOFTruth& locTruth, const DTOFPoint& locPoint);
};

class DHistogramAction_TOFHitStudy : public DAnalysisAction {
 public:
  DHistogramAction_TOFHitStudy();
  DHistogramAction_TOFHitStudy(const DReaction* locReaction, std::string locActionUniqueString);
  explicit DHistogramAction_TOFHitStudy(std::string locActionUniqueString);
  ~DHistogramAction_TOFHitStudy() override = default;

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumDeltaTBins = 400;
  unsigned int dNumDeltaXBins = 400;
  unsigned int dNumdEBins = 400;
  unsigned int dNum2DPBins = 250;
  double dMinDeltaT = -1.0;  ///< ns
  double dMaxDeltaT = 1.0;
  double dMinDeltaX = -6.0;  ///< cm
  double dMaxDeltaX = 6.0;
  double dMindE = 3.0;  ///< MeV
  double dMaxdE = 20.0;
  double dMinP = 0.0;  ///< GeV/c
  double dMaxP = 10.0;
  std::deque<Particle_t> dFinalStatePIDs{PiPlus, KPlus, Proton, PiMinus, KMinus};

 private:
  /// The eight histograms of one type.
  struct TypeHists {
    TH1I* dDeltaT = nullptr;
    TH1I* dDeltaX = nullptr;
    TH1I* dDeltaY = nullptr;
    TH1I* ddE = nullptr;
    TH2I* dDeltaTVsP = nullptr;
    TH2I* dDeltaXVsP = nullptr;
    TH2I* dDeltaYVsP = nullptr;
    TH2I* ddEVsP = nullptr;
  };

  std::map<Particle_t, TypeHists> dHistMap;
};

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTION_TOFHITSTUDY_H
