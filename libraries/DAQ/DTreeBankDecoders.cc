// The decoders of DTARNBankDecoder that read whole banks: module configuration,
// the built trigger bank and slow-controls events.
#include <DAQ/DCAEN1290TDCConfig.h>
#include <DAQ/DEPICSvalue.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DMERUEventInfo.h>
#include <DAQ/DMERUROCInfo.h>
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/Df125Config.h>
#include <DAQ/Df250Config.h>
#include <DAQ/TARNDebug.h>
#include <TARN/tarnDOMTree.h>

#include <ctime>
#include <map>
#include <ostream>

namespace {

/// Module classes of configuration parameters: bits 15-8 of the parameter type.
enum ConfigClass : uint32_t { kF250 = 0x05, kF1TDC = 0x06, kF125 = 0x0F, kCAEN1290 = 0x10 };

/// The configuration objects of one record, made when their class first appears.
struct ConfigRecord {
  std::unique_ptr<Df250Config> f250;
  std::unique_ptr<Df125Config> f125;
  std::unique_ptr<DF1TDCConfig> f1tdc;
  std::unique_ptr<DCAEN1290TDCConfig> caen1290;

  template <class T>
  static T& Made(std::unique_ptr<T>& obj, uint32_t rocid, uint32_t slot_mask) {
    if (!obj) obj = std::make_unique<T>(rocid, slot_mask);
    return *obj;
  }
  bool empty() const { return !f250 && !f125 && !f1tdc && !caen1290; }
  /// Appends the objects in the order flash-250, flash-125, F1 TDC, CAEN 1290.
  void MoveTo(std::vector<DDAQConfig*>& config_objs) {
    if (f250) config_objs.push_back(f250.release());
    if (f125) config_objs.push_back(f125.release());
    if (f1tdc) config_objs.push_back(f1tdc.release());
    if (caen1290) config_objs.push_back(caen1290.release());
  }
};

/// The parameter codes of one module class and the fields they set.
template <class T>
struct Parameter {
  uint32_t ptype;
  uint16_t T::*field;
};
// clang-format off
const Parameter<Df250Config> kF250Parameters[] = {
    {0x0501, &Df250Config::NSA}, {0x0502, &Df250Config::NSB},
    {0x0503, &Df250Config::NSA_NSB}, {0x0504, &Df250Config::NPED}};
const Parameter<DF1TDCConfig> kF1TDCParameters[] = {
    {0x0601, &DF1TDCConfig::REFCNT}, {0x0602, &DF1TDCConfig::TRIGWIN},
    {0x0603, &DF1TDCConfig::TRIGLAT}, {0x0604, &DF1TDCConfig::HSDIV},
    {0x0605, &DF1TDCConfig::BINSIZE}, {0x0606, &DF1TDCConfig::REFCLKDIV}};
const Parameter<Df125Config> kF125Parameters[] = {
    {0x0F01, &Df125Config::NSA}, {0x0F02, &Df125Config::NSB}, {0x0F03, &Df125Config::NSA_NSB},
    {0x0F04, &Df125Config::NPED}, {0x0F05, &Df125Config::WINWIDTH}};
const Parameter<DCAEN1290TDCConfig> kCAEN1290Parameters[] = {
    {0x1001, &DCAEN1290TDCConfig::WINWIDTH}, {0x1002, &DCAEN1290TDCConfig::WINOFFSET}};
// clang-format on

/// Makes the record's object of the class when it has none, and gives the
/// field that `ptype` sets, or null for a code the class does not have.
template <class T, std::size_t N>
uint16_t* FieldOf(std::unique_ptr<T>& obj, const Parameter<T> (&table)[N], uint32_t ptype,
                  uint32_t rocid, uint32_t slot_mask) {
  T& config = ConfigRecord::Made(obj, rocid, slot_mask);
  for (const Parameter<T>& p : table) {
    if (p.ptype == ptype) return &(config.*p.field);
  }
  return nullptr;
}

uint16_t* ParameterField(ConfigRecord& record, uint32_t ptype, uint32_t rocid, uint32_t mask) {
  switch (ptype >> 8) {
    case kF250:
      return FieldOf(record.f250, kF250Parameters, ptype, rocid, mask);
    case kF1TDC:
      return FieldOf(record.f1tdc, kF1TDCParameters, ptype, rocid, mask);
    case kF125:
      return FieldOf(record.f125, kF125Parameters, ptype, rocid, mask);
    case kCAEN1290:
      return FieldOf(record.caen1290, kCAEN1290Parameters, ptype, rocid, mask);
  }
  return nullptr;
}

bool KnownConfigClass(uint32_t module_class) {
  return module_class == kF250 || module_class == kF1TDC || module_class == kF125 ||
         module_class == kCAEN1290;
}

DTARNObjList& FirstRecord(DTARNObjLists& events) {
  if (events.empty()) events.push_back(std::make_unique<DTARNObjList>());
  return *events.front();
}

}  // namespace

void DTARNBankDecoder::ParseModuleConfiguration(int32_t rocid_signed, const uint32_t*& iptr,
                                                const uint32_t* iend, DTARNObjLists& events) const {
  const uint32_t rocid = static_cast<uint32_t>(rocid_signed);
  if (Verbose(5)) {
    tarnout << "     Entering ParseModuleConfiguration()  (events.size()=" << events.size() << ")"
            << std::endl;
  }
  while (iptr < iend) {
    const uint32_t header = *iptr++;
    const uint32_t Nvals = header >> 24;
    const uint32_t slot_mask = header & 0xFFFFFF;
    ConfigRecord record;
    for (uint32_t i = 0; i < Nvals; ++i, ++iptr) {
      if (iptr >= iend) {
        TARN_DEBUG_LINE << "DAQ Configuration bank corrupt! slot_mask=0x" << std::hex << slot_mask
                        << std::dec << " Nvals=" << Nvals << std::endl;
        TARNThrowContradiction("the configuration bank announces more values than it holds");
      }
      const uint32_t ptype = *iptr >> 16;
      const uint16_t val = static_cast<uint16_t>(*iptr & 0xFFFF);
      if (Verbose(6)) {
        tarnout << "       DAQ parameter of type: 0x" << std::hex << ptype << std::dec
                << "  found with value: " << val << std::endl;
      }
      if (!KnownConfigClass(ptype >> 8)) {
        TARN_DEBUG_LINE << "Unknown module type: 0x" << std::hex << (ptype >> 8) << std::dec
                        << std::endl;
        TARNThrowContradiction("the configuration bank names an unknown module type");
      }
      if (uint16_t* field = ParameterField(record, ptype, rocid, slot_mask)) {
        *field = val;
      } else {
        TARN_DEBUG_LINE << "UNKNOWN DAQ Config Parameter type: 0x" << std::hex << ptype << std::dec
                        << std::endl;
      }
    }
    // A record that set nothing adds no record of its own: an empty record
    // would count as a trigger and break the merge with the crates' triggers.
    if (!record.empty()) record.MoveTo(FirstRecord(events).config_objs);
  }
  if (Verbose(5)) tarnout << "     Leaving ParseModuleConfiguration()" << std::endl;
}

void DTARNBankDecoder::ParseBuiltTriggerBank(const tarn::tarnDOMNode* trigbank,
                                             DTARNObjLists& events) const {
  if (Verbose(5)) tarnout << "    Entering ParseBuiltTriggerBank()" << std::endl;
  const uint32_t Nrocs = trigbank->num;
  const tarn::tarnDOMNode* parent = trigbank->getParent();
  const uint32_t Mevents = parent ? parent->num : 1;
  if (Verbose(6)) tarnout << "      Mevents=" << Mevents << " Nrocs=" << Nrocs << std::endl;
  const bool has_run_word = (trigbank->tag & 0x2) != 0;

  uint64_t first_event_num = 1;
  uint32_t run_number = 0;
  uint32_t run_type = 0;
  std::vector<uint64_t> avg_timestamps;
  std::vector<uint16_t> event_types;
  std::map<uint32_t, std::vector<std::unique_ptr<DMERUROCInfo>>> rocinfos;

  for (const tarn::tarnDOMNode* child : trigbank->children()) {
    if (Verbose(7)) tarnout << "       Looking for data in child banks ..." << std::endl;
    if (const auto* longs = child->getVector<uint64_t>();
        longs && child->contentType == tarn::kTypeUInt64) {
      if (Verbose(9)) tarnout << "       found uint64_t data" << std::endl;
      if (longs->empty()) continue;
      first_event_num = (*longs)[0];
      const std::size_t count = longs->size();
      const std::size_t last_timestamp = has_run_word ? count - 1 : count;  // one past
      for (std::size_t i = 1; i < last_timestamp; ++i)
        avg_timestamps.push_back((*longs)[i]);
      if (has_run_word && count >= 2) {
        run_number = static_cast<uint32_t>(longs->back() >> 32);
        run_type = static_cast<uint32_t>(longs->back());
      }
    } else if (const auto* shorts = child->getVector<uint16_t>();
               shorts && child->contentType == tarn::kTypeUInt16) {
      if (Verbose(9)) tarnout << "       found uint16_t data" << std::endl;
      const std::size_t n = std::min<std::size_t>(Mevents, shorts->size());
      event_types.insert(event_types.end(), shorts->begin(), shorts->begin() + n);
    } else if (const auto* words = child->getVector<uint32_t>();
               words && child->contentType == tarn::kTypeUInt32) {
      if (Verbose(9)) tarnout << "       found uint32_t data" << std::endl;
      if (Mevents == 0) continue;
      const uint32_t rocid = child->tag;
      const std::size_t Nwords_per_event = words->size() / Mevents;
      if (Nwords_per_event * Mevents != words->size()) {
        TARN_DEBUG_LINE << "Number of ROC data words in Trigger Bank inconsistent with header"
                        << std::endl;
        TARNThrowContradiction("the trigger bank's crate words do not divide into its triggers");
      }
      for (uint32_t i = 0; i < Mevents; ++i) {
        const uint32_t* slice = words->data() + i * Nwords_per_event;
        auto info = std::make_unique<DMERUROCInfo>();
        info->rocid = rocid;
        // A slice too short for the 64-bit time stamp takes 0 for the missing half.
        const uint64_t ts_low = Nwords_per_event > 0 ? slice[0] : 0;
        const uint64_t ts_high = Nwords_per_event > 1 ? slice[1] : 0;
        info->timestamp = ts_low + (ts_high << 32);
        if (Nwords_per_event > 2) info->misc.assign(slice + 2, slice + Nwords_per_event);
        if (Verbose(7)) {
          tarnout << "       Adding DMERUROCInfo for rocid=" << rocid << " with timestamp "
                  << info->timestamp << std::endl;
        }
        rocinfos[i].push_back(std::move(info));
      }
    }
  }

  const bool Nevent_mismatch = (!avg_timestamps.empty() && avg_timestamps.size() != Mevents) ||
                               (!event_types.empty() && event_types.size() != Mevents) ||
                               (!rocinfos.empty() && rocinfos.size() != Mevents);
  if (Nevent_mismatch) {
    TARN_DEBUG_LINE << "Mismatch in number of events in Trigger Bank!" << std::endl;
    TARN_DEBUG_LINE << "  Mevents=" << Mevents << std::endl;
    TARN_DEBUG_LINE << "  avg_timestamps.size()=" << avg_timestamps.size() << std::endl;
    TARN_DEBUG_LINE << "  event_types.size()=" << event_types.size() << std::endl;
    TARN_DEBUG_LINE << "  rocinfos.size()=" << rocinfos.size() << std::endl;
    TARNThrowContradiction("the trigger bank's counts of triggers disagree");
  }

  for (uint32_t i = 0; i < Mevents; ++i) {
    while (events.size() <= i) {
      if (!settings_.ENABLE_DISENTANGLING && !events.empty()) break;
      events.push_back(std::make_unique<DTARNObjList>());
    }
    DTARNObjList& objs = *events.back();
    auto info = std::make_unique<DMERUEventInfo>();
    info->run_number = run_number;
    info->run_type = run_type;
    info->event_number = first_event_num + i;
    info->event_type = event_types.empty() ? 0 : event_types[i];
    info->avg_timestamp = avg_timestamps.empty() ? 0 : avg_timestamps[i];
    objs.event_number = info->event_number;
    objs.misc_objs.push_back(info.release());
    for (auto& roc : rocinfos[i])
      objs.misc_objs.push_back(roc.release());
  }
  if (Verbose(6)) {
    tarnout << "      Found " << events.size() << " events in Built Trigger Bank" << std::endl;
  }
  if (Verbose(5)) tarnout << "    Leaving ParseBuiltTriggerBank()" << std::endl;
}

void DTARNBankDecoder::ParseEPICSevent(const tarn::tarnDOMNode* bankPtr,
                                       DTARNObjLists& events) const {
  constexpr uint16_t kTimeStampTag = 0x61;
  constexpr uint16_t kValueTag = 0x62;
  const auto& children = bankPtr->children();
  if (Verbose(7)) {
    tarnout << "     Looping over " << children.size() << " banks in EPICS event" << std::endl;
  }
  time_t timestamp = 0;
  for (const tarn::tarnDOMNode* child : children) {
    if (child->tag == kTimeStampTag && child->contentType == tarn::kTypeUInt32) {
      const auto* words = child->getVector<uint32_t>();
      if (words && !words->empty()) timestamp = static_cast<time_t>((*words)[0]);
      if (Verbose(7)) {
        char calendar[32] = "";
        if (ctime_r(&timestamp, calendar) == nullptr) calendar[0] = '\0';
        tarnout << "      timestamp: " << calendar;
      }
    } else if (child->tag == kValueTag && child->contentType == tarn::kTypeUChar8) {
      const auto* bytes = child->getVector<unsigned char>();
      if (!bytes) continue;
      std::string text;
      for (unsigned char c : *bytes) {
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
      }
      if (Verbose(7)) tarnout << "      " << text << std::endl;
      FirstRecord(events).misc_objs.push_back(new DEPICSvalue(timestamp, text));
    }
  }
}
