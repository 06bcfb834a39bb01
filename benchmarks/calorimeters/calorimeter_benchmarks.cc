// Cost of the forward calorimeter's reconstruction on an event of four photons:
//   fcal.event_us   digitised block pulses to calibrated hits, island clusters and showers with
//                   the default calibration, microseconds per event (the pulses are made
//                   before the clock starts);
//   fcal.energy_fraction   the showers' energy over the photons', their core and halo over
//                   eleven by eleven blocks each (some 0.6 % lies in blocks below the
//                   digitisation's 1 MeV).
#include "../hits/FiguresOnly.h"

#include <DAQ/DFCALDigiHit.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALShower.h>
#include <FCAL/FCAL_init.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JFactory.h>
#include <ZTGEOMETRY/DApplication.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Nominal digitisation: 0.2 MeV a count, 4 counts of pedestal a sample over 30 samples.
constexpr double kGeVPerCount = 0.0002;
constexpr uint32_t kPedestalPerSample = 100;
constexpr uint32_t kSamples = 30;

/// Block energies of photons showering at the given points, with the transverse density
/// 0.9 exp(-r / 1.2 cm) + 0.1 exp(-r / 2.5 cm) (each normalised), summed over blocks.
std::map<std::pair<int, int>, double> Deposits(
    const std::vector<std::pair<double, DVector2>>& photons) {
  const DFCALGeometry geometry;
  std::map<std::pair<int, int>, double> energy;
  for (const auto& [E, at] : photons) {
    std::map<std::pair<int, int>, double> weights;
    double total = 0;
    const int row0 = geometry.row(static_cast<float>(at.Y()));
    const int column0 = geometry.column(static_cast<float>(at.X()));
    for (int row = row0 - 5; row <= row0 + 5; ++row) {
      for (int column = column0 - 5; column <= column0 + 5; ++column) {
        if (!geometry.isBlockActive(row, column)) continue;
        const double r = (geometry.positionOnFace(row, column) - at).Mod();
        const double w = 0.9 * std::exp(-r / 1.2) / 1.44 + 0.1 * std::exp(-r / 2.5) / 6.25;
        weights[{row, column}] = w;
        total += w;
      }
    }
    for (const auto& [block, w] : weights)
      energy[block] += E * w / total;
  }
  return energy;
}

/// Hands out the same block pulses, with their records, for every event.
class PulseSource : public mota::JEventSource {
 public:
  explicit PulseSource(const std::map<std::pair<int, int>, double>& blocks)
      : JEventSource("fcal-benchmark") {
    for (const auto& [block, E] : blocks) {
      const auto above = static_cast<uint32_t>(E / kGeVPerCount);
      if (above < 5) continue;
      pulses_.push_back({block.first, block.second, above + kPedestalPerSample * kSamples});
    }
  }
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override {
    if (std::string(factory->GetDataClassName()) != "DFCALDigiHit") return OBJECT_NOT_AVAILABLE;
    std::vector<DFCALDigiHit*> digihits;
    records_.clear();
    for (const Pulse& pulse : pulses_) {
      auto* digihit = new DFCALDigiHit;
      digihit->row = pulse.row;
      digihit->column = pulse.column;
      digihit->pulse_integral = pulse.integral;
      digihit->pulse_time = 1600;
      records_.push_back(std::make_unique<Df250PulseIntegral>(0, 0, 0, 0, 0, 0, pulse.integral,
                                                              4 * kPedestalPerSample, kSamples, 4));
      digihit->AddAssociatedObject(records_.back().get());
      records_.push_back(
          std::make_unique<Df250PulsePedestal>(0, 0, 0, 0, 0, kPedestalPerSample, 900));
      digihit->AddAssociatedObject(records_.back().get());
      digihits.push_back(digihit);
    }
    return dynamic_cast<mota::JFactory<DFCALDigiHit>&>(*factory).CopyTo(digihits);
  }

 private:
  struct Pulse {
    int row, column;
    uint32_t integral;
  };
  std::vector<Pulse> pulses_;
  std::vector<std::unique_ptr<mota::JObject>> records_;
};

}  // namespace

int main() {
  std::optional<FiguresOnly> quiet(std::in_place);
  DApplication app;
  mota::JEventLoop loop(&app);
  FCAL_init(&loop);

  std::mt19937 random(2024);
  std::uniform_real_distribution<double> energy(0.3, 3.0), radius(20, 100), phi(-M_PI, M_PI);
  std::vector<std::pair<double, DVector2>> photons;
  for (int i = 0; i < 4; ++i) {
    DVector2 at;
    at.SetMagPhi(radius(random), phi(random));
    photons.emplace_back(energy(random), at);
  }
  PulseSource source(Deposits(photons));
  loop.GetJEvent().SetJEventSource(&source);
  loop.GetJEvent().SetRunNumber(1);

  constexpr int kEvents = 2000;
  size_t showers = 0;
  double seconds = 0, shower_energy = 0;
  for (int event = 0; event <= kEvents; ++event) {
    loop.GetJEvent().SetEventNumber(static_cast<uint64_t>(event + 1));
    loop.PrepareForEvent();
    const auto start = Clock::now();
    std::vector<const DFCALShower*> made;
    loop.Get(made);
    // The first event reads the run's tables and geometry; it is not timed.
    if (event > 0) seconds += std::chrono::duration<double>(Clock::now() - start).count();
    showers += made.size();
    if (event == 0) {
      for (const DFCALShower* shower : made)
        shower_energy += shower->getEnergy();
    }
  }
  double photon_energy = 0;
  for (const auto& photon : photons)
    photon_energy += photon.first;
  quiet.reset();
  if (showers != static_cast<size_t>(4 * (kEvents + 1))) {
    std::fprintf(stderr, "expected four showers an event, found %zu in %d events\n", showers,
                 kEvents + 1);
    return 1;
  }
  std::printf("fcal.event_us\t%.1f\n", 1e6 * seconds / kEvents);
  std::printf("fcal.energy_fraction\t%.4f\n", shower_energy / photon_energy);
  return 0;
}
