#ifndef MOTA_JEVENTLOOP_H
#define MOTA_JEVENTLOOP_H

#include <MOTA/JCalibration.h>
#include <MOTA/JEvent.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory_base.h>
#include <MOTA/jerror.h>

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mota {

class JApplication;
class JEventProcessor;
class JGeometry;
template <class T>
class JFactory;

/// One processing thread's event loop: it owns that thread's factories (one
/// per data type and tag) and its current event, and answers every request for
/// objects.
///
/// A request `Get<T>(objects, tag)` finds the factory of T and the tag (an
/// empty tag may be replaced by the default tag set with the parameter
/// "DEFTAG:<class>"); when the factory already has the event's objects they are
/// appended from its cache; otherwise, unless the factory sets `use_factory`,
/// the event source is asked first, and when it has none the factory runs
/// (`init` once, `erun`/`brun` at a change of run, `evnt`). A request for a
/// type and tag without a factory throws, unless "MOTA:AUTOFACTORYCREATE" is set.
/// An exception on the way is recorded on the error call stack and passed on.
///
/// A loop is used by one thread at a time; it takes no lock on the request path.
/// Factories are found by an index on data type and tag: a cached request costs
/// a few loads and one short tag comparison, and allocates nothing when the
/// caller's vector has room.
class JEventLoop {
 public:
  enum data_source_t {
    DATA_NOT_AVAILABLE = 1,
    DATA_FROM_CACHE = 2,
    DATA_FROM_SOURCE = 3,
    DATA_FROM_FACTORY = 4
  };

  /// One recorded request (while `record_call_stack` is set); times in seconds
  /// of the process's profiling interval timer.
  struct call_stack_t {
    std::string caller_name;
    std::string caller_tag;
    std::string callee_name;
    std::string callee_tag;
    double start_time = 0;
    double end_time = 0;
    data_source_t data_source = DATA_NOT_AVAILABLE;
  };

  /// One entry of the error call stack, innermost first: the data class, the
  /// tag (with the failing step appended by the factory, e.g. " (evnt)"), and
  /// the source file and line where known.
  struct error_call_stack_t {
    const char* factory_name = nullptr;
    std::string tag;
    const char* filename = nullptr;
    int line = 0;
  };

  /// A loop of `app` (null for a loop used alone, e.g. in a test). Reads the
  /// default tags from the "DEFTAG:" parameters.
  explicit JEventLoop(JApplication* app = nullptr);
  JEventLoop(const JEventLoop&) = delete;
  JEventLoop& operator=(const JEventLoop&) = delete;
  /// Deletes the factories the loop still owns (see End).
  virtual ~JEventLoop();

  virtual const char* className() { return "JEventLoop"; }

  /// Takes `factory` over: sets its loop and application and appends it to the
  /// list. No check for another factory of the same data type and tag: the
  /// first added answers. Returns NOERROR.
  virtual jerror_t AddFactory(JFactory_base* factory);

  JApplication* GetJApplication() const { return app; }
  JEvent& GetJEvent() { return event; }
  /// The factories in the order they were added.
  std::vector<JFactory_base*> GetFactories() const;
  /// The first factory of data class `data_name` and `tag` (null read as "");
  /// with `allow_deftag` an empty tag is first replaced by the class's default tag. Null when none.
  JFactory_base* GetFactory(const std::string& data_name, const char* tag = "",
                            bool allow_deftag = false);
  const std::map<std::string, std::string>& GetDefaultTags() const { return default_tags; }

  /// Appends the event's objects of T and `tag` to `objects` (not emptied
  /// first). Returns the factory (null when the one found is not a JFactory<T>).
  template <class T>
  JFactory<T>* Get(std::vector<const T*>& objects, const char* tag = "", bool allow_deftag = true);

  /// With exactly one object of T and `tag`, `object` points to it; otherwise
  /// `object` is null and, when `exception_if_not_one` is set, the count is
  /// thrown as an unsigned long.
  template <class T>
  JFactory<T>* GetSingle(const T*& object, const char* tag = "", bool exception_if_not_one = true);

  /// The step behind Get without its bookkeeping: `data_source` says where the
  /// objects came from; DATA_NOT_AVAILABLE and null when there is no factory.
  template <class T>
  JFactory<T>* GetFromFactory(std::vector<const T*>& objects, const char* tag,
                              data_source_t& data_source, bool allow_deftag = true);

  /// Empties `values` and fills it from the calibration table `namepath` of the
  /// current run and event. True on failure: then "Unable to get JCalibration
  /// object for run <run>" is written to standard error when there is no
  /// calibration for the run.
  template <class C>
  bool GetCalib(std::string namepath, C& values);

  /// The application's calibration for the current run (null without one).
  JCalibration* GetJCalibration();
  /// The application's geometry for the current run (null without one).
  JGeometry* GetJGeometry();

  /// Whether `event_number` is one of the current run's calibration event
  /// boundaries (loaded from the run's calibration, when it has one, at the
  /// first call for a run). The second number is not used.
  bool CheckEventBoundary(uint64_t event_number, uint64_t brun_eventnumber);

  void AddToCallStack(call_stack_t& cs);
  void AddToErrorCallStack(error_call_stack_t& cs);
  void PrintCallStack(std::ostream& os) const;
  void PrintErrorCallStack(std::ostream& os) const;

  /// Readies the factories for a new event: every factory is Reset in list
  /// order and the call stacks are emptied.
  void PrepareForEvent();
  /// Processes the current event: PrepareForEvent, the activated factories,
  /// then every processor (its `brun` first at a change of run). An exception
  /// is reported with the error call stack and passed on.
  void ProcessEvent(const std::vector<JEventProcessor*>& processors);
  /// Takes events from the application and processes them until there are no
  /// more or the application quits. An event that fails ends the loop and
  /// makes the application quit with a failure.
  void Loop();
  /// Ends the loop's work: `erun` and `fini` of every factory whose `init`
  /// ran, in list order; then the factories go to the application, which
  /// deletes them once every thread has finished. Called once.
  void End();
  /// Factories (by "<class>:<tag>") whose objects are made for every event.
  void SetAutoActivated(std::vector<std::string> class_and_tags);

  uint64_t GetNevents() const { return Nevents_; }

  // Read by tools and by the factories' bookkeeping.
  JApplication* app;
  JEvent event;
  std::map<std::string, std::string> default_tags;
  bool record_call_stack = false;
  std::string caller_name;
  std::string caller_tag;
  std::vector<call_stack_t> call_stack;
  std::vector<error_call_stack_t> error_call_stack;

 private:
  struct FactoryEntry {
    std::string tag;
    JFactory_base* factory;
    int typed_slot;  // TypeSlot of the T this factory was verified to be a JFactory<T> of
  };
  struct FactoryBucket {
    std::string data_name;
    std::string default_tag;
    std::vector<FactoryEntry> entries;  // in the order of addition
  };
  template <class T>
  struct Found {
    JFactory_base* base;
    JFactory<T>* typed;
  };

  static int NewTypeSlot();
  template <class T>
  static int TypeSlot() {
    static const int slot = NewTypeSlot();
    return slot;
  }
  template <class T>
  FactoryBucket& BucketFor();
  FactoryBucket& BucketNamed(const std::string& data_name);
  static const char* EffectiveTag(const FactoryBucket& bucket, const char* tag, bool allow_deftag);
  static FactoryEntry* FindEntry(FactoryBucket& bucket, const char* tag);
  template <class T>
  static JFactory<T>* Typed(FactoryEntry& entry);

  template <class T>
  Found<T> Obtain(const char* tag, bool allow_deftag);
  template <class T>
  Found<T> ObtainRecorded(FactoryBucket& bucket, const char* tag);
  template <class T>
  FactoryEntry& MissingFactory(FactoryBucket& bucket, const char* tag);
  template <class T>
  data_source_t Fill(Found<T>& found);
  template <class T>
  static void Append(const Found<T>& found, std::vector<const T*>& objects);

  bool AutoFactoryCreate() const;
  void ReportMissingFactory(const std::string& data_name, const char* tag) const;
  void ReportAutoCreated(const std::string& data_name, const char* tag) const;
  const char* KeepTag(const char* tag);
  jerror_t AskSource(JFactory_base* factory);
  void CallProcessor(JEventProcessor* processor);
  static double ProfileTimerSeconds();

  std::vector<std::unique_ptr<JFactory_base>> factories_;
  std::unordered_map<std::string, std::unique_ptr<FactoryBucket>> buckets_;
  std::vector<FactoryBucket*> buckets_by_slot_;
  std::deque<std::string> kept_tags_;  // stable texts of auto-created factories' tags
  std::vector<std::pair<std::string, std::string>> auto_activated_;
  int32_t boundaries_run_ = 0;
  bool boundaries_loaded_ = false;
  std::vector<uint64_t> event_boundaries_;
  uint64_t Nevents_ = 0;
  bool ended_ = false;

  template <class T>
  friend class JFactory;
  friend class JEvent;
};

}  // namespace mota

#include <MOTA/JFactory.h>

#endif
