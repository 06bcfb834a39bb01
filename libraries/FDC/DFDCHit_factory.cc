#include "DFDCHit_factory.h"

#include <DAQ/DFDCCathodeDigiHit.h>
#include <DAQ/DFDCWireDigiHit.h>
#include <DAQ/Df125PulsePedestal.h>
#include <FDC/DFDCGeometry.h>
#include <TTAB/DCalibratedHitFactory.h>
#include <TTAB/DTTabUtilities.h>

#include <iostream>
#include <map>
#include <mutex>
#include <set>

using calibrated_hits::Format;
using calibrated_hits::ReportAndThrow;

namespace {

constexpr int kPlanes = DFDCGeometry::kPlanes;
constexpr int kStrips = DFDCGeometry::kStrips;
constexpr int kWires = DFDCGeometry::kWires;
constexpr int kChambers = DFDCGeometry::kChambersPerPackage;
constexpr int kWirePlane = 2;

int GlobalLayer(uint32_t package, uint32_t chamber) {
  return (static_cast<int>(package) - 1) * kChambers + static_cast<int>(chamber);
}
int GlobalPlane(int gLayer, int plane) {
  return (gLayer - 1) * 3 + plane;
}

/// The rows of one package table, checked to hold at least `rows` rows.
struct PackageTable {
  const char* suffix;
  const char* unreadable;
  size_t rows;
  fdc_digi_constants_t values;
};

}  // namespace

jerror_t DFDCHit_factory::init() {
  a_scale = 12.0 / 65.0;
  t_scale = 0.8;
  t_base = 0.0;
  fadc_t_base = 0.0;
  return NOERROR;
}

jerror_t DFDCHit_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  static std::set<int32_t> runs_announced;
  static std::mutex print_mutex;
  bool announce = false;
  {
    std::lock_guard<std::mutex> lock(print_mutex);
    announce = runs_announced.insert(runnumber).second;
  }
  a_gains.clear();
  a_pedestals.clear();
  timing_offsets.clear();
  if (announce) jout << "In DFDCHit_factory, loading constants..." << endMsg;

  std::map<std::string, double> scales;
  if (loop->GetCalib("/FDC/digi_scales", scales))
    calibrated_hits::ReportUnreadable("/FDC/digi_scales");
  calibrated_hits::TakeKeys(scales, "/FDC/digi_scales",
                            {{"FDC_ADC_ASCALE", &a_scale}, {"FDC_ADC_TSCALE", &t_scale}});
  std::map<std::string, double> base_time;
  if (loop->GetCalib("/FDC/base_time_offset", base_time)) {
    calibrated_hits::ReportUnreadable("/FDC/base_time_offset");
  }
  calibrated_hits::TakeKeys(
      base_time, "/FDC/base_time_offset",
      {{"FDC_BASE_TIME_OFFSET", &fadc_t_base}, {"FDC_TDC_BASE_TIME_OFFSET", &t_base}});

  for (const char* prefix : {"/FDC/package1", "/FDC/package2", "/FDC/package3", "/FDC/package4"})
    LoadPackageCalibTables(loop, prefix);

  struct PlaneCount {
    const fdc_digi_constants_t* table;
    const char* message;
  };
  const PlaneCount counts[] = {
      {&a_gains, "Bad # of planes for FDC gains from KESTO! KESTO=%zu , should be %d"},
      {&a_pedestals, "Bad # of planes for FDC pedestals from KESTO! KESTO=%zu , should be %d"},
      {&timing_offsets,
       "Bad # of planes for FDC timing offsets from KESTO! KESTO=%zu , should be %d"},
  };
  for (const PlaneCount& count : counts) {
    if (count.table->size() != kPlanes)
      ReportAndThrow(Format(count.message, count.table->size(), kPlanes));
  }
  return NOERROR;
}

void DFDCHit_factory::LoadPackageCalibTables(mota::JEventLoop* loop, const std::string& prefix) {
  PackageTable gains{"/strip_gains", "/strip_gains !", 2 * kChambers, {}};
  PackageTable pedestals{"/strip_pedestals", "/strip_pedestals !", 2 * kChambers, {}};
  PackageTable strip_times{"/strip_timing_offsets", "/strip_timing_offsets!", 2 * kChambers, {}};
  PackageTable wire_times{"/wire_timing_offsets", "/wire_timing_offsets!", kChambers, {}};
  for (PackageTable* table : {&gains, &pedestals, &strip_times, &wire_times}) {
    if (loop->GetCalib(prefix + table->suffix, table->values)) {
      std::cout << "Error loading " << prefix << table->unreadable << std::endl;
    }
  }
  // A table with too few rows (one that could not be read has none) has no constants to give.
  for (const PackageTable* table : {&gains, &pedestals, &strip_times, &wire_times}) {
    if (table->values.size() < table->rows) {
      ReportAndThrow(Format("Bad # of rows in %s%s from KESTO! KESTO=%zu , should be %zu",
                            prefix.c_str(), table->suffix, table->values.size(), table->rows));
    }
  }

  struct RowCheck {
    const PackageTable* table;
    const char* message;
    size_t expected;
  };
  const RowCheck strip_checks[] = {
      {&gains, "Bad # of strips for FDC gain from KESTO! KESTO=%zu , should be %d", kStrips},
      {&pedestals, "Bad # of strips for FDC pedestals from KESTO! KESTO=%zu , should be %d",
       kStrips},
      {&strip_times, "Bad # of strips for FDC timing offsets from KESTO! KESTO=%zu , should be %d",
       kStrips},
  };
  for (size_t c = 0; c < kChambers; ++c) {
    for (const RowCheck& check : strip_checks) {
      for (size_t row : {2 * c, 2 * c + 1}) {
        const size_t found = check.table->values[row].size();
        if (found != check.expected) {
          ReportAndThrow(Format(check.message, found, static_cast<int>(check.expected)));
        }
      }
    }
    const size_t wires_found = wire_times.values[c].size();
    if (wires_found != kWires) {
      ReportAndThrow(
          Format("Bad # of wires for FDC timing offsets from KESTO! KESTO=%zu , "
                 "should be %d",
                 wires_found, kWires));
    }
    // The chamber's three planes in plane order: first cathode, wires, second cathode.
    a_gains.insert(a_gains.end(), {gains.values[2 * c], {}, gains.values[2 * c + 1]});
    a_pedestals.insert(a_pedestals.end(),
                       {pedestals.values[2 * c], {}, pedestals.values[2 * c + 1]});
    timing_offsets.insert(timing_offsets.end(), {strip_times.values[2 * c], wire_times.values[c],
                                                 strip_times.values[2 * c + 1]});
  }
}

jerror_t DFDCHit_factory::evnt(mota::JEventLoop* loop, int) {
  const DTTabUtilities* converter = nullptr;
  loop->GetSingle(converter);

  std::vector<const DFDCCathodeDigiHit*> cathode_digihits;
  loop->Get(cathode_digihits);
  for (const DFDCCathodeDigiHit* digihit : cathode_digihits) {
    const int gLayer = GlobalLayer(digihit->package, digihit->chamber);
    const int view = static_cast<int>(digihit->view);
    const int gPlane = GlobalPlane(gLayer, view);
    const int strip = static_cast<int>(digihit->strip);
    if (gPlane < 1 || gPlane > kPlanes) {
      throw mota::JException(
          Format("DFDCDigiHit plane out of range! gPlane=%d (should be 1-%d)", gPlane, kPlanes));
    }
    if (strip < 1 || strip > kStrips) {
      throw mota::JException(
          Format("DFDCDigiHit straw out of range! strip=%d for plane=%d (should be 1-%d)", strip,
                 gPlane, kStrips));
    }
    // A view naming the wire plane (or none) has no strip constants.
    if (view != 1 && view != 3) {
      throw mota::JException(Format(
          "DFDCDigiHit view out of range! view=%d for plane=%d (should be 1 or 3)", view, gPlane));
    }
    if (DFDCHit* hit = CalibrateStrip(*digihit)) _data.push_back(hit);
  }

  std::vector<const DFDCWireDigiHit*> wire_digihits;
  loop->Get(wire_digihits);
  for (const DFDCWireDigiHit* digihit : wire_digihits) {
    const int gLayer = GlobalLayer(digihit->package, digihit->chamber);
    const int module = (gLayer - 1) / 3 + 1;
    const int gPlane = GlobalPlane(gLayer, kWirePlane);
    const int wire = static_cast<int>(digihit->wire);
    if (gPlane < 1 || gPlane > kPlanes) {
      throw mota::JException(
          Format("DFDCDigiHit plane out of range! gPlane=%d (should be 1-%d)", gPlane, kPlanes));
    }
    if (wire < 1 || wire > kWires) {
      throw mota::JException(
          Format("DFDCDigiHit straw out of range! wire=%d for plane=%d (should be 1-%d)", wire,
                 gPlane, kWires));
    }
    auto* hit = new DFDCHit;
    hit->layer = gLayer - (module - 1) * 3;
    hit->module = module;
    hit->element = wire;
    hit->plane = kWirePlane;
    hit->gPlane = gPlane;
    hit->gLayer = gLayer;
    hit->q = 0.0f;
    hit->pulse_height = 0.0f;
    hit->t = static_cast<float>(converter->Convert_DigiTimeToNs_F1TDC(digihit) -
                                GetConstant(timing_offsets, gPlane, wire) + t_base);
    hit->r = static_cast<float>(DFDCGeometry::WireR(wire));
    hit->d = 0.0f;
    hit->type = DFDCHit::AnodeWire;
    hit->itrack = -1;
    hit->ptype = 0;
    hit->AddAssociatedObject(digihit);
    _data.push_back(hit);
  }
  return NOERROR;
}

DFDCHit* DFDCHit_factory::CalibrateStrip(const DFDCCathodeDigiHit& digihit) const {
  const auto pulse = calibrated_hits::F125PulseOf(digihit);
  if (!pulse) return nullptr;
  const double difference = static_cast<double>(digihit.pulse_integral) - pulse->window_pedestal;
  if (difference < 0.0) return nullptr;

  const int gLayer = GlobalLayer(digihit.package, digihit.chamber);
  const int view = static_cast<int>(digihit.view);
  const int gPlane = GlobalPlane(gLayer, view);
  const int strip = static_cast<int>(digihit.strip);
  const double gain = GetConstant(a_gains, gPlane, strip);

  auto* hit = new DFDCHit;
  hit->layer = view;
  hit->module = (gLayer - 1) / 3 + 1;
  hit->element = strip;
  hit->plane = view;
  hit->gPlane = gPlane;
  hit->gLayer = gLayer;
  hit->q = static_cast<float>(difference * (a_scale * gain));
  // Signed: a peak below the pulse's pedestal gives a negative height, not a wrapped count.
  const Df125PulsePedestal& peak = *pulse->pedestal_record;
  hit->pulse_height = static_cast<float>(
      (static_cast<double>(peak.pulse_peak) - static_cast<double>(peak.pedestal)) * gain);
  hit->t = static_cast<float>(static_cast<double>(digihit.pulse_time) * t_scale -
                              GetConstant(timing_offsets, gPlane, strip) + fadc_t_base);
  hit->r = static_cast<float>(DFDCGeometry::StripR(strip));
  hit->d = 0.0f;
  hit->type = static_cast<int>(digihit.strip_type);
  hit->itrack = -1;
  hit->ptype = 0;
  hit->AddAssociatedObject(&digihit);
  return hit;
}

double DFDCHit_factory::GetConstant(const fdc_digi_constants_t& table, const DFDCHit* hit) const {
  return GetConstant(table, hit->gPlane, hit->element);
}

double DFDCHit_factory::GetConstant(const fdc_digi_constants_t& table,
                                    const DFDCWireDigiHit* hit) const {
  const int gPlane = GlobalPlane(GlobalLayer(hit->package, hit->chamber), kWirePlane);
  if (gPlane < 1 || gPlane > kPlanes) {
    ReportAndThrow(Format(
        "Bad gPlane # requested in DFDCHit_factory::GetConstant()! requested=%d , should be %ud",
        gPlane, kPlanes));
  }
  const int wire = static_cast<int>(hit->wire);
  if (wire < 1 || wire > kWires) {
    ReportAndThrow(Format(
        "Bad wire # requested in DFDCHit_factory::GetConstant()! requested=%d , should be %ud",
        wire, kWires));
  }
  return GetConstant(table, gPlane, wire);
}

double DFDCHit_factory::GetConstant(const fdc_digi_constants_t& table,
                                    const DFDCCathodeDigiHit* hit) const {
  const int gPlane =
      GlobalPlane(GlobalLayer(hit->package, hit->chamber), static_cast<int>(hit->view));
  if (gPlane < 1 || gPlane > kPlanes) {
    ReportAndThrow(Format(
        "Bad gPlane # requested in DFDCHit_factory::GetConstant()! requested=%d , should be %ud",
        gPlane, kPlanes));
  }
  const int strip = static_cast<int>(hit->strip);
  if (strip < 1 || strip > kStrips) {
    ReportAndThrow(Format(
        "Bad strip # requested in DFDCHit_factory::GetConstant()! requested=%d , should be %ud",
        strip, kStrips));
  }
  return GetConstant(table, gPlane, strip);
}

double DFDCHit_factory::GetConstant(const fdc_digi_constants_t& table, int gPlane,
                                    int element) const {
  // The run's tables hold every plane; a table of another shape is range-checked as well.
  if (gPlane < 1 || gPlane > kPlanes || gPlane > static_cast<int>(table.size())) {
    ReportAndThrow(Format(
        "Bad gPlane # requested in DFDCHit_factory::GetConstant()! requested=%d , should be %ud",
        gPlane, kPlanes));
  }
  const auto& row = table[static_cast<size_t>(gPlane - 1)];
  if (element < 1 || element > static_cast<int>(row.size())) {
    ReportAndThrow(Format(
        "Bad element # requested in DFDCHit_factory::GetConstant()! requested=%d , should be %zu",
        element, row.size()));
  }
  return row[static_cast<size_t>(element - 1)];
}
