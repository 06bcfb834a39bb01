#include "DTOFBarConstants.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory.h>
#include <MOTA/JStreamLog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

namespace tof_bar_constants {

namespace {
constexpr size_t kBarEnds = 4 * kBarsPerPlane;  ///< two planes of two ends
}  // namespace

void ReadParms(mota::JEventLoop* loop, const char* factory, const char* unreadable_message,
               const std::vector<Key>& keys) {
  std::map<std::string, double> parms;
  if (loop->GetCalib("TOF/tof_parms", parms)) {
    std::cout << unreadable_message << std::endl;
    for (const Key& key : keys)
      *key.value = key.fallback;
    return;
  }
  for (const Key& key : keys) {
    const auto found = parms.find(key.name);
    if (found != parms.end()) {
      *key.value = found->second;
    } else {
      *key.value = key.fallback;
      jerr << factory << ": TOF/tof_parms has no " << key.name << ", using " << key.fallback
           << endMsg;
    }
  }
}

void ReadPropagationSpeed(mota::JEventLoop* loop, std::vector<double>& speeds) {
  if (loop->GetCalib("TOF/propagation_speed", speeds)) {
    jout << "Error loading /TOF/propagation_speed !" << endMsg;
  }
}

void ReadTimeResolution(mota::JEventLoop* loop, std::vector<double>& resolutions) {
  resolutions.clear();
  if (loop->GetCalib("TOF/time_resolution", resolutions)) {
    resolutions.clear();
    jout << "Error loading /TOF/time_resolution !" << endMsg;
    return;
  }
  const bool usable = resolutions.size() == kBarEnds &&
                      std::all_of(resolutions.begin(), resolutions.end(),
                                  [](double sigma) { return std::isfinite(sigma) && sigma > 0.0; });
  if (!usable) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "TOF/time_resolution must hold %zu positive resolutions (it holds %zu entries)",
                  kBarEnds, resolutions.size());
    throw mota::JException(text);
  }
}

bool IsWallBar(int plane, int bar) {
  return (plane == 0 || plane == 1) && bar >= 1 && bar <= kBarsPerPlane;
}

double PropagationSpeed(const std::vector<double>& speeds, int plane, int bar) {
  const long index = static_cast<long>(plane) * kBarsPerPlane + bar - 1;
  if (bar < 1 || bar > kBarsPerPlane || index < 0 || index >= static_cast<long>(speeds.size()) ||
      !(speeds[index] > 0.0)) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "TOF/propagation_speed has no speed for plane %d bar %d (%zu entries)", plane,
                  bar, speeds.size());
    throw mota::JException(text);
  }
  return speeds[index];
}

}  // namespace tof_bar_constants
