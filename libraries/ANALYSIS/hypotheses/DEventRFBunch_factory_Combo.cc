#include <ANALYSIS/hypotheses/DEventRFBunch_factory_Combo.h>
#include <ANALYSIS/hypotheses/DTrackTimeBased_factory_Combo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory.h>
#include <PID/DNeutralShower.h>
#include <RF/DRFTime.h>
#include <units.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

namespace {

/// NaN (no time) orders before every number, so that equal votes are equal keys.
double Ordered(double locValue) {
  return std::isnan(locValue) ? -std::numeric_limits<double>::infinity() : locValue;
}

}  // namespace

bool DEventRFBunch_factory_Combo::Vote::operator<(const Vote& other) const {
  return std::make_tuple(Ordered(time), Ordered(variance), static_cast<int>(source), votes) <
         std::make_tuple(Ordered(other.time), Ordered(other.variance),
                         static_cast<int>(other.source), other.votes);
}

jerror_t DEventRFBunch_factory_Combo::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DParticleComboBlueprint*> blueprints;
  loop->Get(blueprints);
  if (blueprints.empty()) return NOERROR;
  loop->GetSingle(dEventRFBunch);
  dVoter = dynamic_cast<const DEventRFBunch_factory*>(loop->GetFactory("DEventRFBunch"));
  if (dVoter == nullptr)
    throw mota::JException("DEventRFBunch_factory_Combo: the loop has no DEventRFBunch vote");
  std::vector<const DRFTime*> rf_times;
  loop->Get(rf_times);
  dRFTime = rf_times.empty() ? nullptr : rf_times.front();
  loop->GetSingle(dDetectorMatches, "Combo");
  dComboTracks.clear();
  loop->Get(dComboTracks, "Combo");

  std::map<Vote, DEventRFBunch*> bunches;
  for (const DParticleComboBlueprint* blueprint : blueprints) {
    const Vote vote = Select_RFBunch(loop, blueprint);
    DEventRFBunch*& bunch = bunches[vote];
    if (bunch == nullptr) {
      bunch = new DEventRFBunch;
      bunch->dTime = vote.time;
      bunch->dTimeVariance = vote.variance;
      bunch->dTimeSource = vote.source;
      bunch->dNumParticleVotes = vote.votes;
      _data.push_back(bunch);
    }
    bunch->AddAssociatedObject(blueprint);
    if (blueprint->Get_Reaction() != nullptr) bunch->AddAssociatedObject(blueprint->Get_Reaction());
  }
  return NOERROR;
}

DEventRFBunch_factory_Combo::Vote DEventRFBunch_factory_Combo::Select_RFBunch(
    mota::JEventLoop* loop, const DParticleComboBlueprint* locBlueprint) const {
  const Vote event_bunch{dEventRFBunch->dTime, dEventRFBunch->dTimeVariance,
                         dEventRFBunch->dTimeSource, dEventRFBunch->dNumParticleVotes};
  const double period = dVoter->dRFBunchPeriod;
  if (!(period > 0.0)) return event_bunch;

  std::deque<std::pair<const DChargedTrack*, Particle_t>> charged;
  locBlueprint->Get_DetectedChargedTrackSourceObjects(charged);
  std::vector<const DTrackTimeBased*> tracks;
  for (const auto& [track, pid] : charged) {
    if (const DTrackTimeBased* fit =
            DTrackTimeBased_factory_Combo::Get_TrackTimeBased(track, pid, dComboTracks))
      tracks.push_back(fit);
  }

  DEventRFBunch_factory::TimeList times;
  int votes = 0;
  if (dRFTime == nullptr) {
    if (!dVoter->Find_TrackTimes_SC(dDetectorMatches, tracks, times)) return event_bunch;
    double guess = 0.0, variance = 0.0;
    dVoter->Get_RFTimeGuess(times, guess, variance);
    const int shift = dVoter->Conduct_Vote(loop, guess, times, true, votes);
    if (votes == 0) return event_bunch;
    return {shift * period + guess, variance, SYS_START, static_cast<uint32_t>(votes)};
  }

  bool from_tracks = dVoter->Find_TrackTimes_SC(dDetectorMatches, tracks, times) ||
                     dVoter->Find_TrackTimes_NonSC(dDetectorMatches, tracks, times);
  if (!from_tracks) {
    // Photons from the target centre: t = t_shower - |x_shower - x_target| / c; one shower alone
    // does not vote.
    std::deque<std::pair<const DNeutralShower*, Particle_t>> showers;
    locBlueprint->Get_DetectedNeutralShowerSourceObjects(showers);
    for (const auto& entry : showers) {
      const DNeutralShower* shower = entry.first;
      const double path = (shower->dSpacetimeVertex.Vect() - dVoter->dTargetCenter).Mag();
      const double t = shower->dSpacetimeVertex.T() - path / k_c;
      if (path > 0.0 && std::isfinite(t)) times.emplace_back(t, shower);
    }
    if (times.size() < 2) return event_bunch;
  }
  const int shift = dVoter->Conduct_Vote(loop, dRFTime->dTime, times, from_tracks, votes);
  if (votes == 0) return event_bunch;
  return {shift * period + dRFTime->dTime, dRFTime->dTimeVariance, SYS_RF,
          static_cast<uint32_t>(votes)};
}
