#include <ANALYSIS/hypotheses/DTrackTimeBased_factory_Combo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrack.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// The charged types of final-state particles that tracking does not fit.
constexpr Particle_t kSubstitutedPIDs[] = {Positron,   Electron, MuonPlus, MuonMinus,
                                           AntiProton, Deuteron, Triton,   Helium};

int ChargeSign(Particle_t locPID) {
  const int charge = ParticleCharge(locPID);
  return (charge > 0) - (charge < 0);
}

const DTrackTimeBased* FitOf(const DChargedTrackHypothesis* locHypothesis) {
  const DTrackTimeBased* track = nullptr;
  if (locHypothesis != nullptr) locHypothesis->GetSingle(track);
  return track;
}

}  // namespace

DTrackTimeBased_factory_Combo::DTrackTimeBased_factory_Combo()
    : dAvailablePIDs{Proton, KPlus, PiPlus, KMinus, PiMinus} {
  use_factory = 1;
  for (Particle_t wanted : kSubstitutedPIDs) {
    std::deque<Particle_t> substitutes;
    for (Particle_t fitted : dAvailablePIDs) {
      if (ChargeSign(fitted) == ChargeSign(wanted)) substitutes.push_back(fitted);
    }
    const double mass = ParticleMass(wanted);
    std::stable_sort(substitutes.begin(), substitutes.end(), [mass](Particle_t a, Particle_t b) {
      return std::fabs(ParticleMass(a) - mass) < std::fabs(ParticleMass(b) - mass);
    });
    dParticleIDsToTry[wanted] = substitutes;
  }
}

std::deque<Particle_t> DTrackTimeBased_factory_Combo::Get_ParticleIDsToTry(
    Particle_t locPID) const {
  const auto found = dParticleIDsToTry.find(locPID);
  return found == dParticleIDsToTry.end() ? std::deque<Particle_t>() : found->second;
}

const DTrackTimeBased* DTrackTimeBased_factory_Combo::Get_TrackTimeBased(
    const DChargedTrack* locChargedTrack, Particle_t locPID,
    const std::vector<const DTrackTimeBased*>& locComboTracks) {
  if (locChargedTrack == nullptr) return nullptr;
  if (const DChargedTrackHypothesis* own = locChargedTrack->Get_Hypothesis(locPID))
    return FitOf(own);
  if (locChargedTrack->dChargedTrackHypotheses.empty()) return nullptr;
  const mota::oid_t candidate = locChargedTrack->dChargedTrackHypotheses.front()->candidateid;
  for (const DTrackTimeBased* track : locComboTracks) {
    if (track->candidateid == candidate && track->PID() == locPID) return track;
  }
  return nullptr;
}

const DTrackTimeBased* DTrackTimeBased_factory_Combo::Get_SourceTrack(
    const DChargedTrack* locChargedTrack, Particle_t locPID) const {
  for (Particle_t substitute : Get_ParticleIDsToTry(locPID)) {
    if (const DChargedTrackHypothesis* hypothesis = locChargedTrack->Get_Hypothesis(substitute))
      return FitOf(hypothesis);
  }
  return FitOf(locChargedTrack->Get_BestFOM());
}

jerror_t DTrackTimeBased_factory_Combo::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DParticleComboBlueprint*> blueprints;
  loop->Get(blueprints);
  std::set<std::pair<mota::oid_t, Particle_t>> made;
  std::deque<std::pair<const DChargedTrack*, Particle_t>> tracks;
  for (const DParticleComboBlueprint* blueprint : blueprints) {
    blueprint->Get_DetectedChargedTrackSourceObjects(tracks);
    for (const auto& [charged_track, pid] : tracks) {
      if (dAvailablePIDs.count(pid) || charged_track->Get_Hypothesis(pid) != nullptr) continue;
      if (charged_track->dChargedTrackHypotheses.empty()) continue;
      const mota::oid_t candidate = charged_track->dChargedTrackHypotheses.front()->candidateid;
      if (!made.insert({candidate, pid}).second) continue;
      const DTrackTimeBased* source = Get_SourceTrack(charged_track, pid);
      if (source == nullptr) continue;
      auto* copy = new DTrackTimeBased(*source);
      copy->ClearAssociatedObjects();
      copy->AddAssociatedObject(source);
      copy->setPID(pid);
      copy->setMass(ParticleMass(pid));
      copy->setCharge(ParticleCharge(pid));
      _data.push_back(copy);
    }
  }
  return NOERROR;
}
