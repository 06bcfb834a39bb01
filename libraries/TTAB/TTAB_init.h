#ifndef TTAB_TTAB_INIT_H
#define TTAB_TTAB_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives `loop` the translation table's factory, then the TDC converter's.
jerror_t TTAB_init(mota::JEventLoop* loop);

#endif
