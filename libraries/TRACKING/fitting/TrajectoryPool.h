// A track factory's pool of reference trajectories. Trajectories are costly to build (their
// step buffers), so a factory keeps 50, reuses them event after event, builds more when an event
// needs them and gives the extra ones back at the start of the next event. The tracks of an
// event point into the pool and own nothing.
//
// A kept trajectory also keeps the memory of the steps its swims reached, and over a run the
// rare long swims would leave every entry holding the longest one and the rarely used entries
// holding whatever their last swim needed. So every `kReleaseEvents` events each entry gives back
// the steps that no swim of those events reached: the pool holds what recent events needed, and a
// swim longer than those of the last events makes its extra steps again.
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
  /// Events between two releases of unreached steps.
  static constexpr int kReleaseEvents = 50;

  /// At the start of an event: deletes the trajectories past the first `size` and, every
  /// `kReleaseEvents` calls, releases the steps of the others that no swim since the last release
  /// reached. The tracks of the last event, which point into the pool, must be gone.
  void Trim(size_t size);
  /// Entry `index`, grown to reach it; an entry that existed before is Reset, a new one is not.
  DReferenceTrajectory* At(size_t index, const DMagneticFieldMap* bfield);
  void Clear();
  size_t size() const { return rtv.size(); }

  std::vector<DReferenceTrajectory*> rtv;

 private:
  int trims_since_release_ = 0;
};

#endif  // TRACKING_FITTING_TRAJECTORYPOOL_H
