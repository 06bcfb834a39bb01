// omega_compare: whether two runs of the omega plugin gave the same result, as the runs on one
// and on several threads must.
//
//   omega_compare HISTOGRAMS_A HISTOGRAMS_B TREES_A TREES_B
//
// Every histogram below "omega/" must have the same entries and bin contents in both histogram
// files, and both trees "omega_Tree" the same entries (compared as sorted lists of run, event
// and fit chi-square, since threads change the order of entries) and the metadata maps that
// name the reaction's particles. Prints what it compared; the status is non-zero on the first
// difference.
#include <TFile.h>
#include <TH1.h>
#include <TKey.h>
#include <TList.h>
#include <TROOT.h>
#include <TTree.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr const char* kReactionDirectory = "omega";
constexpr const char* kTreeName = "omega_Tree";
const char* const kMetadata[] = {"NameToPIDMap",     "NameToPositionMap", "PositionToNameMap",
                                 "PositionToPIDMap", "DecayProductMap",   "MiscInfoMap",
                                 "ParticleNameList"};

std::unique_ptr<TFile> Open(const char* name) {
  std::unique_ptr<TFile> file(TFile::Open(name, "READ"));
  if (!file || file->IsZombie()) {
    std::cerr << "omega_compare: cannot open " << name << "\n";
    return nullptr;
  }
  return file;
}

/// Compares every histogram below `a` with its namesake below `b`; counts them in `compared`.
bool SameHistograms(TDirectory* a, TDirectory* b, const std::string& path, int& compared) {
  for (TObject* item : *a->GetListOfKeys()) {
    auto* key = static_cast<TKey*>(item);
    const std::string name = path + "/" + key->GetName();
    TObject* object_a = key->ReadObj();
    TObject* object_b = b->Get(key->GetName());
    if (!object_b) {
      std::cerr << "omega_compare: " << name << " is missing from the second file\n";
      return false;
    }
    if (auto* directory = dynamic_cast<TDirectory*>(object_a)) {
      if (!SameHistograms(directory, static_cast<TDirectory*>(object_b), name, compared))
        return false;
      continue;
    }
    auto* h_a = dynamic_cast<TH1*>(object_a);
    auto* h_b = dynamic_cast<TH1*>(object_b);
    if (!h_a) continue;
    if (!h_b || h_a->GetNcells() != h_b->GetNcells() || h_a->GetEntries() != h_b->GetEntries()) {
      std::cerr << "omega_compare: " << name << " differs in binning or entries\n";
      return false;
    }
    for (int cell = 0; cell < h_a->GetNcells(); ++cell) {
      if (h_a->GetBinContent(cell) != h_b->GetBinContent(cell)) {
        std::cerr << "omega_compare: " << name << " differs in bin " << cell << "\n";
        return false;
      }
    }
    ++compared;
  }
  return true;
}

using Entry = std::tuple<unsigned int, unsigned int, float>;

/// The tree's entries as (run, event, chi-square), sorted; false when the tree or its metadata
/// is missing.
bool ReadEntries(TFile& file, std::vector<Entry>& entries) {
  auto* tree = file.Get<TTree>(kTreeName);
  if (!tree) {
    std::cerr << "omega_compare: " << file.GetName() << " has no " << kTreeName << "\n";
    return false;
  }
  for (const char* name : kMetadata) {
    if (!tree->GetUserInfo()->FindObject(name)) {
      std::cerr << "omega_compare: " << kTreeName << " has no " << name << "\n";
      return false;
    }
  }
  unsigned int run = 0;
  unsigned int event = 0;
  float chisq = 0;
  tree->SetBranchAddress("RunNumber", &run);
  tree->SetBranchAddress("EventNumber", &event);
  tree->SetBranchAddress("ChiSq_KinFit", &chisq);
  for (Long64_t i = 0; i < tree->GetEntries(); ++i) {
    tree->GetEntry(i);
    entries.emplace_back(run, event, chisq);
  }
  std::sort(entries.begin(), entries.end());
  return true;
}

constexpr const char* kUsage =
    "Usage: omega_compare HISTOGRAMS_A HISTOGRAMS_B TREES_A TREES_B\n"
    "Tells whether two runs of the omega analysis gave the same histograms and trees.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 5) {
    std::cerr << kUsage;
    return 1;
  }
  gROOT->SetBatch(true);
  auto histograms_a = Open(argv[1]);
  auto histograms_b = Open(argv[2]);
  auto trees_a = Open(argv[3]);
  auto trees_b = Open(argv[4]);
  if (!histograms_a || !histograms_b || !trees_a || !trees_b) return 1;

  auto* directory_a = histograms_a->GetDirectory(kReactionDirectory);
  auto* directory_b = histograms_b->GetDirectory(kReactionDirectory);
  if (!directory_a || !directory_b) {
    std::cerr << "omega_compare: a histogram file has no directory " << kReactionDirectory << "\n";
    return 1;
  }
  int compared = 0;
  if (!SameHistograms(directory_a, directory_b, kReactionDirectory, compared)) return 1;

  std::vector<Entry> entries_a;
  std::vector<Entry> entries_b;
  if (!ReadEntries(*trees_a, entries_a) || !ReadEntries(*trees_b, entries_b)) return 1;
  if (entries_a != entries_b) {
    std::cerr << "omega_compare: the trees differ (" << entries_a.size() << " and "
              << entries_b.size() << " entries)\n";
    return 1;
  }
  std::cout << "omega_compare: " << compared << " histograms and " << entries_a.size()
            << " tree entries are the same\n";
  return 0;
}
