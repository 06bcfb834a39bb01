#include "MotaTestKit.h"

#include <MOTA/JParameterManager.h>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using mota::JEventLoop;
using mota::JFactory;
using mota::JFactory_base;
using motatest::TestHit;
using motatest::TestSum;

// A factory that logs its steps and makes `per_event` hits per event.
class StepLog_factory : public JFactory<TestHit> {
 public:
  explicit StepLog_factory(std::vector<std::string>& log, const char* tag = "log")
      : JFactory<TestHit>(tag), log_(log) {}
  jerror_t init() override { return Note("init"); }
  jerror_t brun(JEventLoop*, int32_t run) override { return Note("brun " + std::to_string(run)); }
  jerror_t evnt(JEventLoop*, int event) override {
    _data.push_back(new TestHit(event));
    return Note("evnt " + std::to_string(event));
  }
  jerror_t erun() override { return Note("erun"); }
  jerror_t fini() override { return Note("fini"); }

 private:
  jerror_t Note(const std::string& step) {
    log_.push_back(step);
    return NOERROR;
  }
  std::vector<std::string>& log_;
};

void NextEvent(JEventLoop& loop, int32_t run, uint64_t event) {
  loop.GetJEvent().SetRunNumber(run);
  loop.GetJEvent().SetEventNumber(event);
  loop.PrepareForEvent();
}

TEST(JFactory, StepsRunOnDemandAndFollowRunChanges) {
  std::vector<std::string> log;
  JEventLoop loop;
  loop.AddFactory(new StepLog_factory(log));
  const std::pair<int32_t, uint64_t> events[] = {{1, 1}, {1, 2}, {2, 3}, {2, 4}};
  for (const auto& [run, number] : events) {
    NextEvent(loop, run, number);
    for (int request = 0; request < 2; ++request) {  // the second is served from the cache
      std::vector<const TestHit*> hits;
      loop.Get(hits, "log");
      ASSERT_EQ(hits.size(), 1u);
      EXPECT_EQ(hits[0]->value, static_cast<int>(number));
    }
  }
  loop.End();
  const std::vector<std::string> expected = {"init",   "brun 1", "evnt 1", "evnt 2", "erun",
                                             "brun 2", "evnt 3", "evnt 4", "erun",   "fini"};
  EXPECT_EQ(log, expected);
}

TEST(JFactory, PersistentObjectsStayUnlessRebuiltAtANewRun) {
  for (const bool rebuild : {false, true}) {
    std::vector<std::string> log;
    JEventLoop loop;
    auto* factory = new StepLog_factory(log);
    factory->SetFactoryFlag(JFactory_base::PERSISTANT);
    factory->SetRebuildOnNewRun(rebuild);
    loop.AddFactory(factory);
    for (const auto& [run, number] : {std::pair{1, 1u}, {1, 2u}, {2, 3u}}) {
      NextEvent(loop, run, number);
      std::vector<const TestHit*> hits;
      loop.Get(hits, "log");
      ASSERT_EQ(hits.size(), 1u);
    }
    const std::vector<std::string> kept = {"init", "brun 1", "evnt 1"};
    const std::vector<std::string> rebuilt = {"init", "brun 1", "evnt 1",
                                              "erun", "brun 2", "evnt 3"};
    EXPECT_EQ(log, rebuild ? rebuilt : kept);
  }
}

// A factory whose evnt fails in the way the test asks for.
class Failing_factory : public JFactory<TestSum> {
 public:
  enum class How { kJerror, kJException, kRecursion, kNested };
  explicit Failing_factory(How how) : how_(how) {}
  jerror_t evnt(JEventLoop* loop, int) override {
    std::vector<const TestSum*> sums;
    std::vector<const TestHit*> hits;
    switch (how_) {
      case How::kJerror:
        throw RESOURCE_UNAVAILABLE;
      case How::kJException:
        throw mota::JException("bad constants");
      case How::kRecursion:
        loop->Get(sums);
        break;
      case How::kNested:
        loop->Get(hits, "missing");
        break;
    }
    return NOERROR;
  }

 private:
  How how_;
};

TEST(JFactory, BusyIsClearedHoweverAStepEnds) {
  JEventLoop loop;
  loop.AddFactory(new Failing_factory(Failing_factory::How::kJerror));
  for (uint64_t event = 1; event <= 2; ++event) {
    NextEvent(loop, 1, event);
    std::vector<const TestSum*> sums;
    // Each event reports the factory's own error, never a false recursion.
    EXPECT_THROW(loop.Get(sums), jerror_t);
  }
}

TEST(JFactory, RecursionIsDetected) {
  JEventLoop loop;
  loop.AddFactory(new Failing_factory(Failing_factory::How::kRecursion));
  NextEvent(loop, 1, 1);
  std::vector<const TestSum*> sums;
  try {
    loop.Get(sums);
    FAIL() << "no exception";
  } catch (const mota::JException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Infinite recursion detected in JFactory<T>::Get for TestSum:");
  }
}

TEST(JFactory, ErrorCallStackNamesEachFactoryAndStepInnermostFirst) {
  JEventLoop loop;
  loop.AddFactory(new Failing_factory(Failing_factory::How::kNested));
  NextEvent(loop, 1, 1);
  std::vector<const TestSum*> sums;
  EXPECT_THROW(loop.Get(sums), mota::JException);  // TestHit:"missing" has no factory
  const auto& stack = loop.error_call_stack;
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_STREQ(stack[0].factory_name, "TestHit");
  EXPECT_EQ(stack[0].tag, "missing");
  EXPECT_STREQ(stack[1].factory_name, "TestSum");
  EXPECT_EQ(stack[1].tag, " (evnt)");
  EXPECT_NE(stack[1].filename, nullptr);
  EXPECT_STREQ(stack[2].factory_name, "TestSum");
  EXPECT_EQ(stack[2].tag, "");
}

TEST(JFactory, MissingFactoryThrowsUnlessAutoCreationIsOn) {
  mota::JParameterManager parms;
  mota::JParameterManager* saved = gPARMS;
  gPARMS = &parms;
  {
    JEventLoop loop;
    NextEvent(loop, 1, 1);
    std::vector<const TestHit*> hits;
    EXPECT_THROW(loop.Get(hits, "nowhere"), mota::JException);
    parms.SetParameter("MOTA:AUTOFACTORYCREATE", "1");
    std::string tag = "made";  // a tag whose text dies before the factory
    auto* factory = loop.Get(hits, tag.c_str());
    tag = "changed";
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(factory->Tag(), "made");
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(loop.GetFactory("TestHit", "made"), factory);
  }
  gPARMS = saved;
}

TEST(JFactory, DefaultTagReplacesTheEmptyTagWhenAllowed) {
  mota::JParameterManager parms;
  mota::JParameterManager* saved = gPARMS;
  gPARMS = &parms;
  parms.SetUserParameter("DEFTAG:TestHit", "log", "-P command line");
  {
    std::vector<std::string> log;
    JEventLoop loop;
    loop.AddFactory(new JFactory<TestHit>());
    loop.AddFactory(new StepLog_factory(log));
    NextEvent(loop, 1, 7);
    std::vector<const TestHit*> hits;
    loop.Get(hits);
    ASSERT_EQ(hits.size(), 1u);  // from the "log" factory
    hits.clear();
    loop.Get(hits, "", false);
    EXPECT_TRUE(hits.empty());  // the plain default-tag factory
    EXPECT_EQ(loop.GetFactory("TestHit", "", true), loop.GetFactory("TestHit", "log"));
  }
  gPARMS = saved;
}

// Makes `count` sums per event.
class Counted_factory : public JFactory<TestSum> {
 public:
  explicit Counted_factory(int count) : count_(count) {}
  jerror_t evnt(JEventLoop*, int) override {
    for (int i = 0; i < count_; ++i)
      _data.push_back(new TestSum(i));
    return NOERROR;
  }

 private:
  int count_;
};

TEST(JFactory, GetSingleWantsExactlyOne) {
  for (int count : {0, 1, 2}) {
    JEventLoop loop;
    loop.AddFactory(new Counted_factory(count));
    NextEvent(loop, 1, 1);
    const TestSum* sum = reinterpret_cast<const TestSum*>(&loop);
    if (count == 1) {
      loop.GetSingle(sum);
      ASSERT_NE(sum, nullptr);
      EXPECT_EQ(sum->value, 0);
      continue;
    }
    try {
      loop.GetSingle(sum);
      FAIL() << "no exception for " << count;
    } catch (unsigned long thrown) {
      EXPECT_EQ(thrown, static_cast<unsigned long>(count));
    }
    EXPECT_EQ(sum, nullptr);
    sum = reinterpret_cast<const TestSum*>(&loop);
    loop.GetSingle(sum, "", false);
    EXPECT_EQ(sum, nullptr);
  }
}

// Counts destructions, to show which objects a factory deletes.
class Mortal : public mota::JObject {
 public:
  MOTA_CLASS_NAME(Mortal)
  explicit Mortal(int& deaths) : deaths_(deaths) {}
  ~Mortal() override { ++deaths_; }

 private:
  int& deaths_;
};

TEST(JFactory, CopyToDeletesTheOwnedObjectsItDrops) {
  int deaths = 0;
  JEventLoop loop;
  auto* factory = new JFactory<Mortal>();
  factory->SetFactoryFlag(JFactory_base::PERSISTANT);
  loop.AddFactory(factory);
  auto* kept = new Mortal(deaths);
  std::vector<Mortal*> first = {kept, new Mortal(deaths)};
  factory->CopyTo(first);
  std::vector<mota::JObject*> second = {kept, nullptr, new TestHit(1), new Mortal(deaths)};
  std::unique_ptr<mota::JObject> not_taken(second[2]);  // of another type: not kept
  factory->CopyTo(second);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(factory->GetNrows(), 2);
  EXPECT_EQ(kept->factory, factory);
  factory->Reset();  // persistent: nothing happens
  EXPECT_EQ(deaths, 1);
  factory->HardReset();
  EXPECT_EQ(deaths, 3);

  auto* borrowed = new JFactory<Mortal>("borrowed");
  borrowed->SetFactoryFlag(JFactory_base::NOT_OBJECT_OWNER);
  loop.AddFactory(borrowed);
  Mortal outside(deaths);
  std::vector<Mortal*> lent = {&outside};
  borrowed->CopyTo(lent);
  borrowed->HardReset();
  EXPECT_EQ(deaths, 3);
}

// Supplies TestHit objects for every event, like a file would.
class HitSource : public mota::JEventSource {
 public:
  HitSource() : JEventSource("hits") {}
  jerror_t GetEvent(mota::JEvent&) override { return NOERROR; }
  jerror_t GetObjects(mota::JEvent&, JFactory_base* factory) override {
    auto* typed = dynamic_cast<JFactory<TestHit>*>(factory);
    if (!typed) return OBJECT_NOT_AVAILABLE;
    std::vector<TestHit*> hits = {new TestHit(-1)};
    return typed->CopyTo(hits);
  }
};

TEST(JFactory, SourceIsAskedFirstUnlessTheFactoryUsesItself) {
  for (const bool use_factory : {false, true}) {
    std::vector<std::string> log;
    HitSource source;
    JEventLoop loop;
    auto* factory = new StepLog_factory(log, "");
    factory->use_factory = use_factory ? 1 : 0;
    loop.AddFactory(factory);
    loop.GetJEvent().SetJEventSource(&source);
    NextEvent(loop, 1, 5);
    std::vector<const TestHit*> hits;
    JEventLoop::data_source_t origin = JEventLoop::DATA_NOT_AVAILABLE;
    loop.GetFromFactory(hits, "", origin);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->value, use_factory ? 5 : -1);
    EXPECT_EQ(origin, use_factory ? JEventLoop::DATA_FROM_FACTORY : JEventLoop::DATA_FROM_SOURCE);
    loop.GetFromFactory(hits, "", origin);
    EXPECT_EQ(origin, JEventLoop::DATA_FROM_CACHE);
    EXPECT_EQ(hits.size(), 2u);  // appended, not replaced
    loop.GetFromFactory(hits, "other", origin);
    EXPECT_EQ(origin, JEventLoop::DATA_NOT_AVAILABLE);
  }
}

TEST(JFactory, ManyFactoriesAreFoundByTypeAndTag) {
  std::vector<std::string> tags;
  for (int i = 0; i < 200; ++i)
    tags.push_back("t" + std::to_string(i));
  JEventLoop loop;
  for (const std::string& tag : tags) {
    auto* factory = new JFactory<TestHit>(tag.c_str());
    loop.AddFactory(factory);
    std::vector<TestHit*> hits = {new TestHit(static_cast<int>(&tag - tags.data()))};
    factory->SetFactoryFlag(JFactory_base::PERSISTANT);
    factory->CopyTo(hits);
  }
  loop.AddFactory(new JFactory<TestHit>("t7"));  // a second t7: the first answers
  for (int i : {0, 7, 199}) {
    std::vector<const TestHit*> hits;
    loop.Get(hits, tags[i].c_str());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->value, i);
  }
  EXPECT_EQ(loop.GetFactories().size(), 201u);
}

TEST(JFactory, RecordedCallStackNamesCallerCalleeAndOrigin) {
  JEventLoop loop;
  HitSource source;
  loop.AddFactory(new JFactory<TestHit>());
  loop.AddFactory(new motatest::TestSum_factory());
  loop.GetJEvent().SetJEventSource(&source);
  NextEvent(loop, 1, 1);
  loop.record_call_stack = true;
  std::vector<const TestSum*> sums;
  loop.Get(sums);
  loop.Get(sums);
  using Record = std::tuple<std::string, std::string, JEventLoop::data_source_t>;
  std::vector<Record> records;
  for (const auto& cs : loop.call_stack) {
    records.emplace_back(cs.caller_name, cs.callee_name, cs.data_source);
  }
  const std::vector<Record> expected = {{"TestSum", "TestHit", JEventLoop::DATA_FROM_SOURCE},
                                        {"", "TestSum", JEventLoop::DATA_FROM_FACTORY},
                                        {"", "TestSum", JEventLoop::DATA_FROM_CACHE}};
  EXPECT_EQ(records, expected);
  EXPECT_EQ(loop.caller_name, "");
}

TEST(JFactory, AskingTheSourceOfAnEventWithoutOneThrows) {
  mota::JEvent event;
  JFactory<TestHit> factory;
  std::vector<const TestHit*> hits;
  try {
    event.GetObjects(hits, &factory);
    FAIL() << "no exception";
  } catch (const mota::JException& e) {
    EXPECT_STREQ(e.what(), "JEvent::GetObjects called when source is NULL");
  }
}

// Built with the empty tag, answers "KinFit" through its own Tag.
class KinFit_factory : public Counted_factory {
 public:
  KinFit_factory() : Counted_factory(1) {}
  const char* Tag() override { return "KinFit"; }
};

TEST(JFactory, AnOverridingTagIsTheTagTheFactoryIsFoundUnder) {
  JEventLoop loop;
  loop.AddFactory(new KinFit_factory());
  NextEvent(loop, 1, 1);
  std::vector<const TestSum*> sums;
  loop.Get(sums, "KinFit");
  EXPECT_EQ(sums.size(), 1u);
  EXPECT_EQ(loop.GetFactory("TestSum", ""), nullptr);
}

TEST(JFactory, ToStringsSetsTypeSuffixesForTheDumpOnly) {
  JEventLoop loop;
  auto* factory = new JFactory<TestHit>();
  loop.AddFactory(factory);
  std::vector<TestHit*> hits = {new TestHit(1), new TestHit(2)};
  factory->CopyTo(hits);
  std::vector<mota::JObject::Row> rows;
  EXPECT_EQ(factory->toStrings(rows, true), 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(0).first, "JObject");
  EXPECT_FALSE(hits[0]->append_types);
  EXPECT_EQ(factory->GetByID(hits[1]->id), hits[1]);
  EXPECT_EQ(factory->GetByID(12345), nullptr);
}

}  // namespace
