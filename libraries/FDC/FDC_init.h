#ifndef FDC_FDC_INIT_H
#define FDC_FDC_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds one of each forward-chamber factory to `loop`: the digitised-hit containers, the hit
/// factory and the "TRUTH" and "CALIB" hit containers, pseudo-points, cathode clusters,
/// segments, wire crossings and the "WIRESONLY" pseudo-points.
jerror_t FDC_init(mota::JEventLoop* loop);

#endif
