// The walk over one event's bank tree: each bank to its decoder by its place
// in the tree and its tag.
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/TARNDebug.h>
#include <MOTA/JStreamLog.h>
#include <MOTA/jerror.h>
#include <TARN/tarnDOMTree.h>

#include <iostream>

namespace {

constexpr uint16_t kEPICSTag = 0x0060;
/// Tags of the event builder's own banks.
constexpr uint16_t kReservedMask = 0xFF00;
constexpr uint16_t kReservedRange = 0xFF00;
/// Tags of trigger-supervisor banks.
constexpr uint16_t kTSRange = 0xEE00;
constexpr uint16_t kTagIdMask = 0x0FFF;

/// det_id of module banks.
enum DetId : uint32_t {
  kNothingToDecode = 5,
  kCAEN1190 = 20,
  kModuleConfiguration = 85,
};
bool IsMorvaneModuleBank(uint32_t det_id) {
  switch (det_id) {
    case 0:
    case 1:
    case 3:
    case 6:
    case 16:
    case 26:
      return true;
  }
  return false;
}

}  // namespace

void DTARNBankDecoder::ParseTARNEvent(const tarn::tarnDOMTree* evt, DTARNObjLists& full_events,
                                      const DRocidParseList& parse_list) const {
  if (Verbose(5)) {
    tarnout << "    Entering ParseTARNEvent() with evt=" << std::hex << evt << std::dec
            << std::endl;
  }
  if (evt == nullptr) throw RESOURCE_UNAVAILABLE;

  const tarn::tarnDOMNodeListP bankList = evt->getNodeList();
  if (Verbose(7)) {
    tarnout << "     Looping over " << bankList->size() << " banks in TARN event" << std::endl;
  }
  std::size_t ibank = 0;
  for (const tarn::tarnDOMNode* bank : *bankList) {
    ++ibank;
    if (Verbose(7)) {
      tarnout << "      -------- bank " << ibank << "/" << bankList->size() << " --------"
              << std::endl;
    }
    ParseTARNBank(*bank, full_events, parse_list);
  }
  if (Verbose(5)) tarnout << "    Leaving ParseTARNEvent()" << std::endl;
}

void DTARNBankDecoder::ParseTARNBank(const tarn::tarnDOMNode& bank, DTARNObjLists& full_events,
                                     const DRocidParseList& parse_list) const {
  const tarn::tarnDOMNode* data_bank = bank.getParent();
  if (data_bank == nullptr) {
    ParseTopLevelBank(bank, full_events);
    return;
  }
  const tarn::tarnDOMNode* physics_event_bank = data_bank->getParent();
  if (physics_event_bank == nullptr) {
    ParseDataBankChild(bank, full_events);
    return;
  }
  if (physics_event_bank->getParent() != nullptr) {
    if (Verbose(9)) tarnout << "     bank DOES have great-grandparent. skipping ... " << std::endl;
    return;
  }
  const std::vector<uint32_t>* words = RocBankWords(bank, *data_bank, *physics_event_bank);
  if (words == nullptr) return;

  const uint32_t rocid = data_bank->tag & kTagIdMask;
  if (!parse_list.ShouldParse(rocid)) return;
  if (data_bank->num == 0) {
    if (Verbose(9)) {
      tarnout << "      bank has less than 1 event (Data Bank num or \"M\" = 0) skipping ... "
              << std::endl;
    }
    return;
  }
  DTARNObjLists tmp_events;
  if (!DecodeRocBank(bank, static_cast<int32_t>(rocid), *words, tmp_events)) return;
  if (Verbose(5)) tarnout << "     Merging objects in ParseTARNEvent" << std::endl;
  MergeObjLists(full_events, tmp_events);
}

void DTARNBankDecoder::ParseTopLevelBank(const tarn::tarnDOMNode& bank,
                                         DTARNObjLists& full_events) const {
  if (Verbose(9)) {
    tarnout << "     bank has no parent. Checking if it's an EPICS event ... " << std::endl;
  }
  if (bank.tag == kEPICSTag && bank.num == 1) {
    ParseEPICSevent(&bank, full_events);
  } else if (Verbose(9)) {
    tarnout << "     Not an EPICS event bank. skipping ... " << std::endl;
  }
}

void DTARNBankDecoder::ParseDataBankChild(const tarn::tarnDOMNode& bank,
                                          DTARNObjLists& full_events) const {
  if (Verbose(6)) {
    tarnout << "     bank has no grandparent. Checking if this is a trigger bank ... " << std::endl;
  }
  if ((bank.tag & kReservedMask) != kReservedRange) return;
  if (Verbose(6)) {
    tarnout << "      Bank tag=" << std::hex << bank.tag << std::dec
            << " is in reserved MERU range and has correct lineage. Assuming it's a built "
               "trigger bank."
            << std::endl;
  }
  DTARNObjLists tmp_events;
  ParseBuiltTriggerBank(&bank, tmp_events);
  if (Verbose(5)) tarnout << "     Merging objects in ParseTARNEvent" << std::endl;
  MergeObjLists(full_events, tmp_events);
}

const std::vector<uint32_t>* DTARNBankDecoder::RocBankWords(
    const tarn::tarnDOMNode& bank, const tarn::tarnDOMNode& data_bank,
    const tarn::tarnDOMNode& physics_event_bank) const {
  if (Verbose(9)) {
    tarnout << "      Physics Event Bank: tag=" << std::hex << physics_event_bank.tag << std::dec
            << " num=" << static_cast<int>(physics_event_bank.num) << std::endl;
    tarnout << "      Data Bank:          tag=" << std::hex << data_bank.tag << std::dec
            << " num=" << static_cast<int>(data_bank.num) << std::endl;
    tarnout << "      bank lineage check OK. Continuing with parsing ... " << std::endl;
  }
  if ((data_bank.tag & kReservedMask) == kReservedRange) {
    if (Verbose(6)) {
      tarnout << "      Data Bank tag=" << std::hex << data_bank.tag << std::dec
              << " is in reserved MERU range. This is probably not ROC data" << std::endl;
    }
    return nullptr;
  }
  if ((bank.tag & kReservedMask) == kTSRange) {
    if (Verbose(6)) {
      tarnout << "      TS bank tag=" << std::hex << bank.tag << std::dec
              << " (not currently handled so skip to next bank)" << std::endl;
    }
    return nullptr;
  }
  const std::vector<uint32_t>* words = bank.getVector<uint32_t>();
  if (bank.contentType != tarn::kTypeUInt32 || words == nullptr) {
    if (Verbose(6)) tarnout << "      bank is not uint32_t. Skipping..." << std::endl;
    return nullptr;
  }
  if (Verbose(6)) tarnout << "      uint32_t bank has " << words->size() << " words" << std::endl;
  return words;
}

bool DTARNBankDecoder::DecodeRocBank(const tarn::tarnDOMNode& bank, int32_t rocid,
                                     const std::vector<uint32_t>& words,
                                     DTARNObjLists& events) const {
  const uint32_t det_id = bank.tag & kTagIdMask;
  const uint32_t* iptr = words.data();
  const uint32_t* iend = words.data() + words.size();
  if (IsMorvaneModuleBank(det_id)) {
    ParseMorvaneModuleData(rocid, iptr, iend, events);
  } else if (det_id == kCAEN1190) {
    ParseCAEN1190(rocid, iptr, iend, events);
  } else if (det_id == kModuleConfiguration) {
    ParseModuleConfiguration(rocid, iptr, iend, events);
  } else if (det_id != kNothingToDecode) {
    jerr << "Unknown module type (" << det_id << ") encountered for tag=" << bank.tag
         << " num=" << static_cast<int>(bank.num) << std::endl;
    if (Verbose(5)) {
      std::cerr << std::endl;
      std::cout << "----- First few words to help with debugging -----" << std::endl;
      std::cerr.flush();
      std::cout.flush();
      for (std::size_t i = 0; i < words.size() && i < 9; ++i) {
        TARN_DEBUG_LINE << "0x" << std::hex << words[i] << std::dec << std::endl;
      }
    }
    return false;
  }
  return true;
}
