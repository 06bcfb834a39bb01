#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MOTA/JEventLoop.h>
#include <PID/DDetectorMatches_factory.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DSwimExtent.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>

#include <cmath>

namespace {

/// Residual of a track that reached no shower, and the start of the nearest-track search.
constexpr double kNoTrack = 999.0;

}  // namespace

template <class Track>
DDetectorMatches* DetectorMatcher<Track>::Create_DDetectorMatches(
    mota::JEventLoop* loop, std::vector<const Track*>& tracks) {
  const DParticleID_PID1* pid = DParticleID_PID1::Of(loop, "DDetectorMatches");
  std::vector<const DSCHit*> sc_hits;
  std::vector<const DTOFPoint*> tof_points;
  std::vector<const DFCALShower*> fcal_showers;
  std::vector<const DBCALShower*> bcal_showers;
  loop->Get(sc_hits);
  loop->Get(tof_points);
  loop->Get(fcal_showers);
  loop->Get(bcal_showers);

  auto* matches = new DDetectorMatches();
  for (const Track* track : tracks) {
    MatchToBCAL(pid, track, bcal_showers, matches);
    MatchToTOF(pid, track, tof_points, matches);
    MatchToFCAL(pid, track, fcal_showers, matches);
    MatchToSC(pid, track, sc_hits, matches);
  }
  for (const DBCALShower* shower : bcal_showers)
    MatchToTrack(pid, shower, tracks, matches);
  for (const DFCALShower* shower : fcal_showers)
    MatchToTrack(pid, shower, tracks, matches);

  for (const Track* track : tracks) {
    const struct {
      double value;
      DetectorSystem_t system;
    } correlations[] = {
        {pid->Calc_BCALFlightTimePCorrelation(track, matches), SYS_BCAL},
        {pid->Calc_TOFFlightTimePCorrelation(track, matches), SYS_TOF},
        {pid->Calc_FCALFlightTimePCorrelation(track, matches), SYS_FCAL},
        {pid->Calc_SCFlightTimePCorrelation(track, matches), SYS_START},
    };
    for (const auto& correlation : correlations)
      if (std::isfinite(correlation.value))
        matches->Set_FlightTimePCorrelation(track, correlation.system, correlation.value);
  }
  return matches;
}

template <class Track>
void DetectorMatcher<Track>::MatchToBCAL(const DParticleID_PID1* pid, const Track* track,
                                         const std::vector<const DBCALShower*>& showers,
                                         DDetectorMatches* matches) {
  for (const DBCALShower* shower : showers) {
    DBCALShowerMatchParams params;
    if (pid->MatchToBCAL(track, track->rt, shower, track->t0(), params))
      matches->Add_Match(track, shower, params);
  }
}

template <class Track>
void DetectorMatcher<Track>::MatchToTOF(const DParticleID_PID1* pid, const Track* track,
                                        const std::vector<const DTOFPoint*>& points,
                                        DDetectorMatches* matches) {
  for (const DTOFPoint* point : points) {
    DTOFHitMatchParams params;
    if (pid->MatchToTOF(track, track->rt, point, track->t0(), params))
      matches->Add_Match(track, point, params);
  }
}

template <class Track>
void DetectorMatcher<Track>::MatchToFCAL(const DParticleID_PID1* pid, const Track* track,
                                         const std::vector<const DFCALShower*>& showers,
                                         DDetectorMatches* matches) {
  for (const DFCALShower* shower : showers) {
    DFCALShowerMatchParams params;
    if (pid->MatchToFCAL(track, track->rt, shower, track->t0(), params))
      matches->Add_Match(track, shower, params);
  }
}

// Both factories take the wide start-counter cut.
template <class Track>
void DetectorMatcher<Track>::MatchToSC(const DParticleID_PID1* pid, const Track* track,
                                       const std::vector<const DSCHit*>& hits,
                                       DDetectorMatches* matches) {
  if (!track->rt) return;
  const DSwimExtent box(*track->rt);
  for (const DSCHit* hit : hits) {
    DSCHitMatchParams params;
    if (pid->MatchToSC(track, track->rt, box, hit, track->t0(), params, false))
      matches->Add_Match(track, hit, params);
  }
}

/// The nearest track by D = sqrt(dz^2 + dphi^2 R^2), R the shower's radius (single precision).
template <class Track>
void DetectorMatcher<Track>::MatchToTrack(const DParticleID_PID1* pid, const DBCALShower* shower,
                                          const std::vector<const Track*>& tracks,
                                          DDetectorMatches* matches) {
  double best_dphi = kNoTrack;
  double best_dz = kNoTrack;
  double best_distance = kNoTrack;
  const float radius_sq = shower->x * shower->x + shower->y * shower->y;
  for (const Track* track : tracks) {
    double doca = 0.0;
    double dphi = 0.0;
    double dz = 0.0;
    if (!pid->Distance_ToTrack(shower, track->rt, track->t0(), doca, dphi, dz)) continue;
    const double distance = std::sqrt(dz * dz + dphi * dphi * radius_sq);
    if (distance < best_distance) {
      best_distance = distance;
      best_dphi = dphi;
      best_dz = dz;
    }
  }
  matches->Set_DistanceToNearestTrack(shower, best_dphi, best_dz);
}

template <class Track>
void DetectorMatcher<Track>::MatchToTrack(const DParticleID_PID1* pid, const DFCALShower* shower,
                                          const std::vector<const Track*>& tracks,
                                          DDetectorMatches* matches) {
  double best_distance = kNoTrack;
  for (const Track* track : tracks) {
    double distance = 0.0;
    if (pid->Distance_ToTrack(shower, track->rt, track->t0(), distance) && distance < best_distance)
      best_distance = distance;
  }
  matches->Set_DistanceToNearestTrack(shower, best_distance);
}

template class DetectorMatcher<DTrackTimeBased>;
template class DetectorMatcher<DTrackWireBased>;

jerror_t DDetectorMatches_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTrackTimeBased*> tracks;
  loop->Get(tracks);
  _data.push_back(Create_DDetectorMatches(loop, tracks));
  return NOERROR;
}

jerror_t DDetectorMatches_factory_WireBased::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTrackWireBased*> tracks;
  loop->Get(tracks);
  _data.push_back(Create_DDetectorMatches(loop, tracks));
  return NOERROR;
}
