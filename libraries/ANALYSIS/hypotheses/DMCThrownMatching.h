// DMCThrownMatching: which generated particle each reconstructed track and neutral particle of a
// simulated event comes from, and which time-of-flight point each truth crossing of the wall made.
// Made once per event that has generated particles (DMCThrownMatching_factory); real data has none.
//
// A caller may rely on:
// - the matching is one to one: a generated particle has at most one track (neutral particle)
//   and a track at most one generated particle; every hypothesis of a matched track (neutral
//   particle) is matched to the same generated particle, with the same figure of merit;
// - the figure of merit of a match is the chi-square probability of the momentum difference
//   (3 degrees of freedom, the reconstructed momentum covariance);
// - a look-up by track, or by a hypothesis that is not in the maps (a per-combination or fitted
//   copy), falls back on the associated track and then on the track candidate (`candidateid`):
//   the pre-selected tracks may be copies of the matched ones;
// - a neutral look-up that misses falls back on the hypothesis's shower.
#ifndef ANALYSIS_DMCTHROWNMATCHING_H
#define ANALYSIS_DMCTHROWNMATCHING_H

#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JObject.h>

#include <deque>
#include <map>
#include <utility>

class DChargedTrack;
class DChargedTrackHypothesis;
class DNeutralParticle;
class DNeutralParticleHypothesis;
class DNeutralShower;
class DTOFPoint;
class DTOFTruth;

class DMCThrownMatching : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMCThrownMatching)

  template <class Matched>
  using MatchMap = std::map<const Matched*, std::pair<const DMCThrown*, double>>;
  template <class Matched>
  using ThrownMap = std::map<const DMCThrown*, std::pair<Matched, double>>;

  /// The generated particle of a reconstructed object and the match's figure of merit (unchanged
  /// when unmatched); null when unmatched.
  const DMCThrown* Get_MatchingMCThrown(const DChargedTrackHypothesis* locHypothesis,
                                        double& locMatchFOM) const;
  const DMCThrown* Get_MatchingMCThrown(const DChargedTrack* locChargedTrack,
                                        double& locMatchFOM) const;
  const DMCThrown* Get_MatchingMCThrown(const DNeutralParticleHypothesis* locHypothesis,
                                        double& locMatchFOM) const;
  const DMCThrown* Get_MatchingMCThrown(const DNeutralParticle* locNeutralParticle,
                                        double& locMatchFOM) const;

  /// The reconstructed objects of a generated particle; null when unmatched. A hypothesis is the
  /// one of the generated type, else the one of largest figure of merit.
  const DChargedTrackHypothesis* Get_MatchingChargedHypothesis(const DMCThrown* locThrown,
                                                               double& locMatchFOM) const;
  const DNeutralParticleHypothesis* Get_MatchingNeutralHypothesis(const DMCThrown* locThrown,
                                                                  double& locMatchFOM) const;
  const DChargedTrack* Get_MatchingChargedTrack(const DMCThrown* locThrown,
                                                double& locMatchFOM) const;
  const DNeutralParticle* Get_MatchingNeutralParticle(const DMCThrown* locThrown,
                                                      double& locMatchFOM) const;

  /// The time-of-flight point of a truth crossing and back, with their distance (cm); null when
  /// unmatched.
  const DTOFPoint* Get_MatchingTOFPoint(const DTOFTruth* locTOFTruth, double& locDistance) const;
  const DTOFTruth* Get_MatchingTOFTruth(const DTOFPoint* locTOFPoint, double& locDistance) const;

  void Get_ThrownToChargedMap(ThrownMap<const DChargedTrack*>& locMap) const {
    locMap = dThrownToChargedMap;
  }
  void Get_ThrownToNeutralMap(ThrownMap<const DNeutralParticle*>& locMap) const {
    locMap = dThrownToNeutralMap;
  }
  void Get_TOFTruthToPointMap(
      std::map<const DTOFTruth*, std::pair<const DTOFPoint*, double>>& locMap) const {
    locMap = dTOFTruthToPointMap;
  }

  /// Records a match of a track (a neutral particle) with all of its hypotheses.
  void Add_Match(const DMCThrown* locThrown, const DChargedTrack* locChargedTrack,
                 double locMatchFOM);
  void Add_Match(const DMCThrown* locThrown, const DNeutralParticle* locNeutralParticle,
                 double locMatchFOM);
  void Add_Match(const DTOFTruth* locTOFTruth, const DTOFPoint* locTOFPoint, double locDistance);

  MatchMap<DChargedTrackHypothesis> dChargedHypoToThrownMap;
  ThrownMap<std::deque<const DChargedTrackHypothesis*>> dThrownToChargedHypoMap;
  MatchMap<DChargedTrack> dChargedToThrownMap;
  ThrownMap<const DChargedTrack*> dThrownToChargedMap;
  /// Track candidate to its generated particle: the look-up of copied tracks.
  std::map<mota::oid_t, std::pair<const DMCThrown*, double>> dCandidateIDToThrownMap;
  MatchMap<DNeutralParticleHypothesis> dNeutralHypoToThrownMap;
  ThrownMap<std::deque<const DNeutralParticleHypothesis*>> dThrownToNeutralHypoMap;
  MatchMap<DNeutralParticle> dNeutralToThrownMap;
  ThrownMap<const DNeutralParticle*> dThrownToNeutralMap;
  std::map<const DTOFTruth*, std::pair<const DTOFPoint*, double>> dTOFTruthToPointMap;
  std::map<const DTOFPoint*, std::pair<const DTOFTruth*, double>> dTOFPointToTruthMap;
};

#endif  // ANALYSIS_DMCTHROWNMATCHING_H
