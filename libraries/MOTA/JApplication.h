#ifndef MOTA_JAPPLICATION_H
#define MOTA_JAPPLICATION_H

#include <MOTA/JEvent.h>
#include <MOTA/JEventBuffer.h>
#include <MOTA/jerror.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace mota {

class JCalibration;
class JCalibrationGenerator;
class JEventLoop;
class JEventProcessor;
class JEventSource;
class JEventSourceGenerator;
class JFactoryGenerator;
class JFactory_base;
class JGeometry;
class JParameterManager;
class JRWLock;
class JStopSignalScope;

/// The one application object of a process (`japp`): command line, parameter
/// registry, plugins, generators of sources, factories and calibrations, the
/// event buffer and its reader thread, the processing threads, named locks and
/// the per-run calibrations and geometries.
///
/// Use: construct it from the command line, register processors and
/// generators (directly or from plugins), then `Run(processor, nthreads)`:
///  - Init (once) attaches the plugins, calls every processor's `init` and
///    starts the reader thread, which opens the source names one after the
///    other and reads ahead at most MAX_EVENTS_IN_BUFFER events;
///  - NTHREADS processing threads each build an event loop whose factories
///    come from every factory generator (under the "app" lock) and process
///    events until none are left;
///  - the main thread waits, waking when a thread ends; then Fini finishes the
///    processors (`erun`, `fini`), deletes every loop's factories once all
///    threads have finished, closes the sources and prints the event count.
///  Run returns the exit status: 0, or non-zero when a source could not be
///  opened or read, a processor, factory or plugin failed, the configuration
///  was bad, or a stop signal ended the run.
///
/// Every event of every source is processed exactly once whatever the number
/// of threads. Events of a new run are handed out only after every event of
/// the run before has finished, so processors see `erun` and `brun` at the
/// run boundaries of the input, never interleaved with another run's events.
///
/// The first SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2 or SIGALRM from the
/// start of Run to the end of the application stops the reading: the events in
/// hand are finished and the outputs closed (processors' erun and fini run),
/// and the exit status is 128 + the signal's number. Later ones are only noted,
/// so that the files are closed whole.
///
/// A failure anywhere, a processing thread among them, is thrown; the thread
/// that catches it calls Fail, which stops the other threads and keeps the exit
/// status (a JFatalError's own, else 1). Nothing here ends the process.
///
/// The application owns the generators added to it, and the processors added
/// with `delete_me`. It is not copyable.
class JApplication {
 public:
  /// Reads the framework's options (see docs/framework.md); every other
  /// argument that does not begin with '-' names an event source. With
  /// `narg` 0 the argument vector is not read. Sets `japp` and `gPARMS`.
  JApplication(int narg = 0, char* argv[] = nullptr);
  JApplication(const JApplication&) = delete;
  JApplication& operator=(const JApplication&) = delete;
  virtual ~JApplication();

  static const char* static_className() { return "JApplication"; }
  virtual const char* className() { return static_className(); }
  static const char* GetVersion();

  /// Attaches plugins, applies AUTOACTIVATE, calls every processor's init and
  /// starts the reader thread. Throws JException when called a second time,
  /// for a bad configuration or a plugin that cannot be attached.
  virtual jerror_t Init();
  /// Adds `processor` (when not null), initialises (unless done), processes
  /// every event with the threads, finishes. Returns the exit status.
  virtual int Run(JEventProcessor* processor = nullptr, int nthreads = 0);
  /// Finishes processors and factories, closes sources, prints the reports
  /// asked for on the command line. Called by Run; runs once.
  virtual jerror_t Fini();
  /// Stops handing out events; the events in hand are finished. `failure`
  /// makes the exit status non-zero.
  void Quit(bool failure = false);

  jerror_t AddProcessor(JEventProcessor* processor, bool delete_me = false);
  jerror_t AddEventSourceGenerator(JEventSourceGenerator* generator);
  jerror_t AddFactoryGenerator(JFactoryGenerator* generator);
  jerror_t AddCalibrationGenerator(JCalibrationGenerator* generator);
  /// A further directory where --plugin names are looked for.
  jerror_t AddPluginPath(std::string path);
  /// A plugin to attach at Init, as --plugin=<name>.
  jerror_t AddPlugin(const char* name);
  /// A source to read, as a source name on the command line.
  jerror_t AddEventSource(std::string name);

  /// Populates a new loop: under the "app" write lock every factory
  /// generator's GenerateFactories(loop) runs and the loop joins the list.
  jerror_t AddJEventLoop(JEventLoop* loop);
  jerror_t RemoveJEventLoop(JEventLoop* loop);
  /// The next buffered event, copied into `event`; NO_MORE_EVENTS_IN_SOURCE
  /// when reading has ended (or the application quits) and the buffer is empty.
  jerror_t NextEvent(JEvent& event);
  /// Called by a loop when it has processed an event from NextEvent: the
  /// source frees the event.
  void FinishEvent(JEvent& event);
  /// The reader thread's steps. OpenNext opens the next source name with the
  /// generator EVENT_SOURCE_TYPE names, else the most likely one:
  /// ERROR_OPENING_EVENT_SOURCE (reported) when it cannot, NO_MORE_EVENT_SOURCES
  /// when no name is left. ReadEvent reads one event from the current source; a
  /// source that ends, throws or answers EVENT_SOURCE_NOT_OPEN is left for the
  /// next one (a failure is reported and makes the run fail).
  jerror_t OpenNext();
  jerror_t ReadEvent(JEvent& event);
  /// Takes the factories of an ended loop; they are deleted in Fini.
  void RetireFactories(std::vector<std::unique_ptr<JFactory_base>>&& factories);

  const std::vector<JEventProcessor*>& GetProcessors() const { return processors_; }
  std::vector<std::string> GetAutoActivatedFactories() const { return auto_activated_; }
  const std::vector<std::string>& GetSourceNames() const { return source_names_; }
  JParameterManager* GetJParameterManager() const { return parameters_.get(); }
  uint64_t GetNEvents() const { return events_processed_; }
  /// The status the process is to end with: the first failure's code, else 128 + the number
  /// of the signal that stopped the run, else 0.
  int GetExitCode() const;
  /// Records a failure (the first non-zero code is kept).
  void SetExitCode(int code);
  /// Ends the run for a failure: records `status` (1 when 0), stops handing out events and
  /// prints `context`, `cause` and `detail` on the error stream, once for each `cause` however
  /// many threads meet it.
  void Fail(int status, const std::string& cause, const std::string& context = " ",
            const std::string& detail = "");
  /// True when the outputs are to be kept: the run processed its input to the end without a
  /// failure, or a stop signal or damage it stepped over in its input ended it after whole
  /// events, or no run was made and nothing
  /// failed (writers used on their own). False for a failed run, one that Init stopped
  /// (--listconfig) and one stopped before any event: their outputs must not replace the files
  /// already there (see JOutputFile).
  bool RunHasResults() const;
  /// Records damage in the input that the run steps over (a source that reports it and reads
  /// on): the run goes on and ends with status 1, and its outputs keep the events it processed.
  void ReportInputDamage() { input_damaged_ = true; }
  /// True once damage in the input was reported.
  bool InputDamaged() const { return input_damaged_; }
  /// The first stop signal received during the run; 0 for none.
  int GetStopSignal() const;

  /// The calibration of the run: one made before for the same run range, URL
  /// (MOTA_CALIB_URL) and context (MOTA_CALIB_CONTEXT, "default"), else one
  /// made by the most likely calibration generator, else for a "file://" URL
  /// the calibration directory. Null, after a message on standard error, when
  /// none can be made. Shared by all threads; owned by the application.
  JCalibration* GetJCalibration(unsigned run);
  /// The calibration already made for the run, if any; makes none.
  JCalibration* FindJCalibration(unsigned run);
  /// The geometry of the run, likewise from MOTA_GEOMETRY_URL and
  /// MOTA_GEOMETRY_CONTEXT; an "xmlfile://" URL gives the XML description.
  JGeometry* GetJGeometry(unsigned run);

  /// Named reader-writer locks: "app" (thread list, new loops' factories,
  /// shared debugging histograms), "root" (every ROOT directory, histogram,
  /// tree and file) and any other name, made on first use. Not recursive.
  void ReadLock(const std::string& name);
  void WriteLock(const std::string& name);
  /// Releases a lock taken for reading or writing. Throws when the name is unknown.
  void Unlock(const std::string& name = "app");
  void Lock() { WriteLock("app"); }
  void RootWriteLock();
  void RootReadLock();
  void RootUnLock();

 private:
  struct Options;
  void ParseCommandLine(int narg, char* argv[]);
  void AttachPlugins();
  void AttachPlugin(const std::string& path);
  std::string FindPlugin(const std::string& name) const;
  void InitProcessors();
  int NumberOfThreads(int requested);
  void ProcessingThreadMain();
  void Supervise(size_t nthreads);

  void StartReader();
  void StopReader();
  void ReaderMain();
  JEventSourceGenerator* GeneratorFor(const std::string& name, std::string& reason);
  void EndCurrentSource();
  bool StopRequested() const;
  void ReleaseBufferedEvents();
  void FreeEvent(JEvent& event);

  void FiniProcessors();
  void PrintFactoryReport() const;
  /// Names, at the end of a run, the parameters the user set that nothing read.
  void ReportUnreadParameters() const;
  void DumpCalibrations();
  JRWLock* FindLock(const std::string& name) const;
  JRWLock* FindOrCreateLock(const std::string& name);

  std::unique_ptr<Options> options_;
  std::unique_ptr<JParameterManager> parameters_;
  std::vector<std::string> source_names_;
  std::vector<std::string> auto_activated_;
  std::string event_source_type_;
  bool init_called_ = false;
  bool run_called_ = false;
  bool fini_called_ = false;
  bool stop_after_init_ = false;
  bool batch_mode_ = false;

  std::vector<std::unique_ptr<JEventSourceGenerator>> source_generators_;
  std::vector<std::unique_ptr<JFactoryGenerator>> factory_generators_;
  std::vector<std::unique_ptr<JCalibrationGenerator>> calibration_generators_;
  std::vector<JEventProcessor*> processors_;
  std::vector<std::pair<std::string, void*>> plugins_;  // path, dlopen handle

  std::mutex calibration_mutex_;
  std::vector<std::unique_ptr<JCalibration>> calibrations_;
  std::mutex geometry_mutex_;
  std::vector<std::unique_ptr<JGeometry>> geometries_;

  mutable std::shared_mutex lock_table_mutex_;
  std::map<std::string, std::unique_ptr<JRWLock>> named_locks_;
  JRWLock* root_rw_lock = nullptr;

  JEventBuffer buffer_;  // filled by the reader thread
  std::thread reader_;
  // Used by the reader thread alone.
  size_t next_source_ = 0;
  size_t sources_opened_ = 0;
  JEventSource* current_source_ = nullptr;
  std::mutex sources_mutex_;
  std::vector<std::unique_ptr<JEventSource>> sources_;

  std::mutex threads_mutex_;
  std::condition_variable thread_ended_;
  size_t running_threads_ = 0;
  std::vector<JEventLoop*> loops_;  // guarded by the "app" lock

  mutable std::mutex retired_mutex_;
  std::vector<std::unique_ptr<JFactory_base>> retired_factories_;

  std::unique_ptr<JStopSignalScope>
      signals_;  // from the start of Run to the end of the application
  std::mutex failures_mutex_;
  std::set<std::string> reported_failures_;
  std::atomic<int> exit_code_{0};
  std::atomic<uint64_t> events_processed_{0};
  std::atomic<bool> input_damaged_{false};
  double run_seconds_ = 0;
};

/// Holds a named lock of the application for the lifetime of the guard.
class JLockGuard {
 public:
  enum Mode { kRead, kWrite };
  JLockGuard(JApplication& app, std::string name, Mode mode = kWrite);
  JLockGuard(const JLockGuard&) = delete;
  JLockGuard& operator=(const JLockGuard&) = delete;
  ~JLockGuard();

 private:
  JApplication& app_;
  std::string name_;
};

}  // namespace mota

/// The process-wide application; null until one exists.
extern mota::JApplication* japp;

#endif
