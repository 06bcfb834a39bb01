#include "DFCALCluster_factory.h"

#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALHit.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

constexpr int kMaxHits = 2800;        // room of the event's hit list: one entry a block
constexpr size_t kMaxClusters = 999;  // room of the event's cluster list
constexpr int kMaxPasses = 99;
constexpr double kMinHitEnergy = 1e-6;       // GeV; hits below take no part
constexpr double kMinExpectedEnergy = 1e-6;  // GeV; a cluster expecting less takes no share

using userhits_t = DFCALCluster::userhits_t;
using Clusters = std::vector<std::unique_ptr<DFCALCluster>>;

/// The event's hits by decreasing energy, those of equal energy in input order.
userhits_t HitList(std::vector<const DFCALHit*> fcalhits, const DFCALGeometry& geometry) {
  std::stable_sort(fcalhits.begin(), fcalhits.end(), FCALHitsSort_C);
  userhits_t hits;
  hits.hit.reserve(kMaxHits);
  for (const DFCALHit* fcalhit : fcalhits) {
    if (static_cast<double>(fcalhit->E) < kMinHitEnergy) continue;
    DFCALCluster::userhit_t entry;
    entry.id = fcalhit->id;
    entry.ch = geometry.channel(fcalhit->row, fcalhit->column);
    entry.x = fcalhit->x;
    entry.y = fcalhit->y;
    entry.E = fcalhit->E;
    entry.t = fcalhit->t;
    entry.intOverPeak = fcalhit->intOverPeak;
    hits.hit.push_back(entry);
    if (hits.hit.size() == static_cast<size_t>(kMaxHits)) {
      std::cout << "ERROR: FCALCluster_factory: number of hits " << hits.hit.size()
                << " larger than " << kMaxHits << std::endl;
      break;
    }
  }
  hits.nhits = static_cast<int>(hits.hit.size());
  return hits;
}

/// Every cluster is updated (none is skipped once one reports a change); true when any changed.
bool UpdateAll(Clusters& clusters, const userhits_t& hits, double faceZ) {
  bool changed = false;
  for (auto& cluster : clusters)
    changed = cluster->update(hits, faceZ) || changed;
  return changed;
}

// A hit of a shower's halo lies beyond where any cluster's core expects energy, some two
// Moliere radii out, yet within what the clusters' tails allow: it goes to the clusters in time
// in proportion to those allowances, so that the halo's energy is not lost. A hit above the
// allowances belongs to none.
void ShareHalo(Clusters& clusters, const DFCALCluster::userhit_t& hit, int ih, double time_cut,
               int& used) {
  double allowed = 0;
  for (const auto& cluster : clusters) {
    if (cluster->getHits() > 0) allowed += cluster->getEallowed(ih);
  }
  if (!(allowed > 0) || hit.E > allowed) return;
  for (auto& cluster : clusters) {
    const double e = cluster->getEallowed(ih);
    if (cluster->getHits() <= 0 || !(e > 0) ||
        !(std::fabs(cluster->getTimeMaxE() - hit.t) < time_cut)) {
      continue;
    }
    cluster->addHit(ih, e / allowed);
    ++used;
  }
}

}  // namespace

bool FCALHitsSort_C(const DFCALHit* a, const DFCALHit* b) {
  return a->E > b->E;
}

DFCALCluster_factory::DFCALCluster_factory() {
  if (!gPARMS) return;
  gPARMS->SetDefaultParameter("FCAL:MIN_CLUSTER_BLOCK_COUNT", MIN_CLUSTER_BLOCK_COUNT, "");
  gPARMS->SetDefaultParameter("FCAL:MIN_CLUSTER_SEED_ENERGY", MIN_CLUSTER_SEED_ENERGY, "");
  gPARMS->SetDefaultParameter("FCAL:TIME_CUT", TIME_CUT,
                              "time cut for associating FCAL hits together into a cluster");
}

jerror_t DFCALCluster_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  DGeometry* geometry = app ? app->GetDGeometry(static_cast<unsigned int>(runnumber)) : nullptr;
  if (!geometry) {
    std::cerr << "No geometry accessbile." << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  double targetZ = 0;
  double fcalZ = 0;
  geometry->GetTargetZ(targetZ);
  geometry->GetFCALZ(fcalZ);
  fcalFaceZ_TargetIsZeq0 = fcalZ - targetZ;
  return NOERROR;
}

jerror_t DFCALCluster_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DFCALHit*> fcalhits;
  loop->Get(fcalhits);
  std::vector<const DFCALGeometry*> geometries;
  loop->Get(geometries);
  if (geometries.empty()) return OBJECT_NOT_AVAILABLE;

  const userhits_t hits = HitList(fcalhits, *geometries.front());
  const int nhits = hits.nhits;
  const double faceZ = fcalFaceZ_TargetIsZeq0;
  std::vector<int> hitUsed(nhits, 0);  // -1 for a seed, else the clusters sharing the hit
  Clusters clusters;

  for (int iter = 0; iter < kMaxPasses; ++iter) {
    if (clusters.empty()) {
      if (iter != 0) break;
    } else {
      if (!UpdateAll(clusters, hits, faceZ)) break;
      for (auto& cluster : clusters)
        cluster->resetClusterHits();
      std::fill(hitUsed.begin(), hitUsed.end(), 0);
    }

    // Seeds: a hit holding more energy than every cluster allows there starts a cluster, or,
    // after the first pass, reseeds the first cluster left without hits whose allowance it
    // exceeds on its own.
    for (int ih = 0; ih < nhits && hits.hit[ih].E >= MIN_CLUSTER_SEED_ENERGY; ++ih) {
      const double E = hits.hit[ih].E;
      double total = 0;
      for (const auto& cluster : clusters)
        total += cluster->getEallowed(ih);
      if (E > total) {
        if (clusters.size() >= kMaxClusters) continue;  // no room: the hit is shared instead
        clusters.push_back(std::make_unique<DFCALCluster>(nhits));
        hitUsed[ih] = -1;
        clusters.back()->addHit(ih, 1);
        clusters.back()->update(hits, faceZ);
      } else if (iter > 0) {
        for (auto& cluster : clusters) {
          if (cluster->getHits() != 0) continue;
          total -= cluster->getEallowed(ih);
          if (E > total) {
            hitUsed[ih] = -1;
            cluster->addHit(ih, 1);
            break;
          }
        }
      }
    }

    // Sharing: each other hit goes to the clusters holding hits, in proportion to the energy
    // each expects there, when its time is within TIME_CUT of the cluster's seed. Clusters that
    // fail the time test still count in the sum, so those fractions add up to less than one.
    for (int ih = 0; ih < nhits && !clusters.empty(); ++ih) {
      if (hitUsed[ih] < 0) continue;
      double expected = 0;
      for (const auto& cluster : clusters) {
        if (cluster->getHits() > 0) expected += cluster->getEexpected(ih);
      }
      for (auto& cluster : clusters) {
        if (cluster->getHits() <= 0) continue;
        const double e = cluster->getEexpected(ih);
        if (e > kMinExpectedEnergy &&
            std::fabs(cluster->getTimeMaxE() - hits.hit[ih].t) < TIME_CUT) {
          cluster->addHit(ih, e / expected);
          ++hitUsed[ih];
        }
      }
      if (hitUsed[ih] == 0) ShareHalo(clusters, hits.hit[ih], ih, TIME_CUT, hitUsed[ih]);
    }
  }

  for (auto& cluster : clusters) {
    if (static_cast<unsigned int>(cluster->getHits()) < MIN_CLUSTER_BLOCK_COUNT) continue;
    cluster->saveHits(hits);
    _data.push_back(cluster.release());
  }
  return NOERROR;
}
