#ifndef FCAL_DFCALCLUSTER_FACTORY_H
#define FCAL_DFCALCLUSTER_FACTORY_H

#include <FCAL/DFCALCluster.h>
#include <MOTA/JFactory.h>

class DFCALHit;

/// True when hit a has more energy than hit b.
bool FCALHitsSort_C(const DFCALHit* a, const DFCALHit* b);

/// Groups the event's forward-calorimeter hits into island clusters. The most energetic hits
/// that no cluster's profile can explain seed clusters; every other hit is shared among the
/// clusters in proportion to the energy each cluster's profile expects in its block, when its
/// time lies within TIME_CUT of the cluster's seed. Energies, centroids and profiles are then
/// recomputed and the sharing repeated until nothing changes, for at most 99 passes. Clusters of
/// fewer than MIN_CLUSTER_BLOCK_COUNT hits are dropped.
///
/// Hits of equal energy keep their input order, so the result depends on nothing but the hits.
class DFCALCluster_factory : public mota::JFactory<DFCALCluster> {
 public:
  DFCALCluster_factory();

  unsigned int MIN_CLUSTER_BLOCK_COUNT = 2;
  float MIN_CLUSTER_SEED_ENERGY = 0.035f;  ///< GeV
  float TIME_CUT = 15.0f;                  ///< ns
  /// z of the face measured from the target centre, cm; the nominal 560 cm until a run's
  /// geometry gives it.
  double fcalFaceZ_TargetIsZeq0 = 560.0;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
