#include "DBCALDigiConstants.h"

#include <MOTA/JException.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace bcal {

namespace {
constexpr int kModules = 48;
constexpr int kSectors = 4;
using calibrated_hits::Format;
using calibrated_hits::ReportAndThrow;
}  // namespace

void FillCellPairs(bcal_digi_constants_t& table, const std::vector<double>& raw, int layers,
                   const char* namepath, bool print) {
  table.clear();
  const int channels = kModules * layers * kSectors * 2;
  if (raw.size() < static_cast<size_t>(channels)) {
    const std::string text = Format("Not enough channels for BCAL table! channel=%d (should be %d)",
                                    static_cast<int>(raw.size()), channels);
    std::cerr << text << std::endl;
    throw mota::JException(text + " in " + namepath);
  }
  size_t channel = 0;
  for (int module = 1; module <= kModules; ++module) {
    for (int layer = 1; layer <= layers; ++layer) {
      for (int sector = 1; sector <= kSectors; ++sector) {
        table.emplace_back(raw[channel], raw[channel + 1]);
        if (print) {
          std::printf("%2i  %2i  %2i   %.10f   %.10f\n", module, layer, sector, raw[channel],
                      raw[channel + 1]);
        }
        channel += 2;
      }
    }
  }
}

double CellConstant(const bcal_digi_constants_t& table, const char* factory, int layers, int module,
                    int layer, int sector, int end) {
  if (module < 1 || module > kModules) {
    ReportAndThrow(
        Format("Bad module # requested in %s::GetConstant()! requested=%d , should be "
               "1-%d",
               factory, module, kModules));
  }
  if (layer < 1 || layer > layers) {
    ReportAndThrow(
        Format("Bad layer # requested in %s::GetConstant()! requested=%d , should be "
               "1-%d",
               factory, layer, layers));
  }
  if (sector < 1 || sector > kSectors) {
    ReportAndThrow(
        Format("Bad sector # requested in %s::GetConstant()! requested=%d , should be "
               "1-%d",
               factory, sector, kSectors));
  }
  if (end != 0 && end != 1) {
    ReportAndThrow(Format("Bad end # requested in %s::GetConstant()! requested=%d , should be 0-1",
                          factory, end));
  }
  const size_t index =
      static_cast<size_t>(layers * kSectors * (module - 1) + kSectors * (layer - 1) + (sector - 1));
  if (index >= table.size()) {
    throw mota::JException(Format("%s::GetConstant(): no constants for cell %zu (table of %zu)",
                                  factory, index, table.size()));
  }
  return end == 0 ? table[index].first : table[index].second;
}

bool FirstTimeForRun(std::set<int>& announced, std::mutex& guard, int run) {
  std::lock_guard<std::mutex> lock(guard);
  return announced.insert(run).second;
}

}  // namespace bcal
