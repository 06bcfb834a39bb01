// The writer object, its process-wide registries and files, the thrown tree and the thrown block
// that both kinds of tree share.
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <ANALYSIS/tree/DEventWriterROOT_Records.h>
#include <ANALYSIS/tree/DTreeConventions.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JOutputFile.h>
#include <PID/DChargedTrack.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>

#include <TFile.h>
#include <TROOT.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

using tree_conventions::FindOpenFile;
using tree_conventions::TreeID;

namespace {

/// Where each of the writers' own files stands until it is finished; under the "root" lock.
std::map<const TFile*, std::unique_ptr<mota::JOutputFile>>& WritersOutputs() {
  static std::map<const TFile*, std::unique_ptr<mota::JOutputFile>> locOutputs;
  return locOutputs;
}

/// After `locFile` was closed: its target takes it when the run has results and it was
/// written whole, and stays as it was otherwise.
void FinishOutput(const TFile* locFile, bool locFailed) {
  const auto locFound = WritersOutputs().find(locFile);
  if (locFound == WritersOutputs().end()) return;
  std::unique_ptr<mota::JOutputFile> locOutput = std::move(locFound->second);
  WritersOutputs().erase(locFound);
  if (locFailed) {
    locOutput->Discard();
    return;
  }
  try {
    locOutput->Finish();
  } catch (const mota::JException& e) {
    std::cout << "ERROR: " << e.what() << std::endl;
  }
}

}  // namespace

DEventWriterROOT::DEventWriterROOT(mota::JEventLoop* locEventLoop) {
  locEventLoop->GetSingle(dAnalysisUtilities);
  RootWriteGuard locLock;
  ++Get_NumEventWriterThreads();
}

DEventWriterROOT::~DEventWriterROOT() {
  RootWriteGuard locLock;
  if (--Get_NumEventWriterThreads() != 0) return;

  std::deque<TFile*>& locFiles = Get_OutputROOTFiles();
  // The trees of the writers' own files go with their files; a tree in another component's file
  // outlives the writers and keeps its buffers.
  DTreeBranchRegistry& locRegistry = Get_BranchRegistry();
  for (auto& locEntry : locRegistry) {
    const TFile* locFile = locEntry.second.File();
    if (std::find(locFiles.begin(), locFiles.end(), locFile) == locFiles.end())
      locEntry.second.Abandon();
  }

  for (TFile* locFile : locFiles) {
    const Int_t locBytes = locFile->Write(nullptr, TObject::kOverwrite, 0);
    const bool locFailed = locBytes < 0 || locFile->TestBit(TFile::kWriteError);
    if (locFailed)
      std::cout << "ERROR: CANNOT WRITE OUTPUT ROOT FILE " << locFile->GetName() << std::endl;
    locFile->Close("");
    FinishOutput(locFile, locFailed);
    delete locFile;
  }
  locFiles.clear();
  locRegistry.clear();  // frees the buffers of the closed trees
  Get_ThrownTreeFileName().clear();
}

void DEventWriterROOT::Create_CustomBranches_DataTree(TTree*, const DReaction*, bool) const {}
void DEventWriterROOT::Create_CustomBranches_ThrownTree(TTree*) const {}
void DEventWriterROOT::Fill_CustomBranches_DataTree(TTree*, mota::JEventLoop*,
                                                    const DParticleCombo*) const {}
void DEventWriterROOT::Fill_CustomBranches_ThrownTree(TTree*, mota::JEventLoop*) const {}

// ---------------------------------------------------------------------------------------------
// Registries

int& DEventWriterROOT::Get_NumEventWriterThreads() const {
  static int locNumEventWriterThreads = 0;
  return locNumEventWriterThreads;
}

std::deque<TFile*>& DEventWriterROOT::Get_OutputROOTFiles() const {
  static std::deque<TFile*> locOutputROOTFiles;
  return locOutputROOTFiles;
}

std::string& DEventWriterROOT::Get_ThrownTreeFileName() const {
  static std::string locThrownTreeFileName;
  return locThrownTreeFileName;
}

DTreeBranchRegistry& DEventWriterROOT::Get_BranchRegistry() const {
  static DTreeBranchRegistry locRegistry;
  return locRegistry;
}

TFile* DEventWriterROOT::FindOrOpen_OutputFile(const std::string& locFileName) const {
  if (TFile* locFile = FindOpenFile(locFileName)) return locFile;
  // Written beside its target, found by the target's name, and put in its place when a run
  // with results closes it (see FinishOutput).
  auto locOutput = std::make_unique<mota::JOutputFile>(locFileName);
  auto* locFile = new TFile(locOutput->Path().c_str(), "RECREATE", "", 1);
  if (locFile->IsZombie() || !locFile->IsWritable()) {
    std::cout << "ERROR: CANNOT OPEN OUTPUT ROOT FILE " << locFileName << std::endl;
    delete locFile;
    return nullptr;
  }
  locFile->SetName(locFileName.c_str());
  Get_OutputROOTFiles().push_back(locFile);
  WritersOutputs().emplace(locFile, std::move(locOutput));
  return locFile;
}

// ---------------------------------------------------------------------------------------------
// Branch primitives that are not templates, and names

void DEventWriterROOT::Create_Branch_ClonesArray(TTree* locTree, std::string locBranchName,
                                                 std::string locClassName,
                                                 unsigned int locSize) const {
  TClonesArray*& locSlot = Buffers(locTree).ClonesSlot(locBranchName);
  if (locSlot != nullptr) return;
  locSlot = new TClonesArray(locClassName.c_str(), static_cast<Int_t>(locSize));
  locTree->Branch(locBranchName.c_str(), &locSlot, 32000, 0);
}

std::string DEventWriterROOT::Build_BranchName(std::string locParticleBranchName,
                                               std::string locVariableName) const {
  if (locParticleBranchName.empty()) return locVariableName;
  return locParticleBranchName + "__" + locVariableName;
}

std::string DEventWriterROOT::Convert_ToBranchName(std::string locInputName) const {
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"*", "Star"}, {"(", "_"}, {")", "_"}, {"+", "Plus"}, {"-", "Minus"}, {"'", "Prime"}};
  for (const auto& [locFrom, locTo] : kReplacements) {
    const std::string locFromText(locFrom);
    const std::string locToText(locTo);
    for (size_t locPos = locInputName.find(locFromText); locPos != std::string::npos;
         locPos = locInputName.find(locFromText, locPos + locToText.size()))
      locInputName.replace(locPos, locFromText.size(), locToText);
  }
  return locInputName;
}

// ---------------------------------------------------------------------------------------------
// The thrown block

void DEventWriterROOT::Create_Branches_ThrownParticle(TTree* locTree,
                                                      std::string locParticleBranchName,
                                                      std::string locArraySizeString,
                                                      bool locIsOnlyThrownFlag) const {
  const std::string& P = locParticleBranchName;
  Create_Branch_FundamentalArray<int>(locTree, P, "ParentID", locArraySizeString,
                                      dInitNumThrownArraySize);
  Create_Branch_FundamentalArray<int>(locTree, P, "PID", locArraySizeString,
                                      dInitNumThrownArraySize);
  if (!locIsOnlyThrownFlag)
    Create_Branch_FundamentalArray<int>(locTree, P, "MatchID", locArraySizeString,
                                        dInitNumThrownArraySize);
  Create_Branch_ClonesArray(locTree, P, "X4_Thrown", "TLorentzVector", dInitNumThrownArraySize);
  Create_Branch_ClonesArray(locTree, P, "P4_Thrown", "TLorentzVector", dInitNumThrownArraySize);
}

void DEventWriterROOT::Create_Branches_ThrownBlock(TTree* locTree, bool locWithMatchIDFlag) const {
  Create_Branch_Fundamental<int>(locTree, "ThrownBeam", "PID");
  Create_Branch_NoSplitTObject<TLorentzVector>(locTree, "ThrownBeam", "X4_Thrown");
  Create_Branch_NoSplitTObject<TLorentzVector>(locTree, "ThrownBeam", "P4_Thrown");
  Create_Branch_Fundamental<unsigned long long>(locTree, "NumPIDThrown_FinalState");
  Create_Branch_Fundamental<unsigned long long>(locTree, "PIDThrown_Decaying");
  Create_Branch_Fundamental<float>(locTree, "MCWeight");
  Create_Branch_Fundamental<unsigned int>(locTree, "NumThrown");
  Create_Branches_ThrownParticle(locTree, "Thrown", "NumThrown", !locWithMatchIDFlag);
}

void DEventWriterROOT::Fill_ThrownBlock(TTree* locTree, const DThrownBlock& locBlock,
                                        const std::vector<int>* locMatchIDs) const {
  Fill_FundamentalData<float>(locTree, "RFTime_Thrown", locBlock.dRFTime);
  Fill_FundamentalData<float>(locTree, "MCWeight", locBlock.dWeight);
  Fill_FundamentalData<int>(locTree, "ThrownBeam__PID", locBlock.dBeamPDG);
  Fill_TObjectData<TLorentzVector>(locTree, "ThrownBeam__X4_Thrown", locBlock.dBeamX4);
  Fill_TObjectData<TLorentzVector>(locTree, "ThrownBeam__P4_Thrown", locBlock.dBeamP4);
  Fill_FundamentalData<unsigned long long>(locTree, "NumPIDThrown_FinalState",
                                           locBlock.dNumPIDThrown_FinalState);
  Fill_FundamentalData<unsigned long long>(locTree, "PIDThrown_Decaying",
                                           locBlock.dPIDThrown_Decaying);

  const auto locNumThrown = static_cast<unsigned int>(locBlock.dParticles.size());
  Fill_FundamentalData<unsigned int>(locTree, "NumThrown", locNumThrown);
  int* locParentIDs = ArrayWithRoom<int>(locTree, "Thrown__ParentID", locNumThrown);
  int* locPIDs = ArrayWithRoom<int>(locTree, "Thrown__PID", locNumThrown);
  int* locMatches =
      locMatchIDs ? ArrayWithRoom<int>(locTree, "Thrown__MatchID", locNumThrown) : nullptr;
  DTreeBuffers& locBuffers = Buffers(locTree);
  TClonesArray* locX4s = locBuffers.FindClones("Thrown__X4_Thrown");
  TClonesArray* locP4s = locBuffers.FindClones("Thrown__P4_Thrown");
  for (unsigned int i = 0; i < locNumThrown; ++i) {
    const DThrownBlock::Particle& locParticle = locBlock.dParticles[i];
    if (locParentIDs) locParentIDs[i] = locParticle.dParentIndex;
    if (locPIDs) locPIDs[i] = locParticle.dPDG;
    if (locMatches) locMatches[i] = (*locMatchIDs)[i];
    if (locX4s) *static_cast<TLorentzVector*>(locX4s->ConstructedAt(i)) = locParticle.dX4;
    if (locP4s) *static_cast<TLorentzVector*>(locP4s->ConstructedAt(i)) = locParticle.dP4;
  }
}

const DTreeEventRecord& DEventWriterROOT::Get_EventRecord(mota::JEventLoop* locEventLoop,
                                                          bool locWithReconstructionFlag) const {
  mota::JEvent& locEvent = locEventLoop->GetJEvent();
  const DTreeEventRecord::Key locKey{locEvent.GetJEventSource(), locEvent.GetRunNumber(),
                                     locEvent.GetEventNumber(), locEventLoop->GetNevents()};
  if (!dEventRecord || !(dEventRecord->dKey == locKey)) {
    auto locRecord = std::make_unique<DTreeEventRecord>();
    locRecord->dKey = locKey;
    locEventLoop->Get(locRecord->dMCThrowns_FinalState, "FinalState");
    locEventLoop->Get(locRecord->dMCThrowns_Decaying, "Decaying");
    locEventLoop->Get(locRecord->dThrownEventRFBunches, "Thrown");
    std::vector<const DMCReaction*> locMCReactions;
    locEventLoop->Get(locMCReactions);
    locRecord->dMCReaction = locMCReactions.empty() ? nullptr : locMCReactions[0];
    locRecord->dThrownBlock =
        DThrownBlock::Build(locRecord->dMCThrowns_FinalState, locRecord->dMCThrowns_Decaying,
                            locRecord->dThrownEventRFBunches, locRecord->dMCReaction);
    dEventRecord = std::move(locRecord);
  }
  if (locWithReconstructionFlag && !dEventRecord->dHasReconstruction)
    Add_Reconstruction(locEventLoop, *dEventRecord);
  return *dEventRecord;
}

void DEventWriterROOT::Add_Reconstruction(mota::JEventLoop* locEventLoop,
                                          DTreeEventRecord& locRecord) const {
  locEventLoop->Get(locRecord.dChargedTracks);
  locEventLoop->GetSingle(locRecord.dDetectorMatches);
  std::vector<const DMCThrownMatching*> locMatchings;
  locEventLoop->Get(locMatchings);
  locRecord.dMCThrownMatching = locMatchings.empty() ? nullptr : locMatchings[0];
  locEventLoop->Get(locRecord.dNeutralShowers);
  locEventLoop->Get(locRecord.dBeamPhotons);

  for (const DChargedTrack* locTrack : locRecord.dChargedTracks) {
    if (const DChargedTrackHypothesis* locBest = locTrack->Get_BestFOM())
      locRecord.dMaxChargedID = std::max<uint64_t>(locRecord.dMaxChargedID, locBest->candidateid);
  }
  for (size_t i = 0; i < locRecord.dNeutralShowers.size(); ++i)
    locRecord.dShowerToIDMap[locRecord.dNeutralShowers[i]] =
        static_cast<int>(static_cast<uint32_t>(locRecord.dMaxChargedID + 1 + i));
  for (size_t i = 0; i < locRecord.dBeamPhotons.size(); ++i)
    locRecord.dBeamToIDMap[locRecord.dBeamPhotons[i]] = static_cast<int>(i);

  // The reconstructed object of each thrown particle: a charged one by its track's best
  // hypothesis, a neutral one by its shower.
  const DMCThrownMatching* locMatching = locRecord.dMCThrownMatching;
  for (const DThrownBlock::Particle& locParticle : locRecord.dThrownBlock.dParticles) {
    std::pair<int, double> locMatch{-1, 0.0};
    if (locMatching != nullptr) {
      const DMCThrown* locThrown = locParticle.dThrown;
      double locMatchFOM = 0.0;
      if (ParticleCharge(locThrown->PID()) != 0) {
        const DChargedTrack* locTrack =
            locMatching->Get_MatchingChargedTrack(locThrown, locMatchFOM);
        const DChargedTrackHypothesis* locBest = locTrack ? locTrack->Get_BestFOM() : nullptr;
        if (locBest != nullptr) locMatch = {TreeID(locBest->candidateid), locMatchFOM};
      } else if (const DNeutralParticle* locNeutral =
                     locMatching->Get_MatchingNeutralParticle(locThrown, locMatchFOM)) {
        const DNeutralShower* locShower = nullptr;
        locNeutral->GetSingleT(locShower);
        const auto locID = locRecord.dShowerToIDMap.find(locShower);
        if (locID != locRecord.dShowerToIDMap.end()) locMatch = {locID->second, locMatchFOM};
      }
    }
    locRecord.dThrownMatches.push_back(locMatch);
  }
  locRecord.dHasReconstruction = true;
}

// ---------------------------------------------------------------------------------------------
// The thrown tree

void DEventWriterROOT::Create_ThrownTree(std::string locOutputFileName) const {
  RootWriteGuard locLock;
  if (!Get_ThrownTreeFileName().empty()) return;
  TFile* locFile = FindOrOpen_OutputFile(locOutputFileName);
  if (locFile == nullptr) return;
  Get_ThrownTreeFileName() = locOutputFileName;
  locFile->cd();
  if (gDirectory->Get("Thrown_Tree") != nullptr) return;

  auto* locTree = new TTree("Thrown_Tree", "Thrown_Tree", 99);
  Create_Branch_Fundamental<unsigned int>(locTree, "RunNumber");
  Create_Branch_Fundamental<unsigned int>(locTree, "EventNumber");
  Create_Branch_Fundamental<float>(locTree, "RFTime_Thrown");
  Create_Branches_ThrownBlock(locTree, false);
  Create_CustomBranches_ThrownTree(locTree);
}

void DEventWriterROOT::Fill_ThrownTree(mota::JEventLoop* locEventLoop) const {
  const DTreeEventRecord& locEvent = Get_EventRecord(locEventLoop, false);
  const DMCReaction* locMCReaction = nullptr;
  locEventLoop->GetSingle(locMCReaction);

  RootWriteGuard locLock;
  const std::string& locFileName = Get_ThrownTreeFileName();
  if (locFileName.empty()) return;
  TFile* locFile = FindOpenFile(locFileName);
  if (locFile == nullptr) return;
  locFile->cd();
  auto* locTree = dynamic_cast<TTree*>(gDirectory->Get("Thrown_Tree"));
  if (locTree == nullptr) {
    std::cout << "ERROR: OUTPUT ROOT TREE NOT CREATED (in DEventWriterROOT::Fill_ThrownTree()). "
                 "SKIP FILLING. "
              << std::endl;
    return;
  }

  Buffers(locTree).ClearClones();
  Fill_FundamentalData<unsigned int>(locTree, "RunNumber",
                                     static_cast<unsigned int>(locEvent.dKey.dRun));
  Fill_FundamentalData<unsigned int>(locTree, "EventNumber",
                                     static_cast<unsigned int>(locEvent.dKey.dEvent));
  Fill_ThrownBlock(locTree, locEvent.dThrownBlock, nullptr);
  Fill_CustomBranches_ThrownTree(locTree, locEventLoop);
  if (locTree->Fill() < 0)
    std::cout << "ERROR: CANNOT WRITE Thrown_Tree TO " << locFileName << std::endl;
}
