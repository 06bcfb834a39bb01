#include "CCAL_init.h"

#include <CCAL/DCCALFactories.h>
#include <CCAL/DCCALHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t CCAL_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DCCALHit>());
  loop->AddFactory(new mota::JFactory<DCCALHit>("TRUTH"));
  loop->AddFactory(new DCCALTruthShower_factory());
  loop->AddFactory(new DCCALGeometry_factory());
  return NOERROR;
}
