#ifndef ZOHM_SOURCES_ZOHM_INIT_H
#define ZOHM_SOURCES_ZOHM_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds the summary writer's factory to `loop`.
jerror_t ZOHM_init(mota::JEventLoop* loop);

#endif  // ZOHM_SOURCES_ZOHM_INIT_H
