#include <BCAL/DBCALShower.h>
#include <PID/DDetectorMatches.h>

namespace {

template <class Key, class Params>
void Append(std::map<const Key*, std::vector<Params>>& map, const Key* key, const Params& params) {
  map[key].push_back(params);
}

template <class Key, class Params>
bool CopyList(const std::map<const Key*, std::vector<Params>>& map, const Key* key,
              std::vector<Params>& out) {
  const auto found = map.find(key);
  if (found == map.end()) return false;
  out = found->second;
  return true;
}

double ShowerRadiusSquared(const DBCALShower* shower) {
  return shower->x * shower->x + shower->y * shower->y;
}

}  // namespace

double DBCALShowerMatchParams::Get_DistanceToTrack() const {
  if (!dBCALShower) return std::hypot(dDeltaZToShower, dDeltaPhiToShower);
  return std::sqrt(dDeltaZToShower * dDeltaZToShower +
                   dDeltaPhiToShower * dDeltaPhiToShower * ShowerRadiusSquared(dBCALShower));
}

void DDetectorMatches::Add_Match(const DKinematicData* track, const DBCALShower* shower,
                                 const DBCALShowerMatchParams& params) {
  Append(dTrackBCALMatchParams, track, params);
  Append(dBCALTrackMatchParams, shower, params);
}

void DDetectorMatches::Add_Match(const DKinematicData* track, const DFCALShower* shower,
                                 const DFCALShowerMatchParams& params) {
  Append(dTrackFCALMatchParams, track, params);
  Append(dFCALTrackMatchParams, shower, params);
}

void DDetectorMatches::Add_Match(const DKinematicData* track, const DTOFPoint* point,
                                 const DTOFHitMatchParams& params) {
  Append(dTrackTOFMatchParams, track, params);
  Append(dTOFTrackMatchParams, point, params);
}

void DDetectorMatches::Add_Match(const DKinematicData* track, const DSCHit* hit,
                                 const DSCHitMatchParams& params) {
  Append(dTrackSCMatchParams, track, params);
  Append(dSCTrackMatchParams, hit, params);
}

bool DDetectorMatches::Get_BCALMatchParams(const DKinematicData* track,
                                           std::vector<DBCALShowerMatchParams>& params) const {
  return CopyList(dTrackBCALMatchParams, track, params);
}
bool DDetectorMatches::Get_FCALMatchParams(const DKinematicData* track,
                                           std::vector<DFCALShowerMatchParams>& params) const {
  return CopyList(dTrackFCALMatchParams, track, params);
}
bool DDetectorMatches::Get_TOFMatchParams(const DKinematicData* track,
                                          std::vector<DTOFHitMatchParams>& params) const {
  return CopyList(dTrackTOFMatchParams, track, params);
}
bool DDetectorMatches::Get_SCMatchParams(const DKinematicData* track,
                                         std::vector<DSCHitMatchParams>& params) const {
  return CopyList(dTrackSCMatchParams, track, params);
}

bool DDetectorMatches::Get_TrackMatchParams(const DBCALShower* shower,
                                            std::vector<DBCALShowerMatchParams>& params) const {
  return CopyList(dBCALTrackMatchParams, shower, params);
}
bool DDetectorMatches::Get_TrackMatchParams(const DFCALShower* shower,
                                            std::vector<DFCALShowerMatchParams>& params) const {
  return CopyList(dFCALTrackMatchParams, shower, params);
}
bool DDetectorMatches::Get_TrackMatchParams(const DTOFPoint* point,
                                            std::vector<DTOFHitMatchParams>& params) const {
  return CopyList(dTOFTrackMatchParams, point, params);
}
bool DDetectorMatches::Get_TrackMatchParams(const DSCHit* hit,
                                            std::vector<DSCHitMatchParams>& params) const {
  return CopyList(dSCTrackMatchParams, hit, params);
}

bool DDetectorMatches::Get_IsMatchedToTrack(const DBCALShower* shower) const {
  return dBCALTrackMatchParams.count(shower) != 0;
}
bool DDetectorMatches::Get_IsMatchedToTrack(const DFCALShower* shower) const {
  return dFCALTrackMatchParams.count(shower) != 0;
}

bool DDetectorMatches::Get_IsMatchedToHit(const DKinematicData* track) const {
  return dTrackBCALMatchParams.count(track) || dTrackFCALMatchParams.count(track) ||
         dTrackTOFMatchParams.count(track) || dTrackSCMatchParams.count(track);
}

bool DDetectorMatches::Get_IsMatchedToDetector(const DKinematicData* track,
                                               DetectorSystem_t system) const {
  switch (system) {
    case SYS_BCAL:
      return dTrackBCALMatchParams.count(track) != 0;
    case SYS_FCAL:
      return dTrackFCALMatchParams.count(track) != 0;
    case SYS_TOF:
      return dTrackTOFMatchParams.count(track) != 0;
    case SYS_START:
      return dTrackSCMatchParams.count(track) != 0;
    default:
      return false;
  }
}

void DDetectorMatches::Set_DistanceToNearestTrack(const DBCALShower* shower, double delta_phi,
                                                  double delta_z) {
  dBCALShowerDistanceToNearestTrack[shower] = {delta_phi, delta_z};
}

void DDetectorMatches::Set_DistanceToNearestTrack(const DFCALShower* shower, double distance) {
  dFCALShowerDistanceToNearestTrack[shower] = distance;
}

bool DDetectorMatches::Get_DistanceToNearestTrack(const DBCALShower* shower, double& delta_phi,
                                                  double& delta_z) const {
  const auto found = dBCALShowerDistanceToNearestTrack.find(shower);
  if (found == dBCALShowerDistanceToNearestTrack.end()) return false;
  delta_phi = found->second.first;
  delta_z = found->second.second;
  return true;
}

bool DDetectorMatches::Get_DistanceToNearestTrack(const DBCALShower* shower,
                                                  double& distance) const {
  double delta_phi = 0.0;
  double delta_z = 0.0;
  if (!Get_DistanceToNearestTrack(shower, delta_phi, delta_z)) return false;
  distance = std::sqrt(delta_z * delta_z + delta_phi * delta_phi * ShowerRadiusSquared(shower));
  return true;
}

bool DDetectorMatches::Get_DistanceToNearestTrack(const DFCALShower* shower,
                                                  double& distance) const {
  const auto found = dFCALShowerDistanceToNearestTrack.find(shower);
  if (found == dFCALShowerDistanceToNearestTrack.end()) return false;
  distance = found->second;
  return true;
}

void DDetectorMatches::Set_FlightTimePCorrelation(const DKinematicData* track,
                                                  DetectorSystem_t system, double value) {
  dFlightTimePCorrelations[track][system] = value;
}

bool DDetectorMatches::Get_FlightTimePCorrelation(const DKinematicData* track,
                                                  DetectorSystem_t system, double& value) const {
  const auto per_track = dFlightTimePCorrelations.find(track);
  if (per_track == dFlightTimePCorrelations.end()) return false;
  const auto found = per_track->second.find(system);
  if (found == per_track->second.end()) return false;
  value = found->second;
  return true;
}

void DDetectorMatches::toStrings(Row& rows) const {
  AddString(rows, "#_Track_BCAL_Matches", "%d", static_cast<int>(Get_NumTrackBCALMatches()));
  AddString(rows, "#_Track_FCAL_Matches", "%d", static_cast<int>(Get_NumTrackFCALMatches()));
  AddString(rows, "#_Track_TOF_Matches", "%d", static_cast<int>(Get_NumTrackTOFMatches()));
  AddString(rows, "#_Track_SC_Matches", "%d", static_cast<int>(Get_NumTrackSCMatches()));
}
