#include "TPOL_init.h"

#include <DAQ/DTPOLSectorDigiHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TPOL/DTPOLHit_factory.h>
#include <TPOL/DTPOLRingDigiHit.h>
#include <TPOL/DTPOLTruthHit.h>

jerror_t TPOL_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTPOLSectorDigiHit>());
  loop->AddFactory(new mota::JFactory<DTPOLRingDigiHit>());
  loop->AddFactory(new DTPOLHit_factory());
  loop->AddFactory(new mota::JFactory<DTPOLHit>("TRUTH"));
  loop->AddFactory(new mota::JFactory<DTPOLTruthHit>());
  return NOERROR;
}
