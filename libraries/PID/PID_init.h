// Registration of the particle-identification factories in an event loop.
#ifndef PID_PID_INIT_H
#define PID_PID_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds one of each particle-identification factory to `loop`.
jerror_t PID_init(mota::JEventLoop* loop);

#endif  // PID_PID_INIT_H
