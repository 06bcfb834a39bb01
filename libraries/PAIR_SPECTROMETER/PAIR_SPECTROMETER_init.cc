#include "PAIR_SPECTROMETER_init.h"

#include <DAQ/DPSCDigiHit.h>
#include <DAQ/DPSCTDCDigiHit.h>
#include <DAQ/DPSDigiHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <PAIR_SPECTROMETER/DPSCHit_factory.h>
#include <PAIR_SPECTROMETER/DPSGeometry_factory.h>
#include <PAIR_SPECTROMETER/DPSHit_factory.h>
#include <PAIR_SPECTROMETER/DPSPair_factories.h>
#include <PAIR_SPECTROMETER/DPSTruthRecords.h>

jerror_t PAIR_SPECTROMETER_init(mota::JEventLoop* loop) {
  loop->AddFactory(new DPSGeometry_factory(""));
  loop->AddFactory(new mota::JFactory<DPSDigiHit>());
  loop->AddFactory(new DPSHit_factory());
  loop->AddFactory(new mota::JFactory<DPSCDigiHit>());
  loop->AddFactory(new mota::JFactory<DPSCTDCDigiHit>());
  loop->AddFactory(new DPSCHit_factory());
  loop->AddFactory(new mota::JFactory<DPSCHit>("TRUTH"));
  loop->AddFactory(new mota::JFactory<DPSCTruthHit>());
  loop->AddFactory(new mota::JFactory<DPSTruthHit>());
  loop->AddFactory(new DPSCPair_factory());
  loop->AddFactory(new DPSPair_factory());
  return NOERROR;
}
