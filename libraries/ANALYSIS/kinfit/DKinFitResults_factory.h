// The kinematic fits of the event's pre-fit combinations: one DKinFitResults per distinct fit of
// the combinations that passed their reaction's pre-fit actions (DAnalysisResults "PreKinFit"),
// for every reaction that asks for a fit.
//
// Each combination is set up as its reaction's chain (DKinFitChain): the beam and target of the
// first step, the measured hypotheses of the detected particles, the missing particle as three
// unknowns, the mass of every decaying particle of fixed mass whose step asks for it, and, by
// the reaction's fit type, four-momentum conservation, common vertices (a detached one for each
// particle that flies) and vertex times, started at the combination's vertex. A missing particle
// of unknown type (an inclusive reaction) has no mass, so four-momentum conservation and the
// masses are left out: its reaction's vertex fits are fitted as such, a four-momentum fit not at
// all, and the results carry the fit type that was made. Fits without four-momentum
// conservation leave a missing particle of the production step out (nothing would fix its
// momentum) and are not made when the missing particle comes from a decay.
//
// A caller may rely on:
// - combinations that would make the same fit (the same fit type, particles, types and decays,
//   as combinations of different reactions with identical steps can) share one DKinFitResults,
//   fitted once; a combination whose fit fails belongs to no DKinFitResults;
// - the results, the fit particles and their matrices live until the factory's next event (the
//   fitter is reset at the start of every event);
// - constraints carry labels (ROOT text) for histogram titles.
#ifndef ANALYSIS_DKINFITRESULTS_FACTORY_H
#define ANALYSIS_DKINFITRESULTS_FACTORY_H

#include <KINFITTER/DKinFitChain.h>
#include <KINFITTER/DKinFitResults.h>
#include <KINFITTER/DKinFitter_Quorl.h>
#include <MOTA/JFactory.h>

#include <TLorentzVector.h>

#include <deque>
#include <map>
#include <utility>
#include <vector>

class DParticleCombo;

class DKinFitResults_factory : public mota::JFactory<DKinFitResults> {
 public:
  /// The fitted particle of a measured object (beam photon, track or neutral hypothesis) in a
  /// fit of this event; null when it was not in that fit.
  const DKinFitParticle* Get_FitParticle(const DKinFitResults* locKinFitResults,
                                         const DKinematicData* locSource) const;
  /// The pre-fit combinations of a fit of this event, in the order in which they were met.
  std::deque<const DParticleCombo*> Get_ParticleCombos(
      const DKinFitResults* locKinFitResults) const;
  /// Moves a fitted particle to its common vertex with this factory's fitter (the matrix comes
  /// from its pool and lives for the event); see DKinFitter_Quorl.
  bool Propagate_TrackInfoToCommonVertex(DKinematicData* locKinematicData,
                                         const DKinFitParticle* locKinFitParticle,
                                         const TMatrixDSym* locVXi);

  /// The fit chain of a pre-fit combination; false when the combination cannot be set up (no
  /// beam, a detected slot without its hypothesis).
  static bool Build_Chain(const DParticleCombo* locParticleCombo,
                          std::vector<DKinFitChainStep>& locSteps);

 private:
  /// One distinct fit of the event: its chain and set-up, its results (null when it failed),
  /// the combinations it covers and each measured object's fitted particle.
  struct Fit {
    DKinFitType type = d_NoFit;
    std::vector<DKinFitChainStep> steps;
    DKinFitResults* results = nullptr;
    std::deque<const DParticleCombo*> combos;
    std::vector<std::pair<const DKinematicData*, const DKinFitParticle*>> particles;
  };

  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  /// The fit of one combination, made or shared.
  void Fit_ParticleCombo(const DParticleCombo* locParticleCombo, DKinFitType locKinFitType);
  DKinFitResults* Run_Fit(const DParticleCombo* locParticleCombo, DKinFitType locKinFitType,
                          std::vector<DKinFitChainStep> locSteps, Fit& locFit);
  void Label_Constraints();
  const Fit* Find_Fit(const DKinFitResults* locKinFitResults) const;

  DKinFitter_Quorl dKinFitter;
  std::vector<Fit> dFits;
};

#endif  // ANALYSIS_DKINFITRESULTS_FACTORY_H
