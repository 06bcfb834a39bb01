#ifndef DAQ_JEVENTSOURCE_TARN_H
#define DAQ_JEVENTSOURCE_TARN_H

#include <DAQ/DModuleTypeMap.h>
#include <DAQ/DRocidParseList.h>
#include <DAQ/DTARNObjList.h>
#include <DAQ/DTARNParseSettings.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JStreamLog.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class DTARNBankDecoder;
class DTARNEmulation;
class DTARNRunNumbers;
class ZTTARN;

/// The readout crates to decode, process-wide; empty means every crate. The
/// translation tables add to it; the bank walk reads it.
extern DRocidParseList ROCIDS_TO_PARSE;

/// The event source of raw-format files. One source serves every processing
/// thread of a program.
///
/// The reading thread's `GetEvent` only copies an event's words into a pooled
/// buffer and looks up its run and event numbers. Decoding happens on the
/// processing thread that first asks for the event's objects (`GetObjects`),
/// or at its release when nobody asked: the bank tree is walked, a block of
/// several triggers is split into one record per trigger, and the triggers
/// after the first wait in the stored-event queue to be handed out as events
/// of their own. At the end of the file the source waits until every handed
/// out block has been decoded and hands out what is still queued, so every
/// trigger is delivered exactly once whatever the number of threads.
///
/// The settings are the members named after their "TARN:" parameters
/// (`DTARNParseSettings` plus the source's own), fixed after construction.
class JEventSource_TARN : public mota::JEventSource, public DTARNParseSettings {
 public:
  enum TARNSourceType : uint32_t { kNoSource = 0, kFileSource = 1, kRXSource = 2 };
  using ObjList = DTARNObjList;

  /// Opens the file; throws a standard exception without a message when it cannot.
  explicit JEventSource_TARN(const char* source_name);
  ~JEventSource_TARN() override;

  static const char* static_className() { return "JEventSource_TARN"; }
  const char* className() override { return static_className(); }

  jerror_t GetEvent(mota::JEvent& event) override;
  void FreeEvent(mota::JEvent& event) override;
  jerror_t GetObjects(mota::JEvent& event, mota::JFactory_base* factory) override;
  /// One event of the file into `buff` (a pooled buffer, or one made for it);
  /// NO_MORE_EVENTS_IN_SOURCE at the end of the input or after a fatal reader error.
  virtual jerror_t ReadTARNEvent(uint32_t*& buff);

  /// Decodes a record's words: the record becomes the block's first trigger,
  /// the further triggers join the stored-event queue.
  jerror_t ParseEvents(ObjList* objs_ptr);

  int32_t FindRunNumber(uint32_t* iptr);
  uint64_t FindEventNumber(uint32_t* iptr);
  int32_t GetRunNumber(tarn::tarnDOMTree* evt);
  int32_t last_run_number() const;

  void AddSourceObjectsToCallStack(mota::JEventLoop* loop, const std::string& className);
  void AddEmulatedObjectsToCallStack(mota::JEventLoop* loop, std::string caller,
                                     std::string callee);
  void ReadOptionalModuleTypeTranslation();

  const std::set<std::string, std::less<>>& GetEventSourceDataTypes() const {
    return event_source_data_types;
  }
  TARNSourceType GetSourceType() const { return source_type; }
  int32_t GetFilenameRunNumber() const { return filename_run_number; }

  // The source's own settings, beyond those that steer decoding.
  bool AUTODETECT_MODULE_TYPES = true;
  bool DUMP_MODULE_MAP = false;
  bool PARSE_TARN_EVENTS = true;
  bool MAKE_DOM_TREE = true;
  int32_t RX_STATION_NEVENTS = 10;
  bool RX_STATION_CREATE_BLOCKING = false;
  int32_t RX_DEBUG_WORDS_TO_DUMP = 0;
  bool LOOP_FOREVER = false;
  float TIMEOUT = 2.0;
  std::string MODTYPE_MAP_FILENAME = "modtype.map";
  uint32_t F125_NSPED = 16;
  uint32_t USER_RUN_NUMBER = 0;
  uint32_t BUFFER_SIZE = 20000000;

 protected:
  void Cleanup();

 private:
  using ObjectsByType = std::map<std::string, std::vector<mota::JObject*>, std::less<>>;
  template <class PI, class PT, class PP>
  void RecordEmulated(mota::JEventLoop* loop, ObjectsByType& hits, const std::string& family);
  void RegisterParameters();
  jerror_t HandOut(mota::JEvent& event, ObjList* objs);
  /// Called once for every record read from the file, when its words have been decoded.
  void MarkBlockDecoded();
  /// At the end of the input: until a trigger is queued or every block handed out is decoded.
  void WaitForUndecodedBlocks(std::unique_lock<std::mutex>& lock);
  uint32_t* NewBuffer(std::size_t words);
  /// "<file>, block <n>": where a damaged structure was read.
  std::string Where(uint64_t block) const;
  /// Damage that the source steps over: one line on the error stream naming the file and block,
  /// and the run is marked failed, so that it ends with a non-zero status.
  void ReportDamage(uint64_t block, const std::string& what);
  /// Parses the record. A block that contradicts itself is reported and leaves the record
  /// parsed with no objects: its triggers are dropped, and the run goes on with the next block,
  /// so that every trigger of the blocks before it, which may still wait in the queue behind
  /// blocks read ahead, is handed out.
  void ParseOrReport(ObjList* objs);

  int32_t filename_run_number = 0;
  std::atomic<ZTTARN*> zttarn{nullptr};
  TARNSourceType source_type = kNoSource;
  DModuleTypeMap modtype_translate;
  mota::JStreamLog tarnout;

  std::unique_ptr<DTARNBankDecoder> decoder_;
  std::unique_ptr<DTARNEmulation> emulation_;
  std::unique_ptr<DTARNRunNumbers> run_numbers_;

  std::mutex stored_events_mutex;
  std::queue<ObjList*> stored_events;
  /// Records read from the file and not yet decoded, guarded by `stored_events_mutex`;
  /// the end of the file waits on `blocks_decoded` until it is 0.
  uint32_t undecoded_blocks = 0;
  std::condition_variable blocks_decoded;
  /// Set when GetEvent has answered that no event is left; from then on the
  /// release of the last event handed out cleans the source up.
  std::atomic<bool> input_ended{false};
  /// Set once the source has reported damage: the failure that it marked is its own, and does
  /// not stop the end of the input from waiting for the triggers still to be split off.
  std::atomic<bool> reported_damage{false};

  std::mutex tarn_buffer_pool_mutex;
  std::deque<uint32_t*> tarn_buffer_pool;
  std::mutex current_event_count_mutex;
  uint32_t current_event_count = 0;
  std::set<std::string, std::less<>> event_source_data_types;
  /// The supplied types whose factories make their objects themselves, unless told to take the
  /// source's first: every one but the slow-controls values. Views of event_source_data_types,
  /// hashed, as each event asks for every type.
  std::unordered_set<std::string_view> generated_types;
};

#endif
