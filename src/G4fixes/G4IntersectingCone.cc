#include "G4IntersectingCone.hh"

#include <cmath>

#include "G4GeometryTolerance.hh"

namespace {
constexpr G4double kInfinityCone = 9.0E99;
constexpr G4double kTiny = 1.0 / kInfinityCone;  // a coefficient below this counts as zero
}  // namespace

G4IntersectingCone::G4IntersectingCone(const G4double r[2], const G4double z[2]) {
  halfCarTolerance = 0.5 * G4GeometryTolerance::GetInstance()->GetSurfaceTolerance();

  // The intercept is fitted through the edge's mid-point.
  type1 = (std::fabs(z[1] - z[0]) > std::fabs(r[1] - r[0]));
  if (type1) {
    B = (r[1] - r[0]) / (z[1] - z[0]);
    A = 0.5 * (r[1] + r[0] - B * (z[1] + z[0]));
  } else {
    B = (z[1] - z[0]) / (r[1] - r[0]);
    A = 0.5 * (z[1] + z[0] - B * (r[1] + r[0]));
  }
  if (r[0] < r[1]) {
    rLo = r[0] - halfCarTolerance;
    rHi = r[1] + halfCarTolerance;
  } else {
    rLo = r[1] - halfCarTolerance;
    rHi = r[0] + halfCarTolerance;
  }
  if (z[0] < z[1]) {
    zLo = z[0] - halfCarTolerance;
    zHi = z[1] + halfCarTolerance;
  } else {
    zLo = z[1] - halfCarTolerance;
    zHi = z[0] + halfCarTolerance;
  }
}

G4IntersectingCone::G4IntersectingCone(__void__&)
    : zLo(0.), zHi(0.), rLo(0.), rHi(0.), type1(false), A(0.), B(0.), halfCarTolerance(0.) {}

G4IntersectingCone::~G4IntersectingCone() = default;

G4bool G4IntersectingCone::HitOn(const G4double r, const G4double z) {
  if (type1) {
    if (z < zLo || z > zHi) return false;
  } else {
    if (r < rLo || r > rHi) return false;
  }
  return true;
}

G4int G4IntersectingCone::LineHitsCone(const G4ThreeVector& p, const G4ThreeVector& v, G4double* s1,
                                       G4double* s2) {
  if (type1) return LineHitsCone1(p, v, s1, s2);
  return LineHitsCone2(p, v, s1, s2);
}

// r = A + B z:  a s^2 + b s + c = 0 with
//   a = tx^2 + ty^2 - (B tz)^2,  b = 2 (x0 tx + y0 ty - (A B + B^2 z0) tz),
//   c = x0^2 + y0^2 - (A + B z0)^2.
G4int G4IntersectingCone::LineHitsCone1(const G4ThreeVector& p, const G4ThreeVector& v,
                                        G4double* s1, G4double* s2) {
  const G4double x0 = p.x(), y0 = p.y(), z0 = p.z();
  const G4double tx = v.x(), ty = v.y(), tz = v.z();

  const G4double a = tx * tx + ty * ty - sqr(B * tz);
  const G4double b = 2 * (x0 * tx + y0 * ty - (A * B + B * B * z0) * tz);
  const G4double c = x0 * x0 + y0 * y0 - sqr(A + B * z0);

  G4double radical = b * b - 4 * a * c;
  if (radical < -1E-12 * b * b) return 0;  // no solution

  if (radical < 1E-12 * b * b) {
    // a double root: only a line through the apex region counts
    if (std::fabs(a) > kTiny) {
      if (B == 0.) return 0;
      if (std::fabs(x0 * ty - y0 * tx) < std::fabs(1E-6 / (B + 1E-99))) {
        *s1 = -0.5 * b / a;
        return 1;
      }
      return 0;
    }
  } else {
    radical = std::sqrt(radical);
  }

  if (a > kTiny) {
    G4double sa, sb, q = -0.5 * (b + (b < 0 ? -radical : +radical));
    sa = q / a;
    sb = c / q;
    if (sa < sb) {
      *s1 = sa;
      *s2 = sb;
    } else {
      *s1 = sb;
      *s2 = sa;
    }
    if (A + B * (z0 + (*s1) * tz) < 0) return 0;  // on the mirror sheet
    return 2;
  }
  if (a < -kTiny) {
    G4double sa, sb, q = -0.5 * (b + (b < 0 ? -radical : +radical));
    sa = q / a;
    sb = c / q;
    *s1 = (B * tz > 0) ^ (sa > sb) ? sb : sa;
    return 1;
  }
  if (std::fabs(b) < kTiny) return 0;
  *s1 = -c / b;
  if (A + B * (z0 + (*s1) * tz) < 0) return 0;
  return 1;
}

// z = A + B r:  a s^2 + b s + c = 0 with
//   a = tz^2 - B^2 (tx^2 + ty^2),  b = 2 ((z0 - A) tz - B^2 (x0 tx + y0 ty)),
//   c = (z0 - A)^2 - B^2 (x0^2 + y0^2).
G4int G4IntersectingCone::LineHitsCone2(const G4ThreeVector& p, const G4ThreeVector& v,
                                        G4double* s1, G4double* s2) {
  const G4double x0 = p.x(), y0 = p.y(), z0 = p.z();
  const G4double tx = v.x(), ty = v.y(), tz = v.z();

  if (B == 0) {  // the plane z = A
    if (std::fabs(tz) < kTiny) return 0;
    *s1 = (A - z0) / tz;
    return 1;
  }

  const G4double B2 = B * B;
  const G4double a = tz * tz - B2 * (tx * tx + ty * ty);
  const G4double b = 2 * ((z0 - A) * tz - B2 * (x0 * tx + y0 * ty));
  const G4double c = sqr(z0 - A) - B2 * (x0 * x0 + y0 * y0);

  G4double radical = b * b - 4 * a * c;
  if (radical < -1E-12 * b * b) return 0;

  if (radical < 1E-12 * b * b) {
    if (std::fabs(a) > kTiny) {
      *s1 = -0.5 * b / a;
      if (std::fabs(x0 * ty - y0 * tx) < std::fabs(1E-6 / (B + 1E-99))) return 1;
      return 0;
    }
  } else {
    radical = std::sqrt(radical);
  }

  if (a < -kTiny) {
    G4double sa, sb, q = -0.5 * (b + (b < 0 ? -radical : +radical));
    sa = q / a;
    sb = c / q;
    if (sa < sb) {
      *s1 = sa;
      *s2 = sb;
    } else {
      *s1 = sb;
      *s2 = sa;
    }
    if ((z0 + (*s1) * tz - A) / B < 0) return 0;
    return 2;
  }
  if (a > kTiny) {
    G4double sa, sb, q = -0.5 * (b + (b < 0 ? -radical : +radical));
    sa = q / a;
    sb = c / q;
    *s1 = (tz * B > 0) ^ (sa > sb) ? sb : sa;
    return 1;
  }
  if (std::fabs(b) < kTiny) return 0;
  *s1 = -c / b;
  if ((z0 + (*s1) * tz - A) / B < 0) return 0;
  return 1;
}
