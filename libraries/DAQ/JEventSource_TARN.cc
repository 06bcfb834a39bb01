// The raw-data event source: construction and parameters, reading and
// releasing events, and decoding a block's words into one record per trigger.
#include <DAQ/DCAEN1290TDCConfig.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/DTARNEmulation.h>
#include <DAQ/DTARNRunNumbers.h>
#include <DAQ/Df125Config.h>
#include <DAQ/Df250Config.h>
#include <DAQ/DumpBinary.h>
#include <DAQ/JEventSource_TARN.h>
#include <DAQ/TARNDebug.h>
#include <DAQ/ZTTARN.h>
#include <MOTA/JApplication.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TARN/tarnDOMTree.h>
#include <TARN/tarnException.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <typeinfo>
#include <variant>

DRocidParseList ROCIDS_TO_PARSE;

namespace {

/// The types the source answers for (the raw-data types but the flash-125 pulse raw data).
const char* const kEventSourceDataTypes[] = {
    "Df250Config",        "Df250PulseIntegral", "Df250StreamingRawData",
    "Df250WindowSum",     "Df250PulseRawData",  "Df250TriggerTime",
    "Df250PulseTime",     "Df250PulsePedestal", "Df250WindowRawData",
    "Df125Config",        "Df125PulseIntegral", "Df125TriggerTime",
    "Df125PulseTime",     "Df125PulsePedestal", "Df125WindowRawData",
    "DF1TDCConfig",       "DF1TDCHit",          "DF1TDCTriggerTime",
    "DCAEN1290TDCConfig", "DCAEN1290TDCHit",    "DMERUEventInfo",
    "DMERUROCInfo",       "DEPICSvalue"};

constexpr const char* kMaintainers = "vexmoor-developers";

bool StartsWithRX(const char* name) {
  return std::string(name).compare(0, 3, "RX:") == 0;
}

/// The number between the last two underscores of a file name (data_002931_001.tarn: 2931), else 0.
int32_t RunNumberFromFileName(const std::string& name) {
  const std::size_t last = name.rfind('_');
  if (last == std::string::npos || last == 0) return 0;
  const std::size_t before = name.rfind('_', last - 1);
  if (before == std::string::npos) return 0;
  const std::string between = name.substr(before + 1, last - before - 1);
  if (between.empty()) return 0;
  return static_cast<int32_t>(std::strtol(between.c_str(), nullptr, 10));
}

/// A configuration object of the same type and values, with its own identifier.
template <class... Config>
DDAQConfig* CopyOfConfiguration(const DDAQConfig* config) {
  DDAQConfig* copy = nullptr;
  auto try_type = [&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    if (copy == nullptr && typeid(*config) == typeid(T)) {
      copy = new T(static_cast<const T&>(*config));
      copy->id = reinterpret_cast<mota::oid_t>(static_cast<mota::JObject*>(copy));
    }
  };
  (try_type(static_cast<Config*>(nullptr)), ...);
  return copy;
}

/// A block's configuration bank lands in its first trigger; every later trigger
/// gets its own copy, so that its hits are calibrated with the same settings.
void ShareConfiguration(DTARNObjLists& triggers) {
  if (triggers.size() < 2) return;
  const std::vector<DDAQConfig*>& configs = triggers.front()->config_objs;
  for (auto it = std::next(triggers.begin()); it != triggers.end(); ++it) {
    for (const DDAQConfig* config : configs) {
      DDAQConfig* copy =
          CopyOfConfiguration<Df250Config, Df125Config, DF1TDCConfig, DCAEN1290TDCConfig>(config);
      if (copy != nullptr) (*it)->config_objs.push_back(copy);
    }
  }
}

}  // namespace

JEventSource_TARN::JEventSource_TARN(const char* source_name)
    : mota::JEventSource(source_name), tarnout(std::cout, "--- TARN ---: ") {
  tarnout.SetTag("--- TARN ---: ");
  tarnout.SetTimestampFlag(true);
  tarnout.SetThreadstampFlag(true);
  RegisterParameters();

  if (VERBOSE > 0)
    tarnout << "Attempting to open \"" << source_name << "\" as TARN file..." << std::endl;
  std::unique_ptr<ZTTARN> reader;
  try {
    reader = std::make_unique<ZTTARN>(source_name);
  } catch (const std::exception&) {
    reader.reset();
  }
  if (!reader || !reader->is_open) {
    if (StartsWithRX(source_name)) {
      std::cerr
          << std::endl
          << "=== ERROR: RX source specified and this was compiled without    ===" << std::endl
          << "===        RX support. You need to install RX and MERUchannels  ===" << std::endl
          << "===        and set your RXROOT and MERU environment variables   ===" << std::endl
          << "===        appropriately before recompiling.                    ===" << std::endl
          << std::endl;
    }
    throw std::exception();
  }
  zttarn = reader.release();
  source_type = kFileSource;
  if (VERBOSE > 0)
    tarnout << "Success opening event source \"" << source_name << "\"!" << std::endl;

  for (const char* name : kEventSourceDataTypes)
    event_source_data_types.insert(name);
  for (const std::string& name : event_source_data_types) {
    if (name != "DEPICSvalue") generated_types.insert(name);
  }
  ReadOptionalModuleTypeTranslation();
  current_event_count = 0;
  filename_run_number = RunNumberFromFileName(source_name);

  decoder_ = std::make_unique<DTARNBankDecoder>(*this, tarnout, modtype_translate);
  emulation_ = std::make_unique<DTARNEmulation>(*this, tarnout);
  run_numbers_ =
      std::make_unique<DTARNRunNumbers>(USER_RUN_NUMBER, filename_run_number, VERBOSE, tarnout);
}

void JEventSource_TARN::RegisterParameters() {
  if (gPARMS == nullptr) return;
  // The emulation modes are registered as numbers and copied without a range check.
  uint32_t f250_pi = kEmulationAuto, f250_pt = kEmulationAuto, f250_pp = kEmulationAuto;
  uint32_t f125_pi = kEmulationAuto, f125_pt = kEmulationAuto, f125_pp = kEmulationAuto;
  using Setting = std::variant<bool*, int32_t*, uint32_t*, float*, std::string*>;
  struct Parameter {
    const char* key;
    Setting setting;
    const char* description;
  };
  const Parameter parameters[] = {
      {"TARN:AUTODETECT_MODULE_TYPES", &AUTODETECT_MODULE_TYPES,
       "Try and guess the module type tag,num values for which there is no module map entry."},
      {"TARN:DUMP_MODULE_MAP", &DUMP_MODULE_MAP,
       "Write module map used to file when source is destroyed. n.b. If more than one input file "
       "is used, the map file will be overwritten!"},
      {"TARN:MAKE_DOM_TREE", &MAKE_DOM_TREE,
       "Set this to 0 to disable generation of TARN DOM Tree and parsing of event. (for "
       "benchmarking/debugging)"},
      {"TARN:PARSE_TARN_EVENTS", &PARSE_TARN_EVENTS,
       "Set this to 0 to disable parsing of event but still make the DOM tree, so long as "
       "MAKE_DOM_TREE isn't set to 0. (for benchmarking/debugging)"},
      {"TARN:PARSE_F250", &PARSE_F250,
       "Set this to 0 to disable parsing of data from F250 ADC modules (for "
       "benchmarking/debugging)"},
      {"TARN:PARSE_F125", &PARSE_F125,
       "Set this to 0 to disable parsing of data from F125 ADC modules (for "
       "benchmarking/debugging)"},
      {"TARN:PARSE_F1TDC", &PARSE_F1TDC,
       "Set this to 0 to disable parsing of data from F1TDC modules (for benchmarking/debugging)"},
      {"TARN:PARSE_CAEN1290TDC", &PARSE_CAEN1290TDC,
       "Set this to 0 to disable parsing of data from CAEN 1290 TDC modules (for "
       "benchmarking/debugging)"},
      {"TARN:BUFFER_SIZE", &BUFFER_SIZE,
       "Size in bytes to allocate for holding a single TARN event."},
      {"TARN:RX_STATION_NEVENTS", &RX_STATION_NEVENTS,
       "Number of events to use if we have to create the RX station. Ignored if station already "
       "exists."},
      {"TARN:RX_STATION_CREATE_BLOCKING", &RX_STATION_CREATE_BLOCKING,
       "Set this to 0 to create station in non-blocking mode (default is to create it in blocking "
       "mode). Ignored if station already exists."},
      {"TARN:RX_DEBUG_WORDS_TO_DUMP", &RX_DEBUG_WORDS_TO_DUMP,
       "Number of words to dump to screen from RX buffer (useful for debugging only)."},
      {"TARN:LOOP_FOREVER", &LOOP_FOREVER,
       "If reading from TARN file, keep re-opening file and re-reading events forever (only useful "
       "for debugging) If reading from RX, this is ignored."},
      {"TARN:VERBOSE", &VERBOSE,
       "Set verbosity level for processing and debugging statements while parsing. 0=no debugging "
       "messages. 10=all messages"},
      {"RX:TIMEOUT", &TIMEOUT,
       "Set the timeout in seconds for each attempt at reading from RX system (repeated attempts "
       "will still be made indefinitely until program quits or the quit_on_rx_timeout flag is "
       "set."},
      {"TARN:MODTYPE_MAP_FILENAME", &MODTYPE_MAP_FILENAME,
       "Optional module type conversion map for use with files generated with the non-standard "
       "module types"},
      {"TARN:ENABLE_DISENTANGLING", &ENABLE_DISENTANGLING,
       "Enable/disable disentangling of multi-block events. Enabled by default. Set to 0 to "
       "disable."},
      {"TARN:F250_PI_EMULATION_MODE", &f250_pi,
       "Set f250 pulse integral emulation mode. 0=no emulation, 1=always, 2=auto. Default is 2 "
       "(auto)."},
      {"TARN:F250_PT_EMULATION_MODE", &f250_pt,
       "Set f250 pulse time emulation mode. 0=no emulation, 1=always, 2=auto. Default is 2 "
       "(auto)."},
      {"TARN:F250_PP_EMULATION_MODE", &f250_pp,
       "Set f250 pulse pedestal emulation mode. 0=no emulation, 1=always, 2=auto. Default is 2 "
       "(auto)."},
      {"TARN:F250_EMULATION_MIN_SWING", &F250_EMULATION_MIN_SWING,
       "Minimum difference between min and max sample required for emulation of f250."},
      {"TARN:F250_THRESHOLD", &F250_THRESHOLD,
       "Identified pulse threshold used during emulation of f250."},
      {"TARN:F250_SPARSIFICATION_THRESHOLD", &F250_SPARSIFICATION_THRESHOLD,
       "Sparsification threshold used during emulation of f250."},
      {"TARN:F250_NSA", &F250_NSA,
       "For f250PulseIntegral object.  NSA value for emulation from window raw data and for pulse "
       "integral pedestal normalization."},
      {"TARN:F250_NSB", &F250_NSB,
       "For f250PulseIntegral object.  NSB value for emulation from window raw data and for pulse "
       "integral pedestal normalization."},
      {"TARN:F250_NSPED", &F250_NSPED,
       "For f250PulseIntegral object.  Number of pedestal samples value for emulation from window "
       "raw data and for pulse integral normalization."},
      {"TARN:F125_PI_EMULATION_MODE", &f125_pi,
       "Set f125 pulse integral emulation mode. 0=no emulation, 1=always, 2=auto. Default is 2 "
       "(auto)."},
      {"TARN:F125_PT_EMULATION_MODE", &f125_pt,
       "Set f125 pulse time emulation mode. 0=no emulation, 1=always, 2=auto. Default is 2 "
       "(auto)."},
      {"TARN:F125_PP_EMULATION_MODE", &f125_pp,
       "Set f125 pulse pedestal emulation mode. 0=no emulation, 1=always, 2=auto. Default is 2 "
       "(auto)."},
      {"TARN:F125_EMULATION_MIN_SWING", &F125_EMULATION_MIN_SWING,
       "Minimum difference between min and max sample required for emulation of f125."},
      {"TARN:F125_THRESHOLD", &F125_THRESHOLD,
       "Identified pulse threshold used during emulation of f125."},
      {"TARN:F125_SPARSIFICATION_THRESHOLD", &F125_SPARSIFICATION_THRESHOLD,
       "Sparsification threshold used during emulation of f125."},
      {"TARN:F125_NSA", &F125_NSA,
       "For f125PulseIntegral object.  NSA value for emulation from window raw data and for pulse "
       "integral pedestal normalization."},
      {"TARN:F125_NSB", &F125_NSB,
       "For f125PulseIntegral object.  NSB value for emulation from window raw data and for pulse "
       "integral pedestal normalization."},
      {"TARN:F125_NSA_CDC", &F125_NSA_CDC,
       "For f125PulseIntegral object.  NSA value for emulation from window raw data and for pulse "
       "integral pedestal normalization. This is applied to rocid 24-28 only!"},
      {"TARN:F125_NSB_CDC", &F125_NSB_CDC,
       "For f125PulseIntegral object.  NSB value for emulation from window raw data and for pulse "
       "integral pedestal normalization. This is applied to rocid 24-28 only!"},
      {"TARN:F125_NSPED", &F125_NSPED,
       "For f125PulseIntegral object.  Number of pedestal samples value for emulation from window "
       "raw data and for pulse integral normalization."},
      {"TARN:F125_TIME_UPSAMPLE", &F125_TIME_UPSAMPLE,
       "If true, then use the OLM upsampling algorithm to determine times for the DF125PulseTime "
       "objects when using emulaton. Set to zero to use the f250 algorithm that was in f125 "
       "firmware for 2014 commissioning data."},
      {"TARN:RUN_NUMBER", &USER_RUN_NUMBER,
       "User-supplied run number. Override run number from other sources with this.(will be "
       "ignored if set to zero)"},
      {"TARN:F125PULSE_NUMBER_FILTER", &F125PULSE_NUMBER_FILTER,
       "Ignore data for DF125XXX objects with a pulse number equal or greater than this."},
      {"TARN:F250PULSE_NUMBER_FILTER", &F250PULSE_NUMBER_FILTER,
       "Ignore data for DF250XXX objects with a pulse number equal or greater than this."},
  };
  for (const Parameter& p : parameters) {
    std::visit([&](auto* value) { gPARMS->SetDefaultParameter(p.key, *value, p.description); },
               p.setting);
  }
  F250_PI_EMULATION_MODE = static_cast<EmulationModeType>(f250_pi);
  F250_PT_EMULATION_MODE = static_cast<EmulationModeType>(f250_pt);
  F250_PP_EMULATION_MODE = static_cast<EmulationModeType>(f250_pp);
  F125_PI_EMULATION_MODE = static_cast<EmulationModeType>(f125_pi);
  F125_PT_EMULATION_MODE = static_cast<EmulationModeType>(f125_pt);
  F125_PP_EMULATION_MODE = static_cast<EmulationModeType>(f125_pp);
}

JEventSource_TARN::~JEventSource_TARN() {
  if (ZTTARN* reader = zttarn.exchange(nullptr)) {
    if (VERBOSE > 0)
      tarnout << "Closing zttarn event source \"" << source_name << "\"" << std::endl;
    reader->PrintStats();
    delete reader;
  }
  while (!stored_events.empty()) {
    delete stored_events.front();
    stored_events.pop();
  }
  for (uint32_t* buffer : tarn_buffer_pool)
    delete[] buffer;
}

void JEventSource_TARN::ReadOptionalModuleTypeTranslation() {
  // The map's report is plain standard output, not a tagged diagnostic.
  ReadModuleTypeMap(MODTYPE_MAP_FILENAME, modtype_translate, std::cout);
}

uint32_t* JEventSource_TARN::NewBuffer(std::size_t words) {
  return new (std::nothrow) uint32_t[words];
}

jerror_t JEventSource_TARN::ReadTARNEvent(uint32_t*& buff) {
  if (VERBOSE > 1) {
    tarnout << " ReadTARNEvent() called with &buff=" << std::hex << &buff << std::dec << std::endl;
  }
  {
    std::lock_guard<std::mutex> lock(tarn_buffer_pool_mutex);
    if (tarn_buffer_pool.empty()) {
      if (VERBOSE > 5) {
        tarnout << "  tarn_buffer_pool empty. Allocating new buffer of size: " << BUFFER_SIZE
                << " bytes" << std::endl;
      }
      buff = NewBuffer(BUFFER_SIZE / 4);
    } else {
      if (VERBOSE > 5) {
        tarnout << "  tarn_buffer_pool not empty(size=" << tarn_buffer_pool.size()
                << "). using buffer from pool" << std::endl;
      }
      buff = tarn_buffer_pool.front();
      tarn_buffer_pool.pop_front();
    }
  }
  if (buff == nullptr) return NOERROR;
  if (VERBOSE > 3) tarnout << "  attempting read from TARN file source ..." << std::endl;
  uint32_t capacity = BUFFER_SIZE / 4;
  ZTTARN* reader = zttarn.load();
  auto end_of_input = [&] {
    delete zttarn.exchange(nullptr);
    delete[] buff;  // the read that ended the input holds no event
    buff = nullptr;
    return NO_MORE_EVENTS_IN_SOURCE;
  };
  while (!reader->read(buff, capacity)) {
    const uint32_t code = reader->err_code;
    if (code == ZTTARN::ZTTARN_OK) break;
    if (code == ZTTARN::ZTTARN_EOF) return end_of_input();
    if (code == ZTTARN::ZTTARN_EVENT_BIGGER_THAN_BLOCK || code == ZTTARN::ZTTARN_BANK_TRUNCATED ||
        code == ZTTARN::ZTTARN_UNKNOWN_BANK_TYPE) {
      if (VERBOSE > 0) std::cout << std::endl << reader->err_mess.str() << std::endl;
      ReportDamage(reader->block_index, reader->err_mess.str() + "; the event is skipped");
      continue;
    }
    if (code == ZTTARN::ZTTARN_USER_BUFFER_TOO_SMALL) {
      if (VERBOSE > 0) {
        tarnout << "TARN buffer too small (" << 4ull * capacity << " bytes) . Reallocating to "
                << reader->last_event_len << std::endl;
      }
      delete[] buff;
      capacity = reader->last_event_len;
      buff = NewBuffer(capacity);
      if (buff == nullptr) return NOERROR;
      continue;
    }
    std::cout << std::endl
              << "err_code=" << code << std::endl
              << std::endl
              << reader->err_mess.str() << std::endl;
    ReportDamage(reader->block_index,
                 reader->err_mess.str() + "; the rest of the file is not read");
    return end_of_input();
  }
  if (VERBOSE > 2) tarnout << " Leaving ReadTARNEvent()" << std::endl;
  return NOERROR;
}

jerror_t JEventSource_TARN::GetEvent(mota::JEvent& event) {
  if (VERBOSE > 1) {
    tarnout << "GetEvent called for &event = " << std::hex << &event << std::dec << std::endl;
  }
  ZTTARN* reader = zttarn.load();
  if (source_type != kFileSource || reader == nullptr || !reader->is_open) {
    // At the end of the input the reader is gone: only the triggers still to be split off are left.
    if (source_type == kFileSource && reader == nullptr) {
      std::unique_lock<std::mutex> lock(stored_events_mutex);
      WaitForUndecodedBlocks(lock);
      if (stored_events.empty()) {
        input_ended = true;
        return NO_MORE_EVENTS_IN_SOURCE;
      }
      ObjList* objs = stored_events.front();
      stored_events.pop();
      lock.unlock();
      return HandOut(event, objs);
    }
    throw mota::JException("Unable to open TARN channel for \"" + source_name + "\"");
  }

  ObjList* queued = nullptr;
  {
    std::lock_guard<std::mutex> lock(stored_events_mutex);
    while (queued == nullptr && !stored_events.empty()) {
      queued = stored_events.front();
      stored_events.pop();
    }
  }
  if (queued != nullptr) return HandOut(event, queued);

  uint32_t* buff = nullptr;
  const jerror_t result = ReadTARNEvent(buff);
  if (result == NO_MORE_EVENTS_IN_SOURCE) return GetEvent(event);  // drain the queue
  if (result != NOERROR) return result;
  if (buff == nullptr) return MEMORY_ALLOCATION_ERROR;

  auto objs = std::make_unique<ObjList>();
  objs->tarnbuff = buff;
  objs->tarnbuff_size = (buff[0] + 1) * 4;
  objs->run_number = FindRunNumber(buff);
  objs->event_number = FindEventNumber(buff);
  objs->block = reader->block_index;
  {
    std::lock_guard<std::mutex> lock(stored_events_mutex);
    ++undecoded_blocks;
  }
  return HandOut(event, objs.release());
}

jerror_t JEventSource_TARN::HandOut(mota::JEvent& event, ObjList* objs) {
  {
    std::lock_guard<std::mutex> lock(current_event_count_mutex);
    ++current_event_count;
  }
  event.SetJEventSource(this);
  event.SetEventNumber(objs->event_number);
  event.SetRunNumber(objs->run_number);
  event.SetRef(objs);
  ++Nevents_read;
  return NOERROR;
}

void JEventSource_TARN::WaitForUndecodedBlocks(std::unique_lock<std::mutex>& lock) {
  // The framework releases the events still in its buffer only after its
  // reading thread has returned: when it stops early (a failure), or when no
  // block gets decoded for a long time (an interrupted job), stop waiting.
  constexpr auto kSlice = std::chrono::milliseconds(50);
  constexpr auto kPatience = std::chrono::seconds(10);
  auto last_progress = std::chrono::steady_clock::now();
  uint32_t undecoded = undecoded_blocks;
  while (stored_events.empty() && undecoded_blocks != 0) {
    blocks_decoded.wait_for(lock, kSlice);
    if (undecoded_blocks != undecoded) {
      undecoded = undecoded_blocks;
      last_progress = std::chrono::steady_clock::now();
    }
    const bool failed = japp != nullptr && japp->GetExitCode() != 0 && !reported_damage;
    if (failed || std::chrono::steady_clock::now() - last_progress > kPatience) return;
  }
}

void JEventSource_TARN::MarkBlockDecoded() {
  {
    std::lock_guard<std::mutex> lock(stored_events_mutex);
    --undecoded_blocks;
  }
  blocks_decoded.notify_all();
}

void JEventSource_TARN::FreeEvent(mota::JEvent& event) {
  if (VERBOSE > 1) tarnout << "FreeEvent called for event: " << event.GetEventNumber() << std::endl;
  auto* objs = static_cast<ObjList*>(event.GetRef());
  if (objs == nullptr) return;
  // An event that cannot be parsed is still released; its failure is passed on afterwards.
  std::exception_ptr failure;
  if (!objs->tarnbuff_parsed) {
    try {
      ParseOrReport(objs);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  uint32_t* buff = objs->tarnbuff;
  objs->tarnbuff = nullptr;
  delete objs;  // with the objects it still owns and its bank tree
  if (buff != nullptr) {
    if (zttarn.load() != nullptr) {
      std::lock_guard<std::mutex> lock(tarn_buffer_pool_mutex);
      tarn_buffer_pool.push_front(buff);
    } else {
      delete[] buff;
    }
  }
  bool last_of_ended_source = false;
  {
    std::lock_guard<std::mutex> lock(current_event_count_mutex);
    --current_event_count;
    last_of_ended_source = input_ended && current_event_count == 0;
  }
  if (last_of_ended_source) Cleanup();
  if (failure) std::rethrow_exception(failure);
}

std::string JEventSource_TARN::Where(uint64_t block) const {
  return source_name + ", block " + std::to_string(block);
}

void JEventSource_TARN::ReportDamage(uint64_t block, const std::string& what) {
  std::string text = what;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  jerr << " Damaged raw data in " << Where(block) << ": " << text << std::endl;
  reported_damage = true;
  if (japp != nullptr) japp->ReportInputDamage();
}

void JEventSource_TARN::ParseOrReport(ObjList* objs) {
  try {
    ParseEvents(objs);
  } catch (const DTARNContradiction& e) {
    objs->tarnbuff_parsed = true;
    ReportDamage(objs->block, std::string(e.what()) + "; the block's triggers are dropped");
  }
}

void JEventSource_TARN::Cleanup() {
  delete zttarn.exchange(nullptr);
  modtype_translate.clear();
  std::lock_guard<std::mutex> lock(stored_events_mutex);
  while (!stored_events.empty()) {
    delete stored_events.front();
    stored_events.pop();
  }
  std::lock_guard<std::mutex> pool_lock(tarn_buffer_pool_mutex);
  while (!tarn_buffer_pool.empty()) {
    delete[] tarn_buffer_pool.back();
    tarn_buffer_pool.pop_back();
  }
  generated_types.clear();
  event_source_data_types.clear();
}

int32_t JEventSource_TARN::FindRunNumber(uint32_t* iptr) {
  return run_numbers_->FindRunNumber(iptr);
}

uint64_t JEventSource_TARN::FindEventNumber(uint32_t* iptr) {
  return run_numbers_->FindEventNumber(iptr, Nevents_read);
}

int32_t JEventSource_TARN::GetRunNumber(tarn::tarnDOMTree* evt) {
  return run_numbers_->GetRunNumber(evt);
}

int32_t JEventSource_TARN::last_run_number() const {
  return run_numbers_->last_run_number();
}

jerror_t JEventSource_TARN::ParseEvents(ObjList* objs_ptr) {
  if (VERBOSE > 2) {
    tarnout << "   Entering ParseEvents() with objs_ptr=" << std::hex << objs_ptr << std::dec
            << std::endl;
  }
  if (objs_ptr->tarnbuff_parsed) {
    jerr << " DAQ event already parsed!! Bug in code. Contact " << kMaintainers << std::endl;
    return UNKNOWN_ERROR;
  }
  if (objs_ptr->tarnbuff == nullptr) {
    jerr << " Bad buffer pointer passed to JEventSource_TARN::ParseEvent()!!" << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  // However parsing ends, the block no longer holds back the end of the input.
  struct DecodedGuard {
    JEventSource_TARN* source;
    ~DecodedGuard() { source->MarkBlockDecoded(); }
  } decoded_guard{this};

  // The buffer holds the event and, behind it, the rest of its words: at most
  // the read's capacity, which is at least the event itself.
  const uint32_t* iptr = objs_ptr->tarnbuff;
  const uint32_t* iend = iptr + iptr[0] + 1;
  if (VERBOSE > 5) tarnout << "    Looping event stack with " << *iptr << " words" << std::endl;

  DTARNObjLists full_events;
  uint32_t Nevents_in_stack = 0;
  while (iptr < iend) {
    ++Nevents_in_stack;
    const std::size_t available = static_cast<std::size_t>(iend - iptr);
    const uint32_t* next = iptr + static_cast<std::size_t>(iptr[0]) + 1;
    if (!MAKE_DOM_TREE) {
      full_events.push_back(std::make_unique<ObjList>());
      iptr = next;
      continue;
    }
    std::unique_ptr<tarn::tarnDOMTree> tree;
    try {
      tree = std::make_unique<tarn::tarnDOMTree>(iptr, available, "tarn");
    } catch (const tarn::tarnException& e) {
      TARN_DEBUG_LINE << "Problem creating TARN DOM Tree!!" << std::endl;
      TARN_DEBUG_LINE << e.what() << std::endl;
      TARN_DEBUG_LINE << "Binary dump of first 160 words follows:" << std::endl;
      DumpBinary(iptr, iend, 160, nullptr);
      TARNThrowContradiction(std::string("the bank tree cannot be built: ") + e.what());
    }
    if (PARSE_TARN_EVENTS) {
      DTARNObjLists my_full_events;
      bool walked = false;
      try {
        decoder_->ParseTARNEvent(tree.get(), my_full_events, ROCIDS_TO_PARSE);
        walked = true;
      } catch (const DTARNContradiction&) {
        throw;
      } catch (mota::JException& e) {
        jerr << "Exception thrown from ParseTARNEvent!" << std::endl;
        jerr << e.toString() << std::endl;
        ReportDamage(objs_ptr->block, e.toString() + "; the event goes on without the bank");
      }
      // Every trigger of a block carries the run its first trigger was handed
      // out with, run word or not; the tree's look-up keeps the last run found.
      GetRunNumber(tree.get());
      if (walked) {
        for (auto& objs : my_full_events)
          objs->run_number = objs_ptr->run_number;
        if (ENABLE_DISENTANGLING) ShareConfiguration(my_full_events);
      }
      if (!my_full_events.empty()) {
        my_full_events.front()->DOMTree = std::move(tree);
        full_events.splice(full_events.end(), my_full_events);
      }
    }
    iptr = next;
  }
  if (VERBOSE > 5) {
    tarnout << "    Loop finished. " << full_events.size() << " events total found ("
            << Nevents_in_stack << " events in stack)" << std::endl;
  }
  const bool nothing_found = full_events.empty();
  if (nothing_found) full_events.push_back(std::make_unique<ObjList>());
  for (auto& objs : full_events)
    objs->tarnbuff_parsed = true;

  std::unique_ptr<ObjList> first = std::move(full_events.front());
  full_events.pop_front();
  if (!nothing_found) objs_ptr->run_number = first->run_number;
  objs_ptr->own_objects = first->own_objects;
  objs_ptr->hit_objs = std::move(first->hit_objs);
  objs_ptr->config_objs = std::move(first->config_objs);
  objs_ptr->misc_objs = std::move(first->misc_objs);
  objs_ptr->tarnbuff_parsed = first->tarnbuff_parsed;
  objs_ptr->DOMTree = std::move(first->DOMTree);
  first->hit_objs.clear();
  first->config_objs.clear();
  first->misc_objs.clear();

  {
    std::lock_guard<std::mutex> lock(stored_events_mutex);
    for (auto& objs : full_events)
      stored_events.push(objs.release());
  }
  blocks_decoded.notify_all();
  if (VERBOSE > 2) tarnout << "   Leaving ParseEvents()" << std::endl;
  return NOERROR;
}
