#include "START_COUNTER_init.h"

#include <DAQ/DSCDigiHit.h>
#include <DAQ/DSCTDCDigiHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <START_COUNTER/DSCHit_factory.h>
#include <START_COUNTER/DSCTruthHit.h>

jerror_t START_COUNTER_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DSCDigiHit>());
  loop->AddFactory(new mota::JFactory<DSCTDCDigiHit>());
  loop->AddFactory(new DSCHit_factory());
  loop->AddFactory(new mota::JFactory<DSCHit>("TRUTH"));
  loop->AddFactory(new mota::JFactory<DSCTruthHit>());
  return NOERROR;
}
