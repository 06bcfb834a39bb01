#include "DMCTrackHitMatch.h"

#include <MCTRUTH/DMCTrackHit.h>
#include <DCoordinateSystem.h>

#include <cmath>

namespace {
constexpr double kDegreesPerRadian = 57.3;  // as the matching window was tuned
constexpr double kMaxStrawAngleDeg = 10.0;  // straws lie within this of the z axis
constexpr double kRadiusWindow = 0.3;       // cm, |distance - drift radius|
constexpr double kLengthMargin = 4.0;       // cm beyond each wire end
}  // namespace

const DMCTrackHit* FindMCTrackHit(const DCoordinateSystem& wire, double rdrift,
                                  const std::vector<const DMCTrackHit*>& truth_hits,
                                  int track_filter) {
  const double ux = wire.udir.X();
  const double uy = wire.udir.Y();
  const double uz = wire.udir.Z();
  const bool is_straw = std::acos(uz) * kDegreesPerRadian <= kMaxStrawAngleDeg;
  const DetectorSystem_t wanted = is_straw ? SYS_CDC : SYS_FDC;
  const double ox = wire.origin.X();
  const double oy = wire.origin.Y();
  const double oz = wire.origin.Z();
  const double half_length = 0.5 * wire.L + kLengthMargin;

  const DMCTrackHit* best = nullptr;
  double best_diff = kRadiusWindow;
  for (const DMCTrackHit* hit : truth_hits) {
    if (hit->system != wanted) continue;
    if (track_filter > 0 && (!hit->primary || hit->track != track_filter)) continue;
    // Point relative to the wire centre, split into its part along the wire and across it.
    const double dx = hit->r * std::cos(hit->phi) - ox;
    const double dy = hit->r * std::sin(hit->phi) - oy;
    const double dz = hit->z - oz;
    const double along = dx * ux + dy * uy + dz * uz;
    const double px = dx - along * ux;
    const double py = dy - along * uy;
    const double pz = dz - along * uz;
    const double distance = std::sqrt(px * px + py * py + pz * pz);
    const double diff = std::fabs(distance - rdrift);
    if (diff < best_diff && std::fabs(along) <= half_length) {
      best = hit;
      best_diff = diff;
    }
  }
  return best;
}
