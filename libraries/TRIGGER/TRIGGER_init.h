#ifndef TRIGGER_TRIGGER_INIT_H
#define TRIGGER_TRIGGER_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop the simulated level-1 trigger and the level-3 decision.
jerror_t TRIGGER_init(mota::JEventLoop* loop);

#endif
