// Module banks of the hall's own modules, walked block by block, and the
// merging of the per-bank record lists into one list per event.
#include <DAQ/DModuleType.h>
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/DWordCursor.h>
#include <MOTA/JException.h>
#include <MOTA/JStreamLog.h>

#include <iostream>

namespace {

/// A record holding configuration objects and nothing else.
bool IsConfigurationOnly(const DTARNObjList& objs) {
  return objs.hit_objs.empty() && objs.misc_objs.empty() && !objs.config_objs.empty();
}

template <class T>
void MoveAll(std::vector<T*>& from, std::vector<T*>& to) {
  to.insert(to.end(), from.begin(), from.end());
  from.clear();
}

/// A word that may stand between module blocks and carries nothing.
constexpr uint32_t kExtraWord = 0xF800FAFA;
/// A marker that may stand before an F1 TDC block header; the block decodes as without it.
constexpr uint32_t kF1Marker = 0xF1DAFFFF;

}  // namespace

void DTARNBankDecoder::MergeObjLists(DTARNObjLists& events1, DTARNObjLists& events2) const {
  if (Verbose(5)) {
    tarnout << "      Entering MergeObjLists().  "
            << " &events1=" << &events1 << "(" << events1.size() << " events) "
            << " &events2=" << &events2 << "(" << events2.size() << " events) " << std::endl;
  }
  bool justconfig = false;
  if (events1.size() == 1)
    justconfig = IsConfigurationOnly(*events1.front());
  else if (events2.size() == 1)
    justconfig = IsConfigurationOnly(*events2.front());

  const std::size_t Nevents1 = events1.size();
  const std::size_t Nevents2 = events2.size();
  if (Nevents2 == 0) return;
  if (Nevents1 != 0 && !justconfig && Nevents1 != Nevents2) {
    tarnout << "Mismatch of number of events passed to MergeObjLists. Throwing exception."
            << std::endl;
    tarnout << "Nevents1=" << Nevents1 << "  Nevents2=" << Nevents2 << std::endl;
    throw mota::JException("Number of events in JEventSource_TARN::MergeObjLists do not match!");
  }
  if (Nevents1 == 0) {
    events1.splice(events1.end(), events2);
    return;
  }
  auto into = events1.begin();
  auto from = events2.begin();
  for (; into != events1.end() && from != events2.end(); ++into, ++from) {
    MoveAll((*from)->hit_objs, (*into)->hit_objs);
    MoveAll((*from)->config_objs, (*into)->config_objs);
    MoveAll((*from)->misc_objs, (*into)->misc_objs);
  }
  // A lone configuration record took the first trigger of a longer list; the
  // triggers after it are events of their own.
  if (from != events2.end()) events1.splice(events1.end(), events2, from, events2.end());
  events2.clear();
  if (Verbose(5)) {
    tarnout << "      Leaving MergeObjLists().  &events1=" << &events1 << "  &events2=" << &events2
            << std::endl;
  }
}

void DTARNBankDecoder::ParseMorvaneModuleData(int32_t rocid, const uint32_t*& iptr,
                                              const uint32_t* iend, DTARNObjLists& events) const {
  if (Verbose(5)) tarnout << "     Entering ParseMorvaneModuleData()" << std::endl;
  while (iptr < iend) {
    const uint32_t w = *iptr;
    if (Verbose(9)) tarnout << "Parsing word: " << std::hex << w << std::dec << std::endl;
    if (w == kExtraWord) {
      if (Verbose(9)) tarnout << "  0xf800fafa is a known extra word. Skipping it ..." << std::endl;
      ++iptr;
      continue;
    }
    const uint32_t* block_start = iptr;
    // The F1 TDC marker says nothing of the module: the type is the next word's.
    const uint32_t type_word = (w == kF1Marker && iptr + 1 < iend) ? iptr[1] : w;
    const auto mod_id = static_cast<DModuleType::type_id_t>((type_word >> 18) & 0xF);
    if (Verbose(5)) {
      tarnout << "      Encountered module type: " << mod_id
              << " (=" << DModuleType::GetName(mod_id) << ")" << std::endl;
    }
    DModuleType::type_id_t type = mod_id;
    if (const auto entry = modtype_translate_.find(mod_id); entry != modtype_translate_.end()) {
      type = entry->second;
      if (Verbose(5)) {
        tarnout << "        switched module type to: " << type
                << " (=" << DModuleType::GetName(type) << ")" << std::endl;
      }
    }

    DTARNObjLists tmp_events;
    bool module_parsed = true;
    switch (type) {
      case DModuleType::TID:
        ParseTIBank(rocid, iptr, iend, tmp_events);
        break;
      case DModuleType::FADC250:
        Parsef250Bank(rocid, iptr, iend, tmp_events);
        break;
      case DModuleType::FADC125:
        Parsef125Bank(rocid, iptr, iend, tmp_events);
        break;
      case DModuleType::F1TDC32:
      case DModuleType::F1TDC48:
        ParseF1TDCBank(rocid, iptr, iend, tmp_events);
        break;
      case DModuleType::MORVANE_TS:
        ParseTSBank(rocid, iptr, iend, tmp_events);
        break;
      default: {
        module_parsed = false;
        jerr << "Unknown module type (" << mod_id << ") iptr=0x" << std::hex
             << reinterpret_cast<uintptr_t>(block_start) << std::dec << std::endl;
        DWordCursor cursor(iptr, iend);
        cursor.SkipPastTrailerAndFillers();
        jerr << "...skipping to 0x" << std::hex << reinterpret_cast<uintptr_t>(iptr) << std::dec
             << "  (discarding " << (iptr - block_start) << " words)" << std::endl;
        break;
      }
    }
    // Every decoder moves on; a position that did not would be read again forever.
    if (iptr == block_start) ++iptr;
    if (Verbose(9)) {
      tarnout << "Finished parsing (last word: " << std::hex << iptr[-1] << std::dec << ")"
              << std::endl;
    }
    if (module_parsed) {
      if (Verbose(5)) tarnout << "     Merging objects in ParseMorvaneModuleData" << std::endl;
      MergeObjLists(events, tmp_events);
    }
  }
  if (Verbose(5)) tarnout << "     Leaving ParseMorvaneModuleData()" << std::endl;
}

void DTARNBankDecoder::ParseTIBank(int32_t, const uint32_t*& iptr, const uint32_t* iend,
                                   DTARNObjLists&) const {
  DWordCursor cursor(iptr, iend);
  cursor.SkipPastTrailerAndFillers();
}

void DTARNBankDecoder::ParseTSBank(int32_t, const uint32_t*& iptr, const uint32_t* iend,
                                   DTARNObjLists&) const {
  std::cout << "<><><><><> !! Parsing of Morvane TS module requested !! <><><>" << std::endl;
  std::cout << "<><><><><> !! TS parsing not yet supported        !! <><><>" << std::endl;
  iptr = iend;
}
