#include "TOF_init.h"

#include <DAQ/DTOFDigiHit.h>
#include <DAQ/DTOFTDCDigiHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TOF/DTOFGeometry_factory.h>
#include <TOF/DTOFHitMC.h>
#include <TOF/DTOFHit_factory.h>
#include <TOF/DTOFPaddleHit_factory.h>
#include <TOF/DTOFPoint_factory.h>
#include <TOF/DTOFTruth.h>

jerror_t TOF_init(mota::JEventLoop* loop) {
  loop->AddFactory(new DTOFGeometry_factory());
  loop->AddFactory(new mota::JFactory<DTOFDigiHit>());
  loop->AddFactory(new mota::JFactory<DTOFTDCDigiHit>());
  loop->AddFactory(new DTOFHit_factory());
  loop->AddFactory(new mota::JFactory<DTOFHit>("TRUTH"));
  loop->AddFactory(new DTOFPaddleHit_factory());
  loop->AddFactory(new DTOFPoint_factory());
  loop->AddFactory(new mota::JFactory<DTOFTruth>());
  loop->AddFactory(new mota::JFactory<DTOFHitMC>());
  loop->AddFactory(new mota::JFactory<DTOFHitMC>("TRUTH"));
  return NOERROR;
}
