// The layout of a reaction tree: its file, its particle names and the user-information maps that
// name every particle of the reaction, and its branches.
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <ANALYSIS/tree/DTreeConventions.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

#include <TFile.h>
#include <TList.h>
#include <TMap.h>
#include <TObjString.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using tree_conventions::IsBeamType;
using tree_conventions::IsP4Fit;

std::string PositionKey(size_t locStepIndex, int locParticleIndex) {
  return std::to_string(locStepIndex) + "_" + std::to_string(locParticleIndex);
}

std::string PDGText(Particle_t locPID) {
  return std::to_string(PDGtype(locPID));
}

/// Six significant digits, as a standard stream writes a double by default.
std::string MassText(Particle_t locPID) {
  std::ostringstream locStream;
  locStream << ParticleMass(locPID);
  return locStream.str();
}

enum class FinalKind { kMissing, kDecaying, kDetected };

/// A final particle's role: missing first (a missing particle of a type that also decays is
/// still the missing one), then decaying when a later step starts with its type.
FinalKind KindOf(const DReaction* locReaction, size_t locStepIndex, size_t locParticleIndex) {
  const DReactionStep* locStep = locReaction->Get_ReactionStep(locStepIndex);
  if (static_cast<int>(locParticleIndex) == locStep->Get_MissingParticleIndex())
    return FinalKind::kMissing;
  if (locReaction->Check_IsDecayingParticle(locStep->Get_FinalParticleID(locParticleIndex),
                                            locStepIndex + 1))
    return FinalKind::kDecaying;
  return FinalKind::kDetected;
}

/// The names of the particles of a reaction, made in one pass.
struct ParticleNames {
  std::string dBeam;    ///< empty without a beam
  std::string dTarget;  ///< empty without a target
  std::vector<std::vector<std::string>> dFinal;
  std::map<Particle_t, int> dTotalCounts;  ///< non-missing final particles per type
};

/// One string object per text, shared by every map and list that holds the text.
class StringObjects {
 public:
  TObjString* operator()(const std::string& locText) {
    TObjString*& locObject = dObjects[locText];
    if (locObject == nullptr) locObject = new TObjString(locText.c_str());
    return locObject;
  }

 private:
  std::map<std::string, TObjString*> dObjects;
};

/// The user information of a reaction tree: six maps from names, positions and types to one
/// another, and the list of particle names.
class TreeUserInfo {
 public:
  explicit TreeUserInfo(TTree* locTree) {
    static const char* const kMapNames[] = {"NameToPIDMap",      "NameToPositionMap",
                                            "PositionToNameMap", "PositionToPIDMap",
                                            "DecayProductMap",   "MiscInfoMap"};
    for (const char* locName : kMapNames) {
      auto* locMap = new TMap();
      locMap->SetName(locName);
      locTree->GetUserInfo()->Add(locMap);
      dMaps[locName] = locMap;
    }
    dNameList = new TList();
    dNameList->SetName("ParticleNameList");
    locTree->GetUserInfo()->Add(dNameList);
  }

  TMap* Map(const std::string& locMapName) { return dMaps[locMapName]; }
  TObjString* Text(const std::string& locText) { return dText(locText); }
  void Put(const char* locMapName, const std::string& locKey, const std::string& locValue) {
    dMaps[locMapName]->Add(dText(locKey), dText(locValue));
  }
  void ListName(const std::string& locName) { dNameList->Add(dText(locName)); }

 private:
  std::map<std::string, TMap*> dMaps;
  TList* dNameList = nullptr;
  StringObjects dText;
};

/// A particle type's name as branch names spell it.
using BranchNameOf = std::function<std::string(Particle_t)>;

/// Non-missing final particles per type over all steps: a running number is appended to a name
/// only when its type occurs more than once.
std::map<Particle_t, int> Count_FinalTypes(const DReaction* locReaction) {
  std::map<Particle_t, int> locCounts;
  for (size_t i = 0; i < locReaction->Get_NumReactionSteps(); ++i) {
    std::deque<Particle_t> locPIDs;
    locReaction->Get_ReactionStep(i)->Get_FinalParticleIDs(locPIDs);
    for (size_t j = 0; j < locPIDs.size(); ++j) {
      if (KindOf(locReaction, i, j) != FinalKind::kMissing) ++locCounts[locPIDs[j]];
    }
  }
  return locCounts;
}

/// The beam's and target's names and maps, made while the first step is named.
void Name_BeamAndTarget(const DReactionStep* locStep, const BranchNameOf& locBranchName,
                        ParticleNames& locNames, TreeUserInfo& locInfo) {
  const Particle_t locInitialPID = locStep->Get_InitialParticleID();
  if (IsBeamType(locInitialPID)) {
    locNames.dBeam = "Beam" + locBranchName(locInitialPID);
    locInfo.Put("NameToPIDMap", locNames.dBeam, PDGText(locInitialPID));
    locInfo.ListName(locNames.dBeam);
  }
  const Particle_t locTargetPID = locStep->Get_TargetParticleID();
  if (locTargetPID == Unknown) return;
  const std::string locKey = PositionKey(0, -2);
  locNames.dTarget = "Target" + locBranchName(locTargetPID);
  locInfo.Put("PositionToPIDMap", locKey, PDGText(locTargetPID));
  locInfo.Put("NameToPositionMap", locNames.dTarget, locKey);
  locInfo.Put("NameToPIDMap", locNames.dTarget, PDGText(locTargetPID));
  locInfo.Put("MiscInfoMap", locNames.dTarget + "__PID", PDGText(locTargetPID));
  locInfo.Put("MiscInfoMap", "Target__Mass", MassText(locTargetPID));
  locInfo.ListName(locNames.dTarget);
}

/// Names every particle of the reaction, step by step, and enters it in the maps. The running
/// number of a type counts its non-missing final particles over all steps.
ParticleNames Name_Particles(const DReaction* locReaction, const BranchNameOf& locBranchName,
                             TreeUserInfo& locInfo) {
  const size_t locNumSteps = locReaction->Get_NumReactionSteps();
  ParticleNames locNames;
  locNames.dFinal.resize(locNumSteps);
  locNames.dTotalCounts = Count_FinalTypes(locReaction);
  std::map<Particle_t, int> locRunningCounts;
  for (size_t i = 0; i < locNumSteps; ++i) {
    const DReactionStep* locStep = locReaction->Get_ReactionStep(i);
    locInfo.Put("PositionToPIDMap", PositionKey(i, -1), PDGText(locStep->Get_InitialParticleID()));
    if (i == 0) Name_BeamAndTarget(locStep, locBranchName, locNames, locInfo);

    std::deque<Particle_t> locPIDs;
    locStep->Get_FinalParticleIDs(locPIDs);
    for (size_t j = 0; j < locPIDs.size(); ++j) {
      const Particle_t locPID = locPIDs[j];
      const std::string locKey = PositionKey(i, static_cast<int>(j));
      const std::string locConverted = locBranchName(locPID);
      const FinalKind locKind = KindOf(locReaction, i, j);
      std::string locName;
      if (locKind == FinalKind::kMissing) {
        locName = "Missing" + locConverted;
        locInfo.Put("MiscInfoMap", locName + "__PID", PDGText(locPID));
        locInfo.Put("MiscInfoMap", locName + "__Mass", MassText(locPID));
      } else {
        const int locCount = ++locRunningCounts[locPID];
        locName = (locKind == FinalKind::kDecaying ? "Decaying" : "") + locConverted;
        if (locNames.dTotalCounts[locPID] > 1) locName += std::to_string(locCount);
        locInfo.Put("PositionToPIDMap", locKey, PDGText(locPID));
        if (locKind == FinalKind::kDecaying)
          locInfo.Put("MiscInfoMap", locName + "__Mass", MassText(locPID));
      }
      locInfo.Put("NameToPositionMap", locName, locKey);
      locInfo.Put("PositionToNameMap", locKey, locName);
      locInfo.Put("NameToPIDMap", locName, PDGText(locPID));
      locInfo.ListName(locName);
      locNames.dFinal[i].push_back(locName);
    }
  }
  return locNames;
}

/// The name of the particle that decays in step `locStepIndex`: its instance counts the steps up
/// to this one that start with its type.
std::string DecayingStepName(const DReaction* locReaction, size_t locStepIndex,
                             const BranchNameOf& locBranchName, const ParticleNames& locNames) {
  const Particle_t locPID = locReaction->Get_ReactionStep(locStepIndex)->Get_InitialParticleID();
  int locInstance = 1;
  for (size_t k = 0; k < locStepIndex; ++k) {
    if (locReaction->Get_ReactionStep(k)->Get_InitialParticleID() == locPID) ++locInstance;
  }
  std::string locName = "Decaying" + locBranchName(locPID);
  const auto locTotal = locNames.dTotalCounts.find(locPID);
  if (locTotal != locNames.dTotalCounts.end() && locTotal->second > 1)
    locName += std::to_string(locInstance);
  return locName;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reactions

void DEventWriterROOT::Get_Reactions(mota::JEventLoop* locEventLoop,
                                     std::vector<const DReaction*>& locReactions) const {
  locReactions.clear();
  for (mota::JFactory_base* locFactory : locEventLoop->GetFactories()) {
    auto* locReactionFactory = dynamic_cast<mota::JFactory<DReaction>*>(locFactory);
    if (locReactionFactory == nullptr) continue;
    if (std::string(locReactionFactory->Tag()) == "Thrown") continue;
    std::vector<const DReaction*> locFactoryReactions;
    locReactionFactory->Get(locFactoryReactions);
    locReactions.insert(locReactions.end(), locFactoryReactions.begin(), locFactoryReactions.end());
  }
}

void DEventWriterROOT::Create_DataTrees(mota::JEventLoop* locEventLoop) const {
  std::vector<const DMCThrown*> locMCThrowns;
  locEventLoop->Get(locMCThrowns);
  const bool locIsMCDataFlag = !locMCThrowns.empty();
  std::vector<const DReaction*> locReactions;
  Get_Reactions(locEventLoop, locReactions);

  RootWriteGuard locLock;
  for (const DReaction* locReaction : locReactions) {
    if (locReaction->Get_EnableTTreeOutputFlag()) Create_DataTree(locReaction, locIsMCDataFlag);
  }
}

// ---------------------------------------------------------------------------------------------
// One reaction's tree

void DEventWriterROOT::Create_DataTree(const DReaction* locReaction, bool locIsMCDataFlag) const {
  const std::string locTreeName = locReaction->Get_ReactionName() + "_Tree";
  TFile* locFile = FindOrOpen_OutputFile(locReaction->Get_TTreeOutputFileName());
  if (locFile == nullptr) return;
  locFile->cd();
  if (gDirectory->Get(locTreeName.c_str()) != nullptr) return;

  auto* locTree = new TTree(locTreeName.c_str(), locTreeName.c_str(), 99);
  TreeUserInfo locInfo(locTree);
  locInfo.Put("MiscInfoMap", "KinFitType",
              std::to_string(static_cast<int>(locReaction->Get_KinFitType())));
  const BranchNameOf locBranchName = [this](Particle_t locPID) {
    return Convert_ToBranchName(ParticleType(locPID));
  };
  const ParticleNames locNames = Name_Particles(locReaction, locBranchName, locInfo);

  // Decay products: one entry per fixed-mass decay step that no earlier entry's chain reached.
  std::deque<size_t> locSavedSteps;
  for (size_t i = 1; i < locReaction->Get_NumReactionSteps(); ++i) {
    const Particle_t locInitialPID = locReaction->Get_ReactionStep(i)->Get_InitialParticleID();
    if (!IsFixedMass(locInitialPID)) continue;
    if (std::find(locSavedSteps.begin(), locSavedSteps.end(), i) != locSavedSteps.end()) continue;
    const std::string locKey = DecayingStepName(locReaction, i, locBranchName, locNames);
    TList* locDecayProducts = nullptr;
    Get_DecayProductNames(locReaction, i, locInfo.Map("PositionToNameMap"), locDecayProducts,
                          locSavedSteps);
    locInfo.Map("DecayProductMap")->Add(locInfo.Text(locKey), locDecayProducts);
  }

  Create_Branches_Reaction(locTree, locReaction, locNames.dBeam, locNames.dFinal, locIsMCDataFlag);
  Create_CustomBranches_DataTree(locTree, locReaction, locIsMCDataFlag);
}

void DEventWriterROOT::Create_Branches_Reaction(
    TTree* locTree, const DReaction* locReaction, const std::string& locBeamName,
    const std::vector<std::vector<std::string>>& locFinalNames, bool locIsMCDataFlag) const {
  const DKinFitType locKinFitType = locReaction->Get_KinFitType();
  const bool locKinFitFlag = locKinFitType != d_NoFit;
  const bool locP4FitFlag = IsP4Fit(locKinFitType);

  // Event level up to the thrown block.
  Create_Branch_Fundamental<unsigned int>(locTree, "RunNumber");
  Create_Branch_Fundamental<unsigned int>(locTree, "EventNumber");
  if (locIsMCDataFlag) Create_Branch_Fundamental<float>(locTree, "RFTime_Thrown");
  Create_Branch_Fundamental<float>(locTree, "RFTime_Measured");
  if (locKinFitFlag) {
    Create_Branch_Fundamental<float>(locTree, "ChiSq_KinFit");
    Create_Branch_Fundamental<unsigned int>(locTree, "NDF_KinFit");
    Create_Branch_Fundamental<float>(locTree, "RFTime_KinFit");
  }
  if (locIsMCDataFlag) Create_Branches_ThrownBlock(locTree, true);

  // Per step. A decaying particle's branches come with its decay step, under its type's name
  // without a number.
  for (size_t i = 0; i < locReaction->Get_NumReactionSteps(); ++i) {
    const DReactionStep* locStep = locReaction->Get_ReactionStep(i);
    const Particle_t locInitialPID = locStep->Get_InitialParticleID();
    if (i == 0 && IsBeamType(locInitialPID)) {
      Create_Branch_NoSplitTObject<TLorentzVector>(locTree, "Production", "X4");
      Create_Branches_Beam(locTree, locBeamName, locKinFitFlag);
    } else {
      const std::string locPrefix = "Decaying" + Convert_ToBranchName(ParticleType(locInitialPID));
      if (IsDetachedVertex(locInitialPID))
        Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locPrefix, "X4");
      if (IsFixedMass(locInitialPID) && locP4FitFlag)
        Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locPrefix, "P4");
    }
    std::deque<Particle_t> locPIDs;
    locStep->Get_FinalParticleIDs(locPIDs);
    for (size_t j = 0; j < locPIDs.size(); ++j) {
      switch (KindOf(locReaction, i, j)) {
        case FinalKind::kDecaying:
          break;
        case FinalKind::kMissing: {
          const std::string locPrefix = "Missing" + Convert_ToBranchName(ParticleType(locPIDs[j]));
          Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locPrefix, "X4");
          if (locP4FitFlag) Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locPrefix, "P4");
          break;
        }
        case FinalKind::kDetected:
          Create_Branches_FinalStateParticle(locTree, locFinalNames[i][j],
                                             ParticleCharge(locPIDs[j]) != 0, locKinFitFlag,
                                             locIsMCDataFlag);
          break;
      }
    }
  }
  Create_Branch_Fundamental<unsigned int>(locTree, "NumUnused");
  Create_Branches_UnusedParticle(locTree, "Unused", "NumUnused", locIsMCDataFlag);
}

void DEventWriterROOT::Get_DecayProductNames(const DReaction* locReaction,
                                             size_t locReactionStepIndex,
                                             TMap* locPositionToNameMap,
                                             TList*& locDecayProductNames,
                                             std::deque<size_t>& locSavedSteps) const {
  if (locDecayProductNames == nullptr) locDecayProductNames = new TList();
  const size_t i = locReactionStepIndex;
  std::deque<Particle_t> locPIDs;
  locReaction->Get_ReactionStep(i)->Get_FinalParticleIDs(locPIDs);
  for (size_t j = 0; j < locPIDs.size(); ++j) {
    const Particle_t locPID = locPIDs[j];
    TObject* locOwnName =
        locPositionToNameMap->GetValue(PositionKey(i, static_cast<int>(j)).c_str());
    if (KindOf(locReaction, i, j) != FinalKind::kDecaying) {
      if (locOwnName) locDecayProductNames->Add(locOwnName);
      continue;
    }
    // The n-th decaying particle of a type decays in the n-th step that starts with the type.
    int locOccurrence = 1;
    for (size_t k = 0; k <= i; ++k) {
      const DReactionStep* locStep = locReaction->Get_ReactionStep(k);
      const size_t locEnd = (k == i) ? j : locStep->Get_NumFinalParticleIDs();
      for (size_t m = 0; m < locEnd; ++m) {
        if (locStep->Get_FinalParticleID(m) == locPID &&
            KindOf(locReaction, k, m) != FinalKind::kMissing)
          ++locOccurrence;
      }
    }
    size_t locDecayStep = 0;
    bool locFound = false;
    for (size_t k = 0, locSeen = 0; k < locReaction->Get_NumReactionSteps(); ++k) {
      if (locReaction->Get_ReactionStep(k)->Get_InitialParticleID() != locPID) continue;
      if (static_cast<int>(++locSeen) == locOccurrence) {
        locDecayStep = k;
        locFound = true;
        break;
      }
    }
    // Without its own later decay step the particle ends the chain itself.
    if (locFound && locDecayStep > i)
      Get_DecayProductNames(locReaction, locDecayStep, locPositionToNameMap, locDecayProductNames,
                            locSavedSteps);
    else if (locOwnName)
      locDecayProductNames->Add(locOwnName);
  }
  locSavedSteps.push_back(i);
}

// ---------------------------------------------------------------------------------------------
// Particle branch groups

namespace {

enum class Leaf { kInt, kUInt, kFloat, kFourVector };
enum class Need { kAlways, kMC, kKinFit, kCharged };

struct GroupBranch {
  const char* dVariable;
  Leaf dLeaf;
  Need dNeed;
};

// Detected final-state particle, in creation order.
const GroupBranch kFinalStateGroup[] = {
    {"ObjectID", Leaf::kInt, Need::kAlways},
    {"MatchID", Leaf::kInt, Need::kMC},
    {"X4_Measured", Leaf::kFourVector, Need::kAlways},
    {"P4_Measured", Leaf::kFourVector, Need::kAlways},
    {"X4_KinFit", Leaf::kFourVector, Need::kKinFit},
    {"P4_KinFit", Leaf::kFourVector, Need::kKinFit},
    {"AvgBeta_Timing", Leaf::kFloat, Need::kAlways},
    {"HitTime", Leaf::kFloat, Need::kAlways},
    {"ChiSq_Timing_Measured", Leaf::kFloat, Need::kAlways},
    {"ChiSq_Timing_KinFit", Leaf::kFloat, Need::kKinFit},
    {"NDF_Timing", Leaf::kUInt, Need::kAlways},
    {"ChiSq_Tracking", Leaf::kFloat, Need::kCharged},
    {"NDF_Tracking", Leaf::kUInt, Need::kCharged},
    {"ChiSq_DCdEdx", Leaf::kFloat, Need::kCharged},
    {"NDF_DCdEdx", Leaf::kUInt, Need::kCharged},
    {"dEdx_CDC", Leaf::kFloat, Need::kCharged},
    {"dEdx_FDC", Leaf::kFloat, Need::kCharged},
    {"dEdx_TOF", Leaf::kFloat, Need::kCharged},
    {"dEdx_ST", Leaf::kFloat, Need::kCharged},
    {"Energy_BCAL", Leaf::kFloat, Need::kAlways},
    {"Energy_FCAL", Leaf::kFloat, Need::kAlways},
    {"TrackBCAL_DeltaPhi", Leaf::kFloat, Need::kAlways},
    {"TrackBCAL_DeltaZ", Leaf::kFloat, Need::kAlways},
    {"TrackFCAL_DOCA", Leaf::kFloat, Need::kAlways},
};

// Unused hypotheses: arrays (four-vectors in clones arrays), in creation order.
const GroupBranch kUnusedGroup[] = {
    {"ObjectID", Leaf::kInt, Need::kAlways},
    {"PID", Leaf::kInt, Need::kAlways},
    {"MatchID", Leaf::kInt, Need::kMC},
    {"X4_Measured", Leaf::kFourVector, Need::kAlways},
    {"P4_Measured", Leaf::kFourVector, Need::kAlways},
    {"ChiSq_Tracking", Leaf::kFloat, Need::kAlways},
    {"NDF_Tracking", Leaf::kUInt, Need::kAlways},
    {"AvgBeta_Timing", Leaf::kFloat, Need::kAlways},
    {"HitTime", Leaf::kFloat, Need::kAlways},
    {"ChiSq_Timing", Leaf::kFloat, Need::kAlways},
    {"NDF_Timing", Leaf::kUInt, Need::kAlways},
    {"ChiSq_DCdEdx", Leaf::kFloat, Need::kAlways},
    {"NDF_DCdEdx", Leaf::kUInt, Need::kAlways},
    {"dEdx_CDC", Leaf::kFloat, Need::kAlways},
    {"dEdx_FDC", Leaf::kFloat, Need::kAlways},
    {"dEdx_TOF", Leaf::kFloat, Need::kAlways},
    {"dEdx_ST", Leaf::kFloat, Need::kAlways},
    {"Energy_BCAL", Leaf::kFloat, Need::kAlways},
    {"Energy_FCAL", Leaf::kFloat, Need::kAlways},
    {"TrackBCAL_DeltaPhi", Leaf::kFloat, Need::kAlways},
    {"TrackBCAL_DeltaZ", Leaf::kFloat, Need::kAlways},
    {"TrackFCAL_DOCA", Leaf::kFloat, Need::kAlways},
};

bool IsNeeded(Need locNeed, bool locIsMCDataFlag, bool locKinFitFlag, bool locIsChargedFlag) {
  switch (locNeed) {
    case Need::kAlways:
      return true;
    case Need::kMC:
      return locIsMCDataFlag;
    case Need::kKinFit:
      return locKinFitFlag;
    case Need::kCharged:
      return locIsChargedFlag;
  }
  return false;
}

}  // namespace

void DEventWriterROOT::Create_Branches_Beam(TTree* locTree, std::string locParticleBranchName,
                                            bool locIsKinFit) const {
  Create_Branch_Fundamental<int>(locTree, locParticleBranchName, "ObjectID");
  Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locParticleBranchName, "X4_Measured");
  Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locParticleBranchName, "P4_Measured");
  if (!locIsKinFit) return;
  Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locParticleBranchName, "X4_KinFit");
  Create_Branch_NoSplitTObject<TLorentzVector>(locTree, locParticleBranchName, "P4_KinFit");
}

void DEventWriterROOT::Create_Branches_FinalStateParticle(TTree* locTree,
                                                          std::string locParticleBranchName,
                                                          bool locIsChargedFlag, bool locKinFitFlag,
                                                          bool locIsMCDataFlag) const {
  for (const GroupBranch& locBranch : kFinalStateGroup) {
    if (!IsNeeded(locBranch.dNeed, locIsMCDataFlag, locKinFitFlag, locIsChargedFlag)) continue;
    const std::string& P = locParticleBranchName;
    switch (locBranch.dLeaf) {
      case Leaf::kInt:
        Create_Branch_Fundamental<int>(locTree, P, locBranch.dVariable);
        break;
      case Leaf::kUInt:
        Create_Branch_Fundamental<unsigned int>(locTree, P, locBranch.dVariable);
        break;
      case Leaf::kFloat:
        Create_Branch_Fundamental<float>(locTree, P, locBranch.dVariable);
        break;
      case Leaf::kFourVector:
        Create_Branch_NoSplitTObject<TLorentzVector>(locTree, P, locBranch.dVariable);
        break;
    }
  }
}

void DEventWriterROOT::Create_Branches_UnusedParticle(TTree* locTree,
                                                      std::string locParticleBranchName,
                                                      std::string locArraySizeString,
                                                      bool locIsMCDataFlag) const {
  const unsigned int locCapacity = dInitNumUnusedArraySize;
  for (const GroupBranch& locBranch : kUnusedGroup) {
    if (!IsNeeded(locBranch.dNeed, locIsMCDataFlag, false, true)) continue;
    const std::string& P = locParticleBranchName;
    const std::string& S = locArraySizeString;
    switch (locBranch.dLeaf) {
      case Leaf::kInt:
        Create_Branch_FundamentalArray<int>(locTree, P, locBranch.dVariable, S, locCapacity);
        break;
      case Leaf::kUInt:
        Create_Branch_FundamentalArray<unsigned int>(locTree, P, locBranch.dVariable, S,
                                                     locCapacity);
        break;
      case Leaf::kFloat:
        Create_Branch_FundamentalArray<float>(locTree, P, locBranch.dVariable, S, locCapacity);
        break;
      case Leaf::kFourVector:
        Create_Branch_ClonesArray(locTree, P, locBranch.dVariable, "TLorentzVector", locCapacity);
        break;
    }
  }
}
