#include "Contradiction.h"

#include <DAQ/DTARNEmulation.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df125WindowRawData.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <MOTA/JException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using Mode = DTARNParseSettings::EmulationModeType;

/// One event's flash-250 lists, owning what they hold.
struct Lists {
  std::vector<mota::JObject*> windows, times, pedestals, integrals;
  std::vector<DDAQAddress*> hits;
  ~Lists() {
    for (auto* list : {&windows, &times, &pedestals, &integrals}) {
      for (mota::JObject* obj : *list)
        delete obj;
    }
  }
  Df250WindowRawData* AddWindow(std::vector<uint16_t> samples, uint32_t channel = 1,
                                uint32_t itrigger = 1) {
    auto* w = new Df250WindowRawData(7, 3, channel, itrigger);
    w->samples = std::move(samples);
    windows.push_back(w);
    hits.push_back(w);
    return w;
  }
  template <class T>
  T* AddFirmware(std::vector<mota::JObject*>& list, uint32_t channel = 1, uint32_t itrigger = 1) {
    auto* obj = new T(7, 3, channel, itrigger);
    list.push_back(obj);
    hits.push_back(obj);
    return obj;
  }
};

DTARNParseSettings Modes(Mode pt, Mode pp, Mode pi) {
  DTARNParseSettings s;
  s.F250_PT_EMULATION_MODE = pt;
  s.F250_PP_EMULATION_MODE = pp;
  s.F250_PI_EMULATION_MODE = pi;
  return s;
}

void Emulate(Lists& l, const DTARNParseSettings& settings = {}) {
  std::ostringstream log;
  DTARNEmulation emulation(settings, log);
  emulation.EmulateDf250PulseTime(l.windows, l.times, l.pedestals, &l.hits);
  emulation.EmulateDf250PulseIntegral(l.windows, l.integrals, &l.hits);
}

template <class T>
const T& Only(const std::vector<mota::JObject*>& list) {
  EXPECT_EQ(list.size(), 1u);
  return *dynamic_cast<const T*>(list.at(0));
}

TEST(f250Emulation, ComputesTheFirmwareResultsOfAWindow) {
  Lists l;
  const auto* window = l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180});
  Emulate(l);
  const auto& pt = Only<Df250PulseTime>(l.times);
  EXPECT_EQ(pt.time, 320u);  // VMID 150 is reached at sample 5: 5 x 64
  EXPECT_TRUE(pt.emulated);
  EXPECT_EQ(pt.pulse_number, 0u);
  EXPECT_EQ(pt, *window);
  EXPECT_TRUE(pt.IsAssociated(window));
  const auto& pp = Only<Df250PulsePedestal>(l.pedestals);
  EXPECT_EQ(pp.pedestal, 100u);
  EXPECT_EQ(pp.pulse_peak, 200u);
  const auto& pi = Only<Df250PulseIntegral>(l.integrals);
  EXPECT_EQ(pi.integral, 1030u);
  EXPECT_EQ(pi.nsamples_integral, 8u);
  EXPECT_EQ(pi.quality_factor, 0u);
  EXPECT_EQ(pi.nsamples_pedestal, 1u);
}

TEST(f250Emulation, EdgeWindows) {
  struct Case {
    const char* what;
    std::vector<uint16_t> samples;
    std::size_t objects;  // of each kind
    uint32_t time, peak, integral, nsamples, quality;
  };
  const Case cases[] = {
      {"swing below 20", {100, 110, 115, 100, 105}, 0, 0, 0, 0, 0, 0},
      // The crossing is sample 0: no time, no peak; the integral starts there.
      {"first sample above threshold", {300, 100, 100, 100, 100, 100}, 1, 0, 0, 800, 6, 0},
      // VMIN = (120 + 3 x 300) / 4 = 255 lies above the threshold 120.
      {"pedestal above threshold", {120, 300, 300, 300, 100, 400}, 1, 0, 0, 1520, 6, 0},
      // min 116 >= 120 - 5: threshold (116 + 200) / 2 = 158; VMID 158 is crossed at 3.5.
      {"minimum close to the threshold", {116, 116, 116, 116, 200, 116}, 1, 224, 200, 780, 6, 1},
      // Crossing at 2, fewer than NSB samples before it: the integral starts at 0.
      {"crossing near the start", {100, 100, 400, 100, 100, 100, 100, 100}, 1, 0, 0, 1100, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lists l;
    l.AddWindow(c.samples);
    Emulate(l);
    ASSERT_EQ(l.times.size(), c.objects);
    ASSERT_EQ(l.integrals.size(), c.objects);
    if (c.objects == 0) continue;
    EXPECT_EQ(Only<Df250PulseTime>(l.times).time, c.time);
    EXPECT_EQ(Only<Df250PulsePedestal>(l.pedestals).pulse_peak, c.peak);
    const auto& pi = Only<Df250PulseIntegral>(l.integrals);
    EXPECT_EQ(pi.nsamples_integral, c.nsamples);
    EXPECT_EQ(pi.quality_factor, c.quality);
    EXPECT_EQ(pi.integral, c.integral);
  }
}

TEST(f250Emulation, ModesDecidePerKindAndPerTrigger) {
  // Auto: a firmware time for the channel leaves only the pedestal and the integral to emulate.
  {
    Lists l;
    l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180});
    l.AddFirmware<Df250PulseTime>(l.times);
    Emulate(l);
    EXPECT_FALSE(Only<Df250PulseTime>(l.times).emulated);
    EXPECT_TRUE(Only<Df250PulsePedestal>(l.pedestals).emulated);
  }
  // Auto: two triggers of one channel are emulated each.
  {
    Lists l;
    l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180}, 1, 1);
    l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180}, 1, 2);
    Emulate(l);
    EXPECT_EQ(l.times.size(), 2u);
    EXPECT_EQ(l.integrals.size(), 2u);
  }
  // None for times: no time is emulated, whatever the pedestal mode.
  {
    Lists l;
    l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180});
    Emulate(l, Modes(DTARNParseSettings::kEmulationNone, DTARNParseSettings::kEmulationAuto,
                     DTARNParseSettings::kEmulationAuto));
    EXPECT_TRUE(l.times.empty());
    EXPECT_EQ(l.pedestals.size(), 1u);
  }
  // Always: firmware objects go, out of the hit list and their partners' associations too.
  {
    Lists l;
    l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180});
    auto* firmware_time = l.AddFirmware<Df250PulseTime>(l.times);
    auto* firmware_integral = l.AddFirmware<Df250PulseIntegral>(l.integrals);
    firmware_time->AddAssociatedObject(firmware_integral);
    firmware_integral->AddAssociatedObject(firmware_time);
    Emulate(l, Modes(DTARNParseSettings::kEmulationAlways, DTARNParseSettings::kEmulationAuto,
                     DTARNParseSettings::kEmulationAuto));
    EXPECT_TRUE(Only<Df250PulseTime>(l.times).emulated);
    EXPECT_FALSE(Only<Df250PulseIntegral>(l.integrals).emulated);
    EXPECT_TRUE(firmware_integral->GetAssociatedObjects().empty());
    EXPECT_EQ(std::count(l.hits.begin(), l.hits.end(), static_cast<DDAQAddress*>(firmware_time)),
              0);
    EXPECT_EQ(l.hits.size(), 2u);
  }
}

TEST(f250Emulation, EmulatingAnEventTwiceIsRefused) {
  Lists l;
  l.AddWindow({100, 100, 100, 100, 100, 150, 200, 180});
  Emulate(l);
  EXPECT_THAT(daq_test::Contradiction([&l] { Emulate(l); }),
              testing::HasSubstr("Emulating channel that already has emulated objects!"));
}

/// One event's flash-125 lists, owning what they hold.
struct Lists125 {
  std::vector<mota::JObject*> windows, times, pedestals, integrals;
  ~Lists125() {
    for (auto* list : {&windows, &times, &pedestals, &integrals}) {
      for (mota::JObject* obj : *list)
        delete obj;
    }
  }
  void AddWindow(uint32_t rocid, std::vector<uint16_t> samples, uint32_t itrigger = 1) {
    auto* w = new Df125WindowRawData(rocid, 4, 9, itrigger);
    w->samples = std::move(samples);
    windows.push_back(w);
  }
};

std::vector<uint16_t> ChamberPulse(int n, int first) {
  const std::vector<uint16_t> pulse = {130, 220, 400, 600, 700, 650, 500, 380,
                                       300, 240, 200, 170, 150, 140, 130};
  std::vector<uint16_t> s(static_cast<std::size_t>(n), 100);
  std::copy(pulse.begin(), pulse.end(), s.begin() + first);
  return s;
}

void Emulate125(Lists125& l, const DTARNParseSettings& settings = {}) {
  std::ostringstream log;
  DTARNEmulation emulation(settings, log);
  emulation.EmulateDf125PulseTime(l.windows, l.times, l.pedestals);
  emulation.EmulateDf125PulseIntegral(l.windows, l.integrals, l.times);
}

TEST(f125Emulation, UpsampledTimeAndTheIntegralAroundIt) {
  Lists125 l;
  l.AddWindow(50, ChamberPulse(60, 40));
  Emulate125(l);
  const auto& pt = Only<Df125PulseTime>(l.times);
  EXPECT_EQ(pt.time, 2547u);  // 398 tenths of a sample x 64 / 10
  EXPECT_EQ(pt.quality_factor, 0u);
  EXPECT_EQ(pt.overflows, 0u);
  EXPECT_TRUE(pt.emulated);
  const auto& pp = Only<Df125PulsePedestal>(l.pedestals);
  EXPECT_EQ(pp.pedestal, 100u);
  EXPECT_EQ(pp.pulse_peak, 700u);
  EXPECT_TRUE(pt.IsAssociated(&pp));
  EXPECT_TRUE(pp.IsAssociated(&pt));
  // Sample 39 holds the time: samples 36 to 78, cut at the window's end 59.
  const auto& pi = Only<Df125PulseIntegral>(l.integrals);
  EXPECT_EQ(pi.nsamples_integral, 24u);
  EXPECT_EQ(pi.integral, 4u * 100 + 4910 + 5u * 100);

  // A window without a hit: no time, no pedestal; the integral sums NSA samples from 0.
  Lists125 quiet;
  quiet.AddWindow(50, std::vector<uint16_t>(60, 100));
  Emulate125(quiet);
  EXPECT_TRUE(quiet.times.empty());
  EXPECT_TRUE(quiet.pedestals.empty());
  EXPECT_EQ(Only<Df125PulseIntegral>(quiet.integrals).integral, 40u * 100);

  // Chamber crates integrate 5 samples before and 80 after the time's sample.
  Lists125 chamber;
  chamber.AddWindow(24, ChamberPulse(60, 40));
  Emulate125(chamber);
  EXPECT_EQ(Only<Df125PulseIntegral>(chamber.integrals).nsamples_integral, 60u - 34u);
}

TEST(f125Emulation, TheFlash250AlgorithmMarksItsTimesAndRefusesLateOnes) {
  DTARNParseSettings simple;
  simple.F125_TIME_UPSAMPLE = 0;
  Lists125 l;
  l.AddWindow(50, ChamberPulse(60, 40));
  std::vector<uint16_t> late(200, 100);
  std::fill(late.begin() + 170, late.end(), 300);  // crossing at 169.5 samples: beyond 10000
  l.AddWindow(50, late, 2);
  Emulate125(l, simple);
  ASSERT_EQ(l.times.size(), 2u);
  const auto* first = dynamic_cast<const Df125PulseTime*>(l.times[0]);
  const auto* second = dynamic_cast<const Df125PulseTime*>(l.times[1]);
  EXPECT_EQ(first->quality_factor, 1u);
  EXPECT_GT(first->time, 0u);
  EXPECT_EQ(second->time, 0u);
  EXPECT_EQ(second->quality_factor, 2u);
}

TEST(f125Emulation, ShortWindowsFailOnlyWhenTheyNeedEmulation) {
  Lists125 l;
  l.AddWindow(50, std::vector<uint16_t>(17, 100));
  testing::internal::CaptureStderr();
  try {
    Emulate125(l);
    ADD_FAILURE() << "no exception";
  } catch (const mota::JException& e) {
    EXPECT_STREQ(e.what(),
                 "Too few samples in Df125WindowRawData for pulse time extraction! "
                 "Nsamples_all=17, (Nped_samples+Nsamples)=18");
  }
  testing::internal::GetCapturedStderr();

  // With the firmware's time and pedestal for the channel, nothing is computed.
  Lists125 firmware;
  firmware.AddWindow(50, std::vector<uint16_t>(17, 100));
  firmware.times.push_back(new Df125PulseTime(50, 4, 9, 1, 0, 0, 640));
  firmware.pedestals.push_back(new Df125PulsePedestal(50, 4, 9, 1, 0, 100, 700));
  EXPECT_NO_THROW(Emulate125(firmware));
  EXPECT_EQ(firmware.times.size(), 1u);
  // The firmware's time places the integral: sample 10, from 7 to the window's end.
  EXPECT_EQ(Only<Df125PulseIntegral>(firmware.integrals).nsamples_integral, 10u);
}

}  // namespace
