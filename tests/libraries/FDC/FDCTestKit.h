// A calibration directory of distinct per-plane and per-channel forward-chamber constants, an
// event source that hands out given digitised hits, calibrated hits or pseudo-points, and one
// event loop with the forward-chamber factories.
#ifndef TESTS_FDC_FDCTESTKIT_H
#define TESTS_FDC_FDCTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DF1TDCHit.h>
#include <DAQ/DFDCCathodeDigiHit.h>
#include <DAQ/DFDCWireDigiHit.h>
#include <FDC/DFDCHit.h>
#include <FDC/DFDCPseudo.h>
#include <FDC/FDC_init.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TTAB/DTTabUtilities.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fdc_test {

using hit_test::TempDir;

/// A row table: `rows` rows of `n` values, value(row, k).
inline std::string Rows(size_t rows, size_t n, const std::function<double(size_t, size_t)>& value) {
  std::ostringstream text;
  text.precision(17);
  text << "%columns";
  for (size_t k = 0; k < n; ++k)
    text << " c" << k + 1;
  text << "\n";
  for (size_t r = 0; r < rows; ++r) {
    for (size_t k = 0; k < n; ++k)
      text << (k ? " " : "") << value(r, k);
    text << "\n";
  }
  return text.str();
}

/// Constants that differ from channel to channel, by the package's strip row r (0-11), its wire
/// row c (0-5), and the strip or wire index k (0-based):
///   gain(p, r, k)         = 1 + 0.01 (12 (p - 1) + r) + 0.0001 k
///   strip offset(p, r, k) = 0.1 (12 (p - 1) + r) + 0.001 k      (ns)
///   wire offset(p, c, k)  = 0.2 (6 (p - 1) + c) + 0.002 k       (ns)
/// with a charge scale of 0.5, 0.25 ns a flash time count, base offsets 5 ns (strips) and
/// -3 ns (wires).
class Calibration : public hit_test::Calibration {
 public:
  Calibration() {
    dir.Write("FDC/digi_scales", "%keyvalue\nFDC_ADC_ASCALE 0.5\nFDC_ADC_TSCALE 0.25\n");
    dir.Write("FDC/base_time_offset",
              "%keyvalue\nFDC_BASE_TIME_OFFSET 5\nFDC_TDC_BASE_TIME_OFFSET -3\n");
    for (int p = 1; p <= 4; ++p) {
      const std::string prefix = "FDC/package" + std::to_string(p) + "/";
      dir.Write(prefix + "strip_gains",
                fdc_test::Rows(12, 192, [p](size_t r, size_t k) { return Gain(p, r, k); }));
      dir.Write(prefix + "strip_pedestals",
                fdc_test::Rows(12, 192, [](size_t, size_t) { return 100.0; }));
      dir.Write(prefix + "strip_timing_offsets",
                fdc_test::Rows(12, 192, [p](size_t r, size_t k) { return StripOffset(p, r, k); }));
      dir.Write(prefix + "wire_timing_offsets",
                fdc_test::Rows(6, 96, [p](size_t c, size_t k) { return WireOffset(p, c, k); }));
    }
    // Strip planes shifted and turned layer by layer, so that a wrong plane shows.
    std::ostringstream cathodes;
    cathodes << "%columns dU dV dPhiU dPhiV\n";
    std::ostringstream wires;
    wires << "%columns dU dPhi dZ\n";
    std::ostringstream cells;
    cells << "%columns xshift yshift\n";
    for (int layer = 1; layer <= 24; ++layer) {
      cathodes << CathodeDU(layer) << " " << CathodeDV(layer) << " " << 0.001 * layer << " "
               << -0.0007 * layer << "\n";
      wires << "0 0 0\n";
      cells << XShift(layer) << " " << YShift(layer) << "\n";
    }
    dir.Write("FDC/cathode_alignment", cathodes.str());
    dir.Write("FDC/wire_alignment", wires.str());
    dir.Write("FDC/cell_offsets", cells.str());
    dir.Write("FDC/fdc_resolution_parms", "%keyvalue\nres_par1 0.02\nres_par2 0.01\n");
  }
  static double CathodeDU(int layer) { return 0.01 * layer; }
  static double CathodeDV(int layer) { return -0.013 * layer; }
  static double XShift(int layer) { return 0.001 * layer; }
  static double YShift(int layer) { return -0.002 * layer; }
  static double Gain(int p, size_t r, size_t k) {
    return 1 + 0.01 * (12 * (p - 1) + r) + 0.0001 * k;
  }
  static double StripOffset(int p, size_t r, size_t k) {
    return 0.1 * (12 * (p - 1) + r) + 0.001 * k;
  }
  static double WireOffset(int p, size_t c, size_t k) {
    return 0.2 * (6 * (p - 1) + c) + 0.002 * k;
  }
};

/// A strip pulse and the flash-125 records it was made from.
struct StripPulse {
  uint32_t package, chamber, view, strip;
  uint32_t integral, time;
  uint32_t peak = 500, pedestal_record = 100;
  uint32_t pedestal_sum = 400, n_integral = 10, n_pedestal = 4;
  uint32_t pulse_number = 0;
  bool with_integral = true, with_pedestal = true;
};

/// A wire hit and the F1 count behind it (1 ns a count with the source's converter).
struct WirePulse {
  uint32_t package, chamber, wire, counts;
};

/// Hands out the event's digitised hits (with their module records) and a converter of 1 ns an
/// F1 count in a 100000 ns window, or, when given, calibrated hits or pseudo-points in place of
/// the factories' own.
class Source : public mota::JEventSource {
 public:
  Source() : JEventSource("fdc-test") {}
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override {
    const std::string name = factory->GetDataClassName();
    const std::string tag = factory->Tag();
    if (name == "DFDCCathodeDigiHit") {
      std::vector<DFDCCathodeDigiHit*> made;
      for (const StripPulse& pulse : strips)
        made.push_back(MakeStrip(pulse));
      return hit_test::Hand(factory, made);
    }
    if (name == "DFDCWireDigiHit") {
      std::vector<DFDCWireDigiHit*> made;
      for (const WirePulse& pulse : wires)
        made.push_back(MakeWire(pulse));
      return hit_test::Hand(factory, made);
    }
    if (name == "DTTabUtilities") {
      auto* converter = new DTTabUtilities;
      converter->dRolloverTimeWindowLength = 100000;
      converter->dNumTDCTicksInRolloverTimeWindow = 100000;
      std::vector<DTTabUtilities*> made{converter};
      return hit_test::Hand(factory, made);
    }
    if (name == "DFDCHit" && tag.empty() && supply_hits) return hit_test::Copies(factory, hits);
    if (name == "DFDCPseudo" && tag.empty() && supply_pseudos) {
      return hit_test::Copies(factory, pseudos);
    }
    if (name == "DMCTrackHit") return hit_test::Copies(factory, truth);
    return OBJECT_NOT_AVAILABLE;
  }

  std::vector<StripPulse> strips;
  std::vector<WirePulse> wires;
  bool supply_hits = false;
  std::vector<DFDCHit> hits;
  bool supply_pseudos = false;
  std::vector<DFDCPseudo> pseudos;
  std::vector<DMCTrackHit> truth;

 private:
  template <class T>
  static jerror_t Hand(mota::JFactory_base* factory, std::vector<T*>& made) {
    return dynamic_cast<mota::JFactory<T>&>(*factory).CopyTo(made);
  }
  template <class T>
  static jerror_t Copies(mota::JFactory_base* factory, const std::vector<T>& objects) {
    std::vector<T*> made;
    for (const T& object : objects)
      made.push_back(new T(object));
    return hit_test::Hand(factory, made);
  }
  DFDCCathodeDigiHit* MakeStrip(const StripPulse& pulse) {
    auto* digihit = new DFDCCathodeDigiHit;
    digihit->package = pulse.package;
    digihit->chamber = pulse.chamber;
    digihit->view = pulse.view;
    digihit->strip = pulse.strip;
    digihit->strip_type = 1;
    digihit->pulse_integral = pulse.integral;
    digihit->pulse_time = pulse.time;
    hit_test::AttachF125Records(*digihit, pulse, records_);
    return digihit;
  }
  DFDCWireDigiHit* MakeWire(const WirePulse& pulse) {
    auto* digihit = new DFDCWireDigiHit;
    digihit->package = pulse.package;
    digihit->chamber = pulse.chamber;
    digihit->wire = pulse.wire;
    records_.push_back(
        std::make_unique<DF1TDCHit>(0, 0, 0, 0, 0, pulse.counts, 0, DModuleType::F1TDC32));
    digihit->AddAssociatedObject(records_.back().get());
    return digihit;
  }
  std::vector<std::unique_ptr<mota::JObject>> records_;
};

/// An application, one event loop with FDC_init's factories, and the source of its events.
/// The solenoid field is a uniform Bz unless the arguments name another map.
class Loop : public hit_test::BasicLoop<Source> {
 public:
  explicit Loop(std::vector<std::string> args = {"-PBFIELD_MAP=Const:-2.0"})
      : BasicLoop({FDC_init}, std::move(args)) {
    loop->AddFactory(new mota::JFactory<DTTabUtilities>());
    loop->AddFactory(new mota::JFactory<DMCTrackHit>());
  }
};

/// The run's wires and strips, as the factories see them; owned here.
struct Geometry {
  explicit Geometry(DApplication& app) {
    const DGeometry* geometry = app.GetDGeometry(1);
    geometry->GetFDCWires(wires);
    geometry->GetFDCCathodes(strips);
  }
  ~Geometry() {
    for (auto& layer : wires)
      for (DFDCWire* wire : layer)
        delete wire;
    for (auto& plane : strips)
      for (DFDCCathode* strip : plane)
        delete strip;
  }
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;

  std::vector<std::vector<DFDCWire*>> wires;
  std::vector<std::vector<DFDCCathode*>> strips;
};

/// A wire or strip hit as the hit factory makes it.
inline DFDCHit MakeHit(int gLayer, int plane, int element, float t, float q = 0.0f,
                       float pulse_height = 0.0f) {
  DFDCHit hit;
  hit.gLayer = gLayer;
  hit.module = (gLayer - 1) / 3 + 1;
  hit.plane = plane;
  hit.layer = plane == 2 ? gLayer - (hit.module - 1) * 3 : plane;
  hit.gPlane = (gLayer - 1) * 3 + plane;
  hit.element = element;
  hit.t = t;
  hit.q = q;
  hit.pulse_height = pulse_height;
  hit.type = plane == 2 ? DFDCHit::AnodeWire : DFDCHit::FullCathodeStrip;
  return hit;
}

}  // namespace fdc_test

#endif  // TESTS_FDC_FDCTESTKIT_H
