// The central finder's hit intake: per-hit records by super layer, out-of-time and isolated hits.
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <DCDCWire.h>
#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>

#include <algorithm>
#include <iostream>
#include <vector>

using Factory = DTrackCandidate_factory_CDC;

bool CDCSortByRdecreasing(const Factory::DCDCTrkHit* hit1, const Factory::DCDCTrkHit* hit2) {
  if (hit1->hit->wire->ring != hit2->hit->wire->ring)
    return hit1->hit->wire->ring > hit2->hit->wire->ring;
  return hit1->hit->wire->straw < hit2->hit->wire->straw;
}

jerror_t Factory::Get_CDCHits(mota::JEventLoop* loop) {
  std::vector<const DCDCTrackHit*> hits;
  loop->Get(hits);
  dNumCDCHits = hits.size();
  if (hits.empty()) return RESOURCE_UNAVAILABLE;
  if (dNumCDCHits > MAX_ALLOWED_CDC_HITS) {
    std::cout << "Too many hits in CDC (" << dNumCDCHits << ", max = " << MAX_ALLOWED_CDC_HITS
              << ")! Track finding in CDC bypassed for event " << loop->GetJEvent().GetEventNumber()
              << std::endl;
    return UNRECOVERABLE_ERROR;
  }

  cdctrkhits.clear();
  for (auto& super_layer_hits : cdchits_by_superlayer)
    super_layer_hits.clear();

  // A hit on the same straw as the hit just before it is dropped.
  int previous_key = -1;
  for (size_t i = 0; i < hits.size(); ++i) {
    const DCDCWire* wire = hits[i]->wire;
    const int key = wire->ring * 1000 + wire->straw;
    if (key == previous_key) continue;
    if (DEBUG_LEVEL > 40)
      std::cout << "adding ring, straw = " << wire->ring << ", " << wire->straw << std::endl;
    DCDCTrkHit* record = Get_Resource_CDCTrkHit();
    record->index = i;
    record->flags = NOISE;
    record->hit = hits[i];
    cdctrkhits.push_back(record);
    cdchits_by_superlayer[SuperLayerOfRing(wire->ring) - 1].push_back(record);
    previous_key = key;
  }
  for (auto& super_layer_hits : cdchits_by_superlayer)
    std::sort(super_layer_hits.begin(), super_layer_hits.end(), CDCSortByRdecreasing);

  // A hit without a neighbour within 3 MAX_HIT_DIST is noise.
  const double max_neighbour_dist2 = 9.0 * MAX_HIT_DIST2;
  for (size_t a = 0; a < cdctrkhits.size(); ++a) {
    DCDCTrkHit* A = cdctrkhits[a];
    if (static_cast<double>(A->hit->tdrift) > MAX_DRIFT_TIME) A->flags |= OUT_OF_TIME;
    if (!(A->flags & NOISE)) continue;
    const DVector3& origin_a = A->hit->wire->origin;
    for (size_t b = 0; b < cdctrkhits.size(); ++b) {
      if (b == a) continue;
      DCDCTrkHit* B = cdctrkhits[b];
      if ((B->hit->wire->origin - origin_a).Mag2() <= max_neighbour_dist2) {
        A->flags &= ~NOISE;
        B->flags &= ~NOISE;
        break;
      }
    }
  }
  return NOERROR;
}
