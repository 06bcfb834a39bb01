#include "FDC_init.h"

#include <DAQ/DFDCCathodeDigiHit.h>
#include <DAQ/DFDCWireDigiHit.h>
#include <FDC/DFDCCathodeCluster_factory.h>
#include <FDC/DFDCHit_factory.h>
#include <FDC/DFDCIntersection_factory.h>
#include <FDC/DFDCPseudo_factory.h>
#include <FDC/DFDCPseudo_factory_WIRESONLY.h>
#include <FDC/DFDCSegment_factory.h>
#include <MOTA/JEventLoop.h>

jerror_t FDC_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DFDCCathodeDigiHit>());
  loop->AddFactory(new mota::JFactory<DFDCWireDigiHit>());
  loop->AddFactory(new DFDCHit_factory());
  loop->AddFactory(new mota::JFactory<DFDCHit>("TRUTH"));
  loop->AddFactory(new mota::JFactory<DFDCHit>("CALIB"));
  loop->AddFactory(new DFDCPseudo_factory());
  loop->AddFactory(new DFDCCathodeCluster_factory());
  loop->AddFactory(new DFDCSegment_factory());
  loop->AddFactory(new DFDCIntersection_factory());
  loop->AddFactory(new DFDCPseudo_factory_WIRESONLY());
  return NOERROR;
}
