#include "FCAL_init.h"

#include <DAQ/DFCALDigiHit.h>
#include <FCAL/DFCALCluster_factory.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <FCAL/DFCALHit_factory.h>
#include <FCAL/DFCALShower_factory.h>
#include <FCAL/DFCALTruthShower.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t FCAL_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DFCALDigiHit>());
  loop->AddFactory(new DFCALHit_factory());
  loop->AddFactory(new mota::JFactory<DFCALHit>("TRUTH"));
  loop->AddFactory(new DFCALCluster_factory());
  loop->AddFactory(new DFCALShower_factory());
  loop->AddFactory(new DFCALGeometry_factory());
  loop->AddFactory(new mota::JFactory<DFCALTruthShower>());
  return NOERROR;
}
