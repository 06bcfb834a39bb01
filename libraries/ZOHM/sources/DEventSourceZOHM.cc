// The simulated-event source: reading records, the per-process and per-run preparation, and
// the dispatch of each request to its extractor.
#include "DEventSourceZOHM.h"
#include "ExtractorSupport.h"

#include <BCAL/DBCALIncidentParticle.h>
#include <BCAL/DBCALSiPMHit.h>
#include <BCAL/DBCALSiPMSpectrum.h>
#include <BCAL/DBCALTruthCell.h>
#include <BCAL/DBCALTruthShower.h>
#include <CCAL/DCCALHit.h>
#include <CCAL/DCCALTruthShower.h>
#include <CDC/DCDCHit.h>
#include <CERE/DCereHit.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <DIRC/DDIRCHit.h>
#include <DIRC/DDIRCTruthHit.h>
#include <FCAL/DFCALHit.h>
#include <FCAL/DFCALTruthShower.h>
#include <FDC/DFDCHit.h>
#include <FMWPC/DFMWPCHit.h>
#include <FMWPC/DFMWPCTruthHit.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MCTRUTH/DMCTrajectoryPoint.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JStreamLog.h>
#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <PAIR_SPECTROMETER/DPSHit.h>
#include <PAIR_SPECTROMETER/DPSTruthRecords.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <START_COUNTER/DSCTruthHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFHitMC.h>
#include <TOF/DTOFTruth.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZOHM/zohm_s.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

/// Where a request came from and what it asks for.
struct Request {
  zohm_s::ZOHM* record;
  mota::JFactory_base* factory;
  std::string tag;
  mota::JEventLoop* loop;
  int32_t run;
};

template <class T>
mota::JFactory<T>* As(mota::JFactory_base* factory) {
  return dynamic_cast<mota::JFactory<T>*>(factory);
}

/// The loop's factory of `T` under `tag` (the loop's default tag for an empty one), or null.
template <class T>
mota::JFactory<T>* Companion(mota::JEventLoop* loop, const std::string& tag) {
  if (!loop) return nullptr;
  return As<T>(loop->GetFactory(T::static_className(), tag.c_str(), true));
}

using Extractor = jerror_t (*)(DEventSourceZOHM& source, const Request& r);
struct Dispatch {
  const char* data_class;
  Extractor extract;
};

// Each class name with its extractor, compared in this order.
const Dispatch kDispatch[] = {
    {"DPSHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DPSHit(r.record, As<DPSHit>(r.factory), r.tag);
     }},
    {"DPSTruthHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DPSTruthHit(r.record, As<DPSTruthHit>(r.factory), r.tag);
     }},
    {"DPSCHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DPSCHit(r.record, As<DPSCHit>(r.factory), r.tag);
     }},
    {"DPSCTruthHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DPSCTruthHit(r.record, As<DPSCTruthHit>(r.factory), r.tag);
     }},
    {"DRFTime",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DRFTime(r.record, As<DRFTime>(r.factory), r.loop);
     }},
    {"DTAGMHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DTAGMHit(r.record, As<DTAGMHit>(r.factory), r.tag);
     }},
    {"DTAGHHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DTAGHHit(r.record, As<DTAGHHit>(r.factory), r.tag);
     }},
    {"DMCTrackHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DMCTrackHit(r.record, As<DMCTrackHit>(r.factory), r.tag);
     }},
    {"DMCReaction",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DMCReaction(r.record, As<DMCReaction>(r.factory), r.tag, r.loop);
     }},
    {"DBeamPhoton",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBeamPhoton(r.record, As<DBeamPhoton>(r.factory), r.tag, r.loop);
     }},
    {"DMCThrown",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DMCThrown(r.record, As<DMCThrown>(r.factory), r.tag);
     }},
    {"DBCALTruthShower",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALTruthShower(r.record, As<DBCALTruthShower>(r.factory), r.tag);
     }},
    {"DBCALSiPMSpectrum",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALSiPMSpectrum(r.record, As<DBCALSiPMSpectrum>(r.factory), r.tag);
     }},
    {"DBCALTruthCell",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALTruthCell(r.record, As<DBCALTruthCell>(r.factory), r.tag);
     }},
    {"DBCALSiPMHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALSiPMHit(r.record, As<DBCALSiPMHit>(r.factory), r.tag);
     }},
    {"DBCALDigiHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALDigiHit(r.record, As<DBCALDigiHit>(r.factory), r.tag);
     }},
    {"DBCALIncidentParticle",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALIncidentParticle(r.record, As<DBCALIncidentParticle>(r.factory),
                                              r.tag);
     }},
    {"DBCALTDCDigiHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DBCALTDCDigiHit(r.record, As<DBCALTDCDigiHit>(r.factory), r.tag);
     }},
    {"DCDCHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DCDCHit(r.loop, r.record, As<DCDCHit>(r.factory), r.tag);
     }},
    {"DFDCHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DFDCHit(r.record, As<DFDCHit>(r.factory), r.tag);
     }},
    {"DFCALTruthShower",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DFCALTruthShower(r.record, As<DFCALTruthShower>(r.factory), r.tag);
     }},
    {"DFCALHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DFCALHit(r.record, As<DFCALHit>(r.factory), r.tag, r.loop);
     }},
    {"DCCALTruthShower",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DCCALTruthShower(r.record, As<DCCALTruthShower>(r.factory), r.tag);
     }},
    {"DCCALHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DCCALHit(r.record, As<DCCALHit>(r.factory), r.tag, r.loop);
     }},
    {"DMCTrajectoryPoint",
     [](DEventSourceZOHM& s, const Request& r) {
       // Served under the empty tag only; any other tag is no match.
       if (!r.tag.empty()) return OBJECT_NOT_AVAILABLE;
       return s.Extract_DMCTrajectoryPoint(r.record, As<DMCTrajectoryPoint>(r.factory), r.tag);
     }},
    {"DTOFTruth",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DTOFTruth(r.record, As<DTOFTruth>(r.factory), r.tag);
     }},
    {"DTOFHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DTOFHit(r.record, As<DTOFHit>(r.factory),
                                Companion<DTOFHitMC>(r.loop, r.tag), r.tag);
     }},
    {"DTOFHitMC",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DTOFHit(r.record, Companion<DTOFHit>(r.loop, r.tag),
                                As<DTOFHitMC>(r.factory), r.tag);
     }},
    {"DSCHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DSCHit(r.record, As<DSCHit>(r.factory), r.tag);
     }},
    {"DSCTruthHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DSCTruthHit(r.record, As<DSCTruthHit>(r.factory), r.tag);
     }},
    {"DTrackTimeBased",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DTrackTimeBased(r.record, As<DTrackTimeBased>(r.factory), r.tag, r.run);
     }},
    {"DFMWPCTruthHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DFMWPCTruthHit(r.record, As<DFMWPCTruthHit>(r.factory), r.tag);
     }},
    {"DFMWPCHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DFMWPCHit(r.record, As<DFMWPCHit>(r.factory), r.tag);
     }},
    {"DDIRCHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DDIRCHit(r.record, As<DDIRCHit>(r.factory), r.tag);
     }},
    {"DDIRCTruthHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DDIRCTruthHit(r.record, As<DDIRCTruthHit>(r.factory), r.tag);
     }},
    {"DCereHit",
     [](DEventSourceZOHM& s, const Request& r) {
       return s.Extract_DCereHit(r.record, As<DCereHit>(r.factory), r.tag);
     }},
};

}  // namespace

DEventSourceZOHM::DEventSourceZOHM(const char* source_name) : mota::JEventSource(source_name) {
  ifs = std::make_unique<std::ifstream>(source_name, std::ios::binary);
  if (ifs->is_open()) fin = std::make_unique<zohm_s::istream>(*ifs);
}

DEventSourceZOHM::~DEventSourceZOHM() {
  fin.reset();
  ifs.reset();
}

void DEventSourceZOHM::DeleteRetiredRecords() {
  {
    std::lock_guard<std::mutex> lock(retired_mutex_);
    deleting_.swap(retired_);
  }
  deleting_.clear();
}

jerror_t DEventSourceZOHM::GetEvent(mota::JEvent& event) {
  DeleteRetiredRecords();
  if (!fin) return EVENT_SOURCE_NOT_OPEN;
  if (!ifs->good()) {
    fin.reset();
    ifs.reset();
    return NO_MORE_EVENTS_IN_SOURCE;
  }
  ++Nevents_read;
  auto record = std::make_unique<zohm_s::ZOHM>();
  try {
    *fin >> *record;
  } catch (const std::runtime_error& e) {
    fin.reset();
    ifs.reset();
    // The last record leaves the stream at its end, so a read that still fails there has found
    // a file without records; any other failure is damage that must not pass for an end.
    if (zohm_sources::IsEndOfInput(e)) return NO_MORE_EVENTS_IN_SOURCE;
    throw mota::JException(source_name + ": " + e.what(), UNRECOVERABLE_ERROR, __FILE__, __LINE__);
  }
  zohm_s::PhysicsEventList physics = record->getPhysicsEvents();
  if (physics.size() == 0) {
    fin.reset();
    ifs.reset();
    throw mota::JException(source_name + ": record " + std::to_string(Nevents_read) +
                               " holds no physicsEvent, so it has no event or run number",
                           UNRECOVERABLE_ERROR, __FILE__, __LINE__);
  }
  const zohm_s::PhysicsEvent& first = physics.front();
  event.SetJEventSource(this);
  event.SetRunNumber(first.getRunNo());
  event.SetEventNumber(static_cast<uint64_t>(static_cast<int64_t>(first.getEventNo())));
  event.SetRef(record.release());
  return NOERROR;
}

void DEventSourceZOHM::FreeEvent(mota::JEvent& event) {
  auto* record = static_cast<zohm_s::ZOHM*>(event.GetRef());
  {
    // Before the record goes: its address must not be reused while it still keys a loan.
    std::lock_guard<std::mutex> lock(rt_mutex);
    const auto lent = rt_by_event.find(record);
    if (lent != rt_by_event.end()) {
      rt_pool.insert(rt_pool.end(), lent->second.begin(), lent->second.end());
      rt_by_event.erase(lent);
    }
  }
  if (record) {
    std::lock_guard<std::mutex> lock(retired_mutex_);
    retired_.emplace_back(record);
  }
  event.SetRef(nullptr);
}

void DEventSourceZOHM::PrepareOnce(mota::JEvent& event) {
  initialized = true;
  dRunNumber = event.GetRunNumber();
  mota::JApplication* app = event.GetJEventLoop()->GetJApplication();
  dapp = dynamic_cast<DApplication*>(app);
  if (!dapp) return;
  jcalib = dapp->GetJCalibration(event.GetRunNumber());
  if (!jcalib) {
    std::cerr << __FILE__ << ":" << __LINE__ << " ERROR - no jcalib set!" << std::endl;
    return;
  }
  std::vector<std::map<std::string, float>> rows;
  jcalib->Get("FDC/strip_calib", rows, 0);
  if (rows.size() != static_cast<size_t>(kStripsPerPlane)) {
    std::cerr << __FILE__ << ":" << __LINE__
              << " ERROR - strip calibration vectors are not the right size!" << std::endl;
    return;
  }
  auto column = [](const std::map<std::string, float>& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? 0.0f : found->second;
  };
  for (int i = 0; i < kStripsPerPlane; ++i) {
    uscale[i] = column(rows[i], "qru");
    vscale[i] = column(rows[i], "qrv");
  }
  strip_gains_loaded_ = true;
}

void DEventSourceZOHM::PrepareRun(mota::JEvent& event) {
  const uint32_t run = static_cast<uint32_t>(event.GetRunNumber());
  {
    std::lock_guard<std::mutex> lock(read_mutex);
    if (dTargetCenterZMap.count(run)) return;
  }
  mota::JEventLoop* loop = event.GetJEventLoop();
  double target_z = 65.0;
  if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication())) {
    app->GetDGeometry(loop->GetJEvent().GetRunNumber())->GetTargetZ(target_z);
  }
  std::vector<double> period;
  loop->GetCalib("PHOTON_BEAM/RF/rf_period", period);
  std::lock_guard<std::mutex> lock(read_mutex);
  dTargetCenterZMap[run] = target_z;
  // A run without a period reads 0, which the RF extractor refuses to fold with.
  dRFBunchPeriodMap[run] = period.empty() ? 0.0 : period.front();
}

jerror_t DEventSourceZOHM::GetObjects(mota::JEvent& event, mota::JFactory_base* factory) {
  if (!factory) throw RESOURCE_UNAVAILABLE;
  const std::string tag = factory->TagText();
  auto* record = static_cast<zohm_s::ZOHM*>(event.GetRef());
  if (!record) throw RESOURCE_UNAVAILABLE;
  if (event.GetJEventLoop()) {
    // Prepared once, by the first thread to ask; the others wait for it, then read what it set.
    if (!prepared_.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(prepare_mutex_);
      if (!initialized) PrepareOnce(event);
      prepared_.store(true, std::memory_order_release);
    }
    if (dRunNumber != event.GetRunNumber()) {
      throw mota::JFatalError(
          "\nWARNING:  DEventSourceZOHM cannot currently handle ZOHM files containing\n"
          "events with multiple runs!  If you encounter this error message,\n"
          "please contact the collaboration's offline software group by e-mail.\n");
    }
  }
  if (event.GetJEventLoop()) PrepareRun(event);

  const Request request{record, factory, tag, event.GetJEventLoop(), event.GetRunNumber()};
  const char* name = factory->GetDataClassName();
  for (const Dispatch& entry : kDispatch) {
    if (std::strcmp(name, entry.data_class) == 0) return entry.extract(*this, request);
  }
  return OBJECT_NOT_AVAILABLE;
}
