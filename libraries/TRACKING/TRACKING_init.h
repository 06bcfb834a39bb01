#ifndef TRACKING_TRACKING_INIT_H
#define TRACKING_TRACKING_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop the tracking library's factories, in the order the loop later searches them:
/// the field-off finder, wire- and time-based tracks, every candidate finder, the truth
/// containers filled by simulated-event sources, the truth-seeded tracks, and the tool factories
/// of the fitters and hit selectors (the defaults re-export "KalmanSIMD_ALT1" and "ALT2").
/// Returns NOERROR.
jerror_t TRACKING_init(mota::JEventLoop* loop);

#endif
