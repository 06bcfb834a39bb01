// Match methods of the default candidate factory for what the others leave: single-segment
// forward candidates joined with another forward piece (9, 10, through the swim-and-count test
// 11), and central hits that no candidate took (5, 6; the event driver calls neither).
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate_factory.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>

#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#define DTC_LOG std::cerr << __FILE__ << ":" << __LINE__ << " "

namespace {

/// Squared distance (cm^2) of two circle centres that belong to one track.
constexpr double kCentreMatchDist2 = 4.0;

double Tanl(const DVector3& p) {
  return std::tan(M_PI_2 - p.Theta());
}
double CloseProbability(double d2) {
  return std::isfinite(d2) ? TMath::Prob(d2, 1) : 0.0;
}

}  // namespace

bool DTrackCandidate_factory::MatchMethod9(unsigned int src_index, const DTrackCandidate* srccan,
                                           const DFDCSegment* segment,
                                           std::vector<const DTrackCandidate*>& cands,
                                           std::vector<int>& forward_matches) {
  return MatchSegmentsAfter(src_index, srccan, segment, cands, forward_matches, false);
}

bool DTrackCandidate_factory::MatchMethod10(unsigned int src_index, const DTrackCandidate* srccan,
                                            const DFDCSegment* segment,
                                            std::vector<const DTrackCandidate*>& cands,
                                            std::vector<int>& forward_matches) {
  return MatchSegmentsAfter(src_index, srccan, segment, cands, forward_matches, true);
}

/// Methods 9 (circles through the beam line, with the circle-centre test) and 10 (straight
/// circle fits, swims only).
bool DTrackCandidate_factory::MatchSegmentsAfter(unsigned int src_index,
                                                 const DTrackCandidate* srccan,
                                                 const DFDCSegment* segment,
                                                 std::vector<const DTrackCandidate*>& cands,
                                                 std::vector<int>& forward_matches, bool straight) {
  if (segment->hits.empty()) return false;
  const double q = srccan->charge();
  const unsigned int pack1 = segment->package;
  auto fit_circle = [straight](DHelicalFit& fit) {
    return straight ? fit.FitCircleStraightTrack() : fit.FitCircle();
  };
  DHelicalFit fit1;
  for (const DFDCPseudo* hit : segment->hits)
    fit1.AddHit(hit);
  fit_circle(fit1);
  fit1.h = static_cast<float>(q * FactorForSenseOfRotation);
  fit1.tanl = static_cast<float>(Tanl(srccan->momentum()));

  // The helix of fit1 at the segment's first pseudo-point; the walk starts there.
  const DFDCPseudo* first = segment->hits[0];
  const double z = first->wire->origin.Z();
  const double Bz = std::fabs(BzAt(first->xy.X(), first->xy.Y(), z));
  DVector3 mypos(first->xy.X(), first->xy.Y(), z);
  DVector3 mymom;
  GetPositionAndMomentum(z, fit1, Bz, mypos, mymom);

  for (size_t k = src_index + 1; k < forward_matches.size(); ++k) {
    if (forward_matches[k] != 0) continue;
    std::vector<const DFDCSegment*> partner_segments;
    cands[k]->GetT(partner_segments);
    if (partner_segments.empty() || partner_segments[0]->hits.empty()) continue;
    const DFDCSegment* partner = partner_segments[0];
    if (partner->package == pack1) continue;
    DHelicalFit fit2;
    for (const DFDCPseudo* hit : partner->hits)
      fit2.AddHit(hit);
    fit_circle(fit2);
    const double dx = fit1.x0 - fit2.x0;
    const double dy = fit1.y0 - fit2.y0;
    if (!straight && dx * dx + dy * dy < kCentreMatchDist2)
      return JoinSegments(src_index, static_cast<unsigned int>(k), srccan, segment, partner, fit1,
                          q, forward_matches);
    fit2.h = static_cast<float>(cands[k]->charge() * FactorForSenseOfRotation);
    fit2.tanl = static_cast<float>(Tanl(cands[k]->momentum()));
    if (MatchMethod11(q, mypos, mymom, fit2, segment, partner))
      return JoinSegments(src_index, static_cast<unsigned int>(k), srccan, segment, partner, fit1,
                          q, forward_matches);
  }
  return false;
}

bool DTrackCandidate_factory::JoinSegments(unsigned int src_index, unsigned int k,
                                           const DTrackCandidate* srccan,
                                           const DFDCSegment* segment, const DFDCSegment* partner,
                                           DHelicalFit& fit1, double q,
                                           std::vector<int>& forward_matches) {
  forward_matches[k] = 1;
  forward_matches[src_index] = 1;
  auto* can = new DTrackCandidate;
  double Bz_sum = 0.0;
  unsigned int n = 0;
  for (const DFDCPseudo* hit : segment->hits) {
    can->AddAssociatedObject(hit);
    Bz_sum += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
    ++n;
  }
  for (const DFDCPseudo* hit : partner->hits) {
    fit1.AddHit(hit);
    can->AddAssociatedObject(hit);
    Bz_sum += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
    ++n;
  }
  const double Bz_avg = std::fabs(Bz_sum) / n;
  DVector3 pos = srccan->position();
  DVector3 mom = srccan->momentum();
  can->Ndof = srccan->Ndof;
  can->chisq = srccan->chisq;
  double charge = q;
  if (fit1.FitCircleRiemann(fit1.r0) == NOERROR) {
    can->Ndof = fit1.ndof;
    can->chisq = fit1.chisq;
    fit1.FitLineRiemann();
    fit1.h = static_cast<float>(GetSenseOfRotation(fit1, partner->hits[0], srccan->position()));
    charge = fit1.h * FactorForSenseOfRotation;
    // The Riemann fit ordered the points by increasing z.
    const DHFHit_t* upstream = fit1.GetHits()[0];
    pos.SetXYZ(upstream->x, upstream->y, upstream->z);
    GetPositionAndMomentum(upstream->z - 1.0, fit1, Bz_avg, pos, mom);
  }
  can->setCharge(charge);
  can->setPosition(pos);
  can->setMomentum(mom);
  trackcandidates.push_back(can);
  return true;
}

bool DTrackCandidate_factory::MatchMethod11(double q, DVector3& mypos, DVector3& mymom,
                                            DHelicalFit& fit2, const DFDCSegment* segment1,
                                            const DFDCSegment* segment2) {
  const unsigned int pack1 = segment1->package;
  const unsigned int pack2 = segment2->package;
  if (pack1 > pack2 && mymom.Z() != 0.0) mymom = -mymom;
  // Forward tracks run downstream: a momentum pointing upstream is the track run backwards,
  // which the opposite charge describes. The state may come reversed from an earlier call.
  const double q_forward = mymom.Z() < 0.0 ? -q : q;
  const DFDCPseudo* first2 = segment2->hits[0];
  const double z2 = first2->wire->origin.Z();
  const double Bz = std::fabs(BzAt(first2->xy.X(), first2->xy.Y(), z2));
  DVector3 mypos2(first2->xy.X(), first2->xy.Y(), z2);
  DVector3 mymom2;
  GetPositionAndMomentum(z2, fit2, Bz, mypos2, mymom2);
  double q2 = fit2.h * FactorForSenseOfRotation;
  if (pack1 < pack2) {
    mymom2 = -mymom2;
    q2 = -q2;
  }

  auto count = [&](double charge, DVector3& pos, DVector3& mom, const DFDCSegment* target) {
    const DFDCPseudo* h1 = target->hits[0];
    stepper->SetCharge(charge);
    stepper->SwimToPlane(pos, mom, h1->wire->origin, DVector3(0.0, 0.0, 1.0), nullptr);
    int num_match = CloseProbability((h1->xy - pos.XYvector()).Mod2()) > 0.01 ? 1 : 0;
    for (size_t m = 1; m < target->hits.size(); ++m) {
      ProjectHelixToZ(target->hits[m]->wire->origin.Z(), charge, mom, pos);
      if (CloseProbability((target->hits[m]->xy - pos.XYvector()).Mod2()) > 0.01) ++num_match;
    }
    return num_match;
  };
  if (count(q_forward, mypos, mymom, segment2) > 2 && segment2->hits.size() >= 2) return true;
  if (segment1->hits.empty()) return false;
  return count(q2, mypos2, mymom2, segment1) > 2;
}

bool DTrackCandidate_factory::MatchMethod5(DTrackCandidate* can,
                                           const std::vector<const DCDCTrackHit*>& cdchits,
                                           std::vector<int>& forward_matches) {
  if (cdchits.empty()) return false;
  for (size_t k = 0; k < fdctrackcandidates.size(); ++k) {
    if (forward_matches[k] != 0) continue;
    const DTrackCandidate* fdccan = fdctrackcandidates[k];
    DVector3 pos = fdccan->position();
    DVector3 mom = fdccan->momentum();
    const double q = fdccan->charge();
    if (!MostHitsOnHelix(cdchits, q, pos, mom)) continue;
    const std::vector<const DFDCSegment*> segments = SortedSegments(fdccan);
    if (segments.empty() || segments[0]->hits.empty()) continue;
    const DFDCPseudo* first_fdc = segments[0]->hits[0];
    const DVector3& wire0 = cdchits[0]->wire->origin;
    if (wire0.X() * first_fdc->xy.X() < 0.0 && wire0.Y() * first_fdc->xy.Y() < 0.0) {
      if (DEBUG_LEVEL >= 2)
        DTC_LOG << "Skipping match of potential back-to-back tracks." << std::endl;
      continue;
    }

    forward_matches[k] = 1;
    if (DEBUG_LEVEL >= 1) DTC_LOG << "... matched to FDC candidate #" << k << std::endl;
    for (const DFDCSegment* segment : segments) {
      for (const DFDCPseudo* hit : segment->hits)
        can->AddAssociatedObject(hit);
    }
    DHelicalFit fit;
    double Bz = 0.0;
    if (DoRefit(fit, segments, cdchits, Bz) != NOERROR) return true;
    fit.tanl = static_cast<float>(Tanl(fdccan->momentum()));
    if (GetPositionAndMomentum(fit, Bz, wire0, pos, mom) == NOERROR) {
      const double ratio = (first_fdc->xy - pos.XYvector()).Mod() / (2.0 * fit.r0);
      const double s_perp = ratio < 1.0 ? 2.0 * fit.r0 * std::asin(ratio) : 2.0 * fit.r0 * M_PI_2;
      pos.SetZ(first_fdc->wire->origin.Z() - fit.tanl * s_perp);
      can->setCharge(fit.h * FactorForSenseOfRotation);
    }
    can->chisq = fit.chisq;
    can->Ndof = fit.ndof;
    can->setMomentum(mom);
    can->setPosition(pos);
    return true;
  }
  return false;
}

void DTrackCandidate_factory::MatchMethod6(DTrackCandidate* can,
                                           const std::vector<const DFDCSegment*>& segments,
                                           std::vector<unsigned int>& used_cdc_hits,
                                           unsigned int& num_unmatched_cdcs) {
  DVector3 pos = can->position();
  DVector3 mom = can->momentum();
  const double q = can->charge();
  if (used_cdc_hits.empty()) return;
  // A hit on the helix: chi-square probability above 0.5 (d^2 < 0.4549 cm^2).
  constexpr double kMinProbability = 0.5;
  constexpr double kNoBest = 1e6;

  int num_matched = 0;
  std::vector<int> axial_ids;
  int best_index = -1;
  double best_d2 = kNoBest;
  auto close_run = [&] {
    if (best_index < 0 || used_cdc_hits[static_cast<size_t>(best_index)] != 0) return;
    const DCDCTrackHit* hit = mycdchits[static_cast<size_t>(best_index)];
    ++num_matched;
    if (num_unmatched_cdcs > 0) --num_unmatched_cdcs;
    used_cdc_hits[static_cast<size_t>(best_index)] = 1;
    can->used_cdc_indexes.push_back(best_index);
    can->AddAssociatedObject(hit);
    if (!hit->is_stereo) axial_ids.push_back(best_index);
  };
  int previous_ring = -1;
  const size_t n_hits = std::min(used_cdc_hits.size(), mycdchits.size());
  for (size_t i = 0; i < n_hits; ++i) {
    const int ring = mycdchits[i]->wire->ring;
    if (ring != previous_ring) {
      close_run();
      best_index = -1;
      best_d2 = kNoBest;
      previous_ring = ring;
    }
    if (used_cdc_hits[i] != 0) continue;
    const double d2 = DocaToHelix(mycdchits[i], q, pos, mom);
    if (CloseProbability(d2) > kMinProbability && d2 < best_d2) {
      best_d2 = d2;
      best_index = static_cast<int>(i);
    }
  }
  close_run();
  if (num_matched == 0) return;

  double Bz_sum = 0.0;
  unsigned int n = 0;
  for (const DFDCSegment* segment : segments) {
    for (const DFDCPseudo* hit : segment->hits) {
      Bz_sum += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
      ++n;
    }
  }
  if (n == 0 || segments[0]->hits.empty()) return;
  const double Bz_avg = std::fabs(Bz_sum) / n;

  DHelicalFit fit;
  FitFromCandidate(fit, pos, mom, q, Bz_avg);
  UpdatePositionAndMomentum(can, segments[0]->hits[0], fit, Bz_avg,
                            axial_ids.empty() ? -1 : axial_ids[0]);
  if (DEBUG_LEVEL >= 1) DTC_LOG << "... matched stray CDC hits ..." << std::endl;
  std::cout << "... matched stray CDC hits ..." << std::endl;
}
