#include "DTOFPaddleHit_factory.h"

#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <TOF/DTOFBarConstants.h>
#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFHit.h>

#include <cmath>
#include <limits>

namespace {

bool IsShort(int bar, int first_short, int last_short) {
  return bar >= first_short && bar <= last_short;
}

bool HasEndOnBar(const std::vector<const DTOFHit*>& ends, int bar) {
  for (const DTOFHit* end : ends) {
    if (end->bar == bar) return true;
  }
  return false;
}

}  // namespace

DTOFPaddleHit_factory::DTOFPaddleHit_factory() {
  TOF_POINT_TAG = "";
  if (gPARMS) gPARMS->SetDefaultParameter("TOF:TOF_POINT_TAG", TOF_POINT_TAG, "");
}

jerror_t DTOFPaddleHit_factory::brun(mota::JEventLoop* loop, int32_t) {
  tof_bar_constants::ReadParms(loop, "DTOFPaddleHit_factory",
                               "DTOFPaddleHit_factory: Error loading values from TOF data base",
                               {{"TOF_C_EFFECTIVE", 15.0, &C_EFFECTIVE},
                                {"TOF_HALFPADDLE", 126.0, &HALFPADDLE},
                                {"TOF_E_THRESHOLD", 0.0005, &E_THRESHOLD},
                                {"TOF_ATTEN_LENGTH", 400.0, &ATTEN_LENGTH}});
  ENERGY_ATTEN_FACTOR = std::exp(HALFPADDLE / ATTEN_LENGTH);
  TIME_COINCIDENCE_CUT = (HALFPADDLE + HALFPADDLE) / C_EFFECTIVE;
  tof_bar_constants::ReadPropagationSpeed(loop, propagation_speed);
  TOFGeom.clear();
  loop->Get(TOFGeom);
  return NOERROR;
}

jerror_t DTOFPaddleHit_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTOFHit*> hits;
  loop->Get(hits, TOF_POINT_TAG.c_str());
  if (TOFGeom.empty()) {
    throw mota::JException("DTOFPaddleHit_factory: no DTOFGeometry for the run");
  }
  const int first_short = TOFGeom.front()->FirstShortBar;
  const int last_short = TOFGeom.front()->LastShortBar;

  // [plane][end]
  EndHits ends[2][2];
  for (const DTOFHit* hit : hits) {
    if (!hit->has_fADC || !hit->has_TDC) continue;
    if (!tof_bar_constants::IsWallBar(hit->plane, hit->bar)) {
      jerr << "DTOFPaddleHit_factory: end hit on plane " << hit->plane << " bar " << hit->bar
           << " lies outside the wall (planes 0-1, bars 1-44), dropped" << endMsg;
      continue;
    }
    ends[hit->plane == 0 ? 0 : 1][hit->end == 0 ? 0 : 1].push_back(hit);
  }
  for (const auto& plane : ends)
    MakeBarHits(plane[0], plane[1], first_short, last_short);

  for (DTOFPaddleHit* hit : _data)
    DeriveCrossing(*hit);
  return NOERROR;
}

void DTOFPaddleHit_factory::MakeBarHits(const EndHits& north, const EndHits& south, int first_short,
                                        int last_short) {
  for (const DTOFHit* n : north) {
    if (IsShort(n->bar, first_short, last_short)) continue;
    for (const DTOFHit* s : south) {
      if (s->bar != n->bar) continue;
      if (!(std::fabs(s->t - n->t) < TIME_COINCIDENCE_CUT)) continue;
      if (!(n->dE > E_THRESHOLD) && !(s->dE > E_THRESHOLD)) continue;
      auto* hit = new DTOFPaddleHit;
      hit->bar = n->bar;
      hit->orientation = n->plane;
      hit->t_north = n->t;
      hit->E_north = n->dE;
      hit->t_south = s->t;
      hit->E_south = s->dE;
      hit->AddAssociatedObject(n);
      hit->AddAssociatedObject(s);
      _data.push_back(hit);
    }
  }
  MakeSingles(north, south, true, first_short, last_short);
  MakeSingles(south, north, false, first_short, last_short);
}

void DTOFPaddleHit_factory::MakeSingles(const EndHits& ends, const EndHits& other_ends, bool north,
                                        int first_short, int last_short) {
  for (const DTOFHit* end : ends) {
    // A long bar with hits at both ends is covered by its pairs, or by none when no pair fits.
    if (!IsShort(end->bar, first_short, last_short) && HasEndOnBar(other_ends, end->bar)) continue;
    if (!(end->dE > E_THRESHOLD)) continue;
    auto* hit = new DTOFPaddleHit;
    hit->bar = end->bar;
    hit->orientation = end->plane;
    (north ? hit->t_north : hit->t_south) = end->t;
    (north ? hit->E_north : hit->E_south) = end->dE;
    hit->AddAssociatedObject(end);
    _data.push_back(hit);
  }
}

void DTOFPaddleHit_factory::DeriveCrossing(DTOFPaddleHit& hit) const {
  constexpr float kUndefined = std::numeric_limits<float>::quiet_NaN();
  if (!(hit.E_north > E_THRESHOLD) || !(hit.E_south > E_THRESHOLD)) {
    hit.meantime = hit.timediff = hit.pos = hit.dpos = hit.dE = kUndefined;
    return;
  }
  constexpr float kPositionUncertainty = 2.0f;  // cm
  const double v = tof_bar_constants::PropagationSpeed(propagation_speed, hit.orientation, hit.bar);
  hit.meantime = static_cast<float>((hit.t_north + hit.t_south) / 2.0f - HALFPADDLE / v);
  hit.timediff = (hit.t_south - hit.t_north) / 2.0f;
  hit.pos = static_cast<float>(hit.timediff * v);
  hit.dpos = kPositionUncertainty;
  hit.dE = static_cast<float>(std::sqrt(hit.E_north * hit.E_south) * ENERGY_ATTEN_FACTOR);
}
