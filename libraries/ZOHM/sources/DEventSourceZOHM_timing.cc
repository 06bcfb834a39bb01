// The simulated-event source's timing, tagging and auxiliary hits: time of flight, start
// counter, RF time, Cherenkov, DIRC and forward multi-wire chamber.
#include "DEventSourceZOHM.h"
#include "ExtractorSupport.h"

#include <CERE/DCereHit.h>
#include <DIRC/DDIRCHit.h>
#include <FMWPC/DFMWPCHit.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MOTA/JEventLoop.h>
#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <PAIR_SPECTROMETER/DPSHit.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFHitMC.h>
#include <ZOHM/zohm_s.hpp>

#include <cmath>

using zohm_sources::Accepts;
using zohm_sources::AllFinite;
using zohm_sources::Channel;
using zohm_sources::KeepIfFinite;
using zohm_sources::Made;

namespace {

constexpr const char* kTruth = "TRUTH";
constexpr const char* kGenerated = "MCGEN";
/// Truth deposits (GeV) to the ADC sizes of the counters' smeared hits.
constexpr double kFibreTruthScale = 100000.0;    ///< microscope and fine tiles: pixels
constexpr double kCounterTruthScale = 500000.0;  ///< hodoscope and coarse paddles: electrons

/// The arm of a pair-spectrometer element: 0 north, any other value south.
DPSGeometry::Arm ArmOf(int arm) {
  return arm == 0 ? DPSGeometry::kNorth : DPSGeometry::kSouth;
}

/// A time-of-flight hit of a counter with both time fields equal to its time.
DTOFHit& NewTOFHit(Made<DTOFHit>& made, int plane, int bar, int end, float dE, float t) {
  DTOFHit& hit = made.Add();
  hit.plane = plane;
  hit.bar = bar;
  hit.end = end;
  hit.dE = dE;
  hit.t = t;
  hit.t_TDC = t;
  hit.t_fADC = t;
  hit.has_fADC = true;
  hit.has_TDC = true;
  return hit;
}

template <class Element>
bool FiniteTOFHit(int plane, int bar, Element& e) {
  return AllFinite("TOF", Channel({{"plane", plane}, {"bar", bar}, {"end", e.getEnd()}}),
                   {{"dE", e.getDE()}, {"t", e.getT()}});
}

/// The truth details of one bar-end hit: its first ftofTruthExtra, zeros when it has none.
DTOFHitMC& NewTOFHitMC(Made<DTOFHitMC>& made, int plane, int bar, zohm_s::FtofTruthHit& truth) {
  DTOFHitMC& mc = made.Add();
  mc.plane = plane;
  mc.bar = bar;
  mc.end = truth.getEnd();
  zohm_s::FtofTruthExtraList extras = truth.getFtofTruthExtras();
  if (extras.empty()) return mc;
  zohm_s::FtofTruthExtra& extra = extras.front();
  mc.itrack = extra.getItrack();
  mc.ptype = extra.getPtype();
  mc.dist = extra.getDist();
  mc.x = extra.getX();
  mc.y = extra.getY();
  mc.z = extra.getZ();
  mc.px = extra.getPx();
  mc.py = extra.getPy();
  mc.pz = extra.getPz();
  mc.E = extra.getE();
  return mc;
}

/// Tagger hits of every channel: smeared hits take the channel's energy, their photo-electron
/// count and ADC time; truth hits their own energy, their deposit times `truth_scale` and their
/// time. `number` sets the channel's numbering and the pulse size on each hit.
template <class Hit, class Channels, class Number>
jerror_t TaggerHitsTo(mota::JFactory<Hit>* factory, Channels channels, bool truth,
                      double truth_scale, Number number) {
  Made<Hit> made;
  for (auto& channel : channels) {
    auto add = [&](double E, double t, double size, double time_fadc) {
      Hit& hit = made.Add();
      hit.E = E;
      hit.t = t;
      hit.time_fadc = time_fadc;
      hit.has_fADC = true;
      hit.has_TDC = true;
      number(hit, channel, size);
    };
    if (truth) {
      for (zohm_s::TaggerTruthHit& e : channel.getTaggerTruthHits())
        add(e.getE(), e.getT(), e.getDE() * truth_scale, e.getT());
    } else {
      for (zohm_s::TaggerHit& e : channel.getTaggerHits())
        add(channel.getE(), e.getT(), e.getNpe(), e.getTADC());
    }
  }
  return made.HandTo(factory);
}

}  // namespace

jerror_t DEventSourceZOHM::Extract_DTOFHit(zohm_s::ZOHM* record, mota::JFactory<DTOFHit>* factory,
                                           mota::JFactory<DTOFHitMC>* factoryMC, std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  // Without the truth factory the truth objects would have no owner: the hits then carry no
  // link to them, and none are made.
  const bool with_truth = factoryMC != nullptr;
  Made<DTOFHit> hits;
  Made<DTOFHitMC> truths;
  for (zohm_s::FtofCounter& counter : record->getFtofCounters()) {
    const int plane = counter.getPlane(), bar = counter.getBar();
    if (tag == kTruth) {
      for (zohm_s::FtofTruthHit& e : counter.getFtofTruthHits()) {
        if (!FiniteTOFHit(plane, bar, e)) continue;
        DTOFHit& hit = NewTOFHit(hits, plane, bar, e.getEnd(), e.getDE(), e.getT());
        if (with_truth) hit.AddAssociatedObject(&NewTOFHitMC(truths, plane, bar, e));
      }
      continue;
    }
    // The n-th smeared hit of a counter end belongs to the n-th truth hit of that end.
    std::vector<DTOFHit*> by_end[2];
    for (zohm_s::FtofHit& e : counter.getFtofHits()) {
      if (!FiniteTOFHit(plane, bar, e)) continue;
      DTOFHit& hit = NewTOFHit(hits, plane, bar, e.getEnd(), e.getDE(), e.getT());
      by_end[e.getEnd() == 0 ? 0 : 1].push_back(&hit);
    }
    if (!with_truth) continue;
    size_t next[2] = {0, 0};
    for (zohm_s::FtofTruthHit& e : counter.getFtofTruthHits()) {
      DTOFHitMC& mc = NewTOFHitMC(truths, plane, bar, e);
      const int side = e.getEnd() == 0 ? 0 : 1;
      if (next[side] < by_end[side].size()) by_end[side][next[side]]->AddAssociatedObject(&mc);
      ++next[side];
    }
  }
  hits.HandTo(factory);
  if (with_truth) truths.HandTo(factoryMC);
  return NOERROR;
}

jerror_t DEventSourceZOHM::Extract_DSCHit(zohm_s::ZOHM* record, mota::JFactory<DSCHit>* factory,
                                          std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  Made<DSCHit> made;
  auto add = [&made](auto& e) {
    DSCHit& hit = made.Add();
    hit.sector = e.getSector();
    hit.dE = e.getDE();
    hit.t = e.getT();
    hit.t_TDC = hit.t;
    hit.t_fADC = hit.t;
    hit.has_fADC = true;
    hit.has_TDC = true;
    KeepIfFinite(made, "start counter", Channel({{"sector", hit.sector}}),
                 {{"dE", hit.dE}, {"t", hit.t}});
  };
  if (tag == kTruth) {
    for (zohm_s::StcTruthHit& e : record->getStcTruthHits())
      add(e);
  } else {
    for (zohm_s::StcHit& e : record->getStcHits())
      add(e);
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DRFTime(zohm_s::ZOHM* record, mota::JFactory<DRFTime>* factory,
                                           mota::JEventLoop* loop) {
  if (!factory) return OBJECT_NOT_AVAILABLE;
  const std::string tag = factory->TagText();
  Made<DRFTime> made;
  for (zohm_s::RFtime& e : record->getRFtimes()) {
    if (e.getJtag() != tag) continue;
    DRFTime& rf = made.Add();
    rf.dTime = e.getTsync();
    rf.dTimeVariance = 0.0;
  }
  if (made.size() > 0) return made.HandTo(factory);

  // No stored RF time for this tag: the generated beam photon's time, folded into the bunch.
  if (!loop || !loop->GetFactory("DBeamPhoton", kGenerated)) return OBJECT_NOT_AVAILABLE;
  std::vector<const DBeamPhoton*> photons;
  loop->Get(photons, kGenerated);
  if (photons.empty()) return OBJECT_NOT_AVAILABLE;
  double time = photons.front()->time();
  if (tag != kTruth) {
    double P = 0.0;
    {
      std::lock_guard<std::mutex> lock(read_mutex);
      const auto found =
          dRFBunchPeriodMap.find(static_cast<uint32_t>(loop->GetJEvent().GetRunNumber()));
      if (found != dRFBunchPeriodMap.end()) P = found->second;
    }
    // Without a period there is no bunch to fold into.
    if (!zohm_sources::FoldIntoBunch(P, time)) return OBJECT_NOT_AVAILABLE;
  }
  DRFTime& rf = made.Add();
  rf.dTime = time;
  rf.dTimeVariance = 0.0;
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DCereHit(zohm_s::ZOHM* record, mota::JFactory<DCereHit>* factory,
                                            std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  Made<DCereHit> made;
  auto add = [&made](auto& e) {
    DCereHit& hit = made.Add();
    hit.sector = e.getSector();
    hit.pe = e.getPe();
    hit.t = e.getT();
  };
  if (tag == kTruth) {
    for (zohm_s::CereTruthHit& e : record->getCereTruthHits())
      add(e);
  } else {
    for (zohm_s::CereHit& e : record->getCereHits())
      add(e);
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DDIRCHit(zohm_s::ZOHM* record, mota::JFactory<DDIRCHit>* factory,
                                            std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DDIRCHit> made;
  for (zohm_s::DircHit& e : record->getDircHits()) {
    DDIRCHit& hit = made.Add();
    hit.x = e.getX();
    hit.y = e.getY();
    hit.z = e.getZ();
    hit.t = e.getT();
    hit.E = e.getE();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DFMWPCHit(zohm_s::ZOHM* record,
                                             mota::JFactory<DFMWPCHit>* factory, std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DFMWPCHit> made;
  for (zohm_s::FmwpcHit& e : record->getFmwpcHits()) {
    DFMWPCHit& hit = made.Add();
    hit.layer = e.getLayer();
    hit.wire = e.getWire();
    hit.dE = e.getDE();
    hit.t = e.getT();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DTAGMHit(zohm_s::ZOHM* record, mota::JFactory<DTAGMHit>* factory,
                                            std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  return TaggerHitsTo(factory, record->getMicroChannels(), tag == kTruth, kFibreTruthScale,
                      [](DTAGMHit& hit, zohm_s::MicroChannel& channel, double size) {
                        hit.row = channel.getRow();
                        hit.column = channel.getColumn();
                        hit.npix_fadc = size;
                      });
}

jerror_t DEventSourceZOHM::Extract_DTAGHHit(zohm_s::ZOHM* record, mota::JFactory<DTAGHHit>* factory,
                                            std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  return TaggerHitsTo(factory, record->getHodoChannels(), tag == kTruth, kCounterTruthScale,
                      [](DTAGHHit& hit, zohm_s::HodoChannel& channel, double size) {
                        hit.counter_id = channel.getCounterId();
                        hit.npe_fadc = size;
                      });
}

jerror_t DEventSourceZOHM::Extract_DPSHit(zohm_s::ZOHM* record, mota::JFactory<DPSHit>* factory,
                                          std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  Made<DPSHit> made;
  auto add = [&made](auto& e, double npix) {
    DPSHit& hit = made.Add();
    hit.arm = ArmOf(e.getArm());
    hit.column = e.getColumn();
    hit.t = e.getT();
    hit.npix_fadc = npix;
  };
  if (tag == kTruth) {
    for (zohm_s::PsTruthHit& e : record->getPsTruthHits())
      add(e, e.getDE() * kFibreTruthScale);
  } else {
    for (zohm_s::PsHit& e : record->getPsHits())
      add(e, e.getDE());
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DPSCHit(zohm_s::ZOHM* record, mota::JFactory<DPSCHit>* factory,
                                           std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  Made<DPSCHit> made;
  auto add = [&made](auto& e, double npe) {
    DPSCHit& hit = made.Add();
    hit.arm = ArmOf(e.getArm());
    hit.module = e.getModule();
    hit.t = e.getT();
    hit.npe_fadc = npe;
  };
  if (tag == kTruth) {
    for (zohm_s::PscTruthHit& e : record->getPscTruthHits())
      add(e, e.getDE() * kCounterTruthScale);
  } else {
    for (zohm_s::PscHit& e : record->getPscHits())
      add(e, e.getDE());
  }
  return made.HandTo(factory);
}
