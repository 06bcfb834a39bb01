#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <sstream>

namespace mota {

namespace {

constexpr char kDefaultTagPrefix[] = "DEFTAG:";

JParameterManager* ParametersOf(JApplication* app) {
  return app ? app->GetJParameterManager() : gPARMS;
}

}  // namespace

JEventLoop::JEventLoop(JApplication* application) : app(application) {
  if (JParameterManager* parms = ParametersOf(app)) {
    const size_t prefix_length = sizeof(kDefaultTagPrefix) - 1;
    for (const JParameter& par : parms->GetParameters(kDefaultTagPrefix)) {
      default_tags[par.key.substr(prefix_length)] = par.value;
    }
  }
  if (app) SetAutoActivated(app->GetAutoActivatedFactories());
  event.SetJEventLoop(this);
}

JEventLoop::~JEventLoop() = default;

int JEventLoop::NewTypeSlot() {
  static std::atomic<int> next_slot{0};
  return next_slot++;
}

jerror_t JEventLoop::AddFactory(JFactory_base* factory) {
  if (!factory) return UNKNOWN_ERROR;
  factory->eventLoop = this;
  factory->app = app;
  factories_.emplace_back(factory);
  const char* tag = factory->Tag();
  BucketNamed(factory->GetDataClassName()).entries.push_back({tag ? tag : "", factory, -1});
  return NOERROR;
}

JEventLoop::FactoryBucket& JEventLoop::BucketNamed(const std::string& data_name) {
  auto& bucket = buckets_[data_name];
  if (!bucket) {
    bucket = std::make_unique<FactoryBucket>();
    bucket->data_name = data_name;
    const auto deftag = default_tags.find(data_name);
    if (deftag != default_tags.end()) bucket->default_tag = deftag->second;
  }
  return *bucket;
}

std::vector<JFactory_base*> JEventLoop::GetFactories() const {
  std::vector<JFactory_base*> list;
  list.reserve(factories_.size());
  for (const auto& factory : factories_)
    list.push_back(factory.get());
  return list;
}

JFactory_base* JEventLoop::GetFactory(const std::string& data_name, const char* tag,
                                      bool allow_deftag) {
  const auto found = buckets_.find(data_name);
  if (found == buckets_.end()) return nullptr;
  FactoryEntry* entry = FindEntry(*found->second, EffectiveTag(*found->second, tag, allow_deftag));
  return entry ? entry->factory : nullptr;
}

bool JEventLoop::AutoFactoryCreate() const {
  std::string value;
  try {
    JParameterManager* parms = ParametersOf(app);
    if (parms && parms->Exists("MOTA:AUTOFACTORYCREATE")) {
      parms->GetParameter("MOTA:AUTOFACTORYCREATE", value);
    }
  } catch (...) {
    value.clear();
  }
  return !value.empty();
}

void JEventLoop::ReportMissingFactory(const std::string& data_name, const char* tag) const {
  jout << " No factory of type \"" << data_name << "\" with tag \"" << tag << "\" exists."
       << endMsg;
  jout << " To have a plain factory made on request, set the parameter MOTA:AUTOFACTORYCREATE"
       << " to a non-empty value (-PMOTA:AUTOFACTORYCREATE=1)." << endMsg;
}

void JEventLoop::ReportAutoCreated(const std::string& data_name, const char* tag) const {
  jout << " Auto-created " << data_name << ":" << tag << " factory" << endMsg;
}

const char* JEventLoop::KeepTag(const char* tag) {
  kept_tags_.emplace_back(tag);
  return kept_tags_.back().c_str();
}

jerror_t JEventLoop::AskSource(JFactory_base* factory) {
  JEventSource* source = event.GetJEventSource();
  if (!source) return OBJECT_NOT_AVAILABLE;
  const jerror_t result = source->GetObjects(event, factory);
  if (result == NOERROR) factory->Set_evnt_called();
  return result;
}

JCalibration* JEventLoop::GetJCalibration() {
  return app ? app->GetJCalibration(static_cast<unsigned>(event.GetRunNumber())) : nullptr;
}

JGeometry* JEventLoop::GetJGeometry() {
  return app ? app->GetJGeometry(static_cast<unsigned>(event.GetRunNumber())) : nullptr;
}

bool JEventLoop::CheckEventBoundary(uint64_t event_number, uint64_t /*brun_eventnumber*/) {
  const int32_t run = event.GetRunNumber();
  if (!boundaries_loaded_ || boundaries_run_ != run) {
    event_boundaries_.clear();
    if (app) {
      if (JCalibration* calibration = app->FindJCalibration(static_cast<unsigned>(run))) {
        calibration->RetrieveEventBoundaries();
        calibration->GetEventBoundaries(event_boundaries_);
      }
    }
    boundaries_run_ = run;
    boundaries_loaded_ = true;
  }
  return std::find(event_boundaries_.begin(), event_boundaries_.end(), event_number) !=
         event_boundaries_.end();
}

void JEventLoop::AddToCallStack(call_stack_t& cs) {
  if (record_call_stack) call_stack.push_back(cs);
}

void JEventLoop::AddToErrorCallStack(error_call_stack_t& cs) {
  error_call_stack.push_back(cs);
}

void JEventLoop::PrintCallStack(std::ostream& os) const {
  static const char* const kSourceNames[] = {"?", "not available", "cache", "source", "factory"};
  os << " Call stack (" << call_stack.size() << " requests):\n";
  for (const call_stack_t& cs : call_stack) {
    os << "   " << (cs.caller_name.empty() ? "<processor>" : cs.caller_name) << ":" << cs.caller_tag
       << " -> " << cs.callee_name << ":" << cs.callee_tag << "  from "
       << kSourceNames[cs.data_source] << "  " << (cs.end_time - cs.start_time) << " s\n";
  }
}

void JEventLoop::PrintErrorCallStack(std::ostream& os) const {
  os << " Error call stack, innermost request first:\n";
  for (const error_call_stack_t& cs : error_call_stack) {
    os << "   " << (cs.factory_name ? cs.factory_name : "?") << ":\"" << cs.tag << "\"";
    if (cs.filename) os << "  (" << cs.filename << ":" << cs.line << ")";
    os << '\n';
  }
}

void JEventLoop::SetAutoActivated(std::vector<std::string> class_and_tags) {
  auto_activated_.clear();
  for (const std::string& name : class_and_tags) {
    const auto colon = name.find(':');
    if (colon == std::string::npos) {
      auto_activated_.emplace_back(name, "");
    } else {
      auto_activated_.emplace_back(name.substr(0, colon), name.substr(colon + 1));
    }
  }
}

void JEventLoop::PrepareForEvent() {
  const int32_t run = event.GetRunNumber();
  for (const auto& factory : factories_) {
    const bool rebuild =
        factory->rebuild_on_new_run && factory->brun_called && factory->brun_runnumber != run;
    if (rebuild) {
      factory->HardReset();
    } else {
      factory->Reset();
    }
  }
  call_stack.clear();
  error_call_stack.clear();
}

void JEventLoop::CallProcessor(JEventProcessor* processor) {
  const int32_t run = event.GetRunNumber();
  {
    std::lock_guard<std::mutex> lock(processor->state_mutex);
    if (!processor->brun_called || processor->brun_runnumber != run) {
      if (processor->brun_called && !processor->erun_called) {
        processor->erun();
        processor->erun_called = 1;
      }
      processor->brun(this, run);
      processor->brun_called = 1;
      processor->erun_called = 0;
      processor->brun_runnumber = run;
      processor->brun_eventnumber = event.GetEventNumber();
    }
  }
  processor->evnt(this, event.GetEventNumber());
}

namespace {

/// Reports the exception being handled (call it inside a catch block) to the loop's
/// application, which stops the run: a fatal condition by its message alone, any other failure
/// with the event and the error call stack.
void ReportFailure(JEventLoop& loop) {
  const std::string cause = DescribeCurrentException();
  bool fatal = false;
  try {
    throw;
  } catch (const JFatalError&) {
    fatal = true;
  } catch (...) {
  }
  std::ostringstream context;
  std::ostringstream requests;
  if (!fatal) {
    const JEvent& event = loop.GetJEvent();
    context << " Exception in event " << event.GetEventNumber() << " of run "
            << event.GetRunNumber() << ": ";
    loop.PrintErrorCallStack(requests);
  }
  std::string detail = requests.str();
  if (!detail.empty()) detail = "\n" + detail.substr(0, detail.size() - 1);
  if (JApplication* app = loop.GetJApplication()) {
    app->Fail(ExitStatusOfCurrentException(), cause, context.str(), detail);
  } else {
    jerr << context.str() << cause << detail << endMsg;
  }
}

}  // namespace

void JEventLoop::ProcessEvent(const std::vector<JEventProcessor*>& processors) {
  PrepareForEvent();
  try {
    for (const auto& [name, tag] : auto_activated_) {
      JFactory_base* factory = GetFactory(name, tag.c_str());
      if (!factory) {
        throw JException("Factory " + name + ":" + tag +
                         " given to --auto_activate does not exist");
      }
      // As a request would: the source first, unless the factory makes its own.
      const bool from_source = factory->GetCheckSourceFirst() && AskSource(factory) == NOERROR;
      if (!factory->evnt_called && !from_source) factory->Get();
    }
    for (JEventProcessor* processor : processors) {
      CallProcessor(processor);
    }
  } catch (...) {
    ReportFailure(*this);
    throw;
  }
  ++Nevents_;
}

void JEventLoop::Loop() {
  if (!app) return;
  while (app->NextEvent(event) == NOERROR) {
    bool failed = false;
    try {
      ProcessEvent(app->GetProcessors());
    } catch (...) {
      failed = true;
    }
    app->FinishEvent(event);
    if (failed) {
      app->Quit(true);
      break;
    }
  }
}

void JEventLoop::End() {
  if (ended_) return;
  ended_ = true;
  for (const auto& factory : factories_) {
    if (!factory->init_called) continue;
    try {
      if (factory->brun_called && !factory->erun_called) {
        factory->erun();
        factory->erun_called = 1;
      }
      factory->fini();
      factory->fini_called = 1;
    } catch (...) {
      jerr << " Exception ending factory " << factory->GetDataClassName() << ":"
           << factory->TagText() << ": " << DescribeCurrentException() << endMsg;
      if (app) app->SetExitCode(1);
    }
  }
  if (!app) return;
  buckets_by_slot_.clear();
  buckets_.clear();
  app->RetireFactories(std::move(factories_));
  factories_.clear();
}

double JEventLoop::ProfileTimerSeconds() {
  itimerval value{};
  getitimer(ITIMER_PROF, &value);
  return static_cast<double>(value.it_value.tv_sec) +
         static_cast<double>(value.it_value.tv_usec) / 1e6;
}

}  // namespace mota
