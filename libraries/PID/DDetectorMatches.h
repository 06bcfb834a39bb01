// DDetectorMatches: every match of one event between a fitted track and the outer detectors
// (start counter, time of flight, barrel and forward calorimeters), held in both directions,
// with each shower's distance to its nearest track and the flight-time/momentum correlation of
// each matched track and detector. Maps are keyed by object identity; lists keep the order in
// which matches were added. The pointers belong to their own factories and live for the event.
//
// The four match records are plain values; a record whose `dTrack` is null is empty.
#ifndef PID_DDETECTORMATCHES_H
#define PID_DDETECTORMATCHES_H

#include <DetectorSystem.h>
#include <MOTA/JObject.h>

#include <cmath>
#include <map>
#include <vector>

class DBCALShower;
class DFCALShower;
class DKinematicData;
class DSCHit;
class DTOFPoint;

/// Start-counter match of a track (ns, GeV, cm, rad).
struct DSCHitMatchParams {
  const DKinematicData* dTrack = nullptr;
  const DSCHit* dSCHit = nullptr;
  double dHitTime = 0.0;  ///< corrected for light propagation to the crossing
  /// ns^2: what that correction adds to the start time dHitTime - dFlightTime through the
  /// crossing's errors, its correlation with the flight time included; not the counter's own
  /// resolution, which the readers add
  double dHitTimeVariance = 0.0;
  double dHitEnergy = 0.0;  ///< corrected for attenuation
  double dEdx = 0.0;        ///< GeV/cm
  double dFlightTime = 0.0;
  double dFlightTimeVariance = 0.0;
  double dPathLength = 0.0;
  double dDeltaPhiToHit = 0.0;  ///< signed
};

/// Time-of-flight match of a track.
struct DTOFHitMatchParams {
  const DKinematicData* dTrack = nullptr;
  const DTOFPoint* dTOFPoint = nullptr;
  double dHitTime = 0.0;
  double dHitTimeVariance = 0.0;
  double dHitEnergy = 0.0;
  double dEdx = 0.0;
  double dFlightTime = 0.0;
  double dFlightTimeVariance = 0.0;
  double dPathLength = 0.0;
  double dDeltaXToHit = 0.0;  ///< point minus crossing, 999 where the point does not measure x
  double dDeltaYToHit = 0.0;
  double Get_DistanceToTrack() const { return std::hypot(dDeltaXToHit, dDeltaYToHit); }
};

/// Barrel-calorimeter match of a track.
struct DBCALShowerMatchParams {
  const DKinematicData* dTrack = nullptr;
  const DBCALShower* dBCALShower = nullptr;
  double dx = 0.0;
  double dFlightTime = 0.0;
  double dFlightTimeVariance = 0.0;
  /// Variance of the shower's time that the flight time leaves in the time at the track's
  /// position, ns^2: the shower's whole tErr^2, or, where the flight runs to the closest approach
  /// of the shower's centre, the share of the ends' mean times alone. The energy's sharing among
  /// the cells moves the centre along the track with the time, and the flight takes it out.
  double dShowerTimeVariance = 0.0;
  double dPathLength = 0.0;
  double dDeltaPhiToShower = 0.0;
  double dDeltaZToShower = 0.0;
  /// Residual as a length at the shower's radius, cm.
  double Get_DistanceToTrack() const;
};

/// Forward-calorimeter match of a track.
struct DFCALShowerMatchParams {
  const DKinematicData* dTrack = nullptr;
  const DFCALShower* dFCALShower = nullptr;
  double dx = 0.0;
  double dFlightTime = 0.0;
  double dFlightTimeVariance = 0.0;
  double dPathLength = 0.0;
  double dDOCAToShower = 0.0;
};

class DDetectorMatches : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DDetectorMatches)

  template <class Object, class Params>
  using MatchMap = std::map<const Object*, std::vector<Params>>;

  MatchMap<DKinematicData, DBCALShowerMatchParams> dTrackBCALMatchParams;
  MatchMap<DKinematicData, DFCALShowerMatchParams> dTrackFCALMatchParams;
  MatchMap<DKinematicData, DTOFHitMatchParams> dTrackTOFMatchParams;
  MatchMap<DKinematicData, DSCHitMatchParams> dTrackSCMatchParams;
  MatchMap<DBCALShower, DBCALShowerMatchParams> dBCALTrackMatchParams;
  MatchMap<DFCALShower, DFCALShowerMatchParams> dFCALTrackMatchParams;
  MatchMap<DTOFPoint, DTOFHitMatchParams> dTOFTrackMatchParams;
  MatchMap<DSCHit, DSCHitMatchParams> dSCTrackMatchParams;
  /// Per barrel shower: (delta-phi rad, delta-z cm) to the nearest track.
  std::map<const DBCALShower*, std::pair<double, double>> dBCALShowerDistanceToNearestTrack;
  /// Per forward shower: distance to the nearest track, cm.
  std::map<const DFCALShower*, double> dFCALShowerDistanceToNearestTrack;
  std::map<const DKinematicData*, std::map<DetectorSystem_t, double>> dFlightTimePCorrelations;

  void Add_Match(const DKinematicData* track, const DBCALShower* shower,
                 const DBCALShowerMatchParams& params);
  void Add_Match(const DKinematicData* track, const DFCALShower* shower,
                 const DFCALShowerMatchParams& params);
  void Add_Match(const DKinematicData* track, const DTOFPoint* point,
                 const DTOFHitMatchParams& params);
  void Add_Match(const DKinematicData* track, const DSCHit* hit, const DSCHitMatchParams& params);

  bool Get_BCALMatchParams(const DKinematicData* track,
                           std::vector<DBCALShowerMatchParams>& params) const;
  bool Get_FCALMatchParams(const DKinematicData* track,
                           std::vector<DFCALShowerMatchParams>& params) const;
  bool Get_TOFMatchParams(const DKinematicData* track,
                          std::vector<DTOFHitMatchParams>& params) const;
  bool Get_SCMatchParams(const DKinematicData* track, std::vector<DSCHitMatchParams>& params) const;

  bool Get_TrackMatchParams(const DBCALShower* shower,
                            std::vector<DBCALShowerMatchParams>& params) const;
  bool Get_TrackMatchParams(const DFCALShower* shower,
                            std::vector<DFCALShowerMatchParams>& params) const;
  bool Get_TrackMatchParams(const DTOFPoint* point, std::vector<DTOFHitMatchParams>& params) const;
  bool Get_TrackMatchParams(const DSCHit* hit, std::vector<DSCHitMatchParams>& params) const;

  bool Get_IsMatchedToTrack(const DBCALShower* shower) const;
  bool Get_IsMatchedToTrack(const DFCALShower* shower) const;
  bool Get_IsMatchedToHit(const DKinematicData* track) const;
  /// Barrel, forward, time of flight and start counter; false for any other system.
  bool Get_IsMatchedToDetector(const DKinematicData* track, DetectorSystem_t system) const;

  size_t Get_NumTrackBCALMatches() const { return CountRecords(dTrackBCALMatchParams); }
  size_t Get_NumTrackFCALMatches() const { return CountRecords(dTrackFCALMatchParams); }
  size_t Get_NumTrackTOFMatches() const { return CountRecords(dTrackTOFMatchParams); }
  size_t Get_NumTrackSCMatches() const { return CountRecords(dTrackSCMatchParams); }

  void Set_DistanceToNearestTrack(const DBCALShower* shower, double delta_phi, double delta_z);
  void Set_DistanceToNearestTrack(const DFCALShower* shower, double distance);
  bool Get_DistanceToNearestTrack(const DBCALShower* shower, double& delta_phi,
                                  double& delta_z) const;
  /// sqrt(dz^2 + dphi^2 (x^2 + y^2)) with the shower's position, cm.
  bool Get_DistanceToNearestTrack(const DBCALShower* shower, double& distance) const;
  bool Get_DistanceToNearestTrack(const DFCALShower* shower, double& distance) const;

  void Set_FlightTimePCorrelation(const DKinematicData* track, DetectorSystem_t system,
                                  double value);
  bool Get_FlightTimePCorrelation(const DKinematicData* track, DetectorSystem_t system,
                                  double& value) const;

  void toStrings(Row& rows) const override;

 private:
  template <class Map>
  static size_t CountRecords(const Map& map) {
    size_t total = 0;
    for (const auto& entry : map)
      total += entry.second.size();
    return total;
  }
};

#endif  // PID_DDETECTORMATCHES_H
