#include "ZOHM_init.h"

#include "DEventWriterREST.h"

#include <MOTA/JEventLoop.h>

jerror_t ZOHM_init(mota::JEventLoop* loop) {
  loop->AddFactory(new DEventWriterREST_factory());
  return NOERROR;
}
