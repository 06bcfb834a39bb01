// The TDC decoders of DTARNBankDecoder: F1 TDC blocks and CAEN 1190/1290 banks.
#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DF1TDCTriggerTime.h>
#include <DAQ/DModuleType.h>
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/DWordCursor.h>
#include <DAQ/DumpBinary.h>
#include <DAQ/TARNDebug.h>
#include <MOTA/JException.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace {

/// F1 TDC word types: the top five bits.
enum F1Word : uint32_t {
  kF1BlockHeader = 0x80000000,
  kF1BlockTrailer = 0x88000000,
  kF1EventHeader = 0x90000000,
  kF1TriggerTime = 0x98000000,
  kF1ChipHeader = 0xC0000000,
  kF1Data = 0xB8000000,
  kF1NoValidData = 0xF0000000,
  kF1Filler = 0xF8000000
};
constexpr uint32_t kTopFive = 0xF8000000;
/// A marker word that may stand before an F1 TDC block header.
constexpr uint32_t kF1Marker = 0xF1DAFFFF;

const char* F1Label(uint32_t w) {
  switch (w & kTopFive) {
    case kF1BlockHeader:
      return "   F1 Block Header";
    case kF1BlockTrailer:
      return "   F1 Block Trailer";
    case kF1EventHeader:
      return "   F1 Event Header";
    case kF1TriggerTime:
      return "   F1 Trigger time";
    case kF1ChipHeader:
      return "   F1 Header";
    case kF1Data:
      return "   F1 Data";
    case kF1NoValidData:
      return "   <module has no valid data>";
    case kF1Filler:
      return "   Filler word";
    default:
      return "";
  }
}

/// The words from the block's start through the fifth after the offending one, labelled.
void DumpUnknownF1Word(const uint32_t* block_start, const uint32_t* offending,
                       const uint32_t* iend) {
  std::cerr << std::endl;
  std::cout.flush();
  std::cerr.flush();
  TARN_DEBUG_LINE << "Unknown data word in F1TDC block. Dumping for debugging:" << std::endl;
  const uint32_t* last = (iend - offending > 5) ? offending + 5 : iend - 1;
  for (const uint32_t* p = block_start; p <= last; ++p) {
    TARN_DEBUG_LINE << "0x" << std::hex << *p << std::dec << (p == offending ? "  <----" : "")
                    << F1Label(*p) << std::endl;
  }
}

/// CAEN 1190/1290 word types: the top five bits.
enum CAENType : uint32_t {
  kMeasurement = 0,
  kTDCHeader = 1,
  kTDCTrailer = 3,
  kTDCError = 4,
  kGlobalHeader = 8,
  kGlobalTrailer = 16,
  kTriggerTimeTag = 17,
  kCAENFiller = 24
};
/// A word the readout inserts between CAEN words; it carries nothing.
constexpr uint32_t kCAENSkippedWord = 0xD00DD00D;

/// The words of a CAEN TDC bank, read one at a time: each measurement is filed under the event
/// id of the TDC header before it, with the slot of the global header and the TDC number and
/// bunch id of the TDC header. A trailer clears what its header set.
class CAENBankReader {
 public:
  using Hits = std::vector<std::unique_ptr<DCAEN1290TDCHit>>;

  CAENBankReader(uint32_t rocid, std::ostream& log, int verbosity)
      : rocid_(rocid), log_(log), verbosity_(verbosity) {}

  void Read(uint32_t w) {
    if (w == kCAENSkippedWord) {
      if (Verbose(7)) log_ << "         CAEN skipping 0xd00dd00d word" << std::endl;
      return;
    }
    const uint32_t type = w >> 27;
    switch (type) {
      case kMeasurement:
        ReadMeasurement(w);
        break;
      case kTDCHeader:
        ReadTDCHeader(w);
        break;
      case kTDCTrailer:
        if (Verbose(7)) {
          log_ << "         CAEN TDC TDC Trailer (tdc=" << ((w >> 24) & 0x3)
               << " , event id=" << ((w >> 12) & 0xFFF) << " , word count=" << (w & 0xFFF) << ")"
               << std::endl;
        }
        EndTDC();
        break;
      case kTDCError:
        if (Verbose(7)) {
          log_ << "         CAEN TDC TDC Error (err flags=0x" << std::hex << (w & 0x7FFF)
               << std::dec << ")" << std::endl;
        }
        break;
      case kGlobalHeader:
        slot_ = w & 0x1F;
        if (Verbose(7)) {
          log_ << "         CAEN TDC Global Header (slot=" << slot_
               << " , event count=" << ((w >> 5) & 0xFFFFFF) << ")" << std::endl;
        }
        break;
      case kGlobalTrailer:
        if (Verbose(7)) {
          log_ << "         CAEN TDC Global Trailer (slot=" << (w & 0x1F)
               << " , word count=" << ((w >> 5) & 0x7FFFF) << ")" << std::endl;
        }
        EndTDC();
        slot_ = 0;
        break;
      case kTriggerTimeTag:
        if (Verbose(7)) {
          log_ << "         CAEN TDC Global Trigger Time Tag (tag=" << (w >> 5) << ")" << std::endl;
        }
        break;
      case kCAENFiller:
        if (Verbose(7)) log_ << "         CAEN TDC Filler Word" << std::endl;
        break;
      default:
        log_ << "Unknown datatype: 0x" << std::hex << type << " full word: " << w << std::dec
             << std::endl;
        break;
    }
  }

  /// The event ids in the order the TDC headers first name them.
  const std::vector<uint32_t>& EventIds() const { return event_ids_; }

  /// Moves the hits filed under `id` into `record`; returns how many there were.
  std::size_t MoveHits(uint32_t id, DTARNObjList& record) {
    Hits& hits = hits_by_event_id_[id];
    for (auto& hit : hits)
      record.hit_objs.push_back(hit.release());
    const std::size_t n = hits.size();
    hits.clear();
    return n;
  }

 private:
  bool Verbose(int level) const { return verbosity_ > level; }

  void ReadMeasurement(uint32_t w) {
    const uint32_t edge = (w >> 26) & 0x1;
    const uint32_t channel = (w >> 21) & 0x1F;
    const uint32_t time = w & 0x1FFFFF;
    if (Verbose(7)) {
      log_ << "         CAEN TDC TDC Measurement (" << (edge ? "trailing" : "leading")
           << " , channel=" << channel << " , tdc=" << time << ")" << std::endl;
    }
    hits_by_event_id_[event_id_].push_back(std::make_unique<DCAEN1290TDCHit>(
        rocid_, slot_, channel, 0, edge, tdc_num_, event_id_, bunch_id_, time));
  }

  void ReadTDCHeader(uint32_t w) {
    event_id_ = (w >> 12) & 0xFFF;
    if (std::find(event_ids_.begin(), event_ids_.end(), event_id_) == event_ids_.end()) {
      event_ids_.push_back(event_id_);
    }
    tdc_num_ = (w >> 24) & 0x3;
    bunch_id_ = w & 0xFFF;
    if (Verbose(7)) {
      log_ << "         CAEN TDC TDC Header (tdc=" << tdc_num_ << " , event id=" << event_id_
           << " , bunch id=" << bunch_id_ << ")" << std::endl;
    }
  }

  void EndTDC() {
    event_id_ = 0;
    bunch_id_ = 0;
    tdc_num_ = 0;
  }

  const uint32_t rocid_;
  std::ostream& log_;
  const int verbosity_;
  uint32_t slot_ = 0;
  uint32_t tdc_num_ = 0;
  uint32_t event_id_ = 0;
  uint32_t bunch_id_ = 0;
  std::map<uint32_t, Hits> hits_by_event_id_;
  std::vector<uint32_t> event_ids_;
};

/// The record of trigger `index`, appending empty records up to it.
DTARNObjList& RecordAt(DTARNObjLists& events, std::size_t index) {
  while (events.size() <= index)
    events.push_back(std::make_unique<DTARNObjList>());
  return **std::next(events.begin(), static_cast<std::ptrdiff_t>(index));
}

}  // namespace

uint32_t DTARNBankDecoder::F1TDC_channel(uint32_t chip, uint32_t chan_on_chip, int modtype) const {
  switch (modtype) {
    case DModuleType::F1TDC32:
      return 4 * chip + chan_on_chip / 2;
    case DModuleType::F1TDC48:
      return 8 * chip + chan_on_chip;
    default:
      TARN_DEBUG_LINE << "Calling F1TDC_channel for module type: "
                      << DModuleType::GetModule(static_cast<DModuleType::type_id_t>(modtype)).name
                      << std::endl;
      throw mota::JException("F1TDC_channel called for non-F1TDC module type");
  }
}

/// The fields of an F1 TDC block header, and where the block starts and its bank ends, for the
/// dumps of a corrupt block.
struct DTARNBankDecoder::F1Block {
  uint32_t rocid = 0;
  uint32_t slot = 0;
  int modtype = 0;
  uint32_t nevents = 0;
  const uint32_t* start = nullptr;
  const uint32_t* end = nullptr;
};

void DTARNBankDecoder::ParseF1TDCBank(int32_t rocid_signed, const uint32_t*& iptr,
                                      const uint32_t* iend, DTARNObjLists& events) const {
  DWordCursor cursor(iptr, iend);
  if (!settings_.PARSE_F1TDC) {
    cursor.MoveToEnd();
    return;
  }
  const uint32_t rocid = static_cast<uint32_t>(rocid_signed);
  if (Verbose(6)) tarnout << "  Entering ParseF1TDCBank (rocid=" << rocid << ")" << std::endl;
  const F1Block block = ReadF1BlockHeader(rocid, cursor, iend);

  std::unique_ptr<DTARNObjList> objs;
  while (!cursor.AtEnd()) {
    uint32_t itrigger = 0;
    uint64_t trig_time = 0;
    ReadF1EventHeader(block, cursor, itrigger, trig_time);
    if (objs && settings_.ENABLE_DISENTANGLING) events.push_back(std::move(objs));
    if (!objs) objs = std::make_unique<DTARNObjList>();
    objs->hit_objs.push_back(new DF1TDCTriggerTime(rocid, block.slot, itrigger, trig_time));
    ReadF1EventData(block, itrigger, cursor, *objs);
    if (!cursor.AtEnd() && (cursor.Word() & kTopFive) == kF1BlockTrailer) break;
  }
  if (objs) events.push_back(std::move(objs));

  if (cursor.AtEnd() || (cursor.Word() & kTopFive) != kF1BlockTrailer) {
    throw mota::JException("F1TDC Block Trailer corrupt! (high 5 bits not set to 0x88000000!)");
  }
  cursor.Advance();
  cursor.SkipFillers();

  const std::size_t expected = settings_.ENABLE_DISENTANGLING ? block.nevents : 1;
  if (events.size() != expected) {
    DumpBinary(block.start, iend, 128, nullptr);
    throw mota::JException("F1TDC missing events in block! (found " +
                           std::to_string(events.size()) + " but should have found " +
                           std::to_string(expected) + ")");
  }
  if (Verbose(6)) tarnout << "  Leaving ParseF1TDCBank (rocid=" << rocid << ")" << std::endl;
}

DTARNBankDecoder::F1Block DTARNBankDecoder::ReadF1BlockHeader(uint32_t rocid, DWordCursor& cursor,
                                                              const uint32_t* iend) const {
  F1Block block;
  block.rocid = rocid;
  block.start = cursor.Position();
  block.end = iend;
  if (!cursor.AtEnd() && cursor.Word() == kF1Marker) cursor.Advance();

  if (cursor.AtEnd() || (cursor.Word() & kTopFive) != kF1BlockHeader) {
    throw mota::JException("F1TDC Block header corrupt! (high 5 bits not set to 0x80000000!)");
  }
  const uint32_t header = cursor.Word();
  block.slot = (header >> 22) & 0x1F;
  block.modtype = static_cast<int>((header >> 18) & 0xF);
  block.nevents = header & 0xFF;
  if (Verbose(2)) {
    tarnout << "    F1 Block Header: slot=" << block.slot
            << " block_num=" << ((header >> 8) & 0x3FF) << " Nevents=" << block.nevents
            << std::endl;
  }
  cursor.Advance();
  return block;
}

void DTARNBankDecoder::ReadF1EventHeader(const F1Block& block, DWordCursor& cursor,
                                         uint32_t& itrigger, uint64_t& trig_time) const {
  const uint32_t event_header = cursor.Word();
  if ((event_header & kTopFive) != kF1EventHeader) {
    if (settings_.VERBOSE > 10) {
      TARN_DEBUG_LINE << "Corrupt F1TDC Event header! Data dump follows (\"*\" indicates bad "
                         "header word):"
                      << std::endl;
      DumpBinary(block.start, block.end, 0, cursor.Position());
    }
    throw mota::JException("F1TDC Event header corrupt! (high 5 bits not set to 0x90000000!)");
  }
  itrigger = event_header & 0x3FFFFF;
  const uint32_t event_slot = (event_header >> 22) & 0x1F;
  if (Verbose(2)) {
    tarnout << "      F1 Event Header: slot=" << block.slot << " itrigger=" << itrigger
            << std::endl;
  }
  if (event_slot != block.slot) {
    char text[128];
    std::snprintf(text, sizeof(text),
                  "F1TDC slot from event header(%d) doesn't match block header(%d)",
                  static_cast<int>(event_slot), static_cast<int>(block.slot));
    throw mota::JException(text);
  }

  // The trigger time: 24 low bits, and 16 high bits in a continuation word when there is one.
  cursor.Advance();
  if (cursor.AtEnd()) {
    throw mota::JException("F1TDC data corrupt! Block truncated before timestamp word!");
  }
  trig_time = cursor.Word() & 0xFFFFFF;
  if (Verbose(2)) tarnout << "      F1 Trigger time: low 24 bits=" << trig_time << std::endl;
  if (cursor.Remaining() < 2) {
    throw mota::JException("F1TDC data corrupt! Block truncated before trailer word!");
  }
  uint32_t second = 0;
  if (cursor.TakeContinuation(second)) {
    trig_time += static_cast<uint64_t>(second & 0xFFFF) << 24;
    if (Verbose(2)) {
      tarnout << "      F1 Trigger time: high 16 bits=" << (second & 0xFFFF)
              << " total trig_time=" << trig_time << std::endl;
    }
  }
  cursor.Advance();
}

void DTARNBankDecoder::ReadF1EventData(const F1Block& block, uint32_t itrigger, DWordCursor& cursor,
                                       DTARNObjList& objs) const {
  uint32_t chip = 0;
  uint32_t chip_trig_time = 0;
  while (!cursor.AtEnd()) {
    const uint32_t w = cursor.Word();
    if (!DWordCursor::IsTypeDefining(w)) return;
    switch (w & kTopFive) {
      case kF1BlockHeader:
      case kF1BlockTrailer:
      case kF1EventHeader:
      case kF1TriggerTime:
      case kF1NoValidData:
        if (Verbose(5))
          tarnout << "      Found F1 break word: 0x" << std::hex << w << std::dec << std::endl;
        return;
      case kF1ChipHeader:
        chip = (w >> 3) & 0x7;
        chip_trig_time = (w >> 7) & 0x1FF;
        if (Verbose(5)) {
          tarnout << "      Found F1 header: chip=" << chip << " chan=" << (w & 0x7)
                  << " itrig=" << ((w >> 16) & 0x3F) << " trig_time=" << chip_trig_time
                  << std::endl;
        }
        cursor.Advance();
        break;
      case kF1Data: {
        const uint32_t data_chip = (w >> 19) & 0x7;
        const uint32_t chan_on_chip = (w >> 16) & 0x7;
        const uint32_t time = w & 0xFFFF;
        if (Verbose(5)) {
          tarnout << "      Found F1 data  : chip=" << data_chip << " chan=" << chan_on_chip
                  << " time=" << time << " (header: chip=" << chip << ")" << std::endl;
        }
        const uint32_t channel = F1TDC_channel(data_chip, chan_on_chip, block.modtype);
        objs.hit_objs.push_back(new DF1TDCHit(block.rocid, block.slot, channel, itrigger,
                                              chip_trig_time, time, w,
                                              static_cast<DModuleType::type_id_t>(block.modtype)));
        cursor.Advance();
        break;
      }
      case kF1Filler:
        if (Verbose(7)) tarnout << "      Found F1 filler word" << std::endl;
        cursor.Advance();
        break;
      default:
        DumpUnknownF1Word(block.start, cursor.Position(), block.end);
        throw mota::JException("Unexpected word type in F1TDC block!");
    }
  }
}

void DTARNBankDecoder::ParseCAEN1190(int32_t rocid_signed, const uint32_t*& iptr,
                                     const uint32_t* iend, DTARNObjLists& events) const {
  DWordCursor cursor(iptr, iend);
  if (!settings_.PARSE_CAEN1290TDC) {
    cursor.MoveToEnd();
    return;
  }
  CAENBankReader bank(static_cast<uint32_t>(rocid_signed), tarnout, settings_.VERBOSE);
  for (; !cursor.AtEnd(); cursor.Advance())
    bank.Read(cursor.Word());

  // Hits filed under an event id that no TDC header recorded are dropped with the reader.
  const std::vector<uint32_t>& event_ids = bank.EventIds();
  if (event_ids.empty()) return;
  if (settings_.ENABLE_DISENTANGLING || event_ids.size() == 1) {
    for (std::size_t i = 0; i < event_ids.size(); ++i) {
      const std::size_t n = bank.MoveHits(event_ids[i], RecordAt(events, i));
      if (Verbose(7)) {
        tarnout << "        Added " << n << " hits with event_id=" << event_ids[i] << " to event "
                << i << std::endl;
      }
    }
    return;
  }
  if (Verbose(2)) {
    tarnout << "           Disentangling disabled. Merging all hits into single event" << std::endl;
  }
  DTARNObjList& single = RecordAt(events, 0);
  std::size_t total = 0;
  for (uint32_t id : event_ids)
    total += bank.MoveHits(id, single);
  if (Verbose(7)) {
    tarnout << "        Added " << total << " hits with event_id=" << event_ids.front()
            << " to event " << 0 << std::endl;
  }
}
