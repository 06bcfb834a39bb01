#include <DAQ/DLinkAssociations.h>
#include <DAQ/DTARNEmulation.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df125WindowRawData.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <DAQ/TARNDebug.h>
#include <DAQ/fa125algo.h>
#include <MOTA/JException.h>
#include <MOTA/JStreamLog.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

using Mode = DTARNParseSettings::EmulationModeType;
constexpr uint32_t kNoCrossing = static_cast<uint32_t>(-1000);
constexpr const char* kMaintainers = "the raw-data maintainers (libraries/DAQ)";

/// Deletes the firmware-made objects of `list` and keeps the emulated ones, in
/// order. A deleted object is first taken out of the event's hit list and of
/// the associations of every object it is linked with, so nothing keeps a
/// pointer to it.
template <class T>
void PurgeFirmwareObjects(std::vector<mota::JObject*>& list, std::vector<DDAQAddress*>* hit_objs) {
  std::vector<mota::JObject*> kept;
  for (mota::JObject* obj : list) {
    const T* typed = dynamic_cast<const T*>(obj);
    if (typed && typed->emulated) {
      kept.push_back(obj);
      continue;
    }
    for (const auto& assoc : obj->GetAssociatedObjects()) {
      const_cast<mota::JObject*>(assoc.object)->RemoveAssociatedObject(obj);
    }
    if (hit_objs) {
      hit_objs->erase(std::remove(hit_objs->begin(), hit_objs->end(), obj), hit_objs->end());
    }
    delete obj;
  }
  list.swap(kept);
}

/// In mode 1 a list keeps only emulated objects.
template <class T>
void PurgeIfAlways(Mode mode, std::vector<mota::JObject*>& list,
                   std::vector<DDAQAddress*>* hit_objs) {
  if (mode == DTARNParseSettings::kEmulationAlways) PurgeFirmwareObjects<T>(list, hit_objs);
}

/// Whether a kind is emulated for `window`: always in mode 1, never in mode 0,
/// and in mode 2 only when its list holds nothing for the window's channel and
/// trigger. An emulated object found there means the event was emulated twice.
template <class T>
bool ToEmulate(Mode mode, const std::vector<mota::JObject*>& list, const DDAQAddress& window,
               const char* kind) {
  if (mode == DTARNParseSettings::kEmulationAlways) return true;
  if (mode != DTARNParseSettings::kEmulationAuto) return false;
  for (const mota::JObject* obj : list) {
    const T* typed = dynamic_cast<const T*>(obj);
    if (!typed || !(*typed == window)) continue;
    if (!typed->emulated) return false;
    jerr << "Emulating channel that already has emulated objects!" << std::endl;
    jerr << "This likely means there is a bug in JEventSource_TARN" << std::endl;
    jerr << kind << typed->rocid << " slot=" << typed->slot << " channel=" << typed->channel
         << std::endl;
    jerr << "please report error to " << kMaintainers << std::endl;
    TARNThrowContradiction("a channel to emulate already holds emulated pulses");
  }
  return true;
}

/// The pulse-time pass of both flash ADCs: after the purge that mode 1 asks for,
/// calls `emulate(index, window, emulate_time, emulate_pedestal)` for each raw
/// window whose pulse time or pedestal (or both) is to be emulated.
template <class Window, class PT, class PP, class Emulate>
void ForEachWindowToTime(Mode pt_mode, Mode pp_mode, const std::vector<mota::JObject*>& wrd_objs,
                         std::vector<mota::JObject*>& pt_objs, std::vector<mota::JObject*>& pp_objs,
                         std::vector<DDAQAddress*>* hit_objs, Emulate&& emulate) {
  PurgeIfAlways<PT>(pt_mode, pt_objs, hit_objs);
  PurgeIfAlways<PP>(pp_mode, pp_objs, hit_objs);
  for (std::size_t i = 0; i < wrd_objs.size(); ++i) {
    const auto* window = dynamic_cast<const Window*>(wrd_objs[i]);
    if (!window) continue;
    const bool emulate_time = ToEmulate<PT>(pt_mode, pt_objs, *window, "PulseTime: rocid=");
    const bool emulate_pedestal = ToEmulate<PP>(pp_mode, pp_objs, *window, "PulsePedestal: rocid=");
    // A window whose results the firmware sent needs no samples at all.
    if (emulate_time || emulate_pedestal) emulate(i, *window, emulate_time, emulate_pedestal);
  }
}

/// Minimum, maximum and pulse threshold of one window.
struct WindowStatistics {
  uint32_t min = 0;
  uint32_t max = 0;
  uint32_t threshold = 0;
  bool midpoint_threshold = false;  ///< the set threshold was replaced by (min + max) / 2
};

/// The threshold stays the set one unless the window lies within 5 counts
/// above it or does not reach 5 counts beyond it (unsigned arithmetic, as the
/// firmware's); then it is the middle of the window's range.
WindowStatistics StatisticsOf(const std::vector<uint16_t>& s, uint32_t set_threshold) {
  WindowStatistics w;
  const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
  w.min = *lo;
  w.max = *hi;
  w.threshold = set_threshold;
  if (w.min >= set_threshold - 5 || set_threshold + 5 >= w.max) {
    w.threshold = (w.min + w.max) / 2;
    w.midpoint_threshold = true;
  }
  return w;
}

/// The first sample strictly above `threshold`, or `none`.
uint32_t FirstSampleOver(const std::vector<uint16_t>& s, uint32_t threshold, uint32_t none) {
  for (uint32_t i = 0; i < s.size(); ++i) {
    if (s[i] > threshold) return i;
  }
  return none;
}

template <class T, class Window>
T* Emulated(const Window& window) {
  T* obj = new T(window.rocid, window.slot, window.channel, window.itrigger);
  obj->pulse_number = 0;
  obj->emulated = true;
  obj->AddAssociatedObject(&window);
  return obj;
}

/// The mean of the first `n` samples, rounded down.
uint32_t MeanOfFirst(const std::vector<uint16_t>& s, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t c = 0; c < n; ++c)
    sum += s[c];
  return sum / n;
}

/// The flash-250 firmware's pulse time: the crossing of VMID, halfway between
/// the pedestal VMIN and the top VPEAK of the rise that starts at the first
/// sample above the threshold, interpolated linearly between two samples.
struct SimpleTime {
  uint32_t over = kNoCrossing;  ///< first sample above the threshold
  uint32_t VPEAK = 0, VMID = 0, mid_sample = 0, VN1 = 0, VN2 = 0;
  double time_fraction = 0;
  uint32_t time = 0;  ///< 1/64 of a sample
};

SimpleTime SimplePulseTime(const std::vector<uint16_t>& s, const WindowStatistics& stats,
                           uint32_t VMIN) {
  SimpleTime t;
  const uint32_t n = static_cast<uint32_t>(s.size());
  t.over = FirstSampleOver(s, stats.threshold, kNoCrossing);
  if (t.over != 0 && VMIN <= stats.threshold) {
    if (t.over < n) {
      t.VPEAK = s[t.over];
      for (uint32_t c = t.over + 1; c < n && s[c] > t.VPEAK; ++c)
        t.VPEAK = s[c];
    }
    t.VMID = (VMIN + t.VPEAK) / 2;
    for (uint32_t o = 1; o < n; ++o) {
      if (s[o] > t.VMID) {
        t.mid_sample = o - 1;
        t.VN1 = s[o - 1];
        t.VN2 = s[o];
        break;
      }
    }
    // A first sample already above VMID gives no position within the window: time 0.
    if (t.VN2 > t.VN1 && t.VN1 <= t.VMID) {
      t.time_fraction = t.mid_sample + static_cast<double>(t.VMID - t.VN1) / (t.VN2 - t.VN1);
    }
  }
  t.time = static_cast<uint32_t>(64 * t.time_fraction);
  return t;
}

void ReportSimpleTime(std::ostream& tarnout, const char* operation, std::size_t i,
                      const std::vector<uint16_t>& s, const WindowStatistics& stats,
                      const SimpleTime& t, uint32_t VMIN) {
  if (t.over != kNoCrossing) {
    tarnout << " " << operation << ": object " << i << " found value over " << stats.threshold
            << " at samp " << t.over << " with value " << s[t.over] << std::endl;
  }
  tarnout << " " << operation << ": object " << i << " VMIN=" << VMIN << " VPEAK=" << t.VPEAK
          << " VMID=" << t.VMID << " mid_sample=" << t.mid_sample << " VN1=" << t.VN1
          << " VN2=" << t.VN2 << " time_fraction=" << t.time_fraction << " time=" << t.time
          << " sample_over=" << static_cast<int32_t>(t.over) << std::endl;
}

}  // namespace

void DTARNEmulation::EmulateDf250PulseTime(std::vector<mota::JObject*>& wrd_objs,
                                           std::vector<mota::JObject*>& pt_objs,
                                           std::vector<mota::JObject*>& pp_objs,
                                           std::vector<DDAQAddress*>* hit_objs) const {
  if (Verbose(3)) tarnout << " Entering  EmulateDf250PulseTime ..." << std::endl;
  ForEachWindowToTime<Df250WindowRawData, Df250PulseTime, Df250PulsePedestal>(
      settings_.F250_PT_EMULATION_MODE, settings_.F250_PP_EMULATION_MODE, wrd_objs, pt_objs,
      pp_objs, hit_objs,
      [&](std::size_t i, const Df250WindowRawData& window, bool emulate_time,
          bool emulate_pedestal) {
        const std::vector<uint16_t>& s = window.samples;
        const uint32_t nsped = settings_.F250_NSPED;
        // A window too short for its pedestal has no defined result.
        if (s.empty() || nsped == 0 || s.size() < nsped) return;
        const WindowStatistics stats = StatisticsOf(s, settings_.F250_THRESHOLD);
        if (stats.max - stats.min < settings_.F250_EMULATION_MIN_SWING) {
          if (Verbose(4)) {
            tarnout << " EmulateDf250PulseIntergral: object " << i << " max - min < "
                    << settings_.F250_EMULATION_MIN_SWING << std::endl;
          }
          return;
        }
        const uint32_t VMIN = MeanOfFirst(s, nsped);
        const SimpleTime t = SimplePulseTime(s, stats, VMIN);
        if (Verbose(4)) ReportSimpleTime(tarnout, "EmulateDf250PulseTime", i, s, stats, t, VMIN);
        if (emulate_time) {
          Df250PulseTime* pt = Emulated<Df250PulseTime>(window);
          pt->time = t.time;
          pt->quality_factor = 0;
          pt_objs.push_back(pt);
        }
        if (emulate_pedestal) {
          Df250PulsePedestal* pp = Emulated<Df250PulsePedestal>(window);
          pp->pedestal = VMIN;
          pp->pulse_peak = t.VPEAK;
          pp_objs.push_back(pp);
        }
      });
  if (Verbose(3)) tarnout << " Leaving  EmulateDf250PulseTime" << std::endl;
}

void DTARNEmulation::EmulateDf250PulseIntegral(std::vector<mota::JObject*>& wrd_objs,
                                               std::vector<mota::JObject*>& pi_objs,
                                               std::vector<DDAQAddress*>* hit_objs) const {
  if (Verbose(3)) tarnout << " Entering  EmulateDf250PulseIntegral ..." << std::endl;
  const Mode mode = settings_.F250_PI_EMULATION_MODE;
  PurgeIfAlways<Df250PulseIntegral>(mode, pi_objs, hit_objs);
  for (std::size_t i = 0; i < wrd_objs.size(); ++i) {
    const auto* window = dynamic_cast<const Df250WindowRawData*>(wrd_objs[i]);
    if (!window) continue;
    if (!ToEmulate<Df250PulseIntegral>(mode, pi_objs, *window, "PulseIntegral250: rocid="))
      continue;
    const std::vector<uint16_t>& s = window->samples;
    if (s.empty()) continue;
    const WindowStatistics stats = StatisticsOf(s, settings_.F250_THRESHOLD);
    if (stats.max - stats.min < settings_.F250_EMULATION_MIN_SWING) {
      if (Verbose(4)) {
        tarnout << " EmulateDf250PulseIntergral: object " << i << " max - min < "
                << settings_.F250_EMULATION_MIN_SWING << std::endl;
      }
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(s.size());
    uint32_t over = 0;
    for (uint32_t c = 0; c < n; ++c) {
      if (Verbose(5)) tarnout << c << "  " << s[c] << "  " << stats.threshold << std::endl;
      if (s[c] > stats.threshold) {
        over = c;
        if (Verbose(4)) {
          tarnout << " EmulateDf250PulseIntegral: object " << i << "  found value over "
                  << stats.threshold << " at samp " << c << " with value " << s[c] << std::endl;
        }
        break;
      }
    }
    const uint32_t start = over >= settings_.F250_NSB ? over - settings_.F250_NSB : 0;
    const uint32_t end = std::min(over + settings_.F250_NSA, n);
    uint32_t integral = 0;
    for (uint32_t c = start; c < end; ++c)
      integral += s[c];
    const uint32_t nsamples = start < end ? end - start : 0;
    if (integral < settings_.F250_SPARSIFICATION_THRESHOLD) continue;
    Df250PulseIntegral* pi = Emulated<Df250PulseIntegral>(*window);
    pi->integral = integral;
    pi->nsamples_integral = nsamples;
    // Each window's quality says whether its own threshold had to be replaced.
    pi->quality_factor = stats.midpoint_threshold ? 1 : 0;
    pi->pedestal = 0;
    pi->nsamples_pedestal = 1;
    pi_objs.push_back(pi);
  }
  if (Verbose(3)) tarnout << " Leaving  EmulateDf250PulseIntegral" << std::endl;
}

namespace {

/// Fewest samples a flash-125 window needs for a pulse time.
constexpr std::size_t kMinF125Samples = 18;
/// Pulse times beyond this (156.25 samples) are not positions in a window.
constexpr uint32_t kMaxF125Time = 10000;

bool IsChamberCrate(uint32_t rocid) {
  return rocid >= 24 && rocid <= 28;
}

}  // namespace

void DTARNEmulation::EmulateDf125PulseTime(std::vector<mota::JObject*>& wrd_objs,
                                           std::vector<mota::JObject*>& pt_objs,
                                           std::vector<mota::JObject*>& pp_objs,
                                           std::vector<DDAQAddress*>* hit_objs) const {
  if (Verbose(3)) tarnout << " Entering  EmulateDf125PulseTime ..." << std::endl;
  ForEachWindowToTime<Df125WindowRawData, Df125PulseTime, Df125PulsePedestal>(
      settings_.F125_PT_EMULATION_MODE, settings_.F125_PP_EMULATION_MODE, wrd_objs, pt_objs,
      pp_objs, hit_objs,
      [&](std::size_t j, const Df125WindowRawData& window, bool emulate_time,
          bool emulate_pedestal) {
        const std::vector<uint16_t>& s = window.samples;
        if (s.size() < kMinF125Samples) {
          char text[256];
          std::snprintf(text, sizeof(text),
                        "Too few samples in Df125WindowRawData for pulse time extraction! "
                        "Nsamples_all=%d, (Nped_samples+Nsamples)=%d",
                        static_cast<int>(s.size()), static_cast<int>(kMinF125Samples));
          jerr << text << std::endl;
          throw mota::JException(text);
        }

        uint32_t time = 0;
        uint32_t quality_factor = 0;
        uint32_t overflows = 0;
        uint32_t pedestal = 0;
        uint32_t pulse_peak = 0;
        if (settings_.F125_TIME_UPSAMPLE != 0) {
          fa125_algos_data_t fit{};
          fa125_algos(static_cast<int>(window.rocid), s, fit);
          if (fit.maxamp == 0) return;  // no hit
          // Tenths of a sample to 1/64 of a sample.
          time = static_cast<uint32_t>(fit.time) * 64 / 10;
          quality_factor = static_cast<uint32_t>(fit.q_code);
          overflows = static_cast<uint32_t>(fit.overflows);
          pedestal = static_cast<uint32_t>(fit.pedestal);
          pulse_peak = static_cast<uint32_t>(fit.maxamp);
        } else {
          const WindowStatistics stats = StatisticsOf(s, settings_.F125_THRESHOLD);
          if (stats.max - stats.min < settings_.F125_EMULATION_MIN_SWING) {
            if (Verbose(4)) {
              tarnout << " EmulateDf125PulseTime: object " << j << " max - min < "
                      << settings_.F125_EMULATION_MIN_SWING << std::endl;
            }
            return;
          }
          // This firmware averages four samples into its pedestal.
          const uint32_t VMIN = MeanOfFirst(s, 4);
          const SimpleTime t = SimplePulseTime(s, stats, VMIN);
          if (Verbose(4)) ReportSimpleTime(tarnout, "EmulateDf125PulseTime", j, s, stats, t, VMIN);
          time = t.time;
          quality_factor = 1;
          pedestal = VMIN;
          pulse_peak = t.VPEAK;
        }
        if (emulate_time) {
          Df125PulseTime* pt = Emulated<Df125PulseTime>(window);
          pt->time = time;
          pt->quality_factor = quality_factor;
          pt->overflows = overflows;
          if (pt->time > kMaxF125Time) {
            pt->time = 0;
            pt->quality_factor = 2;
          }
          pt_objs.push_back(pt);
        }
        if (emulate_pedestal) {
          Df125PulsePedestal* pp = Emulated<Df125PulsePedestal>(window);
          pp->pedestal = pedestal;
          pp->pulse_peak = pulse_peak;
          pp_objs.push_back(pp);
        }
      });

  std::vector<Df125PulseTime*> times;
  std::vector<Df125PulsePedestal*> pedestals;
  CopyContainerElementsWithCast(pt_objs, times);
  CopyContainerElementsWithCast(pp_objs, pedestals);
  LinkAssociationsWithPulseNumber(times, pedestals);
  if (Verbose(3)) tarnout << " Leaving  EmulateDf125PulseTime" << std::endl;
}

void DTARNEmulation::EmulateDf125PulseIntegral(std::vector<mota::JObject*>& wrd_objs,
                                               std::vector<mota::JObject*>& pi_objs,
                                               std::vector<mota::JObject*>& pt_objs,
                                               std::vector<DDAQAddress*>* hit_objs) const {
  if (Verbose(3)) tarnout << " Entering  EmulateDf125PulseIntegral ..." << std::endl;
  const Mode mode = settings_.F125_PI_EMULATION_MODE;
  PurgeIfAlways<Df125PulseIntegral>(mode, pi_objs, hit_objs);
  for (mota::JObject* obj : wrd_objs) {
    const auto* window = dynamic_cast<const Df125WindowRawData*>(obj);
    if (!window) continue;
    if (!ToEmulate<Df125PulseIntegral>(mode, pi_objs, *window, "PulseIntegral125: rocid=")) {
      continue;
    }
    // The pulse time of the window's own channel and trigger, firmware-made or emulated.
    const Df125PulseTime* pulse_time = nullptr;
    for (const mota::JObject* candidate : pt_objs) {
      const auto* t = dynamic_cast<const Df125PulseTime*>(candidate);
      if (t && *t == *window) {
        pulse_time = t;
        break;
      }
    }
    const bool chamber = IsChamberCrate(window->rocid);
    const uint32_t NSA = chamber ? settings_.F125_NSA_CDC : settings_.F125_NSA;
    const uint32_t NSB = chamber ? settings_.F125_NSB_CDC : settings_.F125_NSB;
    const std::vector<uint16_t>& s = window->samples;
    const uint32_t n = static_cast<uint32_t>(s.size());
    const uint32_t BinTC = pulse_time ? pulse_time->time / 64 : 0;
    const uint32_t StartSample = BinTC >= NSB ? BinTC - NSB : 0;
    const uint32_t EndSample = std::min(BinTC + NSA, n);
    uint32_t signalsum = 0;
    for (uint32_t c = StartSample; c < EndSample; ++c)
      signalsum += s[c];
    const uint32_t nsamples_used = StartSample < EndSample ? EndSample - StartSample : 0;
    if (signalsum < settings_.F125_SPARSIFICATION_THRESHOLD) continue;
    Df125PulseIntegral* pi = Emulated<Df125PulseIntegral>(*window);
    pi->integral = signalsum;
    pi->nsamples_integral = nsamples_used;
    pi->quality_factor = 0;
    pi->pedestal = 0;
    pi->nsamples_pedestal = 1;
    pi_objs.push_back(pi);
  }
  if (Verbose(3)) tarnout << " Leaving  EmulateDf125PulseIntegral" << std::endl;
}
