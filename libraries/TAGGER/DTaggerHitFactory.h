#ifndef TAGGER_DTAGGERHITFACTORY_H
#define TAGGER_DTAGGERHITFACTORY_H

#include <MOTA/JEventLoop.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <initializer_list>
#include <vector>

/// What the hodoscope's and the microscope's hit factories share. Each channel's photon
/// energy is the centre of its band in the run's geometry; the ADC and TDC times are
///   time_fadc = pulse_time * fadc_t_scale - fadc_time_offset + t_base              (ns)
///   time_tdc  = F1 time - tdc_time_offset + t_tdc_base                             (ns)
/// A TDC time joins the last hit of its channel that has an ADC pulse and whose ADC time lies
/// strictly within DELTA_T_ADC_TDC_MAX of it; otherwise it makes a hit of its own, which no
/// later TDC time joins. `brun` sets the ADC scales to 1.1 and 0.0625 ns and the ADC base time
/// to 0, reads the base times, then the per-channel tables until one fails (it then returns
/// UNRECOVERABLE_ERROR and the later tables keep their contents).
///
/// `Derived` names the channel: its hooks are those of DCalibratedHitFactory, with
/// `ClearTables` and `LoadChannelTables` (the five tables, stopping at the first that fails);
/// `Geometry` is the run's geometry type, asked for with the empty tag.
template <class Derived, class Hit, class ADCDigiHit, class TDCDigiHit, class Geometry>
class DTaggerHitFactory : public DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit> {
  using Base = DCalibratedHitFactory<Derived, Hit, ADCDigiHit, TDCDigiHit>;

 public:
  static constexpr int k_good = 1;
  static constexpr int k_bad = 2;
  static constexpr int k_noisy = 3;

  double fadc_a_scale = 0;
  double fadc_t_scale = 0;  ///< ns per ADC time count

  double ADCTimeOf(const Hit& hit) const { return hit.has_fADC ? hit.time_fadc : Base::NaN(); }
  void SetTDCTime(Hit& hit, double T) {
    hit.time_tdc = T;
    hit.t = T;
    hit.has_TDC = true;
  }

 protected:
  DTaggerHitFactory(const char* name, const char* base_time_path, const char* base_time_key,
                    const char* tdc_base_time_key)
      : Base(name),
        base_time_path_(base_time_path),
        base_time_key_(base_time_key),
        tdc_base_time_key_(tdc_base_time_key) {
    this->join_rule.candidates = DJoinRule::Candidates::kWithADCTime;
    this->join_rule.winner = DJoinRule::Winner::kLast;
    this->join_rule.strict = true;
    this->join_rule.reference = DJoinRule::Reference::kADCTime;
  }

  jerror_t init() override {
    Base::init();
    fadc_a_scale = 0;
    fadc_t_scale = 0;
    this->t_base = 0;
    this->t_tdc_base = 0;
    static_cast<Derived&>(*this).ClearTables();
    return NOERROR;
  }
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override {
    this->AnnounceRun(run);
    fadc_a_scale = 1.1;
    fadc_t_scale = 0.0625;
    this->t_base = 0;
    this->LoadKeyValues(loop, base_time_path_,
                        {{base_time_key_, &this->t_base}, {tdc_base_time_key_, &this->t_tdc_base}});
    return static_cast<Derived&>(*this).LoadChannelTables() ? NOERROR : UNRECOVERABLE_ERROR;
  }
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const Geometry*> geometries;
    loop->Get(geometries);
    if (geometries.empty()) return OBJECT_NOT_AVAILABLE;
    geometry_ = geometries.front();
    const jerror_t result = this->MakeHits(loop);
    geometry_ = nullptr;
    return result;
  }

  /// The ADC time of a pulse, ns.
  double FADCTime(uint32_t pulse_time, double offset) const {
    return pulse_time * fadc_t_scale - offset + this->t_base;
  }
  /// Whether a channel's quality code, truncated to an integer, keeps its ADC pulses out.
  static bool Excluded(double quality) {
    const int code = static_cast<int>(quality);
    return code == k_bad || code == k_noisy;
  }

  const Geometry* geometry_ = nullptr;  // the event's, while evnt runs

 private:
  const char* base_time_path_;
  const char* base_time_key_;
  const char* tdc_base_time_key_;
};

#endif
