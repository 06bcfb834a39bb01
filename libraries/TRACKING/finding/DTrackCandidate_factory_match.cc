// Match methods of the default candidate factory that join a central and a forward candidate
// (1, 2, 3, 8), two forward candidates in disjoint packages (4), or a built candidate with the
// forward candidate of the next package downstream (7).
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate_factory.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <particleType.h>
#include <units.h>

#include <TH2F.h>
#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

#define DTC_LOG std::cerr << __FILE__ << ":" << __LINE__ << " "

namespace {

/// Variance (cm^2) of the target point in x and y.
constexpr double kTargetVariance = 0.0208;
/// Variance (cm^2) of an axial wire position in a refit.
constexpr double kAxialWireVariance = 0.213;
/// Variance (cm^2) of the wire points of the end-plate circle fit of method 8.
constexpr double kEndPlateWireVariance = 0.2;
/// Half length (cm) of a central straw beyond its centre: where a track leaves through the plate.
constexpr double kHalfStrawLength = 75.0;
/// Radius (cm) to which method 2 swims when its refit does not reach the reference circle.
constexpr double kFallbackRadius = 9.5;
/// Variance (cm^2) of a pseudo-point's distance from a track that IsCloseHit assumes.
constexpr double kCloseHitVariance = 1.0;
/// Central hits on a forward helix: more than kMinCloseHits, and more than kMinCloseFraction.
constexpr int kMinCloseHits = 2;
constexpr double kMinCloseFraction = 0.33;
/// pt (GeV/c) = kPtPerTeslaCm * |Bz| (T) * R (cm).
constexpr double kPtPerTeslaCm = k_pt_per_tesla_cm;

std::mutex gHistogramFillMutex;

double Tanl(const DVector3& p) {
  return std::tan(M_PI_2 - p.Theta());
}
unsigned int PackageOf(const DFDCPseudo* hit) {
  return static_cast<unsigned int>(hit->wire->layer - 1) / 6;
}
/// Chi-square probability of a squared distance in cm^2 for one degree of freedom; 0 for a
/// value that is not finite.
double CloseProbability(double d2) {
  return std::isfinite(d2) ? TMath::Prob(d2, 1) : 0.0;
}

/// True when the wire of the innermost central hit and the first forward hit lie on opposite
/// sides in x (x_back) or in y (y_back), for a track that turns by `turn` (rad) about its circle
/// from the one to the other. Only a track that turns by less than a quarter of a circle stays on
/// one side of the beam: one that turns further may well come back on the other side, and its
/// sides tell nothing.
void BackToBack(const DCDCTrackHit* cdchit, const DFDCPseudo* fdchit, double turn, bool& x_back,
                bool& y_back) {
  const bool turns_little = turn < M_PI_2;
  x_back = turns_little && cdchit->wire->origin.X() * fdchit->xy.X() < 0.0;
  y_back = turns_little && cdchit->wire->origin.Y() * fdchit->xy.Y() < 0.0;
}

}  // namespace

/// Turn (rad) of the candidate's helix about its circle between the planes z1 and z2 (cm):
/// |z2 - z1| / (R |tanl|), R = pt / (kPtPerTeslaCm |Bz|), Bz at the candidate's position; 0 without
/// a field.
double DTrackCandidate_factory::TurnBetween(const DTrackCandidate* can, double z1,
                                            double z2) const {
  const DVector3& p = can->momentum();
  const DVector3& x = can->position();
  const double Bz = std::fabs(BzAt(x.X(), x.Y(), x.Z()));
  const double turn_per_cm = kPtPerTeslaCm * Bz / (p.Perp() * std::fabs(Tanl(p)));
  const double turn = std::fabs(z2 - z1) * turn_per_cm;
  return std::isnan(turn) ? 0.0 : turn;
}

/// BackToBack of the innermost central hit and the first forward hit, for the turn of the
/// forward candidate's helix between their planes.
void DTrackCandidate_factory::BackToBackAlong(const DTrackCandidate* fdccan,
                                              const DCDCTrackHit* cdchit, const DFDCPseudo* fdchit,
                                              bool& x_back, bool& y_back) const {
  BackToBack(cdchit, fdchit,
             TurnBetween(fdccan, cdchit->wire->origin.Z(), fdchit->wire->origin.Z()), x_back,
             y_back);
}

/// The z of the s-perp rule, z = z_wire(hit) - tanl s_perp, for a track that may turn by more
/// than a quarter of a circle between pos and the forward hit by the forward candidate's helix.
/// The chord then tells the arc only up to its complement and whole circles: the arc is r0 times
/// the turn about the fit's centre from pos to the hit in the fit's sense of rotation, plus the
/// whole circles, each 2 pi r0 tanl of z, that bring z nearest to where a track from the target
/// passes pos, z_near = TARGET_Z + tanl s_perp(beam line to pos).
double DTrackCandidate_factory::ZFromArcNear(const DFDCPseudo* hit, const DVector3& pos,
                                             const DHelicalFit& fit, double tanl,
                                             const DTrackCandidate* forward) const {
  const double z_hit = hit->wire->origin.Z();
  const double ratio = pos.Perp() / (2.0 * fit.r0);
  const double s_from_beam = 2.0 * fit.r0 * (ratio < 1.0 ? std::asin(ratio) : M_PI_2);
  const double z_near = TARGET_Z + tanl * s_from_beam;
  if (TurnBetween(forward, z_near, z_hit) < M_PI_2 || fit.h == 0.0f || !std::isfinite(z_near))
    return ZFromArc(hit, pos, fit.r0, tanl);
  const DVector2 centre(fit.x0, fit.y0);
  const DVector2 from = pos.XYvector() - centre;
  const DVector2 to = hit->xy - centre;
  double turn = fit.h * std::atan2(from.X() * to.Y() - from.Y() * to.X(), from * to);
  if (turn < 0.0) turn += 2.0 * M_PI;
  const double z = z_hit - tanl * fit.r0 * turn;
  const double per_turn = 2.0 * M_PI * fit.r0 * tanl;
  if (!(per_turn > 0.0)) return z;
  return z - per_turn * std::max(0.0, std::round((z - z_near) / per_turn));
}

bool DTrackCandidate_factory::IsCloseHit(double d2) {
  return CloseProbability(d2) > 0.01;
}

bool DTrackCandidate_factory::MostHitsOnHelix(const std::vector<const DCDCTrackHit*>& cdchits,
                                              double q, const DVector3& pos, const DVector3& mom) {
  int num_close = 0;
  for (const DCDCTrackHit* hit : cdchits) {
    const double prob = CloseProbability(DocaToHelix(hit, q, pos, mom));
    if (prob > 0.01) ++num_close;
    if (DEBUG_LEVEL >= 2)
      DTC_LOG << "CDC s: " << hit->wire->straw << " r: " << hit->wire->ring << " prob: " << prob
              << std::endl;
  }
  return num_close > kMinCloseHits &&
         static_cast<double>(num_close) / cdchits.size() > kMinCloseFraction;
}

std::vector<const DFDCSegment*> DTrackCandidate_factory::SortedSegments(
    const DTrackCandidate* can) const {
  std::vector<const DFDCSegment*> segments;
  can->GetT(segments);
  std::sort(segments.begin(), segments.end(), SegmentSortByLayerincreasing);
  return segments;
}

std::vector<const DCDCTrackHit*> DTrackCandidate_factory::SortedCDCHits(
    const DTrackCandidate* can) const {
  std::vector<const DCDCTrackHit*> hits;
  can->GetT(hits);
  std::sort(hits.begin(), hits.end(), CDCHitSortByLayerincreasing);
  return hits;
}

void DTrackCandidate_factory::AttachCDCHits(DTrackCandidate* can, const DTrackCandidate* cdccan,
                                            const std::vector<const DCDCTrackHit*>& hits,
                                            std::vector<unsigned int>& used_cdc_hits) const {
  for (size_t m = 0; m < hits.size(); ++m) {
    can->AddAssociatedObject(hits[m]);
    if (m < cdccan->used_cdc_indexes.size()) {
      const int index = cdccan->used_cdc_indexes[m];
      if (index >= 0 && static_cast<size_t>(index) < used_cdc_hits.size())
        used_cdc_hits[static_cast<size_t>(index)] = 1;
    }
  }
}

DTrackCandidate* DTrackCandidate_factory::MergedCandidate(
    const DTrackCandidate* cdccan, const std::vector<const DFDCSegment*>& segments,
    const std::vector<const DCDCTrackHit*>& cdchits,
    std::vector<unsigned int>& used_cdc_hits) const {
  auto* can = new DTrackCandidate;
  can->used_cdc_indexes = cdccan->used_cdc_indexes;
  for (const DFDCSegment* segment : segments) {
    for (const DFDCPseudo* hit : segment->hits)
      can->AddAssociatedObject(hit);
  }
  AttachCDCHits(can, cdccan, cdchits, used_cdc_hits);
  return can;
}

bool DTrackCandidate_factory::MatchMethod1(const DTrackCandidate* fdccan,
                                           std::vector<unsigned int>& cdc_forward_ids,
                                           std::vector<DVector3>& cdc_endplate_projections,
                                           std::vector<unsigned int>& used_cdc_hits) {
  const DVector3 p_f = fdccan->momentum();
  DVector3 projected = fdccan->position();
  ProjectHelixToZ(cdc_endplate.Z(), fdccan->charge(), p_f, projected);

  double best = 1000.0;
  size_t best_entry = 0;
  double p_c = 0.0;
  double r_projected = 0.0;
  for (size_t n = 0; n < cdc_forward_ids.size(); ++n) {
    const double d = (cdc_endplate_projections[n] - projected).Mag();
    if (d < best) {
      best = d;
      best_entry = n;
      p_c = cdctrackcandidates[cdc_forward_ids[n]]->momentum().Mag();
      r_projected = projected.Perp();
    }
  }
  if (DEBUG_HISTS && match_dist && match_dist_vs_p) {
    std::lock_guard<std::mutex> guard(gHistogramFillMutex);
    match_dist->Fill(r_projected, best);
    match_dist_vs_p->Fill(p_f.Mag(), best);
  }
  // Window (cm): 1.75 / min(p_c, p_f) + 3.25, momenta in GeV/c, and never 10 cm or more.
  if (!(best < 10.0) || !(best < 1.75 / std::min(p_c, p_f.Mag()) + 3.25)) return false;

  std::vector<const DFDCSegment*> segments;
  fdccan->GetT(segments);
  if (segments.size() >= 2 && p_f.Mag() < 0.3 && p_f.Theta() < 5.0 * M_PI / 180.0) return false;
  std::sort(segments.begin(), segments.end(), SegmentSortByLayerincreasing);
  const unsigned int cdc_index = cdc_forward_ids[best_entry];
  const DTrackCandidate* cdccan = cdctrackcandidates[cdc_index];
  const std::vector<const DCDCTrackHit*> cdchits = SortedCDCHits(cdccan);
  if (cdchits.empty() || segments.empty() || segments[0]->hits.empty()) return false;
  const DFDCPseudo* first_fdc = segments[0]->hits[0];

  bool x_back, y_back;
  BackToBackAlong(fdccan, cdchits[0], first_fdc, x_back, y_back);
  if (x_back || y_back) {
    if (DEBUG_LEVEL >= 2)
      DTC_LOG << "Skipping match of potential back-to-back tracks." << std::endl;
    return false;
  }

  DHelicalFit fit;
  double Bz = 0.0;
  if (DoRefit(fit, segments, cdchits, Bz) != NOERROR) return false;
  const float tanl = static_cast<float>(Tanl(p_f));
  // The line is not refitted: the forward candidate's dip goes into the fit, so that the
  // merged momentum keeps its z component.
  fit.tanl = tanl;
  DVector3 pos, mom;
  if (GetPositionAndMomentum(fit, Bz, cdchits[0]->wire->origin, pos, mom) != NOERROR) return false;
  pos.SetZ(ZFromArcNear(first_fdc, pos, fit, tanl, fdccan));

  DTrackCandidate* can = MergedCandidate(cdccan, segments, cdchits, used_cdc_hits);
  can->chisq = fit.chisq;
  can->Ndof = fit.ndof;
  can->setCharge(fit.h * FactorForSenseOfRotation);
  can->setMomentum(mom);
  can->setPosition(pos);
  trackcandidates.push_back(can);

  cdc_forward_ids.erase(cdc_forward_ids.begin() + static_cast<long>(best_entry));
  cdc_endplate_projections.erase(cdc_endplate_projections.begin() + static_cast<long>(best_entry));
  if (DEBUG_LEVEL >= 1) DTC_LOG << ".. matched to CDC candidate #" << cdc_index << std::endl;
  return true;
}

bool DTrackCandidate_factory::MatchMethod2(const DTrackCandidate* fdccan,
                                           std::vector<unsigned int>& cdc_forward_ids,
                                           std::vector<DVector3>& cdc_endplate_projections,
                                           std::vector<unsigned int>& used_cdc_hits) {
  if (cdc_forward_ids.empty()) return false;
  for (size_t n = 0; n < cdc_forward_ids.size(); ++n) {
    const unsigned int cdc_index = cdc_forward_ids[n];
    const DTrackCandidate* cdccan = cdctrackcandidates[cdc_index];
    const std::vector<const DCDCTrackHit*> cdchits = SortedCDCHits(cdccan);
    DVector3 pos = fdccan->position();
    DVector3 mom = fdccan->momentum();
    const double q = fdccan->charge();

    // The forward candidate starts at the first forward plane, downstream of the central
    // chamber in which the helix is walked back to each wire: it is first carried back along its
    // helix to the end plate.
    DVector3 pos_plate = pos, mom_plate = mom;
    if (pos_plate.Z() > cdc_endplate.Z())
      MoveAlongHelixToZ(cdc_endplate.Z(), q, pos_plate, mom_plate);
    if (!MostHitsOnHelix(cdchits, q, pos_plate, mom_plate)) continue;

    const std::vector<const DFDCSegment*> segments = SortedSegments(fdccan);
    if (segments.empty() || segments[0]->hits.empty()) continue;
    const DFDCPseudo* first_fdc = segments[0]->hits[0];
    bool x_back, y_back;
    BackToBackAlong(fdccan, cdchits[0], first_fdc, x_back, y_back);
    if (x_back && y_back) {
      if (DEBUG_LEVEL >= 2)
        DTC_LOG << "Skipping match of potential back-to-back tracks." << std::endl;
      continue;
    }

    DTrackCandidate* can = MergedCandidate(cdccan, segments, cdchits, used_cdc_hits);
    can->setCharge(q);
    DHelicalFit fit;
    double Bz = 0.0;
    if (DoRefit(fit, segments, cdchits, Bz) != NOERROR) {
      can->chisq = fdccan->chisq;
      can->Ndof = fdccan->Ndof;
      can->setMomentum(fdccan->momentum());
      can->setPosition(fdccan->position());
    } else {
      const float tanl = static_cast<float>(Tanl(fdccan->momentum()));
      fit.tanl = tanl;  // the dip of the forward candidate; see method 1
      if (GetPositionAndMomentum(fit, Bz, cdchits[0]->wire->origin, pos, mom) == NOERROR) {
        pos.SetZ(ZFromArcNear(first_fdc, pos, fit, tanl, fdccan));
        can->setCharge(fit.h * FactorForSenseOfRotation);
      } else {
        stepper->SetCharge(q);
        stepper->SwimToRadius(pos, mom, kFallbackRadius, nullptr);
      }
      can->chisq = fit.chisq;
      can->Ndof = fit.ndof;
      can->setMomentum(mom);
      can->setPosition(pos);
    }
    trackcandidates.push_back(can);
    cdc_forward_ids.erase(cdc_forward_ids.begin() + static_cast<long>(n));
    cdc_endplate_projections.erase(cdc_endplate_projections.begin() + static_cast<long>(n));
    if (DEBUG_LEVEL >= 1) DTC_LOG << ".. matched to CDC candidate #" << cdc_index << std::endl;
    return true;
  }
  return false;
}

bool DTrackCandidate_factory::SwimCentralThroughForward(const DTrackCandidate* cdccan) {
  // Scattering alone widens the covariance: the candidate's own parameters are not varied.
  DMatrixDSym no_spread(7);
  central_swim->Swim(cdccan->position(), cdccan->momentum(), cdccan->charge(), &no_spread);
  return central_swim->Nswim_steps > 1;
}

// A pion of 0.3 GeV/c at 30 degrees in 1.5 T leaves the central chamber through the end plate
// beyond the radius of the first forward packages and may meet the last two with up to 40% less
// pt, lost in the matter between: its circle there is no longer the central one. The crossing and
// the circle are therefore taken where the swim, which loses the mean energy of the matter
// crossed, reaches the point's plane, and each distance is judged against the point's variance of
// IsCloseHit widened by the scattering up to there along the distance.
bool DTrackCandidate_factory::OnSwumCentralTrack(const DFDCPseudo* hit, double q) {
  const DVector3 plane(0.0, 0.0, hit->wire->origin.Z());
  const DVector3 normal(0.0, 0.0, 1.0);
  DVector3 pos, mom;
  if (central_swim->GetIntersectionWithPlane(plane, normal, pos, mom) != NOERROR) return false;
  DMatrixRC<3, 3> scatter;
  if (!central_swim->GetPlaneCrossingCovariance(plane, normal, scatter))
    scatter = DMatrixRC<3, 3>();
  // IsCloseHit's test of a squared distance d2 (cm^2) along the unit vector u, its variance
  // widened by the scattering's along u.
  auto close_along = [&scatter](double d2, const DVector2& u) {
    const double along = u.X() * u.X() * scatter(0, 0) + 2.0 * u.X() * u.Y() * scatter(0, 1) +
                         u.Y() * u.Y() * scatter(1, 1);
    return IsCloseHit(d2 * kCloseHitVariance / (kCloseHitVariance + std::max(0.0, along)));
  };
  const DVector2 to_hit = hit->xy - pos.XYvector();
  const double d = to_hit.Mod();
  if (d > 0.0 && close_along(d * d, to_hit / d)) return true;
  // Near the circle across the beam: the circle holds also where the central candidate's dip is
  // poorly known, as for tracks that leave the chamber through its end plate after few stereo
  // straws.
  const DVector2 centre = CircleCentre(q, pos, mom);
  const DVector2 from_centre = hit->xy - centre;
  const double r_hit = from_centre.Mod();
  if (!(r_hit > 0.0)) return false;
  const double off_circle = r_hit - (pos.XYvector() - centre).Mod();
  return close_along(off_circle * off_circle, from_centre / r_hit);
}

bool DTrackCandidate_factory::SegmentsOnSwumTrack(const std::vector<const DFDCSegment*>& segments,
                                                  double q) {
  int found = 0;
  int tried = 0;
  for (const DFDCSegment* segment : segments) {
    for (auto hit = segment->hits.rbegin(); hit != segment->hits.rend(); ++hit) {
      ++tried;
      if (OnSwumCentralTrack(*hit, q)) ++found;
    }
    if (found > kMinCloseHits ||
        (found > 0 && static_cast<double>(found) / tried > kMinCloseFraction))
      return true;
  }
  return false;
}

// A slow track whose circle reaches past the forward chambers' active radius leaves them after
// one package and may come back into a later one, having lost in the frames outside that radius
// a share of its momentum that its mass sets (a kaon of 0.5 GeV/c at 20 degrees in 2 T up to two
// thirds of its pt): its later piece no longer lies on the helix of the earlier one, which the
// forward finder and the swims without matter above compare it with. The piece is the track's
// when its points lie on the track swum on from the candidate through that matter, with the mean
// loss of a pion, a kaon or a proton, within the widening of the scattering there.
//
// A kaon of 0.3 GeV/c at 20 degrees that keeps to the active area comes into the very next
// package 4 to 55 cm (20 cm at the median) from the candidate's helix, and 11 to 20 cm at the
// median from the crossing of its swim through the matter, whose dip and pt the first packages
// and the few straws of so slow a track set poorly; the swum circle passes its points within 1
// to 6 cm at the median. In that package the test of the swum track alone also takes the pieces
// of other tracks of the event, as the second pion of an omega's decay that crosses the same
// package: those that curve the other way from the candidate's, which a piece of the same track
// cannot do.
bool DTrackCandidate_factory::LaterPieceOf(const DTrackCandidate* built,
                                           const DTrackCandidate* forward,
                                           const std::vector<const DFDCSegment*>& piece) {
  std::vector<const DCDCTrackHit*> straws;
  std::vector<const DFDCPseudo*> points;
  built->GetT(straws);
  built->GetT(points);
  if (straws.empty() || points.empty()) return false;
  unsigned int last_package = 0;
  for (const DFDCPseudo* point : points)
    last_package = std::max(last_package, PackageOf(point));
  // A track inside the active area leaves points in every package it crosses: a package between
  // without any is where it was outside, in the frames.
  const unsigned int first_package = piece.front()->package;
  if (first_package <= last_package) return false;
  if (first_package == last_package + 1 && forward->charge() != built->charge()) return false;

  bool on_track = false;
  for (Particle_t species : {PiPlus, KPlus, Proton}) {
    central_swim->SetMass(ParticleMass(species));
    if (SwimCentralThroughForward(built) && SegmentsOnSwumTrack(piece, built->charge())) {
      on_track = true;
      break;
    }
  }
  central_swim->SetMass(ParticleMass(PiPlus));
  return on_track;
}

void DTrackCandidate_factory::DropLaterPieces(std::vector<int>& forward_matches,
                                              int& num_fdc_cands_remaining, size_t min_segments) {
  for (size_t k = 0; k < fdctrackcandidates.size(); ++k) {
    if (num_fdc_cands_remaining <= 0) return;
    if (forward_matches[k] != 0) continue;
    const std::vector<const DFDCSegment*> piece = SortedSegments(fdctrackcandidates[k]);
    if (piece.size() < min_segments || piece.empty() || piece.front()->hits.empty()) continue;
    const bool later_piece = std::any_of(trackcandidates.begin(), trackcandidates.end(),
                                         [&](const DTrackCandidate* built) {
                                           return LaterPieceOf(built, fdctrackcandidates[k], piece);
                                         });
    if (!later_piece) continue;
    forward_matches[k] = 1;
    --num_fdc_cands_remaining;
  }
}

bool DTrackCandidate_factory::SwumTrackKeepsCircle(const DTrackCandidate* cdccan, double z) {
  DVector3 pos, mom;
  if (central_swim->GetIntersectionWithPlane(DVector3(0.0, 0.0, z), DVector3(0.0, 0.0, 1.0), pos,
                                             mom) != NOERROR)
    return false;
  const DVector2 centre = CircleCentre(cdccan->charge(), cdccan->position(), cdccan->momentum());
  const double radius = (cdccan->position().XYvector() - centre).Mod();
  const double off_circle = (pos.XYvector() - centre).Mod() - radius;
  return IsCloseHit(off_circle * off_circle);
}

bool DTrackCandidate_factory::MatchMethod3(const DTrackCandidate* cdccan,
                                           std::vector<int>& forward_matches,
                                           std::vector<unsigned int>& used_cdc_hits) {
  const std::vector<const DCDCTrackHit*> cdchits = SortedCDCHits(cdccan);
  if (cdchits.empty()) return false;
  bool swum = false, tried_swim = false;
  for (size_t k = 0; k < fdctrackcandidates.size(); ++k) {
    if (forward_matches[k] != 0) continue;
    const DTrackCandidate* fdccan = fdctrackcandidates[k];
    if (!(fdccan->momentum().Mag() / cdccan->momentum().Mag() > 0.5)) continue;
    if (!tried_swim) {
      swum = SwimCentralThroughForward(cdccan);
      tried_swim = true;
    }
    const std::vector<const DFDCSegment*> segments = SortedSegments(fdccan);
    if (segments.empty() || segments[0]->hits.empty()) continue;
    const DFDCPseudo* first_fdc = segments[0]->hits[0];
    bool x_back, y_back;
    BackToBackAlong(fdccan, cdchits[0], first_fdc, x_back, y_back);
    if (x_back && y_back) {
      if (DEBUG_LEVEL >= 2)
        DTC_LOG << "Skipping match of potential back-to-back tracks." << std::endl;
      continue;
    }

    if (!swum) continue;
    const DVector3 mom_c = cdccan->momentum();
    DVector3 pos = cdccan->position();
    const double q = cdccan->charge();
    if (!SegmentsOnSwumTrack(segments, q)) continue;

    DTrackCandidate* can = MergedCandidate(cdccan, segments, cdchits, used_cdc_hits);
    can->setCharge(q);
    forward_matches[k] = 1;
    DHelicalFit fit;
    double Bz = 0.0;
    // One circle through the straws and the points holds only while the matter between them
    // leaves the track on its central circle; else the central candidate's state stands.
    const DFDCPseudo* last_fdc = segments.back()->hits.back();
    if (!SwumTrackKeepsCircle(cdccan, last_fdc->wire->origin.Z()) ||
        DoRefit(fit, segments, cdchits, Bz) != NOERROR) {
      can->chisq = cdccan->chisq;
      can->Ndof = cdccan->Ndof;
      can->setMomentum(cdccan->momentum());
      can->setPosition(cdccan->position());
    } else {
      const float tanl = static_cast<float>(Tanl(fdccan->momentum()));
      fit.FitLineRiemann();
      fit.FindSenseOfRotation();
      can->setCharge(fit.h * FactorForSenseOfRotation);
      DVector3 mom = mom_c;
      if (GetPositionAndMomentum(fit, Bz, cdchits[0]->wire->origin, pos, mom) == NOERROR) {
        pos.SetZ(ZFromArcNear(first_fdc, pos, fit, tanl, fdccan));
      } else {
        mom = fdccan->momentum();
        pos = fdccan->position();
      }
      can->chisq = fit.chisq;
      can->Ndof = fit.ndof;
      can->setMomentum(mom);
      can->setPosition(pos);
    }
    trackcandidates.push_back(can);
    return true;
  }
  return false;
}

bool DTrackCandidate_factory::PartnerTest(double q, DVector3 x, DVector3 p,
                                          const std::vector<const DFDCSegment*>& partner_segments,
                                          DVector3* swum_pos, DVector3* swum_mom) {
  if (partner_segments.empty() || partner_segments[0]->hits.empty()) return false;
  const std::vector<const DFDCPseudo*>& hits = partner_segments[0]->hits;
  const DFDCPseudo* h1 = hits[0];
  stepper->SetCharge(q);
  stepper->SwimToPlane(x, p, h1->wire->origin, DVector3(0.0, 0.0, 1.0), nullptr);
  if (swum_pos) *swum_pos = x;
  if (swum_mom) *swum_mom = p;
  int num_match = IsCloseHit((h1->xy - x.XYvector()).Mod2()) ? 1 : 0;
  for (size_t m = 1; m < hits.size(); ++m) {
    ProjectHelixToZ(hits[m]->wire->origin.Z(), q, p, x);
    if (IsCloseHit((hits[m]->xy - x.XYvector()).Mod2())) ++num_match;
  }
  return num_match > 2;
}

bool DTrackCandidate_factory::MatchMethod4(const DTrackCandidate* srccan,
                                           std::vector<int>& forward_matches,
                                           int& num_fdc_cands_remaining) {
  std::vector<const DFDCSegment*> src_segments;
  srccan->GetT(src_segments);
  if (src_segments.size() == 1) return false;
  std::sort(src_segments.begin(), src_segments.end(), SegmentSortByLayerincreasing);
  if (DEBUG_LEVEL >= 1) DTC_LOG << "Attempting matching method #4..." << std::endl;
  if (src_segments.empty()) return false;
  const unsigned int pack1_first = src_segments.front()->package;
  const unsigned int pack1_last = src_segments.back()->package;

  if (fdctrackcandidates.empty() || num_fdc_cands_remaining == 0) return false;
  for (size_t k = 0; k < fdctrackcandidates.size(); ++k) {
    if (num_fdc_cands_remaining == 0) break;
    if (forward_matches[k] != 0) continue;
    const DTrackCandidate* partner = fdctrackcandidates[k];
    if (partner == srccan) continue;
    const std::vector<const DFDCSegment*> segments = SortedSegments(partner);
    if (segments.empty() || segments[0]->hits.empty()) continue;
    const unsigned int pack2_first = segments.front()->package;
    const unsigned int pack2_last = segments.back()->package;
    const bool upstream = pack2_last < pack1_first;
    if (!upstream && !(pack1_last < pack2_first)) continue;

    // Swimming upstream runs the track backwards: reversed momentum and opposite charge.
    const double q_swim = upstream ? -srccan->charge() : srccan->charge();
    const DVector3 p_start = upstream ? -srccan->momentum() : srccan->momentum();
    if (!PartnerTest(q_swim, srccan->position(), p_start, segments, nullptr, nullptr)) continue;

    DHelicalFit fit;
    auto* can = new DTrackCandidate;
    fit.AddHitXYZ(0.0f, 0.0f, static_cast<float>(TARGET_Z), kTargetVariance, kTargetVariance, 0.0f,
                  true);
    double Bz_sum = 0.0;
    unsigned int n = 0;
    using SegmentList = std::vector<const DFDCSegment*>;
    for (const SegmentList* list :
         std::initializer_list<const SegmentList*>{&src_segments, &segments}) {
      for (const DFDCSegment* segment : *list) {
        for (const DFDCPseudo* hit : segment->hits) {
          fit.AddHit(hit);
          can->AddAssociatedObject(hit);
          Bz_sum += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
          ++n;
        }
      }
    }
    if (fit.FitCircleRiemann(static_cast<float>(segments[0]->rc)) != NOERROR) {
      delete can;
      continue;
    }
    forward_matches[k] = 1;
    const double Bz = std::fabs(Bz_sum) / n;
    fit.tanl = static_cast<float>(Tanl(partner->momentum()));
    fit.z_vertex = static_cast<float>(srccan->position().Z());
    fit.FitLineRiemann();
    fit.h = static_cast<float>(GetSenseOfRotation(fit, segments[0]->hits[0], srccan->position()));
    can->setCharge(fit.h * FactorForSenseOfRotation);
    const DHFHit_t* first = fit.GetHits()[0];
    DVector3 pos(first->x, first->y, first->z);
    DVector3 mom;
    GetPositionAndMomentum(first->z - 1.0, fit, Bz, pos, mom);
    can->setPosition(pos);
    can->setMomentum(mom);
    can->chisq = fit.chisq;
    can->Ndof = fit.ndof;
    trackcandidates.push_back(can);
    --num_fdc_cands_remaining;
    if (DEBUG_LEVEL >= 1) DTC_LOG << "Found a match using method #4" << std::endl;
    return true;
  }
  return false;
}

bool DTrackCandidate_factory::MatchMethod7(DTrackCandidate* srccan,
                                           std::vector<int>& forward_matches,
                                           int& num_fdc_cands_remaining) {
  return ExtendDownstream(srccan, forward_matches, num_fdc_cands_remaining, 1);
}

bool DTrackCandidate_factory::ExtendDownstream(DTrackCandidate* srccan,
                                               std::vector<int>& forward_matches,
                                               int& num_fdc_cands_remaining, size_t min_segments) {
  if (DEBUG_LEVEL >= 1) DTC_LOG << "Attempting matching method #7..." << std::endl;
  std::vector<const DFDCPseudo*> fdchits;
  srccan->GetT(fdchits);
  std::sort(fdchits.begin(), fdchits.end(), FDCHitSortByLayerincreasing);
  if (fdchits.empty()) return false;
  const unsigned int pack1_last = PackageOf(fdchits.back());

  if (fdctrackcandidates.empty() || num_fdc_cands_remaining == 0) return false;
  for (size_t k = 0; k < fdctrackcandidates.size(); ++k) {
    if (num_fdc_cands_remaining == 0) break;
    if (forward_matches[k] != 0) continue;
    const DTrackCandidate* partner = fdctrackcandidates[k];
    const std::vector<const DFDCSegment*> segments = SortedSegments(partner);
    if (segments.size() < min_segments || segments.empty() ||
        segments[0]->package != pack1_last + 1)
      continue;
    DVector3 pos, mom;
    if (!PartnerTest(srccan->charge(), srccan->position(), srccan->momentum(), segments, &pos,
                     &mom))
      continue;

    forward_matches[k] = 1;
    --num_fdc_cands_remaining;
    DHelicalFit fit;
    double Bz_sum = 0.0;
    unsigned int n = 0;
    std::vector<const DCDCTrackHit*> cdchits;
    srccan->GetT(cdchits);
    std::vector<const DCDCTrackHit*> axial;
    for (const DCDCTrackHit* hit : cdchits) {
      if (hit->is_stereo) continue;
      const DVector3& origin = hit->wire->origin;
      fit.AddHitXYZ(origin.X(), origin.Y(), origin.Z(), kAxialWireVariance, kAxialWireVariance,
                    0.0f, true);
      Bz_sum += BzAt(origin.X(), origin.Y(), origin.Z());
      ++n;
      axial.push_back(hit);
    }
    const DFDCPseudo* s = segments[0]->hits[0];
    for (const DFDCPseudo* hit : fdchits) {
      fit.AddHit(hit);
      Bz_sum += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
      ++n;
      if (hit->wire->origin.Z() < s->wire->origin.Z()) s = hit;
    }
    for (const DFDCSegment* segment : segments) {
      for (const DFDCPseudo* hit : segment->hits) {
        fit.AddHit(hit);
        srccan->AddAssociatedObject(hit);
        Bz_sum += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
        ++n;
      }
    }
    const double Bz = std::fabs(Bz_sum) / n;
    const double pt = srccan->momentum().Perp();
    if (fit.FitCircleRiemann(static_cast<float>(pt / (kPtPerTeslaCm * Bz))) == NOERROR) {
      const float tanl = static_cast<float>(Tanl(srccan->momentum()));
      // The candidate's dip and sense go into the fit: the circle fit sets neither, and the
      // momentum would otherwise lose its z component and may turn the wrong way.
      fit.tanl = tanl;
      fit.h = static_cast<float>(srccan->charge() * FactorForSenseOfRotation);
      if (cdchits.empty()) {
        const DHFHit_t* first = fit.GetHits()[0];
        pos.SetXYZ(first->x, first->y, first->z);
        GetPositionAndMomentum(first->z - 1.0, fit, Bz, pos, mom);
      } else {
        DVector3 crossing, crossing_mom;
        if (GetPositionAndMomentum(fit, Bz, cdchits[0]->wire->origin, crossing, crossing_mom) ==
            NOERROR) {
          crossing.SetZ(ZFromArcNear(s, crossing, fit, tanl, partner));
          pos = crossing;
          mom = crossing_mom;
        }
      }
      srccan->chisq = fit.chisq;
      srccan->Ndof = fit.ndof;
      srccan->setMomentum(mom);
      srccan->setPosition(pos);
    }
    if (DEBUG_LEVEL >= 1) DTC_LOG << "Found a match using method #7" << std::endl;
    return true;
  }
  return false;
}

bool DTrackCandidate_factory::MatchMethod8(const DTrackCandidate* cdccan,
                                           std::vector<int>& forward_matches,
                                           std::vector<unsigned int>& used_cdc_hits) {
  const std::vector<const DCDCTrackHit*> cdchits = SortedCDCHits(cdccan);
  if (cdchits.empty()) return false;
  const DCDCTrackHit* outermost = cdchits.back();
  if (!(outermost->is_stereo && outermost->wire->ring <= 12)) return false;

  // The circle through the axial wires and the point where the outermost stereo straw ends.
  DHelicalFit central;
  const DVector3& u = outermost->wire->udir;
  const DVector3 W = outermost->wire->origin + u * (kHalfStrawLength / u.Z());
  central.AddHitXYZ(W.X(), W.Y(), W.Z(), kEndPlateWireVariance, kEndPlateWireVariance, 0.0f, true);
  double Bz_sum = BzAt(W.X(), W.Y(), W.Z());
  unsigned int n = 1;
  for (const DCDCTrackHit* hit : cdchits) {
    if (hit->is_stereo) continue;
    const DVector3& origin = hit->wire->origin;
    central.AddHitXYZ(origin.X(), origin.Y(), origin.Z(), kEndPlateWireVariance,
                      kEndPlateWireVariance, 0.0f, true);
    Bz_sum += BzAt(origin.X(), origin.Y(), origin.Z());
    ++n;
  }
  const double Bz_avg = std::fabs(Bz_sum) / n;
  central.FitCircle();
  // tan(lambda) = (z_W - z_target) / s_W, s_W the arc from the beam line to W.
  const double s_W = 2.0 * central.r0 * std::asin(W.Perp() / (2.0 * central.r0));
  const double tanl = (W.Z() - TARGET_Z) / s_W;
  central.tanl = static_cast<float>(tanl);
  central.GuessChargeFromCircleFit();
  const double q = central.h * FactorForSenseOfRotation;

  DVector3 pos0, mom0;
  if (GetPositionAndMomentum(central, Bz_avg, cdchits[0]->wire->origin, pos0, mom0) != NOERROR)
    return false;
  {
    const double ratio = (W - pos0).Perp() / (2.0 * central.r0);
    const double s_perp = ratio < 1.0 ? 2.0 * central.r0 * std::asin(ratio) : central.r0 * M_PI;
    pos0.SetZ(W.Z() - tanl * s_perp);
  }

  for (size_t k = 0; k < fdctrackcandidates.size(); ++k) {
    if (forward_matches[k] != 0) continue;
    const DTrackCandidate* partner = fdctrackcandidates[k];
    const std::vector<const DFDCSegment*> segments = SortedSegments(partner);
    DVector3 pos, mom;
    if (!PartnerTest(q, pos0, mom0, segments, &pos, &mom)) continue;

    DHelicalFit fit = central;
    fit.PruneHit(0);
    double Bz_fdc = 0.0;
    unsigned int n_fdc = 0;
    for (const DFDCSegment* segment : segments) {
      for (const DFDCPseudo* hit : segment->hits) {
        fit.AddHit(hit);
        Bz_fdc += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
        ++n_fdc;
      }
    }
    fit.AddHitXYZ(0.0f, 0.0f, static_cast<float>(TARGET_Z), kTargetVariance, kTargetVariance, 0.0f,
                  true);
    if (fit.FitCircleRiemann(static_cast<float>(segments[0]->rc)) != NOERROR) continue;
    const float tanl_f = static_cast<float>(Tanl(partner->momentum()));
    fit.tanl = tanl_f;
    const double Bz = 0.5 * (std::fabs(Bz_fdc) / n_fdc + Bz_avg);
    if (GetPositionAndMomentum(fit, Bz, cdchits[0]->wire->origin, pos, mom) != NOERROR) continue;
    pos.SetZ(ZFromArcNear(segments[0]->hits[0], pos, fit, tanl_f, partner));

    forward_matches[k] = 1;
    auto* can = new DTrackCandidate;
    can->setCharge(q);
    can->setMomentum(mom);
    can->setPosition(pos);
    can->chisq = fit.chisq;
    can->Ndof = fit.ndof;
    for (const DFDCSegment* segment : segments) {
      for (const DFDCPseudo* hit : segment->hits)
        can->AddAssociatedObject(hit);
    }
    AttachCDCHits(can, cdccan, cdchits, used_cdc_hits);
    trackcandidates.push_back(can);
    if (DEBUG_LEVEL >= 1) DTC_LOG << "Matched using Method #8" << std::endl;
    return true;
  }
  return false;
}
