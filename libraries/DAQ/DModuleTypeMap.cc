#include <DAQ/DModuleTypeMap.h>

#include <cstdio>
#include <fstream>
#include <ostream>

namespace {

constexpr int kMaxLineCharacters = 255;
/// Stands for a number that the line does not hold.
constexpr unsigned kMissing = 10000;

}  // namespace

void ReadModuleTypeMap(const std::string& filename, DModuleTypeMap& map, std::ostream& out) {
  std::ifstream in(filename);
  if (!in.is_open()) return;
  out << "Opened Morvane module type translation map: " << std::endl;
  out << "   " << filename << std::endl;

  char line[kMaxLineCharacters + 1];
  while (in.good()) {
    in.getline(line, sizeof(line));
    if (in.gcount() == 0) break;
    if (line[0] == '#') continue;
    unsigned found = kMissing;
    unsigned replacement = kMissing;
    std::sscanf(line, "%u %u", &found, &replacement);
    if (replacement != kMissing) {
      map[static_cast<DModuleType::type_id_t>(found)] =
          static_cast<DModuleType::type_id_t>(replacement);
    } else if (found != kMissing) {
      out << "unable to convert line:" << std::endl;
      out << "  " << line;
    }
  }
  in.close();

  out << "   Read " << map.size() << " entries" << std::endl;
  for (const auto& [from, to] : map) {
    out << "   type " << from << " -> type " << to << std::endl;
  }
}
