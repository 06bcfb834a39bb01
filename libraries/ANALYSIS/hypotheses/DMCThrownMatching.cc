#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>

namespace {

/// The entry of `locKey` in `locMap`: its matched object and figure of merit, or a null object.
template <class Map, class Key>
auto Find(const Map& locMap, const Key& locKey, double& locMatchFOM) ->
    typename Map::mapped_type::first_type {
  const auto found = locMap.find(locKey);
  if (found == locMap.end()) return nullptr;
  locMatchFOM = found->second.second;
  return found->second.first;
}

/// Of a matched particle's hypotheses, the one of the generated type, else the first of largest
/// figure of merit.
template <class Hypothesis>
const Hypothesis* ChooseHypothesis(const std::deque<const Hypothesis*>& locHypotheses,
                                   Particle_t locThrownPID) {
  const Hypothesis* best = nullptr;
  double best_fom = 0.0;
  for (const Hypothesis* hypothesis : locHypotheses) {
    if (hypothesis->PID() == locThrownPID) return hypothesis;
    if (best == nullptr || hypothesis->dFOM > best_fom) {
      best = hypothesis;
      best_fom = hypothesis->dFOM;
    }
  }
  return best;
}

}  // namespace

void DMCThrownMatching::Add_Match(const DMCThrown* locThrown, const DChargedTrack* locChargedTrack,
                                  double locMatchFOM) {
  dChargedToThrownMap[locChargedTrack] = {locThrown, locMatchFOM};
  dThrownToChargedMap[locThrown] = {locChargedTrack, locMatchFOM};
  auto& hypotheses = dThrownToChargedHypoMap[locThrown];
  hypotheses.second = locMatchFOM;
  for (const DChargedTrackHypothesis* hypothesis : locChargedTrack->dChargedTrackHypotheses) {
    dChargedHypoToThrownMap[hypothesis] = {locThrown, locMatchFOM};
    hypotheses.first.push_back(hypothesis);
    dCandidateIDToThrownMap[hypothesis->candidateid] = {locThrown, locMatchFOM};
  }
}

void DMCThrownMatching::Add_Match(const DMCThrown* locThrown,
                                  const DNeutralParticle* locNeutralParticle, double locMatchFOM) {
  dNeutralToThrownMap[locNeutralParticle] = {locThrown, locMatchFOM};
  dThrownToNeutralMap[locThrown] = {locNeutralParticle, locMatchFOM};
  auto& hypotheses = dThrownToNeutralHypoMap[locThrown];
  hypotheses.second = locMatchFOM;
  for (const DNeutralParticleHypothesis* hypothesis :
       locNeutralParticle->dNeutralParticleHypotheses) {
    dNeutralHypoToThrownMap[hypothesis] = {locThrown, locMatchFOM};
    hypotheses.first.push_back(hypothesis);
  }
}

void DMCThrownMatching::Add_Match(const DTOFTruth* locTOFTruth, const DTOFPoint* locTOFPoint,
                                  double locDistance) {
  dTOFTruthToPointMap[locTOFTruth] = {locTOFPoint, locDistance};
  dTOFPointToTruthMap[locTOFPoint] = {locTOFTruth, locDistance};
}

const DMCThrown* DMCThrownMatching::Get_MatchingMCThrown(
    const DChargedTrackHypothesis* locHypothesis, double& locMatchFOM) const {
  if (locHypothesis == nullptr) return nullptr;
  if (const DMCThrown* thrown = Find(dChargedHypoToThrownMap, locHypothesis, locMatchFOM))
    return thrown;
  const DChargedTrack* track = nullptr;
  locHypothesis->GetSingleT(track);
  if (track != nullptr) return Get_MatchingMCThrown(track, locMatchFOM);
  return Find(dCandidateIDToThrownMap, locHypothesis->candidateid, locMatchFOM);
}

const DMCThrown* DMCThrownMatching::Get_MatchingMCThrown(const DChargedTrack* locChargedTrack,
                                                         double& locMatchFOM) const {
  if (locChargedTrack == nullptr) return nullptr;
  if (const DMCThrown* thrown = Find(dChargedToThrownMap, locChargedTrack, locMatchFOM))
    return thrown;
  if (locChargedTrack->dChargedTrackHypotheses.empty()) return nullptr;
  return Find(dCandidateIDToThrownMap,
              locChargedTrack->dChargedTrackHypotheses.front()->candidateid, locMatchFOM);
}

const DMCThrown* DMCThrownMatching::Get_MatchingMCThrown(
    const DNeutralParticleHypothesis* locHypothesis, double& locMatchFOM) const {
  if (locHypothesis == nullptr) return nullptr;
  if (const DMCThrown* thrown = Find(dNeutralHypoToThrownMap, locHypothesis, locMatchFOM))
    return thrown;
  const DNeutralShower* shower = nullptr;
  locHypothesis->GetSingleT(shower);
  if (shower == nullptr) return nullptr;
  for (const auto& [particle, match] : dNeutralToThrownMap) {
    const DNeutralShower* particle_shower = nullptr;
    particle->GetSingleT(particle_shower);
    if (particle_shower != shower) continue;
    locMatchFOM = match.second;
    return match.first;
  }
  return nullptr;
}

const DMCThrown* DMCThrownMatching::Get_MatchingMCThrown(const DNeutralParticle* locNeutralParticle,
                                                         double& locMatchFOM) const {
  return Find(dNeutralToThrownMap, locNeutralParticle, locMatchFOM);
}

const DChargedTrackHypothesis* DMCThrownMatching::Get_MatchingChargedHypothesis(
    const DMCThrown* locThrown, double& locMatchFOM) const {
  const auto found = dThrownToChargedHypoMap.find(locThrown);
  if (found == dThrownToChargedHypoMap.end() || found->second.first.empty()) return nullptr;
  locMatchFOM = found->second.second;
  return ChooseHypothesis(found->second.first, locThrown->PID());
}

const DNeutralParticleHypothesis* DMCThrownMatching::Get_MatchingNeutralHypothesis(
    const DMCThrown* locThrown, double& locMatchFOM) const {
  const auto found = dThrownToNeutralHypoMap.find(locThrown);
  if (found == dThrownToNeutralHypoMap.end() || found->second.first.empty()) return nullptr;
  locMatchFOM = found->second.second;
  return ChooseHypothesis(found->second.first, locThrown->PID());
}

const DChargedTrack* DMCThrownMatching::Get_MatchingChargedTrack(const DMCThrown* locThrown,
                                                                 double& locMatchFOM) const {
  return Find(dThrownToChargedMap, locThrown, locMatchFOM);
}

const DNeutralParticle* DMCThrownMatching::Get_MatchingNeutralParticle(const DMCThrown* locThrown,
                                                                       double& locMatchFOM) const {
  return Find(dThrownToNeutralMap, locThrown, locMatchFOM);
}

const DTOFPoint* DMCThrownMatching::Get_MatchingTOFPoint(const DTOFTruth* locTOFTruth,
                                                         double& locDistance) const {
  return Find(dTOFTruthToPointMap, locTOFTruth, locDistance);
}

const DTOFTruth* DMCThrownMatching::Get_MatchingTOFTruth(const DTOFPoint* locTOFPoint,
                                                         double& locDistance) const {
  return Find(dTOFPointToTruthMap, locTOFPoint, locDistance);
}
