#ifndef FDC_DFDCCATHODECLUSTER_FACTORY_H
#define FDC_DFDCCATHODECLUSTER_FACTORY_H

#include <FDC/DFDCCathodeCluster.h>
#include <MOTA/JFactory.h>

#include <memory>
#include <vector>

/// Groups the event's cathode hits into clusters: runs of at least two consecutive strips of one
/// strip plane of one chamber within one time slice. A slice opens with its first hit and takes
/// every later hit (in time order) within "FDC:CLUSTER_TIME_SLICE" ns of that first hit. The
/// clusters come out in ascending gPlane. Strip hits whose time is not finite join no cluster. An
/// exception inside the step is printed and the event goes on with the clusters made so far.
class DFDCCathodeCluster_factory : public mota::JFactory<DFDCCathodeCluster> {
 public:
  DFDCCathodeCluster_factory();
  ~DFDCCathodeCluster_factory() override;

  /// Appends a cluster for every run of consecutive strips, two or more wide, of `hits`: one
  /// slice of one plane, sorted by strip.
  void pique(const std::vector<const DFDCHit*>& hits);

  double TIME_SLICE = 10.0;  ///< ns

 protected:
  jerror_t init() override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  void ClusterPlane(const std::vector<const DFDCHit*>& plane_hits);

  std::unique_ptr<mota::JStreamLog> _log;
};

#endif
