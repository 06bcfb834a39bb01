// DEventWriterROOT: writes the analysis trees of a plugin. For every reaction whose tree output is
// enabled, one tree "<reaction>_Tree" in the file the reaction names, with one entry per
// combination that survived the reaction's actions and user information that names every
// particle of the reaction; for simulated data, one "Thrown_Tree" of the generated particles per
// process, one entry per event.
//
// One writer per event loop (made by DEventWriterROOT_factory). The writers of all loops share the
// trees, the files and the buffers behind the branches, which live in process-wide registries
// guarded by the application's "root" write lock. The last writer to be destroyed writes and
// closes the files that the writers opened (never a file that was open already) and empties the
// registries.
//
// A caller (an analysis plugin) may rely on:
// - `Create_DataTrees` and `Create_ThrownTree` may be called by every loop's writer: the first call
//   for a tree creates it, later calls find it;
// - per event, `Fill_DataTrees` and `Fill_ThrownTree` request every event object before they take
//   the lock, then hold it while they fill; the four hooks run with the lock held and must not
//   take it (nor request event objects that might);
// - every standard branch is written for every entry: a value the event or combination lacks is
//   written as its placeholder (NaN RF time, 0 fit chi-square and dE/dx or energy, 999
//   track-to-shower distance, -1 match or identifier, weight 1, zero four-vectors of an absent
//   beam), never left from the previous entry. A combination whose fit failed writes its
//   unfitted values into the fitted branches;
// - a file that cannot be opened or written is reported on standard output with its name.
//
// A derived writer overrides the hooks and makes and fills its branches with the protected
// primitives; branch names are a group name, "__" and a variable name.
#ifndef ANALYSIS_TREE_DEVENTWRITERROOT_H
#define ANALYSIS_TREE_DEVENTWRITERROOT_H

#include <ANALYSIS/tree/DThrownBlock.h>
#include <ANALYSIS/tree/DTreeBranchRegistry.h>
#include <MOTA/JObject.h>
#include <particleType.h>

#include <TClonesArray.h>
#include <TLorentzVector.h>
#include <TTree.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class DAnalysisUtilities;
class DBeamPhoton;
class DChargedTrack;
class DDetectorMatches;
class DEventRFBunch;
class DKinematicData;
class DMCThrown;
class DMCThrownMatching;
class DNeutralShower;
class DParticleCombo;
class DReaction;
struct DTreeComboInputs;
struct DTreeEventRecord;
struct DTreeParticleValues;
class TFile;
class TList;
class TMap;
namespace mota {
class JEventLoop;
}

class DEventWriterROOT : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DEventWriterROOT)

  /// Fetches the loop's analysis utilities (exactly one, else the framework's exception) and
  /// counts the writer.
  explicit DEventWriterROOT(mota::JEventLoop* locEventLoop);
  /// The last writer writes, closes and deletes the files that the writers opened.
  ~DEventWriterROOT() override;

  /// The thrown tree, once per process, in the named file (found open, or opened "RECREATE").
  void Create_ThrownTree(std::string locOutputFileName) const;
  /// One entry of the event's generated particles; nothing before `Create_ThrownTree`. An event
  /// without exactly one generated reaction leaves with the framework's exception.
  void Fill_ThrownTree(mota::JEventLoop* locEventLoop) const;

  /// The tree of every tree-enabled reaction of the loop's DReaction factories but "Thrown";
  /// with the generated-particle branches when the current event holds generated particles.
  void Create_DataTrees(mota::JEventLoop* locEventLoop) const;
  /// The passed combinations of the reactions of the DReaction factories of one tag.
  void Fill_DataTrees(mota::JEventLoop* locEventLoop, std::string locDReactionTag) const;
  /// One entry per combination, in the order given, into the reaction's tree.
  void Fill_DataTree(mota::JEventLoop* locEventLoop, const DReaction* locReaction,
                     std::deque<const DParticleCombo*>& locParticleCombos) const;

 protected:
  // Hooks of a derived writer, called with the ROOT write lock held.
  virtual void Create_CustomBranches_DataTree(TTree* locTree, const DReaction* locReaction,
                                              bool locIsMCDataFlag) const;
  virtual void Create_CustomBranches_ThrownTree(TTree* locTree) const;
  virtual void Fill_CustomBranches_DataTree(TTree* locTree, mota::JEventLoop* locEventLoop,
                                            const DParticleCombo* locParticleCombo) const;
  virtual void Fill_CustomBranches_ThrownTree(TTree* locTree, mota::JEventLoop* locEventLoop) const;

  /// The leaf type letter of T.
  template <typename T>
  struct DROOTTypeString {
    static const char* GetTypeString() {
      if constexpr (std::is_same_v<T, int>)
        return "I";
      else if constexpr (std::is_same_v<T, unsigned int>)
        return "i";
      else if constexpr (std::is_same_v<T, float>)
        return "F";
      else if constexpr (std::is_same_v<T, unsigned long long>)
        return "l";
      else
        static_assert(sizeof(T) == 0, "no ROOT leaf type for this type");
    }
  };

  /// `locVariableName` alone for an empty particle name, else "<particle>__<variable>".
  std::string Build_BranchName(std::string locParticleBranchName,
                               std::string locVariableName) const;
  /// A display name as a branch-name part: "*" Star, "(" and ")" "_", "+" Plus, "-" Minus,
  /// "'" Prime, every occurrence, in this order.
  std::string Convert_ToBranchName(std::string locInputName) const;
  /// Appends to `locDecayProductNames` (made when null) the names, from "PositionToNameMap", of
  /// the particles that end the decay chain of step `locReactionStepIndex`, depth first in
  /// final-particle order, and records every step it expands in `locSavedSteps`.
  void Get_DecayProductNames(const DReaction* locReaction, size_t locReactionStepIndex,
                             TMap* locPositionToNameMap, TList*& locDecayProductNames,
                             std::deque<size_t>& locSavedSteps) const;
  ULong64_t Calc_ParticleMultiplexID(Particle_t locPID) const {
    return ParticleMultiplexID(locPID);
  }

  // Branch primitives. They take no lock: every caller holds the ROOT write lock. A fill of a
  // name that no create made on the tree does nothing.
  template <typename T>
  void Create_Branch_Fundamental(TTree* locTree, std::string locBranchName) const;
  template <typename T>
  void Create_Branch_Fundamental(TTree* locTree, std::string locParticleBranchName,
                                 std::string locVariableName) const {
    Create_Branch_Fundamental<T>(locTree, Build_BranchName(locParticleBranchName, locVariableName));
  }
  template <typename T>
  void Create_Branch_FundamentalArray(TTree* locTree, std::string locBranchName,
                                      std::string locArraySizeString,
                                      unsigned int locInitialArraySize) const;
  template <typename T>
  void Create_Branch_FundamentalArray(TTree* locTree, std::string locParticleBranchName,
                                      std::string locVariableName, std::string locArraySizeString,
                                      unsigned int locInitialArraySize) const {
    Create_Branch_FundamentalArray<T>(locTree,
                                      Build_BranchName(locParticleBranchName, locVariableName),
                                      locArraySizeString, locInitialArraySize);
  }
  template <typename T>
  void Create_Branch_NoSplitTObject(TTree* locTree, std::string locBranchName) const;
  template <typename T>
  void Create_Branch_NoSplitTObject(TTree* locTree, std::string locParticleBranchName,
                                    std::string locVariableName) const {
    Create_Branch_NoSplitTObject<T>(locTree,
                                    Build_BranchName(locParticleBranchName, locVariableName));
  }
  void Create_Branch_ClonesArray(TTree* locTree, std::string locBranchName,
                                 std::string locClassName, unsigned int locSize) const;
  void Create_Branch_ClonesArray(TTree* locTree, std::string locParticleBranchName,
                                 std::string locVariableName, std::string locClassName,
                                 unsigned int locSize) const {
    Create_Branch_ClonesArray(locTree, Build_BranchName(locParticleBranchName, locVariableName),
                              locClassName, locSize);
  }

  template <typename T>
  void Fill_FundamentalData(TTree* locTree, std::string locBranchName, T locValue) const;
  template <typename T>
  void Fill_FundamentalData(TTree* locTree, std::string locParticleBranchName,
                            std::string locVariableName, T locValue) const {
    Fill_FundamentalData<T>(locTree, Build_BranchName(locParticleBranchName, locVariableName),
                            locValue);
  }
  /// Element `locArrayIndex`; the buffer grows to exactly index + 1 elements when needed.
  template <typename T>
  void Fill_FundamentalData(TTree* locTree, std::string locBranchName, T locValue,
                            unsigned int locArrayIndex) const;
  template <typename T>
  void Fill_FundamentalData(TTree* locTree, std::string locParticleBranchName,
                            std::string locVariableName, T locValue,
                            unsigned int locArrayIndex) const {
    Fill_FundamentalData<T>(locTree, Build_BranchName(locParticleBranchName, locVariableName),
                            locValue, locArrayIndex);
  }
  template <typename T>
  void Fill_TObjectData(TTree* locTree, std::string locBranchName, const T& locObject) const;
  template <typename T>
  void Fill_TObjectData(TTree* locTree, std::string locParticleBranchName,
                        std::string locVariableName, const T& locObject) const {
    Fill_TObjectData<T>(locTree, Build_BranchName(locParticleBranchName, locVariableName),
                        locObject);
  }
  template <typename T>
  void Fill_ClonesData(TTree* locTree, std::string locBranchName, const T& locObject,
                       unsigned int locArrayIndex) const;
  template <typename T>
  void Fill_ClonesData(TTree* locTree, std::string locParticleBranchName,
                       std::string locVariableName, const T& locObject,
                       unsigned int locArrayIndex) const {
    Fill_ClonesData<T>(locTree, Build_BranchName(locParticleBranchName, locVariableName), locObject,
                       locArrayIndex);
  }

  const DAnalysisUtilities* dAnalysisUtilities = nullptr;

 private:
  DEventWriterROOT() = delete;

  // Process-wide registries (guarded by the ROOT write lock).
  int& Get_NumEventWriterThreads() const;
  /// The files the writers opened themselves, in the order of opening.
  std::deque<TFile*>& Get_OutputROOTFiles() const;
  std::string& Get_ThrownTreeFileName() const;
  /// Per tree, the buffers behind its branches.
  DTreeBranchRegistry& Get_BranchRegistry() const;
  /// The buffers of a tree (made empty on first use).
  DTreeBuffers& Buffers(TTree* locTree) const {
    return Get_BranchRegistry().try_emplace(locTree, locTree->GetCurrentFile()).first->second;
  }
  /// The array of `locBranchName` with room for `locCount` elements (grown as the element
  /// fill grows it); null when the tree has no such array.
  template <typename T>
  T* ArrayWithRoom(TTree* locTree, const std::string& locBranchName, unsigned int locCount) const;

  /// The open file of that name, or a new one opened "RECREATE" and listed for closing; null,
  /// with a report, when it cannot be opened.
  TFile* FindOrOpen_OutputFile(const std::string& locFileName) const;

  // Thrown block (both kinds of tree).
  void Create_Branches_ThrownBlock(TTree* locTree, bool locWithMatchIDFlag) const;
  void Create_Branches_ThrownParticle(TTree* locTree, std::string locParticleBranchName,
                                      std::string locArraySizeString,
                                      bool locIsOnlyThrownFlag) const;
  /// "RFTime_Thrown" and the thrown block; "Thrown__MatchID" from `locMatchIDs` when not null.
  void Fill_ThrownBlock(TTree* locTree, const DThrownBlock& locBlock,
                        const std::vector<int>* locMatchIDs) const;
  /// The record of the loop's current event, built on its first use in the event; with the
  /// reconstructed objects and identifiers when asked for.
  const DTreeEventRecord& Get_EventRecord(mota::JEventLoop* locEventLoop,
                                          bool locWithReconstructionFlag) const;
  void Add_Reconstruction(mota::JEventLoop* locEventLoop, DTreeEventRecord& locRecord) const;

  // Reaction trees.
  void Get_Reactions(mota::JEventLoop* locEventLoop,
                     std::vector<const DReaction*>& locReactions) const;
  void Create_DataTree(const DReaction* locReaction, bool locIsMCDataFlag) const;
  /// The reaction's own branches, event level first, then step by step, then the unused
  /// particles; `locFinalNames` holds the names of each step's final particles.
  void Create_Branches_Reaction(TTree* locTree, const DReaction* locReaction,
                                const std::string& locBeamName,
                                const std::vector<std::vector<std::string>>& locFinalNames,
                                bool locIsMCDataFlag) const;
  void Create_Branches_Beam(TTree* locTree, std::string locParticleBranchName,
                            bool locIsKinFit) const;
  void Create_Branches_FinalStateParticle(TTree* locTree, std::string locParticleBranchName,
                                          bool locIsChargedFlag, bool locKinFitFlag,
                                          bool locIsMCDataFlag) const;
  void Create_Branches_UnusedParticle(TTree* locTree, std::string locParticleBranchName,
                                      std::string locArraySizeString, bool locIsMCDataFlag) const;

  /// The values of one combination's entry (the entry is stored by the caller).
  void Fill_Combo(TTree* locTree, const DReaction* locReaction,
                  const DParticleCombo* locParticleCombo, TMap* locPositionToNameMap,
                  const DTreeEventRecord& locEvent, const DTreeComboInputs& locInputs,
                  const std::vector<int>* locThrownMatchIDs) const;
  void Fill_BeamParticleData(bool locKinFitFlag, TTree* locTree, std::string locParticleBranchName,
                             const DKinematicData* locKinematicData,
                             const DKinematicData* locKinematicData_Measured,
                             const std::map<const DBeamPhoton*, int>& locBeamToIDMap) const;
  void Fill_ParticleData(bool locKinFitFlag, TTree* locTree, std::string locParticleBranchName,
                         const DKinematicData* locKinematicData,
                         const DKinematicData* locKinematicData_Measured,
                         const DTreeEventRecord& locEvent, double locMinThrownMatchFOM) const;
  /// The arrays of the group "Unused", one element per hypothesis.
  void Fill_UnusedParticleData(TTree* locTree,
                               const std::vector<const DTreeParticleValues*>& locHypotheses) const;
  /// The values that a particle group stores for one hypothesis.
  DTreeParticleValues Get_ParticleValues(const DKinematicData* locHypothesis,
                                         const DTreeEventRecord& locEvent,
                                         double locMinThrownMatchFOM) const;

  unsigned int dInitNumThrownArraySize = 100;
  unsigned int dInitNumUnusedArraySize = 100;

  /// The loop's current event, built by Get_EventRecord (each writer serves one loop).
  mutable std::unique_ptr<DTreeEventRecord> dEventRecord;
};

// ---------------------------------------------------------------------------------------------
// Branch primitives

template <typename T>
void DEventWriterROOT::Create_Branch_Fundamental(TTree* locTree, std::string locBranchName) const {
  bool locMade = false;
  DTreeBuffers::Fundamental& locBuffer = Buffers(locTree).Make<T>(locBranchName, 1, locMade);
  if (!locMade) return;  // one branch per name: a second request fills the first
  const std::string locLeafList = locBranchName + "/" + DROOTTypeString<T>::GetTypeString();
  locTree->Branch(locBranchName.c_str(), locBuffer.address, locLeafList.c_str(), 32000);
}

template <typename T>
void DEventWriterROOT::Create_Branch_FundamentalArray(TTree* locTree, std::string locBranchName,
                                                      std::string locArraySizeString,
                                                      unsigned int locInitialArraySize) const {
  bool locMade = false;
  DTreeBuffers::Fundamental& locBuffer =
      Buffers(locTree).Make<T>(locBranchName, locInitialArraySize, locMade);
  if (!locMade) return;
  const std::string locLeafList =
      locBranchName + "[" + locArraySizeString + "]/" + DROOTTypeString<T>::GetTypeString();
  locTree->Branch(locBranchName.c_str(), locBuffer.address, locLeafList.c_str(), 32000);
}

template <typename T>
void DEventWriterROOT::Create_Branch_NoSplitTObject(TTree* locTree,
                                                    std::string locBranchName) const {
  TObject*& locSlot = Buffers(locTree).ObjectSlot(locBranchName);
  if (locSlot != nullptr) return;
  locSlot = new T();
  // The slot holds a TObject*; T derives from TObject first, so it is also T's address.
  locTree->Branch(locBranchName.c_str(), T::Class_Name(), &locSlot, 32000, 0);
}

template <typename T>
void DEventWriterROOT::Fill_FundamentalData(TTree* locTree, std::string locBranchName,
                                            T locValue) const {
  if (DTreeBuffers::Fundamental* locBuffer = Buffers(locTree).Find(locBranchName))
    *static_cast<T*>(locBuffer->address) = locValue;
}

template <typename T>
T* DEventWriterROOT::ArrayWithRoom(TTree* locTree, const std::string& locBranchName,
                                   unsigned int locCount) const {
  DTreeBuffers& locBuffers = Buffers(locTree);
  DTreeBuffers::Fundamental* locBuffer = locBuffers.Find(locBranchName);
  if (locBuffer == nullptr) return nullptr;
  if (locCount > locBuffer->capacity) {
    locBuffers.Grow<T>(*locBuffer, locCount);
    locTree->SetBranchAddress(locBranchName.c_str(), static_cast<T*>(locBuffer->address));
  }
  return static_cast<T*>(locBuffer->address);
}

template <typename T>
void DEventWriterROOT::Fill_FundamentalData(TTree* locTree, std::string locBranchName, T locValue,
                                            unsigned int locArrayIndex) const {
  if (T* locArray = ArrayWithRoom<T>(locTree, locBranchName, locArrayIndex + 1))
    locArray[locArrayIndex] = locValue;
}

template <typename T>
void DEventWriterROOT::Fill_TObjectData(TTree* locTree, std::string locBranchName,
                                        const T& locObject) const {
  if (TObject* locTarget = Buffers(locTree).FindObject(locBranchName))
    *static_cast<T*>(locTarget) = locObject;
}

template <typename T>
void DEventWriterROOT::Fill_ClonesData(TTree* locTree, std::string locBranchName,
                                       const T& locObject, unsigned int locArrayIndex) const {
  if (TClonesArray* locClones = Buffers(locTree).FindClones(locBranchName))
    *static_cast<T*>(locClones->ConstructedAt(locArrayIndex)) = locObject;
}

#endif  // ANALYSIS_TREE_DEVENTWRITERROOT_H
