#include <TRACKING/finding/DTrackCandidate_factory_FDCCathodes.h>

#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TRACKING/finding/DFinderServices.h>
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DHoughFind.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <TH2F.h>
#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

/// pt (GeV/c) = kPtPerTeslaCm * |Bz| (T) * R (cm).
constexpr double kPtPerTeslaCm = k_pt_per_tesla_cm;
/// z (cm) on the axis where the field's direction is probed.
constexpr double kFieldProbeZ = 65.0;
/// x and y variance (cm^2) of the beam-line point of a chain fit.
constexpr double kBeamLineVariance = 0.0208;
/// Chains and single segments that stay within this radius (cm) are refitted with a fixed vertex.
constexpr double kFixedVertexRadius = 10.0;
/// A chain or single candidate starts this far (cm) upstream of its most upstream hit.
constexpr double kUpstreamStep = 1.0;
/// Squared distance (cm^2) of two circle centres that continue one track.
constexpr double kCentreMatchDist2 = 4.0;
/// Hough histogram of the last-chance test: limits (cm), bins, and the least peak height.
constexpr double kHoughLimit = 400.0;
constexpr unsigned int kHoughBins = 100;
constexpr double kHoughMinPeak = 10.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kNoMatch = 1e6;
/// Least chi-square probability of the points of two segments on one helix of their own for the
/// later to continue the earlier.
constexpr double kHelixLinkProbability = 1e-3;

/// Fills of the debug histograms, which all event loops share.
std::mutex gHistogramFillMutex;

double HitZ(const DFDCPseudo* hit) {
  return hit->wire->origin.Z();
}

/// A pseudo-point's azimuth about a circle's centre, followed along z without jumps of a turn.
struct AzimuthAtZ {
  double z, phi;
  const DFDCPseudo* hit;
};

/// Whether one of the segments lies in the package.
bool HoldsPackage(const std::vector<const DFDCSegment*>& segments, unsigned int package) {
  return std::any_of(segments.begin(), segments.end(),
                     [package](const DFDCSegment* s) { return s->package == package; });
}

/// Least-squares slope dphi/dz (rad/cm) of the azimuths; 0 when they cannot tell a slope.
double AzimuthSlope(const std::vector<AzimuthAtZ>& z_phi) {
  if (z_phi.empty()) return 0.0;
  double sz = 0.0, sphi = 0.0;
  for (const AzimuthAtZ& point : z_phi) {
    sz += point.z;
    sphi += point.phi;
  }
  const double n = static_cast<double>(z_phi.size());
  double szz = 0.0, szphi = 0.0;
  for (const AzimuthAtZ& point : z_phi) {
    szz += (point.z - sz / n) * (point.z - sz / n);
    szphi += (point.z - sz / n) * (point.phi - sphi / n);
  }
  return szz > 0.0 ? szphi / szz : 0.0;
}

/// The azimuths about (x0, y0) of the segments' pseudo-points, the segments in order of z. From
/// one plane to the next a track turns little, so within a segment the azimuth is followed step
/// by step; from one package to the next it may turn by more than half a circle, and the first
/// point of the next segment takes the number of whole turns that the slope of the points before
/// it predicts.
std::vector<AzimuthAtZ> UnwrappedAzimuths(const std::vector<const DFDCSegment*>& segments,
                                          double x0, double y0) {
  std::vector<AzimuthAtZ> z_phi;
  double slope = 0.0;
  for (const DFDCSegment* segment : segments) {
    std::vector<const DFDCPseudo*> hits = segment->hits;
    std::sort(hits.begin(), hits.end(),
              [](const DFDCPseudo* a, const DFDCPseudo* b) { return HitZ(a) < HitZ(b); });
    for (size_t i = 0; i < hits.size(); ++i) {
      const double z = HitZ(hits[i]);
      const double phi = std::atan2(hits[i]->xy.Y() - y0, hits[i]->xy.X() - x0);
      if (z_phi.empty()) {
        z_phi.push_back({z, phi, hits[i]});
        continue;
      }
      const double z_last = z_phi.back().z, phi_last = z_phi.back().phi;
      const double expected = phi_last + (i == 0 ? slope * (z - z_last) : 0.0);
      z_phi.push_back({z, phi + 2.0 * M_PI * std::round((expected - phi) / (2.0 * M_PI)), hits[i]});
    }
    slope = AzimuthSlope(z_phi);
  }
  return z_phi;
}

/// Slope dphi/dz (rad/cm) of the azimuth of the segments' pseudo-points about (x0, y0), the
/// segments in order of z; 0 when the points cannot tell a slope.
double AzimuthSlope(const std::vector<const DFDCSegment*>& segments, double x0, double y0) {
  return AzimuthSlope(UnwrappedAzimuths(segments, x0, y0));
}

/// Chi-square and degrees of freedom of points on a helix; ndf 0 when none was fitted.
struct HelixChisq {
  double chisq = 0.0;
  int ndf = 0;
};

/// The pseudo-points of segments (in order of z) on one helix of their own, free of the beam
/// line: a circle in x-y (three parameters) and an azimuth about its centre linear in z (two),
///   chi2 = sum (d_i - rc)^2 / var_r,i + sum rc^2 (phi_i - phi_0 - w z_i)^2 / var_t,i,
/// with d_i a point's distance from the centre and var_r, var_t its variances along the radius
/// and along the circle, from its covariance (cm^2); ndf = 2n - 5 of n points.
HelixChisq ChisqOnOneHelix(const std::vector<const DFDCSegment*>& segments) {
  DHelicalFit circle;
  for (const DFDCSegment* segment : segments) {
    for (const DFDCPseudo* hit : segment->hits)
      circle.AddHit(hit);
  }
  const int n = circle.GetNhits();
  if (n < 6) return {};
  if (circle.FitCircleRiemann(0.0f) != NOERROR) return {};
  // Again with the radius found, which mixes each point's radial variance into its weight.
  if (circle.FitCircleRiemann(circle.r0) != NOERROR) return {};
  const double x0 = circle.x0, y0 = circle.y0, r0 = circle.r0;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !(r0 > 0.0)) return {};
  const double chisq_circle = circle.ChisqCircle();

  // Weighted straight line phi = a + w z.
  const std::vector<AzimuthAtZ> z_phi = UnwrappedAzimuths(segments, x0, y0);
  std::vector<double> inv_var(z_phi.size());
  double sw = 0.0, sz = 0.0, sphi = 0.0;
  for (size_t i = 0; i < z_phi.size(); ++i) {
    const DFDCPseudo* hit = z_phi[i].hit;
    // Unit vector along the circle at the point.
    const double tx = -std::sin(z_phi[i].phi), ty = std::cos(z_phi[i].phi);
    const double var_t = tx * tx * hit->covxx + 2.0 * tx * ty * hit->covxy + ty * ty * hit->covyy;
    if (!(var_t > 0.0)) return {};
    inv_var[i] = r0 * r0 / var_t;
    sw += inv_var[i];
    sz += inv_var[i] * z_phi[i].z;
    sphi += inv_var[i] * z_phi[i].phi;
  }
  const double z_mean = sz / sw, phi_mean = sphi / sw;
  double szz = 0.0, szphi = 0.0;
  for (size_t i = 0; i < z_phi.size(); ++i) {
    szz += inv_var[i] * (z_phi[i].z - z_mean) * (z_phi[i].z - z_mean);
    szphi += inv_var[i] * (z_phi[i].z - z_mean) * (z_phi[i].phi - phi_mean);
  }
  if (!(szz > 0.0)) return {};
  const double slope = szphi / szz;
  double chisq_line = 0.0;
  for (size_t i = 0; i < z_phi.size(); ++i) {
    const double residual = z_phi[i].phi - phi_mean - slope * (z_phi[i].z - z_mean);
    chisq_line += inv_var[i] * residual * residual;
  }
  return {chisq_circle + chisq_line, 2 * n - 5};
}

/// The entry that last lowered the running minimum of distance(entry) while below cut() at that
/// moment, or null; `minimum` ends as the smallest distance (it starts at the caller's value).
/// The cut is evaluated after the distance, so it may depend on what the distance computed.
template <class Distance, class Cut>
const DFDCSegment* NearestWithinCut(const std::vector<const DFDCSegment*>& package,
                                    unsigned int& match_id, double& minimum, Distance distance,
                                    Cut cut) {
  const DFDCSegment* match = nullptr;
  for (unsigned int i = 0; i < package.size(); ++i) {
    const double d = distance(package[i]);
    if (d < minimum) {
      minimum = d;
      if (d < cut()) {
        match = package[i];
        match_id = i;
      }
    }
  }
  return match;
}

}  // namespace

bool DTrackCandidate_segment_cmp(const DFDCSegment* a, const DFDCSegment* b) {
  if (a->q != b->q) return a->q < b->q;
  return a->rc > b->rc;
}

bool DTrackCandidate_segment_cmp_by_z(const DFDCSegment* a, const DFDCSegment* b) {
  return HitZ(a->hits[0]) < HitZ(b->hits[0]);
}

DTrackCandidate_factory_FDCCathodes::~DTrackCandidate_factory_FDCCathodes() {
  DeleteStepper();
}

void DTrackCandidate_factory_FDCCathodes::DeleteStepper() {
  delete stepper;
  stepper = nullptr;
}

jerror_t DTrackCandidate_factory_FDCCathodes::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException(
        "DTrackCandidate_factory_FDCCathodes: the event loop's application is no DApplication");
  const unsigned int run = static_cast<unsigned int>(runnumber);
  bfield = app->GetBfield(run);
  FactorForSenseOfRotation = bfield->GetBz(0.0, 0.0, kFieldProbeZ) > 0.0 ? -1.0 : 1.0;

  const DGeometry* geometry = app->GetDGeometry(run);
  USE_FDC = true;
  if (!geometry->GetFDCZ(z_wires)) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "FDC geometry not available!" << std::endl;
    USE_FDC = false;
  }

  TARGET_Z = finder_services::ReadTargetZ(*app, run);

  DEBUG_HISTS = false;
  APPLY_MOMENTUM_CORRECTION = false;
  MAX_R_VERTEX_LIMIT = 50.0;
  MATCHING_PHI_CUT = 10.0;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIND:DEBUG_HISTS", DEBUG_HISTS, "");
    gPARMS->SetDefaultParameter("TRKFIND:APPLY_MOMENTUM_CORRECTION", APPLY_MOMENTUM_CORRECTION, "");
  }
  p_factor1 = 0.02809980095710871;
  p_factor2 = -0.0766;
  if (gPARMS) {
    gPARMS->SetDefaultParameter(
        "TRKFIND:MAX_R_VERTEX_LIMIT", MAX_R_VERTEX_LIMIT,
        "If hit wih largest R is less than this, then a fake point will be added when fitting "
        "the parameters for the track candidate in the 'FDCCathodes' factory. The point will be "
        "on the beamline (x,y) = (0,0) and at a z location determined from the geometry center "
        "of target (via DGeometry::GetTargetZ()");
    gPARMS->SetDefaultParameter("TRKFIND:MATCHING_PHI_CUT", MATCHING_PHI_CUT, "");
  }

  if (DEBUG_HISTS) {
    app->Lock();
    match_dist_fdc = finder_services::FindOrMakeHistogram(
        "match_dist_fdc", "Matching distance for connecting FDC segments", 50, 0.0, 7.0, 500, 0.0,
        100.0, nullptr, nullptr);
    match_center_dist2 = finder_services::FindOrMakeHistogram(
        "match_center_dist2", "matching distance squared between two circle centers vs p", 50, 0.0,
        1.5, 100, 0.0, 100.0, "p [GeV/c]", "(#Deltad)^{2} [cm^{2}]");
    app->Unlock("app");
  }

  DeleteStepper();
  stepper = new DMagneticFieldStepper(bfield, 1.0);
  stepper->SetStepSize(1.0);
  return NOERROR;
}

jerror_t DTrackCandidate_factory_FDCCathodes::erun() {
  DeleteStepper();
  return NOERROR;
}

jerror_t DTrackCandidate_factory_FDCCathodes::fini() {
  DeleteStepper();
  return NOERROR;
}

jerror_t DTrackCandidate_factory_FDCCathodes::evnt(mota::JEventLoop* loop, int) {
  if (!USE_FDC) return NOERROR;
  std::vector<const DFDCSegment*> segments;
  loop->Get(segments);
  // A segment without pseudo-points has no place along the track.
  segments.erase(std::remove_if(segments.begin(), segments.end(),
                                [](const DFDCSegment* s) { return s->hits.empty(); }),
                 segments.end());
  if (segments.empty()) return NOERROR;
  std::sort(segments.begin(), segments.end(), DTrackCandidate_segment_cmp);

  std::vector<const DFDCSegment*> packages[4];
  for (const DFDCSegment* segment : segments) {
    if (segment->package < 4) packages[segment->package].push_back(segment);
  }
  for (unsigned int pack1 = 0; pack1 < 4; ++pack1) {
    if (!packages[pack1].empty()) LinkSegments(pack1, packages);
  }
  for (const auto& package : packages) {
    for (const DFDCSegment* stray : package) {
      if (!LinkStraySegment(stray)) MakeSingleSegmentCandidate(stray);
    }
  }
  return NOERROR;
}

void DTrackCandidate_factory_FDCCathodes::LoadCircle(const DFDCSegment* segment) {
  xc = segment->xc;
  yc = segment->yc;
  rc = segment->rc;
  tanl = segment->tanl;
  q = segment->q;
}

/// The fit's circle and dip; its sense of rotation turned into the charge.
void DTrackCandidate_factory_FDCCathodes::LoadCircle(const DHelicalFit& fit) {
  xc = fit.x0;
  yc = fit.y0;
  rc = fit.r0;
  tanl = fit.tanl;
  q = fit.h * FactorForSenseOfRotation;
}

void DTrackCandidate_factory_FDCCathodes::LinkSegments(unsigned int pack1,
                                                       std::vector<const DFDCSegment*>* packages) {
  std::vector<const DFDCSegment*>& first = packages[pack1];
  std::vector<int> matched(first.size(), 0);
  for (size_t i = 0; i < first.size(); ++i) {
    const DFDCSegment* start = first[i];
    LoadCircle(start);
    std::vector<const DFDCSegment*> chain{start};
    const DFDCSegment* last = start;
    for (unsigned int next = pack1 + 1; next <= 3; ++next) {
      if (packages[next].empty()) break;
      unsigned int match_id = 0;
      const DFDCSegment* match = GetTrackMatch(last, packages[next], match_id);
      if (!match) match = ContinuesHelix(last, packages[next], match_id);
      if (!match) break;
      chain.push_back(match);
      packages[next].erase(packages[next].begin() + match_id);
      last = match;
    }
    if (chain.size() >= 2) {
      matched[i] = 1;
      MakeChainCandidate(chain);
    }
  }
  std::vector<const DFDCSegment*> strays;
  for (size_t i = 0; i < first.size(); ++i) {
    if (matched[i] != 1) strays.push_back(first[i]);
  }
  first = strays;
}

const DFDCSegment* DTrackCandidate_factory_FDCCathodes::ContinuesHelix(
    const DFDCSegment* segment, const std::vector<const DFDCSegment*>& package,
    unsigned int& match_id) const {
  const DFDCSegment* match = nullptr;
  double best_probability = kHelixLinkProbability;
  for (unsigned int i = 0; i < package.size(); ++i) {
    const HelixChisq helix = ChisqOnOneHelix({segment, package[i]});
    if (helix.ndf <= 0) continue;
    const double probability = TMath::Prob(helix.chisq, helix.ndf);
    if (probability > best_probability) {
      best_probability = probability;
      match = package[i];
      match_id = i;
    }
  }
  return match;
}

bool SegmentsMissBeamLine(const std::vector<const DFDCSegment*>& segments, double target_z) {
  // Beyond 1 cm, and a rise of the points' chi-square by more than 25 (five widths) when the
  // beam line holds their circle.
  constexpr double kMiss = 1.0;  // cm
  constexpr double kChisqRise = 25.0;
  if (segments.size() < 2) return false;
  DHelicalFit free;
  for (const DFDCSegment* segment : segments) {
    for (const DFDCPseudo* hit : segment->hits)
      free.AddHit(hit);
  }
  const float rc = static_cast<float>(segments[0]->rc);
  if (free.FitCircleRiemann(rc) != NOERROR) return false;
  const double x0 = free.x0, y0 = free.y0, r0 = free.r0;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !(r0 > 0.0)) return false;
  if (!(std::fabs(std::hypot(x0, y0) - r0) > kMiss)) return false;
  const double chisq_free = free.ChisqCircle();
  DHelicalFit held = free;
  held.AddHitXYZ(0.0f, 0.0f, static_cast<float>(target_z), kBeamLineVariance, kBeamLineVariance,
                 0.0f, false);
  if (held.FitCircleRiemann(rc) != NOERROR) return true;
  return held.ChisqCircle() - chisq_free > kChisqRise;
}

void DTrackCandidate_factory_FDCCathodes::MakeChainCandidate(
    const std::vector<const DFDCSegment*>& chain) {
  DHelicalFit fit;
  double max_r = 0.0;
  for (const DFDCSegment* segment : chain) {
    for (const DFDCPseudo* hit : segment->hits) {
      fit.AddHit(hit);
      max_r = std::max(max_r, hit->xy.Mod());
    }
  }
  bool beam_point_added = false;
  if (max_r < MAX_R_VERTEX_LIMIT && !SegmentsMissBeamLine(chain, TARGET_Z)) {
    fit.AddHitXYZ(0.0f, 0.0f, static_cast<float>(TARGET_Z), kBeamLineVariance, kBeamLineVariance,
                  0.0f, false);
    beam_point_added = true;
  }
  if (fit.FitTrackRiemann(static_cast<float>(chain[0]->rc)) == NOERROR) {
    LoadCircle(fit);
  }
  if (rc < 0.5 * max_r && max_r < kFixedVertexRadius) {
    // The Riemann fit ordered the points by increasing z, and the target lies upstream of every
    // chamber: the first point is the beam-line point.
    if (beam_point_added) fit.PruneHit(0);
    fit.FitTrack_FixedZvertex(static_cast<float>(TARGET_Z));
    fit.FindSenseOfRotation();
    LoadCircle(fit);
  }
  LoadSpiralTurn(chain);

  DVector3 pos, mom;
  GetPositionAndMomentum(chain, pos, mom);
  if (APPLY_MOMENTUM_CORRECTION) CorrectMomentum(mom);

  auto* candidate = new DTrackCandidate;
  candidate->chisq = fit.chisq;
  candidate->Ndof = fit.ndof;
  candidate->setCharge(q);
  candidate->setPosition(pos);
  candidate->setMomentum(mom);
  for (const DFDCSegment* segment : chain)
    candidate->AddAssociatedObject(segment);
  _data.push_back(candidate);
}

bool DTrackCandidate_factory_FDCCathodes::LinkStraySegment(const DFDCSegment* segment) {
  const double z_stray = HitZ(segment->hits[0]);
  for (DTrackCandidate* candidate : _data) {
    std::vector<const DFDCSegment*> segments;
    candidate->Get(segments);
    if (HoldsPackage(segments, segment->package)) continue;

    // A swim upstream runs the track backwards: reversed momentum and opposite charge.
    DVector3 pos = candidate->position();
    DVector3 mom = candidate->momentum();
    double swim_charge = candidate->charge();
    if (pos.Z() > z_stray) {
      mom = -mom;
      swim_charge = -swim_charge;
    }
    if (!GetTrackMatch(swim_charge, pos, mom, segment)) continue;
    AttachStraySegment(candidate, segments, segment);
    return true;
  }

  // A candidate whose momentum is not the track's where it meets the segment (that of a track
  // slowed or deflected between the target and the chambers, or of one package alone) swims
  // past it; the segment then joins the candidate whose segment nearest to it in the chambers
  // lies on one helix with it, the most probable one.
  DTrackCandidate* best = nullptr;
  std::vector<const DFDCSegment*> best_segments;
  double best_probability = kHelixLinkProbability;
  for (DTrackCandidate* candidate : _data) {
    std::vector<const DFDCSegment*> segments;
    candidate->Get(segments);
    if (segments.empty() || HoldsPackage(segments, segment->package)) continue;
    const DFDCSegment* nearest = *std::min_element(
        segments.begin(), segments.end(), [segment](const DFDCSegment* a, const DFDCSegment* b) {
          return std::abs(static_cast<int>(a->package) - static_cast<int>(segment->package)) <
                 std::abs(static_cast<int>(b->package) - static_cast<int>(segment->package));
        });
    std::vector<const DFDCSegment*> pair{nearest, segment};
    std::sort(pair.begin(), pair.end(), DTrackCandidate_segment_cmp_by_z);
    const HelixChisq helix = ChisqOnOneHelix(pair);
    if (helix.ndf <= 0) continue;
    const double probability = TMath::Prob(helix.chisq, helix.ndf);
    if (probability > best_probability) {
      best_probability = probability;
      best = candidate;
      best_segments = segments;
    }
  }
  if (!best) return false;
  AttachStraySegment(best, best_segments, segment);
  return true;
}

void DTrackCandidate_factory_FDCCathodes::AttachStraySegment(
    DTrackCandidate* candidate, std::vector<const DFDCSegment*> segments,
    const DFDCSegment* segment) {
  candidate->AddAssociatedObject(segment);
  segments.push_back(segment);
  std::sort(segments.begin(), segments.end(), DTrackCandidate_segment_cmp_by_z);

  DHelicalFit fit;
  for (const DFDCSegment* s : segments) {
    for (const DFDCPseudo* hit : s->hits)
      fit.AddHit(hit);
  }
  // A failed fit leaves the candidate as it was, the segment attached.
  if (fit.FitTrackRiemann(static_cast<float>(segment->rc)) != NOERROR) return;
  LoadCircle(fit);
  LoadSpiralTurn(segments);
  DVector3 pos, mom;
  GetPositionAndMomentum(segments, pos, mom);
  if (APPLY_MOMENTUM_CORRECTION) CorrectMomentum(mom);
  candidate->chisq = fit.chisq;
  candidate->Ndof = fit.ndof;
  candidate->setCharge(q);
  candidate->setPosition(pos);
  candidate->setMomentum(mom);
}

void DTrackCandidate_factory_FDCCathodes::MakeSingleSegmentCandidate(const DFDCSegment* segment) {
  LoadCircle(segment);
  const DFDCPseudo* last = segment->hits.back();
  if (rc < kFixedVertexRadius && last->xy.Mod() < kFixedVertexRadius) {
    DHelicalFit fit;
    for (const DFDCPseudo* hit : segment->hits)
      fit.AddHit(hit);
    fit.FitTrack_FixedZvertex(static_cast<float>(TARGET_Z));
    fit.FindSenseOfRotation();
    LoadCircle(fit);
  }
  LoadSpiralTurn({segment});
  DVector3 pos(last->xy.X(), last->xy.Y(), HitZ(last));
  DVector3 mom;
  GetPositionAndMomentum(pos, mom);
  if (APPLY_MOMENTUM_CORRECTION) CorrectMomentum(mom);

  auto* candidate = new DTrackCandidate;
  candidate->setPosition(pos);
  candidate->setMomentum(mom);
  candidate->setCharge(q);
  candidate->Ndof = segment->Ndof;
  candidate->chisq = static_cast<float>(segment->chisq);
  candidate->AddAssociatedObject(segment);
  _data.push_back(candidate);
}

/// The turn of the azimuth about (x0, y0) along z, dphi/dz (rad/cm), of a track that has turned
/// by more than half a circle between the target and the segments; 0 for a track that has turned
/// less. A dip measured against the target point takes the shorter of the two arcs from the
/// target, and a sense of rotation taken from steps along the circle the shorter way round,
/// neither of which is the track's once it has turned that far between two packages.
double DTrackCandidate_factory_FDCCathodes::SpiralTurnRate(
    const std::vector<const DFDCSegment*>& segments, double x0, double y0) const {
  const double slope = AzimuthSlope(segments, x0, y0);
  if (!std::isfinite(slope)) return 0.0;
  const double turn = std::fabs(slope) * (HitZ(segments.front()->hits.back()) - TARGET_Z);
  return turn > M_PI ? slope : 0.0;
}

/// For a spiralling track, the current circle's dip, tanl = 1 / (rc |dphi/dz|), and its charge,
/// from the sense in which the azimuth turns as z grows.
void DTrackCandidate_factory_FDCCathodes::LoadSpiralTurn(
    const std::vector<const DFDCSegment*>& segments) {
  const double rate = SpiralTurnRate(segments, xc, yc);
  if (rate == 0.0 || !(rc > 0.0)) return;
  tanl = 1.0 / (rc * std::fabs(rate));
  q = (rate > 0.0 ? 1.0 : -1.0) * FactorForSenseOfRotation;
}

/// p' = p (1 + p_factor1 / theta + p_factor2), theta the polar angle in radians.
void DTrackCandidate_factory_FDCCathodes::CorrectMomentum(DVector3& mom) const {
  const double p_mag = mom.Mag();
  if (p_mag == 0.0) return;
  mom.SetMag(p_mag * (1.0 + p_factor1 / mom.Theta() + p_factor2));
}

// ---------------------------------------------------------------------------------------------
// Segment matching and helix projection

jerror_t DTrackCandidate_factory_FDCCathodes::GetPositionAndMomentum(const DFDCSegment* segment) {
  xs = segment->xc + segment->rc * std::cos(segment->Phi1);
  ys = segment->yc + segment->rc * std::sin(segment->Phi1);
  zs = HitZ(segment->hits[0]);
  twokappa = FactorForSenseOfRotation * segment->q / segment->rc;
  one_over_twokappa = 1.0 / twokappa;
  const double rate = SpiralTurnRate({segment}, segment->xc, segment->yc);
  if (rate != 0.0 && segment->rc > 0.0) {
    const double spiral_tanl = 1.0 / (segment->rc * std::fabs(rate));
    // The segment's own dip, and its direction along the circle at the start point.
    cotl = 1.0 / spiral_tanl;
    const double sense = twokappa > 0.0 ? 1.0 : -1.0;
    cosphi = -sense * std::sin(segment->Phi1);
    sinphi = sense * std::cos(segment->Phi1);
    p = kPtPerTeslaCm * std::fabs(bfield->GetBz(xs, ys, zs)) * segment->rc /
        std::cos(std::atan(spiral_tanl));
    return NOERROR;
  }
  cotl = 1.0 / segment->tanl;
  // Direction at the start point: phi0 turned by the phase accumulated from the vertex.
  const double phase = (zs - segment->z_vertex) * twokappa * cotl;
  const double cos_phase = std::cos(phase);
  const double sin_phase = std::sin(phase);
  const double cos_phi0 = std::cos(segment->phi0);
  const double sin_phi0 = std::sin(segment->phi0);
  cosphi = cos_phi0 * cos_phase - sin_phi0 * sin_phase;
  sinphi = sin_phi0 * cos_phase + cos_phi0 * sin_phase;
  p = kPtPerTeslaCm * std::fabs(bfield->GetBz(xs, ys, zs)) * segment->rc /
      std::cos(std::atan(segment->tanl));
  return NOERROR;
}

jerror_t DTrackCandidate_factory_FDCCathodes::GetPositionAndMomentum(const DFDCSegment* segment,
                                                                     DVector3&, DVector3& mom) {
  const double p_kept = p;
  GetPositionAndMomentum(segment);
  p = p_kept;
  const double pt = kPtPerTeslaCm * std::fabs(bfield->GetBz(xs, ys, zs)) * segment->rc;
  mom.SetXYZ(pt * cosphi, pt * sinphi, pt * segment->tanl);
  return NOERROR;
}

/// Helix from the start point (xs, ys, zs) with phase s = (z - zs) cot(lambda) 2 kappa:
///   x = xs + (cos(phi) sin s - sin(phi) (1 - cos s)) / 2kappa
///   y = ys + (sin(phi) sin s + cos(phi) (1 - cos s)) / 2kappa
double DTrackCandidate_factory_FDCCathodes::DocaSqToHelix(const DFDCPseudo* hit) const {
  const double s = (HitZ(hit) - zs) * cotl * twokappa;
  const double sin_s = std::sin(s);
  const double one_minus_cos_s = 1.0 - std::cos(s);
  const double x = xs + (cosphi * sin_s - sinphi * one_minus_cos_s) * one_over_twokappa;
  const double y = ys + (sinphi * sin_s + cosphi * one_minus_cos_s) * one_over_twokappa;
  const double dx = x - hit->xy.X();
  const double dy = y - hit->xy.Y();
  return dx * dx + dy * dy;
}

const DFDCSegment* DTrackCandidate_factory_FDCCathodes::GetTrackMatch(
    const DFDCSegment* segment, std::vector<const DFDCSegment*> package, unsigned int& match_id) {
  // The segment's helix projected forward onto each first hit.
  GetPositionAndMomentum(segment);
  const double my_p = p;
  const double cut_forward = Match(my_p);
  double doca2_min = kNoMatch;
  const DFDCSegment* match = NearestWithinCut(
      package, match_id, doca2_min,
      [&](const DFDCSegment* later) { return DocaSqToHelix(later->hits[0]); },
      [&] { return cut_forward; });
  if (DEBUG_HISTS && match_dist_fdc) {
    std::lock_guard<std::mutex> guard(gHistogramFillMutex);
    match_dist_fdc->Fill(my_p, doca2_min);
  }
  if (match) return match;

  // Each later helix projected backward onto the segment's last hit; the cut is the later one's.
  doca2_min = kNoMatch;
  match = NearestWithinCut(
      package, match_id, doca2_min,
      [&](const DFDCSegment* later) {
        GetPositionAndMomentum(later);
        return DocaSqToHelix(segment->hits.back());
      },
      [&] { return Match(p); });
  if (match) return match;

  // Circle centres.
  double centre_dist2_min = kNoMatch;
  match = NearestWithinCut(
      package, match_id, centre_dist2_min,
      [&](const DFDCSegment* later) {
        const double dx = segment->xc - later->xc;
        const double dy = segment->yc - later->yc;
        return dx * dx + dy * dy;
      },
      [] { return kCentreMatchDist2; });
  if (DEBUG_HISTS && match_center_dist2) {
    std::lock_guard<std::mutex> guard(gHistogramFillMutex);
    match_center_dist2->Fill(my_p, centre_dist2_min);
  }
  if (match) return match;

  // Circle centres of the two segments' hits together, among segments at a similar azimuth.
  double best_peak = 0.0;
  const double phi_first = segment->hits[0]->xy.Phi();
  for (unsigned int i = 0; i < package.size(); ++i) {
    double dphi = package[i]->hits[0]->xy.Phi() - phi_first;
    if (dphi > M_PI)
      dphi -= 2.0 * M_PI;
    else if (dphi < -M_PI)
      dphi += 2.0 * M_PI;
    if (std::fabs(dphi) * kDegreesPerRadian >= MATCHING_PHI_CUT) continue;
    DHoughFind hough(-kHoughLimit, kHoughLimit, -kHoughLimit, kHoughLimit, kHoughBins, kHoughBins);
    for (const DFDCPseudo* hit : segment->hits)
      hough.AddPoint(hit->xy.X(), hit->xy.Y());
    for (const DFDCPseudo* hit : package[i]->hits)
      hough.AddPoint(hit->xy.X(), hit->xy.Y());
    hough.Find();
    const double peak = hough.GetMaxBinContent();
    if (peak > kHoughMinPeak && peak > best_peak) {
      best_peak = peak;
      match = package[i];
      match_id = i;
    }
  }
  return match;
}

bool DTrackCandidate_factory_FDCCathodes::GetTrackMatch(double charge, DVector3& pos, DVector3& mom,
                                                        const DFDCSegment* segment) {
  const DFDCPseudo* first = segment->hits[0];
  stepper->SetCharge(charge);
  if (stepper->SwimToPlane(pos, mom, first->wire->origin, DVector3(0.0, 0.0, 1.0), nullptr))
    return false;
  const double dx = first->xy.X() - pos.X();
  const double dy = first->xy.Y() - pos.Y();
  return dx * dx + dy * dy < Match(mom.Mag());
}

// The azimuth about the centre changes by h / (tanl rc) per cm of z, h = q * FactorForSense-
// OfRotation the sense of rotation (+1 counterclockwise seen from +z).

jerror_t DTrackCandidate_factory_FDCCathodes::GetPositionAndMomentum(
    std::vector<const DFDCSegment*> segments, DVector3& pos, DVector3& mom) {
  const DFDCPseudo* upstream_hit = segments[0]->hits.back();
  const double z0 = HitZ(upstream_hit) - kUpstreamStep;
  const double sense = FactorForSenseOfRotation * q;
  const double phi = std::atan2(upstream_hit->xy.Y() - yc, upstream_hit->xy.X() - xc);
  const double dphi_dz = sense / (tanl * rc);
  const double phi_start = phi - dphi_dz * kUpstreamStep;
  pos.SetXYZ(xc + rc * std::cos(phi_start), yc + rc * std::sin(phi_start), z0);

  // Mean Bz along the helix up to the first hit of the last segment.
  const int n_samples = 20 * static_cast<int>(segments.size());
  const double dz = (HitZ(segments.back()->hits[0]) - z0) / n_samples;
  double bz_sum = 0.0;
  for (int i = 0; i < n_samples; ++i) {
    const double z = z0 + i * dz;
    const double a = phi + (z - z0) * dphi_dz;
    bz_sum += bfield->GetBz(xc + rc * std::cos(a), yc + rc * std::sin(a), z);
  }
  const double pt = kPtPerTeslaCm * std::fabs(bz_sum) / n_samples * rc;
  const double ux = sense >= 0.0 ? -std::sin(phi_start) : std::sin(phi_start);
  const double uy = sense >= 0.0 ? std::cos(phi_start) : -std::cos(phi_start);
  mom.SetXYZ(pt * ux, pt * uy, pt * tanl);
  return NOERROR;
}

jerror_t DTrackCandidate_factory_FDCCathodes::GetPositionAndMomentum(DVector3& pos, DVector3& mom) {
  const double sense = FactorForSenseOfRotation * q;
  const double phi_start =
      std::atan2(pos.Y() - yc, pos.X() - xc) - sense * kUpstreamStep / (tanl * rc);
  pos.SetXYZ(xc + rc * std::cos(phi_start), yc + rc * std::sin(phi_start), pos.Z() - kUpstreamStep);
  const double pt = kPtPerTeslaCm * std::fabs(bfield->GetBz(pos.X(), pos.Y(), pos.Z())) * rc;
  const double ux = sense >= 0.0 ? -std::sin(phi_start) : std::sin(phi_start);
  const double uy = sense >= 0.0 ? std::cos(phi_start) : -std::cos(phi_start);
  mom.SetXYZ(pt * ux, pt * uy, pt * tanl);
  return NOERROR;
}
