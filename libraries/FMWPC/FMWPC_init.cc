#include "FMWPC_init.h"

#include <FMWPC/DFMWPCHit.h>
#include <FMWPC/DFMWPCTruthHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t FMWPC_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DFMWPCHit>());
  loop->AddFactory(new mota::JFactory<DFMWPCTruthHit>());
  return NOERROR;
}
