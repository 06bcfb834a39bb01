#ifndef TPOL_TPOL_INIT_H
#define TPOL_TPOL_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop its triplet-polarimeter factories: the sector and ring digitised hits (filled
/// by an event source), the calibrated hits, their truth copies ("TRUTH") and the truth points.
jerror_t TPOL_init(mota::JEventLoop* loop);

#endif
