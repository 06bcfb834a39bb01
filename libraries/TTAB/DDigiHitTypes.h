#ifndef TTAB_DDIGIHITTYPES_H
#define TTAB_DDIGIHITTYPES_H

#include <DAQ/DAQDataTypes.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <DAQ/DCDCDigiHit.h>
#include <DAQ/DFCALDigiHit.h>
#include <DAQ/DFDCCathodeDigiHit.h>
#include <DAQ/DFDCWireDigiHit.h>
#include <DAQ/DPSCDigiHit.h>
#include <DAQ/DPSCTDCDigiHit.h>
#include <DAQ/DPSDigiHit.h>
#include <DAQ/DRFDigiTime.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <DAQ/DSCDigiHit.h>
#include <DAQ/DSCTDCDigiHit.h>
#include <DAQ/DTAGHDigiHit.h>
#include <DAQ/DTAGHTDCDigiHit.h>
#include <DAQ/DTAGMDigiHit.h>
#include <DAQ/DTAGMTDCDigiHit.h>
#include <DAQ/DTOFDigiHit.h>
#include <DAQ/DTOFTDCDigiHit.h>
#include <DAQ/DTPOLSectorDigiHit.h>

#include <tuple>
#include <vector>

/// The twenty digitised-hit types the translation table makes, in the order
/// their lists are handed to the factories.
using DDigiHitTypes =
    DAQTypeList<DBCALDigiHit, DBCALTDCDigiHit, DCDCDigiHit, DFCALDigiHit, DFDCCathodeDigiHit,
                DFDCWireDigiHit, DRFDigiTime, DRFTDCDigiTime, DSCDigiHit, DSCTDCDigiHit,
                DTOFDigiHit, DTOFTDCDigiHit, DTAGMDigiHit, DTAGMTDCDigiHit, DTAGHDigiHit,
                DTAGHTDCDigiHit, DPSDigiHit, DPSCDigiHit, DPSCTDCDigiHit, DTPOLSectorDigiHit>;

/// One event's new digitised hits, a list per type; `Of<T>()` is the list of T.
struct DDigiHitLists {
  template <class T>
  std::vector<T*>& Of() {
    return std::get<std::vector<T*>>(lists);
  }
  std::tuple<std::vector<DBCALDigiHit*>, std::vector<DBCALTDCDigiHit*>, std::vector<DCDCDigiHit*>,
             std::vector<DFCALDigiHit*>, std::vector<DFDCCathodeDigiHit*>,
             std::vector<DFDCWireDigiHit*>, std::vector<DRFDigiTime*>, std::vector<DRFTDCDigiTime*>,
             std::vector<DSCDigiHit*>, std::vector<DSCTDCDigiHit*>, std::vector<DTOFDigiHit*>,
             std::vector<DTOFTDCDigiHit*>, std::vector<DTAGMDigiHit*>,
             std::vector<DTAGMTDCDigiHit*>, std::vector<DTAGHDigiHit*>,
             std::vector<DTAGHTDCDigiHit*>, std::vector<DPSDigiHit*>, std::vector<DPSCDigiHit*>,
             std::vector<DPSCTDCDigiHit*>, std::vector<DTPOLSectorDigiHit*>>
      lists;
};

#endif
