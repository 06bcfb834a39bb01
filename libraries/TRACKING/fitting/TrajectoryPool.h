// A track factory's pool of reference trajectories. Trajectories are costly to build (their
// step buffers), so a factory keeps 50, reuses them event after event, builds more when an event
// needs them and gives the extra ones back at the start of the next event. The tracks of an
// event point into the pool and own nothing.
#ifndef TRACKING_FITTING_TRAJECTORYPOOL_H
#define TRACKING_FITTING_TRAJECTORYPOOL_H

#include <cstddef>
#include <vector>

class DMagneticFieldMap;
class DReferenceTrajectory;

class TrajectoryPool {
 public:
  TrajectoryPool() = default;
  TrajectoryPool(const TrajectoryPool&) = delete;
  TrajectoryPool& operator=(const TrajectoryPool&) = delete;
  ~TrajectoryPool() { Clear(); }

  /// Tops the pool up to `size` trajectories built on `bfield`.
  void Fill(size_t size, const DMagneticFieldMap* bfield);
  /// Deletes the trajectories past the first `size`.
  void Trim(size_t size);
  /// Entry `index`, grown to reach it; an entry that existed before is Reset, a new one is not.
  DReferenceTrajectory* At(size_t index, const DMagneticFieldMap* bfield);
  void Clear();
  size_t size() const { return rtv.size(); }

  std::vector<DReferenceTrajectory*> rtv;
};

#endif  // TRACKING_FITTING_TRAJECTORYPOOL_H
