#include "DIRC_init.h"

#include <DIRC/DDIRCHit.h>
#include <DIRC/DDIRCTruthHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t DIRC_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DDIRCHit>());
  loop->AddFactory(new mota::JFactory<DDIRCTruthHit>());
  return NOERROR;
}
