#ifndef FCAL_FCAL_INIT_H
#define FCAL_FCAL_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds the forward calorimeter's containers and factories to `loop`: digitised hits, hits,
/// "TRUTH" hits, clusters, showers, the geometry and the truth showers.
jerror_t FCAL_init(mota::JEventLoop* loop);

#endif
