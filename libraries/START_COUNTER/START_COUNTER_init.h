#ifndef START_COUNTER_START_COUNTER_INIT_H
#define START_COUNTER_START_COUNTER_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop its start-counter factories: the digitised hits (filled by the raw-data
/// source), the calibrated hits, their truth copies ("TRUTH") and the truth points of simulated
/// files.
jerror_t START_COUNTER_init(mota::JEventLoop* loop);

#endif
