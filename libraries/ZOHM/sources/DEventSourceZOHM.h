// DEventSourceZOHM: the framework event source over simulated-event files (ZOHM schema "s").
//
// Each event is one record of the file. A request for the objects of a data class and tag is
// handed to one extractor, `Extract_<DataClass>`, which builds the objects from the record and
// hands them to the factory; the hits come smeared under the empty tag, unsmeared under
// "TRUTH", and the forward-chamber hits with the strip gains applied under "CALIB". A class or
// tag the file cannot serve answers OBJECT_NOT_AVAILABLE and the factory makes its objects itself.
//
// A caller may rely on:
// - the end of a clean file ends the source; a damaged or truncated file ends it with an
//   exception that names the file and the reader's error, so that the job fails;
// - the strip gains and the per-run target position and RF period are prepared once, under a
//   lock, by whichever thread asks first; without strip gains only "CALIB" forward-chamber
//   requests are refused;
// - a file whose events change run ends the process with exit status -1, as before;
// - straw and time-of-flight hits are linked to the truth hits of their own straw or bar end;
// - stored tracks get reference trajectories from a pool that the source owns: lent to one
//   record until its FreeEvent, then reused, last returned first; they live as long as the
//   source;
// - a record given back by FreeEvent is deleted on the reader thread, at its next GetEvent (or
//   with the source), so that every element of a record is made and freed by the one thread
//   whose free lists and heap arena it came from.
//
// Threads: the reader thread calls GetEvent; processing threads call GetObjects and FreeEvent
// for their own events, concurrently. `read_mutex` guards the per-run maps.
#ifndef ZOHM_SOURCES_DEVENTSOURCEZOHM_H
#define ZOHM_SOURCES_DEVENTSOURCEZOHM_H

#include <MOTA/JEventSource.h>
#include <particleType.h>

#include <DMatrixDSym.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mota {
class JCalibration;
class JEventLoop;
template <class T>
class JFactory;
}  // namespace mota
namespace zohm_s {
class ZOHM;
class istream;
}  // namespace zohm_s
namespace zohm_sources {
template <class T>
class Made;
}  // namespace zohm_sources

class DApplication;
class DGeometry;
class DMagneticFieldMap;
class DMCTrackHit;
class DReferenceTrajectory;
class DTrackTimeBased;

class DBCALDigiHit;
class DBCALIncidentParticle;
class DBCALSiPMHit;
class DBCALSiPMSpectrum;
class DBCALTDCDigiHit;
class DBCALTruthCell;
class DBCALTruthShower;
class DBeamPhoton;
class DCCALHit;
class DCCALTruthShower;
class DCDCHit;
class DCereHit;
class DDIRCHit;
class DDIRCTruthHit;
class DFCALHit;
class DFCALTruthShower;
class DFDCHit;
class DFMWPCHit;
class DFMWPCTruthHit;
class DMCReaction;
class DMCThrown;
class DMCTrajectoryPoint;
class DPSCHit;
class DPSCTruthHit;
class DPSHit;
class DPSTruthHit;
class DRFTime;
class DSCHit;
class DSCTruthHit;
class DTAGHHit;
class DTAGMHit;
class DTOFHit;
class DTOFHitMC;
class DTOFTruth;

class DEventSourceZOHM : public mota::JEventSource {
 public:
  /// Opens `source_name` for reading; a file that does not open gives a source whose every
  /// GetEvent answers EVENT_SOURCE_NOT_OPEN. An invalid stream header throws the reader's
  /// std::runtime_error.
  explicit DEventSourceZOHM(const char* source_name);
  ~DEventSourceZOHM() override;

  static const char* static_className() { return "DEventSourceZOHM"; }
  const char* className() override { return static_className(); }

  jerror_t GetEvent(mota::JEvent& event) override;
  void FreeEvent(mota::JEvent& event) override;
  jerror_t GetObjects(mota::JEvent& event, mota::JFactory_base* factory) override;

  /// Particle type of a charge (elementary charges) and a mass (GeV): the first candidate of
  /// the charge's list whose mass lies within 0.01 GeV; Unknown when none does.
  Particle_t IDTrack(float locCharge, float locMass) const;

  // Truth objects.
  jerror_t Extract_DMCThrown(zohm_s::ZOHM* record, mota::JFactory<DMCThrown>* factory,
                             std::string tag);
  jerror_t Extract_DMCReaction(zohm_s::ZOHM* record, mota::JFactory<DMCReaction>* factory,
                               std::string tag, mota::JEventLoop* loop);
  jerror_t Extract_DMCTrackHit(zohm_s::ZOHM* record, mota::JFactory<DMCTrackHit>* factory,
                               std::string tag);
  /// Collectors of the truth track hits, one detector each, appended in record order.
  void GetCDCTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetFDCTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetBCALTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetTOFTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetCherenkovTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetFCALTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetSCTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  void GetDIRCTruthHits(zohm_s::ZOHM* record, zohm_sources::Made<DMCTrackHit>& data);
  jerror_t Extract_DMCTrajectoryPoint(zohm_s::ZOHM* record,
                                      mota::JFactory<DMCTrajectoryPoint>* factory, std::string tag);
  jerror_t Extract_DDIRCTruthHit(zohm_s::ZOHM* record, mota::JFactory<DDIRCTruthHit>* factory,
                                 std::string tag);
  jerror_t Extract_DFMWPCTruthHit(zohm_s::ZOHM* record, mota::JFactory<DFMWPCTruthHit>* factory,
                                  std::string tag);
  jerror_t Extract_DSCTruthHit(zohm_s::ZOHM* record, mota::JFactory<DSCTruthHit>* factory,
                               std::string tag);
  jerror_t Extract_DTOFTruth(zohm_s::ZOHM* record, mota::JFactory<DTOFTruth>* factory,
                             std::string tag);
  jerror_t Extract_DPSTruthHit(zohm_s::ZOHM* record, mota::JFactory<DPSTruthHit>* factory,
                               std::string tag);
  jerror_t Extract_DPSCTruthHit(zohm_s::ZOHM* record, mota::JFactory<DPSCTruthHit>* factory,
                                std::string tag);
  jerror_t Extract_DFCALTruthShower(zohm_s::ZOHM* record, mota::JFactory<DFCALTruthShower>* factory,
                                    std::string tag);
  jerror_t Extract_DCCALTruthShower(zohm_s::ZOHM* record, mota::JFactory<DCCALTruthShower>* factory,
                                    std::string tag);
  jerror_t Extract_DBCALTruthCell(zohm_s::ZOHM* record, mota::JFactory<DBCALTruthCell>* factory,
                                  std::string tag);
  jerror_t Extract_DBCALTruthShower(zohm_s::ZOHM* record, mota::JFactory<DBCALTruthShower>* factory,
                                    std::string tag);
  jerror_t Extract_DBCALIncidentParticle(zohm_s::ZOHM* record,
                                         mota::JFactory<DBCALIncidentParticle>* factory,
                                         std::string tag);

  // Stored tracks and generated beam photons.
  jerror_t Extract_DTrackTimeBased(zohm_s::ZOHM* record, mota::JFactory<DTrackTimeBased>* factory,
                                   std::string tag, int32_t runnumber);
  /// Fills the symmetric `mat` (resized to Nrows x Ncols) from the upper triangle, row by row,
  /// in `str`; elements without a number stay 0. Sizes outside 1 to 7 or unequal give an empty
  /// matrix.
  void StringToDMatrixDSym(std::string& str, DMatrixDSym& mat, int Nrows, int Ncols);
  jerror_t Extract_DBeamPhoton(zohm_s::ZOHM* record, mota::JFactory<DBeamPhoton>* factory,
                               std::string tag, mota::JEventLoop* loop);

  // Chamber and calorimeter hits.
  jerror_t Extract_DCDCHit(mota::JEventLoop* loop, zohm_s::ZOHM* record,
                           mota::JFactory<DCDCHit>* factory, std::string tag);
  jerror_t Extract_DFDCHit(zohm_s::ZOHM* record, mota::JFactory<DFDCHit>* factory, std::string tag);
  jerror_t Extract_DBCALDigiHit(zohm_s::ZOHM* record, mota::JFactory<DBCALDigiHit>* factory,
                                std::string tag);
  jerror_t Extract_DBCALTDCDigiHit(zohm_s::ZOHM* record, mota::JFactory<DBCALTDCDigiHit>* factory,
                                   std::string tag);
  jerror_t Extract_DBCALSiPMHit(zohm_s::ZOHM* record, mota::JFactory<DBCALSiPMHit>* factory,
                                std::string tag);
  jerror_t Extract_DBCALSiPMSpectrum(zohm_s::ZOHM* record,
                                     mota::JFactory<DBCALSiPMSpectrum>* factory, std::string tag);

  jerror_t Extract_DFCALHit(zohm_s::ZOHM* record, mota::JFactory<DFCALHit>* factory,
                            std::string tag, mota::JEventLoop* loop);
  jerror_t Extract_DCCALHit(zohm_s::ZOHM* record, mota::JFactory<DCCALHit>* factory,
                            std::string tag, mota::JEventLoop* loop);

  // Timing, tagging and auxiliary hits.
  jerror_t Extract_DTOFHit(zohm_s::ZOHM* record, mota::JFactory<DTOFHit>* factory,
                           mota::JFactory<DTOFHitMC>* factoryMC, std::string tag);
  jerror_t Extract_DSCHit(zohm_s::ZOHM* record, mota::JFactory<DSCHit>* factory, std::string tag);
  jerror_t Extract_DTAGMHit(zohm_s::ZOHM* record, mota::JFactory<DTAGMHit>* factory,
                            std::string tag);
  jerror_t Extract_DTAGHHit(zohm_s::ZOHM* record, mota::JFactory<DTAGHHit>* factory,
                            std::string tag);
  jerror_t Extract_DPSHit(zohm_s::ZOHM* record, mota::JFactory<DPSHit>* factory, std::string tag);
  jerror_t Extract_DPSCHit(zohm_s::ZOHM* record, mota::JFactory<DPSCHit>* factory, std::string tag);
  jerror_t Extract_DRFTime(zohm_s::ZOHM* record, mota::JFactory<DRFTime>* factory,
                           mota::JEventLoop* loop);
  jerror_t Extract_DCereHit(zohm_s::ZOHM* record, mota::JFactory<DCereHit>* factory,
                            std::string tag);
  jerror_t Extract_DDIRCHit(zohm_s::ZOHM* record, mota::JFactory<DDIRCHit>* factory,
                            std::string tag);
  jerror_t Extract_DFMWPCHit(zohm_s::ZOHM* record, mota::JFactory<DFMWPCHit>* factory,
                             std::string tag);

  /// Number of cathode strips in a plane, and so of entries in each gain table.
  static constexpr int kStripsPerPlane = 192;

 private:
  /// Reads the strip gains at the first request that comes through a loop. Runs once.
  void PrepareOnce(mota::JEvent& event);
  /// Target z and RF period of the event's run, looked up at its first request.
  void PrepareRun(mota::JEvent& event);
  /// True for a barrel cell of the detector, whose constants the calibration holds: modules
  /// 1-48, sectors 1-4, and `layers` layers. A cell beyond them, which only a damaged or
  /// hostile file holds, is named on the error stream with the file: its pulse is dropped
  /// rather than stop the run in the calibration's look-up.
  bool IsBarrelCell(int module, int layer, int sector, int layers, const char* pulse) const;
  /// True for a forward chamber of the detector: modules 1-8, layers 1-3 of each, planes 1-3.
  /// A chamber beyond them, which only a damaged or hostile file holds, is named on the error
  /// stream with the file: its hit is dropped rather than numbered out of any plane.
  bool IsForwardChamber(int module, int layer, int plane, const char* hit) const;

  /// Deletes the records that processing threads have given back; reader thread only.
  void DeleteRetiredRecords();

  std::unique_ptr<std::ifstream> ifs;
  std::unique_ptr<zohm_s::istream> fin;
  DApplication* dapp = nullptr;
  const DMagneticFieldMap* bfield = nullptr;
  const DGeometry* geom = nullptr;
  bool initialized = false;
  int dRunNumber = -1;
  std::map<uint32_t, double> dTargetCenterZMap;
  std::map<uint32_t, double> dRFBunchPeriodMap;
  std::mutex rt_mutex;
  std::map<zohm_s::ZOHM*, std::vector<DReferenceTrajectory*>> rt_by_event;
  std::list<DReferenceTrajectory*> rt_pool;
  /// Every trajectory made, idle or lent; the pool and the loans only point at them.
  std::vector<std::unique_ptr<DReferenceTrajectory>> rt_owned_;
  mota::JCalibration* jcalib = nullptr;
  float uscale[kStripsPerPlane] = {};
  float vscale[kStripsPerPlane] = {};

  /// Serialises the first-request preparation; `prepared_` publishes its end to every thread.
  std::mutex prepare_mutex_;
  std::atomic<bool> prepared_{false};
  /// True once the strip table was read with its 192 rows.
  bool strip_gains_loaded_ = false;

  /// Records freed by processing threads, waiting for the reader thread to delete them.
  std::mutex retired_mutex_;
  std::vector<std::unique_ptr<zohm_s::ZOHM>> retired_;
  /// The reader's side of the hand-back, kept between reads so that its storage is reused.
  std::vector<std::unique_ptr<zohm_s::ZOHM>> deleting_;
};

/// Orders truth track hits by z.
bool MCTrackHitSort_C(const DMCTrackHit* a, const DMCTrackHit* b);

#endif  // ZOHM_SOURCES_DEVENTSOURCEZOHM_H
