#include <DAQ/DLinkAssociations.h>
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/DWordCursor.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df125TriggerTime.h>
#include <DAQ/Df125WindowRawData.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseRawData.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250TriggerTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <DAQ/Df250WindowSum.h>

#include <ostream>

namespace {

/// Flash-250 data types: bits 30-27 of a type-defining word.
enum F250Type : uint32_t {
  kBlockHeader = 0,
  kBlockTrailer = 1,
  kEventHeader = 2,
  kTriggerTime = 3,
  kWindowRawData = 4,
  kWindowSum = 5,
  kPulseRawData = 6,
  kPulseIntegral = 7,
  kPulseTime = 8,
  kStreamingRawData = 9,
  kPulsePedestal = 10,
  kEventTrailer = 13,
  kDataNotValid = 14,
  kFiller = 15
};

/// Bits [shift, shift + width) of `w`.
constexpr uint32_t Bits(uint32_t w, int shift, uint32_t mask) {
  return (w >> shift) & mask;
}

/// Most samples a pulse raw data record may hold.
constexpr uint32_t kMaxPulseSamples = 1000;

/// The two 13-bit samples of a sample word, the first in the upper half; a
/// sample flagged not valid is 0. Bit 12 of a sample is its overflow bit.
struct SamplePair {
  explicit SamplePair(uint32_t w)
      : invalid_1((w >> 29) & 1),
        invalid_2((w >> 13) & 1),
        sample_1(invalid_1 ? 0 : Bits(w, 16, 0x1FFF)),
        sample_2(invalid_2 ? 0 : (w & 0x1FFF)) {}
  bool invalid_1;
  bool invalid_2;
  uint16_t sample_1;
  uint16_t sample_2;
};

template <class Raw>
void Store(Raw& raw, uint16_t sample, bool invalid) {
  raw.samples.push_back(sample);
  raw.invalid_samples = raw.invalid_samples || invalid;
  raw.overflow = raw.overflow || ((sample >> 12) & 1);
}

/// Hands `obj` to the current record, or drops it when there is none.
template <class T>
void Keep(DTARNObjList* objs, std::unique_ptr<T> obj) {
  if (objs) objs->hit_objs.push_back(obj.release());
}

uintptr_t Address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

/// The records of one block's triggers, opened by the block's event headers.
/// A header that repeats the last trigger number adds to the current record;
/// with disentangling off the whole block is one record.
class TriggerRecords {
 public:
  TriggerRecords(bool disentangle, DTARNObjLists& events)
      : disentangle_(disentangle), events_(events) {}

  DTARNObjList* current() const { return current_.get(); }
  uint32_t last_itrigger() const { return last_itrigger_; }

  void OnEventHeader(uint32_t itrigger) {
    if (itrigger == last_itrigger_ && current_) return;
    if (disentangle_) {
      if (current_) events_.push_back(std::move(current_));
      current_ = std::make_unique<DTARNObjList>();
    } else if (!current_) {
      current_ = std::make_unique<DTARNObjList>();
    }
    last_itrigger_ = itrigger;
  }
  /// Hands the last record over at the end of the block.
  void Finish() {
    if (current_) events_.push_back(std::move(current_));
  }

 private:
  bool disentangle_;
  DTARNObjLists& events_;
  std::unique_ptr<DTARNObjList> current_;
  uint32_t last_itrigger_ = 0xFFFFFFFE;  // never equal to the first header's number
};

/// A trigger time: bits 23-0 of its word, and the bits from 24 up in an
/// optional continuation word, in 64-bit arithmetic.
uint64_t ReadTriggerTime(uint32_t w, DWordCursor& cursor) {
  uint64_t t = w & 0xFFFFFF;
  uint32_t high = 0;
  if (cursor.TakeContinuation(high)) t += static_cast<uint64_t>(high) << 24;
  return t;
}

/// The sample words of a window of `window_width` samples, both flash ADCs
/// alike: at most ceil(width / 2) continuation words; the second half of the
/// window's last word is padding when flagged not valid.
template <class Raw>
void ReadWindowSamples(Raw& raw, uint32_t window_width, DWordCursor& cursor) {
  uint32_t isample = 0;
  uint32_t word = 0;
  while (isample < window_width && cursor.TakeContinuation(word)) {
    const SamplePair pair(word);
    Store(raw, pair.sample_1, pair.invalid_1);
    isample += 2;
    if (isample >= window_width && pair.invalid_2) break;
    Store(raw, pair.sample_2, pair.invalid_2);
  }
}

void LinkF250Objects(DTARNObjList& objs) {
  DTypedLists<Df250TriggerTime, Df250WindowRawData, Df250WindowSum, Df250PulseRawData,
              Df250PulseIntegral, Df250PulseTime, Df250PulsePedestal>
      of(objs.hit_objs);
  auto& trigger_times = of.Of<Df250TriggerTime>();
  auto& window_raw = of.Of<Df250WindowRawData>();
  auto& window_sums = of.Of<Df250WindowSum>();
  auto& pulse_raw = of.Of<Df250PulseRawData>();
  auto& integrals = of.Of<Df250PulseIntegral>();
  auto& times = of.Of<Df250PulseTime>();
  auto& pedestals = of.Of<Df250PulsePedestal>();
  LinkAssociationsWithPulseNumber(pulse_raw, integrals);
  LinkAssociationsWithPulseNumber(pulse_raw, times);
  LinkAssociationsWithPulseNumber(pulse_raw, pedestals);
  LinkAssociations(window_raw, window_sums);
  LinkAssociationsModuleOnly(trigger_times, window_raw);
  LinkAssociationsModuleOnly(trigger_times, window_sums);
  LinkAssociationsModuleOnly(trigger_times, pulse_raw);
  LinkAssociationsModuleOnly(trigger_times, integrals);
  LinkAssociationsModuleOnly(trigger_times, times);
  LinkAssociationsModuleOnly(trigger_times, pedestals);
}

void LinkF125Objects(DTARNObjList& objs) {
  DTypedLists<Df125TriggerTime, Df125WindowRawData, Df125PulseIntegral, Df125PulseTime,
              Df125PulsePedestal>
      of(objs.hit_objs);
  auto& trigger_times = of.Of<Df125TriggerTime>();
  auto& window_raw = of.Of<Df125WindowRawData>();
  auto& integrals = of.Of<Df125PulseIntegral>();
  auto& times = of.Of<Df125PulseTime>();
  auto& pedestals = of.Of<Df125PulsePedestal>();
  LinkAssociationsWithPulseNumber(integrals, times);
  LinkAssociationsWithPulseNumber(integrals, pedestals);
  LinkAssociationsWithPulseNumber(times, pedestals);
  LinkAssociationsModuleOnly(trigger_times, window_raw);
  LinkAssociationsModuleOnly(trigger_times, integrals);
  LinkAssociationsModuleOnly(trigger_times, times);
  LinkAssociationsModuleOnly(trigger_times, pedestals);
}

}  // namespace

void DTARNBankDecoder::Parsef250Bank(int32_t rocid_signed, const uint32_t*& iptr,
                                     const uint32_t* iend, DTARNObjLists& events) const {
  DWordCursor cursor(iptr, iend);
  if (!settings_.PARSE_F250) {
    cursor.MoveToEnd();
    return;
  }
  const uint32_t rocid = static_cast<uint32_t>(rocid_signed);
  TriggerRecords records(settings_.ENABLE_DISENTANGLING, events);
  uint32_t slot = 0;
  uint32_t itrigger = 0xFFFFFFFF;
  // A pulse result is kept when there is a record for it and its pulse number passes the filter.
  auto pulse_wanted = [&](uint32_t pulse_number) {
    return records.current() && pulse_number < settings_.F250PULSE_NUMBER_FILTER;
  };

  bool trailer_seen = false;
  while (!cursor.AtEnd() && !trailer_seen) {
    const uint32_t w = cursor.Word();
    if (!DWordCursor::IsTypeDefining(w)) {
      cursor.Advance();
      continue;
    }
    DTARNObjList* objs = records.current();
    const uint32_t channel = Bits(w, 23, 0xF);
    const uint32_t pulse_number = Bits(w, 21, 0x3);
    switch (Bits(w, 27, 0xF)) {
      case kBlockHeader:
        slot = Bits(w, 22, 0x1F);
        if (Verbose(7)) tarnout << "      FADC250 Block Header: slot=" << slot << std::endl;
        break;
      case kBlockTrailer:
        if (Verbose(7)) tarnout << "      FADC250 Block Trailer" << std::endl;
        trailer_seen = true;
        break;
      case kEventHeader: {
        itrigger = w & 0x3FFFFF;
        if (Verbose(7)) {
          tarnout << "      FADC250 Event Header: itrigger=" << itrigger << " (objs=0x" << std::hex
                  << Address(objs) << std::dec << ", last_itrigger=" << records.last_itrigger()
                  << ", rocid=" << rocid << ", slot=" << slot << ")" << std::endl;
        }
        records.OnEventHeader(itrigger);
        break;
      }
      case kTriggerTime: {
        if (Verbose(7)) tarnout << "      FADC250 Trigger Time: t=" << (w & 0xFFFFFF) << std::endl;
        const uint64_t t = ReadTriggerTime(w, cursor);
        if (objs) objs->hit_objs.push_back(new Df250TriggerTime(rocid, slot, itrigger, t));
        break;
      }
      case kWindowRawData:
        if (Verbose(7)) tarnout << "      FADC250 Window Raw Data" << std::endl;
        MakeDf250WindowRawData(objs, rocid, slot, itrigger, cursor);
        break;
      case kWindowSum:
        if (Verbose(7)) tarnout << "      FADC250 Window Sum" << std::endl;
        if (objs) {
          objs->hit_objs.push_back(new Df250WindowSum(rocid, slot, channel, itrigger, w & 0x3FFFFF,
                                                      ((w >> 22) & 1) != 0));
        }
        break;
      case kPulseRawData:
        if (Verbose(7)) tarnout << "      FADC250 Pulse Raw Data" << std::endl;
        MakeDf250PulseRawData(objs, rocid, slot, itrigger, cursor);
        break;
      case kPulseIntegral: {
        const uint32_t integral = w & 0x7FFFF;
        if (Verbose(7)) {
          tarnout << "      FADC250 Pulse Integral: chan=" << channel
                  << " pulse_number=" << pulse_number << " sum=" << integral << std::endl;
        }
        if (pulse_wanted(pulse_number)) {
          objs->hit_objs.push_back(new Df250PulseIntegral(rocid, slot, channel, itrigger,
                                                          pulse_number, Bits(w, 19, 0x3), integral,
                                                          0, 0, 1, false));
        }
        break;
      }
      case kPulseTime: {
        const uint32_t time = w & 0x7FFFF;
        if (Verbose(7)) {
          tarnout << "      FADC250 Pulse Time: chan=" << channel
                  << " pulse_number=" << pulse_number << " pulse_time=" << time << std::endl;
        }
        if (pulse_wanted(pulse_number) &&
            settings_.F250_PT_EMULATION_MODE != DTARNParseSettings::kEmulationAlways) {
          objs->hit_objs.push_back(new Df250PulseTime(rocid, slot, channel, itrigger, pulse_number,
                                                      Bits(w, 19, 0x3), time, false));
        }
        break;
      }
      case kStreamingRawData:
        if (Verbose(7)) tarnout << "      FADC250 Streaming Raw Data (unsupported)" << std::endl;
        break;
      case kPulsePedestal: {
        const uint32_t pedestal = Bits(w, 12, 0x1FF);
        const uint32_t peak = w & 0xFFF;
        if (Verbose(7)) {
          tarnout << "      FADC250 Pulse Pedestal chan=" << channel
                  << " pulse_number=" << pulse_number << " pedestal=" << pedestal
                  << " pulse_peak=" << peak << std::endl;
        }
        if (pulse_wanted(pulse_number) &&
            settings_.F250_PP_EMULATION_MODE != DTARNParseSettings::kEmulationAlways) {
          objs->hit_objs.push_back(new Df250PulsePedestal(rocid, slot, channel, itrigger,
                                                          pulse_number, pedestal, peak, false));
        }
        break;
      }
      case kEventTrailer:
      case kDataNotValid:
      case kFiller:
        if (Verbose(7)) {
          tarnout << "      FADC250 Event Trailer, Data not Valid, or Filler word ("
                  << Bits(w, 27, 0xF) << ")" << std::endl;
        }
        break;
      default:  // 11, 12: unassigned
        break;
    }
    cursor.Advance();
  }
  cursor.SkipFillers();
  records.Finish();

  for (auto& record : events)
    LinkF250Objects(*record);
}

void DTARNBankDecoder::MakeDf250WindowRawData(DTARNObjList* objs, uint32_t rocid, uint32_t slot,
                                              uint32_t itrigger, DWordCursor& cursor) const {
  const uint32_t w = cursor.Word();
  const uint32_t window_width = w & 0xFFF;
  auto raw = std::make_unique<Df250WindowRawData>(rocid, slot, Bits(w, 23, 0xF), itrigger);
  ReadWindowSamples(*raw, window_width, cursor);
  Keep(objs, std::move(raw));
}

void DTARNBankDecoder::MakeDf250PulseRawData(DTARNObjList* objs, uint32_t rocid, uint32_t slot,
                                             uint32_t itrigger, DWordCursor& cursor) const {
  const uint32_t w = cursor.Word();
  const uint32_t* record_start = cursor.Position();
  auto raw = std::make_unique<Df250PulseRawData>(rocid, slot, Bits(w, 23, 0xF), itrigger,
                                                 Bits(w, 21, 0x3), w & 0x3FF);
  if (Verbose(9)) {
    tarnout << "        DF250PulseRawData: iptr=0x" << std::hex << Address(record_start) << std::dec
            << " channel=" << raw->channel << " pulse_number=" << raw->pulse_number
            << " first_sample=" << raw->first_sample_number << std::endl;
  }
  // The record has no length: samples run to the next type-defining word, at most 1000.
  uint32_t isample = 0;
  uint32_t word = 0;
  bool ended_by_next_record = true;
  while (cursor.TakeContinuation(word)) {
    const SamplePair pair(word);
    Store(*raw, pair.sample_1, pair.invalid_1);
    const bool last_word = !cursor.NextIsContinuation();
    if (last_word && pair.invalid_2) {
      ended_by_next_record = false;
      break;
    }
    Store(*raw, pair.sample_2, pair.invalid_2);
    isample += 2;
    if (isample >= kMaxPulseSamples) {
      ended_by_next_record = false;
      break;
    }
  }
  if (Verbose(9)) {
    const auto words_processed =
        (cursor.Position() - record_start) + (ended_by_next_record ? 1 : 0);
    tarnout << "          number of samples: " << raw->samples.size()
            << "  words processed: " << words_processed << std::endl;
  }
  Keep(objs, std::move(raw));
}

void DTARNBankDecoder::Parsef125Bank(int32_t rocid_signed, const uint32_t*& iptr,
                                     const uint32_t* iend, DTARNObjLists& events) const {
  DWordCursor cursor(iptr, iend);
  if (!settings_.PARSE_F125) {
    cursor.MoveToEnd();
    return;
  }
  const uint32_t rocid = static_cast<uint32_t>(rocid_signed);
  if (Verbose(6)) tarnout << "    Entering Parsef125Bank for rocid=" << rocid << "..." << std::endl;
  TriggerRecords records(settings_.ENABLE_DISENTANGLING, events);
  uint32_t slot = 0;
  uint32_t itrigger = 0xFFFFFFFF;
  // Slot and channel of the last integral word of this trigger, which numbers the next pulse.
  uint32_t last_slot = 0xFFFFFFFF;
  uint32_t last_channel = 0xFFFFFFFF;
  uint32_t last_pulse_time_channel = 0;
  auto pulse_wanted = [&](uint32_t pulse_number) {
    return records.current() && pulse_number < settings_.F125PULSE_NUMBER_FILTER;
  };

  bool trailer_seen = false;
  while (!cursor.AtEnd() && !trailer_seen) {
    const uint32_t w = cursor.Word();
    if (!DWordCursor::IsTypeDefining(w)) {
      cursor.Advance();
      continue;
    }
    DTARNObjList* objs = records.current();
    const uint32_t type = Bits(w, 27, 0xF);
    const uint32_t channel = Bits(w, 20, 0x7F);
    switch (type) {
      case kBlockHeader:
        slot = Bits(w, 22, 0x1F);
        if (Verbose(7)) tarnout << "      FADC125 Block Header: slot=" << slot << std::endl;
        break;
      case kBlockTrailer:
        trailer_seen = true;
        break;
      case kEventHeader:
        itrigger = w & 0x3FFFFFF;
        if (Verbose(7)) {
          tarnout << "      FADC125 Event Header: itrigger=" << itrigger << " (objs=0x" << std::hex
                  << Address(objs) << std::dec << ", last_itrigger=" << records.last_itrigger()
                  << ", rocid=" << rocid << ", slot=" << slot << ")" << std::endl;
        }
        // Pulse numbering starts afresh with each trigger: the first integral of
        // a trigger is pulse 0 whatever the last trigger ended with.
        if (itrigger != records.last_itrigger()) {
          last_slot = 0xFFFFFFFF;
          last_channel = 0xFFFFFFFF;
        }
        records.OnEventHeader(itrigger);
        break;
      case kTriggerTime: {
        const uint64_t t = ReadTriggerTime(w, cursor);
        if (Verbose(7)) tarnout << "      FADC125 Trigger Time (t=" << t << ")" << std::endl;
        if (objs) objs->hit_objs.push_back(new Df125TriggerTime(rocid, slot, itrigger, t));
        break;
      }
      case kWindowRawData:
        if (Verbose(7)) tarnout << "      FADC125 Window Raw Data" << std::endl;
        MakeDf125WindowRawData(objs, rocid, slot, itrigger, cursor);
        break;
      case kPulseIntegral: {
        if (Verbose(7)) tarnout << "      FADC125 Pulse Integral" << std::endl;
        const uint32_t pulse_number = (channel == last_channel && slot == last_slot) ? 1 : 0;
        if (pulse_wanted(pulse_number)) {
          objs->hit_objs.push_back(new Df125PulseIntegral(
              rocid, slot, channel, itrigger, pulse_number, 0, w & 0xFFFFF, 0, 0, 1, false));
        }
        last_channel = channel;
        last_slot = slot;
        break;
      }
      case kPulseTime: {
        if (Verbose(7)) tarnout << "      FADC125 Pulse Time" << std::endl;
        const uint32_t pulse_number = Bits(w, 18, 0x3);
        if (pulse_wanted(pulse_number) &&
            settings_.F125_PT_EMULATION_MODE != DTARNParseSettings::kEmulationAlways) {
          objs->hit_objs.push_back(new Df125PulseTime(rocid, slot, channel, itrigger, pulse_number,
                                                      0, w & 0xFFFF, 0, false));
        }
        last_pulse_time_channel = channel;
        break;
      }
      case kPulsePedestal: {
        if (Verbose(7)) tarnout << "      FADC125 Pulse Pedestal" << std::endl;
        const uint32_t pulse_number = Bits(w, 21, 0x3);
        if (pulse_wanted(pulse_number) &&
            settings_.F125_PP_EMULATION_MODE != DTARNParseSettings::kEmulationAlways) {
          objs->hit_objs.push_back(new Df125PulsePedestal(rocid, slot, last_pulse_time_channel,
                                                          itrigger, pulse_number,
                                                          Bits(w, 12, 0x1FF), w & 0xFFF, false));
        }
        break;
      }
      case kWindowSum:
      case kPulseRawData:
      case kStreamingRawData:
      case kEventTrailer:
      case kDataNotValid:
      case kFiller:
        if (Verbose(7)) tarnout << "      FADC125 ignored data type: " << type << std::endl;
        break;
      default:  // 11, 12: unassigned
        break;
    }
    cursor.Advance();
  }
  cursor.SkipFillers();
  records.Finish();

  for (auto& record : events)
    LinkF125Objects(*record);
  if (Verbose(6)) tarnout << "    Leaving Parsef125Bank" << std::endl;
}

void DTARNBankDecoder::MakeDf125WindowRawData(DTARNObjList* objs, uint32_t rocid, uint32_t slot,
                                              uint32_t itrigger, DWordCursor& cursor) const {
  const uint32_t w = cursor.Word();
  auto raw = std::make_unique<Df125WindowRawData>(rocid, slot, Bits(w, 20, 0x7F), itrigger);
  ReadWindowSamples(*raw, w & 0xFFF, cursor);
  if (Verbose(7)) tarnout << "      FADC125   - " << raw->samples.size() << " samples" << std::endl;
  Keep(objs, std::move(raw));
}
