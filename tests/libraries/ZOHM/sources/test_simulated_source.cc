// The simulated-event source's life: reading and ending a file, damaged input, the strip table,
// a change of run, requests it refuses, the RF time, and the choice of reader by file name.
#include <MOTA/JFatalError.h>
#include "SourceTestKit.h"

#include <MOTA/JException.h>
#include <TOF/DTOFPoint.h>
#include <ZOHM/sources/DEventSourceZOHMGenerator.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

using namespace source_test;
using ::testing::HasSubstr;

namespace {

constexpr int kRun = 30000;

/// Records with event numbers 5, -1 and 7 of run 30000, each with one straw hit.
void ThreeEvents(zohm_s::ZOHM& record, int i) {
  const int numbers[] = {5, -1, 7};
  zohm_s::CdcStraw& straw = NewEvent(record, numbers[i], kRun)
                                .addHitViews(1, -1)
                                .front()
                                .addCentralDCs(1, -1)
                                .front()
                                .addCdcStraws(1, -1)
                                .front();
  straw.setRing(1);
  straw.setStraw(1);
  straw.addCdcStrawHits(1, -1).front().setT(100.0f + i);
}

TEST(SimulatedSource, ReadsEveryRecordThenEndsCleanly) {
  Calibration calibration;
  const std::string path = WriteFile(calibration.dir, "three.zohm", 3, ThreeEvents);
  DEventSourceZOHM source(path.c_str());
  const uint64_t expected[] = {5, 18446744073709551615ull, 7};
  for (uint64_t number : expected) {
    mota::JEvent event;
    ASSERT_EQ(source.GetEvent(event), NOERROR);
    EXPECT_EQ(event.GetEventNumber(), number);
    EXPECT_EQ(event.GetRunNumber(), kRun);
    EXPECT_EQ(event.GetJEventSource(), &source);
    source.FreeEvent(event);
    EXPECT_EQ(event.GetRef(), nullptr);
  }
  mota::JEvent event;
  EXPECT_EQ(source.GetEvent(event), NO_MORE_EVENTS_IN_SOURCE);
  EXPECT_EQ(source.GetEvent(event), EVENT_SOURCE_NOT_OPEN);
}

TEST(SimulatedSource, AFileWithoutRecordsEndsAtOnceAndAMissingOneIsNotOpen) {
  Calibration calibration;
  DEventSourceZOHM empty(WriteFile(calibration.dir, "empty.zohm", 0, ThreeEvents).c_str());
  mota::JEvent event;
  EXPECT_EQ(empty.GetEvent(event), NO_MORE_EVENTS_IN_SOURCE);
  DEventSourceZOHM missing((calibration.dir.path() / "none.zohm").string().c_str());
  EXPECT_EQ(missing.GetEvent(event), EVENT_SOURCE_NOT_OPEN);
}

TEST(SimulatedSource, AFileCutShortFailsWithItsNameAfterTheWholeRecords) {
  Calibration calibration;
  const std::string path = WriteFile(calibration.dir, "three.zohm", 3, ThreeEvents);
  struct Damage {
    const char* what;
    int whole_records;
    std::function<void(const std::string&)> apply;
  };
  const auto size = std::filesystem::file_size(path);
  const Damage damages[] = {
      {"cut inside the last record", 2,
       [size](const std::string& p) { std::filesystem::resize_file(p, size - 6); }},
      {"a length word cut off after the last record", 3,
       [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "ab"; }},
  };
  for (const Damage& d : damages) {
    const std::string damaged = path + "." + std::to_string(d.whole_records);
    std::filesystem::copy_file(path, damaged);
    d.apply(damaged);
    DEventSourceZOHM source(damaged.c_str());
    mota::JEvent event;
    for (int whole = 0; whole < d.whole_records; ++whole) {
      ASSERT_EQ(source.GetEvent(event), NOERROR) << d.what;
      source.FreeEvent(event);
    }
    try {
      source.GetEvent(event);
      ADD_FAILURE() << d.what << ": read as a clean end";
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), HasSubstr(damaged)) << d.what;
      EXPECT_THAT(e.what(), HasSubstr("zohm_s::istream")) << d.what;
    }
    EXPECT_EQ(source.GetEvent(event), EVENT_SOURCE_NOT_OPEN) << d.what;
  }
}

/// One forward chamber, numbered `module` and `layer`, with a wire hit and a strip hit.
void ChamberEventIn(zohm_s::ZOHM& record, int module, int layer) {
  zohm_s::FdcChamber& chamber = NewEvent(record, 1, kRun)
                                    .addHitViews(1, -1)
                                    .front()
                                    .addForwardDCs(1, -1)
                                    .front()
                                    .addFdcChambers(1, -1)
                                    .front();
  chamber.setModule(module);
  chamber.setLayer(layer);
  chamber.addFdcAnodeWires(1, -1).front().addFdcAnodeHits(1, -1).front().setT(20.0f);
  zohm_s::FdcCathodeStrip& strip = chamber.addFdcCathodeStrips(1, -1).front();
  strip.setPlane(3);
  strip.setStrip(192);
  strip.addFdcCathodeHits(1, -1).front().setQ(2.0f);
}

/// One forward-chamber chamber with a wire hit and a strip hit.
void ChamberEvent(zohm_s::ZOHM& record, int) {
  ChamberEventIn(record, 1, 1);
}

TEST(SimulatedSource, HitsOfChambersBeyondTheDetectorAreDroppedWithAMessage) {
  // Numbers a damaged file may hold: each overflowed the global plane number once.
  const struct {
    int module, layer;
  } chambers[] = {
      {1, std::numeric_limits<int>::max()}, {std::numeric_limits<int>::min(), 1}, {9, 1}, {1, 0}};
  for (const auto& numbers : chambers) {
    Calibration calibration;
    const auto event = [&](zohm_s::ZOHM& record, int) {
      ChamberEventIn(record, numbers.module, numbers.layer);
    };
    Loop loop(WriteFile(calibration.dir, "chamber.zohm", 1, event));
    ASSERT_EQ(loop.Next(), NOERROR);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(loop.Get<DFDCHit>().empty());
    const std::string messages = testing::internal::GetCapturedStderr();
    const std::string chamber = "forward chamber module " + std::to_string(numbers.module) +
                                " layer " + std::to_string(numbers.layer);
    EXPECT_THAT(messages,
                HasSubstr("chamber.zohm: " + chamber + " plane 2 is not in the detector"));
    EXPECT_THAT(messages, HasSubstr(chamber + " plane 3 is not in the detector (modules 1-8, "
                                              "layers 1-3, planes 1-3), its cathode hit dropped"));
  }
}

/// One thrown particle of type Sigma(1385)+, a number (174) that the record holds only once.
void OneThrown(zohm_s::ZOHM& record, int) {
  zohm_s::Vertex& vertex =
      NewEvent(record, 1, kRun).addReactions(1, -1).front().addVertices(1, -1).front();
  vertex.addOrigins(1, -1).front().setT(2.0f);
  zohm_s::Product& product = vertex.addProducts(1, -1).front();
  product.setType(Sigma_1385_Plus);
  product.setId(1);
  product.addMomenta(1, -1).front().setE(2.0f);
}

TEST(SimulatedSource, ATypeNumberBeyondEveryParticleReadsAsUnknown) {
  Calibration calibration;
  const std::string path = WriteFile(calibration.dir, "damaged_type.zohm", 1, OneThrown);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string type(std::string("\0\0\0", 3) + '\xAE');  // 174, big-endian
  const std::size_t records = bytes.find("</ZOHM>\n");
  const std::size_t at = bytes.find(type, records);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(type, at + 1), std::string::npos);
  bytes.replace(at, 4, std::string("\0\0\x08\0", 4));  // 2048: no particle
  std::ofstream(path, std::ios::binary) << bytes;

  Loop loop(path);
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto thrown = loop.Get<DMCThrown>();
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0]->PID(), Unknown);
}

TEST(SimulatedSource, WithoutTheStripTableOnlyCalibratedStripsAreRefused) {
  Calibration calibration(false);
  Loop loop(WriteFile(calibration.dir, "chamber.zohm", 1, ChamberEvent));
  ASSERT_EQ(loop.Next(), NOERROR);
  testing::internal::CaptureStderr();
  EXPECT_EQ(loop.Get<DFDCHit>().size(), 2u);  // the first request of the process is served
  EXPECT_EQ(loop.Get<DFDCHit>("TRUTH").size(), 0u);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_THAT(messages, HasSubstr("ERROR - strip calibration vectors are not the right size!"));
  EXPECT_EQ(messages.find("ERROR", messages.find("ERROR") + 1), std::string::npos);
  mota::JFactory<DFDCHit> calib("CALIB");
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &calib), OBJECT_NOT_AVAILABLE);
}

TEST(SimulatedSource, CalibratedStripsTakeTheGainOfTheirPlane) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "chamber.zohm", 1, ChamberEvent));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto hits = loop.Get<DFDCHit>("CALIB");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1]->plane, 3);
  EXPECT_FLOAT_EQ(hits[1]->q, GainV(192) * 2.0f);
}

TEST(SimulatedSource, RefusedRequestsLeaveTheFactoryToItself) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "chamber.zohm", 1, ChamberEvent));
  ASSERT_EQ(loop.Next(), NOERROR);
  mota::JEvent& event = loop.loop->GetJEvent();
  mota::JFactory<DBeamPhoton> photons_untagged;
  mota::JFactory<DMCTrajectoryPoint> points_truth("TRUTH");
  mota::JFactory<DDIRCHit> dirc_truth("TRUTH");
  mota::JFactory<DFMWPCHit> mwpc_truth("TRUTH");
  mota::JFactory<DCDCHit> straws_calib("CALIB");
  mota::JFactory<DMCThrown> thrown_truth("TRUTH");
  mota::JFactory<DTOFPoint> points;  // a class the file does not hold
  mota::JFactory_base* refused[] = {&photons_untagged, &points_truth, &dirc_truth, &mwpc_truth,
                                    &straws_calib,     &thrown_truth, &points};
  for (mota::JFactory_base* factory : refused) {
    EXPECT_EQ(loop.source.GetObjects(event, factory), OBJECT_NOT_AVAILABLE)
        << factory->GetDataClassName() << ":" << factory->Tag();
    EXPECT_EQ(factory->Get_evnt_called(), 0) << factory->GetDataClassName();
  }
  try {
    loop.source.GetObjects(event, nullptr);
    ADD_FAILURE() << "a null factory was accepted";
  } catch (jerror_t code) {
    EXPECT_EQ(code, RESOURCE_UNAVAILABLE);
  }
}

void TwoRuns(zohm_s::ZOHM& record, int i) {
  NewEvent(record, i + 1, kRun + i);
}

TEST(SimulatedSource, AChangeOfRunEndsTheRun) {
  Calibration calibration;
  const std::string path = WriteFile(calibration.dir, "runs.zohm", 2, TwoRuns);
  EXPECT_THAT(
      [&path] {
        Loop loop(path);
        loop.Next();
        loop.Get<DCDCHit>();
        loop.Next();
        loop.Get<DCDCHit>();
      },
      testing::ThrowsMessage<mota::JFatalError>(
          testing::HasSubstr("cannot currently handle ZOHM files containing")));
}

/// The RF time of an event whose generated beam photon has time `T`, for a factory of `tag`.
struct RfCase {
  double T;
  const char* tag;
  double expected;
};

TEST(SimulatedSource, TheRFTimeIsTheBeamTimeFoldedIntoItsBunch) {
  Calibration calibration(true, 4.0);
  const RfCase cases[] = {{9, "", 1},   {-7, "", 1},     {6, "", 2},
                          {-6, "", -2}, {9, "TRUTH", 9}, {1e30, "", 0}};
  const int n = static_cast<int>(std::size(cases));
  Loop loop(WriteFile(calibration.dir, "rf.zohm", n, ChamberEvent));
  for (const RfCase& c : cases) {
    ASSERT_EQ(loop.Next(), NOERROR);
    std::vector<DBeamPhoton*> photon{new DBeamPhoton};
    photon[0]->setTime(c.T);
    dynamic_cast<mota::JFactory<DBeamPhoton>*>(loop.loop->GetFactory("DBeamPhoton", "MCGEN"))
        ->CopyTo(photon);
    const auto rf = loop.Get<DRFTime>(c.tag);
    ASSERT_EQ(rf.size(), 1u) << c.T;
    EXPECT_DOUBLE_EQ(rf[0]->dTime, c.expected) << c.T << " " << c.tag;
    EXPECT_EQ(rf[0]->dTimeVariance, 0.0);
  }
}

TEST(SimulatedSource, WithoutAnRFPeriodNoTimeIsFolded) {
  Calibration calibration(true, 0.0);
  Loop loop(WriteFile(calibration.dir, "rf.zohm", 1, ChamberEvent));
  ASSERT_EQ(loop.Next(), NOERROR);
  std::vector<DBeamPhoton*> photon{new DBeamPhoton};
  photon[0]->setTime(9.0);
  dynamic_cast<mota::JFactory<DBeamPhoton>*>(loop.loop->GetFactory("DBeamPhoton", "MCGEN"))
      ->CopyTo(photon);
  mota::JFactory<DRFTime> rf;
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &rf), OBJECT_NOT_AVAILABLE);
  EXPECT_EQ(loop.Get<DRFTime>("TRUTH").at(0)->dTime, 9.0);
}

/// An RF time stored for "TRUTH" only: the empty tag takes the beam photon's road.
void TruthRF(zohm_s::ZOHM& record, int) {
  zohm_s::PhysicsEvent& event = NewEvent(record, 1, kRun);
  zohm_s::RFtime& rf = event.addHitViews(1, -1).front().addRFtimes(1, -1).front();
  rf.setJtag("TRUTH");
  rf.setTsync(3.0f);
}

TEST(SimulatedSource, AStoredRFTimeServesItsOwnTagOnly) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "rf.zohm", 1, TruthRF));
  ASSERT_EQ(loop.Next(), NOERROR);
  EXPECT_EQ(loop.Get<DRFTime>("TRUTH").at(0)->dTime, 3.0);
  // No generated reaction: no beam photon, so the empty tag is refused.
  mota::JFactory<DRFTime> rf;
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &rf), OBJECT_NOT_AVAILABLE);
}

/// A reaction without a beam whose vertex lies at z = 80 cm at 7 ns.
void VertexWithoutBeam(zohm_s::ZOHM& record, int) {
  zohm_s::Origin& origin = NewEvent(record, 1, kRun)
                               .addReactions(1, -1)
                               .front()
                               .addVertices(1, -1)
                               .front()
                               .addOrigins(1, -1)
                               .front();
  origin.setT(7.0f);
  origin.setVz(80.0f);
}

// The bunch of a reaction without a beam is its vertex time carried back to the target centre
// z_c at the speed of light, 7 - (80 - z_c) / 29.9792458 ns; it was 0 whatever the vertex.
TEST(SimulatedSource, AReactionWithoutABeamTakesTheRFTimeOfItsVertex) {
  Calibration calibration(true, 4.0);
  Loop loop(WriteFile(calibration.dir, "no_beam.zohm", 1, VertexWithoutBeam));
  ASSERT_EQ(loop.Next(), NOERROR);
  const DBeamPhoton* photon = loop.Get<DBeamPhoton>("MCGEN").at(0);
  const double target_centre = photon->z();
  ASSERT_GT(80.0 - target_centre, 10.0);
  const double bunch = 7.0 - (80.0 - target_centre) / 29.9792458;
  EXPECT_NEAR(photon->time(), bunch, 1e-6);
  EXPECT_EQ(photon->momentum().Mag(), 0.0);
  EXPECT_NEAR(loop.Get<DRFTime>("TRUTH").at(0)->dTime, bunch, 1e-6);
}

TEST(SimulatedSourceGenerator, TheHeaderOrElseTheNameChoosesTheReader) {
  TempDir dir;
  struct Case {
    const char* name;
    bool exists;
    double simulated, summary;
    const char* first_line = "x";
  };
  const Case cases[] = {
      {"run.zohm", true, 0.5, 0.5},
      {"run.ZOHM", true, 0, 0},
      {"run.zohm.gz", true, 0, 0},
      {"absent.zohm", false, 0, 0},
      {"sample_rest.zohm", true, 0.1, 0.9},
      {"brask_rest.zohm", true, 0.1, 0.9},
      {"brask_smeared.zohm", true, 0.9, 0.1},
      {"events_smeared.zohm", true, 0.85, 0.15},
      {"rest_files/run.zohm", true, 0.1, 0.9},
      {"my_events.zohm", true, 0.75, 0.25},
      // The header's schema class outweighs any word of the name.
      {"pela.zohm", true, 0, 1, "<ZOHM class=\"r\" version=\"1.0.1\">"},
      {"sample_rest.zohm", true, 1, 0, "<ZOHM class=\"s\" version=\"1.0\">"},
      {"mc_rest.zohm", true, 0.1, 0.9, "<ZOHM class=\"mc_s\" version=\"1.0\">"},
  };
  DEventSourceZOHMGenerator generator;
  DEventSourceRESTGenerator summary;
  EXPECT_STREQ(generator.Description(), "ZOHM");
  EXPECT_STREQ(summary.Description(), "REST");
  for (const Case& c : cases) {
    const std::string path = c.exists ? dir.Write(c.name, std::string(c.first_line) + "\n")
                                      : (dir.path() / c.name).string();
    // The very numbers of the table: the framework compares them exactly.
    EXPECT_EQ(generator.CheckOpenable(path), c.simulated) << c.name;
    EXPECT_EQ(summary.CheckOpenable(path), c.summary) << c.name;
  }
}

}  // namespace
