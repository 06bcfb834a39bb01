// The "omega" plugin: looks for gamma p -> omega p, omega -> pi+ pi- pi0, pi0 -> gamma gamma in
// every event (the reaction and its selection are in DReaction_factory_omega.cc) and writes
//   - the histograms of the reaction's actions, and "omega/NumEvents" (events analysed, and
//     events with a fitted combination that passed every cut), into the histogram file named by
//     OUTPUT_FILENAME (default zt_root.root);
//   - the tree "omega_Tree", one entry per combination that passed, into tree_omega.root.
//
// Copy this folder to start an analysis of another reaction: change the steps and cuts in the
// factory and the names here.
#include "DReaction_factory_omega.h"

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JException.h>
#include <MOTA/JFactoryGenerator.h>
#include <MOTA/JParameterManager.h>

#include <TDirectory.h>
#include <TFile.h>
#include <TH1D.h>
#include <TROOT.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// Bins of "NumEvents".
enum EventCount { kAnalysed = 1, kSelected = 2 };

class JEventProcessor_omega : public mota::JEventProcessor {
 public:
  const char* className() override { return "JEventProcessor_omega"; }

  jerror_t init() override {
    std::string histogram_file = DAnalysisAction::kDefaultOutputFileName;
    auto* parameters = GetJApplication()->GetJParameterManager();
    if (parameters->Exists("OUTPUT_FILENAME"))
      parameters->GetParameter("OUTPUT_FILENAME", histogram_file);

    RootWriteGuard lock;
    // The tree file is ours: the tree writer finds it open, fills it, and leaves it to fini.
    dTreeFile.reset(TFile::Open(DReaction_factory_omega::kTreeFileName, "RECREATE", "", 1));
    if (!dTreeFile || dTreeFile->IsZombie())
      throw mota::JException(std::string("cannot create the tree file ") +
                             DReaction_factory_omega::kTreeFileName);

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
    for (const DAnalysisResults* result : results) {
      if (result->Get_Reaction()->Get_ReactionName() == DReaction_factory_omega::kReactionName)
        selected = selected || result->Get_NumPassedParticleCombos() > 0;
    }
    Writer(loop)->Fill_DataTrees(loop, DReaction_factory_omega::kReactionName);

    RootWriteGuard lock;
    dNumEvents->Fill(kAnalysed);
    if (selected) dNumEvents->Fill(kSelected);
    return NOERROR;
  }

  jerror_t fini() override {
    RootWriteGuard lock;
    const int written = dTreeFile->Write(nullptr, TObject::kOverwrite);
    dTreeFile->Close();
    const bool failed = written < 0 || dTreeFile->TestBit(TFile::kWriteError);
    dTreeFile.reset();
    if (failed)
      throw mota::JException(std::string("writing the tree file ") +
                             DReaction_factory_omega::kTreeFileName + " failed");
    return NOERROR;
  }

 private:
  static const DEventWriterROOT* Writer(mota::JEventLoop* loop) {
    const DEventWriterROOT* writer = nullptr;
    loop->GetSingle(writer);
    return writer;
  }

  std::unique_ptr<TFile> dTreeFile;
  TH1D* dNumEvents = nullptr;  ///< owned by the histogram file
};

}  // namespace

extern "C" void InitPlugin(mota::JApplication* app) {
  // Every thread books and fills shared histograms and trees: ROOT must know before any
  // thread starts.
  ROOT::EnableThreadSafety();
  app->AddFactoryGenerator(new mota::JFactoryGeneratorT<DReaction_factory_omega>);
  app->AddProcessor(new JEventProcessor_omega, true);
}
