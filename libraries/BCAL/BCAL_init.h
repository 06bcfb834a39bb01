#ifndef BCAL_BCAL_INIT_H
#define BCAL_BCAL_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop one of each barrel factory: the containers the event sources fill
/// (digitised hits, simulated truth, SiPM hits and spectra), the hit, point, cluster and clump
/// factories, the geometry, and the shower factories "RQ", "KLOE", "CURVATURE", untagged and
/// "MORVANE". Also readies ROOT for the clump fits on several threads.
jerror_t BCAL_init(mota::JEventLoop* loop);

#endif
