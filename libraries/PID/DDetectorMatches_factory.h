// The event's one DDetectorMatches: every accepted match of every fitted track (each mass
// hypothesis is its own track) to the start counter, time of flight and calorimeters, each
// shower's distance to its nearest track, and a zero flight-time/momentum correlation for each
// matched track and detector. The untagged factory works on time-based tracks, "WireBased" on
// wire-based ones; all matching goes through the particle-identification service.
#ifndef PID_DDETECTORMATCHES_FACTORY_H
#define PID_DDETECTORMATCHES_FACTORY_H

#include <MOTA/JFactory.h>
#include <PID/DDetectorMatches.h>

#include <vector>

class DParticleID_PID1;
class DTrackTimeBased;
class DTrackWireBased;

/// The matching steps shared by both factories, for a track class with `rt` and `t0()`.
template <class Track>
class DetectorMatcher {
 public:
  static DDetectorMatches* Create_DDetectorMatches(mota::JEventLoop* loop,
                                                   std::vector<const Track*>& tracks);
  static void MatchToBCAL(const DParticleID_PID1* pid, const Track* track,
                          const std::vector<const DBCALShower*>& showers,
                          DDetectorMatches* matches);
  static void MatchToTOF(const DParticleID_PID1* pid, const Track* track,
                         const std::vector<const DTOFPoint*>& points, DDetectorMatches* matches);
  static void MatchToFCAL(const DParticleID_PID1* pid, const Track* track,
                          const std::vector<const DFCALShower*>& showers,
                          DDetectorMatches* matches);
  static void MatchToSC(const DParticleID_PID1* pid, const Track* track,
                        const std::vector<const DSCHit*>& hits, DDetectorMatches* matches);
  static void MatchToTrack(const DParticleID_PID1* pid, const DBCALShower* shower,
                           const std::vector<const Track*>& tracks, DDetectorMatches* matches);
  static void MatchToTrack(const DParticleID_PID1* pid, const DFCALShower* shower,
                           const std::vector<const Track*>& tracks, DDetectorMatches* matches);
};

class DDetectorMatches_factory : public mota::JFactory<DDetectorMatches>,
                                 public DetectorMatcher<DTrackTimeBased> {
 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

class DDetectorMatches_factory_WireBased : public mota::JFactory<DDetectorMatches>,
                                           public DetectorMatcher<DTrackWireBased> {
 public:
  const char* Tag() override { return "WireBased"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DDETECTORMATCHES_FACTORY_H
