#ifndef RF_RF_INIT_H
#define RF_RF_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop the containers of digitised RF times (flash ADC and TDC, filled by the
/// raw-data source), the RF time factory, and the container of the simulated RF time ("TRUTH").
jerror_t RF_init(mota::JEventLoop* loop);

#endif
