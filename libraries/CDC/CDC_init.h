#ifndef CDC_CDC_INIT_H
#define CDC_CDC_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop its central-chamber factories: the digitised hits (filled by the raw-data
/// source), the calibrated hits, the truth hits of simulated files (tag "TRUTH") and the track
/// hits.
jerror_t CDC_init(mota::JEventLoop* loop);

#endif
