// Fixtures of the simulated-event source: a calibration directory with strip gains and an RF
// period, simulated-event files written for one test, and an event loop whose factories the
// source fills.
#ifndef TESTS_ZOHM_SOURCES_SOURCETESTKIT_H
#define TESTS_ZOHM_SOURCES_SOURCETESTKIT_H

#include "../../MOTA/LoadEvent.h"
#include "../../ZTGEOMETRY/ServicesTestKit.h"

#include <BCAL/DBCALIncidentParticle.h>
#include <BCAL/DBCALShower.h>
#include <BCAL/DBCALSiPMHit.h>
#include <BCAL/DBCALSiPMSpectrum.h>
#include <BCAL/DBCALTruthCell.h>
#include <BCAL/DBCALTruthShower.h>
#include <CCAL/DCCALFactories.h>
#include <CCAL/DCCALHit.h>
#include <CDC/DCDCHit.h>
#include <CERE/DCereHit.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <DIRC/DDIRCHit.h>
#include <DIRC/DDIRCTruthHit.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <FCAL/DFCALHit.h>
#include <FCAL/DFCALShower.h>
#include <FCAL/DFCALTruthShower.h>
#include <FDC/DFDCHit.h>
#include <FMWPC/DFMWPCHit.h>
#include <FMWPC/DFMWPCTruthHit.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MCTRUTH/DMCTrajectoryPoint.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <PAIR_SPECTROMETER/DPSHit.h>
#include <PAIR_SPECTROMETER/DPSTruthRecords.h>
#include <PID/DDetectorMatches.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <START_COUNTER/DSCTruthHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFHitMC.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <TRIGGER/DMCTrigger.h>
#include <ZOHM/sources/DEventSourceREST.h>
#include <ZOHM/sources/DEventSourceZOHM.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace source_test {

using services_test::TempDir;

/// Strip gains: row i has qru = 1 + 0.01 i and qrv = 2 + 0.01 i.
inline float GainU(int strip) {
  return 1.0f + 0.01f * (strip - 1);
}
inline float GainV(int strip) {
  return 2.0f + 0.01f * (strip - 1);
}

/// A calibration directory: the strip table (unless `strips` is false) and an RF period (when
/// positive); MOTA_CALIB_URL points at it.
class Calibration {
 public:
  explicit Calibration(bool strips = true, double rf_period = 4.0) {
    if (strips) {
      std::ostringstream table;
      table << "%columns qru qrv\n";
      for (int s = 1; s <= DEventSourceZOHM::kStripsPerPlane; ++s)
        table << GainU(s) << " " << GainV(s) << "\n";
      dir.Write("FDC/strip_calib", table.str());
    }
    if (rf_period > 0) {
      dir.Write("PHOTON_BEAM/RF/rf_period",
                "%columns rf_period\n" + std::to_string(rf_period) + "\n");
    }
    // Tracks are swum in vacuum: no material anywhere in two cells spanning the hall.
    dir.Write("Material/material_maps", "%columns namepath\nMaterial/material_map_vacuum\n");
    dir.Write("Material/material_map_vacuum",
              "%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor "
              "chi2a_corr\n100 -500 0 0 -17.7788 1e30 0 0 0\n100 500 0 0 -17.7788 1e30 0 0 0\n"
              "300 -500 0 0 -17.7788 1e30 0 0 0\n300 500 0 0 -17.7788 1e30 0 0 0\n");
    setenv("MOTA_CALIB_URL", ("file://" + dir.path().string()).c_str(), 1);
  }
  TempDir dir;
};

/// Writes `records` records, each filled by `fill(record, index)`, to a file of `dir`.
inline std::string WriteFile(const TempDir& dir, const std::string& name, int records,
                             const std::function<void(zohm_s::ZOHM&, int)>& fill) {
  const std::string path = (dir.path() / name).string();
  std::ofstream file(path, std::ios::binary);
  {
    zohm_s::ostream stream(file);
    for (int i = 0; i < records; ++i) {
      zohm_s::ZOHM record;
      fill(record, i);
      stream << record;
    }
    stream.close();
  }
  return path;
}

/// Writes summary records, each filled by `fill(record, index)`, to a file of `dir`.
inline std::string WriteSummary(const TempDir& dir, const std::string& name, int records,
                                const std::function<void(zohm_r::ZOHM&, int)>& fill) {
  const std::string path = (dir.path() / name).string();
  std::ofstream file(path, std::ios::binary);
  {
    zohm_r::ostream stream(file);
    for (int i = 0; i < records; ++i) {
      zohm_r::ZOHM record;
      fill(record, i);
      stream << record;
    }
    stream.close();
  }
  return path;
}

/// The event of an empty summary record, with its numbers.
inline zohm_r::ReconstructedPhysicsEvent& NewSummary(zohm_r::ZOHM& record, int event_no,
                                                     int run_no) {
  zohm_r::ReconstructedPhysicsEvent& event = record.addReconstructedPhysicsEvents(1, -1).front();
  event.setEventNo(event_no);
  event.setRunNo(run_no);
  return event;
}

/// The physics event of an empty record, with its numbers.
inline zohm_s::PhysicsEvent& NewEvent(zohm_s::ZOHM& record, int event_no, int run_no) {
  zohm_s::PhysicsEvent& event = record.addPhysicsEvents(1, -1).front();
  event.setEventNo(event_no);
  event.setRunNo(run_no);
  return event;
}

template <class T>
void AddFactory(mota::JEventLoop& loop, const char* tag = "") {
  loop.AddFactory(new mota::JFactory<T>(tag));
}

/// A plain factory of every type and tag the sources serve, and the calorimeter geometries
/// their extractors ask for.
inline void AddSourceFactories(mota::JEventLoop& loop) {
  for (const char* tag : {"", "TRUTH"}) {
    AddFactory<DCDCHit>(loop, tag);
    AddFactory<DFDCHit>(loop, tag);
    AddFactory<DBCALSiPMSpectrum>(loop, tag);
    AddFactory<DTOFHit>(loop, tag);
    AddFactory<DTOFHitMC>(loop, tag);
    AddFactory<DSCHit>(loop, tag);
    AddFactory<DRFTime>(loop, tag);
    AddFactory<DCereHit>(loop, tag);
    AddFactory<DFCALHit>(loop, tag);
    AddFactory<DCCALHit>(loop, tag);
    AddFactory<DTAGMHit>(loop, tag);
    AddFactory<DTAGHHit>(loop, tag);
    AddFactory<DPSHit>(loop, tag);
    AddFactory<DPSCHit>(loop, tag);
  }
  loop.AddFactory(new DFCALGeometry_factory());
  loop.AddFactory(new DCCALGeometry_factory());
  AddFactory<DFCALTruthShower>(loop);
  AddFactory<DCCALTruthShower>(loop);
  AddFactory<DPSTruthHit>(loop);
  AddFactory<DPSCTruthHit>(loop);
  AddFactory<DFDCHit>(loop, "CALIB");
  AddFactory<DBeamPhoton>(loop, "MCGEN");
  AddFactory<DBCALDigiHit>(loop);
  AddFactory<DBCALTDCDigiHit>(loop);
  AddFactory<DBCALSiPMHit>(loop);
  AddFactory<DDIRCHit>(loop);
  AddFactory<DFMWPCHit>(loop);
  AddFactory<DMCThrown>(loop);
  AddFactory<DMCReaction>(loop);
  AddFactory<DMCTrackHit>(loop);
  AddFactory<DMCTrajectoryPoint>(loop);
  AddFactory<DDIRCTruthHit>(loop);
  AddFactory<DFMWPCTruthHit>(loop);
  AddFactory<DSCTruthHit>(loop);
  AddFactory<DTOFTruth>(loop);
  AddFactory<DBCALTruthCell>(loop);
  AddFactory<DBCALTruthShower>(loop);
  AddFactory<DBCALIncidentParticle>(loop);
  AddFactory<DTrackTimeBased>(loop);
  AddFactory<DMCTrigger>(loop);
  AddFactory<DTOFPoint>(loop);
  AddFactory<DFCALShower>(loop);
  AddFactory<DBCALShower>(loop);
  AddFactory<DDetectorMatches>(loop);
}

using mota::test_support::LoadEvent;

/// An application, one loop with a plain factory of every type and tag the sources serve, and
/// a source over `path`; Next reads its next event into the loop.
template <class Source>
class BasicLoop {
 public:
  explicit BasicLoop(const std::string& path, std::vector<std::string> args = {})
      : source(path.c_str()) {
    args.insert(args.begin(), "test_ZOHM_sources");
    for (const auto& arg : args)
      argv_storage_.emplace_back(arg.begin(), arg.end() + 1);
    std::vector<char*> argv;
    for (auto& text : argv_storage_)
      argv.push_back(text.data());
    argv.push_back(nullptr);
    app = std::make_unique<DApplication>(static_cast<int>(args.size()), argv.data());
    loop = std::make_unique<mota::JEventLoop>(app.get());
    AddSourceFactories(*loop);
  }
  ~BasicLoop() { Release(); }

  template <class T>
  void Add(const char* tag = "") {
    AddFactory<T>(*loop, tag);
  }

  /// Reads the next event into the loop; the source's answer.
  jerror_t Next() {
    Release();
    mota::JEvent event;
    const jerror_t result = source.GetEvent(event);
    if (result != NOERROR) return result;
    LoadEvent(*loop, source, event);
    holding_ = true;
    return NOERROR;
  }

  template <class T>
  std::vector<const T*> Get(const char* tag = "") {
    std::vector<const T*> objects;
    loop->Get(objects, tag);
    return objects;
  }

  std::vector<std::vector<char>> argv_storage_;
  Source source;
  std::unique_ptr<DApplication> app;
  std::unique_ptr<mota::JEventLoop> loop;

 private:
  void Release() {
    if (!holding_) return;
    loop->PrepareForEvent();
    source.FreeEvent(loop->GetJEvent());
    holding_ = false;
  }
  bool holding_ = false;
};

using Loop = BasicLoop<DEventSourceZOHM>;
using SummaryLoop = BasicLoop<DEventSourceREST>;

}  // namespace source_test

#endif  // TESTS_ZOHM_SOURCES_SOURCETESTKIT_H
