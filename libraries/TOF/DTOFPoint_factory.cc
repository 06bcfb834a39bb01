#include "DTOFPoint_factory.h"

#include <MOTA/JException.h>
#include <TOF/DTOFBarConstants.h>
#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFPaddleHit.h>

#include <algorithm>
#include <cmath>

namespace {

// A record without a measured position along its bar accepts any difference in it, cm.
constexpr double kUnmeasuredPositionCut = 1000.0;
constexpr int kHorizontalPlane = 1;
using tof_bar_constants::kBarsPerPlane;
constexpr int kEndsPerPlane = 2 * kBarsPerPlane;

}  // namespace

bool Compare_TOFSpacetimeHitMatches_Distance(const DTOFPoint_factory::tof_spacetimehitmatch_t& a,
                                             const DTOFPoint_factory::tof_spacetimehitmatch_t& b) {
  if (a.dBothPositionsWellDefinedFlag != b.dBothPositionsWellDefinedFlag) {
    return a.dBothPositionsWellDefinedFlag;
  }
  return a.delta_r < b.delta_r;
}

jerror_t DTOFPoint_factory::brun(mota::JEventLoop* loop, int32_t) {
  tof_bar_constants::ReadParms(loop, "DTOFPoint_factory",
                               "DTOFPoint_factory: Error loading values from TOF data base",
                               {{"TOF_HALFPADDLE", 126.0, &HALFPADDLE},
                                {"TOF_E_THRESHOLD", 0.0005, &E_THRESHOLD},
                                {"TOF_ATTEN_LENGTH", 400.0, &ATTEN_LENGTH}});
  tof_bar_constants::ReadPropagationSpeed(loop, propagation_speed);
  tof_bar_constants::ReadTimeResolution(loop, time_resolution);
  loop->GetSingle(dTOFGeometry);

  HALFPADDLE_ONESIDED = dTOFGeometry->SHORTBARLENGTH / 2.0;
  const double locBeamHoleWidth = dTOFGeometry->LONGBARLENGTH - 2.0 * dTOFGeometry->SHORTBARLENGTH;
  ONESIDED_PADDLE_MIDPOINT_MAG = locBeamHoleWidth / 2.0 + HALFPADDLE_ONESIDED;

  dPositionMatchCut_DoubleEnded = 9.0f;
  dTimeMatchCut_PositionWellDefined = 10.0f;
  dTimeMatchCut_PositionNotWellDefined = 10.0f;
  return NOERROR;
}

void DTOFPoint_factory::ResetPool() {
  if (dTOFSpacetimeHitPool_All.size() > MAX_TOFSpacetimeHitPoolSize) {
    dTOFSpacetimeHitPool_All.resize(MAX_TOFSpacetimeHitPoolSize);
  }
  dTOFSpacetimeHitPool_Available.clear();
  for (const auto& record : dTOFSpacetimeHitPool_All)
    dTOFSpacetimeHitPool_Available.push_back(record.get());
}

DTOFPoint_factory::tof_spacetimehit_t* DTOFPoint_factory::Get_TOFSpacetimeHitResource() {
  if (dTOFSpacetimeHitPool_Available.empty()) {
    dTOFSpacetimeHitPool_All.push_back(std::make_unique<tof_spacetimehit_t>());
    return dTOFSpacetimeHitPool_All.back().get();
  }
  tof_spacetimehit_t* record = dTOFSpacetimeHitPool_Available.back();
  dTOFSpacetimeHitPool_Available.pop_back();
  return record;
}

jerror_t DTOFPoint_factory::evnt(mota::JEventLoop* loop, int) {
  ResetPool();
  std::vector<const DTOFPaddleHit*> bar_hits;
  loop->Get(bar_hits);

  std::vector<tof_spacetimehit_t*> vertical;
  std::vector<tof_spacetimehit_t*> horizontal;
  // Every record in the order of its bar hit; a record leaves it when a match takes it.
  std::vector<tof_spacetimehit_t*> unused;
  for (const DTOFPaddleHit* hit : bar_hits) {
    if (!(hit->E_north > E_THRESHOLD) && !(hit->E_south > E_THRESHOLD)) continue;
    tof_spacetimehit_t* record = hit->orientation == 0 ? Build_TOFSpacetimeHit_Vertical(hit)
                                                       : Build_TOFSpacetimeHit_Horizontal(hit);
    (hit->orientation == 0 ? vertical : horizontal).push_back(record);
    unused.push_back(record);
  }

  std::vector<tof_spacetimehitmatch_t> matches;
  for (tof_spacetimehit_t* h : horizontal) {
    for (tof_spacetimehit_t* v : vertical) {
      tof_spacetimehitmatch_t match;
      if (Match_Hits(h, v, match)) matches.push_back(match);
    }
  }
  // Equal matches keep the order in which they were found.
  std::stable_sort(matches.begin(), matches.end(), Compare_TOFSpacetimeHitMatches_Distance);

  const auto is_unused = [&unused](const tof_spacetimehit_t* record) {
    return std::find(unused.begin(), unused.end(), record) != unused.end();
  };
  for (const tof_spacetimehitmatch_t& match : matches) {
    tof_spacetimehit_t* h = match.dTOFSpacetimeHit_Horizontal;
    tof_spacetimehit_t* v = match.dTOFSpacetimeHit_Vertical;
    if (!is_unused(h) || !is_unused(v)) continue;
    Create_MatchedTOFPoint(h, v);
    unused.erase(std::find(unused.begin(), unused.end(), h));
    unused.erase(std::find(unused.begin(), unused.end(), v));
  }
  for (const tof_spacetimehit_t* record : unused)
    Create_UnMatchedTOFPoint(record);
  return NOERROR;
}

DTOFPoint_factory::tof_spacetimehit_t* DTOFPoint_factory::Build_TOFSpacetimeHit_Vertical(
    const DTOFPaddleHit* hit) {
  return BuildRecord(hit, false);
}

DTOFPoint_factory::tof_spacetimehit_t* DTOFPoint_factory::Build_TOFSpacetimeHit_Horizontal(
    const DTOFPaddleHit* hit) {
  return BuildRecord(hit, true);
}

DTOFPoint_factory::tof_spacetimehit_t* DTOFPoint_factory::BuildRecord(const DTOFPaddleHit* hit,
                                                                      bool horizontal) {
  tof_spacetimehit_t* record = Get_TOFSpacetimeHitResource();
  const int plane = horizontal ? 1 : 0;
  const int bar = hit->bar;
  if (bar < 1 || bar > dTOFGeometry->NBARS) {
    throw mota::JException("DTOFPoint_factory: bar hit of plane " + std::to_string(plane) +
                           " has bar " + std::to_string(bar) + " outside the wall");
  }
  const double v = tof_bar_constants::PropagationSpeed(propagation_speed, plane, bar);
  const double bar_centre = dTOFGeometry->YPOS[bar];
  record->TOFHit = hit;
  record->dIsDoubleEndedBar = bar < dTOFGeometry->FirstShortBar || bar > dTOFGeometry->LastShortBar;
  record->dIsSingleEndedNorthPaddle = false;
  record->t_cut = dTimeMatchCut_PositionNotWellDefined;
  record->pos_cut = kUnmeasuredPositionCut;

  // (across, along): the bar's place across its plane and the position along the bar.
  double across = bar_centre;
  double along = 0.0;
  if (record->dIsDoubleEndedBar) {
    record->dPositionWellDefinedFlag = !std::isnan(hit->meantime);
    if (record->dPositionWellDefinedFlag) {
      along = hit->pos;
      record->t = hit->meantime;
      record->pos_cut = dPositionMatchCut_DoubleEnded;
      record->t_cut = dTimeMatchCut_PositionWellDefined;
    } else {
      const double t_end = hit->E_north > E_THRESHOLD ? hit->t_north : hit->t_south;
      record->t = t_end - HALFPADDLE / v;
    }
  } else {
    // A short paddle is read at its outer end only: its end tells the side of the beam hole.
    record->dPositionWellDefinedFlag = false;
    const bool north = hit->E_north > E_THRESHOLD;
    record->dIsSingleEndedNorthPaddle = north;
    along = north ? ONESIDED_PADDLE_MIDPOINT_MAG : -ONESIDED_PADDLE_MIDPOINT_MAG;
    // The north paddles of the vertical plane and the south ones of the horizontal plane lie
    // on the negative side of the other coordinate.
    across = (north != horizontal) ? -bar_centre : bar_centre;
    record->t = (north ? hit->t_north : hit->t_south) - HALFPADDLE_ONESIDED / v;
  }
  record->x = horizontal ? along : across;
  record->y = horizontal ? across : along;
  return record;
}

bool DTOFPoint_factory::Match_Hits(tof_spacetimehit_t* h, tof_spacetimehit_t* v,
                                   tof_spacetimehitmatch_t& match) const {
  const int first_short = dTOFGeometry->FirstShortBar;
  const int last_short = dTOFGeometry->LastShortBar;
  // A short paddle crosses only the bars of the other plane on its own side of the hole.
  const auto paddle_reaches = [&](const tof_spacetimehit_t& paddle, int other_bar) {
    return paddle.dIsSingleEndedNorthPaddle ? other_bar >= first_short : other_bar <= last_short;
  };
  if (!v->dIsDoubleEndedBar) {
    if (!h->dIsDoubleEndedBar) return false;
    if (!paddle_reaches(*v, h->TOFHit->bar)) return false;
  } else if (!h->dIsDoubleEndedBar) {
    if (!paddle_reaches(*h, v->TOFHit->bar)) return false;
  }
  if (!h->dPositionWellDefinedFlag && !v->dPositionWellDefinedFlag) return false;

  const float dx = static_cast<float>(h->x - v->x);
  if (std::fabs(dx) > h->pos_cut) return false;
  const float dy = static_cast<float>(h->y - v->y);
  if (std::fabs(dy) > v->pos_cut) return false;
  const float dt = static_cast<float>(h->t - v->t);
  const float t_cut = static_cast<float>(std::max(h->t_cut, v->t_cut));
  if (std::fabs(dt) > t_cut) return false;

  match.dTOFSpacetimeHit_Horizontal = h;
  match.dTOFSpacetimeHit_Vertical = v;
  match.delta_t = dt;
  match.delta_r = std::sqrt(dx * dx + dy * dy);
  match.dBothPositionsWellDefinedFlag = h->dPositionWellDefinedFlag == v->dPositionWellDefinedFlag;
  return true;
}

int DTOFPoint_factory::BarStatus(const DTOFPaddleHit& hit) const {
  return (hit.E_north > E_THRESHOLD ? 1 : 0) + (hit.E_south > E_THRESHOLD ? 2 : 0);
}

// sigma^2 of t_N or t_S for a record read at one end; (sigma_N^2 + sigma_S^2) / 4 for the mean
// time (t_N + t_S) / 2 of one read at both.
double DTOFPoint_factory::TimeVariance(const tof_spacetimehit_t& record) const {
  if (time_resolution.empty()) return 0.0;
  const DTOFPaddleHit& hit = *record.TOFHit;
  const int plane = hit.orientation == 0 ? 0 : 1;
  const auto end_variance = [&](int end) {
    const double sigma = time_resolution[static_cast<size_t>(kEndsPerPlane * plane +
                                                             kBarsPerPlane * end + hit.bar - 1)];
    return sigma * sigma;
  };
  if (record.dPositionWellDefinedFlag) return (end_variance(0) + end_variance(1)) / 4.0;
  return end_variance(hit.E_north > E_THRESHOLD ? 0 : 1);
}

void DTOFPoint_factory::Create_MatchedTOFPoint(const tof_spacetimehit_t* h,
                                               const tof_spacetimehit_t* v) {
  const DTOFPaddleHit& H = *h->TOFHit;
  const DTOFPaddleHit& V = *v->TOFHit;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float t = 0.0f;
  float dE = 0.0f;
  double variance = 0.0;
  if (!h->dPositionWellDefinedFlag) {
    // Only the vertical bar knows where along it the particle crossed.
    x = static_cast<float>(v->x);
    y = static_cast<float>(v->y);
    z = dTOFGeometry->CenterVPlane;
    t = static_cast<float>(v->t);
    variance = TimeVariance(*v);
    dE = V.dE;
  } else if (v->dPositionWellDefinedFlag) {
    x = static_cast<float>(h->x);
    y = static_cast<float>(v->y);
    z = dTOFGeometry->CenterMPlane;
    t = static_cast<float>((h->t + v->t) / 2.0);
    variance = (TimeVariance(*h) + TimeVariance(*v)) / 4.0;
    dE = (H.dE + V.dE) / 2.0f;
  } else {
    x = static_cast<float>(h->x);
    y = static_cast<float>(h->y);
    z = dTOFGeometry->CenterHPlane;
    t = static_cast<float>(h->t);
    variance = TimeVariance(*h);
    dE = H.dE;
  }
  auto* point = new DTOFPoint;
  point->pos.SetXYZ(x, y, z);
  point->t = t;
  point->dE = dE;
  point->tErr = static_cast<float>(std::sqrt(variance));
  point->dHorizontalBar = H.bar;
  point->dVerticalBar = V.bar;
  point->dHorizontalBarStatus = BarStatus(H);
  point->dVerticalBarStatus = BarStatus(V);
  point->AddAssociatedObject(&H);
  point->AddAssociatedObject(&V);
  _data.push_back(point);
}

void DTOFPoint_factory::Create_UnMatchedTOFPoint(const tof_spacetimehit_t* record) {
  const DTOFPaddleHit& hit = *record->TOFHit;
  const bool horizontal = hit.orientation == kHorizontalPlane;
  auto* point = new DTOFPoint;
  const double z = horizontal ? dTOFGeometry->CenterHPlane : dTOFGeometry->CenterVPlane;
  point->t = static_cast<float>(record->t);
  point->tErr = static_cast<float>(std::sqrt(TimeVariance(*record)));
  int status = 3;
  if (record->dPositionWellDefinedFlag) {
    point->pos.SetXYZ(record->x, record->y, z);
    point->dE = hit.dE;
  } else {
    point->pos.SetXYZ(static_cast<float>(record->x), static_cast<float>(record->y), z);
    const bool north = hit.E_north > E_THRESHOLD;
    status = north ? 1 : 2;
    // One end saw the light: undo its attenuation from the paddle's middle, E = E_end exp(d/L).
    const double to_midpoint = record->dIsDoubleEndedBar ? HALFPADDLE : HALFPADDLE_ONESIDED;
    point->dE = static_cast<float>((north ? hit.E_north : hit.E_south) *
                                   std::exp(to_midpoint / ATTEN_LENGTH));
  }
  (horizontal ? point->dHorizontalBar : point->dVerticalBar) = hit.bar;
  (horizontal ? point->dHorizontalBarStatus : point->dVerticalBarStatus) = status;
  point->AddAssociatedObject(&hit);
  _data.push_back(point);
}

jerror_t DTOFPoint_factory::fini() {
  dTOFSpacetimeHitPool_Available.clear();
  dTOFSpacetimeHitPool_All.clear();
  return NOERROR;
}
