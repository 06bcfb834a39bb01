// Helix geometry of the default candidate factory: moving along a candidate's helix, its
// distance from a wire, the refit of merged hits and the position and momentum of a fit.
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate_factory.h>
#include <TRACKING/finding/DTrackCandidate_factory_FDCCathodes.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <algorithm>
#include <cmath>

namespace {

/// pt (GeV/c) = kPtPerTeslaCm * |Bz| (T) * R (cm).
constexpr double kPtPerTeslaCm = k_pt_per_tesla_cm;
/// Squared radius (cm^2) of the reference circle about the beam line at which merged candidates
/// are given their position.
constexpr double kReferenceRadius2 = 90.0;
/// How far (cm^2) a computed crossing may lie off the reference circle before its angle is taken
/// with the other sign.
constexpr double kOnReferenceCircle = 0.001;
/// Variance (cm^2) of an axial wire position in a refit.
constexpr double kAxialWireVariance = 0.213;
/// x and y variance (cm^2) of the beam-line point of a refit, as in the forward chain fit.
constexpr double kBeamLineVariance = 0.0208;
/// The chamber region of the walk along a helix toward a wire, cm.
constexpr double kDocaZMin = 50.0;
constexpr double kDocaZMax = 170.0;
constexpr double kDocaXYMax = 60.0;
constexpr double kNoDoca = 1e8;

double Tanl(const DVector3& p) {
  return std::tan(M_PI_2 - p.Theta());
}

}  // namespace

double DTrackCandidate_factory::BzAt(double x, double y, double z) const {
  return bfield->GetBz(x, y, z);
}

/// Signed curvature k = kPtPerTeslaCm FactorForSenseOfRotation |Bz| q / pt (1/cm); after a
/// transverse path s the track has turned by k s:
///   x += (cos(phi) sin(k s) - sin(phi) (1 - cos(k s))) / k,  and y likewise.
void DTrackCandidate_factory::ProjectHelixToZ(double z, double q, const DVector3& p,
                                              DVector3& pos) {
  const double Bz = std::fabs(BzAt(pos.X(), pos.Y(), pos.Z()));
  const double k = kPtPerTeslaCm * FactorForSenseOfRotation * Bz * q / p.Perp();
  const double R = 1.0 / k;
  const double delta = k * (z - pos.Z()) / Tanl(p);
  const double phi = p.Phi();
  const double cos_phi = std::cos(phi);
  const double sin_phi = std::sin(phi);
  const double one_minus_cos = 1.0 - std::cos(delta);
  const double sin_delta = std::sin(delta);
  pos.SetXYZ(pos.X() + R * (cos_phi * sin_delta - sin_phi * one_minus_cos),
             pos.Y() + R * (sin_phi * sin_delta + cos_phi * one_minus_cos), z);
}

// The direction turns by the helix's phase delta = k (z - z_pos) / tan(lambda) on the way.
void DTrackCandidate_factory::MoveAlongHelixToZ(double z, double q, DVector3& pos, DVector3& p) {
  const double Bz = std::fabs(BzAt(pos.X(), pos.Y(), pos.Z()));
  const double k = kPtPerTeslaCm * FactorForSenseOfRotation * Bz * q / p.Perp();
  const double delta = k * (z - pos.Z()) / Tanl(p);
  ProjectHelixToZ(z, q, p, pos);
  p.RotateZ(delta);
}

// The centre lies a signed radius R = 1/k to the left of the transverse momentum:
//   centre = pos + R (-sin phi, cos phi).
DVector2 DTrackCandidate_factory::CircleCentre(double q, const DVector3& pos, const DVector3& p) {
  const double Bz = std::fabs(BzAt(pos.X(), pos.Y(), pos.Z()));
  const double R = p.Perp() / (kPtPerTeslaCm * FactorForSenseOfRotation * Bz * q);
  const double phi = p.Phi();
  return DVector2(pos.X() - R * std::sin(phi), pos.Y() + R * std::cos(phi));
}

// The walk goes on through the whole chamber region: a track that turns by more than half a
// circle in it passes the wire once a turn, and the distance may rise from the start or between
// two passes before it falls to its smallest value on the turn that crossed the straw.
double DTrackCandidate_factory::DocaToHelix(const DCDCTrackHit* hit, double q, const DVector3& pos,
                                            const DVector3& p) {
  const double Bz = std::fabs(BzAt(pos.X(), pos.Y(), pos.Z()));
  const double k = kPtPerTeslaCm * FactorForSenseOfRotation * Bz * q / p.Perp();
  const double R = 1.0 / k;
  const double phi = p.Phi();
  const double cos_phi = std::cos(phi);
  const double sin_phi = std::sin(phi);
  const double tanl = Tanl(p);
  const DVector3& origin = hit->wire->origin;
  const DVector3 slope = hit->wire->udir * (1.0 / hit->wire->udir.Z());

  auto inside = [](double x, double y, double z) {
    return z > kDocaZMin && z < kDocaZMax && x < kDocaXYMax && y < kDocaXYMax;
  };
  double best = kNoDoca;
  double x = pos.X(), y = pos.Y(), z = pos.Z();
  double s = 0.0;
  while (inside(x, y, z)) {
    s -= 1.0;
    const double turn = k * s;
    const double one_minus_cos = 1.0 - std::cos(turn);
    x = pos.X() + R * (cos_phi * std::sin(turn) - sin_phi * one_minus_cos);
    y = pos.Y() + R * (sin_phi * std::sin(turn) + cos_phi * one_minus_cos);
    z = pos.Z() + s * tanl;
    if (!inside(x, y, z)) break;
    const double wx = origin.X() + slope.X() * (z - origin.Z());
    const double wy = origin.Y() + slope.Y() * (z - origin.Z());
    best = std::min(best, (x - wx) * (x - wx) + (y - wy) * (y - wy));
  }
  return best;
}

jerror_t DTrackCandidate_factory::DoRefit(DHelicalFit& fit,
                                          std::vector<const DFDCSegment*> segments,
                                          std::vector<const DCDCTrackHit*> cdchits, double& Bz) {
  Bz = 0.0;
  unsigned int n = 0;
  for (const DCDCTrackHit* hit : cdchits) {
    if (hit->is_stereo) continue;
    const DVector3& origin = hit->wire->origin;
    fit.AddHitXYZ(origin.X(), origin.Y(), origin.Z(), kAxialWireVariance, kAxialWireVariance, 0.0,
                  true);
    Bz += BzAt(origin.X(), origin.Y(), origin.Z());
    ++n;
  }
  // A track slowed down on its way to the forward chambers crosses them on a smaller circle than
  // the one its central hits lie on: of its forward points only those of the segment nearest
  // the central chamber join them, so that the points of further packages do not pull the
  // merged circle onto theirs.
  if (SegmentsMissBeamLine(segments, TARGET_Z)) {
    segments = {*std::min_element(segments.begin(), segments.end(), SegmentSortByLayerincreasing)};
  }
  for (const DFDCSegment* segment : segments) {
    for (const DFDCPseudo* hit : segment->hits) {
      fit.AddHit(hit);
      Bz += BzAt(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
      ++n;
    }
  }
  Bz = std::fabs(Bz) / n;
  // The track comes from the beam line: that point holds the circle where the central hits are
  // a few axial wires and the forward points a short arc. It carries no z, so that the line fits
  // of the callers see the measured points alone.
  fit.AddHitXYZ(0.0f, 0.0f, static_cast<float>(TARGET_Z), kBeamLineVariance, kBeamLineVariance,
                0.0f, true);
  return fit.FitCircleRiemann(static_cast<float>(segments[0]->rc));
}

jerror_t DTrackCandidate_factory::GetPositionAndMomentum(const DFDCSegment* segment, DVector3& pos,
                                                         DVector3& mom) {
  pos.SetXYZ(segment->xc + segment->rc * std::cos(segment->Phi1),
             segment->yc + segment->rc * std::sin(segment->Phi1),
             segment->hits[0]->wire->origin.Z());
  const double delta = FactorForSenseOfRotation * segment->q *
                       ((pos.Z() - segment->z_vertex) / segment->tanl) / segment->rc;
  const double pt = kPtPerTeslaCm * std::fabs(BzAt(pos.X(), pos.Y(), pos.Z())) * segment->rc;
  mom.SetXYZ(pt * std::cos(segment->phi0 + delta), pt * std::sin(segment->phi0 + delta),
             pt * segment->tanl);
  return NOERROR;
}

/// The azimuth about the centre changes by h / (tanl r0) per cm of z, h the sense of rotation.
jerror_t DTrackCandidate_factory::GetPositionAndMomentum(double z, const DHelicalFit& fit,
                                                         double Bz, DVector3& pos, DVector3& mom) {
  const double phi =
      std::atan2(pos.Y() - fit.y0, pos.X() - fit.x0) - (pos.Z() - z) * fit.h / (fit.tanl * fit.r0);
  pos.SetXYZ(fit.x0 + fit.r0 * std::cos(phi), fit.y0 + fit.r0 * std::sin(phi), z);
  const double psi = fit.h < 0.0f ? M_PI - phi : -phi;
  const double pt = kPtPerTeslaCm * std::fabs(Bz) * fit.r0;
  mom.SetXYZ(pt * std::sin(psi), pt * std::cos(psi), pt * fit.tanl);
  return NOERROR;
}

namespace {

/// The two crossings of the fitted circle with r^2 = 90 cm^2, as angles about the circle's
/// centre; false when the circles do not meet.
///   a = (90 - c^2 - r0^2) / (2 r0),  cos(phi) = (a x0 +- y0 sqrt(c^2 - a^2)) / c^2
struct ReferenceCrossings {
  double phi_plus, phi_minus;
  double x_plus, y_plus, x_minus, y_minus;

  bool Solve(const DHelicalFit& fit) {
    const double x0 = fit.x0, y0 = fit.y0, r0 = fit.r0;
    const double c2 = x0 * x0 + y0 * y0;
    const double a = (kReferenceRadius2 - c2 - r0 * r0) / (2.0 * r0);
    const double t = y0 * std::sqrt(c2 - a * a);
    if (!std::isfinite(t) || !std::isfinite(a * x0)) return false;
    phi_plus = std::acos((a * x0 + t) / c2);
    phi_minus = std::acos((a * x0 - t) / c2);
    Place(fit, phi_plus, x_plus, y_plus);
    Place(fit, phi_minus, x_minus, y_minus);
    return true;
  }
  /// arccos gives the angle up to its sign: the other sign when the point misses the circle.
  static void Place(const DHelicalFit& fit, double& phi, double& x, double& y) {
    x = fit.x0 + fit.r0 * std::cos(phi);
    y = fit.y0 + fit.r0 * std::sin(phi);
    if (std::fabs(kReferenceRadius2 - (x * x + y * y)) > kOnReferenceCircle) {
      phi = -phi;
      y = fit.y0 + fit.r0 * std::sin(phi);
    }
  }
};

void SetCrossing(const DHelicalFit& fit, double Bz, bool minus, const ReferenceCrossings& c,
                 DVector3& pos, DVector3& mom) {
  const double psi = minus ? M_PI - c.phi_minus : -c.phi_plus;
  pos.SetXYZ(minus ? c.x_minus : c.x_plus, minus ? c.y_minus : c.y_plus, 0.0);
  const double pt = kPtPerTeslaCm * Bz * fit.r0;
  mom.SetXYZ(pt * std::sin(psi), pt * std::cos(psi), pt * fit.tanl);
}

}  // namespace

jerror_t DTrackCandidate_factory::GetPositionAndMomentum(DHelicalFit& fit, double Bz,
                                                         const DVector3& ref, DVector3& pos,
                                                         DVector3& mom) {
  ReferenceCrossings crossings;
  if (!crossings.Solve(fit)) return VALUE_OUT_OF_RANGE;
  const double d2_plus =
      std::pow(crossings.x_plus - ref.X(), 2) + std::pow(crossings.y_plus - ref.Y(), 2);
  const double d2_minus =
      std::pow(crossings.x_minus - ref.X(), 2) + std::pow(crossings.y_minus - ref.Y(), 2);
  const bool minus = d2_plus > d2_minus;
  fit.h = minus ? -1.0f : 1.0f;
  SetCrossing(fit, Bz, minus, crossings, pos, mom);
  return NOERROR;
}

jerror_t DTrackCandidate_factory::GetPositionAndMomentum(const DHelicalFit& fit, double Bz,
                                                         DVector3& pos, DVector3& mom) {
  ReferenceCrossings crossings;
  if (!crossings.Solve(fit)) return VALUE_OUT_OF_RANGE;
  SetCrossing(fit, Bz, fit.h < 0.0f, crossings, pos, mom);
  return NOERROR;
}

double DTrackCandidate_factory::GetSenseOfRotation(const DHelicalFit& fit, const DFDCPseudo* hit,
                                                   const DVector3& pos) {
  const double delta = (hit->wire->origin.Z() - pos.Z()) / (fit.tanl * fit.r0);
  const double phi = std::atan2(pos.Y() - fit.y0, pos.X() - fit.x0);
  const DVector2 plus(fit.x0 + fit.r0 * std::cos(phi + delta),
                      fit.y0 + fit.r0 * std::sin(phi + delta));
  const DVector2 minus(fit.x0 + fit.r0 * std::cos(phi - delta),
                       fit.y0 + fit.r0 * std::sin(phi - delta));
  return (plus - hit->xy).Mod() > (minus - hit->xy).Mod() ? -1.0 : 1.0;
}

double DTrackCandidate_factory::ZFromArc(const DFDCPseudo* hit, const DVector3& pos, double r0,
                                         double tanl) {
  const double ratio = (hit->xy - pos.XYvector()).Mod() / (2.0 * r0);
  const double s_perp = ratio < 1.0 ? 2.0 * r0 * std::asin(ratio) : 2.0 * r0 * M_PI_2;
  return hit->wire->origin.Z() - tanl * s_perp;
}

void DTrackCandidate_factory::UpdatePositionAndMomentum(DTrackCandidate* can,
                                                        const DFDCPseudo* fdchit, DHelicalFit& fit,
                                                        double Bz_avg, int axial_id) {
  DVector3 pos = can->position();
  DVector3 mom = can->momentum();
  const double q = can->charge();
  if (GetPositionAndMomentum(fit, Bz_avg, pos, mom) == NOERROR) {
    pos.SetZ(ZFromArc(fdchit, pos, fit.r0, fit.tanl));
    can->setMomentum(mom);
    can->setPosition(pos);
    return;
  }
  if (axial_id < 0) return;
  FitFromCandidate(fit, pos, mom, q, Bz_avg);
  if (GetPositionAndMomentum(fit, Bz_avg, mycdchits[static_cast<size_t>(axial_id)]->wire->origin,
                             pos, mom) == NOERROR) {
    pos.SetZ(ZFromArc(fdchit, pos, fit.r0, fit.tanl));
    can->setMomentum(mom);
    can->setPosition(pos);
  }
}

/// r0 = pt / (kPtPerTeslaCm Bz_avg); the centre lies at r0 from pos on the side the sense
/// h = q FactorForSenseOfRotation turns to.
void DTrackCandidate_factory::FitFromCandidate(DHelicalFit& fit, const DVector3& pos,
                                               const DVector3& mom, double q, double Bz_avg) const {
  const double phi = mom.Phi();
  fit.r0 = static_cast<float>(mom.Perp() / (kPtPerTeslaCm * Bz_avg));
  fit.phi = static_cast<float>(phi);
  fit.h = static_cast<float>(q * FactorForSenseOfRotation);
  fit.x0 = static_cast<float>(pos.X() - std::sin(phi) * fit.h * fit.r0);
  fit.y0 = static_cast<float>(pos.Y() + std::cos(phi) * fit.h * fit.r0);
  fit.tanl = static_cast<float>(Tanl(mom));
  fit.z_vertex = 0.0f;
}
