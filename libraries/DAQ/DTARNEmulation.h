#ifndef DAQ_DTARNEMULATION_H
#define DAQ_DTARNEMULATION_H

#include <DAQ/DDAQAddress.h>
#include <DAQ/DTARNParseSettings.h>
#include <MOTA/JObject.h>

#include <iosfwd>
#include <vector>

/// Computes the flash ADCs' pulse results from their raw sample windows, for
/// modules that sent samples instead of (or besides) their firmware results.
/// Each emulated object takes its window's address, has pulse number 0, is
/// marked `emulated` and holds its window as associated object.
///
/// Per kind of result the mode decides: `kEmulationAlways` replaces the
/// firmware's objects of that kind (they are deleted, and taken out of the
/// event's hit list and of the associations of their partners);
/// `kEmulationAuto` emulates a window only when no object of that kind exists
/// for its channel and trigger; `kEmulationNone` emulates nothing of that kind.
/// Meeting an object emulated before for the same channel and trigger ends the
/// process with status -1: the event was emulated twice. A window is examined
/// only when some kind is to be emulated for it.
class DTARNEmulation {
 public:
  DTARNEmulation(const DTARNParseSettings& settings, std::ostream& tarnout)
      : settings_(settings), tarnout(tarnout) {}

  /// Pulse times and pedestals of the `Df250WindowRawData` objects in
  /// `wrd_objs`, appended to `pt_objs` and `pp_objs`. `hit_objs`, when given,
  /// is the event's hit list, from which purged firmware objects are removed too.
  void EmulateDf250PulseTime(std::vector<mota::JObject*>& wrd_objs,
                             std::vector<mota::JObject*>& pt_objs,
                             std::vector<mota::JObject*>& pp_objs,
                             std::vector<DDAQAddress*>* hit_objs = nullptr) const;
  /// Pulse integrals of the windows, appended to `pi_objs`.
  void EmulateDf250PulseIntegral(std::vector<mota::JObject*>& wrd_objs,
                                 std::vector<mota::JObject*>& pi_objs,
                                 std::vector<DDAQAddress*>* hit_objs = nullptr) const;

  /// Pulse times and pedestals of the `Df125WindowRawData` objects, by the
  /// chamber firmware algorithm (`F125_TIME_UPSAMPLE` set) or by the flash-250's;
  /// then every pulse time is linked with the pedestals of its pulse. A window
  /// of fewer than 18 samples that needs emulation throws `mota::JException`.
  void EmulateDf125PulseTime(std::vector<mota::JObject*>& wrd_objs,
                             std::vector<mota::JObject*>& pt_objs,
                             std::vector<mota::JObject*>& pp_objs,
                             std::vector<DDAQAddress*>* hit_objs = nullptr) const;
  /// Pulse integrals summed around the sample of each window's pulse time (of
  /// the same channel and trigger in `pt_objs`), appended to `pi_objs`.
  void EmulateDf125PulseIntegral(std::vector<mota::JObject*>& wrd_objs,
                                 std::vector<mota::JObject*>& pi_objs,
                                 std::vector<mota::JObject*>& pt_objs,
                                 std::vector<DDAQAddress*>* hit_objs = nullptr) const;

 private:
  bool Verbose(int level) const { return settings_.VERBOSE > level; }

  const DTARNParseSettings settings_;
  std::ostream& tarnout;
};

#endif
