#ifndef DIRC_DIRC_INIT_H
#define DIRC_DIRC_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop the containers of DIRC hits and of simulated particles at the DIRC (both with
/// the empty tag), which an event source fills.
jerror_t DIRC_init(mota::JEventLoop* loop);

#endif
