#include "DTaggerBands.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory.h>

#include <iostream>
#include <map>
#include <vector>

namespace tagger_bands {

std::string RunPath(const std::string& path, int32_t run, const std::string& tag) {
  std::string full = path + ":" + std::to_string(run);
  if (!tag.empty()) full += ":" + tag;
  return full;
}

double EndpointEnergy(mota::JEventLoop* loop, const std::string& tag, int32_t run,
                      const char* owner) {
  const std::string path = RunPath("/PHOTON_BEAM/endpoint_energy", run, tag);
  std::map<std::string, double> table;
  loop->GetCalib(path, table);
  const auto found = table.find("PHOTON_BEAM_ENDPOINT_ENERGY");
  if (found != table.end()) return found->second;
  std::cerr << "Error in " << owner << " constructor: "
            << "failed to read photon beam endpoint energy "
            << "from calibdb at " << path << std::endl;
  return 0;
}

void ReadBands(mota::JEventLoop* loop, const std::string& path, const std::string& tag, int32_t run,
               unsigned count, const char* channel_key, double* xlow, double* xhigh,
               const char* owner, std::ostream& errors) {
  const std::string full = RunPath(path, run, tag);
  std::vector<std::map<std::string, double>> rows;
  loop->GetCalib(full, rows);
  for (unsigned n = 0; n <= count; ++n)
    xlow[n] = xhigh[n] = 0;
  if (rows.size() != count) {
    errors << "Error in " << owner << " constructor: "
           << "failed to read photon beam scaled_energy_range table "
           << "from calibdb at " << full << std::endl;
    return;
  }
  // A column missing from a row reads 0, as a key map's subscript gives.
  for (auto& row : rows) {
    const double key = row[channel_key];
    if (!(key >= 0 && key < count + 1.0)) {
      throw mota::JException(std::string(owner) + ": " + full + " names " + channel_key + " " +
                             std::to_string(key) + ", outside 0-" + std::to_string(count));
    }
    const unsigned n = static_cast<unsigned>(key);
    xlow[n] = row["xlow"];
    xhigh[n] = row["xhigh"];
  }
}

bool FindChannel(double E, double endpoint, unsigned count, const double* xlow, const double* xhigh,
                 unsigned& channel) {
  const double x = E / endpoint;
  for (unsigned n = 1; n <= count; ++n) {
    if (xlow[n] <= x && x <= xhigh[n]) {
      channel = n;
      return true;
    }
  }
  channel = count + 1;
  return false;
}

}  // namespace tagger_bands
