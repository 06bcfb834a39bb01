// Reads back, in this process, the values of a tree that a writer has closed.
#ifndef TESTS_ANALYSIS_TREE_TREEREADER_H
#define TESTS_ANALYSIS_TREE_TREEREADER_H

#include <TClonesArray.h>
#include <TFile.h>
#include <TLeaf.h>
#include <TLorentzVector.h>
#include <TTree.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace tree_test {

class TreeReader {
 public:
  TreeReader(const std::string& path, const std::string& tree_name)
      : file_(TFile::Open(path.c_str(), "READ")) {
    if (file_) tree = file_->Get<TTree>(tree_name.c_str());
  }
  ~TreeReader() {
    if (tree) tree->ResetBranchAddresses();
    for (auto& entry : vectors_)
      delete entry.second;
    for (auto& entry : clones_)
      delete entry.second;
  }

  bool Has(const std::string& branch) const { return tree && tree->GetBranch(branch.c_str()); }
  Long64_t Entries() const { return tree ? tree->GetEntries() : -1; }
  /// Element `index` of a leaf-list branch.
  double Value(const std::string& branch, Long64_t entry, int index = 0) {
    tree->GetEntry(entry);
    return tree->GetLeaf(branch.c_str())->GetValue(index);
  }
  /// The number of elements of an array branch in the entry.
  int Length(const std::string& branch, Long64_t entry) {
    tree->GetEntry(entry);
    return tree->GetLeaf(branch.c_str())->GetLen();
  }
  TLorentzVector Vector(const std::string& branch, Long64_t entry) {
    TLorentzVector*& vector = vectors_[branch];
    tree->SetBranchAddress(branch.c_str(), &vector);
    tree->GetEntry(entry);
    return *vector;
  }
  /// Element `index` of a clones branch, and its number of elements.
  TLorentzVector Clone(const std::string& branch, Long64_t entry, int index) {
    return *static_cast<TLorentzVector*>(Clones(branch, entry)->At(index));
  }
  int CloneCount(const std::string& branch, Long64_t entry) {
    return Clones(branch, entry)->GetEntriesFast();
  }

  /// Every value of an entry, branch by branch in the tree's order, as text.
  std::string Row(Long64_t entry) {
    for (TObject* object : *tree->GetListOfBranches()) {  // object addresses, set once
      const std::string type = static_cast<TBranch*>(object)->GetClassName();
      if (type == "TLorentzVector" && !vectors_.count(object->GetName()))
        tree->SetBranchAddress(object->GetName(), &vectors_[object->GetName()]);
      if (type == "TClonesArray" && !clones_.count(object->GetName()))
        tree->SetBranchAddress(object->GetName(), &clones_[object->GetName()]);
    }
    tree->GetEntry(entry);
    std::ostringstream row;
    row.precision(9);
    auto Write = [&row](const TLorentzVector& v) {
      row << v.X() << "," << v.Y() << "," << v.Z() << "," << v.T() << ";";
    };
    for (TObject* object : *tree->GetListOfBranches()) {
      const std::string name = object->GetName();
      const std::string type = static_cast<TBranch*>(object)->GetClassName();
      row << name << "=";
      if (type == "TLorentzVector") {
        Write(*vectors_[name]);
      } else if (type == "TClonesArray") {
        for (TObject* element : *clones_[name])
          Write(*static_cast<TLorentzVector*>(element));
      } else {
        TLeaf* leaf = tree->GetLeaf(name.c_str());
        for (int i = 0; i < leaf->GetLen(); ++i)
          row << leaf->GetValue(i) << ",";
      }
      row << " ";
    }
    return row.str();
  }

  TTree* tree = nullptr;

 private:
  TClonesArray* Clones(const std::string& branch, Long64_t entry) {
    TClonesArray*& clones = clones_[branch];
    tree->SetBranchAddress(branch.c_str(), &clones);
    tree->GetEntry(entry);
    return clones;
  }
  std::unique_ptr<TFile> file_;
  std::map<std::string, TLorentzVector*> vectors_;
  std::map<std::string, TClonesArray*> clones_;
};

}  // namespace tree_test

#endif  // TESTS_ANALYSIS_TREE_TREEREADER_H
