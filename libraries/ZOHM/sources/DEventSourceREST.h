// DEventSourceREST: the framework event source over summary (REST) files, ZOHM schema "r".
//
// Each event is one summary record; marker records (event and run number 0, written at the
// head of every summary file) are printed and skipped. A request for one of the summary's data
// types is answered with the record's elements whose `jtag` equals the factory's tag, in file
// order, so that the i-th object of a type is the i-th element the writer wrote. Thrown
// particles are served under the empty tag only, so that the selections of other tags run.
//
// A caller may rely on:
// - a clean end of the file, also of a file holding only its marker, ends the source; a damaged
//   or cut file ends it with an exception naming the file and the reader's error;
// - a record without an event is skipped;
// - the per-run target position and RF period are looked up once per run under `read_mutex`.
#ifndef ZOHM_SOURCES_DEVENTSOURCEREST_H
#define ZOHM_SOURCES_DEVENTSOURCEREST_H

#include <DMatrixDSym.h>
#include <MOTA/JEventSource.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>

namespace mota {
class JEventLoop;
template <class T>
class JFactory;
}  // namespace mota
namespace zohm_r {
class ZOHM;
class istream;
}  // namespace zohm_r

class DBCALShower;
class DBeamPhoton;
class DDetectorMatches;
class DFCALShower;
class DMCReaction;
class DMCThrown;
class DMCTrigger;
class DRFTime;
class DSCHit;
class DTOFPoint;
class DTrackTimeBased;

class DEventSourceREST : public mota::JEventSource {
 public:
  /// Opens `source_name`; a file that does not open gives a source whose GetEvent answers
  /// EVENT_SOURCE_NOT_OPEN. A header that does not match the summary schema throws the
  /// reader's std::runtime_error.
  explicit DEventSourceREST(const char* source_name);
  ~DEventSourceREST() override;

  static const char* static_className() { return "DEventSourceREST"; }
  const char* className() override { return static_className(); }

  jerror_t GetEvent(mota::JEvent& event) override;
  void FreeEvent(mota::JEvent& event) override;
  jerror_t GetObjects(mota::JEvent& event, mota::JFactory_base* factory) override;

  jerror_t Extract_DMCReaction(zohm_r::ZOHM* record, mota::JFactory<DMCReaction>* factory,
                               mota::JEventLoop* loop);
  jerror_t Extract_DRFTime(zohm_r::ZOHM* record, mota::JFactory<DRFTime>* factory,
                           mota::JEventLoop* loop);
  jerror_t Extract_DBeamPhoton(zohm_r::ZOHM* record, mota::JFactory<DBeamPhoton>* factory,
                               mota::JEventLoop* loop);
  jerror_t Extract_DMCThrown(zohm_r::ZOHM* record, mota::JFactory<DMCThrown>* factory);
  jerror_t Extract_DSCHit(zohm_r::ZOHM* record, mota::JFactory<DSCHit>* factory);
  jerror_t Extract_DTOFPoint(zohm_r::ZOHM* record, mota::JFactory<DTOFPoint>* factory);
  jerror_t Extract_DFCALShower(zohm_r::ZOHM* record, mota::JFactory<DFCALShower>* factory);
  jerror_t Extract_DBCALShower(zohm_r::ZOHM* record, mota::JFactory<DBCALShower>* factory);
  jerror_t Extract_DTrackTimeBased(zohm_r::ZOHM* record, mota::JFactory<DTrackTimeBased>* factory);
  jerror_t Extract_DMCTrigger(zohm_r::ZOHM* record, mota::JFactory<DMCTrigger>* factory);
  jerror_t Extract_DDetectorMatches(mota::JEventLoop* loop, zohm_r::ZOHM* record,
                                    mota::JFactory<DDetectorMatches>* factory);

  /// The 7x7 covariance of (px, py, pz, x, y, z, t) of the track state (q/pt, phi, tan(lambda),
  /// D, z) with the 5x5 covariance `loc5x5ErrorMatrix`: J V J^T; the t row and column are zero.
  DMatrixDSym Get7x7ErrorMatrix(double locTrackingStateVector[5],
                                const DMatrixDSym& loc5x5ErrorMatrix) const;

 private:
  /// Target z and RF period of the event's run, looked up at its first request.
  void PrepareRun(mota::JEvent& event);
  /// The per-run value of `map` for the loop's current run; a missing run reads 0 and is stored.
  double RunValue(std::map<uint32_t, double>& map, mota::JEventLoop* loop);

  std::map<uint32_t, double> dTargetCenterZMap;
  std::map<uint32_t, double> dRFBunchPeriodMap;
  std::unique_ptr<std::ifstream> ifs;
  std::unique_ptr<zohm_r::istream> fin;
};

#endif  // ZOHM_SOURCES_DEVENTSOURCEREST_H
