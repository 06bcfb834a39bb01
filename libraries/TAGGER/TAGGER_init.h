#ifndef TAGGER_TAGGER_INIT_H
#define TAGGER_TAGGER_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Adds the tagger's containers of digitised and "TRUTH" hits, its microscope and hodoscope
/// hit factories, and their geometry factories for the empty tag and for "mc" to `loop`.
jerror_t TAGGER_init(mota::JEventLoop* loop);

#endif
