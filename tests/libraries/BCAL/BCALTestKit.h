// A calibration directory of distinct per-channel barrel constants, an event source that hands
// out given digitised hits, and one event loop with the barrel's factories.
#ifndef TESTS_BCAL_BCALTESTKIT_H
#define TESTS_BCAL_BCALTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <BCAL/BCAL_init.h>
#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALUnifiedHit.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DMERUROCInfo.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TTAB/DTTabUtilities_factory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bcal_test {

using hit_test::Column;
using hit_test::TempDir;

/// Channel c of the ADC lists (value 2k upstream, 2k + 1 downstream of cell k) has gain
/// 1e-6 (1 + c / 1536) GeV per count and time offset 0.01 c ns; TDC channel c an offset of
/// 0.02 c ns. Times count in 0.0001 ns (ADC) and 0.001 ns (simulated TDC), base offsets 2 and
/// 3 ns. Cell k attenuates over 400 + k / 10 cm. The curvature tables are the build's nominal ones.
struct Constants {
  static double Gain(size_t channel) { return 1e-6 * (1.0 + channel / 1536.0); }
  static double ADCOffset(size_t channel) { return 0.01 * channel; }
  static double TDCOffset(size_t channel) { return 0.02 * channel; }
  static double Attenuation(size_t cell) { return 400.0 + cell / 10.0; }
  static constexpr double kADCScale = 0.0001;
  static constexpr double kTDCScale = 0.001;
  static constexpr double kADCBase = 2.0;
  static constexpr double kTDCBase = 3.0;
};

class Calibration : public hit_test::Calibration {
 public:
  Calibration() {
    dir.Write("BCAL/digi_scales",
              "%keyvalue\nBCAL_ADC_ASCALE 7\nBCAL_ADC_TSCALE 0.0001\n"
              "BCAL_TDC_SCALE 0.001\n");
    dir.Write("BCAL/base_time_offset",
              "%keyvalue\nBCAL_BASE_TIME_OFFSET 2\nBCAL_TDC_BASE_TIME_OFFSET 3\n");
    dir.Write("BCAL/ADC_gains", Column("gain", 1536, Constants::Gain));
    dir.Write("BCAL/ADC_pedestals", Column("pedestal", 1536, [](size_t) { return 100.0; }));
    dir.Write("BCAL/ADC_timing_offsets", Column("offset", 1536, Constants::ADCOffset));
    dir.Write("BCAL/TDC_offsets", Column("offset", 1152, Constants::TDCOffset));
    dir.Write("BCAL/effective_velocities", Column("v", 768, [](size_t) { return 16.75; }));
    std::ostringstream attenuation;
    attenuation << "%columns length L1 L2\n";
    for (size_t k = 0; k < 768; ++k)
      attenuation << Constants::Attenuation(k) << " 0 0\n";
    dir.Write("BCAL/attenuation_parameters", attenuation.str());
    for (const char* table : {"BCAL/curvature_central", "BCAL/curvature_side"}) {
      std::filesystem::copy_file(std::filesystem::path(VEXMOOR_CALIB_DIR) / table,
                                 dir.path() / table);
    }
  }
};

/// Index of the ADC channel (cell, end) in the lists, and of the cell.
inline size_t CellIndex(int module, int layer, int sector) {
  return static_cast<size_t>(16 * (module - 1) + 4 * (layer - 1) + (sector - 1));
}
inline size_t ADCChannel(int module, int layer, int sector, int end) {
  return 2 * CellIndex(module, layer, sector) + static_cast<size_t>(end);
}
inline size_t TDCChannel(int module, int layer, int sector, int end) {
  return static_cast<size_t>(2 * (12 * (module - 1) + 4 * (layer - 1) + (sector - 1)) + end);
}

/// A light deposit in one cell: energy E (GeV) emitted at time t (ns) at zLocal cm from the
/// module centre.
struct Deposit {
  int module, layer, sector;
  double E, t, zLocal;
};

/// Hands out, for every event, the digitised hits given (copies, with their pulse records).
class Source : public mota::JEventSource {
 public:
  Source() : JEventSource("bcal-test") {}
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override {
    const std::string name = factory->GetDataClassName();
    if (name == "DBCALDigiHit") return hit_test::Copies(factory, digihits);
    if (name == "DBCALTDCDigiHit") return hit_test::Copies(factory, tdc_digihits);
    if (name == "DBCALUnifiedHit" && supply_unified) return hit_test::Copies(factory, unified);
    return OBJECT_NOT_AVAILABLE;
  }

  /// The simulated pulses of both ends of a deposit, inverted through the calibration:
  /// each end sees E exp(-path / lambda) after (L/2 -+ zLocal) / 16.75 ns.
  void AddDeposit(const Deposit& d) {
    const double lambda = Constants::Attenuation(CellIndex(d.module, d.layer, d.sector));
    for (int end : {0, 1}) {
      const double path = 195.0 + (end == 0 ? d.zLocal : -d.zLocal);
      const double energy = d.E * std::exp(-path / lambda);
      const double time = d.t + path / 16.75;
      const size_t channel = ADCChannel(d.module, d.layer, d.sector, end);
      DBCALDigiHit hit;
      hit.module = d.module;
      hit.layer = d.layer;
      hit.sector = d.sector;
      hit.end = static_cast<DBCALEnds::End>(end);
      hit.pulse_integral = static_cast<uint32_t>(std::lround(energy / Constants::Gain(channel)));
      hit.pulse_time = static_cast<uint32_t>(std::lround(
          (time + Constants::ADCOffset(channel) - Constants::kADCBase) / Constants::kADCScale));
      hit.pedestal = hit.QF = hit.nsamples_integral = hit.nsamples_pedestal = 1;
      digihits.push_back(hit);
    }
  }

  std::vector<DBCALDigiHit> digihits;
  std::vector<DBCALTDCDigiHit> tdc_digihits;
  /// Unified hits handed out in place of the unified-hit factory's, while `supply_unified`.
  std::vector<DBCALUnifiedHit> unified;
  bool supply_unified = false;
};

/// An application, one event loop with BCAL_init's factories and the TDC converter.
class Loop : public hit_test::BasicLoop<Source> {
 public:
  explicit Loop(std::vector<std::string> args = {}) : BasicLoop({BCAL_init}, std::move(args)) {
    loop->AddFactory(new DTTabUtilities_factory());
    // The raw-data source's crate records and F1 hits, which the TDC converter reads.
    loop->AddFactory(new mota::JFactory<DMERUROCInfo>());
    loop->AddFactory(new mota::JFactory<DF1TDCHit>());
  }
  double TargetZ() {
    double z = 0;
    app->GetDGeometry(1)->GetTargetZ(z);
    return z;
  }
};

}  // namespace bcal_test

#endif  // TESTS_BCAL_BCALTESTKIT_H
