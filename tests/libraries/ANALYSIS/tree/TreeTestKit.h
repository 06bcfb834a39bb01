// Fixtures of the tree-writer tests: the objects of one event made by a test's own builder (a
// pure function of the event number, so that every thread's loop makes the same event), the
// factories that hand them to a loop, an event source of numbered events, and readers of the
// trees written.
#ifndef TESTS_ANALYSIS_TREE_TREETESTKIT_H
#define TESTS_ANALYSIS_TREE_TREETESTKIT_H

#include "../../ZTGEOMETRY/ServicesTestKit.h"

#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <ANALYSIS/tree/DEventWriterROOT_factory.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JEventSourceGenerator.h>
#include <MOTA/JFactory.h>
#include <MOTA/JFactoryGenerator.h>
#include <PID/DChargedTrack.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <TROOT.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tree_test {

/// Everything of one event, owned here; handed to the loop by the factories below.
class EventContent : public mota::JObject {
 public:
  MOTA_CLASS_NAME(EventContent)

  /// A new object of T, owned by the event, listed under T's class and `tag`.
  template <class T, class... Args>
  T* Make(const std::string& tag = "", Args&&... args) {
    auto* object = new T(std::forward<Args>(args)...);
    owned.emplace_back(object);
    lists[Key(T::static_className(), tag)].push_back(object);
    return object;
  }
  /// A new object of T owned by the event but not listed (combination steps and blueprints).
  template <class T, class... Args>
  T* Keep(Args&&... args) {
    auto holder = std::make_shared<T>(std::forward<Args>(args)...);
    kept.push_back(holder);
    return holder.get();
  }
  static std::string Key(const std::string& name, const std::string& tag) {
    return tag.empty() ? name : name + ":" + tag;
  }

  /// The loop's own copies of the test's reactions.
  std::vector<const DReaction*> reactions;
  std::vector<std::unique_ptr<mota::JObject>> owned;
  std::vector<std::shared_ptr<void>> kept;
  std::map<std::string, std::vector<mota::JObject*>> lists;
};

/// Builds the content of event `event` (called once per event and loop).
using Builder = std::function<void(EventContent&, uint64_t event)>;

/// The builder of the current test, and the reactions of every loop (made once by the test).
inline Builder& CurrentBuilder() {
  static Builder builder;
  return builder;
}
inline std::vector<DReaction*>& Reactions() {
  static std::vector<DReaction*> reactions;
  return reactions;
}

class EventContent_factory : public mota::JFactory<EventContent> {
 public:
  EventContent_factory() { use_factory = 1; }
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    auto* content = new EventContent;
    loop->Get(content->reactions);
    if (CurrentBuilder()) CurrentBuilder()(*content, loop->GetJEvent().GetEventNumber());
    _data.push_back(content);
    return NOERROR;
  }
};

/// The event content's objects of T and the factory's tag; the content keeps them.
template <class T>
class Borrowed : public mota::JFactory<T> {
 public:
  explicit Borrowed(const char* tag = "") : mota::JFactory<T>(tag) {
    this->use_factory = 1;
    this->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
  }
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    const EventContent* content = nullptr;
    loop->GetSingle(content);
    const auto found = content->lists.find(EventContent::Key(T::static_className(), this->Tag()));
    if (found == content->lists.end()) return NOERROR;
    for (mota::JObject* object : found->second)
      this->_data.push_back(static_cast<T*>(object));
    return NOERROR;
  }
};

/// Copies of the test's reactions, made once per loop (a loop's objects are its own).
class Reaction_factory : public mota::JFactory<DReaction> {
 public:
  Reaction_factory() { use_factory = 1; }
  jerror_t brun(mota::JEventLoop*, int32_t) override {
    SetFactoryFlag(PERSISTANT);
    for (const DReaction* reaction : Reactions())
      _data.push_back(new DReaction(*reaction));
    return NOERROR;
  }
};

/// The tag of the tracks and neutral particles that the utilities call unused ("" by default).
inline std::string& UnusedTag() {
  static std::string tag;
  return tag;
}

/// One utilities object per loop whose unused tracks and particles are those of UnusedTag().
class Utilities_factory : public mota::JFactory<DAnalysisUtilities> {
 public:
  Utilities_factory() { use_factory = 1; }
  jerror_t brun(mota::JEventLoop*, int32_t) override {
    SetFactoryFlag(PERSISTANT);
    auto* utilities = new DAnalysisUtilities;
    utilities->dTrackSelectionTag = UnusedTag();
    utilities->dShowerSelectionTag = UnusedTag();
    _data.push_back(utilities);
    return NOERROR;
  }
};

inline jerror_t AddFactories(mota::JEventLoop* loop) {
  loop->AddFactory(new EventContent_factory());
  loop->AddFactory(new Reaction_factory());
  loop->AddFactory(new Utilities_factory());
  loop->AddFactory(new Borrowed<DMCThrown>());
  loop->AddFactory(new Borrowed<DMCThrown>("FinalState"));
  loop->AddFactory(new Borrowed<DMCThrown>("Decaying"));
  loop->AddFactory(new Borrowed<DEventRFBunch>("Thrown"));
  loop->AddFactory(new Borrowed<DMCReaction>());
  loop->AddFactory(new Borrowed<DChargedTrack>());
  loop->AddFactory(new Borrowed<DNeutralParticle>());
  loop->AddFactory(new Borrowed<DNeutralShower>());
  loop->AddFactory(new Borrowed<DBeamPhoton>());
  loop->AddFactory(new Borrowed<DDetectorMatches>());
  loop->AddFactory(new Borrowed<DMCThrownMatching>());
  loop->AddFactory(new Borrowed<DAnalysisResults>());
  loop->AddFactory(new DEventWriterROOT_factory());
  return NOERROR;
}

/// The application of a test, with `japp` set, and ROOT ready for threads.
inline std::unique_ptr<mota::JApplication> MakeApplication(std::vector<std::string> args = {}) {
  static bool threads_enabled = [] {
    ROOT::EnableThreadSafety();
    return true;
  }();
  (void)threads_enabled;
  static std::vector<std::vector<char>> storage;
  args.insert(args.begin(), "test_ANALYSIS_tree");
  storage.clear();
  std::vector<char*> argv;
  for (const std::string& arg : args)
    storage.emplace_back(arg.begin(), arg.end());
  for (auto& text : storage) {
    text.push_back('\0');
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  return std::make_unique<mota::JApplication>(static_cast<int>(args.size()), argv.data());
}

/// One event loop of its own application, stepped by the test.
class Loop {
 public:
  Loop() : app(MakeApplication()), loop(std::make_unique<mota::JEventLoop>(app.get())) {
    AddFactories(loop.get());
  }
  void Event(uint64_t event, int32_t run = 7) {
    loop->GetJEvent().SetRunNumber(run);
    loop->GetJEvent().SetEventNumber(event);
    loop->PrepareForEvent();
  }
  const DEventWriterROOT& Writer() {
    const DEventWriterROOT* writer = nullptr;
    loop->GetSingle(writer);
    return *writer;
  }
  /// Destroys the loop, and with it the writer: the last writer closes the files.
  void End() { loop.reset(); }

  std::unique_ptr<mota::JApplication> app;
  std::unique_ptr<mota::JEventLoop> loop;
};

/// Events 1..n of run 7 from the source name "treetest:<n>".
class NumberedSource : public mota::JEventSource {
 public:
  explicit NumberedSource(const std::string& name)
      : JEventSource(name.c_str()), count_(std::stoul(name.substr(9))) {}
  jerror_t GetEvent(mota::JEvent& event) override {
    if (next_ >= count_) return NO_MORE_EVENTS_IN_SOURCE;
    event.SetRunNumber(7);
    event.SetEventNumber(++next_);
    return NOERROR;
  }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base*) override { return OBJECT_NOT_AVAILABLE; }

 private:
  uint64_t count_;
  uint64_t next_ = 0;
};

class NumberedSourceGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "NumberedSourceGenerator"; }
  const char* Description() override { return "numbered tree-test events"; }
  double CheckOpenable(std::string source) override {
    return source.compare(0, 9, "treetest:") == 0 ? 1.0 : 0.0;
  }
  mota::JEventSource* MakeJEventSource(std::string source) override {
    return new NumberedSource(source);
  }
};

class FactoryGenerator : public mota::JFactoryGenerator {
 public:
  jerror_t GenerateFactories(mota::JEventLoop* loop) override { return AddFactories(loop); }
};

/// What an analysis plugin does: creates the trees at its loop's first event, then fills them.
class WriterProcessor : public mota::JEventProcessor {
 public:
  explicit WriterProcessor(std::string thrown_file) : thrown_file_(std::move(thrown_file)) {}
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    const DEventWriterROOT* writer = nullptr;
    loop->GetSingle(writer);
    writer->Create_DataTrees(loop);
    writer->Create_ThrownTree(thrown_file_);
    writer->Fill_DataTrees(loop, "");
    writer->Fill_ThrownTree(loop);
    return NOERROR;
  }

 private:
  std::string thrown_file_;
};

using services_test::TempDir;

/// The path of `name` in the test's folder.
inline std::string FileIn(const TempDir& dir, const std::string& name) {
  return (dir.path() / name).string();
}

}  // namespace tree_test

#endif  // TESTS_ANALYSIS_TREE_TREETESTKIT_H
