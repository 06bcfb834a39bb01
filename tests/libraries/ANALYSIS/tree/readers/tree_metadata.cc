// Prints the user information of a tree, read with ROOT alone: every entry of every map of the
// user-information list as "<map> <key> <value>" (a list value as its names joined by ","),
// sorted, and the name list as "ParticleNameList <names>". Exits 1 when the file or tree is
// missing.
#include <TFile.h>
#include <TList.h>
#include <TMap.h>
#include <TObjString.h>
#include <TTree.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << "usage: tree_metadata <file> <tree>\n"
                 "Prints the particle names and maps of an analysis tree's user information, one "
                 "entry a line.\n";
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: tree_metadata <file> <tree>" << std::endl;
    return 1;
  }
  std::unique_ptr<TFile> file(TFile::Open(argv[1], "READ"));
  TTree* tree = file ? file->Get<TTree>(argv[2]) : nullptr;
  if (tree == nullptr) {
    std::cerr << "no tree " << argv[2] << " in " << argv[1] << std::endl;
    return 1;
  }
  std::vector<std::string> lines;
  for (TObject* object : *tree->GetUserInfo()) {
    if (auto* map = dynamic_cast<TMap*>(object)) {
      TIter next(map);
      while (TObject* key = next()) {
        TObject* value = map->GetValue(key);
        std::string text;
        if (auto* list = dynamic_cast<TList*>(value)) {
          for (TObject* name : *list)
            text += std::string(text.empty() ? "" : ",") + name->GetName();
        } else if (value) {
          text = value->GetName();
        }
        lines.push_back(std::string(map->GetName()) + " " + key->GetName() + " " + text);
      }
    } else if (auto* list = dynamic_cast<TList*>(object)) {
      std::string names;
      for (TObject* name : *list)
        names += std::string(names.empty() ? "" : " ") + name->GetName();
      lines.push_back(std::string(list->GetName()) + " " + names);
    }
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines)
    std::cout << line << "\n";
  return 0;
}
