// A calibration directory of distinct per-straw constants, an event source that hands out given
// digitised or calibrated hits, and one event loop with the central-chamber factories.
#ifndef TESTS_CDC_CDCTESTKIT_H
#define TESTS_CDC_CDCTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <CDC/CDC_init.h>
#include <CDC/DCDCDriftTable.h>
#include <CDC/DCDCHit.h>
#include <DAQ/DCDCDigiHit.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cdc_test {

using hit_test::TempDir;

using hit_test::Column;

/// A whole drift table (the 79 distances 0 to 0.78 cm) that begins with `first` (us) and goes
/// on in steps of `step` (us).
inline std::string DriftTable(const std::vector<double>& first, double step) {
  return Column("t", cdc_drift::kEntries, [first, step](size_t k) {
    return k < first.size() ? first[k] : first.back() + step * double(k + 1 - first.size());
  });
}

/// Straw k (0-based, straw order) has gain 1 + 0.001 k and time offset 0.01 k ns; the charge
/// scale is 2, 0.5 ns a time count, a base offset of 10 ns; the drift table is 0, 20, 50, 90,
/// 140 ns at 0 to 0.04 cm and then 50 ns more every 0.01 cm, to 3840 ns at 0.78 cm, with
/// bscale_par1 0.1 and bscale_par2 0.05 (times scaled by 0.8).
class Calibration : public hit_test::Calibration {
 public:
  explicit Calibration(size_t straws) : straws_(straws) {
    dir.Write("CDC/digi_scales", "%keyvalue\nCDC_ADC_ASCALE 2\nCDC_ADC_TSCALE 0.5\n");
    dir.Write("CDC/base_time_offset", "%keyvalue\nCDC_BASE_TIME_OFFSET 10\n");
    dir.Write("CDC/wire_gains", Column("gain", straws, [](size_t k) { return 1 + 0.001 * k; }));
    dir.Write("CDC/pedestals", Column("pedestal", straws, [](size_t) { return 100.0; }));
    dir.Write("CDC/timing_offsets", Column("offset", straws, [](size_t k) { return 0.01 * k; }));
    dir.Write("CDC/cdc_drift_parms", "%keyvalue\nbscale_par1 0.1\nbscale_par2 0.05\n");
    dir.Write("CDC/cdc_drift_table", DriftTable({0, 0.020, 0.050, 0.090, 0.140}, 0.050));
  }
  size_t straws() const { return straws_; }

 private:
  size_t straws_;
};

/// The straw count of each ring of the shipped geometry, read from the geometry service.
inline std::vector<size_t> RingSizes(DApplication& app) {
  std::vector<std::vector<DCDCWire*>> rings;
  app.GetDGeometry(1)->GetCDCWires(rings);
  std::vector<size_t> sizes;
  for (auto& ring : rings) {
    sizes.push_back(ring.size());
    for (DCDCWire* wire : ring)
      delete wire;
  }
  return sizes;
}

/// A digitised pulse and the records the translation made it from.
struct Pulse {
  int ring, straw;
  uint32_t integral, time;
  uint32_t pedestal_sum = 400, n_integral = 10, n_pedestal = 4;
  bool with_integral = true, with_pedestal = true;
  uint32_t pulse_number = 0, pedestal_record = 100, peak = 500;
};

/// Hands out, for every event, the digitised hits of `pulses` (with their pulse records) or, when
/// `hits` is not empty, those calibrated hits in place of the hit factory's.
class Source : public mota::JEventSource {
 public:
  Source() : JEventSource("cdc-test") {}
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override {
    const std::string name = factory->GetDataClassName();
    if (name == "DCDCDigiHit") {
      std::vector<DCDCDigiHit*> digihits;
      for (const Pulse& pulse : pulses)
        digihits.push_back(MakeDigiHit(pulse));
      return hit_test::Hand(factory, digihits);
    }
    if (name == "DMCTrackHit") return hit_test::Copies(factory, truth);
    if (name == "DCDCHit" && std::string(factory->Tag()).empty() && !hits.empty()) {
      return hit_test::Copies(factory, hits);
    }
    return OBJECT_NOT_AVAILABLE;
  }

  std::vector<Pulse> pulses;
  std::vector<DCDCHit> hits;
  std::vector<DMCTrackHit> truth;

 private:
  DCDCDigiHit* MakeDigiHit(const Pulse& pulse) {
    auto* digihit = new DCDCDigiHit;
    digihit->ring = pulse.ring;
    digihit->straw = pulse.straw;
    digihit->pulse_integral = pulse.integral;
    digihit->pulse_time = pulse.time;
    hit_test::AttachF125Records(*digihit, pulse, records_);
    return digihit;
  }
  std::vector<std::unique_ptr<mota::JObject>> records_;
};

/// An application, one event loop with CDC_init's factories, and the source of its events.
class Loop : public hit_test::BasicLoop<Source> {
 public:
  explicit Loop(std::vector<std::string> args = {}) : BasicLoop({CDC_init}, std::move(args)) {
    loop->AddFactory(new mota::JFactory<DMCTrackHit>());  // the simulated source's truth hits
  }
};

}  // namespace cdc_test

#endif  // TESTS_CDC_CDCTESTKIT_H
