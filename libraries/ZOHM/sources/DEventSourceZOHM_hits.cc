// The simulated-event source's chamber and calorimeter hits: smeared under the empty tag,
// unsmeared under "TRUTH", and for the forward chambers the strip gains applied under "CALIB".
#include "DEventSourceZOHM.h"
#include "ExtractorSupport.h"

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALSiPMHit.h>
#include <BCAL/DBCALSiPMSpectrum.h>
#include <CCAL/DCCALGeometry.h>
#include <CCAL/DCCALHit.h>
#include <CDC/DCDCHit.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALHit.h>
#include <FDC/DFDCGeometry.h>
#include <FDC/DFDCHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JStreamLog.h>
#include <ZOHM/zohm_s.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

using zohm_sources::Accepts;
using zohm_sources::Channel;
using zohm_sources::KeepIfFinite;
using zohm_sources::Made;

bool zohm_sources::AllFinite(const char* detector, const ChannelNumbers& channel,
                             std::initializer_list<std::pair<const char*, double>> fields) {
  static std::mutex mutex;
  static std::map<std::string, long> named;  // by detector
  for (const auto& [field, value] : fields) {
    if (std::isfinite(value)) continue;
    long n = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      n = ++named[detector];
    }
    if (n <= kMostNamedHits) {
      jerr << " " << detector << " hit of " << channel.Text() << " dropped: its " << field << " is "
           << value << (n == kMostNamedHits ? " (further such hits are dropped unnamed)" : "")
           << endMsg;
    }
    return false;
  }
  return true;
}

namespace {

constexpr const char* kTruth = "TRUTH";
constexpr const char* kCalib = "CALIB";
/// Plane number of a forward-chamber wire hit; 1 and 3 are the cathode planes.
constexpr int kWirePlane = 2;
/// Strip numbers above this carry an offset of this much.
constexpr int kStripOffset = 1000;
/// The barrel's read-out layers: every layer has flash ADCs, the inner ones also TDCs.
constexpr int kBarrelADCLayers = DBCALGeometry::NBCALLAYSIN + DBCALGeometry::NBCALLAYSOUT;
constexpr int kBarrelTDCLayers = DBCALGeometry::NBCALLAYSIN;
constexpr int kBarrelSectors = DBCALGeometry::NBCALSECSIN;
/// The forward chambers' numbering: modules of three layers, each with a strip, wire and strip
/// plane.
constexpr int kFdcLayersPerModule = 3;
constexpr int kFdcModules = DFDCGeometry::kLayers / kFdcLayersPerModule;
constexpr int kFdcPlanes = 3;

DBCALGeometry::End EndOf(int end) {
  return end == 0 ? DBCALGeometry::kUpstream : DBCALGeometry::kDownstream;
}

/// A forward-chamber hit with the chamber's numbering set; every other field zero.
DFDCHit& NewFDCHit(Made<DFDCHit>& made, int layer, int module, int element, int plane, int type) {
  DFDCHit& hit = made.Add();
  hit.layer = layer;
  hit.module = module;
  hit.element = element;
  hit.plane = plane;
  hit.type = type;
  hit.itrack = 0;
  hit.gPlane = DFDCGeometry::gPlane(&hit);
  hit.gLayer = DFDCGeometry::gLayer(&hit);
  hit.r = type == DFDCHit::AnodeWire ? DFDCGeometry::getWireR(&hit) : DFDCGeometry::getStripR(&hit);
  return hit;
}

zohm_sources::ChannelNumbers FDCChannel(const DFDCHit& hit) {
  return Channel({{"module", hit.module},
                  {"layer", hit.layer},
                  {"plane", hit.plane},
                  {hit.type == DFDCHit::AnodeWire ? "wire" : "strip", hit.element}});
}

int StripElement(int strip) {
  return strip > kStripOffset ? strip - kStripOffset : strip;
}

/// Fills `spectrum` from the words of `vals`: "X<N>" is N empty bins, any other word a value;
/// each fills at t, then t advances by w. Reading stops at a word that is neither.
void FillSpectrum(DHistogram& spectrum, const std::string& vals, double t, double w) {
  std::istringstream words(vals);
  std::string word;
  while (words >> word) {
    if (word[0] == 'X') {
      char* end = nullptr;
      const long count = std::strtol(word.c_str() + 1, &end, 10);
      if (end == word.c_str() + 1 || *end != '\0' || count < 0) return;
      for (long i = 0; i < count; ++i) {
        spectrum.Fill(t, 0.0);
        t += w;
      }
      continue;
    }
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0') return;
    spectrum.Fill(t, value);
    t += w;
  }
}

/// Block hits of a calorimeter on its active blocks, at the block centres of `Geometry`, the
/// geometry object of the loop's empty tag; OBJECT_NOT_AVAILABLE without one. `number` gives
/// the n-th hit kept its identifier n - 1.
template <class Hit, class Geometry, class List>
jerror_t BlockHitsTo(const char* detector, mota::JFactory<Hit>* factory, mota::JEventLoop* loop,
                     List elements, bool number) {
  if (!loop || !loop->GetFactory(Geometry::static_className(), "")) return OBJECT_NOT_AVAILABLE;
  std::vector<const Geometry*> geometries;
  loop->Get(geometries);
  if (geometries.empty()) return OBJECT_NOT_AVAILABLE;
  const Geometry& geometry = *geometries.front();
  Made<Hit> made;
  mota::oid_t id = 0;
  for (auto& e : elements) {
    const int row = e.getRow(), column = e.getColumn();
    if (!geometry.isBlockActive(row, column)) continue;
    const DVector2 centre = geometry.positionOnFace(row, column);
    Hit& hit = made.Add();
    hit.row = row;
    hit.column = column;
    hit.x = static_cast<float>(centre.X());
    hit.y = static_cast<float>(centre.Y());
    hit.E = e.getE();
    hit.t = e.getT();
    if (!KeepIfFinite(made, detector, Channel({{"row", row}, {"column", column}}),
                      {{"E", hit.E}, {"t", hit.t}})) {
      continue;
    }
    if (number) hit.id = id++;
  }
  return made.HandTo(factory);
}

}  // namespace

jerror_t DEventSourceZOHM::Extract_DCDCHit(mota::JEventLoop* loop, zohm_s::ZOHM* record,
                                           mota::JFactory<DCDCHit>* factory, std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  Made<DCDCHit> made;
  if (tag == kTruth) {
    for (zohm_s::CdcStrawTruthHit& e : record->getCdcStrawTruthHits()) {
      DCDCHit& hit = made.Add();
      hit.ring = e.getRing();
      hit.straw = e.getStraw();
      hit.q = e.getQ();
      hit.t = e.getT();
      hit.d = e.getD();
      hit.itrack = e.getItrack();
      hit.ptype = e.getPtype();
      KeepIfFinite(made, "CDC", Channel({{"ring", hit.ring}, {"straw", hit.straw}}),
                   {{"q", hit.q}, {"t", hit.t}, {"d", hit.d}});
    }
    return made.HandTo(factory);
  }

  // The truth hits of each straw, in record order: the n-th hit of a straw belongs to the n-th
  // truth hit of the same straw, so that a noise hit elsewhere shifts no link.
  std::map<std::pair<int, int>, std::vector<const DCDCHit*>> truth_by_straw;
  if (loop && loop->GetFactory("DCDCHit", kTruth)) {
    std::vector<const DCDCHit*> truth;
    loop->Get(truth, kTruth);
    for (const DCDCHit* t : truth)
      truth_by_straw[{t->ring, t->straw}].push_back(t);
  }
  std::map<std::pair<int, int>, size_t> seen;
  for (zohm_s::CdcStrawHit& e : record->getCdcStrawHits()) {
    DCDCHit& hit = made.Add();
    hit.ring = e.getRing();
    hit.straw = e.getStraw();
    hit.q = e.getQ();
    hit.t = e.getT();
    hit.d = 0.0f;
    hit.itrack = 0;
    hit.ptype = 0;
    const std::pair<int, int> straw{hit.ring, hit.straw};
    const size_t n = seen[straw]++;
    const auto found = truth_by_straw.find(straw);
    if (found != truth_by_straw.end() && n < found->second.size()) {
      hit.AddAssociatedObject(found->second[n]);
    }
    KeepIfFinite(made, "CDC", Channel({{"ring", hit.ring}, {"straw", hit.straw}}),
                 {{"q", hit.q}, {"t", hit.t}});
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DFDCHit(zohm_s::ZOHM* record, mota::JFactory<DFDCHit>* factory,
                                           std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth, kCalib})) return OBJECT_NOT_AVAILABLE;
  // Without the strip table there is nothing to calibrate with.
  if (tag == kCalib && !strip_gains_loaded_) return OBJECT_NOT_AVAILABLE;
  Made<DFDCHit> made;
  if (tag == kTruth) {
    for (zohm_s::FdcAnodeTruthHit& e : record->getFdcAnodeTruthHits()) {
      if (!IsForwardChamber(e.getModule(), e.getLayer(), kWirePlane, "anode truth hit")) continue;
      DFDCHit& hit =
          NewFDCHit(made, e.getLayer(), e.getModule(), e.getWire(), kWirePlane, DFDCHit::AnodeWire);
      hit.q = e.getDE();
      hit.t = e.getT();
      hit.d = e.getD();
      hit.itrack = e.getItrack();
      hit.ptype = e.getPtype();
      KeepIfFinite(made, "FDC", FDCChannel(hit), {{"q", hit.q}, {"t", hit.t}, {"d", hit.d}});
    }
    for (zohm_s::FdcCathodeTruthHit& e : record->getFdcCathodeTruthHits()) {
      if (!IsForwardChamber(e.getModule(), e.getLayer(), e.getPlane(), "cathode truth hit"))
        continue;
      DFDCHit& hit = NewFDCHit(made, e.getLayer(), e.getModule(), StripElement(e.getStrip()),
                               e.getPlane(), DFDCHit::FullCathodeStrip);
      hit.q = e.getQ();
      hit.pulse_height = e.getQ();
      hit.t = e.getT();
      hit.itrack = e.getItrack();
      hit.ptype = e.getPtype();
      KeepIfFinite(made, "FDC", FDCChannel(hit), {{"q", hit.q}, {"t", hit.t}});
    }
    return made.HandTo(factory);
  }

  for (zohm_s::FdcAnodeHit& e : record->getFdcAnodeHits()) {
    if (!IsForwardChamber(e.getModule(), e.getLayer(), kWirePlane, "anode hit")) continue;
    DFDCHit& hit =
        NewFDCHit(made, e.getLayer(), e.getModule(), e.getWire(), kWirePlane, DFDCHit::AnodeWire);
    hit.q = e.getDE();
    hit.t = e.getT();
    KeepIfFinite(made, "FDC", FDCChannel(hit), {{"q", hit.q}, {"t", hit.t}});
  }
  for (zohm_s::FdcCathodeHit& e : record->getFdcCathodeHits()) {
    if (!IsForwardChamber(e.getModule(), e.getLayer(), e.getPlane(), "cathode hit")) continue;
    const int element = StripElement(e.getStrip());
    if (tag == kCalib && (element < 1 || element > kStripsPerPlane)) continue;  // no gain
    DFDCHit& hit = NewFDCHit(made, e.getLayer(), e.getModule(), element, e.getPlane(),
                             DFDCHit::FullCathodeStrip);
    hit.t = e.getT();
    if (tag == kCalib) {
      const float gain = hit.plane == 1 ? uscale[element - 1] : vscale[element - 1];
      hit.q = gain * e.getQ();
    } else {
      hit.q = e.getQ();
      hit.pulse_height = e.getQ();
    }
    KeepIfFinite(made, "FDC", FDCChannel(hit), {{"q", hit.q}, {"t", hit.t}});
  }
  return made.HandTo(factory);
}

bool DEventSourceZOHM::IsBarrelCell(int module, int layer, int sector, int layers,
                                    const char* pulse) const {
  if (module >= 1 && module <= DBCALGeometry::NBCALMODS && layer >= 1 && layer <= layers &&
      sector >= 1 && sector <= kBarrelSectors)
    return true;
  jerr << source_name << ": barrel cell module " << module << " layer " << layer << " sector "
       << sector << " is not in the detector (modules 1-" << DBCALGeometry::NBCALMODS
       << ", layers 1-" << layers << ", sectors 1-" << kBarrelSectors << "), its " << pulse
       << " dropped" << endMsg;
  return false;
}

bool DEventSourceZOHM::IsForwardChamber(int module, int layer, int plane, const char* hit) const {
  if (module >= 1 && module <= kFdcModules && layer >= 1 && layer <= kFdcLayersPerModule &&
      plane >= 1 && plane <= kFdcPlanes)
    return true;
  jerr << source_name << ": forward chamber module " << module << " layer " << layer << " plane "
       << plane << " is not in the detector (modules 1-" << kFdcModules << ", layers 1-"
       << kFdcLayersPerModule << ", planes 1-" << kFdcPlanes << "), its " << hit << " dropped"
       << endMsg;
  return false;
}

jerror_t DEventSourceZOHM::Extract_DBCALDigiHit(zohm_s::ZOHM* record,
                                                mota::JFactory<DBCALDigiHit>* factory,
                                                std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DBCALDigiHit> made;
  for (zohm_s::BcalfADCDigiHit& e : record->getBcalfADCDigiHits()) {
    if (!IsBarrelCell(e.getModule(), e.getLayer(), e.getSector(), kBarrelADCLayers,
                      "flash-ADC pulse"))
      continue;
    DBCALDigiHit& hit = made.Add();
    hit.module = e.getModule();
    hit.layer = e.getLayer();
    hit.sector = e.getSector();
    hit.pulse_integral = static_cast<uint32_t>(e.getPulse_integral());
    hit.pulse_time = static_cast<uint32_t>(e.getPulse_time());
    hit.pedestal = 1;
    hit.QF = 1;
    hit.nsamples_integral = 1;
    hit.nsamples_pedestal = 1;
    hit.end = EndOf(e.getEnd());
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DBCALTDCDigiHit(zohm_s::ZOHM* record,
                                                   mota::JFactory<DBCALTDCDigiHit>* factory,
                                                   std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DBCALTDCDigiHit> made;
  for (zohm_s::BcalTDCDigiHit& e : record->getBcalTDCDigiHits()) {
    if (!IsBarrelCell(e.getModule(), e.getLayer(), e.getSector(), kBarrelTDCLayers, "TDC hit"))
      continue;
    DBCALTDCDigiHit& hit = made.Add();
    hit.module = static_cast<uint32_t>(e.getModule());
    hit.layer = static_cast<uint32_t>(e.getLayer());
    hit.sector = static_cast<uint32_t>(e.getSector());
    hit.end = EndOf(e.getEnd());
    // Truncated toward zero; a time that is not a count of the TDC reads as 0.
    const float time = e.getTime();
    hit.time = time >= 0.0f && time < 4294967296.0f ? static_cast<uint32_t>(time) : 0u;
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DBCALSiPMHit(zohm_s::ZOHM* record,
                                                mota::JFactory<DBCALSiPMHit>* factory,
                                                std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DBCALSiPMHit> made;
  auto add = [&made](auto& e, DBCALGeometry::End end) {
    DBCALSiPMHit& hit = made.Add();
    hit.module = e.getModule();
    hit.layer = e.getLayer();
    hit.sector = e.getSector();
    hit.end = end;
    hit.E = e.getE();
    hit.t = e.getT();
    hit.cellId = DBCALGeometry::cellId(hit.module, hit.layer, hit.sector);
    KeepIfFinite(made, "BCAL",
                 Channel({{"module", hit.module},
                          {"layer", hit.layer},
                          {"sector", hit.sector},
                          {"end", hit.end}}),
                 {{"E", hit.E}, {"t", hit.t}});
  };
  for (zohm_s::BcalSiPMUpHit& e : record->getBcalSiPMUpHits())
    add(e, DBCALGeometry::kUpstream);
  for (zohm_s::BcalSiPMDownHit& e : record->getBcalSiPMDownHits())
    add(e, DBCALGeometry::kDownstream);
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DBCALSiPMSpectrum(zohm_s::ZOHM* record,
                                                     mota::JFactory<DBCALSiPMSpectrum>* factory,
                                                     std::string tag) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  Made<DBCALSiPMSpectrum> made;
  for (zohm_s::BcalSiPMSpectrum& e : record->getBcalSiPMSpectrums()) {
    DBCALSiPMSpectrum& s = made.Add();
    s.module = e.getModule();
    s.layer = e.getLayer();
    s.sector = e.getSector();
    s.end = EndOf(e.getEnd());
    s.incident_id = 0;
    if (tag == kTruth && !e.getBcalSiPMTruths().empty()) {
      s.incident_id = e.getBcalSiPMTruth().getIncident_id();
    }
    FillSpectrum(s.spectrum, e.getVals(), e.getTstart(), e.getBin_width());
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DFCALHit(zohm_s::ZOHM* record, mota::JFactory<DFCALHit>* factory,
                                            std::string tag, mota::JEventLoop* loop) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  if (tag == kTruth) {
    return BlockHitsTo<DFCALHit, DFCALGeometry>("FCAL", factory, loop, record->getFcalTruthHits(),
                                                false);
  }
  return BlockHitsTo<DFCALHit, DFCALGeometry>("FCAL", factory, loop, record->getFcalHits(), false);
}

jerror_t DEventSourceZOHM::Extract_DCCALHit(zohm_s::ZOHM* record, mota::JFactory<DCCALHit>* factory,
                                            std::string tag, mota::JEventLoop* loop) {
  if (!factory || !Accepts(tag, {"", kTruth})) return OBJECT_NOT_AVAILABLE;
  if (tag == kTruth) {
    return BlockHitsTo<DCCALHit, DCCALGeometry>("CCAL", factory, loop, record->getCcalTruthHits(),
                                                true);
  }
  return BlockHitsTo<DCCALHit, DCCALGeometry>("CCAL", factory, loop, record->getCcalHits(), true);
}
