// Fixtures shared by the hit-library tests: a calibration directory written by the test, tables
// of per-channel columns, an event source that hands out the objects a test describes, the
// event's TDC converter, the flash-125 records of a digitised pulse, and one event loop with a
// detector's factories.
#ifndef TESTS_ZTGEOMETRY_HITTESTKIT_H
#define TESTS_ZTGEOMETRY_HITTESTKIT_H

#include "ServicesTestKit.h"

#include <DAQ/DMERUROCInfo.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JFactory.h>
#include <TTAB/DTTabUtilities.h>
#include <ZTGEOMETRY/DApplication.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace hit_test {

using services_test::TempDir;

/// A table of one column `name` with `n` values, value(k) for channel index k.
inline std::string Column(const std::string& name, size_t n,
                          const std::function<double(size_t)>& value) {
  std::ostringstream text;
  text.precision(17);
  text << "%columns " << name << "\n";
  for (size_t k = 0; k < n; ++k)
    text << value(k) << "\n";
  return text.str();
}

/// A calibration directory of the test's own tables, in force for the loops made after it.
class Calibration {
 public:
  Calibration() { setenv("MOTA_CALIB_URL", ("file://" + dir.path().string()).c_str(), 1); }
  void Write(const std::string& table, const std::string& text) const { dir.Write(table, text); }
  /// A list of `n` values, value(k) for channel index k.
  void List(const std::string& table, size_t n, const std::function<double(size_t)>& value) const {
    Write(table, Column("value", n, value));
  }
  /// `n` rows of the named columns, row(k) for channel index k.
  void Rows(const std::string& table, const std::string& columns, size_t n,
            const std::function<std::vector<double>(size_t)>& row) const {
    std::ostringstream text;
    text.precision(17);
    text << "%columns " << columns << "\n";
    for (size_t k = 0; k < n; ++k) {
      for (double value : row(k))
        text << value << " ";
      text << "\n";
    }
    Write(table, text.str());
  }
  TempDir dir;
};

/// Hands `made` (new objects) to the factory of their class.
template <class T>
jerror_t Hand(mota::JFactory_base* factory, std::vector<T*>& made) {
  return dynamic_cast<mota::JFactory<T>&>(*factory).CopyTo(made);
}

/// Hands copies of `objects` to the factory of their class.
template <class T>
jerror_t Copies(mota::JFactory_base* factory, const std::vector<T>& objects) {
  std::vector<T*> made;
  for (const T& object : objects)
    made.push_back(new T(object));
  return Hand(factory, made);
}

/// Associates with `digihit` the flash-125 records that the translation makes a pulse from, as
/// `pulse` describes them (fields integral, pulse_number, pedestal_sum, n_integral, n_pedestal,
/// pedestal_record, peak, with_integral, with_pedestal); `records` keeps them.
template <class Pulse>
void AttachF125Records(mota::JObject& digihit, const Pulse& pulse,
                       std::vector<std::unique_ptr<mota::JObject>>& records) {
  if (pulse.with_integral) {
    records.push_back(std::make_unique<Df125PulseIntegral>(0, 0, 0, 0, pulse.pulse_number, 0,
                                                           pulse.integral, pulse.pedestal_sum,
                                                           pulse.n_integral, pulse.n_pedestal));
    digihit.AddAssociatedObject(records.back().get());
  }
  if (pulse.with_pedestal) {
    records.push_back(std::make_unique<Df125PulsePedestal>(0, 0, 0, 0, pulse.pulse_number,
                                                           pulse.pedestal_record, pulse.peak));
    digihit.AddAssociatedObject(records.back().get());
  }
}

/// Hands out, for each data class (and tag, as "Class:tag"), the objects its makers build, a new
/// set for every request. Records that digitised hits refer to are kept for the source's life.
class Source : public mota::JEventSource {
 public:
  using Maker = std::function<mota::JObject*()>;

  Source() : JEventSource("hit-test") {
    crate_.rocid = kCrate;
    crate_.timestamp = 0;
  }
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override {
    std::string key = factory->GetDataClassName();
    const std::string tag = factory->Tag();
    if (!tag.empty()) key += ":" + tag;
    if (key == "DTTabUtilities") {
      std::vector<mota::JObject*> one{MakeConverter()};
      return factory->CopyTo(one);
    }
    const auto found = makers_.find(key);
    if (found == makers_.end()) return OBJECT_NOT_AVAILABLE;
    std::vector<mota::JObject*> objects;
    for (const Maker& make : found->second)
      objects.push_back(make());
    return factory->CopyTo(objects);
  }

  /// One more object of `key` in every event.
  void Add(const std::string& key, Maker make) { makers_[key].push_back(std::move(make)); }
  /// An empty list of `key` (the class is supplied, with no objects).
  void Supply(const std::string& key) { makers_[key]; }
  void Clear() { makers_.clear(); }

  /// A record that lives as long as the source.
  template <class T, class... Args>
  T* Keep(Args&&... args) {
    records_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T*>(records_.back().get());
  }

  /// The crate of every TDC hit; its time stamp 0 puts the CAEN phase at 0.
  static constexpr uint32_t kCrate = 1;
  /// ns per count of the converter: CAEN 1290 and (high-resolution) F1.
  static constexpr double kCAENScale = 0.0234375;
  static constexpr double kF1Scale = 0.0625;

 private:
  /// CAEN counts become kCAENScale ns each; F1 counts, referred to a trigger reference of 0,
  /// kF1Scale ns each, within a 1000 ns window.
  DTTabUtilities* MakeConverter() {
    auto* converter = new DTTabUtilities;
    converter->dMERUROCInfoMap[kCrate] = &crate_;
    converter->dCAENTIPhaseDifference = 0;
    converter->dRolloverTimeWindowLength = 1000;
    converter->dNumTDCTicksInRolloverTimeWindow = 16000;
    converter->dTriggerReferenceSignal = 0;
    return converter;
  }

  std::map<std::string, std::vector<Maker>> makers_;
  std::vector<std::unique_ptr<mota::JObject>> records_;
  DMERUROCInfo crate_;
};

/// An application with the given arguments, one event loop with the given registration
/// functions' factories, and the source (of type S) of its events.
template <class S>
class BasicLoop {
 public:
  using Init = jerror_t (*)(mota::JEventLoop*);
  BasicLoop(std::vector<Init> inits, std::vector<std::string> args) {
    args.insert(args.begin(), "test_hits");
    for (const auto& arg : args)
      storage_.emplace_back(arg.begin(), arg.end() + 1);
    std::vector<char*> argv;
    for (auto& text : storage_)
      argv.push_back(text.data());
    argv.push_back(nullptr);
    app = std::make_unique<DApplication>(static_cast<int>(args.size()), argv.data());
    loop = std::make_unique<mota::JEventLoop>(app.get());
    for (Init init : inits)
      init(loop.get());
  }
  /// Readies event `event` of run `run` from the source.
  void Event(int32_t run = 1, uint64_t event = 1) {
    loop->GetJEvent().SetJEventSource(&source);
    loop->GetJEvent().SetRunNumber(run);
    loop->GetJEvent().SetEventNumber(event);
    loop->PrepareForEvent();
  }
  template <class T>
  std::vector<const T*> Get(const char* tag = "") {
    std::vector<const T*> objects;
    loop->Get(objects, tag);
    return objects;
  }

  S source;
  std::unique_ptr<DApplication> app;
  std::unique_ptr<mota::JEventLoop> loop;

 private:
  std::vector<std::vector<char>> storage_;
};

/// The loop over the maker source, with the converter's container.
class Loop : public BasicLoop<Source> {
 public:
  explicit Loop(std::vector<Init> inits, std::vector<std::string> args = {})
      : BasicLoop(std::move(inits), std::move(args)) {
    loop->AddFactory(new mota::JFactory<DTTabUtilities>());
  }
};

}  // namespace hit_test

#endif  // TESTS_ZTGEOMETRY_HITTESTKIT_H
