#ifndef TOF_TOF_INIT_H
#define TOF_TOF_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop its time-of-flight factories: the geometry, the digitised hits (filled by the
/// raw-data source), the calibrated end hits and their truth copies ("TRUTH"), the bar hits, the
/// points, and the simulation records of simulated files.
jerror_t TOF_init(mota::JEventLoop* loop);

#endif
