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

/// A translation-table document of the given crates.
inline std::string Wrap(const std::string& crates) {
  return "<?xml version=\"1.0\"?>\n<ZENTA_online_translation_table>\n" + crates +
         "</ZENTA_online_translation_table>\n";
}

/// Crate 31: flash-250 channels of each detector; crate 32: flash-125; crate 33: F1 TDC;
/// crate 34: CAEN 1290.
inline const char* const kEventTable = R"(
<crate number="31"><slot number="3" type="fadc250">
  <channel number="0" detector="BCAL" module="2" layer="3" sector="4" end="D"/>
  <channel number="1" detector="FCAL" row="10" column="20"/>
  <channel number="2" detector="ST" sector="5"/>
  <channel number="3" detector="TOF" plane="1" bar="7" end="S"/>
  <channel number="4" detector="TAGM" row="2" column="9"/>
  <channel number="5" detector="TAGH" id="100"/>
  <channel number="6" detector="PS" side="B" id="42"/>
  <channel number="7" detector="PSC" id="3"/>
  <channel number="8" detector="TPOL" sector="12"/>
  <channel number="9" detector="RF" system="TAGH"/>
  <channel number="10" detector="CDC" ring="1" straw="1"/>
  <channel number="11" detector="BCAL" module="1" layer="4" sector="4" end="U"/>
</slot></crate>
<crate number="32"><slot number="4" type="fadc125">
  <channel number="0" detector="CDC" ring="2" straw="7"/>
  <channel number="1" detector="FDC_CATHODES" package="1" chamber="2" view="D" strip="100" strip_type="full"/>
  <channel number="2" detector="RF" system="FDC"/>
</slot></crate>
<crate number="33"><slot number="7" type="f1tdcv3">
  <channel number="0" detector="BCAL" module="2" layer="3" sector="4" end="D"/>
  <channel number="1" detector="FDC_WIRES" package="2" chamber="3" wire="50"/>
  <channel number="2" detector="ST" sector="5"/>
  <channel number="3" detector="TAGM" row="2" column="9"/>
  <channel number="4" detector="TAGH" id="100"/>
  <channel number="5" detector="PSC" id="3"/>
  <channel number="6" detector="RF" system="PSC"/>
  <channel number="7" detector="TOF" plane="1" bar="7" end="S"/>
</slot></crate>
<crate number="34"><slot number="8" type="vx1290a">
  <channel number="0" detector="TOF" plane="1" bar="7" end="S"/>
  <channel number="1" detector="RF" system="TOF"/>
  <channel number="2" detector="BCAL" module="2" layer="3" sector="4" end="D"/>
</slot></crate>
)";

/// Counts the occurrences of `needle` in `text`.
inline size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

}  // namespace ttab_test

#endif  // TESTS_TTAB_TTABTESTKIT_H
