#ifndef FMWPC_FMWPC_INIT_H
#define FMWPC_FMWPC_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop the containers of forward multi-wire chamber hits and truth deposits (both with
/// the empty tag), which an event source fills.
jerror_t FMWPC_init(mota::JEventLoop* loop);

#endif
