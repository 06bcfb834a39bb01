#ifndef CERE_CERE_INIT_H
#define CERE_CERE_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop the container of Cherenkov-counter hits (empty tag), which an event source fills.
jerror_t CERE_init(mota::JEventLoop* loop);

#endif
