#ifndef PAIR_SPECTROMETER_DPSGEOMETRY_H
#define PAIR_SPECTROMETER_DPSGEOMETRY_H

#include <DAQ/DDigiHitEnums.h>
#include <MOTA/JObject.h>

#include <cstdint>
#include <string>

namespace mota {
class JEventLoop;
}

/// The pair spectrometer of one run: two arms, north and south, each of 145 fine columns and 8
/// coarse counters, with the energy range each fine column covers, read for the run (and the
/// tag, when set) from "/PHOTON_BEAM/pair_spectrometer/fine/energy_range". Columns are
/// numbered 1 to 145 in every interface.
class DPSGeometry : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DPSGeometry)

  using Arm = DPSArms::Arm;
  static constexpr Arm kNorth = DPSArms::kNorth;
  static constexpr Arm kSouth = DPSArms::kSouth;
  static constexpr int NUM_ARMS = 2;
  static constexpr int NUM_COARSE_COLUMNS = 8;
  static constexpr int NUM_FINE_COLUMNS = 145;

  DPSGeometry(mota::JEventLoop* loop, std::string tag, int32_t runnumber);

  /// Energy range of a fine column, GeV; 0 outside arms 0-1 and columns 1-145.
  double getElow(int arm, int column) const;
  double getEhigh(int arm, int column) const;

  double m_energy_low[NUM_ARMS][NUM_FINE_COLUMNS] = {};   ///< [arm][column - 1], GeV
  double m_energy_high[NUM_ARMS][NUM_FINE_COLUMNS] = {};  ///< [arm][column - 1], GeV
};

#endif
