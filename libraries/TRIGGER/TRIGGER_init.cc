#include "TRIGGER_init.h"

#include <MOTA/JEventLoop.h>
#include <TRIGGER/DL3Trigger_factory.h>
#include <TRIGGER/DMCTrigger_factory.h>

jerror_t TRIGGER_init(mota::JEventLoop* loop) {
  loop->AddFactory(new DMCTrigger_factory());
  loop->AddFactory(new DL3Trigger_factory());
  return NOERROR;
}
