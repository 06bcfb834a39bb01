// An event source that hands out, for each event, objects a test builds, and one event loop with
// the raw-data containers, the TDC converter's factory and whatever factories a test adds.
#ifndef TESTS_TTAB_TTABTESTKIT_H
#define TESTS_TTAB_TTABTESTKIT_H

#include "../MOTA/JCalibrationTempDir.h"

#include <DAQ/DAQ_init.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DMERUROCInfo.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JFactory.h>
#include <TTAB/DTTabUtilities_factory.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ttab_test {

/// A calibration directory named by MOTA_CALIB_URL for the life of the object.
class Calibration {
 public:
  Calibration() { setenv("MOTA_CALIB_URL", ("file://" + dir.path().string()).c_str(), 1); }
  void Write(const std::string& table, const std::string& text) const { dir.Write(table, text); }
  mota::test_support::TempDir dir;
};

/// The objects of one event, by class name; the source hands each list to the factory of its
/// class when asked, and deletes what no factory took.
class Objects {
 public:
  Objects() = default;
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;
  ~Objects() { Clear(); }

  /// Adds `object` (owned until handed out) and returns it.
  template <class T>
  T* Add(T* object) {
    by_class_[T::static_className()].push_back(object);
    return object;
  }
  std::vector<mota::JObject*> Take(const std::string& name) {
    std::vector<mota::JObject*> taken;
    const auto found = by_class_.find(name);
    if (found != by_class_.end()) {
      taken.swap(found->second);
      by_class_.erase(found);
    }
    return taken;
  }
  bool Has(const std::string& name) const { return by_class_.count(name) != 0; }
  void Clear() {
    for (auto& entry : by_class_)
      for (mota::JObject* object : entry.second)
        delete object;
    by_class_.clear();
  }

 private:
  std::map<std::string, std::vector<mota::JObject*>> by_class_;
};

class Source : public mota::JEventSource {
 public:
  Source() : JEventSource("ttab-test") {}
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override {
    const std::string name = factory->GetDataClassName();
    if (!objects.Has(name) || std::string(factory->Tag()) != "") return OBJECT_NOT_AVAILABLE;
    std::vector<mota::JObject*> taken = objects.Take(name);
    return factory->CopyTo(taken);
  }
  Objects objects;
};

/// An application and one event loop with the raw-data containers and the TDC converter.
class Loop {
 public:
  Loop() : app(std::make_unique<mota::JApplication>()), loop(NewLoop()) {}
  std::unique_ptr<mota::JEventLoop> NewLoop() {
    auto made = std::make_unique<mota::JEventLoop>(app.get());
    DAQ_init(made.get());
    made->AddFactory(new DTTabUtilities_factory());
    return made;
  }
  /// Readies event `event` of run `run` on `on` (the main loop when null); `build` fills the
  /// event's objects.
  void Event(int32_t run, uint64_t event, const std::function<void(Objects&)>& build = {},
             mota::JEventLoop* on = nullptr) {
    mota::JEventLoop& target = on ? *on : *loop;
    source.objects.Clear();
    if (build) build(source.objects);
    target.GetJEvent().SetJEventSource(&source);
    target.GetJEvent().SetRunNumber(run);
    target.GetJEvent().SetEventNumber(event);
    target.PrepareForEvent();
  }
  template <class T>
  std::vector<const T*> Get(const char* tag = "") {
    std::vector<const T*> objects;
    loop->Get(objects, tag);
    return objects;
  }

  Source source;
  std::unique_ptr<mota::JApplication> app;
  std::unique_ptr<mota::JEventLoop> loop;
};

/// Counts the occurrences of `needle` in `text`.
inline size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

}  // namespace ttab_test

#endif  // TESTS_TTAB_TTABTESTKIT_H
