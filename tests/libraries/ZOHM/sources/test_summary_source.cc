// The summary source: markers and ends of a file, the objects it copies, the tracks it rebuilds
// with their covariance, the beam photons of the taggers, and the truth it serves.
#include "SourceTestKit.h"

#include <MOTA/JException.h>
#include <TAGGER/DTAGHGeometry_factory.h>
#include <TAGGER/DTAGMGeometry_factory.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace source_test;
using ::testing::HasSubstr;

namespace {

constexpr int kRun = 30000;

/// A marker record with two comments, then events (eventNo, runNo) = (1, run), (0, 5), (3, run),
/// with a record holding no event between the last two.
void MarkedFile(zohm_r::ZOHM& record, int i) {
  switch (i) {
    case 0: {
      zohm_r::ReconstructedPhysicsEvent& marker = NewSummary(record, 0, 0);
      marker.addComments(1, -1).front().setText("first line");
      marker.addComments(1, -1).front().setText("second line");
      break;
    }
    case 1:
      NewSummary(record, 1, kRun);
      break;
    case 2:
      NewSummary(record, 0, 5);
      break;
    case 3:
      break;  // a record without an event
    default:
      NewSummary(record, 3, kRun);
  }
}

TEST(SummarySource, MarkersArePrintedAndSkippedAndTheFileEndsCleanly) {
  Calibration calibration;
  DEventSourceREST source(WriteSummary(calibration.dir, "m_rest.zohm", 5, MarkedFile).c_str());
  mota::JEvent event;
  testing::internal::CaptureStdout();
  ASSERT_EQ(source.GetEvent(event), NOERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "   | first line\n   | second line\n");
  EXPECT_EQ(event.GetEventNumber(), 1u);
  source.FreeEvent(event);
  ASSERT_EQ(source.GetEvent(event), NOERROR);  // event 0 of run 5 is an event
  EXPECT_EQ(event.GetRunNumber(), 5);
  source.FreeEvent(event);
  ASSERT_EQ(source.GetEvent(event), NOERROR);
  EXPECT_EQ(event.GetEventNumber(), 3u);
  source.FreeEvent(event);
  EXPECT_EQ(source.GetEvent(event), NO_MORE_EVENTS_IN_SOURCE);
  EXPECT_EQ(source.GetEvent(event), EVENT_SOURCE_NOT_OPEN);
}

TEST(SummarySource, AFileOfOnlyItsMarkerEndsAndACutOneFailsWithItsName) {
  Calibration calibration;
  DEventSourceREST marker_only(
      WriteSummary(calibration.dir, "marker_rest.zohm", 1, MarkedFile).c_str());
  mota::JEvent event;
  testing::internal::CaptureStdout();
  EXPECT_EQ(marker_only.GetEvent(event), NO_MORE_EVENTS_IN_SOURCE);
  testing::internal::GetCapturedStdout();

  const std::string path = WriteSummary(calibration.dir, "cut_rest.zohm", 5, MarkedFile);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
  DEventSourceREST cut(path.c_str());
  testing::internal::CaptureStdout();
  for (int whole = 0; whole < 2; ++whole) {
    ASSERT_EQ(cut.GetEvent(event), NOERROR);
    cut.FreeEvent(event);
  }
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStderr();
  try {
    cut.GetEvent(event);
    ADD_FAILURE() << "a cut file read as clean";
  } catch (const mota::JException& e) {
    EXPECT_THAT(e.what(), HasSubstr(path));
  }
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Exception caught while trying to read REST file!"));
}

/// One event with every element kind the simple extractors read.
void Objects(zohm_r::ZOHM& record, int) {
  zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 1, kRun);
  zohm_r::TofPoint& packed = event.addTofPoints(1, -1).front();
  packed.setT(12.5f);
  packed.addTofStatuses(1, -1).front().setStatus(8100 + 2025 * 2 + 45 * 7 + 11);
  event.addTofPoints(1, -1).front().setTerr(0.1f);
  zohm_r::BcalShower& shower = event.addBcalShowers(1, -1).front();
  shower.setE(1.25f);
  event.addBcalShowers(1, -1).front().addBcalClusters(1, -1).front().setNcell(9);
  zohm_r::StartHit& hit = event.addStartHits(1, -1).front();
  hit.setSector(12);
  hit.setDE(0.002f);
  zohm_r::FcalShower& fcal = event.addFcalShowers(1, -1).front();
  fcal.setE(2.0f);
  fcal.setXerr(0.5f);
  zohm_r::Trigger& trigger = event.addTriggers(1, -1).front();
  trigger.setL1a(1);
  trigger.setL1c(1);
}

TEST(SummarySource, SimpleObjectsAreCopiedUnderTheirWritersTag) {
  Calibration calibration;
  SummaryLoop loop(WriteSummary(calibration.dir, "objects_rest.zohm", 1, Objects));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto points = loop.Get<DTOFPoint>();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0]->t, 12.5f);
  EXPECT_EQ(points[0]->dVerticalBarStatus, 1);
  EXPECT_EQ(points[0]->dHorizontalBarStatus, 2);
  EXPECT_EQ(points[0]->dVerticalBar, 7);
  EXPECT_EQ(points[0]->dHorizontalBar, 11);
  EXPECT_EQ(points[1]->dHorizontalBar, 0);
  EXPECT_EQ(points[1]->dVerticalBarStatus, 3);
  EXPECT_EQ(points[1]->dHorizontalBarStatus, 3);
  const auto showers = loop.Get<DBCALShower>();
  ASSERT_EQ(showers.size(), 2u);
  EXPECT_EQ(showers[0]->N_cell, -1);
  EXPECT_EQ(showers[1]->N_cell, 9);
  EXPECT_EQ(showers[0]->E_raw, -1.0f);
  EXPECT_EQ(loop.Get<DSCHit>().at(0)->sector, 12);
  EXPECT_FALSE(loop.Get<DSCHit>().at(0)->has_TDC);
  EXPECT_EQ(loop.Get<DFCALShower>().at(0)->getPositionError().X(), 0.5);
  const DMCTrigger* trigger = loop.Get<DMCTrigger>().at(0);
  EXPECT_TRUE(trigger->L1a_fired && !trigger->L1b_fired && trigger->L1c_fired);
  // Another tag: no element matches, and the factory still counts as filled.
  mota::JFactory<DSCHit> truth("TRUTH");
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &truth), NOERROR);
  EXPECT_EQ(truth.GetNrows(), 0);
  mota::JFactory<DTOFHit> other;
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &other), OBJECT_NOT_AVAILABLE);
}

/// Track `i`: (position, momentum, charge) for the sign of D, and the dE/dx samples.
struct TrackCase {
  double x0, y0, px, py;
  Particle_t type;
  int cdc_samples, fdc_samples;
  double D;
  bool uses_fdc;
};
const TrackCase kTracks[] = {
    {1, 0, 0, 1, PiPlus, 3, 5, -1, true},  // momentum along +y at x = 1
    {0, 1, 1, 0, PiPlus, 5, 5, 1, false},  // along +x at y = 1; a tie goes to the CDC
    {0, 1, -1, 0, PiMinus, 6, 2, -1, false},
};

void Tracks(zohm_r::ZOHM& record, int) {
  zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 1, kRun);
  for (const TrackCase& c : kTracks) {
    zohm_r::ChargedTrack& track = event.addChargedTracks(1, -1).front();
    track.setPtype(c.type);
    track.setCandidateId(-2);
    zohm_r::TrackFit& fit = track.addTrackFits(1, -1).front();
    fit.setX0(static_cast<float>(c.x0));
    fit.setY0(static_cast<float>(c.y0));
    fit.setZ0(60.0f);
    fit.setPx(static_cast<float>(c.px));
    fit.setPy(static_cast<float>(c.py));
    fit.setPz(0.5f);
    fit.setNdof(10);
    fit.setChisq(10.0f);
    // A covariance with correlations in every row.
    fit.setE11(1e-4f), fit.setE12(2e-6f), fit.setE13(1e-6f), fit.setE14(3e-6f), fit.setE15(0);
    fit.setE22(4e-5f), fit.setE23(0), fit.setE24(1e-6f), fit.setE25(0);
    fit.setE33(9e-5f), fit.setE34(0), fit.setE35(2e-5f);
    fit.setE44(0.01f), fit.setE45(1e-3f), fit.setE55(0.04f);
    zohm_r::DEdxDC& dedx = track.addDEdxDCs(1, -1).front();
    dedx.setNsampleCDC(c.cdc_samples);
    dedx.setNsampleFDC(c.fdc_samples);
    dedx.setDEdxCDC(2e-6f);
    dedx.setDEdxFDC(3e-6f);
  }
}

/// (px, py, pz, x, y, z) of the track state (q/pt, phi, tan(lambda), D, z).
void StateToKinematics(const double s[5], double k[6]) {
  const double pt = 1.0 / std::fabs(s[0]);
  k[0] = pt * std::cos(s[1]);
  k[1] = pt * std::sin(s[1]);
  k[2] = pt * s[2];
  k[3] = -s[3] * std::sin(s[1]);
  k[4] = s[3] * std::cos(s[1]);
  k[5] = s[4];
}

TEST(SummarySource, TracksComeBackWithTheCovarianceOfAFiniteDifferencePropagation) {
  Calibration calibration;
  SummaryLoop loop(WriteSummary(calibration.dir, "tracks_rest.zohm", 1, Tracks));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto tracks = loop.Get<DTrackTimeBased>();
  ASSERT_EQ(tracks.size(), std::size(kTracks));
  for (size_t n = 0; n < tracks.size(); ++n) {
    const DTrackTimeBased& t = *tracks[n];
    const TrackCase& c = kTracks[n];
    EXPECT_EQ(t.PID(), c.type);
    EXPECT_EQ(t.candidateid, static_cast<mota::oid_t>(-2));
    EXPECT_NEAR(t.FOM, 0.44049328506521257, 1e-9);  // chi-square probability of 10 for 10
    EXPECT_EQ(t.dEdx(), c.uses_fdc ? 3e-6f : 2e-6f) << n;
    const double D = t.TrackingStateVector()[3];
    EXPECT_DOUBLE_EQ(D, c.D) << n;

    // J V J^T with J from central differences of the state-to-kinematics map.
    double state[5];
    for (int i = 0; i < 5; ++i)
      state[i] = t.TrackingStateVector()[i];
    double J[6][5];
    for (int j = 0; j < 5; ++j) {
      const double h = 1e-6 * std::max(1.0, std::fabs(state[j]));
      double up[5], down[5], k_up[6], k_down[6];
      std::copy(state, state + 5, up);
      std::copy(state, state + 5, down);
      up[j] += h;
      down[j] -= h;
      StateToKinematics(up, k_up);
      StateToKinematics(down, k_down);
      for (int i = 0; i < 6; ++i)
        J[i][j] = (k_up[i] - k_down[i]) / (2 * h);
    }
    const DMatrixDSym& V = t.TrackingErrorMatrix();
    const DMatrixDSym& C = t.errorMatrix();
    ASSERT_EQ(C.GetNrows(), 7);
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 6; ++b) {
        double expected = 0;
        for (int i = 0; i < 5; ++i) {
          for (int j = 0; j < 5; ++j)
            expected += J[a][i] * V(i, j) * J[b][j];
        }
        EXPECT_NEAR(C(a, b), expected, 1e-7 * (1 + std::fabs(expected))) << n << " " << a << b;
      }
      EXPECT_EQ(C(6, a), 0.0);
    }
  }
}

TEST(SummarySource, ATimeSystemBeyondEveryDetectorReadsAsNone) {
  Calibration calibration;
  auto damaged = [](zohm_r::ZOHM& record, int) {
    zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 1, kRun);
    for (int t0det : {int{SYS_TOF}, 0x3F0000, -1}) {
      zohm_r::ChargedTrack& track = event.addChargedTracks(1, -1).front();
      track.setPtype(PiPlus);
      zohm_r::TrackFit& fit = track.addTrackFits(1, -1).front();
      fit.setPz(1.0f);
      fit.setT0det(t0det);
    }
  };
  SummaryLoop loop(WriteSummary(calibration.dir, "t0det_rest.zohm", 1, damaged));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto tracks = loop.Get<DTrackTimeBased>();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0]->t0_detector(), SYS_TOF);
  EXPECT_EQ(tracks[1]->t0_detector(), SYS_NULL);
  EXPECT_EQ(tracks[2]->t0_detector(), SYS_NULL);
}

/// A reaction without target or vertex, and one with both.
void Truth(zohm_r::ZOHM& record, int) {
  zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 1, kRun);
  zohm_r::Reaction& bare = event.addReactions(1, -1).front();
  bare.setEbeam(8.0f);
  zohm_r::Reaction& full = event.addReactions(1, -1).front();
  full.setTargetType(Proton);
  zohm_r::Vertex& vertex = full.addVertices(1, -1).front();
  vertex.addOrigins(1, -1).front().setT(4.0f);
  zohm_r::Product& product = vertex.addProducts(1, -1).front();
  product.setPdgtype(211);
  product.setId(1);
  zohm_r::Momentum& p = product.addMomenta(1, -1).front();
  p.setE(0.1f);
  p.setPz(0.2f);
}

TEST(SummarySource, TruthIsRebuiltAndTheSelectionsOfThrownParticlesRun) {
  Calibration calibration;
  SummaryLoop loop(WriteSummary(calibration.dir, "truth_rest.zohm", 1, Truth));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto reactions = loop.Get<DMCReaction>();
  ASSERT_EQ(reactions.size(), 2u);
  EXPECT_EQ(reactions[0]->target.mass(), 0.0);  // no target: no infinite mass
  EXPECT_EQ(reactions[0]->beam.time(), 0.0);    // no vertex: no time to carry
  EXPECT_EQ(reactions[0]->beam.pz(), 8.0);
  EXPECT_DOUBLE_EQ(reactions[1]->target.mass(), ParticleMass(Proton));
  const auto thrown = loop.Get<DMCThrown>();
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0]->PID(), PiPlus);
  EXPECT_EQ(thrown[0]->mass(), 0.0);  // E below |p|
  EXPECT_EQ(thrown[0]->time(), 4.0);
  for (const char* selection : {"FinalState", "Decaying", "Primary"}) {
    mota::JFactory<DMCThrown> selected(selection);
    EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &selected), OBJECT_NOT_AVAILABLE)
        << selection;
  }
}

TEST(SummarySource, TheRFTimeOfTheBeamPhotonIsFoldedIntoItsBunch) {
  Calibration calibration(true, 4.0);
  struct Case {
    double t, expected;
  };
  const Case cases[] = {{10, 2}, {3, -1}, {-3, 1}, {-2, -2}};
  SummaryLoop loop(WriteSummary(calibration.dir, "rf_rest.zohm", std::size(cases),
                                [](zohm_r::ZOHM& record, int) { NewSummary(record, 1, kRun); }));
  for (const Case& c : cases) {
    ASSERT_EQ(loop.Next(), NOERROR);
    std::vector<DBeamPhoton*> photon{new DBeamPhoton};
    photon[0]->setTime(c.t);
    dynamic_cast<mota::JFactory<DBeamPhoton>*>(loop.loop->GetFactory("DBeamPhoton", "MCGEN"))
        ->CopyTo(photon);
    EXPECT_DOUBLE_EQ(loop.Get<DRFTime>().at(0)->dTime, c.expected) << c.t;
    EXPECT_DOUBLE_EQ(loop.Get<DRFTime>("TRUTH").at(0)->dTime, c.t);
  }
}

/// Tagger hits in the microscope's bands (8.9 GeV of the 12 GeV endpoint) and below them, one
/// of another tag, then a photon of each tagger.
void TaggedPhotons(zohm_r::ZOHM& record, int) {
  zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 1, kRun);
  const float hits[][2] = {{8.9f, 1.0f}, {3.0f, 2.0f}};
  for (const auto& hit : hits) {
    zohm_r::TaggerHit& tagged = event.addTaggerHits(1, -1).front();
    tagged.setE(hit[0]);
    tagged.setT(hit[1]);
  }
  event.addTaggerHits(1, -1).front().setJtag("TRUTH");
  zohm_r::TagmBeamPhoton& microscope = event.addTagmBeamPhotons(1, -1).front();
  microscope.setE(8.5f);
  microscope.setT(3.0f);
  zohm_r::TaghBeamPhoton& hodoscope = event.addTaghBeamPhotons(1, -1).front();
  hodoscope.setE(4.0f);
  hodoscope.setT(4.0f);
}

/// The width (GeV) of the band of a nominal range table ("channel xlow xhigh" rows, fractions of
/// the endpoint) that holds E; 0 when none does.
double NominalBandWidth(const std::string& table, double E, double endpoint) {
  std::istringstream rows(table);
  std::string line;
  while (std::getline(rows, line)) {
    std::istringstream row(line);
    double channel = 0.0, low = 0.0, high = 0.0;
    if (line.empty() || line[0] == '#' || line[0] == '%' || !(row >> channel >> low >> high))
      continue;
    if (low <= E / endpoint && E / endpoint <= high) return (high - low) * endpoint;
  }
  return 0.0;
}

TEST(SummarySource, BeamPhotonsTakeTheirTaggerFromItsEnergyBands) {
  Calibration calibration;
  std::map<std::string, std::string> tables;
  for (const char* table :
       {"PHOTON_BEAM/endpoint_energy", "PHOTON_BEAM/microscope/scaled_energy_range",
        "PHOTON_BEAM/hodoscope/scaled_energy_range"}) {
    std::ifstream nominal(std::string(VEXMOOR_CALIB_DIR) + "/" + table);
    std::ostringstream text;
    text << nominal.rdbuf();
    ASSERT_FALSE(text.str().empty()) << table;
    calibration.dir.Write(table, text.str());
    tables[table] = text.str();
  }
  constexpr double kEndpoint = 12.0;  // GeV, the nominal table
  ASSERT_NE(tables["PHOTON_BEAM/endpoint_energy"].find("PHOTON_BEAM_ENDPOINT_ENERGY 12.0"),
            std::string::npos);
  SummaryLoop loop(WriteSummary(calibration.dir, "tagged_rest.zohm", 1, TaggedPhotons));
  loop.Add<DBeamPhoton>();
  ASSERT_EQ(loop.Next(), NOERROR);
  // Without the taggers' geometry the photons are the factory's own to make.
  mota::JFactory<DBeamPhoton> untouched;
  EXPECT_EQ(loop.source.GetObjects(loop.loop->GetJEvent(), &untouched), OBJECT_NOT_AVAILABLE);

  loop.loop->AddFactory(new DTAGMGeometry_factory("mc"));
  loop.loop->AddFactory(new DTAGHGeometry_factory("mc"));
  double target_z = 0.0;
  loop.app->GetDGeometry(kRun)->GetTargetZ(target_z);
  struct Photon {
    double E, t, t0_error;
    DetectorSystem_t tagger;
  };
  const Photon expected[] = {{8.9f, 1.0, 0.2, SYS_TAGM},
                             {3.0, 2.0, 0.35, SYS_TAGH},
                             {8.5, 3.0, 0.2, SYS_TAGM},
                             {4.0, 4.0, 0.35, SYS_TAGH}};
  const auto photons = loop.Get<DBeamPhoton>();
  ASSERT_EQ(photons.size(), std::size(expected));
  for (size_t i = 0; i < photons.size(); ++i) {
    const DBeamPhoton& photon = *photons[i];
    EXPECT_EQ(photon.PID(), Gamma) << i;
    EXPECT_EQ(photon.pz(), expected[i].E) << i;
    EXPECT_EQ(photon.px(), 0.0) << i;
    EXPECT_EQ(photon.position(), DVector3(0.0, 0.0, target_z)) << i;
    EXPECT_EQ(photon.time(), expected[i].t) << i;
    EXPECT_EQ(photon.t0(), expected[i].t) << i;
    EXPECT_EQ(photon.t0_err(), expected[i].t0_error) << i;
    EXPECT_EQ(photon.t0_detector(), expected[i].tagger) << i;
    // The energy is known to its channel's band, flat across it; nothing else is measured.
    const double width = NominalBandWidth(
        tables[expected[i].tagger == SYS_TAGM ? "PHOTON_BEAM/microscope/scaled_energy_range"
                                              : "PHOTON_BEAM/hodoscope/scaled_energy_range"],
        expected[i].E, kEndpoint);
    ASSERT_GT(width, 0.0) << i;
    const DMatrixDSym& covariance = photon.errorMatrix();
    ASSERT_EQ(covariance.GetNrows(), 7) << i;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 7; ++column) {
        const double variance = row == 2 && column == 2 ? width * width / 12.0 : 0.0;
        EXPECT_NEAR(covariance(row, column), variance, 1e-12) << i << " " << row << column;
      }
    }
  }
}

}  // namespace

/// Two tracks, a barrel and a forward shower and a time-of-flight point; matches of both
/// versions for track 1, and entries that point past the event's lists.
void Matches(zohm_r::ZOHM& record, int) {
  zohm_r::ReconstructedPhysicsEvent& event = NewSummary(record, 1, kRun);
  for (int i = 0; i < 2; ++i) {
    zohm_r::ChargedTrack& track = event.addChargedTracks(1, -1).front();
    track.setPtype(PiPlus);
    track.addTrackFits(1, -1).front().setPx(1.0f);
  }
  zohm_r::BcalShower& shower = event.addBcalShowers(1, -1).front();
  shower.setE(1.0f);
  shower.setTerr(0.2f);
  event.addFcalShowers(1, -1).front().setE(2.0f);
  zohm_r::TofPoint& point = event.addTofPoints(1, -1).front();
  point.setT(21.0f);
  point.setTerr(0.1f);
  point.setDE(0.004f);

  zohm_r::DetectorMatches& matches = event.addDetectorMatcheses(1, -1).front();
  zohm_r::BcalMatchParams& old_bcal = matches.addBcalMatchParamses(1, -1).front();
  old_bcal.setTrack(1);
  old_bcal.setPathlength(1.0f);
  zohm_r::BcalMatchParams_v2& bcal = matches.addBcalMatchParams_v2s(1, -1).front();
  bcal.setTrack(1);
  bcal.setPathlength(2.0f);
  bcal.setDeltaz(0.5f);
  zohm_r::TofMatchParams& tof = matches.addTofMatchParamses(1, -1).front();
  tof.setTrack(1);
  tof.setTflight(20.0f);
  matches.addBcalDOCAtoTracks(1, -1).front().setShower(0);
  zohm_r::FcalMatchParams& past_tracks = matches.addFcalMatchParamses(1, -1).front();
  past_tracks.setTrack(2);
  zohm_r::FcalDOCAtoTrack& past_showers = matches.addFcalDOCAtoTracks(1, -1).front();
  past_showers.setShower(1);
}

TEST(SummarySource, MatchesOfBothVersionsPointAtTheEventsObjects) {
  Calibration calibration;
  SummaryLoop loop(WriteSummary(calibration.dir, "matches_rest.zohm", 1, Matches));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto matches = loop.Get<DDetectorMatches>();
  ASSERT_EQ(matches.size(), 1u);
  const auto tracks = loop.Get<DTrackTimeBased>();
  const DBCALShower* shower = loop.Get<DBCALShower>().at(0);

  std::vector<DBCALShowerMatchParams> bcal;
  ASSERT_TRUE(matches[0]->Get_BCALMatchParams(tracks.at(1), bcal));
  ASSERT_EQ(bcal.size(), 2u);
  EXPECT_EQ(bcal[0].dPathLength, 2.0);  // the later version first
  EXPECT_EQ(bcal[0].dDeltaZToShower, 0.5);
  EXPECT_EQ(bcal[1].dPathLength, 1.0);
  EXPECT_EQ(bcal[1].dDeltaPhiToShower, M_PI);
  EXPECT_EQ(bcal[1].dDeltaZToShower, 999.9);
  EXPECT_EQ(bcal[1].dBCALShower, shower);
  // The summary keeps no share of the shower's time error: a match read back takes it whole.
  for (const DBCALShowerMatchParams& match : bcal)
    EXPECT_FLOAT_EQ(match.dShowerTimeVariance, 0.2f * 0.2f);

  // The first time-of-flight version takes the hit's quantities from the point.
  std::vector<DTOFHitMatchParams> tof;
  ASSERT_TRUE(matches[0]->Get_TOFMatchParams(tracks.at(1), tof));
  EXPECT_EQ(tof.at(0).dHitTime, 21.0f);
  EXPECT_EQ(tof.at(0).dHitTimeVariance, 0.1f * 0.1f);
  EXPECT_EQ(tof.at(0).dHitEnergy, 0.004f);
  EXPECT_EQ(tof.at(0).dDeltaXToHit, 999.9);
  EXPECT_EQ(tof.at(0).dFlightTime, 20.0);

  double delta_phi = 0.0, delta_z = 0.0, distance = 0.0;
  ASSERT_TRUE(matches[0]->Get_DistanceToNearestTrack(shower, delta_phi, delta_z));
  EXPECT_EQ(delta_phi, M_PI);
  EXPECT_EQ(delta_z, 999.9);
  // Entries naming a track or shower that the event does not have are left out.
  EXPECT_EQ(matches[0]->Get_NumTrackFCALMatches(), 0u);
  EXPECT_FALSE(matches[0]->Get_DistanceToNearestTrack(loop.Get<DFCALShower>().at(0), distance));
}
