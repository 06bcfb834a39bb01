#include "DFDCCathodeCluster_factory.h"

#include <FDC/DFDCGeometry.h>
#include <MOTA/JParameterManager.h>

#include <algorithm>
#include <cmath>
#include <iostream>

DFDCCathodeCluster_factory::DFDCCathodeCluster_factory()
    : _log(std::make_unique<mota::JStreamLog>(std::cout, "DFDCCathodeCluster >>")) {}

DFDCCathodeCluster_factory::~DFDCCathodeCluster_factory() = default;

jerror_t DFDCCathodeCluster_factory::init() {
  TIME_SLICE = 10.0;
  if (gPARMS) gPARMS->SetDefaultParameter("FDC:CLUSTER_TIME_SLICE", TIME_SLICE, "");
  return NOERROR;
}

jerror_t DFDCCathodeCluster_factory::evnt(mota::JEventLoop* loop, int) {
  try {
    std::vector<const DFDCHit*> hits;
    loop->Get(hits);
    if (hits.empty()) return NOERROR;
    // Only cathode hits of a chamber and with a time take part: a time that is not a number lies
    // in no slice and would break the ordering by time.
    std::vector<const DFDCHit*> strips;
    for (const DFDCHit* hit : hits) {
      if (hit->type == DFDCHit::AnodeWire || !std::isfinite(hit->t)) continue;
      if (hit->gLayer < 1 || hit->gLayer > DFDCGeometry::kLayers) continue;
      strips.push_back(hit);
    }
    std::sort(strips.begin(), strips.end(), DFDCHit_cmp);

    std::vector<const DFDCHit*> first_plane;
    std::vector<const DFDCHit*> second_plane;
    for (const DFDCHit* hit : strips)
      (hit->plane == 1 ? first_plane : second_plane).push_back(hit);
    ClusterPlane(second_plane);
    ClusterPlane(first_plane);
    std::sort(_data.begin(), _data.end(), DFDCCathodeCluster_gPlane_cmp);
  } catch (const mota::JException& e) {
    std::cout << e << std::endl;
  } catch (...) {
    std::cerr << "exception caught in DFDCCathodeCluster_factory" << std::endl;
  }
  return NOERROR;
}

// The hits of one strip plane kind, sorted by layer and time: each layer's run is cut into time
// slices, each slice sorted by strip and clustered.
void DFDCCathodeCluster_factory::ClusterPlane(const std::vector<const DFDCHit*>& plane_hits) {
  auto next = plane_hits.begin();
  for (int layer = 1; layer <= DFDCGeometry::kLayers && next != plane_hits.end(); ++layer) {
    std::vector<std::vector<const DFDCHit*>> slices;
    float reference_t = 0.0f;
    for (; next != plane_hits.end() && (*next)->gLayer == layer; ++next) {
      const DFDCHit* hit = *next;
      // The time difference is a float, compared with the slice width as it was configured.
      if (slices.empty() || static_cast<double>(std::fabs(hit->t - reference_t)) > TIME_SLICE) {
        slices.emplace_back();
        reference_t = hit->t;
      }
      slices.back().push_back(hit);
    }
    for (auto& slice : slices) {
      std::sort(slice.begin(), slice.end(), DFDCHit_element_cmp);
      pique(slice);
    }
  }
}

void DFDCCathodeCluster_factory::pique(const std::vector<const DFDCHit*>& hits) {
  size_t run_start = 0;
  for (size_t i = 0; i < hits.size(); ++i) {
    const bool continues = i + 1 < hits.size() && hits[i + 1]->element == hits[i]->element + 1;
    if (continues) continue;
    if (i - run_start + 1 >= 2) {
      auto* cluster = new DFDCCathodeCluster;
      cluster->members.assign(hits.begin() + static_cast<long>(run_start),
                              hits.begin() + static_cast<long>(i) + 1);
      const DFDCHit* last = hits[i];
      cluster->plane = last->plane;
      cluster->gLayer = last->gLayer;
      cluster->gPlane = last->gPlane;
      for (const DFDCHit* member : cluster->members)
        cluster->q_tot += member->q;
      _data.push_back(cluster);
    }
    run_start = i + 1;
  }
}
