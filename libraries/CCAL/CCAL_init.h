#ifndef CCAL_CCAL_INIT_H
#define CCAL_CCAL_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds the compact calorimeter's containers and factories to `loop`: the hits (empty tag and
/// "TRUTH"), the truth showers and the geometry.
jerror_t CCAL_init(mota::JEventLoop* loop);

#endif
