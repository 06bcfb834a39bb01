#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JCalibrationGenerator.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JEventSourceGenerator.h>
#include <MOTA/JException.h>
#include <MOTA/JFactoryGenerator.h>
#include <MOTA/JFactory_base.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JGeometry.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JRWLock.h>
#include <MOTA/JStopSignals.h>
#include <MOTA/JStreamLog.h>
#include <MOTA/JText.h>

#include <dlfcn.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>

mota::JApplication* japp = nullptr;

namespace mota {

using text::Environment;
using text::Split;
using text::StartsWith;

namespace {

/// Held while an event goes back to its source, so that no source is destroyed under it.
std::mutex& SourceReleaseMutex() {
  static std::mutex mutex;
  return mutex;
}

/// Destroys `source` once it is done reading and none of its events is out: a job over many
/// files then keeps only the files in hand. Called with SourceReleaseMutex held.
void DestroyIfDrained(JEventSource* source, std::vector<std::unique_ptr<JEventSource>>& sources,
                      std::mutex& sources_mutex) {
  if (!source->IsDoneReading() || source->NumberInProgress() != 0) return;
  std::lock_guard<std::mutex> lock(sources_mutex);
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    if (it->get() == source) {
      sources.erase(it);
      return;
    }
  }
}

constexpr char kVersion[] = "1.0.0";
constexpr auto kSupervisionPeriod = std::chrono::milliseconds(500);
/// Default seconds between two progress lines written into a log file.
constexpr double kLogProgressSeconds = 60;
/// Events between two hand-backs of the heaps' free memory.
constexpr uint64_t kTrimPeriodEvents = 500;

/// Why no source generator took `name`: the system's reason when it cannot be opened as a file
/// ("No such file or directory"), else that no generator reads its kind.
std::string WhyNoGeneratorReads(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "no source generator reads this kind of file";
}

/// Gives the free memory at the heads and inside the processing threads' heaps back to the
/// system. The allocator keeps a heap's free pages resident, each thread in a heap of its own,
/// so without this the resident size of a long run climbs with the threads' high-water marks
/// although the live data stays flat.
void ReleaseFreeHeapMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// A line with the event count and rates every few seconds, for a run watched on a terminal.
/// The progress of a run: a line every few seconds on a terminal, and one every
/// `log_period_seconds` into a log file, so that a batch job's log shows how far it got.
class ProgressLine {
 public:
  /// No lines when `wanted` is false or the period is not positive.
  ProgressLine(bool wanted, double log_period_seconds)
      : wanted_(wanted),
        period_seconds_(isatty(STDOUT_FILENO) ? kTerminalPeriodSeconds : log_period_seconds) {}
  void Update(uint64_t events) {
    if (!wanted_ || !(period_seconds_ > 0)) return;
    const auto now = std::chrono::steady_clock::now();
    const double since_last = std::chrono::duration<double>(now - last_time_).count();
    if (since_last < period_seconds_) return;
    const double since_start = std::chrono::duration<double>(now - start_).count();
    std::ostringstream line;
    line << " " << events << " events processed  " << std::fixed << std::setprecision(1)
         << static_cast<double>(events - last_events_) / since_last << " Hz ("
         << static_cast<double>(events) / since_start << " Hz average)";
    jout << line.str() << endMsg;
    last_time_ = now;
    last_events_ = events;
  }

 private:
  static constexpr double kTerminalPeriodSeconds = 5.0;
  bool wanted_;
  double period_seconds_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_time_ = start_;
  uint64_t last_events_ = 0;
};

}  // namespace

// What the command line asked for besides parameters and source names.
struct JApplication::Options {
  std::vector<std::string> plugins;
  std::vector<std::string> shared_objects;
  std::vector<std::string> shared_object_dirs;
  std::vector<std::string> plugin_paths;
  std::vector<std::string> auto_activate;
  std::vector<std::string> configuration_errors;
  bool factory_report = false;
  bool dump_calibrations = false;
  bool dump_config = false;
  bool list_config = false;
  bool print_parameters = false;
  bool resource_report = false;
  bool print_version = false;
};

const char* JApplication::GetVersion() {
  return kVersion;
}

JApplication::JApplication(int narg, char* argv[])
    : options_(std::make_unique<Options>()), parameters_(std::make_unique<JParameterManager>()) {
  japp = this;
  gPARMS = parameters_.get();
  {
    std::unique_lock<std::shared_mutex> table(lock_table_mutex_);
    named_locks_["app"] = std::make_unique<JRWLock>();
    named_locks_["root"] = std::make_unique<JRWLock>();
    root_rw_lock = named_locks_["root"].get();
  }
  if (narg > 0 && argv) ParseCommandLine(narg, argv);
}

void JApplication::ParseCommandLine(int narg, char* argv[]) {
  Options& opt = *options_;
  auto value_of = [](const std::string& arg, const std::string& option) {
    return arg.substr(option.size());
  };
  // Values given with -P win over those of configuration files, wherever they stand.
  std::vector<std::pair<std::string, std::string>> settings;
  for (int i = 1; i < narg; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (StartsWith(arg, "--nthreads=")) {
      settings.emplace_back("NTHREADS", value_of(arg, "--nthreads="));
    } else if (StartsWith(arg, "--plugin=")) {
      opt.plugins.push_back(value_of(arg, "--plugin="));
    } else if (StartsWith(arg, "--so=")) {
      opt.shared_objects.push_back(value_of(arg, "--so="));
    } else if (StartsWith(arg, "--sodir=")) {
      opt.shared_object_dirs.push_back(value_of(arg, "--sodir="));
    } else if (StartsWith(arg, "--config=")) {
      try {
        parameters_->ReadConfigFile(value_of(arg, "--config="));
      } catch (const JException& e) {
        opt.configuration_errors.push_back(e.what());
      }
    } else if (arg == "--factoryreport") {
      opt.factory_report = true;
    } else if (arg == "--dumpcalibrations") {
      opt.dump_calibrations = true;
    } else if (arg == "--dumpconfig") {
      opt.dump_config = true;
    } else if (arg == "--listconfig") {
      opt.list_config = true;
    } else if (arg == "--resourcereport") {
      opt.resource_report = true;
    } else if (StartsWith(arg, "--auto_activate=")) {
      opt.auto_activate.push_back(value_of(arg, "--auto_activate="));
    } else if (arg == "--motaversion") {
      opt.print_version = true;
    } else if (arg == "-Pprint") {
      opt.print_parameters = true;
    } else if (StartsWith(arg, "-P")) {
      const std::string setting = value_of(arg, "-P");
      const auto equals = setting.find('=');
      if (equals == std::string::npos || equals == 0) {
        opt.configuration_errors.push_back("Bad option \"" + arg + "\": expected -Pkey=value");
      } else {
        settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
      }
    } else if (!arg.empty() && arg[0] != '-') {
      source_names_.push_back(arg);
    } else if (StartsWith(arg, "--") && arg != "--help") {
      // The programs' own options are single letters and --help; any other long one is the
      // framework's or a typo.
      static const std::vector<std::string> kLongOptions = {
          "--nthreads=",        "--plugin=",        "--so=",
          "--sodir=",           "--config=",        "--factoryreport",
          "--dumpcalibrations", "--dumpconfig",     "--listconfig",
          "--resourcereport",   "--auto_activate=", "--motaversion"};
      const std::string name =
          arg.substr(0, arg.find('=') + (arg.find('=') == std::string::npos ? 0 : 1));
      const std::string nearest = text::Nearest(name, kLongOptions);
      opt.configuration_errors.push_back(
          "Unknown option \"" + arg + "\"" +
          (nearest.empty() ? std::string() : "; did you mean " + nearest + "?"));
    }
  }
  for (const auto& [key, value] : settings) {
    parameters_->SetUserParameter(key, value, "-P command line");
  }
  if (opt.print_version) {
    jout << " Mota framework version " << kVersion << endMsg;
    stop_after_init_ = true;
  }
}

JApplication::~JApplication() {
  Fini();
  for (auto plugin = plugins_.rbegin(); plugin != plugins_.rend(); ++plugin) {
    using FiniPlugin_t = void (*)(JApplication*);
    if (auto fini = reinterpret_cast<FiniPlugin_t>(dlsym(plugin->second, "FiniPlugin"))) fini(this);
  }
  for (JEventProcessor* processor : processors_) {
    if (processor->delete_me) delete processor;
  }
  // Plugins stay mapped for the life of the process: code of theirs (the
  // virtual tables of the objects they made) may still be needed at exit.
  if (japp == this) japp = nullptr;
  if (gPARMS == parameters_.get()) gPARMS = nullptr;
}

jerror_t JApplication::AddProcessor(JEventProcessor* processor, bool delete_me) {
  if (!processor) return UNKNOWN_ERROR;
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    if (running_threads_ > 0) throw JException("JApplication::AddProcessor called while running");
  }
  processor->app = this;
  processor->delete_me = delete_me ? 1 : 0;
  processors_.push_back(processor);
  return NOERROR;
}

jerror_t JApplication::AddEventSourceGenerator(JEventSourceGenerator* generator) {
  if (!generator) return UNKNOWN_ERROR;
  source_generators_.emplace_back(generator);
  return NOERROR;
}

jerror_t JApplication::AddFactoryGenerator(JFactoryGenerator* generator) {
  if (!generator) return UNKNOWN_ERROR;
  JLockGuard lock(*this, "app");
  factory_generators_.emplace_back(generator);
  return NOERROR;
}

jerror_t JApplication::AddCalibrationGenerator(JCalibrationGenerator* generator) {
  if (!generator) return UNKNOWN_ERROR;
  std::lock_guard<std::mutex> lock(calibration_mutex_);
  calibration_generators_.emplace_back(generator);
  return NOERROR;
}

jerror_t JApplication::AddPluginPath(std::string path) {
  options_->plugin_paths.push_back(std::move(path));
  return NOERROR;
}

jerror_t JApplication::AddPlugin(const char* name) {
  if (!name) return UNKNOWN_ERROR;
  options_->plugins.emplace_back(name);
  return NOERROR;
}

jerror_t JApplication::AddEventSource(std::string name) {
  if (init_called_) throw JException("JApplication::AddEventSource called after Init");
  source_names_.push_back(std::move(name));
  return NOERROR;
}

void JApplication::SetExitCode(int code) {
  if (code == 0) return;
  int expected = 0;
  exit_code_.compare_exchange_strong(expected, code);
}

int JApplication::GetExitCode() const {
  if (exit_code_ != 0) return exit_code_;
  const int signal = StopSignalReceived();
  if (signal != 0) return 128 + signal;
  return input_damaged_ ? 1 : 0;
}

bool JApplication::RunHasResults() const {
  if (exit_code_ != 0) return false;
  if (!run_called_) return true;  // writers used on their own
  if (stop_after_init_) return false;
  if (StopSignalReceived() != 0 || input_damaged_) return events_processed_ > 0;
  return true;
}

int JApplication::GetStopSignal() const {
  return StopSignalReceived();
}

void JApplication::Fail(int status, const std::string& cause, const std::string& context,
                        const std::string& detail) {
  SetExitCode(status == 0 ? 1 : status);
  buffer_.Quit();
  {
    std::lock_guard<std::mutex> lock(failures_mutex_);
    if (!reported_failures_.insert(cause).second) return;
  }
  jerr << context << cause << detail << endMsg;
}

// ----------------------------------------------------------------------------
// Plugins

std::string JApplication::FindPlugin(const std::string& name) const {
  const std::string file =
      name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 ? name : name + ".so";
  std::vector<std::string> directories = Split(Environment("MOTA_PLUGIN_PATH"), ':');
  if (!Environment("MOTA_PLUGIN_DIR").empty())
    directories.push_back(Environment("MOTA_PLUGIN_DIR"));
  directories.insert(directories.end(), options_->plugin_paths.begin(),
                     options_->plugin_paths.end());
  if (!Environment("MOTA_HOME").empty())
    directories.push_back(Environment("MOTA_HOME") + "/plugins");
  directories.push_back(".");
  for (const std::string& directory : directories) {
    const std::string candidate = directory + "/" + file;
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  std::string searched;
  for (const std::string& directory : directories)
    searched += " " + directory;
  throw JException("Plugin \"" + name + "\" not found; searched:" + searched +
                   " (set MOTA_PLUGIN_PATH)");
}

void JApplication::AttachPlugin(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* reason = dlerror();
    throw JException("Unable to attach plugin \"" + path + "\": " + (reason ? reason : "?"));
  }
  using InitPlugin_t = void (*)(JApplication*);
  auto init = reinterpret_cast<InitPlugin_t>(dlsym(handle, "InitPlugin"));
  if (!init) {
    dlclose(handle);
    throw JException("Plugin \"" + path + "\" has no InitPlugin(JApplication*)");
  }
  jout << " Attached plugin " << path << endMsg;
  plugins_.emplace_back(path, handle);
  init(this);
}

void JApplication::AttachPlugins() {
  for (const std::string& name : options_->plugins)
    AttachPlugin(FindPlugin(name));
  for (const std::string& path : options_->shared_objects)
    AttachPlugin(path);
  for (const std::string& directory : options_->shared_object_dirs) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      if (entry.path().extension() == ".so") files.push_back(entry.path().string());
    }
    if (error)
      throw JException("Unable to read plugin directory \"" + directory + "\": " + error.message());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
      AttachPlugin(file);
  }
}

void JApplication::ReportUnreadParameters() const {
  for (const auto& [par, nearest] : parameters_->UnreadUserParameters()) {
    jerr << " Parameter " << par.key << " (" << par.origin << ") was set, but nothing read it"
         << (nearest.empty() ? std::string() : "; did you mean " + nearest + "?") << endMsg;
  }
}

// ----------------------------------------------------------------------------
// Initialisation

jerror_t JApplication::Init() {
  if (init_called_) throw JException("JApplication::Init called more than once");
  init_called_ = true;
  if (!options_->configuration_errors.empty()) {
    std::string text;
    for (const std::string& error : options_->configuration_errors)
      text += (text.empty() ? "" : "; ") + error;
    throw JException(text);
  }
  AttachPlugins();

  std::string autoactivate;
  for (const std::string& name : options_->auto_activate) {
    autoactivate += (autoactivate.empty() ? "" : ",") + name;
  }
  parameters_->SetDefaultParameter("AUTOACTIVATE", autoactivate,
                                   "Factories (class:tag, comma-separated) made for every event");
  auto_activated_ = Split(autoactivate, ',');
  parameters_->SetDefaultParameter(
      "MOTA:BATCH_MODE", batch_mode_,
      "1: no progress lines (on a terminal every 5 s, else every MOTA:LOG_PROGRESS_SECONDS)");
  size_t max_events_in_buffer = 10;
  parameters_->SetDefaultParameter("MAX_EVENTS_IN_BUFFER", max_events_in_buffer,
                                   "Events the reader thread reads ahead");
  buffer_.SetCapacity(max_events_in_buffer);
  parameters_->SetDefaultParameter(
      "EVENT_SOURCE_TYPE", event_source_type_,
      "Class name or description of the source generator to use for every source (empty: the "
      "most likely)");
  if (parameters_->Exists("RUNNUMBER")) {
    int32_t run = 0;
    parameters_->GetParameter("RUNNUMBER", run);
    buffer_.SetRunNumberOverride(run);
  }
  InitProcessors();

  if (options_->print_parameters || options_->list_config) {
    std::ostringstream table;
    parameters_->PrintParameters(table);
    for (const std::string& line : Split(table.str(), '\n'))
      jout << " " << line << endMsg;
  }
  if (options_->list_config) stop_after_init_ = true;
  if (!stop_after_init_) StartReader();
  return NOERROR;
}

void JApplication::InitProcessors() {
  for (JEventProcessor* processor : processors_) {
    std::lock_guard<std::mutex> lock(processor->state_mutex);
    if (processor->init_called) continue;
    try {
      processor->init();
    } catch (const JFatalError&) {
      throw;  // its message says all, and its status stands
    } catch (...) {
      throw JException(std::string("init of processor ") + processor->className() +
                       " failed: " + DescribeCurrentException());
    }
    processor->init_called = 1;
  }
}

int JApplication::NumberOfThreads(int requested) {
  std::string text = std::to_string(requested > 0 ? requested : 1);
  parameters_->SetDefaultParameter("NTHREADS", text,
                                   "Processing threads: a number, or Ncores for one per core");
  if (text == "Ncores") return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int nthreads = 0;
  if (!parameter_text::Parse(text, nthreads) || nthreads < 1) {
    throw JException("Bad value \"" + text + "\" for NTHREADS: a positive number or Ncores");
  }
  return nthreads;
}

// ----------------------------------------------------------------------------
// Running

int JApplication::Run(JEventProcessor* processor, int nthreads) {
  try {
    run_called_ = true;
    if (!signals_) signals_ = std::make_unique<JStopSignalScope>();
    if (processor) AddProcessor(processor);
    if (init_called_) {
      InitProcessors();  // processors added after an earlier Init
    } else {
      Init();
    }
    if (!stop_after_init_) {
      const int threads = NumberOfThreads(nthreads);
      const auto start = std::chrono::steady_clock::now();
      Supervise(static_cast<size_t>(threads));
      if (StopSignalReceived() != 0) Quit(false);  // the reader stops too
      run_seconds_ =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  } catch (...) {
    Fail(ExitStatusOfCurrentException(), DescribeCurrentException());
  }
  Fini();
  return GetExitCode();
}

void JApplication::Supervise(size_t nthreads) {
  std::vector<std::thread> threads;
  for (size_t i = 0; i < nthreads; ++i) {
    {
      std::lock_guard<std::mutex> lock(threads_mutex_);
      ++running_threads_;
    }
    try {
      threads.emplace_back([this] { ProcessingThreadMain(); });
    } catch (const std::system_error& e) {
      {
        std::lock_guard<std::mutex> lock(threads_mutex_);
        --running_threads_;
      }
      jerr << " Unable to start processing thread " << i + 1 << ": " << e.what() << endMsg;
      SetExitCode(1);
      if (threads.empty()) Quit(true);
      break;
    }
  }
  jout << " Processing with " << nthreads << " thread" << (nthreads == 1 ? "" : "s") << endMsg;
  {
    std::unique_lock<std::mutex> lock(threads_mutex_);
    double log_period_seconds = kLogProgressSeconds;
    parameters_->SetDefaultParameter(
        "MOTA:LOG_PROGRESS_SECONDS", log_period_seconds,
        "Seconds between two progress lines when standard output is no terminal (0: none)");
    ProgressLine progress(!batch_mode_, log_period_seconds);
    uint64_t trimmed_at = 0;
    while (running_threads_ > 0) {
      thread_ended_.wait_for(lock, kSupervisionPeriod);
      if (StopSignalReceived() != 0 && !buffer_.Quitting()) {
        lock.unlock();
        Quit(false);
        lock.lock();
      }
      const uint64_t events = events_processed_;
      if (events >= trimmed_at + kTrimPeriodEvents) {
        trimmed_at = events;
        lock.unlock();
        ReleaseFreeHeapMemory();
        lock.lock();
      }
      progress.Update(events);
    }
  }
  for (std::thread& thread : threads)
    thread.join();
}

void JApplication::ProcessingThreadMain() {
  JEventLoop loop(this);
  try {
    AddJEventLoop(&loop);
    loop.Loop();
  } catch (...) {
    Fail(ExitStatusOfCurrentException(), DescribeCurrentException(), " Processing thread ends: ");
  }
  loop.End();
  RemoveJEventLoop(&loop);
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    --running_threads_;
  }
  thread_ended_.notify_all();
}

jerror_t JApplication::AddJEventLoop(JEventLoop* loop) {
  JLockGuard lock(*this, "app");
  for (const auto& generator : factory_generators_)
    generator->GenerateFactories(loop);
  loops_.push_back(loop);
  return NOERROR;
}

jerror_t JApplication::RemoveJEventLoop(JEventLoop* loop) {
  JLockGuard lock(*this, "app");
  loops_.erase(std::remove(loops_.begin(), loops_.end(), loop), loops_.end());
  return NOERROR;
}

void JApplication::Quit(bool failure) {
  if (failure) SetExitCode(1);
  buffer_.Quit();
}

bool JApplication::StopRequested() const {
  return StopSignalReceived() != 0 || buffer_.Quitting();
}

jerror_t JApplication::NextEvent(JEvent& event) {
  JEvent next;
  if (StopSignalReceived() != 0 || !buffer_.Pop(next)) return NO_MORE_EVENTS_IN_SOURCE;
  event.SetJEventSource(next.GetJEventSource());
  event.SetRunNumber(next.GetRunNumber());
  event.SetEventNumber(next.GetEventNumber());
  event.SetRef(next.GetRef());
  event.SetID(next.GetID());
  event.SetStatus(next.GetStatus());
  event.SetSequential(next.GetSequential());
  return NOERROR;
}

void JApplication::FreeEvent(JEvent& event) {
  JEventSource* source = event.GetJEventSource();
  if (!source) return;
  std::lock_guard<std::mutex> release(SourceReleaseMutex());
  try {
    source->ReleaseEvent(event);
  } catch (...) {
    jerr << " Event source \"" << source->GetSourceName()
         << "\" failed to free an event: " << DescribeCurrentException() << endMsg;
    SetExitCode(1);
  }
  DestroyIfDrained(source, sources_, sources_mutex_);
}

void JApplication::FinishEvent(JEvent& event) {
  FreeEvent(event);
  ++events_processed_;
  buffer_.Done();
}

void JApplication::RetireFactories(std::vector<std::unique_ptr<JFactory_base>>&& factories) {
  std::lock_guard<std::mutex> lock(retired_mutex_);
  for (auto& factory : factories)
    retired_factories_.push_back(std::move(factory));
}

// ----------------------------------------------------------------------------
// The reader thread

void JApplication::StartReader() {
  reader_ = std::thread([this] { ReaderMain(); });
}

void JApplication::StopReader() {
  if (!reader_.joinable()) return;
  Quit(false);
  reader_.join();
}

void JApplication::ReaderMain() {
  JEvent event;
  while (!StopRequested() && ReadEvent(event) == NOERROR) {
    if (!buffer_.Push(event)) {
      FreeEvent(event);
      break;
    }
    event = JEvent();
  }
  if (sources_opened_ == 0 && !StopRequested()) {
    jerr << "   xxxxxxxxxxxx  NO VALID EVENT SOURCES GIVEN !!!   xxxxxxxxxxxx  " << endMsg;
    SetExitCode(1);
  }
  buffer_.EndOfInput();
}

JEventSourceGenerator* JApplication::GeneratorFor(const std::string& name, std::string& reason) {
  if (!event_source_type_.empty()) {
    for (const auto& generator : source_generators_) {
      if (event_source_type_ == generator->className() ||
          event_source_type_ == generator->Description()) {
        return generator.get();
      }
    }
    reason = "no source generator is of EVENT_SOURCE_TYPE \"" + event_source_type_ + "\"";
    return nullptr;
  }
  JEventSourceGenerator* chosen = nullptr;
  double best = 0;  // 0 never wins; on a tie the earlier generator does
  for (const auto& generator : source_generators_) {
    double likelihood = 0;
    try {
      likelihood = generator->CheckOpenable(name);
    } catch (...) {
      jerr << " " << generator->Description() << " failed to check \"" << name
           << "\": " << DescribeCurrentException() << endMsg;
    }
    if (likelihood > best) {
      best = likelihood;
      chosen = generator.get();
    }
  }
  return chosen;
}

jerror_t JApplication::OpenNext() {
  current_source_ = nullptr;
  if (next_source_ >= source_names_.size()) return NO_MORE_EVENT_SOURCES;
  const std::string& name = source_names_[next_source_++];
  std::string reason;
  auto unable = [&]() {
    jerr << "  xxxxxxxxxxxx  Unable to open event source \"" << name << "\"!  xxxxxxxxxxxx"
         << endMsg;
    if (!reason.empty()) jerr << "  (" << reason << ")" << endMsg;
    SetExitCode(1);
    return ERROR_OPENING_EVENT_SOURCE;
  };
  JEventSourceGenerator* generator = GeneratorFor(name, reason);
  if (!generator) {
    if (reason.empty()) reason = WhyNoGeneratorReads(name);
    return unable();
  }
  jout << " Opening source \"" << name << "\" of type: " << generator->Description() << endMsg;
  std::unique_ptr<JEventSource> source;
  try {
    source.reset(generator->MakeJEventSource(name));
  } catch (...) {
    reason = DescribeCurrentException();
    return unable();
  }
  if (!source) {
    reason = "the source generator made no source";
    return unable();
  }
  std::lock_guard<std::mutex> lock(sources_mutex_);
  sources_.push_back(std::move(source));
  current_source_ = sources_.back().get();
  ++sources_opened_;
  return NOERROR;
}

void JApplication::EndCurrentSource() {
  JEventSource* source = current_source_;
  current_source_ = nullptr;
  std::lock_guard<std::mutex> release(SourceReleaseMutex());
  source->SetDoneReading();
  DestroyIfDrained(source, sources_, sources_mutex_);
}

jerror_t JApplication::ReadEvent(JEvent& event) {
  for (;;) {
    if (!current_source_) {
      const jerror_t opened = OpenNext();
      if (opened == NO_MORE_EVENT_SOURCES) return NO_MORE_EVENT_SOURCES;
      if (opened != NOERROR) continue;
    }
    jerror_t result = NOERROR;
    try {
      result = current_source_->ReadEvent(event);
    } catch (const JFatalError& fatal) {
      Fail(fatal.GetExitStatus(), fatal.what());
      EndCurrentSource();
      return NO_MORE_EVENT_SOURCES;
    } catch (...) {
      jerr << " Reading event source \"" << current_source_->GetSourceName()
           << "\" failed; going on with the next source: " << DescribeCurrentException() << endMsg;
      SetExitCode(1);
      EndCurrentSource();
      continue;
    }
    if (result == NO_MORE_EVENTS_IN_SOURCE) {
      EndCurrentSource();
      continue;
    }
    if (result == EVENT_SOURCE_NOT_OPEN) {
      jerr << "  xxxxxxxxxxxx  Unable to open event source \"" << current_source_->GetSourceName()
           << "\"!  xxxxxxxxxxxx" << endMsg;
      SetExitCode(1);
      EndCurrentSource();
      continue;
    }
    return NOERROR;  // any other result counts as an event read
  }
}

void JApplication::ReleaseBufferedEvents() {
  for (JEvent& event : buffer_.TakeRemaining())
    FreeEvent(event);
}

// ----------------------------------------------------------------------------
// Finishing

void JApplication::FiniProcessors() {
  for (JEventProcessor* processor : processors_) {
    try {
      std::lock_guard<std::mutex> lock(processor->state_mutex);
      if (processor->brun_called && !processor->erun_called) {
        processor->erun();
        processor->erun_called = 1;
      }
      if (processor->init_called && !processor->fini_called) {
        processor->fini();
        processor->fini_called = 1;
      }
    } catch (...) {
      Fail(ExitStatusOfCurrentException(), DescribeCurrentException(),
           std::string(" Exception ending processor ") + processor->className() + ": ");
    }
  }
}

jerror_t JApplication::Fini() {
  if (fini_called_) return NOERROR;
  fini_called_ = true;
  StopReader();
  ReleaseBufferedEvents();
  if (init_called_) FiniProcessors();
  if (run_called_) ReportUnreadParameters();
  if (options_->factory_report) PrintFactoryReport();
  {
    std::lock_guard<std::mutex> lock(retired_mutex_);
    retired_factories_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(sources_mutex_);
    sources_.clear();
  }
  if (options_->dump_calibrations) DumpCalibrations();
  if (options_->dump_config) {
    const std::string file = "mota.config";
    try {
      parameters_->WriteConfigFile(file);
      jout << " Configuration parameters written to " << file << endMsg;
    } catch (const JException& e) {
      jerr << " " << e.what() << endMsg;
      SetExitCode(1);
    }
  }
  if (options_->resource_report) {
    jout << " --resourcereport: this framework has no resource manager, so there are no"
         << " resources to report" << endMsg;
  }
  if (run_called_ && !stop_after_init_) {
    const uint64_t events = events_processed_;
    std::ostringstream line;
    line << " " << events << " events processed";
    if (run_seconds_ > 0) {
      line << " (average rate " << std::fixed << std::setprecision(1)
           << static_cast<double>(events) / run_seconds_ << " Hz)";
    }
    jout << line.str() << endMsg;
  }
  return NOERROR;
}

void JApplication::PrintFactoryReport() const {
  struct Counts {
    size_t loops = 0;
    uint64_t gets = 0;
    uint64_t evnts = 0;
  };
  std::map<std::string, Counts> by_factory;
  {
    std::lock_guard<std::mutex> lock(retired_mutex_);
    for (const auto& factory : retired_factories_) {
      Counts& counts =
          by_factory[std::string(factory->GetDataClassName()) + ":" + factory->TagText()];
      ++counts.loops;
      counts.gets += factory->Ncalls_to_Get;
      counts.evnts += factory->Ncalls_to_evnt;
    }
  }
  jout << " Factory report: factory, loops, requests served, evnt calls" << endMsg;
  for (const auto& [name, counts] : by_factory) {
    jout << "   " << std::left << std::setw(40) << name << std::right << std::setw(4)
         << counts.loops << std::setw(12) << counts.gets << std::setw(12) << counts.evnts << endMsg;
  }
}

void JApplication::DumpCalibrations() {
  std::lock_guard<std::mutex> lock(calibration_mutex_);
  if (calibrations_.empty()) {
    jout << " --dumpcalibrations: no calibrations were used, so none were written" << endMsg;
    return;
  }
  // One directory for all runs: each table is written as valid for its run.
  const std::string directory = "calib_dump_" + std::to_string(getpid());
  try {
    for (const auto& calibration : calibrations_)
      calibration->DumpCalibrationsToFiles(directory);
    jout << " Calibration tables used were written to " << directory << endMsg;
  } catch (...) {
    jerr << " Unable to write the calibration tables to " << directory << ": "
         << DescribeCurrentException() << endMsg;
    SetExitCode(1);
  }
}

}  // namespace mota
