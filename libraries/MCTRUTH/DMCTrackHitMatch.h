#ifndef CDC_TRUTH_DMCTRACKHITMATCH_H
#define CDC_TRUTH_DMCTRACKHITMATCH_H

#include <vector>

class DCoordinateSystem;
class DMCTrackHit;

/// The truth hit that a wire hit with drift radius `rdrift` (cm) most likely came from.
///
/// A wire within 10 degrees of the z axis (acos(udir.z) * 57.3 <= 10) is a central-chamber
/// straw and takes the central-chamber truth hits, any other wire the forward-chamber ones.
/// With `track_filter` > 0 only primary hits of that track are taken. A truth point qualifies
/// when its distance from the wire line differs from `rdrift` by less than 0.3 cm and its
/// position along the wire lies within L/2 + 4 cm of the wire's centre; of those the one with
/// the smallest difference is returned, null when none qualifies.
const DMCTrackHit* FindMCTrackHit(const DCoordinateSystem& wire, double rdrift,
                                  const std::vector<const DMCTrackHit*>& truth_hits,
                                  int track_filter);

#endif
