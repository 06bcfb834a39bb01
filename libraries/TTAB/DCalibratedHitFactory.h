#ifndef TTAB_DCALIBRATEDHITFACTORY_H
#define TTAB_DCALIBRATEDHITFACTORY_H

#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <TTAB/DTTabUtilities.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

/// Stands for the digitised-hit type of a readout a detector does not have.
class DNoDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DNoDigiHit)
};

/// How a detector joins a TDC time T to a hit of the same channel. A hit is a
/// candidate when its reference time (its `t` or its ADC time) lies within
/// DELTA_T_ADC_TDC_MAX of T; of the candidates the first, the last or the
/// closest (the earliest of equally close ones) in output order wins.
struct DJoinRule {
  enum class Candidates { kWithADCTime, kEveryHit };
  enum class Winner { kFirst, kLast, kClosest };
  enum class Reference { kHitTime, kADCTime };

  Candidates candidates = Candidates::kWithADCTime;  ///< kWithADCTime: ADC time finite
  Winner winner = Winner::kClosest;
  bool strict = false;  ///< window |d| < max rather than |d| <= max
  Reference reference = Reference::kHitTime;
};

/// What the ADC pass found of one valid pulse. `pedestal` is the pedestal over
/// the integration window, `integral` the pulse integral less that pedestal.
struct DADCPulse {
  const Df250PulsePedestal* pedestal_record = nullptr;  ///< null when not associated
  const Df250PulseIntegral* integral_record = nullptr;  ///< null when not associated
  double pedestal = 0;                                  ///< ADC counts
  double integral = 0;                                  ///< ADC counts
};

/// One key of a key/value calibration table and the constant it sets.
struct DCalibKey {
  const char* key;
  double* value;
};

class Df125PulseIntegral;
class Df125PulsePedestal;

/// Shared messages and checks of the calibrated-hit factories (not templated).
namespace calibrated_hits {

/// Formats into a buffer of 256 characters, as the factories' messages are.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes `text` and an end of line on std::cerr, then throws it as a JException.
[[noreturn]] void ReportAndThrow(const std::string& text);

/// "Error loading <path> !" on jout.
void ReportUnreadable(const std::string& path);

/// Sets each constant whose key the table holds; "Unable to get <key> from <path> !"
/// on jerr for each one it lacks, which keeps its value.
void TakeKeys(const std::map<std::string, double>& table, const std::string& path,
              std::initializer_list<DCalibKey> keys);

/// The pulse validity test: a pulse whose pedestal record shows a pedestal or a
/// peak of 0 is no pulse; one without a record passes when the detector allows it.
bool PulseIsValid(const Df250PulsePedestal* record, bool accept_without_record);

/// The pedestal over the integration window, ADC counts:
///   P = pedestal_sum * nsamples_integral / nsamples_pedestal
/// None when the record gives no pedestal samples, which leaves P unknown.
std::optional<double> PedestalOverIntegral(const Df250PulseIntegral& record);

/// A usable flash-125 pulse of a wire or strip digitised hit: its pedestal record, and the
/// pedestal over the integration window, ADC counts:
///   P = pedestal * nsamples_integral / nsamples_pedestal  (of the integral record)
struct DF125Pulse {
  const Df125PulsePedestal* pedestal_record;
  double window_pedestal;
};

/// The flash-125 pulse associated with `digihit`. None when either record is missing, when the
/// pedestal record shows a pedestal or a peak of 0 or is the second pulse (pulse_number 1), or
/// when the integral record gives no pedestal samples, which leaves P unknown.
std::optional<DF125Pulse> F125PulseOf(const mota::JObject& digihit);

}  // namespace calibrated_hits

/// The shape of a calibrated-hit factory: flash-250 ADC pulses and F1 TDC hits
/// of one detector become calibrated hits of class `Hit`, with constants that
/// are read again at every run. A member derives from it, names itself, and
/// states only what its detector adds or does differently:
///
///   class DSCHit_factory
///       : public DCalibratedHitFactory<DSCHit_factory, DSCHit, DSCDigiHit, DSCTDCDigiHit> {
///    public:
///     DSCHit_factory() : DCalibratedHitFactory("DSCHit_factory") {
///       join_rule.winner = DJoinRule::Winner::kClosest;
///       accept_without_pedestal_record = false;
///     }
///     // the member's hooks (found by name, they hide the defaults below):
///     void DefineParameters();                                   // defaults, gPARMS keys
///     jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);  // LoadKeyValues, LoadTable
///     DSCHit* MakeADCHit(const DSCDigiHit& digihit, const DADCPulse& pulse);
///     bool SameChannel(const DSCHit& hit, const DSCTDCDigiHit& digihit) const;
///     double ADCTimeOf(const DSCHit& hit) const { return hit.t_fADC; }
///     double TDCOffset(const DSCTDCDigiHit& digihit) const;
///     DSCHit* MakeTDCOnlyHit(const DSCTDCDigiHit& digihit);
///     void SetTDCTime(DSCHit& hit, double T);                    // t_TDC, has_TDC, t
///   };
///
/// What the factory does, and a caller may rely on:
/// - `init` sets t_scale 0.0625 ns, t_base and t_tdc_base 0, then calls
///   `DefineParameters` (use RegisterParameter).
/// - `brun` announces the run once per run number and member class in the
///   process ("In <name>, loading constants..." on jout; the set of runs and
///   its mutex are shared by every instance of the member class), then returns
///   `LoadConstants`.
/// - `evnt` (`MakeHits`) takes the ADC digitised hits and, with a TDC, the
///   event's single DTTabUtilities (the request throws when there is not
///   exactly one: no hit is made), then
///   - ADC pass, in `OrderADCHits` order: pulses failing the validity test are
///     skipped; P comes from the pulse-integral record, else from
///     `PedestalWithoutIntegralRecord` (none skips the pulse); `MakeADCHit`
///     makes the hit (null skips), which is associated with its digitised hit
///     and appended;
///   - TDC pass, in `OrderTDCHits` order: T = `TDCTime` (by default the
///     converter's F1 time - TDCOffset + t_tdc_base), kept when `AcceptTDCTime`;
///     the hit `FindMatch` chooses under `join_rule`, else a new `MakeTDCOnlyHit`
///     (appended); `SetTDCTime` stores T; the TDC digitised hit is associated;
///   - `FinishEvent`.
/// - GetConstant-style look-ups use `CheckIndex` (message on std::cerr, then a
///   JException of the same text) and `Entry`; table fillers use `CheckCount`.
///
/// The hooks a member defines are public (or the member befriends its base),
/// so that the base can call them. A hook that makes a hit and may throw
/// afterwards (a look-up out of range) holds it in a unique_ptr until it
/// returns it; the base owns the hits it is given.
///
/// Everything here belongs to one event loop, except each member class's set of
/// announced runs, read and written under that class's own mutex.
template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit = DNoDigiHit>
class DCalibratedHitFactory : public mota::JFactory<Hit> {
 public:
  static constexpr bool kHasADC = !std::is_same_v<ADCDigiHit, DNoDigiHit>;
  static constexpr bool kHasTDC = !std::is_same_v<TDCDigiHit, DNoDigiHit>;

  explicit DCalibratedHitFactory(const char* factory_name)
      : mota::JFactory<Hit>(""), factory_name_(factory_name) {}

  const char* FactoryName() const { return factory_name_; }

  double a_scale = 0;              ///< energy-like value per gain-corrected ADC count
  double t_scale = 0.0625;         ///< ns per ADC time count (one 64th of the 4 ns sample)
  double t_base = 0;               ///< ns, added to every ADC time
  double t_tdc_base = 0;           ///< ns, added to every TDC time
  double DELTA_T_ADC_TDC_MAX = 0;  ///< ns, joining window
  double ADC_THRESHOLD = 0;        ///< ADC counts, where the member applies one

  /// The join of a TDC time T to a hit for which `same_channel(hit)` holds, under
  /// `join_rule`; null when no hit qualifies (a NaN T never does).
  template <class SameChannel>
  Hit* FindMatchWhere(SameChannel&& same_channel, double T) const;

 protected:
  DJoinRule join_rule;
  /// Whether an ADC digitised hit without a pulse-pedestal record is a pulse.
  bool accept_without_pedestal_record = true;

  jerror_t init() override {
    t_scale = 0.0625;
    t_base = 0;
    t_tdc_base = 0;
    derived().DefineParameters();
    return NOERROR;
  }
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override {
    AnnounceRun(run);
    return derived().LoadConstants(loop, run);
  }
  jerror_t evnt(mota::JEventLoop* loop, int) override { return MakeHits(loop); }
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

  /// The pattern's event: ADC pass, TDC pass, FinishEvent.
  jerror_t MakeHits(mota::JEventLoop* loop);

  // ---- hooks: defaults a member hides with a function of the same name ----
  void DefineParameters() {}
  jerror_t LoadConstants(mota::JEventLoop*, int32_t) { return NOERROR; }
  void OrderADCHits(std::vector<const ADCDigiHit*>&) const {}
  void OrderTDCHits(std::vector<const TDCDigiHit*>&) const {}
  /// P when the pulse has no integral record; none skips the pulse. Default: no subtraction.
  std::optional<double> PedestalWithoutIntegralRecord(const ADCDigiHit&) const { return 0.0; }
  double TDCTime(const DTTabUtilities& converter, const TDCDigiHit& digihit) const {
    return converter.Convert_DigiTimeToNs_F1TDC(&digihit) - derived().TDCOffset(digihit) +
           t_tdc_base;
  }
  bool AcceptTDCTime(double, const TDCDigiHit&) const { return true; }
  Hit* FindMatch(const TDCDigiHit& digihit, double T) const {
    return FindMatchWhere([&](const Hit& hit) { return derived().SameChannel(hit, digihit); }, T);
  }
  void FinishEvent(mota::JEventLoop*) {}

  // ---- building blocks ----
  /// Sets `member` to `default_value` and registers it as `key`, whose value in
  /// force (a user's, or another loop's registration) is written back.
  template <class V>
  void RegisterParameter(const char* key, V& member, const V& default_value,
                         const char* description) {
    member = default_value;
    if (gPARMS) gPARMS->SetDefaultParameter(key, member, description);
  }
  /// "In <name>, loading constants..." once per run number for the member class.
  void AnnounceRun(int32_t run) const;
  /// Reads a key/value table into the constants of `keys` (see calibrated_hits::TakeKeys).
  /// False when the table could not be read ("Error loading <path> !"): every key then missing.
  bool LoadKeyValues(mota::JEventLoop* loop, const std::string& path,
                     std::initializer_list<DCalibKey> keys) const {
    std::map<std::string, double> table;
    const bool loaded = LoadTable(loop, path, table);
    calibrated_hits::TakeKeys(table, path, keys);
    return loaded;
  }
  /// Reads a per-channel list or table; false, with "Error loading <path> !", when
  /// it could not be read, which leaves `table` empty.
  template <class Table>
  bool LoadTable(mota::JEventLoop* loop, const std::string& path, Table& table) const {
    if (!loop->GetCalib(path, table)) return true;
    calibrated_hits::ReportUnreadable(path);
    return false;
  }
  /// Range test of one channel index: outside [low, high] the member's `format`,
  /// given `args`, goes to std::cerr and is thrown as a JException.
  template <class... Args>
  static void CheckIndex(long value, long low, long high, const char* format, Args... args) {
    if (value < low || value > high) ReportRangeError(format, args...);
  }
  /// A table filler's size test: on `found` != `expected` the member's message
  /// is thrown (and first written on std::cerr when `print`).
  template <class... Args>
  static void CheckCount(size_t found, size_t expected, bool print, const char* format,
                         Args... args) {
    if (found == expected) return;
    const std::string text = calibrated_hits::Format(format, args...);
    if (print) calibrated_hits::ReportAndThrow(text);
    throw mota::JException(text);
  }
  /// Entry `index` of a table whose channel passed its range test; a table that
  /// holds fewer entries (one that failed to load is empty) throws.
  template <class Table>
  auto Entry(const Table& table, size_t index) const -> decltype(table[index]) {
    if (index >= table.size()) {
      throw mota::JException(
          calibrated_hits::Format("%s: calibration table holds %zu entries, entry %zu requested",
                                  factory_name_, table.size(), index));
    }
    return table[index];
  }
  /// The energy-like value: a_scale * gain * A.
  double ADCEnergy(double gain, const DADCPulse& pulse) const {
    return a_scale * gain * pulse.integral;
  }
  /// The ADC time, ns: t_scale * pulse_time - offset + t_base.
  double ADCTime(uint32_t pulse_time, double offset_ns) const {
    return t_scale * pulse_time - offset_ns + t_base;
  }
  static double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

 private:
  Derived& derived() { return static_cast<Derived&>(*this); }
  const Derived& derived() const { return static_cast<const Derived&>(*this); }
  template <class... Args>
  [[noreturn]] static void ReportRangeError(const char* format, Args... args) {
    calibrated_hits::ReportAndThrow(calibrated_hits::Format(format, args...));
  }
  void ADCPass(const std::vector<const ADCDigiHit*>& digihits);
  void TDCPass(const DTTabUtilities& converter, std::vector<const TDCDigiHit*> digihits);

  const char* factory_name_;
};

// ----------------------------------------------------------------------------

template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit>
void DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit>::AnnounceRun(int32_t run) const {
  static std::set<int> runs_announced;
  static std::mutex print_mutex;
  bool announce = false;
  {
    std::lock_guard<std::mutex> lock(print_mutex);
    announce = runs_announced.insert(run).second;
  }
  if (announce) jout << "In " << factory_name_ << ", loading constants..." << endMsg;
}

template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit>
template <class SameChannel>
Hit* DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit>::FindMatchWhere(
    SameChannel&& same_channel, double T) const {
  Hit* chosen = nullptr;
  double chosen_distance = 0;
  for (Hit* hit : this->_data) {
    if (!same_channel(*hit)) continue;
    const double adc_time = derived().ADCTimeOf(*hit);
    if (join_rule.candidates == DJoinRule::Candidates::kWithADCTime && !std::isfinite(adc_time))
      continue;
    const double reference = join_rule.reference == DJoinRule::Reference::kHitTime
                                 ? static_cast<double>(hit->t)
                                 : adc_time;
    const double distance = std::fabs(reference - T);
    const bool inside =
        join_rule.strict ? distance < DELTA_T_ADC_TDC_MAX : distance <= DELTA_T_ADC_TDC_MAX;
    if (!inside) continue;
    switch (join_rule.winner) {
      case DJoinRule::Winner::kFirst:
        return hit;
      case DJoinRule::Winner::kLast:
        chosen = hit;
        break;
      case DJoinRule::Winner::kClosest:
        if (!chosen || distance < chosen_distance) {
          chosen = hit;
          chosen_distance = distance;
        }
        break;
    }
  }
  return chosen;
}

template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit>
jerror_t DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit>::MakeHits(
    mota::JEventLoop* loop) {
  std::vector<const ADCDigiHit*> adc_hits;
  if constexpr (kHasADC) {
    loop->Get(adc_hits);
    derived().OrderADCHits(adc_hits);
  }
  const DTTabUtilities* converter = nullptr;
  if constexpr (kHasTDC) loop->GetSingle(converter);
  if constexpr (kHasADC) ADCPass(adc_hits);
  if constexpr (kHasTDC) {
    std::vector<const TDCDigiHit*> tdc_hits;
    loop->Get(tdc_hits);
    TDCPass(*converter, std::move(tdc_hits));
  }
  derived().FinishEvent(loop);
  return NOERROR;
}

template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit>
void DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit>::ADCPass(
    const std::vector<const ADCDigiHit*>& digihits) {
  for (const ADCDigiHit* digihit : digihits) {
    DADCPulse pulse;
    digihit->GetSingle(pulse.pedestal_record);
    if (!calibrated_hits::PulseIsValid(pulse.pedestal_record, accept_without_pedestal_record))
      continue;
    digihit->GetSingle(pulse.integral_record);
    std::optional<double> pedestal;
    if (pulse.integral_record)
      pedestal = calibrated_hits::PedestalOverIntegral(*pulse.integral_record);
    if (!pedestal) {
      pulse.integral_record = nullptr;
      pedestal = derived().PedestalWithoutIntegralRecord(*digihit);
    }
    if (!pedestal) continue;
    pulse.pedestal = *pedestal;
    pulse.integral = digihit->pulse_integral - pulse.pedestal;
    Hit* hit = derived().MakeADCHit(*digihit, pulse);
    if (!hit) continue;
    hit->AddAssociatedObject(digihit);
    this->_data.push_back(hit);
  }
}

template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit>
void DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit>::TDCPass(
    const DTTabUtilities& converter, std::vector<const TDCDigiHit*> digihits) {
  derived().OrderTDCHits(digihits);
  for (const TDCDigiHit* digihit : digihits) {
    const double T = derived().TDCTime(converter, *digihit);
    if (!derived().AcceptTDCTime(T, *digihit)) continue;
    Hit* hit = nullptr;
    if constexpr (kHasADC) hit = derived().FindMatch(*digihit, T);
    if (!hit) {
      hit = derived().MakeTDCOnlyHit(*digihit);
      this->_data.push_back(hit);
    }
    derived().SetTDCTime(*hit, T);
    hit->AddAssociatedObject(digihit);
  }
}

#endif
