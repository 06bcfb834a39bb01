#include "RF_init.h"

#include <DAQ/DRFDigiTime.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <RF/DRFTime_factory.h>

jerror_t RF_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DRFDigiTime>());
  loop->AddFactory(new mota::JFactory<DRFTDCDigiTime>());
  loop->AddFactory(new DRFTime_factory());
  loop->AddFactory(new mota::JFactory<DRFTime>("TRUTH"));
  return NOERROR;
}
