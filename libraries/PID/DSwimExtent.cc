#include <PID/DSwimExtent.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <algorithm>
#include <cmath>

namespace {

/// cm: far beyond the rounding of a step's distance to a plane within the hall.
constexpr double kSideMargin = 1e-6;

}  // namespace

void DSwimExtent::Measure() const {
  measured_ = true;
  const DReferenceTrajectory& rt = *rt_;
  for (int i = 0; i < rt.Nswim_steps; ++i) {
    const DVector3& x = rt.swim_steps[i].origin;
    const double at[3] = {x.X(), x.Y(), x.Z()};
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(at[c])) usable_ = false;
      low_[c] = std::min(low_[c], at[c]);
      high_[c] = std::max(high_[c], at[c]);
    }
  }
  usable_ = usable_ && rt.Nswim_steps > 0;
}

bool DSwimExtent::Misses(const DVector3& origin, const DVector3& norm) const {
  if (!measured_) Measure();
  if (!usable_) return false;
  const double n[3] = {norm.X(), norm.Y(), norm.Z()};
  const double o[3] = {origin.X(), origin.Y(), origin.Z()};
  // The least and the greatest of (x - origin) . norm over the box's corners.
  double least = 0.0, greatest = 0.0, length_sq = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double a = (low_[c] - o[c]) * n[c], b = (high_[c] - o[c]) * n[c];
    least += std::min(a, b);
    greatest += std::max(a, b);
    length_sq += n[c] * n[c];
  }
  const double margin = kSideMargin * std::sqrt(length_sq);
  return least > margin || greatest < -margin;
}
