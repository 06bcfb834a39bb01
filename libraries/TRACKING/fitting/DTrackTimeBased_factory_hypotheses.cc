// The time-based track factory's work on a whole event's output: clones, missing hypotheses and
// the matching to generated particles.
#include <CDC/DCDCHit.h>
#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackTimeBased_factory.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <TRACKING/fitting/TrackHits.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <TH1F.h>
#include <TH2F.h>
#include <TMath.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

constexpr double kMinCloneFraction = 0.9;
constexpr double kPionKaonLimit = 0.2;    ///< GeV: lighter hypotheses are pions
constexpr double kKaonProtonLimit = 0.6;  ///< GeV: heavier ones are protons
constexpr double kSwimLength = 2000.0;    ///< cm
/// Widths of the truth match: relative pt, theta and phi in mrad.
constexpr double kSigmaPtOverPt = 0.04;
constexpr double kSigmaAngleMrad = 20.0;
constexpr double kMassMatch = 0.01;  ///< GeV
constexpr double kMinMatchedFraction = 0.5;

/// A difference of azimuths brought into (-pi, pi].
double WrapPhi(double dphi) {
  while (dphi > M_PI)
    dphi -= 2.0 * M_PI;
  while (dphi <= -M_PI)
    dphi += 2.0 * M_PI;
  return dphi;
}

}  // namespace

void DTrackTimeBased_factory::FilterDuplicates() {
  if (_data.empty()) return;
  if (DEBUG_LEVEL > 2) TRKFIT_DIAG << "Looking for clones of time-based tracks ..." << std::endl;

  const auto straws = track_hits::AllOfEach<DCDCTrackHit>(_data);
  const auto points = track_hits::AllOfEach<DFDCPseudo>(_data);
  std::vector<mota::oid_t> candidates_to_keep;
  std::vector<mota::oid_t> candidates_to_delete;
  for (size_t i = 0; i + 1 < _data.size(); ++i) {
    const auto& cdc1 = straws[i];
    const auto& fdc1 = points[i];
    const size_t total1 = cdc1.size() + fdc1.size();
    const mota::oid_t cand1 = _data[i]->candidateid;
    for (size_t j = i + 1; j < _data.size(); ++j) {
      if (_data[j]->candidateid == cand1) continue;
      const auto& cdc2 = straws[j];
      const auto& fdc2 = points[j];
      const size_t total2 = cdc2.size() + fdc2.size();
      const size_t Ncdc = track_hits::Shared(cdc1, cdc2);
      const size_t Nfdc = track_hits::Shared(fdc1, fdc2);
      if (DEBUG_LEVEL > 3) {
        TRKFIT_DIAG << "cand1:" << cand1 << " cand2:" << _data[j]->candidateid << std::endl;
        TRKFIT_DIAG << "   Ncdc=" << Ncdc << " num_cdc1=" << cdc1.size()
                    << " num_cdc2=" << cdc2.size() << std::endl;
        TRKFIT_DIAG << "   Nfdc=" << Nfdc << " num_fdc1=" << fdc1.size()
                    << " num_fdc2=" << fdc2.size() << std::endl;
      }
      if (Ncdc + Nfdc <= 1) continue;
      if (Ncdc > 0 && (fdc1.empty() != fdc2.empty())) continue;
      if (Nfdc > 0 && (cdc1.empty() != cdc2.empty())) continue;
      if (!cdc1.empty() && !cdc2.empty() &&
          (double(Ncdc) / cdc1.size() < kMinCloneFraction ||
           double(Ncdc) / cdc2.size() < kMinCloneFraction))
        continue;
      if (!fdc1.empty() && !fdc2.empty() &&
          (double(Nfdc) / fdc1.size() < kMinCloneFraction ||
           double(Nfdc) / fdc2.size() < kMinCloneFraction))
        continue;
      // The track with more hits wins, then the better figure of merit, then the later one.
      bool i_wins = total1 > total2;
      if (total1 == total2) i_wins = _data[i]->FOM > _data[j]->FOM;
      candidates_to_keep.push_back(i_wins ? cand1 : _data[j]->candidateid);
      candidates_to_delete.push_back(i_wins ? _data[j]->candidateid : cand1);
    }
  }

  if (DEBUG_LEVEL > 2)
    TRKFIT_DIAG << "Found " << candidates_to_delete.size() << " time-based clones" << std::endl;
  if (candidates_to_delete.empty()) return;

  // A candidate goes only when it lost more clone pairs than it won.
  for (mota::oid_t kept : candidates_to_keep) {
    auto it = std::find(candidates_to_delete.begin(), candidates_to_delete.end(), kept);
    if (it != candidates_to_delete.end()) candidates_to_delete.erase(it);
  }
  std::sort(_data.begin(), _data.end(), DTrackTimeBased_cmp);
  std::vector<DTrackTimeBased*> kept;
  for (size_t i = 0; i < _data.size(); ++i) {
    const bool deleted = std::find(candidates_to_delete.begin(), candidates_to_delete.end(),
                                   _data[i]->candidateid) != candidates_to_delete.end();
    if (!deleted) {
      kept.push_back(_data[i]);
      continue;
    }
    if (DEBUG_LEVEL > 1)
      TRKFIT_DIAG << "Deleting clone time-based fitted result " << i << " in event " << myevt
                  << std::endl;
    mMeasurements.erase(_data[i]);
    delete _data[i];
  }
  _data = kept;
}

bool DTrackTimeBased_factory::InsertMissingHypotheses() {
  if (_data.empty()) return false;
  std::sort(_data.begin(), _data.end(), DTrackTimeBased_cmp);

  std::vector<DTrackTimeBased*> tracks_to_add;
  std::vector<DTrackTimeBased*> unlisted;
  size_t first = 0;
  while (first < _data.size()) {
    size_t last = first;
    while (last + 1 < _data.size() && _data[last + 1]->candidateid == _data[first]->candidateid)
      ++last;
    const double q = _data[first]->charge();
    std::vector<const DTrackTimeBased*> myhypotheses;
    bool got_pi = false, got_k = false, got_prot = false, flipped_charge = false;
    int n = 0;  // the group's fits of a hypothesis listed for their charge
    for (size_t k = first; k <= last; ++k) {
      const DTrackTimeBased* track = _data[k];
      myhypotheses.push_back(track);
      const double mass = track->mass();
      n += IsHypothesis(mass, track->charge());
      if (mass < kPionKaonLimit) got_pi = true;
      if (mass >= kPionKaonLimit && mass < kKaonProtonLimit) got_k = true;
      if (mass >= kKaonProtonLimit && q > 0.0) got_prot = true;
      if (track->charge() != q) flipped_charge = true;
    }
    if ((q < 0.0 && n != mNumHypMinus) || (q > 0.0 && n != mNumHypPlus) || flipped_charge) {
      if (q > 0.0 && !got_prot)
        AddMissingTrackHypothesis(tracks_to_add, _data[last], ParticleMass(Proton), q);
      if (!got_pi) {
        AddMissingTrackHypothesis(tracks_to_add, _data[first], ParticleMass(PiPlus), q);
        if (flipped_charge) myhypotheses.push_back(tracks_to_add.back());
      }
      if (!got_k) {
        AddMissingTrackHypothesis(tracks_to_add, _data[first], ParticleMass(KPlus), q);
        if (flipped_charge) myhypotheses.push_back(tracks_to_add.back());
      }
      if (flipped_charge) {
        // Twins of the other charge only for the hypotheses that charge is fitted with: a
        // positive candidate's proton has no negative twin unless antiprotons are asked for.
        for (const DTrackTimeBased* member : myhypotheses) {
          if (IsHypothesis(member->mass(), -member->charge()))
            AddMissingTrackHypothesis(tracks_to_add, member, member->mass(), -member->charge());
        }
      }
    }
    // A fit that came back with a charge its mass is not fitted with (a proton turned negative,
    // alone or with all the candidate's other fits) is no hypothesis of the track: it leaves
    // its twin, when its candidate's fits disagree, or the hypotheses of its own charge.
    for (size_t k = first; k <= last; ++k) {
      if (!IsHypothesis(_data[k]->mass(), _data[k]->charge())) unlisted.push_back(_data[k]);
    }
    first = last + 1;
  }

  for (DTrackTimeBased* track : unlisted) {
    _data.erase(std::find(_data.begin(), _data.end(), track));
    mMeasurements.erase(track);
    delete track;
  }
  if (!tracks_to_add.empty()) {
    _data.insert(_data.end(), tracks_to_add.begin(), tracks_to_add.end());
    std::sort(_data.begin(), _data.end(), DTrackTimeBased_cmp);
  }
  return true;
}

bool DTrackTimeBased_factory::IsHypothesis(double mass, double q) const {
  const std::vector<double>& masses = q < 0.0 ? mass_hypotheses_negative : mass_hypotheses_positive;
  return std::any_of(masses.begin(), masses.end(),
                     [mass](double listed) { return std::fabs(listed - mass) < kMassMatch; });
}

bool DTrackTimeBased_factory::HeldByAnOutputTrack(
    const DReferenceTrajectory* rt, const std::vector<DTrackTimeBased*>& extra) const {
  const auto holds = [rt](const DTrackTimeBased* t) { return t->rt == rt; };
  return std::any_of(_data.begin(), _data.end(), holds) ||
         std::any_of(extra.begin(), extra.end(), holds);
}

void DTrackTimeBased_factory::AddMissingTrackHypothesis(
    std::vector<DTrackTimeBased*>& tracks_to_add, const DTrackTimeBased* src_track, double my_mass,
    double q) {
  auto* track = new DTrackTimeBased;
  static_cast<DKinematicData&>(*track) = *src_track;
  track->setMass(my_mass);
  track->setCharge(q);
  track->chisq = src_track->chisq;
  track->Ndof = src_track->Ndof;
  if (const auto measured = mMeasurements.find(src_track); measured != mMeasurements.end())
    mMeasurements[track] = measured->second;
  track->pulls = src_track->pulls;
  // The hits measured the momentum at the measured end, whatever the mass.
  track->measured_end = src_track->measured_end;
  track->trackid = src_track->trackid;
  track->candidateid = src_track->candidateid;
  track->FOM = src_track->FOM;
  track->cdc_hit_usage = src_track->cdc_hit_usage;
  track->fdc_hit_usage = src_track->fdc_hit_usage;
  track->start_times = src_track->start_times;
  track->setPID(pid_algorithm->IDTrack(static_cast<float>(q), static_cast<float>(my_mass)));

  // A pool entry no track of the event holds yet.
  size_t index = 0;
  while (index < pool.size() && HeldByAnOutputTrack(pool.rtv[index], tracks_to_add))
    ++index;
  DReferenceTrajectory* rt = pool.At(index, fitter->GetDMagneticFieldMap());
  // The hits measured the momentum where they are; a track of another mass had another momentum
  // at the beam line to arrive there with it (a kaon of 0.3 GeV/c at 8 degrees reaches the
  // forward chambers with 0.20 to 0.23 GeV/c).
  if (std::fabs(my_mass - src_track->mass()) > kMassMatch) {
    const double p = fitter->MomentumForMass(*src_track, src_track->mass(), rt, my_mass);
    if (p > 0.0 && std::isfinite(p)) track->setMomentum(p * src_track->momentum().Unit());
    rt->Reset();
  }
  SetCurvatureOfOwnMomentum(*track);
  rt->SetMass(my_mass);
  rt->SetDGeometry(geom);
  rt->SetEnergyLoss(fitter->CorrectsForEnergyLoss());
  rt->q = static_cast<float>(q);
  std::vector<const DFDCPseudo*> fdc;
  std::vector<const DCDCTrackHit*> cdc;
  src_track->GetT(fdc);
  src_track->GetT(cdc);
  SwimMeasured(*rt, *track, cdc, fdc, track->measured_end);
  track->rt = rt;
  for (const DFDCPseudo* hit : fdc)
    track->AddAssociatedObject(hit);
  for (const DCDCTrackHit* hit : cdc)
    track->AddAssociatedObject(hit);
  std::vector<const DTrackWireBased*> wirebased;
  src_track->GetT(wirebased);
  if (!wirebased.empty()) {
    track->AddAssociatedObject(wirebased.front());
    TakeStartTimesOfOwnTrajectory(*track, *src_track, *wirebased.front());
  }
  SetEnergyLoss(track);
  tracks_to_add.push_back(track);
}

// The tracking parameters of a hypothesis made from another's fit are that fit's, taken at
// the same point in the same direction: only the curvature follows the hypothesis' own charge
// and momentum. Left as the source's, a proton made from a kaon's fit of a stopping proton would
// carry the kaon's q/pt, 20-30% above its own, and a twin of the other charge q/pt of the wrong
// sign. Central parameters are (q/pt, phi, tan lambda, D, z), forward ones (x, y, tx, ty, q/p).
void DTrackTimeBased_factory::SetCurvatureOfOwnMomentum(DTrackTimeBased& track) {
  const DVector3 p = track.momentum();
  std::array<double, 5> state = track.TrackingStateVector();
  if (track.forwardParmFlag()) {
    if (!(p.Mag() > 0.0)) return;
    state[4] = track.charge() / p.Mag();
  } else {
    if (!(p.Perp() > 0.0)) return;
    state[0] = track.charge() / p.Perp();
  }
  track.setTrackingStateVector(state[0], state[1], state[2], state[3], state[4]);
}

int DTrackTimeBased_factory::GetThrownIndex(std::vector<const DMCThrown*>& locMCThrowns,
                                            const DKinematicData* kd, double& f) {
  return GetThrownIndex(locMCThrowns, track_hits::All<DCDCTrackHit>(kd),
                        track_hits::All<DFDCPseudo>(kd), f);
}

int DTrackTimeBased_factory::GetThrownIndex(const std::vector<const DMCThrown*>& locMCThrowns,
                                            const std::vector<const DCDCTrackHit*>& cdc,
                                            const std::vector<const DFDCPseudo*>& fdc, double& f) {
  const size_t locTotalNumHits = cdc.size() + fdc.size();
  if (locTotalNumHits == 0) {
    f = 0.0;
    return -1;
  }

  std::map<int, int> locHitMatches;
  for (const DMCThrown* thrown : locMCThrowns)
    if (std::fabs(thrown->charge()) > 0.9) locHitMatches[thrown->myid] = 0;
  const auto count = [&locHitMatches](int key) {
    auto it = locHitMatches.find(key);
    if (it != locHitMatches.end()) ++it->second;
  };
  for (const DCDCTrackHit* hit : cdc) {
    const DCDCHit* cdchit = nullptr;
    hit->GetSingle(cdchit, "DCDCHit");
    if (!cdchit) continue;
    std::vector<const DCDCHit*> truth;
    cdchit->Get(truth);
    if (truth.empty()) continue;
    count(truth.front()->itrack);
  }
  for (const DFDCPseudo* hit : fdc) {
    std::vector<const DMCTrackHit*> truth;
    hit->Get(truth);
    if (truth.empty() || !truth.front()->primary) continue;
    count(truth.front()->itrack);
  }

  int best_id = -1;
  int best_count = 0;
  for (const auto& [myid, matches] : locHitMatches) {
    if (matches > best_count) {
      best_count = matches;
      best_id = myid;
    }
  }
  f = double(best_count) / locTotalNumHits;
  if (DEBUG_HISTS) Fill(hitMatchFOM, f);
  return best_id;
}

double DTrackTimeBased_factory::GetTruthMatchingFOM(int, const DTrackTimeBased* track,
                                                    std::vector<const DMCThrown*> mcthrowns) {
  double f = 0.0;
  const int id = GetThrownIndex(mcthrowns, track, f);
  if (id <= 0 || f <= kMinMatchedFraction) return 0.0;
  // The generated particle of that identifier, wherever it stands in the list.
  const auto it = std::find_if(mcthrowns.begin(), mcthrowns.end(),
                               [id](const DMCThrown* t) { return t->myid == id; });
  if (it == mcthrowns.end()) return 0.0;
  const DMCThrown* thrown = *it;

  const DVector3 p = track->momentum();
  const DVector3 g = thrown->momentum();
  const double delta_pt_over_pt = (p.Perp() - g.Perp()) / g.Perp();
  const double delta_theta = 1000.0 * (p.Theta() - g.Theta());
  const double delta_phi = 1000.0 * WrapPhi(p.Phi() - g.Phi());
  const double chisq = std::pow(delta_pt_over_pt / kSigmaPtOverPt, 2) +
                       std::pow(delta_theta / kSigmaAngleMrad, 2) +
                       std::pow(delta_phi / kSigmaAngleMrad, 2);
  const bool match =
      std::fabs(track->mass() - thrown->mass()) < kMassMatch && track->charge() == thrown->charge();
  if (!match) return 0.0;
  const double probability = TMath::Prob(chisq, 3);
  if (DEBUG_HISTS) {
    Fill(fom_chi2_trk, track->chisq);
    Fill(chi2_trk_mom, chisq / 3.0, track->chisq / track->Ndof);
    Fill(fom, probability);
  }
  return probability;
}
