// The "omega" plugin: looks for gamma p -> omega p, omega -> pi+ pi- pi0, pi0 -> gamma gamma in
// every event (the reaction and its selection are in DReaction_factory_omega.cc) and writes
//   - the histograms of the reaction's actions, and "omega/NumEvents" (events analysed, and
//     events with a fitted combination that passed every cut), into the histogram file named by
//     OUTPUT_FILENAME (default zt_root.root);
//   - "omega/TrueCombination", on simulated events: the events in the acceptance (the
//     generated event is the reaction, and each of its five final particles is reconstructed
//     and matched to it), those of them with a selected combination, and those whose selected
//     combination (the passed one of largest fit confidence level) is the generated one; the
//     accepted events whose five particles also pass the pre-selection that the combinations
//     start from, and those of them with the generated combination selected; of all events
//     with a selected combination, those whose selected one is the generated one; and the
//     accepted events that the pre-selection costs a generated photon, by the threshold its
//     shower misses (barrel energy, barrel cells, forward energy), or a generated track;
//   - the tree "omega_Tree", one entry per combination that passed, into tree_omega.root;
//   - "Independent/Hist_DetectorPID": dE/dx, beta and E/p against momentum of every event's
//     charged tracks (their best hypotheses), in the histogram file.
//
// Copy this folder to start an analysis of another reaction: change the steps and cuts in the
// factory and the names here.
#include "DReaction_factory_omega.h"
#include "OmegaEventCounts.h"

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DCutAction_TrueCombo.h>
#include <ANALYSIS/histograms/DHistogramActions_Independent.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <BCAL/DBCALShower.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DThrownDecayChain.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JException.h>
#include <MOTA/JFactoryGenerator.h>
#include <MOTA/JOutputFile.h>
#include <MOTA/JParameterManager.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>

#include <TDirectory.h>
#include <TFile.h>
#include <TH1D.h>
#include <TROOT.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace omega_counts;

/// Smallest figure of merit of a truth match (the chi-square probability of the momentum
/// difference): the two-sided tail beyond 5 sigma, as the combination builder takes it.
constexpr double kMinThrownMatchFOM = 5.73303e-7;

/// How far the generated final state got: every final particle of the generated chain (a
/// product that does not decay in it) has a reconstructed track or neutral particle matched to
/// it with at least kMinThrownMatchFOM, and each of those also passed the pre-selection (for a
/// track, with its hypothesis of the generated type).
enum class FinalState { kLost, kReconstructed, kPreSelected };

/// A pre-selection threshold of the photons' showers, as the run's parameters give it.
double PreSelectThreshold(mota::JEventLoop* loop, const char* name) {
  auto* parameters = loop->GetJApplication()->GetJParameterManager();
  double value = 0.0;
  if (!parameters->Exists(name)) return value;
  parameters->GetParameter(name, value);
  return value;
}

/// The pre-selection thresholds that a reconstructed photon's shower misses ("greater than"
/// drops, as the pre-selection does), and a generated track whose hypothesis it drops.
void AddPreSelectionLosses(mota::JEventLoop* loop, const DNeutralParticle& photon,
                           std::set<TruthCount>& losses) {
  const DNeutralShower* shower = photon.dNeutralShower;
  if (!shower) return;
  if (shower->dDetectorSystem == SYS_FCAL &&
      PreSelectThreshold(loop, "PRESELECT:MIN_FCAL_E") > shower->dEnergy)
    losses.insert(kLostToForwardEnergy);
  if (shower->dDetectorSystem != SYS_BCAL) return;
  if (PreSelectThreshold(loop, "PRESELECT:MIN_BCAL_E") > shower->dEnergy) {
    losses.insert(kLostToBarrelEnergy);
    return;
  }
  const DBCALShower* bcal = nullptr;
  shower->GetSingle(bcal);
  if (bcal && PreSelectThreshold(loop, "PRESELECT:MIN_BCAL_NCELL") > bcal->N_cell)
    losses.insert(kLostToBarrelCells);
}

/// The reach of the generated final state; `losses` receives, for an event whose final state is
/// reconstructed, why the pre-selection drops its particles.
FinalState ReachOf(mota::JEventLoop* loop, const DMCThrownMatching& matching,
                   const DThrownSteps& chain, std::set<TruthCount>& losses) {
  std::vector<const DChargedTrack*> tracks;
  std::vector<const DNeutralParticle*> neutrals;
  loop->Get(tracks, "PreSelect");
  loop->Get(neutrals, "PreSelect");
  std::set<const DChargedTrackHypothesis*> preselected_hypotheses;
  for (const DChargedTrack* track : tracks)
    preselected_hypotheses.insert(track->dChargedTrackHypotheses.begin(),
                                  track->dChargedTrackHypotheses.end());
  const std::set<const DNeutralParticle*> preselected_neutrals(neutrals.begin(), neutrals.end());

  std::set<const DMCThrown*> decaying;
  for (const DThrownStep& step : chain)
    if (step.first) decaying.insert(step.first);
  FinalState reach = FinalState::kPreSelected;
  std::set<TruthCount> found_losses;
  for (const DThrownStep& step : chain) {
    for (const DMCThrown* product : step.second) {
      if (decaying.count(product)) continue;
      double fom = -1.0;
      if (ParticleCharge(product->PID()) != 0) {
        const DChargedTrack* track = matching.Get_MatchingChargedTrack(product, fom);
        if (!track || !(fom >= kMinThrownMatchFOM)) return FinalState::kLost;
        if (preselected_hypotheses.count(track->Get_Hypothesis(product->PID())) > 0) continue;
        found_losses.insert(kLostTrack);
      } else {
        const DNeutralParticle* neutral = matching.Get_MatchingNeutralParticle(product, fom);
        if (!neutral || !(fom >= kMinThrownMatchFOM)) return FinalState::kLost;
        if (preselected_neutrals.count(neutral) > 0) continue;
        AddPreSelectionLosses(loop, *neutral, found_losses);
      }
      reach = FinalState::kReconstructed;
    }
  }
  losses.insert(found_losses.begin(), found_losses.end());
  return reach;
}

/// The selected combination: the passed one of largest fit confidence level, the first on ties;
/// null when none passed.
const DParticleCombo* SelectedCombo(const DAnalysisResults& result) {
  std::deque<const DParticleCombo*> passed;
  result.Get_PassedParticleCombos(passed);
  const DParticleCombo* best = nullptr;
  double best_confidence = -1.0;
  for (const DParticleCombo* combo : passed) {
    const DKinFitResults* fit = combo->Get_KinFitResults();
    const double confidence = fit ? fit->Get_ConfidenceLevel() : -1.0;
    if (!best || confidence > best_confidence) {
      best = combo;
      best_confidence = confidence;
    }
  }
  return best;
}

class JEventProcessor_omega : public mota::JEventProcessor {
 public:
  const char* className() override { return "JEventProcessor_omega"; }

  jerror_t init() override {
    std::string histogram_file = DAnalysisAction::kDefaultOutputFileName;
    auto* parameters = GetJApplication()->GetJParameterManager();
    if (parameters->Exists("OUTPUT_FILENAME"))
      parameters->GetParameter("OUTPUT_FILENAME", histogram_file);

    RootWriteGuard lock;
    // The tree file is ours: the tree writer finds it open by its name, fills it, and leaves it
    // to fini. It stands in its place only once a run with results has closed it.
    dTreeOutput = std::make_unique<mota::JOutputFile>(DReaction_factory_omega::kTreeFileName);
    dTreeFile.reset(TFile::Open(dTreeOutput->Path().c_str(), "RECREATE", "", 1));
    if (!dTreeFile || dTreeFile->IsZombie())
      throw mota::JException(std::string("cannot create the tree file ") +
                             DReaction_factory_omega::kTreeFileName);
    dTreeFile->SetName(DReaction_factory_omega::kTreeFileName);

    auto* histograms =
        dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(histogram_file.c_str()));
    if (!histograms)
      throw mota::JException("the histogram file " + histogram_file + " is not open");
    TDirectory* reaction_directory =
        histograms->GetDirectory(DReaction_factory_omega::kReactionName);
    if (!reaction_directory)
      reaction_directory = histograms->mkdir(DReaction_factory_omega::kReactionName,
                                             DReaction_factory_omega::kReactionName);
    reaction_directory->cd();
    dNumEvents = new TH1D("NumEvents", ";;# Events", 2, 0.5, 2.5);
    dNumEvents->GetXaxis()->SetBinLabel(kAnalysed, "Analysed");
    dNumEvents->GetXaxis()->SetBinLabel(kSelected, "Selected");
    dTrueCombination =
        new TH1D("TrueCombination", ";;# Events", kNumTruthCounts, 0.5, kNumTruthCounts + 0.5);
    for (int bin = 1; bin <= kNumTruthCounts; ++bin)
      dTrueCombination->GetXaxis()->SetBinLabel(bin, kTruthCountLabels[bin - 1]);
    return NOERROR;
  }

  jerror_t brun(mota::JEventLoop* loop, int32_t) override {
    // The trees are shared by every thread: the first loop's writer makes them.
    Writer(loop)->Create_DataTrees(loop);
    return NOERROR;
  }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    // Asking for the results runs the reaction's actions on the event's combinations.
    std::vector<const DAnalysisResults*> results;
    loop->Get(results);
    bool selected = false;
    std::vector<TruthCount> truth;
    for (const DAnalysisResults* result : results) {
      if (result->Get_Reaction()->Get_ReactionName() != DReaction_factory_omega::kReactionName)
        continue;
      selected = selected || result->Get_NumPassedParticleCombos() > 0;
      truth = CountTruth(loop, *result);
    }
    Writer(loop)->Fill_DataTrees(loop, DReaction_factory_omega::kReactionName);
    TrackIdentification(loop).Perform_Action(loop, nullptr);

    RootWriteGuard lock;
    dNumEvents->Fill(kAnalysed);
    if (selected) dNumEvents->Fill(kSelected);
    for (TruthCount count : truth)
      dTrueCombination->Fill(count);
    return NOERROR;
  }

  jerror_t fini() override {
    RootWriteGuard lock;
    const int written = dTreeFile->Write(nullptr, TObject::kOverwrite);
    dTreeFile->Close();
    const bool failed = written < 0 || dTreeFile->TestBit(TFile::kWriteError);
    dTreeFile.reset();
    if (failed) {
      dTreeOutput->Discard();
      throw mota::JException(std::string("writing the tree file ") +
                             DReaction_factory_omega::kTreeFileName + " failed");
    }
    dTreeOutput->Finish();
    return NOERROR;
  }

 private:
  static const DEventWriterROOT* Writer(mota::JEventLoop* loop) {
    const DEventWriterROOT* writer = nullptr;
    loop->GetSingle(writer);
    return writer;
  }

  /// The bins of "TrueCombination" the event fills; none on real data.
  std::vector<TruthCount> CountTruth(mota::JEventLoop* loop, const DAnalysisResults& result) {
    std::vector<TruthCount> counts;
    std::vector<const DMCThrownMatching*> matchings;
    loop->Get(matchings);
    if (matchings.empty()) return counts;
    const DAnalysisUtilities* utilities = nullptr;
    loop->GetSingle(utilities);
    const DReaction* reaction = result.Get_Reaction();
    DThrownSteps chain;
    utilities->Get_ThrownParticleSteps(loop, chain);
    std::set<TruthCount> losses;
    const FinalState reach = utilities->Check_ThrownsMatchReaction(loop, reaction, true)
                                 ? ReachOf(loop, *matchings.front(), chain, losses)
                                 : FinalState::kLost;
    const bool accepted = reach != FinalState::kLost;
    const bool preselected = reach == FinalState::kPreSelected;
    const DParticleCombo* combo = SelectedCombo(result);
    const bool true_combo = combo && TrueComboCut(loop, reaction).Perform_Action(loop, combo);
    if (accepted) counts.push_back(kInAcceptance);
    if (accepted && combo) counts.push_back(kAcceptedSelected);
    if (accepted && true_combo) counts.push_back(kAcceptedTrue);
    if (preselected) counts.push_back(kPreSelected);
    if (preselected && true_combo) counts.push_back(kPreSelectedTrue);
    if (true_combo) counts.push_back(kSelectedTrue);
    counts.insert(counts.end(), losses.begin(), losses.end());
    return counts;
  }

  /// The truth cut of `loop`'s thread, made on its first event: the cut holds the loop's
  /// services.
  DCutAction_TrueCombo& TrueComboCut(mota::JEventLoop* loop, const DReaction* reaction) {
    std::lock_guard<std::mutex> lock(dTrueComboCutsMutex);
    auto& cut = dTrueComboCuts[loop];
    if (!cut) {
      cut = std::make_unique<DCutAction_TrueCombo>(reaction, kMinThrownMatchFOM, true);
      cut->Initialize(loop);
    }
    return *cut;
  }

  /// The identification histograms of `loop`'s thread, booked on its first event.
  DHistogramAction_DetectorPID& TrackIdentification(mota::JEventLoop* loop) {
    std::lock_guard<std::mutex> lock(dTrueComboCutsMutex);
    auto& action = dTrackIdentification[loop];
    if (!action) {
      action = std::make_unique<DHistogramAction_DetectorPID>();
      action->Initialize(loop);
    }
    return *action;
  }

  std::unique_ptr<mota::JOutputFile> dTreeOutput;
  std::unique_ptr<TFile> dTreeFile;
  TH1D* dNumEvents = nullptr;        ///< owned by the histogram file
  TH1D* dTrueCombination = nullptr;  ///< owned by the histogram file
  std::mutex dTrueComboCutsMutex;    ///< guards the per-thread actions
  std::map<const mota::JEventLoop*, std::unique_ptr<DCutAction_TrueCombo>> dTrueComboCuts;
  std::map<const mota::JEventLoop*, std::unique_ptr<DHistogramAction_DetectorPID>>
      dTrackIdentification;
};

}  // namespace

extern "C" void InitPlugin(mota::JApplication* app) {
  // Every thread books and fills shared histograms and trees: ROOT must know before any
  // thread starts.
  ROOT::EnableThreadSafety();
  app->AddFactoryGenerator(new mota::JFactoryGeneratorT<DReaction_factory_omega>);
  app->AddProcessor(new JEventProcessor_omega, true);
}
