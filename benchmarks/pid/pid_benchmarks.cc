// pid.event_ms: the detector matching of one event, as the match factory runs it: four tracks
// swum in a 2 T solenoid field against eight start-counter hits, four time-of-flight points,
// four barrel and four forward showers (the forward tracks reach the barrel showers only in
// the nearest-track search), with every shower's distance to its nearest track and
// the flight-time correlations. The swims belong to tracking and are made once, outside the
// timing.
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <PID/DDetectorMatches.h>
#include <PID/DDetectorMatches_factory.h>
#include <PID/DParticleID_PID1.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSectors = 30;
constexpr double kTargetZ = 65.0;
constexpr int kEvents = 2000;

/// Straight paddles at r = 7.7 cm from z = 38.75 to 78 cm, closed by a cone to the beam.
void StartCounter(DParticleID_PID1& pid) {
  const double width = 2.0 * M_PI / kSectors;
  for (int s = 0; s < kSectors; ++s) {
    const double phi = s * width;
    const DVector3 radial(std::cos(phi), std::sin(phi), 0.0);
    const DVector3 cone = (radial * 10.0 + DVector3(0, 0, 5.7)).Unit();
    pid.sc_pos.push_back({radial * 7.7 + DVector3(0, 0, 38.75), radial * 7.7 + DVector3(0, 0, 78.0),
                          radial * 2.0 + DVector3(0, 0, 88.0)});
    pid.sc_norm.push_back({radial, cone, cone});
    for (int r = 0; r < 3; ++r) {
      pid.sc_pt_yint[r].push_back(0.5);
      pid.sc_pt_slope[r].push_back(0.06);
    }
    for (int r = 0; r < 2; ++r) {
      pid.sc_attn_A[r].push_back(1.0);
      pid.sc_attn_B[r].push_back(0.01);
      pid.sc_attn_C[r].push_back(0.0);
    }
  }
  pid.dSCdphi = width;
  pid.sc_angle_cor = 1.2;
}

}  // namespace

int main() {
  DParticleID_PID1 pid(nullptr);
  pid.OUT_OF_TIME_CUT = 200.0;
  pid.SC_DPHI_CUT = 0.105;
  pid.SC_DPHI_CUT_WB = 0.21;
  pid.BCAL_Z_CUT = 20.0;
  pid.BCAL_PHI_CUT_PAR1 = 0.016;
  pid.BCAL_PHI_CUT_PAR2 = 0.01;
  pid.FCAL_CUT_PAR1 = 3.3;
  pid.FCAL_CUT_PAR2 = 0.88;
  StartCounter(pid);
  DTOFGeometry wall;
  wall.FirstShortBar = 22;
  wall.LastShortBar = 23;
  pid.dTOFGeometry = &wall;
  pid.propagation_speed.assign(88, 15.0);
  pid.TOF_ATTEN_LENGTH = 400.0;

  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  std::uniform_real_distribution<double> dip(0.08, 0.2);

  std::vector<std::unique_ptr<DReferenceTrajectory>> trajectories;
  std::vector<std::unique_ptr<DTrackTimeBased>> tracks;
  std::vector<DSCHit> sc_hits;
  std::vector<DTOFPoint> tof_points(4);
  std::vector<DBCALShower> bcal_showers(4);
  std::vector<DFCALShower> fcal_showers(4);
  for (int i = 0; i < 4; ++i) {
    const double phi = azimuth(random);
    const double theta = dip(random);
    const DVector3 p(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                     std::cos(theta));
    trajectories.push_back(std::make_unique<DReferenceTrajectory>(&field));
    trajectories.back()->Swim(DVector3(0, 0, kTargetZ), p * 1.5, i % 2 ? 1.0 : -1.0);
    auto track = std::make_unique<DTrackTimeBased>();
    track->rt = trajectories.back().get();
    track->setPosition(DVector3(0, 0, kTargetZ));
    track->setT0(0.0, 0.3, SYS_START);
    track->setMomentum(p * 1.5);
    tracks.push_back(std::move(track));
    const int sector =
        static_cast<int>(std::floor((phi + 2 * M_PI) / (2 * M_PI / kSectors))) % kSectors + 1;
    for (int neighbour : {0, 1}) {
      DSCHit hit;
      hit.sector = (sector - 1 + neighbour) % kSectors + 1;
      hit.t = 2.0f;
      hit.dE = 0.002f;
      sc_hits.push_back(hit);
    }
    // The objects sit where the track crosses each detector.
    const DReferenceTrajectory& rt = *trajectories.back();
    DVector3 at_tof;
    DVector3 at_fcal;
    DVector3 at_bcal;
    rt.GetIntersectionWithPlane(DVector3(0, 0, 600.0), DVector3(0, 0, 1), at_tof);
    rt.GetIntersectionWithPlane(DVector3(0, 0, 625.0), DVector3(0, 0, 1), at_fcal);
    rt.GetIntersectionWithRadius(80.0, at_bcal);
    tof_points[i].pos = at_tof + DVector3(1.0, -1.0, 0.0);
    tof_points[i].dVerticalBar = 10 + i;
    tof_points[i].dHorizontalBar = 20 + i;
    tof_points[i].dVerticalBarStatus = tof_points[i].dHorizontalBarStatus = 3;
    tof_points[i].t = 22.0f;
    bcal_showers[i].x = static_cast<float>(at_bcal.X());
    bcal_showers[i].y = static_cast<float>(at_bcal.Y());
    bcal_showers[i].z = static_cast<float>(at_bcal.Z() + 3.0);
    bcal_showers[i].t = 4.0f;
    fcal_showers[i].setPosition(at_fcal + DVector3(0.0, 2.0, 0.0));
    fcal_showers[i].setTime(22.0);
  }
  const auto pointers = [](auto& objects) {
    std::vector<const typename std::decay_t<decltype(objects)>::value_type*> list;
    for (auto& object : objects)
      list.push_back(&object);
    return list;
  };
  std::vector<const DTrackTimeBased*> track_list;
  for (const auto& track : tracks)
    track_list.push_back(track.get());
  const auto sc = pointers(sc_hits);
  const auto tof = pointers(tof_points);
  const auto bcal = pointers(bcal_showers);
  const auto fcal = pointers(fcal_showers);

  using Matcher = DetectorMatcher<DTrackTimeBased>;
  size_t matched = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int event = 0; event < kEvents; ++event) {
    DDetectorMatches matches;
    for (const DTrackTimeBased* track : track_list) {
      Matcher::MatchToBCAL(&pid, track, bcal, &matches);
      Matcher::MatchToTOF(&pid, track, tof, &matches);
      Matcher::MatchToFCAL(&pid, track, fcal, &matches);
      Matcher::MatchToSC(&pid, track, sc, &matches);
    }
    for (const DBCALShower* shower : bcal)
      Matcher::MatchToTrack(&pid, shower, track_list, &matches);
    for (const DFCALShower* shower : fcal)
      Matcher::MatchToTrack(&pid, shower, track_list, &matches);
    for (const DTrackTimeBased* track : track_list) {
      const double correlations[] = {pid.Calc_BCALFlightTimePCorrelation(track, &matches),
                                     pid.Calc_TOFFlightTimePCorrelation(track, &matches),
                                     pid.Calc_FCALFlightTimePCorrelation(track, &matches),
                                     pid.Calc_SCFlightTimePCorrelation(track, &matches)};
      for (double c : correlations)
        matched += std::isfinite(c) ? 1 : 0;
    }
  }
  const double elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("pid.event_ms\t%.4f\n", elapsed_ms / kEvents);
  std::printf("pid.matched_detectors_per_event\t%.2f\n", static_cast<double>(matched) / kEvents);
  return 0;
}
