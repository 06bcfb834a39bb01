#include "CDC_init.h"

#include <CDC/DCDCHit_factory.h>
#include <CDC/DCDCTrackHit_factory.h>
#include <DAQ/DCDCDigiHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t CDC_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DCDCDigiHit>());
  loop->AddFactory(new DCDCHit_factory());
  loop->AddFactory(new mota::JFactory<DCDCHit>("TRUTH"));
  loop->AddFactory(new DCDCTrackHit_factory());
  return NOERROR;
}
