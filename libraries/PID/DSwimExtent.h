// The extent of a swum trajectory, which settles without a search of its steps that the
// trajectory cannot cross a plane.
#ifndef PID_DSWIMEXTENT_H
#define PID_DSWIMEXTENT_H

#include <DVector3.h>

#include <limits>

class DReferenceTrajectory;

/// The box that holds every step of one swim of a trajectory. A plane that has the whole box on
/// one side, farther than rounding reaches, has every step on that side: the swim does not cross
/// it, and a search of the steps for the crossing would walk them all to find none (a paddle
/// plane of a start-counter sector away from the track). The box describes the swim it was made
/// from: a trajectory swum again needs a box of its own. The steps are read at the first question,
/// so that a box made for matches that all fail earlier cuts costs nothing; the trajectory must
/// outlive the box.
class DSwimExtent {
 public:
  explicit DSwimExtent(const DReferenceTrajectory& rt) : rt_(&rt) {}

  /// Whether every step lies on one side of the plane through `origin` with normal `norm`.
  /// False for a swim without steps or with a step that is not finite, which only a search of
  /// the steps can judge.
  bool Misses(const DVector3& origin, const DVector3& norm) const;

 private:
  void Measure() const;

  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const DReferenceTrajectory* rt_;
  // The box, found by Measure at the first question.
  mutable bool measured_ = false;
  mutable bool usable_ = true;
  mutable double low_[3] = {kInfinity, kInfinity, kInfinity};
  mutable double high_[3] = {-kInfinity, -kInfinity, -kInfinity};
};

#endif  // PID_DSWIMEXTENT_H
