#include "TAGGER_init.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TAGGER/DTAGHGeometry_factory.h>
#include <TAGGER/DTAGHHit_factory.h>
#include <TAGGER/DTAGMGeometry_factory.h>
#include <TAGGER/DTAGMHit_factory.h>

jerror_t TAGGER_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTAGMDigiHit>());
  loop->AddFactory(new mota::JFactory<DTAGMTDCDigiHit>());
  loop->AddFactory(new mota::JFactory<DTAGHDigiHit>());
  loop->AddFactory(new mota::JFactory<DTAGHTDCDigiHit>());
  loop->AddFactory(new DTAGMHit_factory());
  loop->AddFactory(new DTAGHHit_factory());
  loop->AddFactory(new mota::JFactory<DTAGMHit>("TRUTH"));
  loop->AddFactory(new mota::JFactory<DTAGHHit>("TRUTH"));
  loop->AddFactory(new DTAGMGeometry_factory(""));
  loop->AddFactory(new DTAGHGeometry_factory(""));
  loop->AddFactory(new DTAGMGeometry_factory("mc"));
  loop->AddFactory(new DTAGHGeometry_factory("mc"));
  return NOERROR;
}
