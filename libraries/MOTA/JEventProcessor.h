#ifndef MOTA_JEVENTPROCESSOR_H
#define MOTA_JEVENTPROCESSOR_H

#include <MOTA/jerror.h>

#include <cstdint>
#include <mutex>

namespace mota {

class JApplication;
class JEventLoop;

/// Base of event processors and (through JFactory_base) of factories.
///
/// A processor registered with the application is shared by every processing
/// thread: the framework calls `init` once before the first event, `brun`
/// before the first event of each run (after `erun` of the run before), `evnt`
/// for every event, from several threads at once, and `erun` and `fini` once
/// when processing ends. The framework serialises `init`, `brun`, `erun` and
/// `fini` under `state_mutex` and never runs `brun` or `erun` while an event of
/// another run is being processed; `evnt` must guard what it shares itself
/// (a processor's own mutex, or the application's named locks).
///
/// Every step returns a `jerror_t`; the base versions do nothing and return NOERROR.
class JEventProcessor {
 public:
  JEventProcessor() = default;
  JEventProcessor(const JEventProcessor&) = delete;
  JEventProcessor& operator=(const JEventProcessor&) = delete;
  virtual ~JEventProcessor() = default;

  static const char* static_className() { return "JEventProcessor"; }
  virtual const char* className() { return static_className(); }

  virtual jerror_t init() { return NOERROR; }
  virtual jerror_t brun(JEventLoop* /*loop*/, int32_t /*runnumber*/) { return NOERROR; }
  /// The factories' form of the event step.
  virtual jerror_t evnt(JEventLoop* /*loop*/, int /*eventnumber*/) { return NOERROR; }
  /// The processors' form of the event step.
  virtual jerror_t evnt(JEventLoop* /*loop*/, uint64_t /*eventnumber*/) { return NOERROR; }
  virtual jerror_t erun() { return NOERROR; }
  virtual jerror_t fini() { return NOERROR; }

  JApplication* GetJApplication() const { return app; }
  void SetJApplication(JApplication* application) { app = application; }

  JApplication* app = nullptr;
  int init_called = 0;
  int brun_called = 0;
  int evnt_called = 0;
  int erun_called = 0;
  int fini_called = 0;
  int32_t brun_runnumber = -1;
  uint64_t brun_eventnumber = 0;
  /// Set when the application owns the processor and deletes it at its end.
  int delete_me = 0;
  std::mutex state_mutex;
};

}  // namespace mota

#endif
