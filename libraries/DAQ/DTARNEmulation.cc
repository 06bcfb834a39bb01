#include <DAQ/DTARNEmulation.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <DAQ/TARNDebug.h>
#include <MOTA/JStreamLog.h>

#include <algorithm>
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
    TARNExitOnContradiction();
  }
  return true;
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

template <class T>
T* Emulated(const Df250WindowRawData& window) {
  T* obj = new T(window.rocid, window.slot, window.channel, window.itrigger);
  obj->pulse_number = 0;
  obj->emulated = true;
  obj->AddAssociatedObject(&window);
  return obj;
}

}  // namespace

void DTARNEmulation::EmulateDf250PulseTime(std::vector<mota::JObject*>& wrd_objs,
                                           std::vector<mota::JObject*>& pt_objs,
                                           std::vector<mota::JObject*>& pp_objs,
                                           std::vector<DDAQAddress*>* hit_objs) const {
  if (Verbose(3)) tarnout << " Entering  EmulateDf250PulseTime ..." << std::endl;
  const Mode pt_mode = settings_.F250_PT_EMULATION_MODE;
  const Mode pp_mode = settings_.F250_PP_EMULATION_MODE;
  if (pt_mode == DTARNParseSettings::kEmulationAlways) {
    PurgeFirmwareObjects<Df250PulseTime>(pt_objs, hit_objs);
  }
  if (pp_mode == DTARNParseSettings::kEmulationAlways) {
    PurgeFirmwareObjects<Df250PulsePedestal>(pp_objs, hit_objs);
  }

  for (std::size_t i = 0; i < wrd_objs.size(); ++i) {
    const auto* window = dynamic_cast<const Df250WindowRawData*>(wrd_objs[i]);
    if (!window) continue;
    const bool emulate_time =
        ToEmulate<Df250PulseTime>(pt_mode, pt_objs, *window, "PulseTime: rocid=");
    const bool emulate_pedestal =
        ToEmulate<Df250PulsePedestal>(pp_mode, pp_objs, *window, "PulsePedestal: rocid=");
    if (!emulate_time && !emulate_pedestal) continue;

    const std::vector<uint16_t>& s = window->samples;
    const uint32_t nsped = settings_.F250_NSPED;
    // A window too short for its pedestal has no defined result.
    if (s.empty() || nsped == 0 || s.size() < nsped) continue;
    const WindowStatistics stats = StatisticsOf(s, settings_.F250_THRESHOLD);
    if (stats.max - stats.min < settings_.F250_EMULATION_MIN_SWING) {
      if (Verbose(4)) {
        tarnout << " EmulateDf250PulseIntergral: object " << i << " max - min < "
                << settings_.F250_EMULATION_MIN_SWING << std::endl;
      }
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(s.size());
    const uint32_t over = FirstSampleOver(s, stats.threshold, kNoCrossing);
    if (over != kNoCrossing && Verbose(4)) {
      tarnout << " EmulateDf250PulseTime: object " << i << " found value over " << stats.threshold
              << " at samp " << over << " with value " << s[over] << std::endl;
    }

    uint32_t VMIN = 0;
    for (uint32_t c = 0; c < nsped; ++c)
      VMIN += s[c];
    VMIN /= nsped;
    uint32_t VPEAK = 0;
    uint32_t VMID = 0;
    uint32_t mid_sample = 0;
    uint32_t VN1 = 0;
    uint32_t VN2 = 0;
    double time_fraction = 0;
    if (over != 0 && VMIN <= stats.threshold) {
      if (over < n) {
        VPEAK = s[over];
        for (uint32_t c = over + 1; c < n && s[c] > VPEAK; ++c)
          VPEAK = s[c];
      }
      VMID = (VMIN + VPEAK) / 2;
      for (uint32_t o = 1; o < n; ++o) {
        if (s[o] > VMID) {
          mid_sample = o - 1;
          VN1 = s[o - 1];
          VN2 = s[o];
          break;
        }
      }
      // The crossing of VMID between two samples; a first sample already above
      // VMID gives no position within the window and the time stays 0.
      if (VN2 > VN1 && VN1 <= VMID) {
        time_fraction = mid_sample + static_cast<double>(VMID - VN1) / (VN2 - VN1);
      }
    }
    const uint32_t time = static_cast<uint32_t>(64 * time_fraction);
    if (Verbose(4)) {
      tarnout << " EmulateDf250PulseTime: object " << i << " VMIN=" << VMIN << " VPEAK=" << VPEAK
              << " VMID=" << VMID << " mid_sample=" << mid_sample << " VN1=" << VN1
              << " VN2=" << VN2 << " time_fraction=" << time_fraction << " time=" << time
              << " sample_over=" << static_cast<int32_t>(over) << std::endl;
    }
    if (emulate_time) {
      Df250PulseTime* pt = Emulated<Df250PulseTime>(*window);
      pt->time = time;
      pt->quality_factor = 0;
      pt_objs.push_back(pt);
    }
    if (emulate_pedestal) {
      Df250PulsePedestal* pp = Emulated<Df250PulsePedestal>(*window);
      pp->pedestal = VMIN;
      pp->pulse_peak = VPEAK;
      pp_objs.push_back(pp);
    }
  }
  if (Verbose(3)) tarnout << " Leaving  EmulateDf250PulseTime" << std::endl;
}

void DTARNEmulation::EmulateDf250PulseIntegral(std::vector<mota::JObject*>& wrd_objs,
                                               std::vector<mota::JObject*>& pi_objs,
                                               std::vector<DDAQAddress*>* hit_objs) const {
  if (Verbose(3)) tarnout << " Entering  EmulateDf250PulseIntegral ..." << std::endl;
  const Mode mode = settings_.F250_PI_EMULATION_MODE;
  if (mode == DTARNParseSettings::kEmulationAlways) {
    PurgeFirmwareObjects<Df250PulseIntegral>(pi_objs, hit_objs);
  }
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
