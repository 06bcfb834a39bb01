#include "DPSGeometry.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <MOTA/JStreamLog.h>
#include <TAGGER/DTaggerBands.h>

#include <map>
#include <vector>

DPSGeometry::DPSGeometry(mota::JEventLoop* loop, std::string tag, int32_t runnumber) {
  const std::string path =
      tagger_bands::RunPath("/PHOTON_BEAM/pair_spectrometer/fine/energy_range", runnumber, tag);
  std::vector<std::map<std::string, double>> rows;
  loop->GetCalib(path, rows);
  if (rows.size() != static_cast<size_t>(NUM_FINE_COLUMNS)) {
    jerr << "Error in DPSGeometry constructor: "
         << "failed to read fine PS energy_range table "
         << "from calibdb at " << path << endMsg;
    return;
  }
  // A key missing from a row reads 0, as a key map's subscript gives.
  for (int i = 0; i < NUM_FINE_COLUMNS; ++i) {
    auto& row = rows[i];
    m_energy_low[kNorth][i] = row["Elow_north"];
    m_energy_high[kNorth][i] = row["Ehigh_north"];
    m_energy_low[kSouth][i] = row["Elow_south"];
    m_energy_high[kSouth][i] = row["Ehigh_south"];
  }
}

namespace {
bool InRange(int arm, int column) {
  return arm >= 0 && arm < DPSGeometry::NUM_ARMS && column >= 1 &&
         column <= DPSGeometry::NUM_FINE_COLUMNS;
}
}  // namespace

double DPSGeometry::getElow(int arm, int column) const {
  return InRange(arm, column) ? m_energy_low[arm][column - 1] : 0;
}

double DPSGeometry::getEhigh(int arm, int column) const {
  return InRange(arm, column) ? m_energy_high[arm][column - 1] : 0;
}
