#include <ANALYSIS/hypotheses/ComboBunches.h>
#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_Combo.h>
#include <ANALYSIS/hypotheses/DTrackTimeBased_factory_Combo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis_factory.h>
#include <PID/DDetectorMatches.h>

jerror_t DChargedTrackHypothesis_factory_Combo::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DParticleComboBlueprint*> blueprints;
  loop->Get(blueprints);
  if (blueprints.empty()) return NOERROR;
  std::vector<const DEventRFBunch*> bunches;
  std::vector<const DTrackTimeBased*> combo_tracks;
  const DDetectorMatches* matches = nullptr;
  loop->Get(bunches, "Combo");
  loop->Get(combo_tracks, "Combo");
  loop->GetSingle(matches, "Combo");
  // Asking for the event's hypotheses readies particle identification for this run.
  std::vector<const DChargedTrackHypothesis*> event_hypotheses;
  const auto* maker =
      dynamic_cast<const DChargedTrackHypothesis_factory*>(loop->Get(event_hypotheses));
  if (maker == nullptr)
    throw mota::JException(
        "DChargedTrackHypothesis_factory_Combo: the loop has no charged hypothesis factory");

  combo_bunches::ForEachParticle<DChargedTrack>(
      blueprints, bunches,
      [](const DParticleComboBlueprint* blueprint,
         std::deque<std::pair<const DChargedTrack*, Particle_t>>& tracks) {
        blueprint->Get_DetectedChargedTrackSourceObjects(tracks);
      },
      [&](const DEventRFBunch* bunch, const DChargedTrack* track, Particle_t pid) {
        const DTrackTimeBased* fit =
            DTrackTimeBased_factory_Combo::Get_TrackTimeBased(track, pid, combo_tracks);
        if (fit == nullptr) return;
        DChargedTrackHypothesis* hypothesis =
            maker->Create_ChargedTrackHypothesis(loop, fit, matches, bunch);
        hypothesis->AddAssociatedObject(bunch);
        hypothesis->AddAssociatedObject(track);
        _data.push_back(hypothesis);
      });
  return NOERROR;
}
