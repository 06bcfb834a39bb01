// DHistogramAction_InvariantMass: the invariant mass of the final state of every reaction step
// whose initial particle has a chosen type, one entry per distinct set of particles per event.
//
// Booked in the action's directory: "InvariantMass" (TH1I), titled
//   ";" + label + " Invariant Mass (GeV/c^{2});# Combos / " + w + " MeV/c^{2}",
// label being the ROOT labels of the first matching step's final state (decays expanded, a
// fitted fixed-mass decaying particle keeping its own label) and w the bin width in MeV/c^2.
//
// A caller may rely on:
// - measured four-momenta, or fitted ones with the use-fit flag (measured when the combination
//   has no fit result);
// - within one event a particle set (source object and type of each detected particle summed)
//   fills once, unless dEnableDoubleCounting is set; every matching step of a combination is
//   examined and fills when its set is new (the remaining steps are examined also after a
//   duplicate);
// - Perform_Action never rejects a combination.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_INVARIANTMASS_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_INVARIANTMASS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <particleType.h>

#include <set>
#include <string>

class TH1I;

class DHistogramAction_InvariantMass : public DAnalysisAction {
 public:
  /// Masses in GeV/c^2. Reads nothing of the reaction, which may be null.
  DHistogramAction_InvariantMass(const DReaction* locReaction, Particle_t locInitialPID,
                                 bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
                                 double locMinMass, double locMaxMass,
                                 std::string locActionUniqueString = "");

  void Initialize(mota::JEventLoop* locEventLoop) override;

  bool dEnableDoubleCounting = false;

 private:
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  Particle_t dInitialPID;
  unsigned int dNumMassBins;
  double dMinMass;
  double dMaxMass;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  TH1I* dHist_InvaraintMass = nullptr;
  std::set<DAnalysisUtilities::ParticleSet> dPreviousSourceObjects;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_INVARIANTMASS_H
