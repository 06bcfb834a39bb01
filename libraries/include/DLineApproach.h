// DLineApproach: the closest points of two straight lines, as the vertex guesses of the
// reconstruction, the analysis and the kinematic fit find them from track positions and momenta.
#ifndef VEXMOOR_DLINEAPPROACH_H
#define VEXMOOR_DLINEAPPROACH_H

#include <DVector3.h>

/// Closest points x1 + s d1 and x2 + t d2 of two lines; `parallel` when the lines had no single
/// pair of closest points for ClosestApproach's tolerance.
struct DLineApproach {
  double s = 0.0;
  double t = 0.0;
  bool parallel = false;
};

/// Closest approach of the lines x1 + s d1 and x2 + t d2; the directions need not be unit:
///   s = (b e - c d) / (a c - b^2),  t = (a e - b d) / (a c - b^2),
///   a = d1.d1, b = d1.d2, c = d2.d2, d = d1.w, e = d2.w, w = x1 - x2.
/// a c - b^2 = |d1|^2 |d2|^2 sin^2(angle) is never negative but for rounding. When it is not
/// above `parallel_limit` (compared as it stands, in the squared units of |d1| |d2|), or is not a
/// number, the lines count as parallel: t = 0 and s = -d / a, the foot of x2 on the first line, so
/// that the distance is that of x2 from the first line; with a null d1, s = 0 and t = e / c, the
/// foot of x1 on the second line; with both null, s = t = 0. A direction that is not a number gives
/// NaN points. The five dot products are formed in double precision and the rest in `Real`: single
/// precision where a record keeps that answer, as the cosmic-ray fit's azimuth of closest approach.
template <class Real = double>
inline DLineApproach ClosestApproach(const DVector3& x1, const DVector3& d1, const DVector3& x2,
                                     const DVector3& d2, double parallel_limit) {
  const DVector3 w = x1 - x2;
  const Real a = static_cast<Real>(d1.Dot(d1));
  const Real b = static_cast<Real>(d1.Dot(d2));
  const Real c = static_cast<Real>(d2.Dot(d2));
  const Real d = static_cast<Real>(d1.Dot(w));
  const Real e = static_cast<Real>(d2.Dot(w));
  const Real denominator = a * c - b * b;
  DLineApproach approach;
  if (denominator > parallel_limit) {
    approach.s = (b * e - c * d) / denominator;
    approach.t = (a * e - b * d) / denominator;
    return approach;
  }
  approach.parallel = true;
  if (a != 0) {
    approach.s = -d / a;
  } else if (c != 0) {
    approach.t = e / c;
  }
  return approach;
}

#endif  // VEXMOOR_DLINEAPPROACH_H
