#ifndef PAIR_SPECTROMETER_PAIR_SPECTROMETER_INIT_H
#define PAIR_SPECTROMETER_PAIR_SPECTROMETER_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds the pair spectrometer's geometry, fine and coarse hit factories, pair finders and the
/// containers of its digitised and simulated hits to `loop`.
jerror_t PAIR_SPECTROMETER_init(mota::JEventLoop* loop);

#endif
