// The missing-mass actions of a reaction: what its detected particles leave unaccounted for.
//
// DHistogramAction_MissingMass and DHistogramAction_MissingMassSquared histogram the mass (or
// squared mass) of beam + target - detected final particles, alone and against the beam energy:
//   "MissingMass"        TH1I ";" + I + "#rightarrow" + F + " Missing Mass (GeV/c^{2});# Combos / "
//                             + w + " MeV/c^{2}"
//   "MissingMassVsBeamE" TH2I ";Beam Energy (GeV);" + I + "#rightarrow" + F
//                             + " Missing Mass (GeV/c^{2})"
//   "MissingMassSquared"        the same with " Missing Mass Squared (GeV/c^{2})^{2}" and
//                               " (MeV/c^{2})^{2}" per bin
//   "MissingMassSquaredVsBeamE" the same, its title ending with ";" (empty z label)
// I being the beam and target labels, F the labels of the subtracted particles. The restricted
// forms subtract, of the step `dMissingMassOffOfStepIndex`, only the first particles of the listed
// types (each entry admitting one); an index that no step has restricts nothing.
//
// DHistogramAction_MissingTransverseMomentum histograms the transverse momentum of the summed
// final state of the first step: "MissingTransverseMomentum" TH1I
//   "; Missing Transverse Momentum (GeV/c);# Combos / " + w + " MeV/c".
//
// A caller may rely on:
// - within one event a particle set fills once unless dEnableDoubleCounting is set: for the mass
//   actions the beam, target and subtracted particles, for the transverse momentum only the
//   detected particles of the first step's decay chain;
// - the beam energy is that of the first step's initial particle as the combination holds it
//   (the fitted beam after the fit);
// - the mass axis of the 2-D histogram has half the 1-D histogram's bins (dNum2DMassBins) and
//   the beam-energy axis dNum2DBeamEBins from 0 to 12 GeV, unless the owner sets them before
//   Initialize; every constructor form sets them alike;
// - Perform_Action never rejects a combination.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_MISSINGMASS_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_MISSINGMASS_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <particleType.h>

#include <deque>
#include <set>
#include <string>

class TH1I;
class TH2I;

/// The machinery of both missing-mass actions; they differ only in the quantity (mass or
/// squared mass) and its texts.
class DMissingMassActionBase : public DAnalysisAction {
 public:
  void Initialize(mota::JEventLoop* locEventLoop) override;

  bool dEnableDoubleCounting = false;
  unsigned int dNum2DMassBins;
  unsigned int dNum2DBeamEBins;
  double dMinBeamE = 0.0;
  double dMaxBeamE = 12.0;

  /// What distinguishes the two actions.
  struct Quantity {
    const char* dBaseName;
    const char* dHistName;       ///< the 2-D histogram's name is this + "VsBeamE"
    const char* d1DTitleMiddle;  ///< between the reaction's labels and the bin width
    const char* dBinUnit;
    double dBinWidthScale;    ///< axis unit to the bin-width unit
    const char* d2DTitleEnd;  ///< after the reaction's labels
    bool dSquared;
    unsigned int dNum2DBeamEBins;
  };

 protected:
  DMissingMassActionBase(const Quantity& locQuantity, const DReaction* locReaction,
                         int locStepIndex, std::deque<Particle_t> locPIDs,
                         bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
                         double locMinMass, double locMaxMass, std::string locActionUniqueString);

 private:
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  const Quantity& dQuantity;
  unsigned int dNumMassBins;
  double dMinMass;  ///< (GeV/c^2), or (GeV/c^2)^2 for the squared mass
  double dMaxMass;
  int dMissingMassOffOfStepIndex;
  std::deque<Particle_t> dMissingMassOffOfPIDs;
  TH1I* dHist_MissingMass = nullptr;
  TH2I* dHist_MissingMassVsBeamE = nullptr;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  std::set<DAnalysisUtilities::ParticleSet> dPreviousSourceObjects;
};

class DHistogramAction_MissingMass : public DMissingMassActionBase {
 public:
  /// The whole reaction: beam + target minus every detected final particle. Masses in GeV/c^2.
  DHistogramAction_MissingMass(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                               unsigned int locNumMassBins, double locMinMass, double locMaxMass,
                               std::string locActionUniqueString = "");
  /// Of step `locMissingMassOffOfStepIndex` only the first particles of the listed types.
  DHistogramAction_MissingMass(const DReaction* locReaction, int locMissingMassOffOfStepIndex,
                               std::deque<Particle_t> locMissingMassOffOfPIDs,
                               bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
                               double locMinMass, double locMaxMass,
                               std::string locActionUniqueString = "");
  DHistogramAction_MissingMass(const DReaction* locReaction, int locMissingMassOffOfStepIndex,
                               Particle_t locMissingMassOffOfPID, bool locUseKinFitResultsFlag,
                               unsigned int locNumMassBins, double locMinMass, double locMaxMass,
                               std::string locActionUniqueString = "");
};

class DHistogramAction_MissingMassSquared : public DMissingMassActionBase {
 public:
  /// Squared masses in (GeV/c^2)^2.
  DHistogramAction_MissingMassSquared(const DReaction* locReaction, bool locUseKinFitResultsFlag,
                                      unsigned int locNumMassBins, double locMinMassSq,
                                      double locMaxMassSq, std::string locActionUniqueString = "");
  DHistogramAction_MissingMassSquared(const DReaction* locReaction,
                                      int locMissingMassOffOfStepIndex,
                                      std::deque<Particle_t> locMissingMassOffOfPIDs,
                                      bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
                                      double locMinMassSq, double locMaxMassSq,
                                      std::string locActionUniqueString = "");
  DHistogramAction_MissingMassSquared(const DReaction* locReaction,
                                      int locMissingMassOffOfStepIndex,
                                      Particle_t locMissingMassOffOfPID,
                                      bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
                                      double locMinMassSq, double locMaxMassSq,
                                      std::string locActionUniqueString = "");
};

class DHistogramAction_MissingTransverseMomentum : public DAnalysisAction {
 public:
  /// Transverse momenta in GeV/c.
  DHistogramAction_MissingTransverseMomentum(const DReaction* locReaction,
                                             bool locUseKinFitResultsFlag,
                                             unsigned int locNumPtBins, double locMinPt,
                                             double locMaxPt,
                                             std::string locActionUniqueString = "");

  void Initialize(mota::JEventLoop* locEventLoop) override;

  bool dEnableDoubleCounting = false;

 private:
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumPtBins;
  double dMinPt;
  double dMaxPt;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  TH1I* dHist_MissingTransverseMomentum = nullptr;
  std::set<DAnalysisUtilities::ParticleSet> dPreviousSourceObjects;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_MISSINGMASS_H
