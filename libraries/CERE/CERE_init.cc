#include "CERE_init.h"

#include <CERE/DCereHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t CERE_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DCereHit>());
  return NOERROR;
}
