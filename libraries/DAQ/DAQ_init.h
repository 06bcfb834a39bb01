#ifndef DAQ_DAQ_INIT_H
#define DAQ_DAQ_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives `loop` one plain factory, untagged, for each raw-data type, in the
/// order of `DAQDataTypes`; the loop owns them. Always NOERROR.
jerror_t DAQ_init(mota::JEventLoop* loop);

#endif
