// The time-based tracks that the event's combination blueprints need and that tracking did not
// fit ("Combo"): a blueprint may give a track a charged type outside the types every track is
// fitted with (Proton, K+, pi+, K-, pi-), such as a positron or a deuteron. Such a track gets a
// copy of one of its fits under the wanted type and mass: the fit of the first type that
// `Get_ParticleIDsToTry` lists for it and the track holds, else its fit of best figure of merit.
// One copy is made per track candidate and type, associated with the fit it was copied from; the
// copies live for the event.
//
// The types that may stand for a wanted type are the fitted types of its charge sign, nearest in
// mass first.
#ifndef ANALYSIS_DTRACKTIMEBASED_FACTORY_COMBO_H
#define ANALYSIS_DTRACKTIMEBASED_FACTORY_COMBO_H

#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <set>
#include <vector>

class DChargedTrack;

class DTrackTimeBased_factory_Combo : public mota::JFactory<DTrackTimeBased> {
 public:
  DTrackTimeBased_factory_Combo();
  const char* Tag() override { return "Combo"; }

  /// The types whose hypotheses may stand for `locPID`, in order of preference; empty when it
  /// has none (a fitted type, a neutral one).
  std::deque<Particle_t> Get_ParticleIDsToTry(Particle_t locPID) const;

  /// The time-based fit of a track under `locPID`: the fit behind the track's own hypothesis of
  /// that type, else the copy among `locComboTracks` made for its candidate; null when neither
  /// exists.
  static const DTrackTimeBased* Get_TrackTimeBased(
      const DChargedTrack* locChargedTrack, Particle_t locPID,
      const std::vector<const DTrackTimeBased*>& locComboTracks);

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  /// The fit that a copy for `locPID` is made from; null for a track without hypotheses.
  const DTrackTimeBased* Get_SourceTrack(const DChargedTrack* locChargedTrack,
                                         Particle_t locPID) const;

  std::set<Particle_t> dAvailablePIDs;
  std::map<Particle_t, std::deque<Particle_t>> dParticleIDsToTry;
};

#endif  // ANALYSIS_DTRACKTIMEBASED_FACTORY_COMBO_H
