// DTreeBranchRegistry: the memory behind the branches of the analysis trees, shared by the tree
// writers of every event loop. Each tree has one DTreeBuffers: the values and arrays that its
// leaf-list branches read (with their addresses cached, so a fill never searches the tree's
// branch list), the objects behind its unsplit object branches and the clones arrays behind its
// clones branches. ROOT holds the addresses of the object and clones slots themselves; the slots
// live in map nodes, which never move, and are never replaced.
//
// A caller may rely on:
// - every access happens under the application's "root" write lock (nothing here locks);
// - a name is made once per tree: a second request for it returns the first buffer;
// - an array's capacity only grows, and growing keeps the elements already written;
// - a tree's buffers are freed when its DTreeBuffers is destroyed, which the writer does only
//   after the tree itself is gone; `Abandon` forgets the buffers of a tree that outlives the
//   writers and leaves its memory to it.
#ifndef ANALYSIS_TREE_DTREEBRANCHREGISTRY_H
#define ANALYSIS_TREE_DTREEBRANCHREGISTRY_H

#include <TClonesArray.h>
#include <TObject.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class TFile;
class TTree;

/// The buffers of one tree.
class DTreeBuffers {
 public:
  /// A leaf-list buffer: one value (capacity 1) or an array of `capacity` values.
  struct Fundamental {
    void* address = nullptr;
    unsigned int capacity = 0;
    void (*release)(void*) = nullptr;
  };

  /// The file that held the tree when its first branch was made.
  explicit DTreeBuffers(const TFile* locFile) : dFile(locFile) {}
  DTreeBuffers(const DTreeBuffers&) = delete;
  DTreeBuffers& operator=(const DTreeBuffers&) = delete;
  ~DTreeBuffers() { Free(); }

  /// The buffer of `name`, made (zeroed, `capacity` elements) on first request; `made` tells
  /// whether this call made it.
  template <class T>
  Fundamental& Make(const std::string& name, unsigned int capacity, bool& made) {
    auto [slot, inserted] = dFundamentals.try_emplace(name);
    made = inserted;
    if (inserted) {
      slot->second.address = new T[capacity]();
      slot->second.capacity = capacity;
      slot->second.release = &ReleaseArray<T>;
    }
    return slot->second;
  }

  /// The buffer of `name`, or null when none was made.
  Fundamental* Find(const std::string& name) {
    auto found = dFundamentals.find(name);
    return found == dFundamentals.end() ? nullptr : &found->second;
  }

  /// Replaces the array of `buffer` by one of exactly `capacity` elements (> the old capacity),
  /// keeping the old elements; the caller points the branch at the new address.
  template <class T>
  void Grow(Fundamental& buffer, unsigned int capacity) {
    T* grown = new T[capacity]();
    const T* old = static_cast<const T*>(buffer.address);
    std::copy(old, old + buffer.capacity, grown);
    buffer.release(buffer.address);
    buffer.address = grown;
    buffer.capacity = capacity;
  }

  /// The slot of the object behind an unsplit object branch (null until the caller fills it).
  TObject*& ObjectSlot(const std::string& name) { return dObjects[name]; }
  TObject* FindObject(const std::string& name) const {
    auto found = dObjects.find(name);
    return found == dObjects.end() ? nullptr : found->second;
  }
  /// The slot of the clones array behind a clones branch (null until the caller fills it).
  TClonesArray*& ClonesSlot(const std::string& name) { return dClones[name]; }
  TClonesArray* FindClones(const std::string& name) const {
    auto found = dClones.find(name);
    return found == dClones.end() ? nullptr : found->second;
  }
  /// Empties every clones array for a new entry; the constructed elements stay for reuse.
  void ClearClones() {
    for (auto& entry : dClones)
      entry.second->Clear("");
  }

  /// Addresses of a particle group's buffers, resolved by its filler once (empty until then).
  std::vector<void*>& GroupSlots(const std::string& group) { return dGroupSlots[group]; }

  const TFile* File() const { return dFile; }

  /// Forgets the memory without freeing it (it stays with a tree that outlives the writers).
  void Abandon() {
    dFundamentals.clear();
    dObjects.clear();
    dClones.clear();
    dGroupSlots.clear();
  }

 private:
  template <class T>
  static void ReleaseArray(void* address) {
    delete[] static_cast<T*>(address);
  }
  void Free() {
    for (auto& entry : dFundamentals)
      entry.second.release(entry.second.address);
    for (auto& entry : dObjects)
      delete entry.second;
    for (auto& entry : dClones)
      delete entry.second;
    Abandon();
  }

  const TFile* dFile;
  std::unordered_map<std::string, Fundamental> dFundamentals;
  std::map<std::string, TObject*> dObjects;
  std::map<std::string, TClonesArray*> dClones;
  std::unordered_map<std::string, std::vector<void*>> dGroupSlots;
};

/// Every tree's buffers, by tree.
using DTreeBranchRegistry = std::map<TTree*, DTreeBuffers>;

#endif  // ANALYSIS_TREE_DTREEBRANCHREGISTRY_H
