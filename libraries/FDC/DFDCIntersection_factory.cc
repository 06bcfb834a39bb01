#include "DFDCIntersection_factory.h"

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <iostream>
#include <map>

namespace {

constexpr int kPackages = 4;
constexpr int kLayersPerPackage = 6;
constexpr size_t kMaxHits = 1056;  // busier events are not crossed

#define FDC_DIAGNOSTIC std::cerr << "libraries/FDC/DFDCIntersection_factory:" << __LINE__ << " "

}  // namespace

DFDCIntersection_factory::~DFDCIntersection_factory() {
  DeleteWires();
}

void DFDCIntersection_factory::DeleteWires() {
  for (auto& layer : fdcwires) {
    for (DFDCWire* wire : layer)
      delete wire;
  }
  fdcwires.clear();
}

jerror_t DFDCIntersection_factory::init() {
  MAX_DIST2 = 4.0;
  DEBUG_LEVEL = false;
  fdchits_by_package.assign(kPackages, Layers(kLayersPerPackage));
  return NOERROR;
}

jerror_t DFDCIntersection_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException(
        "DFDCIntersection_factory: the event loop's application is no DApplication");
  const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber));
  DeleteWires();
  USE_FDC = geometry->GetFDCWires(fdcwires);
  if (!USE_FDC) FDC_DIAGNOSTIC << "FDC geometry not available!" << std::endl;
  return NOERROR;
}

jerror_t DFDCIntersection_factory::evnt(mota::JEventLoop* loop, int) {
  for (Layers& package : fdchits_by_package) {
    for (auto& layer : package)
      layer.clear();
  }
  std::vector<const DFDCHit*> hits;
  loop->Get(hits);
  if (hits.size() > kMaxHits) {
    if (DEBUG_LEVEL) {
      FDC_DIAGNOSTIC << "Too many hits in FDC! Intersection point reconstruction in FDC bypassed "
                        "for event "
                     << loop->GetJEvent().GetEventNumber() << std::endl;
    }
    return NOERROR;
  }

  int last_layer = 0;
  int last_wire = 0;
  for (const DFDCHit* hit : hits) {
    if (hit->type != DFDCHit::AnodeWire) continue;
    if (hit->gLayer < 1 || hit->gLayer > kPackages * kLayersPerPackage) {
      FDC_DIAGNOSTIC << "FDC gLayer out of range! (" << hit->gLayer << " is not between 1 and 24)"
                     << std::endl;
      continue;
    }
    if (hit->gLayer == last_layer && hit->element == last_wire) continue;  // a repeated hit
    const int index = hit->gLayer - 1;
    fdchits_by_package[static_cast<size_t>(index / kLayersPerPackage)]
                      [static_cast<size_t>(index % kLayersPerPackage)]
                          .push_back(hit);
    last_layer = hit->gLayer;
    last_wire = hit->element;
  }
  if (USE_FDC) {
    for (const Layers& package : fdchits_by_package)
      MakeIntersectionPoints(package);
  }
  return NOERROR;
}

void DFDCIntersection_factory::MakeIntersectionPoints(const Layers& hits_by_layer) {
  for (size_t i = 0; i + 1 < hits_by_layer.size(); ++i) {
    std::vector<DFDCIntersection*> made;
    FindIntersections(hits_by_layer[i], hits_by_layer[i + 1], made);
    _data.insert(_data.end(), made.begin(), made.end());
  }
}

const DFDCWire* DFDCIntersection_factory::WireOf(const DFDCHit* hit) const {
  const int layer = hit->gLayer;
  const int wire = hit->element;
  if (layer < 1 || layer > static_cast<int>(fdcwires.size())) return nullptr;
  const auto& wires = fdcwires[static_cast<size_t>(layer - 1)];
  if (wire < 1 || wire > static_cast<int>(wires.size())) return nullptr;
  return wires[static_cast<size_t>(wire - 1)];
}

// Crossing of the wire lines a + alpha b and c + beta d in the transverse plane (b, d unit):
//   beta  = (d.e - gamma b.e) / (1 - gamma^2),  alpha = gamma beta - b.e,
// with e = a - c and gamma = b.d; it lies on both wires when |alpha| <= L1/2 and |beta| <= L2/2.
void DFDCIntersection_factory::FindIntersections(const std::vector<const DFDCHit*>& layer1,
                                                 const std::vector<const DFDCHit*>& layer2,
                                                 std::vector<DFDCIntersection*>& intersections) {
  for (const DFDCHit* h1 : layer1) {
    const DFDCWire* w1 = WireOf(h1);
    if (!w1) {
      FDC_DIAGNOSTIC << "No wire for layer=" << h1->gLayer << " wire=" << h1->element << " !!"
                     << std::endl;
      continue;
    }
    const double ax = w1->origin.x();
    const double ay = w1->origin.y();
    const double b_norm = std::hypot(w1->udir.x(), w1->udir.y());
    const double bx = w1->udir.x() / b_norm;
    const double by = w1->udir.y() / b_norm;
    for (const DFDCHit* h2 : layer2) {
      const DFDCWire* w2 = WireOf(h2);
      if (!w2) {
        FDC_DIAGNOSTIC << "No wire for layer=" << h2->gLayer << " wire=" << h2->element << " !!"
                       << std::endl;
        continue;
      }
      const double cx = w2->origin.x();
      const double cy = w2->origin.y();
      const double d_norm = std::hypot(w2->udir.x(), w2->udir.y());
      const double dx = w2->udir.x() / d_norm;
      const double dy = w2->udir.y() / d_norm;
      const double ex = ax - cx;
      const double ey = ay - cy;
      const double gamma = bx * dx + by * dy;
      const double b_dot_e = bx * ex + by * ey;
      const double d_dot_e = dx * ex + dy * ey;
      const double beta = (d_dot_e - gamma * b_dot_e) / (1.0 - gamma * gamma);
      if (!std::isfinite(beta)) continue;  // parallel projections never cross
      if (std::fabs(beta) > w2->L / 2.0) continue;
      const double alpha = gamma * beta - b_dot_e;
      if (std::fabs(alpha) > w1->L / 2.0) continue;

      auto* crossing = new DFDCIntersection;
      crossing->hit1 = h1;
      crossing->hit2 = h2;
      crossing->wire1 = w1;
      crossing->wire2 = w2;
      crossing->pos.SetXYZ(cx + beta * dx, cy + beta * dy, (w1->origin.z() + w2->origin.z()) * 0.5);
      intersections.push_back(crossing);
    }
  }
}

void DFDCIntersection_factory::MakeRestrictedIntersectionPoints(const Layers& hits_by_layer) {
  if (hits_by_layer.size() < 2) return;
  std::vector<std::vector<DFDCIntersection*>> intersections(hits_by_layer.size() - 1);
  for (size_t i = 0; i + 1 < hits_by_layer.size(); ++i)
    FindIntersections(hits_by_layer[i], hits_by_layer[i + 1], intersections[i]);

  // Crossings of each wire with the hit wires of the layer before it (upstr) and after it.
  std::map<const DFDCWire*, std::vector<DFDCIntersection*>> upstr;
  std::map<const DFDCWire*, std::vector<DFDCIntersection*>> dnstr;
  for (const auto& list : intersections) {
    for (DFDCIntersection* crossing : list) {
      upstr[crossing->wire2].push_back(crossing);
      dnstr[crossing->wire1].push_back(crossing);
    }
  }
  std::map<const DFDCIntersection*, bool> intersects_to_keep;
  for (const auto* side : {&upstr, &dnstr}) {
    for (const auto& [wire, crossings] : *side) {
      if (crossings.size() == 1) intersects_to_keep[crossings.front()] = true;
    }
  }
  for (size_t i = 0; i + 2 < hits_by_layer.size(); ++i) {
    for (DFDCIntersection* p : intersections[i]) {
      for (DFDCIntersection* q : intersections[i + 1]) {
        if (q->wire1 != p->wire2) continue;
        const double dx = p->pos.x() - q->pos.x();
        const double dy = p->pos.y() - q->pos.y();
        if (dx * dx + dy * dy < MAX_DIST2) {
          intersects_to_keep[p] = true;
          intersects_to_keep[q] = true;
        }
      }
    }
  }
  for (const auto& list : intersections) {
    for (DFDCIntersection* crossing : list) {
      const auto kept = intersects_to_keep.find(crossing);
      if (kept != intersects_to_keep.end() && kept->second) {
        _data.push_back(crossing);
      } else {
        delete crossing;
      }
    }
  }
}
