// DHistogramAction_TruePID: for the combinations of one reaction in simulated events, whether
// each detected particle has the type of the generated particle that the truth matching pairs
// with it. Per step and type, the momentum and (theta, p) of correctly and of incorrectly
// identified particles; per combination, 1 when all its detected particles are correct, else 0.
//
// Layout: <reaction>/Hist_TruePID[_<unique>] holds "Combo_TruePIDStatus" and one directory per
// step (by step name) with "Momentum_CorrectID_<type>", "Momentum_IncorrectID_<type>",
// "PVsTheta_CorrectID_<type>" and "PVsTheta_IncorrectID_<type>" for each detected type.
//
// A caller may rely on:
// - an unmatched particle counts as incorrectly identified; a mismatched one fills the
//   histograms of its reconstructed type;
// - a particle (step, type, track or shower) fills the per-type histograms once per event; the
//   status histogram takes one entry per combination and judges all of its particles;
// - values are the measured ones, also for fitted reactions;
// - the figure of merit of a match is not judged: any match counts;
// - a detected type without histograms in its step (one the reaction also decays later) is
//   judged for the status but fills no per-type histogram;
// - Perform_Action always returns true; without truth matching it fills nothing.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTION_TRUEPID_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTION_TRUEPID_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <particleType.h>

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace mota {
class JObject;
}
class TH1I;
class TH2I;

class DHistogramAction_TruePID : public DAnalysisAction {
 public:
  DHistogramAction_TruePID(const DReaction* locReaction, std::string locActionUniqueString = "");
  ~DHistogramAction_TruePID() override = default;

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumPBins = 300;
  unsigned int dNum2DPBins = 150;
  unsigned int dNumThetaBins = 140;
  double dMinP = 0.0;        ///< GeV/c
  double dMaxP = 10.0;       ///< GeV/c
  double dMinTheta = 0.0;    ///< degrees
  double dMaxTheta = 140.0;  ///< degrees

 private:
  /// The four histograms of one type in one step.
  struct IDHists {
    TH1I* dP_CorrectID = nullptr;
    TH1I* dP_IncorrectID = nullptr;
    TH2I* dPVsTheta_CorrectID = nullptr;
    TH2I* dPVsTheta_IncorrectID = nullptr;
  };
  using ParticleKey = std::pair<size_t, std::pair<Particle_t, const mota::JObject*>>;

  TH1I* dHist_TruePIDStatus = nullptr;
  /// Per reaction step, the histograms of each detected type.
  std::deque<std::map<Particle_t, IDHists>> dHistDeque;
  std::set<ParticleKey> dPreviouslyHistogrammedParticles;
};

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTION_TRUEPID_H
