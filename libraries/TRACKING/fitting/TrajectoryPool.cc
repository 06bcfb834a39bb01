#include <TRACKING/fitting/TrajectoryPool.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

namespace {

/// A pooled trajectory: charge 1, its own step buffer, adaptive steps.
DReferenceTrajectory* NewTrajectory(const DMagneticFieldMap* bfield) {
  return new DReferenceTrajectory(bfield, 1.0, nullptr, 0, -1.0);
}

}  // namespace

void TrajectoryPool::Fill(size_t size, const DMagneticFieldMap* bfield) {
  while (rtv.size() < size)
    rtv.push_back(NewTrajectory(bfield));
}

void TrajectoryPool::Trim(size_t size) {
  while (rtv.size() > size) {
    delete rtv.back();
    rtv.pop_back();
  }
  if (++trims_since_release_ < kReleaseEvents) return;
  trims_since_release_ = 0;
  for (DReferenceTrajectory* rt : rtv) {
    rt->Reset();
    rt->ReleaseSteps(rt->GetReachedSwimSteps());
  }
}

DReferenceTrajectory* TrajectoryPool::At(size_t index, const DMagneticFieldMap* bfield) {
  const bool existed = index < rtv.size();
  while (rtv.size() <= index)
    rtv.push_back(NewTrajectory(bfield));
  if (existed) rtv[index]->Reset();
  return rtv[index];
}

void TrajectoryPool::Clear() {
  for (DReferenceTrajectory* rt : rtv)
    delete rt;
  rtv.clear();
}
