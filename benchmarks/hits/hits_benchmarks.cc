// Cost of the hit libraries on an event of four charged tracks and four photons:
//   hits.event_ms   every default hit, point, segment and shower factory, from the hits of a
//                   simulated-event record (digitised barrel pulses, calibrated chamber,
//                   calorimeter, counter and tagger hits) to the top objects of each library,
//                   milliseconds per event;
//   hits.<library>_ms   the same clock split by library, in the order the libraries are asked
//                   (each pays for the objects below it that nobody asked for before);
//   hits.f1_time_ns the TDC converter's time of a wire's digitised hit, through its F1 module
//                   hit, the module's configuration and the crate's clock, ns per hit.
// The events are transported by the sample generator and written to a temporary file before
// the clock starts; reading a record is not timed, unpacking its hits for a factory is.
#include "FiguresOnly.h"
#include "LoadEvent.h"
#include "SampleDetector.h"
#include "SampleEvent.h"
#include "SampleRecord.h"
#include "ScratchFolder.h"

#include <BCAL/BCAL_init.h>
#include <BCAL/DBCALShower.h>
#include <CDC/CDC_init.h>
#include <CDC/DCDCTrackHit.h>
#include <DAQ/DAQ_init.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DFDCWireDigiHit.h>
#include <DAQ/DMERUROCInfo.h>
#include <FCAL/DFCALShower.h>
#include <FCAL/FCAL_init.h>
#include <FDC/DFDCPseudo.h>
#include <FDC/DFDCSegment.h>
#include <FDC/FDC_init.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <PAIR_SPECTROMETER/DPSHit.h>
#include <PAIR_SPECTROMETER/PAIR_SPECTROMETER_init.h>
#include <RF/DRFTime.h>
#include <RF/RF_init.h>
#include <START_COUNTER/DSCHit.h>
#include <START_COUNTER/START_COUNTER_init.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TAGGER/TAGGER_init.h>
#include <TOF/DTOFPoint.h>
#include <TOF/TOF_init.h>
#include <TTAB/DTTabUtilities.h>
#include <TTAB/TTAB_init.h>
#include <ZOHM/sources/DEventSourceZOHM.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <particleType.h>
#include <ZOHM/zohm_s.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRun = 30000;
constexpr int kDefaultEvents = 300;  ///< a first argument, for profiling, says how many
constexpr double kDegree = M_PI / 180.0;

/// Momentum (GeV/c) and polar-angle (degree) ranges of the thrown particles: the tracks spread
/// over both chambers, two photons go forward into the block calorimeter and two into the barrel.
struct ThrownRange {
  Particle_t type;
  double p_min, p_max, theta_min, theta_max;
};
constexpr std::array<ThrownRange, 8> kThrown = {{
    {PiPlus, 0.5, 3.0, 8, 30},
    {PiMinus, 0.5, 3.0, 8, 30},
    {PiPlus, 0.4, 1.5, 30, 90},
    {Proton, 0.6, 1.5, 25, 60},
    {Gamma, 0.5, 4.0, 3, 9},
    {Gamma, 0.5, 4.0, 3, 9},
    {Gamma, 0.3, 2.0, 20, 100},
    {Gamma, 0.3, 2.0, 20, 100},
}};

/// The libraries in the order they are asked, with the top objects that each is asked for.
struct Library {
  const char* name;
  size_t (*ask)(mota::JEventLoop&);  ///< the number of top objects made
  double seconds = 0;
  size_t objects = 0;
};

template <class... T>
size_t Ask(mota::JEventLoop& loop) {
  auto ask = [&loop](auto* type) {
    std::vector<const std::remove_pointer_t<decltype(type)>*> objects;
    loop.Get(objects);
    return objects.size();
  };
  return (ask(static_cast<T*>(nullptr)) + ...);
}

std::vector<Library> Libraries() {
  return {
      {"cdc", Ask<DCDCTrackHit>},
      {"fdc", Ask<DFDCPseudo, DFDCSegment>},
      {"bcal", Ask<DBCALShower>},
      {"fcal", Ask<DFCALShower>},
      {"sc_tof", Ask<DSCHit, DTOFPoint>},
      {"tagger_ps", Ask<DTAGMHit, DTAGHHit, DPSHit, DPSCHit, DRFTime>},
  };
}

/// Asks every library for its top objects, adding the time it takes to each. Kept out of line
/// so that a profiler can be told to count this function alone.
[[gnu::noinline]] void TimeEvent(mota::JEventLoop& loop, std::vector<Library>& libraries) {
  for (Library& library : libraries) {
    const auto start = Clock::now();
    library.objects += library.ask(loop);
    library.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
}

/// Four tracks and four photons from the target, in the ranges above.
void Throw(sample::Random& random, sample::SampleEvent& event) {
  auto uniform = [&random](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  event.beam_energy = 9.0;
  event.reaction_type = 0;
  for (const ThrownRange& range : kThrown) {
    const double p = uniform(range.p_min, range.p_max);
    const double theta = uniform(range.theta_min, range.theta_max) * kDegree;
    const double phi = uniform(-M_PI, M_PI);
    const double mass = ParticleMass(range.type);
    sample::Thrown thrown;
    thrown.type = range.type;
    thrown.p.E = std::sqrt(p * p + mass * mass);
    thrown.p.px = p * std::sin(theta) * std::cos(phi);
    thrown.p.py = p * std::sin(theta) * std::sin(phi);
    thrown.p.pz = p * std::cos(theta);
    thrown.id = static_cast<int>(event.thrown.size()) + 1;
    event.thrown.push_back(thrown);
  }
}

// Barrel digitisation: the pulse integral in counts of kBarrelGeVPerCount (the nominal gain),
// ADC and TDC times in counts of the nominal scales, ns.
constexpr double kBarrelGeVPerCount = 1e-4;
constexpr double kBarrelADCTimeScale = 0.0625;
constexpr double kBarrelTDCTimeScale = 0.058;
constexpr int kBarrelLayersWithTDC = 3;

/// The digitised pulses of the barrel's light deposits, as the simulation's digitiser writes
/// them beside the deposits.
void DigitiseBarrel(zohm_s::ZOHM& record) {
  for (zohm_s::BcalCell& cell : record.getBcalCells()) {
    std::vector<std::pair<int, std::pair<float, float>>> deposits;
    for (auto& hit : cell.getBcalSiPMUpHits())
      deposits.push_back({0, {hit.getE(), hit.getT()}});
    for (auto& hit : cell.getBcalSiPMDownHits())
      deposits.push_back({1, {hit.getE(), hit.getT()}});
    for (const auto& [end, deposit] : deposits) {
      const auto [E, t] = deposit;
      zohm_s::BcalfADCDigiHit& pulse = cell.addBcalfADCDigiHits(1, -1).front();
      pulse.setEnd(end);
      pulse.setPulse_integral(static_cast<int>(std::lround(E / kBarrelGeVPerCount)));
      pulse.setPulse_time(static_cast<int>(std::lround(t / kBarrelADCTimeScale)));
      if (cell.getLayer() > kBarrelLayersWithTDC) continue;
      zohm_s::BcalTDCDigiHit& tdc = cell.addBcalTDCDigiHits(1, -1).front();
      tdc.setEnd(end);
      tdc.setTime(static_cast<float>(t / kBarrelTDCTimeScale));
    }
  }
}

/// The default calibration, read by the application.
void UseDefaultCalibration() {
  setenv("MOTA_CALIB_URL", "file://" VEXMOOR_CALIB_DIR, 1);
}

/// Writes the events, transported through the default detector of the run, to `path`.
void WriteEvents(DApplication& app, const std::string& path, int events) {
  sample::DetectorOptions options;
  const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
  sample::Random random(2027);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  for (int n = 1; n <= events; ++n) {
    sample::SampleEvent event;
    event.event_number = n;
    event.run_number = kRun;
    Throw(random, event);
    detector.Simulate(random, event);
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    DigitiseBarrel(record);
    stream << record;
  }
  stream.close();
}

/// Nanoseconds per F1 time of a raw wire hit: digitised hit -> F1 hit -> configuration.
double F1TimeNs() {
  DMERUROCInfo crate;
  crate.rocid = 10;
  crate.timestamp = 123456;
  DTTabUtilities converter;
  converter.dRolloverTimeWindowLength = 3744;
  converter.dNumTDCTicksInRolloverTimeWindow = 35568;
  converter.dMERUROCInfoMap[crate.rocid] = &crate;
  DF1TDCConfig config(crate.rocid, 1u << 3);
  config.REFCNT = 115;
  config.HSDIV = 2;
  config.REFCLKDIV = 2;
  constexpr int kWires = 96;
  std::vector<std::unique_ptr<DF1TDCHit>> module_hits;
  std::vector<DFDCWireDigiHit> wires(kWires);
  for (int w = 0; w < kWires; ++w) {
    module_hits.push_back(std::make_unique<DF1TDCHit>(crate.rocid, 3, w, 0, 0, 20000 + 37 * w, 0,
                                                      DModuleType::F1TDC48));
    module_hits.back()->AddAssociatedObject(&config);
    wires[w].wire = w + 1;
    wires[w].AddAssociatedObject(module_hits.back().get());
  }
  constexpr int kRounds = 20000;
  double sum = 0;
  const auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (const DFDCWireDigiHit& wire : wires)
      sum += converter.Convert_DigiTimeToNs_F1TDC(&wire);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!std::isfinite(sum)) std::fprintf(stderr, "F1 times not finite\n");
  return 1e9 * seconds / (static_cast<double>(kRounds) * kWires);
}

/// Writes `events` events, reads them back and times every one after the first; the number
/// of events timed.
int Measure(int events, std::vector<Library>& libraries) {
  const bench_support::ScratchFolder scratch("hits_bench");
  if (!scratch) return 0;
  const std::string path = scratch.File("events.zohm");
  UseDefaultCalibration();
  DApplication app;
  WriteEvents(app, path, events);

  DEventSourceZOHM source(path.c_str());
  mota::JEventLoop loop(&app);
  for (auto init : {DAQ_init, TTAB_init, CDC_init, FDC_init, BCAL_init, FCAL_init,
                    START_COUNTER_init, TOF_init, TAGGER_init, PAIR_SPECTROMETER_init, RF_init}) {
    init(&loop);
  }
  // The truth hits of the record, which the forward points are matched with.
  loop.AddFactory(new mota::JFactory<DMCTrackHit>());

  int timed = 0;
  for (int n = 0; n < events; ++n) {
    mota::JEvent event;
    if (source.GetEvent(event) != NOERROR) break;
    mota::test_support::LoadEvent(loop, source, event);
    // The first event reads the run's tables and geometry; it is not timed.
    if (n == 0) {
      for (Library& library : libraries)
        library.ask(loop);
    } else {
      TimeEvent(loop, libraries);
      ++timed;
    }
    loop.PrepareForEvent();
    source.FreeEvent(loop.GetJEvent());
  }
  return timed;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultEvents;
  std::vector<Library> libraries = Libraries();
  int timed = 0;
  {
    const FiguresOnly quiet;
    timed = Measure(events, libraries);
  }
  if (timed == 0) {
    std::fprintf(stderr, "no events read back from the simulated-event file\n");
    return 1;
  }

  for (const Library& library : libraries) {
    if (library.objects == 0) {
      std::fprintf(stderr, "the %s library made no objects in %d events\n", library.name, timed);
      return 1;
    }
  }
  double total = 0;
  for (const Library& library : libraries)
    total += library.seconds;
  std::printf("hits.event_ms\t%.3f\n", 1e3 * total / timed);
  for (const Library& library : libraries)
    std::printf("hits.%s_ms\t%.3f\n", library.name, 1e3 * library.seconds / timed);
  std::printf("hits.f1_time_ns\t%.1f\n", F1TimeNs());
  return 0;
}
