// Making an event's digitised hits from its module objects.
#include "DTranslationTable.h"

#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DLinkAssociations.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseTime.h>
#include <MOTA/JEventLoop.h>
#include <TTAB/DDigiHitTypes.h>

#include <algorithm>
#include <iostream>

namespace {

/// The pulse fields of a flash-ADC digitised hit from its integral, time and
/// pedestal (the latter two may be absent), which become its associated objects.
/// One template serves the 250 MHz and the 125 MHz module alike.
template <class Hit, class Integral, class Time, class Pedestal>
void CopyPulseInfo(Hit* hit, const Integral* pi, const Time* pt, const Pedestal* pp) {
  hit->pulse_integral = pi->integral;
  hit->pulse_time = pt ? pt->time : 0;
  hit->pedestal = pi->pedestal;
  hit->QF = pi->quality_factor;
  hit->nsamples_integral = pi->nsamples_integral;
  hit->nsamples_pedestal = pi->nsamples_pedestal;
  hit->AddAssociatedObject(pi);
  if (pt) hit->AddAssociatedObject(pt);
  if (pp) hit->AddAssociatedObject(pp);
}

/// The count of a TDC digitised hit, with its module hit as the associated object.
template <class Hit, class TDCHit>
void CopyTDCInfo(Hit* hit, const TDCHit* tdc) {
  hit->time = tdc->time;
  hit->AddAssociatedObject(tdc);
}

/// The names the verbose list sizes are printed under, in hand-over order.
const char* const kListNames[] = {
    "        vbcal.size() = ", "     vbcaltdc.size() = ", "         vcdc.size() = ",
    "        vfcal.size() = ", "  vfdccathode.size() = ", "     vfdcwire.size() = ",
    "          vrf.size() = ", "       vrftdc.size() = ", "          vsc.size() = ",
    "       vsctdc.size() = ", "         vtof.size() = ", "      vtoftdc.size() = ",
    "        vtagm.size() = ", "     vtagmtdc.size() = ", "        vtagh.size() = ",
    "     vtaghtdc.size() = ", "          vps.size() = ", "         vpsc.size() = ",
    "      vpsctdc.size() = ", "  vtpolsector.size() = "};

}  // namespace

// Each maker's hit starts all zero; the makers set the channel, then the module fields.

DBCALDigiHit* DTranslationTable::MakeBCALDigiHit(const BCALIndex_t& idx,
                                                 const Df250PulseIntegral* pi,
                                                 const Df250PulseTime* pt,
                                                 const Df250PulsePedestal* pp) const {
  if (VERBOSE > 4) {
    ttout << "       - Making DBCALDigiHit for (mod,lay,sec,end)=(" << idx.module << ","
          << idx.layer << "," << idx.sector << "," << idx.end << ")" << std::endl;
  }
  auto* h = new DBCALDigiHit;
  h->module = static_cast<int>(idx.module);
  h->layer = static_cast<int>(idx.layer);
  h->sector = static_cast<int>(idx.sector);
  h->end = static_cast<DBCALEnds::End>(idx.end);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DFCALDigiHit* DTranslationTable::MakeFCALDigiHit(const FCALIndex_t& idx,
                                                 const Df250PulseIntegral* pi,
                                                 const Df250PulseTime* pt,
                                                 const Df250PulsePedestal* pp) const {
  auto* h = new DFCALDigiHit;
  h->row = static_cast<int>(idx.row);
  h->column = static_cast<int>(idx.col);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DSCDigiHit* DTranslationTable::MakeSCDigiHit(const SCIndex_t& idx, const Df250PulseIntegral* pi,
                                             const Df250PulseTime* pt,
                                             const Df250PulsePedestal* pp) const {
  auto* h = new DSCDigiHit;
  h->sector = static_cast<int>(idx.sector);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DTOFDigiHit* DTranslationTable::MakeTOFDigiHit(const TOFIndex_t& idx, const Df250PulseIntegral* pi,
                                               const Df250PulseTime* pt,
                                               const Df250PulsePedestal* pp) const {
  auto* h = new DTOFDigiHit;
  h->plane = static_cast<int>(idx.plane);
  h->bar = static_cast<int>(idx.bar);
  h->end = static_cast<int>(idx.end);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DTAGMDigiHit* DTranslationTable::MakeTAGMDigiHit(const TAGMIndex_t& idx,
                                                 const Df250PulseIntegral* pi,
                                                 const Df250PulseTime* pt,
                                                 const Df250PulsePedestal* pp) const {
  auto* h = new DTAGMDigiHit;
  h->row = static_cast<int>(idx.row);
  h->column = static_cast<int>(idx.col);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DTAGHDigiHit* DTranslationTable::MakeTAGHDigiHit(const TAGHIndex_t& idx,
                                                 const Df250PulseIntegral* pi,
                                                 const Df250PulseTime* pt,
                                                 const Df250PulsePedestal* pp) const {
  auto* h = new DTAGHDigiHit;
  h->counter_id = static_cast<int>(idx.id);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DPSDigiHit* DTranslationTable::MakePSDigiHit(const PSIndex_t& idx, const Df250PulseIntegral* pi,
                                             const Df250PulseTime* pt,
                                             const Df250PulsePedestal* pp) const {
  auto* h = new DPSDigiHit;
  h->arm = static_cast<DPSArms::Arm>(idx.side);
  h->column = static_cast<int>(idx.id);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DPSCDigiHit* DTranslationTable::MakePSCDigiHit(const PSCIndex_t& idx, const Df250PulseIntegral* pi,
                                               const Df250PulseTime* pt,
                                               const Df250PulsePedestal* pp) const {
  auto* h = new DPSCDigiHit;
  h->counter_id = static_cast<int>(idx.id);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DTPOLSectorDigiHit* DTranslationTable::MakeTPOLSectorDigiHit(const TPOLSECTORIndex_t& idx,
                                                             const Df250PulseIntegral* pi,
                                                             const Df250PulseTime* pt,
                                                             const Df250PulsePedestal* pp) const {
  auto* h = new DTPOLSectorDigiHit;
  h->sector = static_cast<int>(idx.sector);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DRFDigiTime* DTranslationTable::MakeRFDigiTime(const RFIndex_t& idx,
                                               const Df250PulseTime* pt) const {
  auto* h = new DRFDigiTime;
  h->dSystem = idx.dSystem;
  h->time = pt->time;
  return h;
}

DCDCDigiHit* DTranslationTable::MakeCDCDigiHit(const CDCIndex_t& idx, const Df125PulseIntegral* pi,
                                               const Df125PulseTime* pt,
                                               const Df125PulsePedestal* pp) const {
  auto* h = new DCDCDigiHit;
  h->ring = static_cast<int>(idx.ring);
  h->straw = static_cast<int>(idx.straw);
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DFDCCathodeDigiHit* DTranslationTable::MakeFDCCathodeDigiHit(const FDC_CathodesIndex_t& idx,
                                                             const Df125PulseIntegral* pi,
                                                             const Df125PulseTime* pt,
                                                             const Df125PulsePedestal* pp) const {
  auto* h = new DFDCCathodeDigiHit;
  h->package = idx.package;
  h->chamber = idx.chamber;
  h->view = idx.view;
  h->strip = idx.strip;
  h->strip_type = idx.strip_type;
  CopyPulseInfo(h, pi, pt, pp);
  return h;
}

DBCALTDCDigiHit* DTranslationTable::MakeBCALTDCDigiHit(const BCALIndex_t& idx,
                                                       const DF1TDCHit* hit) const {
  auto* h = new DBCALTDCDigiHit;
  h->module = idx.module;
  h->layer = idx.layer;
  h->sector = idx.sector;
  h->end = static_cast<DBCALEnds::End>(idx.end);
  CopyTDCInfo(h, hit);
  return h;
}

DFDCWireDigiHit* DTranslationTable::MakeFDCWireDigiHit(const FDC_WiresIndex_t& idx,
                                                       const DF1TDCHit* hit) const {
  auto* h = new DFDCWireDigiHit;
  h->package = idx.package;
  h->chamber = idx.chamber;
  h->wire = idx.wire;
  CopyTDCInfo(h, hit);
  return h;
}

DSCTDCDigiHit* DTranslationTable::MakeSCTDCDigiHit(const SCIndex_t& idx,
                                                   const DF1TDCHit* hit) const {
  auto* h = new DSCTDCDigiHit;
  h->sector = static_cast<int>(idx.sector);
  CopyTDCInfo(h, hit);
  return h;
}

DTAGMTDCDigiHit* DTranslationTable::MakeTAGMTDCDigiHit(const TAGMIndex_t& idx,
                                                       const DF1TDCHit* hit) const {
  auto* h = new DTAGMTDCDigiHit;
  h->row = static_cast<int>(idx.row);
  h->column = static_cast<int>(idx.col);
  CopyTDCInfo(h, hit);
  return h;
}

DTAGHTDCDigiHit* DTranslationTable::MakeTAGHTDCDigiHit(const TAGHIndex_t& idx,
                                                       const DF1TDCHit* hit) const {
  auto* h = new DTAGHTDCDigiHit;
  h->counter_id = static_cast<int>(idx.id);
  CopyTDCInfo(h, hit);
  return h;
}

DPSCTDCDigiHit* DTranslationTable::MakePSCTDCDigiHit(const PSCIndex_t& idx,
                                                     const DF1TDCHit* hit) const {
  auto* h = new DPSCTDCDigiHit;
  h->counter_id = static_cast<int>(idx.id);
  CopyTDCInfo(h, hit);
  return h;
}

DRFTDCDigiTime* DTranslationTable::MakeRFTDCDigiTime(const RFIndex_t& idx,
                                                     const DF1TDCHit* hit) const {
  auto* h = new DRFTDCDigiTime;
  h->dSystem = idx.dSystem;
  h->dIsCAENTDCFlag = false;
  CopyTDCInfo(h, hit);
  return h;
}

DRFTDCDigiTime* DTranslationTable::MakeRFTDCDigiTime(const RFIndex_t& idx,
                                                     const DCAEN1290TDCHit* hit) const {
  auto* h = new DRFTDCDigiTime;
  h->dSystem = idx.dSystem;
  h->dIsCAENTDCFlag = true;
  CopyTDCInfo(h, hit);
  return h;
}

DTOFTDCDigiHit* DTranslationTable::MakeTOFTDCDigiHit(const TOFIndex_t& idx,
                                                     const DCAEN1290TDCHit* hit) const {
  auto* h = new DTOFTDCDigiHit;
  h->plane = static_cast<int>(idx.plane);
  h->bar = static_cast<int>(idx.bar);
  h->end = static_cast<int>(idx.end);
  CopyTDCInfo(h, hit);
  return h;
}

bool SortBCALDigiHit(const DBCALDigiHit* a, const DBCALDigiHit* b) {
  if (a->module != b->module) return a->module < b->module;
  if (a->layer != b->layer) return a->layer < b->layer;
  if (a->sector != b->sector) return a->sector < b->sector;
  if (a->end != b->end) return static_cast<int>(a->end) < static_cast<int>(b->end);
  return a->pulse_time < b->pulse_time;
}

// ---- one event

const DTranslationTable::DChannelInfo* DTranslationTable::Translate(uint32_t rocid, uint32_t slot,
                                                                    uint32_t channel) const {
  const rocid_map_t& renaming = Get_ROCID_Map();
  const auto renamed = renaming.find(rocid);
  const uint32_t crate = renamed == renaming.end() ? rocid : renamed->second;
  if (VERBOSE > 4) {
    ttout << "    Looking for rocid:" << crate << " slot:" << slot << " chan:" << channel
          << std::endl;
  }
  const DChannelInfo* found = FindChannel(csc_t{crate, slot, channel});
  if (!found) {
    if (VERBOSE > 6) ttout << "     - Didn't find it" << std::endl;
    return nullptr;
  }
  if (VERBOSE > 6) ttout << "     - Found entry for: " << DetectorName(found->det_sys) << std::endl;
  return found;
}

void DTranslationTable::CannotMake() const {
  if (VERBOSE > 4) {
    ttout << "       - Don't know how to make DigiHit objects"
          << " for this detector type!" << std::endl;
  }
}

void DTranslationTable::MakeFromF250(const DChannelInfo& info, const Df250PulseIntegral* pi,
                                     DDigiHitLists& lists) const {
  const Df250PulseTime* pt = nullptr;
  const Df250PulsePedestal* pp = nullptr;
  GetSingleAssociations(*pi, pt, pp);
  switch (info.det_sys) {
    case BCAL:
      lists.Of<DBCALDigiHit>().push_back(MakeBCALDigiHit(info.bcal, pi, pt, pp));
      break;
    case FCAL:
      lists.Of<DFCALDigiHit>().push_back(MakeFCALDigiHit(info.fcal, pi, pt, pp));
      break;
    case SC:
      lists.Of<DSCDigiHit>().push_back(MakeSCDigiHit(info.sc, pi, pt, pp));
      break;
    case TOF:
      lists.Of<DTOFDigiHit>().push_back(MakeTOFDigiHit(info.tof, pi, pt, pp));
      break;
    case TAGM:
      lists.Of<DTAGMDigiHit>().push_back(MakeTAGMDigiHit(info.tagm, pi, pt, pp));
      break;
    case TAGH:
      lists.Of<DTAGHDigiHit>().push_back(MakeTAGHDigiHit(info.tagh, pi, pt, pp));
      break;
    case PS:
      lists.Of<DPSDigiHit>().push_back(MakePSDigiHit(info.ps, pi, pt, pp));
      break;
    case PSC:
      lists.Of<DPSCDigiHit>().push_back(MakePSCDigiHit(info.psc, pi, pt, pp));
      break;
    case TPOLSECTOR:
      lists.Of<DTPOLSectorDigiHit>().push_back(MakeTPOLSectorDigiHit(info.tpolsector, pi, pt, pp));
      break;
    case RF:
      // The RF time is the pulse's time: an integral without one has none to give.
      if (pt) lists.Of<DRFDigiTime>().push_back(MakeRFDigiTime(info.rf, pt));
      break;
    default:
      CannotMake();
  }
}

void DTranslationTable::MakeFromF125(const DChannelInfo& info, const Df125PulseIntegral* pi,
                                     DDigiHitLists& lists) const {
  const Df125PulseTime* pt = nullptr;
  const Df125PulsePedestal* pp = nullptr;
  GetSingleAssociations(*pi, pt, pp);
  switch (info.det_sys) {
    case CDC:
      lists.Of<DCDCDigiHit>().push_back(MakeCDCDigiHit(info.cdc, pi, pt, pp));
      break;
    case FDC_CATHODES:
      lists.Of<DFDCCathodeDigiHit>().push_back(
          MakeFDCCathodeDigiHit(info.fdc_cathodes, pi, pt, pp));
      break;
    default:
      CannotMake();
  }
}

void DTranslationTable::MakeFromF1(const DChannelInfo& info, const DF1TDCHit* hit,
                                   DDigiHitLists& lists) const {
  switch (info.det_sys) {
    case BCAL:
      lists.Of<DBCALTDCDigiHit>().push_back(MakeBCALTDCDigiHit(info.bcal, hit));
      break;
    case FDC_WIRES:
      lists.Of<DFDCWireDigiHit>().push_back(MakeFDCWireDigiHit(info.fdc_wires, hit));
      break;
    case RF:
      lists.Of<DRFTDCDigiTime>().push_back(MakeRFTDCDigiTime(info.rf, hit));
      break;
    case SC:
      lists.Of<DSCTDCDigiHit>().push_back(MakeSCTDCDigiHit(info.sc, hit));
      break;
    case TAGM:
      lists.Of<DTAGMTDCDigiHit>().push_back(MakeTAGMTDCDigiHit(info.tagm, hit));
      break;
    case TAGH:
      lists.Of<DTAGHTDCDigiHit>().push_back(MakeTAGHTDCDigiHit(info.tagh, hit));
      break;
    case PSC:
      lists.Of<DPSCTDCDigiHit>().push_back(MakePSCTDCDigiHit(info.psc, hit));
      break;
    default:
      CannotMake();
  }
}

void DTranslationTable::MakeFromCAEN(const DChannelInfo& info, const DCAEN1290TDCHit* hit,
                                     DDigiHitLists& lists) const {
  switch (info.det_sys) {
    case RF:
      lists.Of<DRFTDCDigiTime>().push_back(MakeRFTDCDigiTime(info.rf, hit));
      break;
    case TOF:
      lists.Of<DTOFTDCDigiHit>().push_back(MakeTOFTDCDigiHit(info.tof, hit));
      break;
    default:
      CannotMake();
  }
}

namespace {

/// The module kinds in the order they are taken, with their verbose count line.
template <class T>
const char* CountLine();
template <>
const char* CountLine<Df250PulseIntegral>() {
  return "  Number Df250PulseIntegral objects: ";
}
template <>
const char* CountLine<Df125PulseIntegral>() {
  return "  Number Df125PulseIntegral objects: ";
}
template <>
const char* CountLine<DF1TDCHit>() {
  return "  Number DF1TDCHit objects: ";
}
template <>
const char* CountLine<DCAEN1290TDCHit>() {
  return "  Number DCAEN1290TDCHit objects: ";
}

}  // namespace

template <class Integral, class Time, class Pedestal>
void DTranslationTable::MakePulseHits(mota::JEventLoop* loop, DDigiHitLists& lists) const {
  static thread_local std::vector<const Integral*> integrals;
  integrals.clear();
  loop->Get(integrals);
  if (VERBOSE > 2) ttout << CountLine<Integral>() << integrals.size() << std::endl;
  for (const Integral* pi : integrals) {
    const DChannelInfo* info = Translate(pi->rocid, pi->slot, pi->channel);
    if (!info) continue;
    if constexpr (std::is_same_v<Integral, Df250PulseIntegral>) {
      MakeFromF250(*info, pi, lists);
    } else {
      MakeFromF125(*info, pi, lists);
    }
  }
}

template <class TDCHit>
void DTranslationTable::MakeTDCHits(mota::JEventLoop* loop, DDigiHitLists& lists) const {
  static thread_local std::vector<const TDCHit*> hits;
  hits.clear();
  loop->Get(hits);
  if (VERBOSE > 2) ttout << CountLine<TDCHit>() << hits.size() << std::endl;
  for (const TDCHit* hit : hits) {
    const DChannelInfo* info = Translate(hit->rocid, hit->slot, hit->channel);
    if (!info) continue;
    if constexpr (std::is_same_v<TDCHit, DF1TDCHit>) {
      MakeFromF1(*info, hit, lists);
    } else {
      MakeFromCAEN(*info, hit, lists);
    }
  }
}

template <class T>
void DTranslationTable::CopyToFactory(mota::JEventLoop* loop, std::vector<T*>& hits) const {
  mota::JFactory_base* factory = loop->GetFactory(T::static_className(), "", false);
  if (VERBOSE > 8) {
    ttout << " Copying " << T::static_className() << " objects to factory: " << std::hex
          << static_cast<const void*>(factory) << std::dec << std::endl;
  }
  if (!factory) {
    for (T* hit : hits)
      delete hit;
    hits.clear();
    return;
  }
  if (auto* typed = dynamic_cast<mota::JFactory<T>*>(factory)) {
    typed->CopyTo(hits);
  } else {
    std::vector<mota::JObject*> objects(hits.begin(), hits.end());
    factory->CopyTo(objects);
  }
  hits.clear();
}

void DTranslationTable::ApplyTranslationTable(mota::JEventLoop* loop) const {
  if (VERBOSE > 0) ttout << "Entering ApplyTranslationTable:" << std::endl;
  const bool recording = loop->record_call_stack;
  loop->record_call_stack = false;

  // The thread's lists keep their room from event to event; each is emptied when handed
  // over, and hits an exception kept from their factories are deleted on the way out.
  static thread_local DDigiHitLists lists;
  struct Discard {
    DDigiHitLists& lists;
    ~Discard() {
      DDigiHitTypes::ForEach([this](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        for (T* hit : lists.Of<T>())
          delete hit;
        lists.Of<T>().clear();
      });
    }
  } discard{lists};
  MakePulseHits<Df250PulseIntegral, Df250PulseTime, Df250PulsePedestal>(loop, lists);
  MakePulseHits<Df125PulseIntegral, Df125PulseTime, Df125PulsePedestal>(loop, lists);
  MakeTDCHits<DF1TDCHit>(loop, lists);
  MakeTDCHits<DCAEN1290TDCHit>(loop, lists);

  auto& vbcal = lists.Of<DBCALDigiHit>();
  std::sort(vbcal.begin(), vbcal.end(), SortBCALDigiHit);

  if (VERBOSE > 3) {
    size_t n = 0;
    DDigiHitTypes::ForEach([&](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      ttout << kListNames[n++] << lists.Of<T>().size() << std::endl;
    });
  }
  DDigiHitTypes::ForEach([&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    CopyToFactory(loop, lists.Of<T>());
  });

  if (!recording) return;
  loop->record_call_stack = true;
  for (const char* caller : {"DBCALDigiHit", "DFCALDigiHit", "DSCDigiHit", "DTOFDigiHit"})
    Addf250ObjectsToCallStack(loop, caller);
  for (const char* caller : {"DCDCDigiHit", "DFDCCathodeDigiHit"})
    Addf125ObjectsToCallStack(loop, caller);
  for (const char* caller :
       {"DBCALTDCDigiHit", "DFDCWireDigiHit", "DRFDigiTime", "DRFTDCDigiTime", "DSCTDCDigiHit"})
    AddF1TDCObjectsToCallStack(loop, caller);
  AddCAEN1290TDCObjectsToCallStack(loop, "DTOFTDCDigiHit");
}

// ---- call-graph records

void DTranslationTable::AddToCallStack(mota::JEventLoop* loop, std::string caller,
                                       std::string callee) const {
  if (!loop->record_call_stack) return;
  mota::JEventLoop::call_stack_t from_source;
  from_source.caller_name = caller;
  from_source.callee_name = callee;
  from_source.data_source = mota::JEventLoop::DATA_FROM_CACHE;
  loop->AddToCallStack(from_source);
  mota::JEventLoop::call_stack_t made;
  made.caller_name = "<ignore>";
  made.callee_name = caller;
  made.data_source = mota::JEventLoop::DATA_FROM_FACTORY;
  loop->AddToCallStack(made);
}

void DTranslationTable::Addf250ObjectsToCallStack(mota::JEventLoop* loop,
                                                  std::string caller) const {
  for (const char* callee :
       {"Df250Config", "Df250PulseIntegral", "Df250PulsePedestal", "Df250PulseTime"})
    AddToCallStack(loop, caller, callee);
}

void DTranslationTable::Addf125ObjectsToCallStack(mota::JEventLoop* loop,
                                                  std::string caller) const {
  for (const char* callee :
       {"Df125Config", "Df125PulseIntegral", "Df125PulsePedestal", "Df125PulseTime"})
    AddToCallStack(loop, caller, callee);
}

void DTranslationTable::AddF1TDCObjectsToCallStack(mota::JEventLoop* loop,
                                                   std::string caller) const {
  for (const char* callee : {"DF1TDCConfig", "DF1TDCHit"})
    AddToCallStack(loop, caller, callee);
}

void DTranslationTable::AddCAEN1290TDCObjectsToCallStack(mota::JEventLoop* loop,
                                                         std::string caller) const {
  for (const char* callee : {"DCAEN1290TDCConfig", "DCAEN1290TDCHit"})
    AddToCallStack(loop, caller, callee);
}
