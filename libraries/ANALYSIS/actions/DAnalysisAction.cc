#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>

#include <TClass.h>
#include <TDirectoryFile.h>
#include <TFile.h>
#include <TH1D.h>
#include <TH1F.h>
#include <TH1I.h>
#include <TH2D.h>
#include <TH2F.h>
#include <TH2I.h>
#include <TROOT.h>

#include <cstdlib>
#include <iostream>

namespace {

/// The action cannot work as defined: the run ends before any event is processed.
[[noreturn]] void Abort(const std::string& message) {
  throw mota::JFatalError(message, 1);
}

}  // namespace

DAnalysisAction::DAnalysisAction(const DReaction* locReaction, std::string locActionBaseName,
                                 bool locUseKinFitResultsFlag, std::string locActionUniqueString)
    : dReaction(locReaction),
      dActionName(std::move(locActionBaseName)),
      dUseKinFitResultsFlag(locUseKinFitResultsFlag),
      dActionUniqueString(std::move(locActionUniqueString)) {
  if (!dActionUniqueString.empty()) dActionName += "_" + dActionUniqueString;
  // Read, never registered: the host program that opens the file owns the parameter.
  if (gPARMS && gPARMS->Exists("OUTPUT_FILENAME")) {
    gPARMS->GetParameter("OUTPUT_FILENAME", dOutputFileName);
  }
  if (dUseKinFitResultsFlag && dReaction && dReaction->Get_KinFitType() == d_NoFit) {
    Abort("ERROR: Action " + dActionName +
          " requires kinematic fit results when kinematic fit not enabled. Aborting.");
  }
}

bool DAnalysisAction::operator()(mota::JEventLoop* locEventLoop,
                                 const DParticleCombo* locParticleCombo) {
  dNumPreviousParticleCombos = 0;
  dNumParticleCombos = 1;
  const bool locPassed = Perform_Action(locEventLoop, locParticleCombo);
  return dPerformAntiCut ? !locPassed : locPassed;
}

bool DAnalysisAction::operator()(mota::JEventLoop* locEventLoop,
                                 std::set<const DParticleCombo*>& locSurvivingParticleCombos) {
  dNumPreviousParticleCombos = 0;
  dNumParticleCombos = locSurvivingParticleCombos.size();
  if (!dReaction) {
    Perform_Action(locEventLoop, nullptr);
    return true;
  }
  for (auto locIterator = locSurvivingParticleCombos.begin();
       locIterator != locSurvivingParticleCombos.end();) {
    const bool locResult = Perform_Action(locEventLoop, *locIterator);
    ++dNumPreviousParticleCombos;
    if (locResult == dPerformAntiCut) {
      locIterator = locSurvivingParticleCombos.erase(locIterator);
    } else {
      ++locIterator;
    }
  }
  return !locSurvivingParticleCombos.empty();
}

TDirectoryFile* DAnalysisAction::ChangeTo_BaseDirectory() const {
  auto* locFile =
      dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(dOutputFileName.c_str()));
  if (!locFile) {
    Abort("ERROR: OUTPUT HISTOGRAM FILE " + dOutputFileName +
          " NOT FOUND IN DAnalysisAction::ChangeTo_BaseDirectory(). ABORTING.");
  }
  locFile->cd("");
  return locFile;
}

TDirectoryFile* DAnalysisAction::CreateAndChangeTo_ActionDirectory() const {
  const std::string locReactionName = dReaction ? dReaction->Get_ReactionName() : "Independent";
  TDirectoryFile* locBase = ChangeTo_BaseDirectory();
  TDirectoryFile* locReactionDirectory =
      CreateAndChangeTo_Directory(locBase, locReactionName, locReactionName);
  const std::string locActionName = Get_ActionName();
  return CreateAndChangeTo_Directory(locReactionDirectory, locActionName, locActionName);
}

TDirectoryFile* DAnalysisAction::CreateAndChangeTo_Directory(const std::string& locDirName,
                                                             const std::string& locDirTitle) const {
  return CreateAndChangeTo_Directory(
      dynamic_cast<TDirectoryFile*>(static_cast<TDirectory*>(gDirectory)), locDirName, locDirTitle);
}

TDirectoryFile* DAnalysisAction::CreateAndChangeTo_Directory(TDirectoryFile* locBaseDirectory,
                                                             const std::string& locDirName,
                                                             const std::string& locDirTitle) const {
  locBaseDirectory->cd();
  auto* locDirectory = dynamic_cast<TDirectoryFile*>(locBaseDirectory->Get(locDirName.c_str()));
  if (!locDirectory) {
    locDirectory =
        new TDirectoryFile(locDirName.c_str(), locDirTitle.c_str(), "", locBaseDirectory);
  }
  locDirectory->cd();
  return locDirectory;
}

TDirectoryFile* DAnalysisAction::CreateAndChangeTo_Directory(
    const std::string& locBaseDirectoryPath, const std::string& locDirName,
    const std::string& locDirTitle) const {
  TFile* locFile = gDirectory->GetFile();
  TDirectory* locBase = locFile ? locFile->GetDirectory(locBaseDirectoryPath.c_str()) : nullptr;
  return CreateAndChangeTo_Directory(dynamic_cast<TDirectoryFile*>(locBase), locDirName,
                                     locDirTitle);
}

template <class T>
bool DAnalysisAction::Check_IsValidTH1(const std::string& locHistName) const {
  TClass* locClass = T::Class();
  const bool locValid = locClass->InheritsFrom("TH1") &&
                        std::string(locClass->GetName()) != "TH1" &&
                        !locClass->InheritsFrom("TH2") && !locClass->InheritsFrom("TH3");
  if (!locValid) {
    std::cout << "ERROR, WRONG CLASS TYPE IN GetOrCreate_Histogram for HISTOGRAM " << locHistName
              << ". HISTOGRAM NOT CREATED." << std::endl;
  }
  return locValid;
}

template <class T>
bool DAnalysisAction::Check_IsValidTH2(const std::string& locHistName) const {
  TClass* locClass = T::Class();
  const bool locValid = locClass->InheritsFrom("TH2") &&
                        std::string(locClass->GetName()) != "TH2" && !locClass->InheritsFrom("TH3");
  if (!locValid) {
    std::cout << "ERROR, WRONG CLASS TYPE IN GetOrCreate_Histogram for HISTOGRAM " << locHistName
              << ". HISTOGRAM NOT CREATED." << std::endl;
  }
  return locValid;
}

template <class T>
T* DAnalysisAction::GetOrCreate_Histogram(const std::string& locHistName,
                                          const std::string& locHistTitle, int locNumBins,
                                          double locLowEdge, double locHighEdge) const {
  if (!Check_IsValidTH1<T>(locHistName)) return nullptr;
  if (TObject* locExisting = gDirectory->Get(locHistName.c_str())) {
    return dynamic_cast<T*>(locExisting);
  }
  return new T(locHistName.c_str(), locHistTitle.c_str(), locNumBins, locLowEdge, locHighEdge);
}

template <class T>
T* DAnalysisAction::GetOrCreate_Histogram(const std::string& locHistName,
                                          const std::string& locHistTitle, int locNumBinsX,
                                          double locLowEdgeX, double locHighEdgeX, int locNumBinsY,
                                          double locLowEdgeY, double locHighEdgeY) const {
  if (!Check_IsValidTH2<T>(locHistName)) return nullptr;
  if (TObject* locExisting = gDirectory->Get(locHistName.c_str())) {
    return dynamic_cast<T*>(locExisting);
  }
  return new T(locHistName.c_str(), locHistTitle.c_str(), locNumBinsX, locLowEdgeX, locHighEdgeX,
               locNumBinsY, locLowEdgeY, locHighEdgeY);
}

// The histogram classes the actions book.
template TH1I* DAnalysisAction::GetOrCreate_Histogram<TH1I>(const std::string&, const std::string&,
                                                            int, double, double) const;
template TH1F* DAnalysisAction::GetOrCreate_Histogram<TH1F>(const std::string&, const std::string&,
                                                            int, double, double) const;
template TH1D* DAnalysisAction::GetOrCreate_Histogram<TH1D>(const std::string&, const std::string&,
                                                            int, double, double) const;
template TH2I* DAnalysisAction::GetOrCreate_Histogram<TH2I>(const std::string&, const std::string&,
                                                            int, double, double, int, double,
                                                            double) const;
template TH2F* DAnalysisAction::GetOrCreate_Histogram<TH2F>(const std::string&, const std::string&,
                                                            int, double, double, int, double,
                                                            double) const;
template TH2D* DAnalysisAction::GetOrCreate_Histogram<TH2D>(const std::string&, const std::string&,
                                                            int, double, double, int, double,
                                                            double) const;
template bool DAnalysisAction::Check_IsValidTH1<TH1I>(const std::string&) const;
template bool DAnalysisAction::Check_IsValidTH1<TH1F>(const std::string&) const;
template bool DAnalysisAction::Check_IsValidTH1<TH1D>(const std::string&) const;
template bool DAnalysisAction::Check_IsValidTH2<TH2I>(const std::string&) const;
template bool DAnalysisAction::Check_IsValidTH2<TH2F>(const std::string&) const;
template bool DAnalysisAction::Check_IsValidTH2<TH2D>(const std::string&) const;
