#ifndef DAQ_DTARNBANKDECODER_H
#define DAQ_DTARNBANKDECODER_H

#include <DAQ/DModuleTypeMap.h>
#include <DAQ/DRocidParseList.h>
#include <DAQ/DTARNObjList.h>
#include <DAQ/DTARNParseSettings.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace tarn {
class tarnDOMNode;
class tarnDOMTree;
}  // namespace tarn

class DWordCursor;

/// Decodes the module banks of an event into DAQ objects, one `DTARNObjList`
/// per trigger of a block. The raw-data source owns one and hands it each
/// module block.
///
/// Every decoder takes the crate's rocid, the read position (by reference, at
/// the block's first word), one past the bank's last word, and an empty list
/// of records; it appends one record per trigger, leaves the read position
/// after what it consumed, and never reads at or past the bank's end.
/// Reports go to `tarnout`, graded by `VERBOSE`. The settings and the map are
/// copied at construction; `tarnout` must outlive the decoder. A decoder holds nothing
/// between calls, so one object serves any number of threads.
class DTARNBankDecoder {
 public:
  /// `modtype_translate` replaces module types found in block headers before a decoder is chosen.
  DTARNBankDecoder(const DTARNParseSettings& settings, std::ostream& tarnout,
                   DModuleTypeMap modtype_translate = {})
      : settings_(settings), tarnout(tarnout), modtype_translate_(std::move(modtype_translate)) {}

  /// Walks one event's bank tree and appends one record per trigger to
  /// `full_events`: the built trigger bank first, then every crate's module
  /// banks of the crates that `parse_list` admits, merged trigger by trigger;
  /// a slow-controls event adds its values to the first record. Run numbers
  /// are left to the caller. A `mota::JException` of a merge or a decoder
  /// passes on, leaving what was merged before it.
  void ParseTARNEvent(const tarn::tarnDOMTree* evt, DTARNObjLists& full_events,
                      const DRocidParseList& parse_list) const;

  /// Moves every record of `events2` into `events1`, trigger by trigger, and
  /// leaves `events2` empty. A lone configuration-only record merges into the
  /// first trigger of the other list; the triggers beyond it are kept. Lists
  /// of different trigger counts otherwise throw `mota::JException`.
  void MergeObjLists(DTARNObjLists& events1, DTARNObjLists& events2) const;

  /// Every module block of one bank of the hall's modules, each by the
  /// decoder of the module type in its block header (after the module-type map).
  void ParseMorvaneModuleData(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                              DTARNObjLists& events) const;
  /// Trigger-interface blocks carry nothing decoded: skipped past their trailer and fillers.
  void ParseTIBank(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                   DTARNObjLists& events) const;
  /// Trigger-supervisor data is not decoded: the rest of the bank is skipped.
  void ParseTSBank(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                   DTARNObjLists& events) const;

  /// One flash-250 ADC block: block header, per trigger an event header and its
  /// records, block trailer, filler words.
  void Parsef250Bank(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                     DTARNObjLists& events) const;

  /// One flash-125 ADC block, laid out as the flash-250's with its own fields.
  /// An integral word carries no pulse number: it is 1 when the integral word
  /// before it in the same trigger was of the same slot and channel, else 0. A
  /// pedestal word carries no channel: it takes that of the pulse time word before it.
  void Parsef125Bank(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                     DTARNObjLists& events) const;
  void MakeDf125WindowRawData(DTARNObjList* objs, uint32_t rocid, uint32_t slot, uint32_t itrigger,
                              DWordCursor& cursor) const;

  /// One F1 TDC block: block header, per trigger an event header, a trigger
  /// time and the hits; block trailer. Malformed blocks throw `mota::JException`.
  void ParseF1TDCBank(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                      DTARNObjLists& events) const;
  /// The module channel of (chip, channel on chip) for F1TDC32 and F1TDC48; throws for other types.
  uint32_t F1TDC_channel(uint32_t chip, uint32_t chan_on_chip, int modtype) const;

  /// A bank of CAEN 1190/1290 TDC words, possibly of several modules and
  /// triggers: the hits go to one record per event id, in the order the TDC
  /// headers first name them. Consumes the whole bank; never throws.
  void ParseCAEN1190(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                     DTARNObjLists& events) const;

  /// The module configuration records of a configuration bank, all into the
  /// first record of `events` (made when there is none and a record yields objects).
  /// A record announcing more words than the bank holds, or a parameter of an
  /// unknown module class, ends the process with status -1.
  void ParseModuleConfiguration(int32_t rocid, const uint32_t*& iptr, const uint32_t* iend,
                                DTARNObjLists& events) const;

  /// The built trigger bank: one record per trigger with its event info and the
  /// crates' time stamps. Counts that contradict each other end the process with status -1.
  void ParseBuiltTriggerBank(const tarn::tarnDOMNode* trigbank, DTARNObjLists& events) const;

  /// A slow-controls event: one value per text bank, all into the first record of `events`.
  void ParseEPICSevent(const tarn::tarnDOMNode* bankPtr, DTARNObjLists& events) const;

  /// The window raw data record at the cursor; the object goes to `objs`, or
  /// is dropped when there is no current record. Leaves the cursor on the record's last word.
  void MakeDf250WindowRawData(DTARNObjList* objs, uint32_t rocid, uint32_t slot, uint32_t itrigger,
                              DWordCursor& cursor) const;
  /// The pulse raw data record at the cursor, as above.
  void MakeDf250PulseRawData(DTARNObjList* objs, uint32_t rocid, uint32_t slot, uint32_t itrigger,
                             DWordCursor& cursor) const;

 private:
  /// One bank of an event's tree, by its lineage: a top-level slow-controls bank, the built
  /// trigger bank under the data bank, or a crate's module bank two levels down.
  void ParseTARNBank(const tarn::tarnDOMNode& bank, DTARNObjLists& full_events,
                     const DRocidParseList& parse_list) const;
  void ParseTopLevelBank(const tarn::tarnDOMNode& bank, DTARNObjLists& full_events) const;
  void ParseDataBankChild(const tarn::tarnDOMNode& bank, DTARNObjLists& full_events) const;
  /// The words of a crate's module bank; null for the event builder's own banks, trigger
  /// supervisor banks and banks of other content.
  const std::vector<uint32_t>* RocBankWords(const tarn::tarnDOMNode& bank,
                                            const tarn::tarnDOMNode& data_bank,
                                            const tarn::tarnDOMNode& physics_event_bank) const;
  /// The module bank by the decoder of its det_id; false for an unknown det_id, which is
  /// reported and leaves nothing to merge.
  bool DecodeRocBank(const tarn::tarnDOMNode& bank, int32_t rocid,
                     const std::vector<uint32_t>& words, DTARNObjLists& events) const;

  struct F1Block;
  /// The F1 block header, after the marker word that may stand before it; leaves the cursor on
  /// the first event header.
  F1Block ReadF1BlockHeader(uint32_t rocid, DWordCursor& cursor, const uint32_t* iend) const;
  /// One trigger's event header and trigger time; leaves the cursor on its first data word.
  void ReadF1EventHeader(const F1Block& block, DWordCursor& cursor, uint32_t& itrigger,
                         uint64_t& trig_time) const;
  /// The chip headers and hits of one trigger, up to the word that ends them.
  void ReadF1EventData(const F1Block& block, uint32_t itrigger, DWordCursor& cursor,
                       DTARNObjList& objs) const;

  bool Verbose(int level) const { return settings_.VERBOSE > level; }
  const DTARNParseSettings settings_;
  std::ostream& tarnout;
  const DModuleTypeMap modtype_translate_;
};

#endif
