#ifndef MOTA_JFACTORY_H
#define MOTA_JFACTORY_H

#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JException.h>
#include <MOTA/JFactoryGenerator.h>
#include <MOTA/JFactory_base.h>
#include <MOTA/JStreamLog.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace mota {

/// The factory of data type T (a JObject with MOTA_CLASS_NAME) and one tag,
/// one per event loop.
///
/// A derived factory makes the event's objects in `evnt` (or, for objects that
/// stay, in `brun`) and appends them to `_data`; it owns them and deletes them
/// at the next event, unless flagged NOT_OBJECT_OWNER, or keeps them from event
/// to event when flagged PERSISTANT. A plain JFactory<T> holds what the event
/// source hands over.
///
/// The framework runs the steps on demand, at the first request of an event:
/// `init` once, at a change of run `erun` (when `brun` ran) and `brun`, `brun`
/// again at a calibration event boundary of the run, then `evnt`; later requests
/// of the event are served from `_data`. The steps' results are not examined. A
/// step that throws leaves an entry "<class>", "<tag> (<step>)" on the loop's
/// error call stack and the exception passes on; the recursion guard `busy` is
/// cleared however the request ends. A request that re-enters the factory while
/// it produces throws "Infinite recursion detected in JFactory<T>::Get for ...".
///
/// The tag text is kept by pointer: it must outlive the factory (a literal).
/// `debug_level` is read from the environment variable DEBUG_<class>.
template <class T>
class JFactory : public JFactory_base {
 public:
  explicit JFactory(const char* tag = "");
  ~JFactory() override;

  const char* className() override { return T::static_className(); }
  const char* GetDataClassName() override { return T::static_className(); }
  size_t GetDataClassSize() override { return sizeof(T); }
  const char* Tag() override { return tag_str ? tag_str : ""; }

  /// Appends the event's objects to `objects`, producing them first when needed.
  jerror_t Get(std::vector<const T*>& objects);
  const std::vector<void*>& Get() override;
  int GetNrows(bool force_call_to_get = false) override;
  jerror_t Reset() override;
  jerror_t HardReset() override;
  int toStrings(std::vector<Row>& rows, bool append_types = false) const override;
  const JObject* GetByID(oid_t id) override;
  jerror_t CopyTo(std::vector<JObject*>& data) override;
  /// The typed hand-over: as CopyTo, keeping every non-null pointer of `data`.
  jerror_t CopyTo(std::vector<T*>& data);
  /// Appends the pointers of `_data`, in order, to `objects` (not emptied first).
  jerror_t CopyFrom(std::vector<const T*>& objects);

 protected:
  std::vector<T*> _data;
  std::vector<void*> _vdata;
  const char* tag_str;
  int data_origin = 0;

 private:
  void Produce();
  template <class Step>
  void RunStep(const char* stage, Step&& step);
  void TakeOver(std::vector<T*>&& kept);
  void Stamp();

  friend class JEventLoop;
};

// ----------------------------------------------------------------------------
// JFactory<T>

template <class T>
JFactory<T>::JFactory(const char* tag) : tag_str(tag) {
  const std::string variable = std::string("DEBUG_") + T::static_className();
  if (const char* level = std::getenv(variable.c_str())) {
    debug_level = static_cast<int>(std::strtol(level, nullptr, 10));
  }
}

template <class T>
JFactory<T>::~JFactory() {
  HardReset();
}

template <class T>
template <class Step>
void JFactory<T>::RunStep(const char* stage, Step&& step) {
  try {
    step();
  } catch (...) {
    JEventLoop::error_call_stack_t entry;
    entry.factory_name = T::static_className();
    entry.tag = TagText() + stage;
    entry.filename = __FILE__;
    entry.line = __LINE__;
    eventLoop->AddToErrorCallStack(entry);
    throw;
  }
}

template <class T>
void JFactory<T>::Produce() {
  if (busy) {
    const std::string message =
        std::string("Infinite recursion detected in JFactory<T>::Get for ") +
        T::static_className() + ":" + TagText();
    jerr << message << endMsg;
    throw JException(message, INFINITE_RECURSION, __FILE__, __LINE__);
  }
  if (!eventLoop) {
    throw JException(std::string("Factory ") + T::static_className() + ":" + TagText() +
                     " asked for objects before it was added to an event loop");
  }
  struct BusyGuard {
    int& flag;
    explicit BusyGuard(int& f) : flag(f) { flag = 1; }
    ~BusyGuard() { flag = 0; }
  } guard(busy);

  JEventLoop* loop = eventLoop;
  const int32_t run = loop->GetJEvent().GetRunNumber();
  const uint64_t event_number = loop->GetJEvent().GetEventNumber();
  RunStep(" (init)", [&] {
    if (!init_called) {
      init();
      init_called = 1;
    }
  });
  if (brun_called && run != brun_runnumber) {
    RunStep(" (erun)", [&] {
      if (!erun_called) {
        erun();
        erun_called = 1;
      }
    });
    brun_called = 0;
  } else if (brun_called && loop->CheckEventBoundary(event_number, brun_eventnumber)) {
    brun_called = 0;
  }
  RunStep(" (brun)", [&] {
    if (!brun_called) {
      brun(loop, run);
      brun_called = 1;
      erun_called = 0;
      brun_runnumber = run;
      brun_eventnumber = event_number;
    }
  });
  ++Ncalls_to_evnt;
  RunStep(" (evnt)", [&] { evnt(loop, static_cast<int>(event_number)); });
  Stamp();
  evnt_called = 1;
}

template <class T>
void JFactory<T>::Stamp() {
  for (T* obj : _data) {
    if (obj) obj->factory = this;
  }
}

template <class T>
jerror_t JFactory<T>::Get(std::vector<const T*>& objects) {
  if (!evnt_called) Produce();
  return CopyFrom(objects);
}

template <class T>
const std::vector<void*>& JFactory<T>::Get() {
  if (!evnt_called) Produce();
  ++Ncalls_to_Get;
  _vdata.assign(_data.begin(), _data.end());
  return _vdata;
}

template <class T>
int JFactory<T>::GetNrows(bool force_call_to_get) {
  if (!evnt_called || force_call_to_get) {
    std::vector<const T*> scratch;
    eventLoop->Get(scratch, TagText().c_str());
  }
  return static_cast<int>(_data.size());
}

template <class T>
jerror_t JFactory<T>::Reset() {
  if (TestFactoryFlag(PERSISTANT)) return NOERROR;
  return HardReset();
}

template <class T>
jerror_t JFactory<T>::HardReset() {
  if (!TestFactoryFlag(NOT_OBJECT_OWNER)) {
    for (T* obj : _data)
      delete obj;
  }
  _data.clear();
  _vdata.clear();
  evnt_called = 0;
  return NOERROR;
}

template <class T>
int JFactory<T>::toStrings(std::vector<Row>& rows, bool append_types) const {
  rows.clear();
  for (T* obj : _data) {
    const bool saved = obj->append_types;
    obj->append_types = append_types;
    Row row;
    obj->toStrings(row);
    obj->append_types = saved;
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return static_cast<int>(_data.size());
}

template <class T>
const JObject* JFactory<T>::GetByID(oid_t id) {
  for (T* obj : _data) {
    if (obj->id == id) return obj;
  }
  return nullptr;
}

template <class T>
void JFactory<T>::TakeOver(std::vector<T*>&& kept) {
  if (!TestFactoryFlag(NOT_OBJECT_OWNER) && !_data.empty()) {
    const std::unordered_set<const T*> staying(kept.begin(), kept.end());
    for (T* obj : _data) {
      if (staying.count(obj) == 0) delete obj;
    }
  }
  // The list keeps its storage from event to event, as that of a factory that fills it itself.
  _data.assign(kept.begin(), kept.end());
  _vdata.clear();
  evnt_called = 1;
  Stamp();
}

template <class T>
jerror_t JFactory<T>::CopyTo(std::vector<JObject*>& data) {
  std::vector<T*> kept;
  kept.reserve(data.size());
  for (JObject* obj : data) {
    if (T* typed = dynamic_cast<T*>(obj)) kept.push_back(typed);
  }
  TakeOver(std::move(kept));
  return NOERROR;
}

template <class T>
jerror_t JFactory<T>::CopyTo(std::vector<T*>& data) {
  std::vector<T*> kept;
  kept.reserve(data.size());
  for (T* obj : data) {
    if (obj) kept.push_back(obj);
  }
  TakeOver(std::move(kept));
  return NOERROR;
}

template <class T>
jerror_t JFactory<T>::CopyFrom(std::vector<const T*>& objects) {
  objects.insert(objects.end(), _data.begin(), _data.end());
  ++Ncalls_to_Get;
  return NOERROR;
}

template <class F>
jerror_t JFactoryGeneratorT<F>::GenerateFactories(JEventLoop* loop) {
  return loop->AddFactory(new F());
}

// ----------------------------------------------------------------------------
// JEvent

template <class T>
jerror_t JEvent::GetObjects(std::vector<const T*>& objects, JFactory_base* factory) {
  if (!source_) throw JException("JEvent::GetObjects called when source is NULL");
  const jerror_t result = source_->GetObjects(*this, factory);
  if (result != NOERROR) return result;
  factory->Set_evnt_called();
  if (auto* typed = dynamic_cast<JFactory<T>*>(factory)) {
    typed->CopyFrom(objects);
  } else if (std::strcmp(factory->GetDataClassName(), T::static_className()) == 0) {
    for (void* obj : factory->Get())
      objects.push_back(static_cast<const T*>(obj));
  } else {
    jout << " Internal error: JEvent::GetObjects<" << T::static_className()
         << "> was handed a factory of " << factory->GetDataClassName() << endMsg;
  }
  return NOERROR;
}

// ----------------------------------------------------------------------------
// JEventLoop's typed request road

// Inline: both stand on the cached request path.
inline const char* JEventLoop::EffectiveTag(const FactoryBucket& bucket, const char* tag,
                                            bool allow_deftag) {
  const char* given = tag ? tag : "";
  if (allow_deftag && given[0] == '\0' && !bucket.default_tag.empty()) {
    return bucket.default_tag.c_str();
  }
  return given;
}

inline JEventLoop::FactoryEntry* JEventLoop::FindEntry(FactoryBucket& bucket, const char* tag) {
  // Most tags differ in their first character; the default tag is empty.
  for (FactoryEntry& entry : bucket.entries) {
    const char* candidate = entry.tag.c_str();
    if (candidate[0] != tag[0]) continue;
    if (tag[0] == '\0' || std::strcmp(candidate + 1, tag + 1) == 0) return &entry;
  }
  return nullptr;
}

template <class T>
auto JEventLoop::BucketFor() -> FactoryBucket& {
  const size_t slot = static_cast<size_t>(TypeSlot<T>());
  if (slot < buckets_by_slot_.size() && buckets_by_slot_[slot]) return *buckets_by_slot_[slot];
  FactoryBucket& bucket = BucketNamed(T::static_className());
  if (slot >= buckets_by_slot_.size()) buckets_by_slot_.resize(slot + 1, nullptr);
  buckets_by_slot_[slot] = &bucket;
  return bucket;
}

template <class T>
JFactory<T>* JEventLoop::Typed(FactoryEntry& entry) {
  const int slot = TypeSlot<T>();
  if (entry.typed_slot == slot) return static_cast<JFactory<T>*>(entry.factory);
  auto* typed = dynamic_cast<JFactory<T>*>(entry.factory);
  if (typed) entry.typed_slot = slot;
  return typed;
}

template <class T>
auto JEventLoop::Obtain(const char* tag, bool allow_deftag) -> Found<T> {
  FactoryBucket& bucket = BucketFor<T>();
  const char* used_tag = EffectiveTag(bucket, tag, allow_deftag);
  if (!record_call_stack) {
    if (FactoryEntry* entry = FindEntry(bucket, used_tag)) {
      if (entry->factory->evnt_called) return {entry->factory, Typed<T>(*entry)};
    }
  }
  return ObtainRecorded<T>(bucket, used_tag);
}

template <class T>
auto JEventLoop::ObtainRecorded(FactoryBucket& bucket, const char* tag) -> Found<T> {
  const bool recording = record_call_stack;
  call_stack_t record;
  if (recording) {
    record.caller_name = caller_name;
    record.caller_tag = caller_tag;
    record.callee_name = bucket.data_name;
    record.callee_tag = tag;
    record.start_time = ProfileTimerSeconds();
    caller_name = record.callee_name;
    caller_tag = record.callee_tag;
  }
  // The requester becomes the caller again however the request ends.
  struct CallerRestore {
    JEventLoop& loop;
    const call_stack_t& record;
    bool active;
    ~CallerRestore() {
      if (!active) return;
      loop.caller_name = record.caller_name;
      loop.caller_tag = record.caller_tag;
    }
  } restore{*this, record, recording};

  Found<T> found{nullptr, nullptr};
  try {
    FactoryEntry* entry = FindEntry(bucket, tag);
    if (!entry) entry = &MissingFactory<T>(bucket, tag);
    found = {entry->factory, Typed<T>(*entry)};
    record.data_source = Fill<T>(found);
  } catch (...) {
    error_call_stack_t failed;
    failed.factory_name = T::static_className();
    failed.tag = tag;
    AddToErrorCallStack(failed);
    throw;
  }
  if (recording) {
    record.end_time = ProfileTimerSeconds();
    AddToCallStack(record);
  }
  return found;
}

template <class T>
auto JEventLoop::MissingFactory(FactoryBucket& bucket, const char* tag) -> FactoryEntry& {
  if (!AutoFactoryCreate()) {
    ReportMissingFactory(bucket.data_name, tag);
    throw JException("No factory of type \"" + bucket.data_name + "\" with tag \"" + tag +
                     "\" exists");
  }
  const char* kept_tag = KeepTag(tag);
  AddFactory(new JFactory<T>(kept_tag));
  ReportAutoCreated(bucket.data_name, kept_tag);
  return *FindEntry(bucket, kept_tag);
}

template <class T>
auto JEventLoop::Fill(Found<T>& found) -> data_source_t {
  JFactory_base* factory = found.base;
  if (factory->evnt_called) return DATA_FROM_CACHE;
  if (!factory->use_factory && AskSource(factory) == NOERROR) return DATA_FROM_SOURCE;
  if (found.typed) {
    found.typed->Produce();
  } else {
    factory->Get();
  }
  return DATA_FROM_FACTORY;
}

template <class T>
void JEventLoop::Append(const Found<T>& found, std::vector<const T*>& objects) {
  if (found.typed) {
    found.typed->CopyFrom(objects);
    return;
  }
  // A factory of T's class name that is not a JFactory<T> to this program
  // (its type information lives in another shared object): taken as one.
  for (void* obj : found.base->Get())
    objects.push_back(static_cast<const T*>(obj));
}

template <class T>
JFactory<T>* JEventLoop::Get(std::vector<const T*>& objects, const char* tag, bool allow_deftag) {
  const Found<T> found = Obtain<T>(tag, allow_deftag);
  Append(found, objects);
  return found.typed;
}

template <class T>
JFactory<T>* JEventLoop::GetSingle(const T*& object, const char* tag, bool exception_if_not_one) {
  const Found<T> found = Obtain<T>(tag, true);
  size_t count = 0;
  const T* first = nullptr;
  if (found.typed) {
    count = found.typed->_data.size();
    if (count > 0) first = found.typed->_data.front();
  } else {
    const std::vector<void*>& untyped = found.base->Get();
    count = untyped.size();
    if (count > 0) first = static_cast<const T*>(untyped.front());
  }
  if (count != 1) {
    object = nullptr;
    if (exception_if_not_one) throw static_cast<unsigned long>(count);
    return found.typed;
  }
  object = first;
  return found.typed;
}

template <class T>
JFactory<T>* JEventLoop::GetFromFactory(std::vector<const T*>& objects, const char* tag,
                                        data_source_t& data_source, bool allow_deftag) {
  FactoryBucket& bucket = BucketFor<T>();
  FactoryEntry* entry = FindEntry(bucket, EffectiveTag(bucket, tag, allow_deftag));
  if (!entry) {
    data_source = DATA_NOT_AVAILABLE;
    return nullptr;
  }
  Found<T> found{entry->factory, Typed<T>(*entry)};
  data_source = Fill<T>(found);
  Append(found, objects);
  return found.typed;
}

template <class C>
bool JEventLoop::GetCalib(std::string namepath, C& values) {
  values = C{};
  JCalibration* calibration = GetJCalibration();
  if (!calibration) {
    jerr << __FILE__ << ":" << __LINE__ << " Unable to get JCalibration object for run "
         << event.GetRunNumber() << endMsg;
    return true;
  }
  return calibration->Get(namepath, values, event.GetEventNumber());
}

}  // namespace mota

#endif
