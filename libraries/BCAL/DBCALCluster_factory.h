#ifndef BCAL_DBCALCLUSTER_FACTORY_H
#define BCAL_DBCALCLUSTER_FACTORY_H

#include <BCAL/DBCALCluster.h>
#include <MOTA/JFactory.h>

#include <vector>

class DBCALHit;
class DBCALPoint;

/// Groups the event's barrel points into clusters by seeded growth. Points are taken from the
/// most energetic down: each joins the first cluster it overlaps or, above the seed threshold
/// (1 GeV, halved down to 0.015625 GeV; layer-4 points only above 0.05 GeV), starts one; after
/// every change overlapping clusters merge. Overlaps compare angular distances with the
/// combined errors (significance 5), spatial distances with 2 or 5 Moliere radii (3.7 cm) and
/// times within 8 ns. Clusters below 5 MeV are dropped.
class DBCALCluster_factory : public mota::JFactory<DBCALCluster> {
 public:
  DBCALCluster_factory() = default;

  std::vector<DBCALCluster*> clusterize(std::vector<const DBCALPoint*> points) const;
  void merge(std::vector<DBCALCluster*>& clusters) const;
  bool overlap(const DBCALCluster& clust, const DBCALPoint* point) const;
  /// `highEClust` stands earlier in the merge order. The time test is signed: a lower cluster
  /// later than the higher one by any amount passes.
  bool overlap(const DBCALCluster& highEClust, const DBCALCluster& lowEClust) const;
  bool overlap(const DBCALCluster& clust, const DBCALHit* hit) const;

  float m_mergeSig = 5.0f;
  float m_moliereRadius = 3.7f;  ///< cm
  float m_timeCut = 8.0f;        ///< ns
  double m_z_target_center = 0.0;
  std::vector<DBCALPoint*> m_bcalPoints;  ///< points owned by the factory (it makes none)

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  void clearPoints();
};

/// All barrel points of the event in one cluster; no energy cut.
class DBCALCluster_factory_SINGLE : public mota::JFactory<DBCALCluster> {
 public:
  DBCALCluster_factory_SINGLE() = default;
  const char* Tag() override { return "SINGLE"; }

  double m_z_target_center = 0.0;

 protected:
  jerror_t init() override { return NOERROR; }
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }
};

namespace bcal {
/// z of the target centre for the run, from the application's geometry service.
double TargetCenterZ(mota::JEventLoop* loop, int32_t runnumber, const char* factory);
}  // namespace bcal

#endif
