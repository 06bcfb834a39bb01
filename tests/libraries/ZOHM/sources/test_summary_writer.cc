// The summary writer: files shared by the writers of several threads, read back through the
// summary source; what an event's objects become; the file layout and settings; and failures
// at opening and at the end.
#include "SourceTestKit.h"

#include <MOTA/JParameterManager.h>
#include <PID/DMCThrown_factory_Selections.h>
#include <ZOHM/sources/DEventWriterREST.h>
#include <ZOHM/sources/ZOHM_init.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

using namespace source_test;
using ::testing::HasSubstr;

namespace {

constexpr int kRun = 30000;

/// The objects of event n: two tracks, one barrel and one forward shower, a time-of-flight point
/// with packed bars, a start-counter hit, an RF time, a trigger, a reaction with thrown particles
/// at positions A, A, B, A, and the second track's matches to all four outer detectors.
struct EventObjects {
  static double Px(int n) { return 0.1 + 1e-4 * n; }
  static float ShowerE(int n) { return 0.5f + 0.001f * n; }
  static double RF(int n) { return 0.01 * (n % 100); }
  static double PathLength(int n) { return 300.0 + 0.5 * n; }

  static void HandTo(mota::JEventLoop& loop, int n) {
    std::vector<DTrackTimeBased*> tracks{new DTrackTimeBased, new DTrackTimeBased};
    for (DTrackTimeBased* track : tracks) {
      DTrackTimeBased& t = *track;
      t.setPID(PiPlus);
      t.setMomentum(DVector3(Px(n), 0.2, 1.0));
      t.setPosition(DVector3(0.1, -0.2, 64.0));
      t.Ndof = 7;
      t.chisq = 5.5f;
      t.candidateid = static_cast<mota::oid_t>(n);
      DMatrixDSym errors(5);
      for (int i = 0; i < 5; ++i)
        errors(i, i) = 1e-3 * (i + 1);
      errors(0, 3) = errors(3, 0) = 1e-5;
      t.setTrackingErrorMatrix(errors);
    }
    tracks[1]->setPID(Proton);
    Factory<DTrackTimeBased>(loop).CopyTo(tracks);
    const auto* bcal = Give<DBCALShower>(loop, [n](DBCALShower& s) {
      s.E = ShowerE(n);
      s.N_cell = 4;
    });
    const auto* fcal =
        Give<DFCALShower>(loop, [n](DFCALShower& s) { s.setEnergy(ShowerE(n) * 2); });
    const auto* point = Give<DTOFPoint>(loop, [](DTOFPoint& p) {
      p.dHorizontalBar = 11;
      p.dVerticalBar = 7;
      p.dHorizontalBarStatus = 2;
      p.dVerticalBarStatus = 1;
    });
    const auto* sc = Give<DSCHit>(loop, [n](DSCHit& h) { h.sector = 1 + n % 30; });
    Give<DDetectorMatches>(loop, [&](DDetectorMatches& m) {
      const DTrackTimeBased* track = tracks[1];
      DBCALShowerMatchParams b;
      b.dTrack = track;
      b.dBCALShower = bcal;
      b.dPathLength = PathLength(n);
      b.dDeltaPhiToShower = 0.01;
      b.dDeltaZToShower = -2.5;
      m.Add_Match(track, bcal, b);
      DFCALShowerMatchParams f;
      f.dTrack = track;
      f.dFCALShower = fcal;
      f.dDOCAToShower = 1.5;
      m.Add_Match(track, fcal, f);
      DTOFHitMatchParams t;
      t.dTrack = track;
      t.dTOFPoint = point;
      t.dDeltaXToHit = 3.0;
      t.dFlightTime = 20.0;
      m.Add_Match(track, point, t);
      DSCHitMatchParams c;
      c.dTrack = track;
      c.dSCHit = sc;
      c.dDeltaPhiToHit = -0.1;
      m.Add_Match(track, sc, c);
      m.Set_FlightTimePCorrelation(track, SYS_TOF, 0.25);
      m.Set_DistanceToNearestTrack(bcal, 0.02, 4.0);
      m.Set_DistanceToNearestTrack(fcal, 7.5);
    });
    Give<DRFTime>(loop, [n](DRFTime& rf) { rf.dTime = RF(n); });
    Give<DMCTrigger>(loop, [](DMCTrigger& t) { t.L1b_fired = true; });
    Give<DMCReaction>(loop, [](DMCReaction& r) {
      r.type = 2;
      r.beam.setMomentum(DVector3(0, 0, 8.0));
      r.target.setPID(Proton);
    });
    const double positions[4][3] = {{0, 0, 65}, {0, 0, 65}, {0, 0, 70}, {0, 0, 65}};
    std::vector<DMCThrown*> thrown;
    for (int i = 0; i < 4; ++i) {
      auto* t = new DMCThrown;
      t->type = PiMinus;
      t->myid = i + 1;
      t->setPosition(DVector3(positions[i][0], positions[i][1], positions[i][2]));
      thrown.push_back(t);
    }
    Factory<DMCThrown>(loop).CopyTo(thrown);
    std::vector<DBeamPhoton*> none;
    Factory<DBeamPhoton>(loop).CopyTo(none);
  }

  template <class T>
  static mota::JFactory<T>& Factory(mota::JEventLoop& loop) {
    return dynamic_cast<mota::JFactory<T>&>(*loop.GetFactory(T::static_className()));
  }
  template <class T, class Fill>
  static const T* Give(mota::JEventLoop& loop, Fill fill) {
    std::vector<T*> objects{new T};
    fill(*objects[0]);
    Factory<T>(loop).CopyTo(objects);
    return objects[0];
  }
};

/// A loop with the writer's factory and a plain factory of every type the writer reads.
std::unique_ptr<mota::JEventLoop> WriterLoop(DApplication& app) {
  auto loop = std::make_unique<mota::JEventLoop>(&app);
  ZOHM_init(loop.get());
  loop->AddFactory(new mota::JFactory<DMCReaction>());
  loop->AddFactory(new mota::JFactory<DRFTime>());
  loop->AddFactory(new mota::JFactory<DBeamPhoton>());
  loop->AddFactory(new mota::JFactory<DFCALShower>());
  loop->AddFactory(new mota::JFactory<DBCALShower>());
  loop->AddFactory(new mota::JFactory<DTOFPoint>());
  loop->AddFactory(new mota::JFactory<DSCHit>());
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DMCThrown>());
  loop->AddFactory(new mota::JFactory<DMCTrigger>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  return loop;
}

const DEventWriterREST* WriterOf(mota::JEventLoop& loop) {
  const DEventWriterREST* writer = nullptr;
  loop.GetSingle(writer);
  return writer;
}

/// The matches read back point at this event's own objects, with the values written.
void ExpectMatchesOfSecondTrack(SummaryLoop& loop, int n) {
  const auto matches = loop.Get<DDetectorMatches>();
  ASSERT_EQ(matches.size(), 1u);
  const DDetectorMatches& m = *matches[0];
  const auto tracks = loop.Get<DTrackTimeBased>();
  std::vector<DBCALShowerMatchParams> bcal;
  EXPECT_FALSE(m.Get_BCALMatchParams(tracks[0], bcal));
  ASSERT_TRUE(m.Get_BCALMatchParams(tracks[1], bcal));
  ASSERT_EQ(bcal.size(), 1u);
  EXPECT_EQ(bcal[0].dBCALShower, loop.Get<DBCALShower>().at(0));
  EXPECT_EQ(bcal[0].dTrack, tracks[1]);
  EXPECT_EQ(bcal[0].dPathLength, static_cast<float>(EventObjects::PathLength(n)));
  EXPECT_EQ(bcal[0].dDeltaZToShower, -2.5);
  std::vector<DFCALShowerMatchParams> fcal;
  ASSERT_TRUE(m.Get_FCALMatchParams(tracks[1], fcal));
  EXPECT_EQ(fcal.at(0).dFCALShower, loop.Get<DFCALShower>().at(0));
  EXPECT_EQ(fcal.at(0).dDOCAToShower, 1.5);
  std::vector<DTOFHitMatchParams> tof;
  ASSERT_TRUE(m.Get_TOFMatchParams(tracks[1], tof));
  EXPECT_EQ(tof.at(0).dTOFPoint, loop.Get<DTOFPoint>().at(0));
  EXPECT_EQ(tof.at(0).dDeltaXToHit, 3.0);
  EXPECT_EQ(tof.at(0).dFlightTime, 20.0);
  std::vector<DSCHitMatchParams> sc;
  ASSERT_TRUE(m.Get_SCMatchParams(tracks[1], sc));
  EXPECT_EQ(sc.at(0).dSCHit, loop.Get<DSCHit>().at(0));
  EXPECT_EQ(sc.at(0).dDeltaPhiToHit, static_cast<float>(-0.1));
  double value = 0.0;
  EXPECT_TRUE(m.Get_FlightTimePCorrelation(tracks[1], SYS_TOF, value));
  EXPECT_EQ(value, 0.25);
  EXPECT_FALSE(m.Get_FlightTimePCorrelation(tracks[1], SYS_BCAL, value));
  double delta_phi = 0.0, delta_z = 0.0;
  ASSERT_TRUE(m.Get_DistanceToNearestTrack(loop.Get<DBCALShower>().at(0), delta_phi, delta_z));
  EXPECT_EQ(delta_phi, static_cast<float>(0.02));
  EXPECT_EQ(delta_z, 4.0);
  ASSERT_TRUE(m.Get_DistanceToNearestTrack(loop.Get<DFCALShower>().at(0), value));
  EXPECT_EQ(value, 7.5);
}

TEST(SummaryWriter, FourThreadsWriteOneFileThatReadsBackWhole) {
  Calibration calibration;
  const std::string base = (calibration.dir.path() / "threads_rest").string();
  DApplication app;
  gPARMS->SetParameter("rest:FILENAME", base);
  constexpr int kThreads = 4, kEvents = 1000;
  {
    std::vector<std::unique_ptr<mota::JEventLoop>> loops;
    for (int t = 0; t < kThreads; ++t)
      loops.push_back(WriterLoop(app));
    std::vector<std::thread> threads;
    testing::internal::CaptureStdout();
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        mota::JEventLoop& loop = *loops[t];
        for (int n = 1 + t; n <= kEvents; n += kThreads) {
          loop.GetJEvent().SetRunNumber(kRun);
          loop.GetJEvent().SetEventNumber(n);
          loop.PrepareForEvent();
          EventObjects::HandTo(loop, n);
          EXPECT_TRUE(WriterOf(loop)->Write_RESTEvent(&loop, ""));
        }
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    loops.clear();  // the last writer closes the file
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("Closed REST file " + base + ".zohm\n"));
  }

  SummaryLoop loop(base + ".zohm");
  loop.loop->AddFactory(new DMCThrown_factory_FinalState);
  std::set<uint64_t> seen;
  testing::internal::CaptureStdout();
  while (loop.Next() == NOERROR) {
    const int n = static_cast<int>(loop.loop->GetJEvent().GetEventNumber());
    EXPECT_TRUE(seen.insert(n).second) << "event " << n << " twice";
    const auto tracks = loop.Get<DTrackTimeBased>();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->px(), static_cast<float>(EventObjects::Px(n)));
    EXPECT_EQ(tracks[0]->candidateid, static_cast<mota::oid_t>(n));
    EXPECT_EQ(tracks[0]->TrackingErrorMatrix()(0, 3), static_cast<float>(1e-5));
    EXPECT_EQ(tracks[0]->TrackingErrorMatrix()(3, 0), static_cast<float>(1e-5));
    EXPECT_EQ(loop.Get<DBCALShower>().at(0)->E, EventObjects::ShowerE(n));
    EXPECT_EQ(loop.Get<DFCALShower>().at(0)->getEnergy(), EventObjects::ShowerE(n) * 2);
    const DTOFPoint* point = loop.Get<DTOFPoint>().at(0);
    EXPECT_EQ(point->dHorizontalBar, 11);
    EXPECT_EQ(point->dVerticalBar, 7);
    EXPECT_EQ(point->dHorizontalBarStatus, 2);
    EXPECT_EQ(point->dVerticalBarStatus, 1);
    EXPECT_EQ(loop.Get<DSCHit>().at(0)->sector, 1 + n % 30);
    EXPECT_EQ(loop.Get<DRFTime>().at(0)->dTime, static_cast<float>(EventObjects::RF(n)));
    EXPECT_TRUE(loop.Get<DMCTrigger>().at(0)->L1b_fired);
    const DMCReaction* reaction = loop.Get<DMCReaction>().at(0);
    EXPECT_EQ(reaction->beam.energy(), 8.0);
    EXPECT_EQ(reaction->target.PID(), Proton);
    ASSERT_EQ(loop.Get<DMCThrown>().size(), 4u);
    EXPECT_EQ(loop.Get<DMCThrown>()[2]->z(), 70.0);
    EXPECT_EQ(loop.Get<DMCThrown>("FinalState").size(), 4u);  // all four made by the beam
    ExpectMatchesOfSecondTrack(loop, n);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "   | this is a REST event stream, yadda yadda\n");  // one marker
  EXPECT_EQ(seen.size(), static_cast<size_t>(kEvents));
}

TEST(SummaryWriter, ThrownParticlesShareAVertexWhileTheyShareAPosition) {
  Calibration calibration;
  DApplication app;
  const std::string file = (calibration.dir.path() / "vertices_rest.zohm").string();
  {
    auto loop = WriterLoop(app);
    loop->GetJEvent().SetEventNumber(1);
    loop->GetJEvent().SetRunNumber(kRun);
    loop->PrepareForEvent();
    EventObjects::HandTo(*loop, 1);
    DEventWriterREST writer(loop.get(), file.substr(0, file.size() - 5));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(writer.Write_RESTEvent(loop.get(), ""));
    loop.reset();
  }
  testing::internal::GetCapturedStdout();
  std::ifstream in(file, std::ios::binary);
  zohm_r::istream stream(in);
  zohm_r::ZOHM record;
  stream >> record;  // the marker
  stream >> record;
  zohm_r::VertexList vertices = record.getVertices();
  ASSERT_EQ(vertices.size(), 3);
  std::vector<int> products;
  for (zohm_r::Vertex& vertex : vertices)
    products.push_back(vertex.getProducts().size());
  EXPECT_EQ(products, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(stream.getCompression(), zohm::k_bz2_compression);
  EXPECT_EQ(stream.getIntegrityChecks(), zohm::k_crc32_integrity);
}

TEST(SummaryWriter, AnEventBecomesTheElementsThatASummaryKeeps) {
  Calibration calibration;
  DApplication app;
  const std::string base = (calibration.dir.path() / "converted_rest").string();
  {
    auto loop = WriterLoop(app);
    loop->GetJEvent().SetRunNumber(kRun);
    loop->GetJEvent().SetEventNumber((uint64_t{1} << 31) + 5);
    loop->PrepareForEvent();
    std::vector<DMCReaction*> reactions;
    for (int i = 0; i < 3; ++i) {
      auto* reaction = new DMCReaction;
      reaction->type = 10 + i;
      reaction->weight = 0.5 * (i + 1);
      reaction->beam.setMomentum(DVector3(0, 0, 8.0 + i));
      reaction->target.setPID(Proton);
      reactions.push_back(reaction);
    }
    EventObjects::Factory<DMCReaction>(*loop).CopyTo(reactions);
    std::vector<DBeamPhoton*> photons;
    for (DetectorSystem_t tagger : {SYS_TAGM, SYS_TAGH, SYS_NULL}) {
      auto* photon = new DBeamPhoton;
      photon->setMomentum(DVector3(0, 0, 4.0 + photons.size()));
      photon->setTime(1.0 + photons.size());
      photon->setT0(photon->time(), 0.2, tagger);
      photons.push_back(photon);
    }
    EventObjects::Factory<DBeamPhoton>(*loop).CopyTo(photons);
    std::vector<DTrackTimeBased*> tracks{new DTrackTimeBased, new DTrackTimeBased};
    tracks[1]->dNumHitsUsedFordEdx_CDC = 4;
    tracks[1]->ddEdx_CDC = 2e-6;
    EventObjects::Factory<DTrackTimeBased>(*loop).CopyTo(tracks);
    std::vector<DFCALShower*> forward{new DFCALShower};
    forward[0]->setEnergy(2.0);
    EventObjects::Factory<DFCALShower>(*loop).CopyTo(forward);
    std::vector<DBCALShower*> barrel{new DBCALShower};
    barrel[0]->E = 0.5f;
    barrel[0]->tErr = 0.1f;
    EventObjects::Factory<DBCALShower>(*loop).CopyTo(barrel);
    DEventWriterREST writer(loop.get(), base);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(writer.Write_RESTEvent(loop.get(), ""));
    loop.reset();
  }
  testing::internal::GetCapturedStdout();

  std::ifstream in(base + ".zohm", std::ios::binary);
  zohm_r::istream stream(in);
  zohm_r::ZOHM record;
  stream >> record;  // the marker
  stream >> record;
  zohm_r::ReconstructedPhysicsEvent& event = record.getReconstructedPhysicsEvents().front();
  EXPECT_EQ(event.getEventNo(), static_cast<int32_t>(0x80000005u));  // its low 32 bits
  EXPECT_EQ(event.getRunNo(), kRun);
  // Two of the three reactions; without thrown particles neither has a vertex.
  zohm_r::ReactionList written = record.getReactions();
  ASSERT_EQ(written.size(), 2);
  EXPECT_EQ(written(1).getType(), 11);
  EXPECT_EQ(written(1).getWeight(), 1.0f);
  EXPECT_EQ(written(1).getEbeam(), 9.0f);
  EXPECT_EQ(written(1).getTargetType(), Proton);
  EXPECT_EQ(record.getVertices().size(), 0);
  // A photon of neither tagger is left out.
  ASSERT_EQ(record.getTagmBeamPhotons().size(), 1);
  EXPECT_EQ(record.getTagmBeamPhotons()(0).getE(), 4.0f);
  ASSERT_EQ(record.getTaghBeamPhotons().size(), 1);
  EXPECT_EQ(record.getTaghBeamPhotons()(0).getT(), 2.0f);
  // Every track has its fit, layers and match; dE/dx only with samples.
  zohm_r::ChargedTrackList charged = record.getChargedTracks();
  ASSERT_EQ(charged.size(), 2);
  for (zohm_r::ChargedTrack& track : charged) {
    EXPECT_EQ(track.getTrackFits().size(), 1);
    EXPECT_EQ(track.getHitlayerses().size(), 1);
    EXPECT_EQ(track.getMcmatchs().size(), 1);
    EXPECT_EQ(track.getJtag(), "");
  }
  EXPECT_TRUE(charged(0).getDEdxDCs().empty());
  ASSERT_EQ(charged(1).getDEdxDCs().size(), 1);
  EXPECT_EQ(charged(1).getDEdxDC().getNsampleCDC(), 4);
  EXPECT_EQ(charged(1).getDEdxDC().getDEdxCDC(), 2e-6f);
  EXPECT_TRUE(record.getDetectorMatcheses().empty());
  // The showers' energy errors are the calorimeters' resolutions, the forward time's error
  // that of a block.
  ASSERT_EQ(record.getFcalShowers().size(), 1);
  EXPECT_FLOAT_EQ(record.getFcalShowers()(0).getEerr(),
                  2.0f * std::hypot(0.062f / std::sqrt(2.0f), 0.047f));
  EXPECT_FLOAT_EQ(record.getFcalShowers()(0).getTerr(), 0.3f);
  ASSERT_EQ(record.getBcalShowers().size(), 1);
  EXPECT_FLOAT_EQ(record.getBcalShowers()(0).getEerr(),
                  0.5f * std::hypot(0.054f / std::sqrt(0.5f), 0.023f));
  EXPECT_FLOAT_EQ(record.getBcalShowers()(0).getTerr(), 0.1f);
}

TEST(SummaryWriter, SettingsSubNamesEmptyEventsAndUnwritablePaths) {
  Calibration calibration;
  static std::string program = "test", off1 = "-PZOHM:USE_COMPRESSION=0",
                     off2 = "-PZOHM:USE_INTEGRITY_CHECKS=0";
  char* argv[] = {program.data(), off1.data(), off2.data(), nullptr};
  DApplication app(3, argv);
  const std::string base = (calibration.dir.path() / "plain").string();
  auto loop = WriterLoop(app);
  {
    DEventWriterREST writer(loop.get(), base);
    EXPECT_EQ(writer.Get_OutputFileName(""), base + ".zohm");
    EXPECT_EQ(writer.Get_OutputFileName("pi0"), base + "_pi0.zohm");
    loop->GetJEvent().SetRunNumber(kRun);
    loop->PrepareForEvent();
    // Nothing of the eight kinds: nothing written, no file made.
    EXPECT_TRUE(writer.Write_RESTEvent(loop.get(), "empty"));
    EXPECT_FALSE(std::filesystem::exists(base + "_empty.zohm"));
    zohm_r::ZOHM record;
    NewSummary(record, 5, kRun);
    EXPECT_FALSE(writer.Write_RESTEvent("/nonexistent/folder/x.zohm", record));
    EXPECT_FALSE(writer.Write_RESTEvent("/nonexistent/folder/x.zohm", record));
    testing::internal::CaptureStdout();
    for (const char* sub : {"a", "b", "a"}) {
      zohm_r::ZOHM event;
      NewSummary(event, 5, kRun);
      EXPECT_TRUE(writer.Write_RESTEvent(writer.Get_OutputFileName(sub), event));
    }
    testing::internal::GetCapturedStdout();
  }
  testing::internal::CaptureStdout();
  const std::map<std::string, int> expected = {{"a", 2}, {"b", 1}};
  for (const auto& [sub, events] : expected) {
    DEventSourceREST source((base + "_" + sub + ".zohm").c_str());
    mota::JEvent event;
    int read = 0;
    while (source.GetEvent(event) == NOERROR) {
      source.FreeEvent(event);
      ++read;
    }
    EXPECT_EQ(read, events) << sub;
    std::ifstream in(base + "_" + sub + ".zohm", std::ios::binary);
    zohm_r::istream stream(in);
    zohm_r::ZOHM record;
    stream >> record;
    EXPECT_EQ(stream.getCompression(), 0);
    EXPECT_EQ(stream.getIntegrityChecks(), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   | this is a REST event stream, yadda yadda\n"
            "   | this is a REST event stream, yadda yadda\n");
}

TEST(SummaryWriter, AFullDiskAtOpeningIsAnErrorOfTheCaller) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Calibration calibration;
  DApplication app;
  auto loop = WriterLoop(app);
  DEventWriterREST writer(loop.get(), "unused");
  zohm_r::ZOHM record;
  NewSummary(record, 5, kRun);
  try {
    writer.Write_RESTEvent("/dev/full", record);
    ADD_FAILURE() << "a full disk at opening was not thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("writing the REST file /dev/full failed"));
  }
}

/// Writes one large record, under a file-size limit that only the compressed end of the
/// stream exceeds, and ends the process with the application's exit status.
void WriteBeyondTheLimit(const std::string& file) {
  DApplication app;
  auto loop = WriterLoop(app);
  {
    DEventWriterREST first(loop.get(), "unused");
    {
      DEventWriterREST second(loop.get(), "unused");
      zohm_r::ZOHM record;
      zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 5, kRun);
      uint32_t noise = 12345;
      for (int i = 0; i < 20000; ++i) {
        noise = noise * 1664525u + 1013904223u;  // numbers that do not compress away
        event.addTofPoints(1, -1).front().setX(static_cast<float>(noise));
      }
      const rlimit limit{8192, 8192};
      std::signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &limit);
      if (!second.Write_RESTEvent(file, record)) std::exit(3);
    }
    if (app.GetExitCode() != 0) std::exit(4);  // one writer is still there: nothing closed
  }
  std::exit(app.GetExitCode());
}

TEST(SummaryWriterDeathTest, AFileWhoseEndCannotBeWrittenFailsTheRun) {
  Calibration calibration;
  const std::string file = (calibration.dir.path() / "limited_rest.zohm").string();
  EXPECT_EXIT(WriteBeyondTheLimit(file), ::testing::ExitedWithCode(1),
              "Writing the end of the REST file .*limited_rest.zohm failed");
}

}  // namespace
