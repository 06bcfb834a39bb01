#include "DBCALShower_factory_KLOE.h"

#include <BCAL/DBCALCluster_factory.h>
#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALShowerEnergy.h>
#include <BCAL/DBCALUnifiedHit.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// End energies become time weights in units of 0.145 GeV.
constexpr float kEndEnergyUnit = 0.145f;
/// Cells whose end times differ by this much (ns) or more are no deposit of one shower.
constexpr float kEndTimeWindow = 35.0f;
/// Half the azimuthal width of a module, rad (2 pi / 96).
constexpr double kHalfModule = 0.06540313643157049;

}  // namespace

jerror_t DBCALShower_factory_KLOE::init() {
  MERGE_THRESH_DIST = 40.0f;
  MERGE_THRESH_TIME = 2.5f;
  MERGE_THRESH_ZDIST = 30.0f;
  MERGE_THRESH_XYDIST = 40.0f;
  BREAK_THRESH_TRMS = 5.0f;
  CLUST_THRESH = 0.03f;
  if (gPARMS) {
    struct Parameter {
      const char* key;
      float* value;
    };
    const Parameter parameters[] = {
        {"BCALRECON:CLUST_THRESH", &CLUST_THRESH},
        {"BCALRECON:MERGE_THRESH_DIST", &MERGE_THRESH_DIST},
        {"BCALRECON:MERGE_THRESH_TIME", &MERGE_THRESH_TIME},
        {"BCALRECON:MERGE_THRESH_ZDIST", &MERGE_THRESH_ZDIST},
        {"BCALRECON:MERGE_THRESH_XYDIST", &MERGE_THRESH_XYDIST},
        {"BCALRECON:BREAK_THRESH_TRMS", &BREAK_THRESH_TRMS},
    };
    for (const Parameter& parameter : parameters)
      gPARMS->SetDefaultParameter(parameter.key, *parameter.value, "");
  }
  ethr_cell = 0.0001f;
  return NOERROR;
}

jerror_t DBCALShower_factory_KLOE::brun(mota::JEventLoop* loop, int32_t runnumber) {
  m_z_target_center = bcal::TargetCenterZ(loop, runnumber, "DBCALShower_factory_KLOE");
  std::vector<const DBCALGeometry*> geometry;
  loop->Get(geometry);
  zOffset = DBCALGeometry::GLOBAL_CENTER;
  for (int m = 1; m <= kModules; ++m) {
    for (int l = 1; l <= 4; ++l) {
      const int sectors = l <= 3 ? DBCALGeometry::NBCALSECSIN : DBCALGeometry::NBCALSECSOUT;
      for (int s = 1; s <= sectors; ++s) {
        const int id = DBCALGeometry::cellId(m, l, s);
        const float r = DBCALGeometry::r(id);
        const float phi = DBCALGeometry::phi(id);
        xx[m - 1][l - 1][s - 1] = r * std::cos(phi);
        yy[m - 1][l - 1][s - 1] = r * std::sin(phi);
      }
    }
  }
  return NOERROR;
}

jerror_t DBCALShower_factory_KLOE::evnt(mota::JEventLoop* loop, int) {
  CellRecon(loop);
  CeleToArray();
  PreCluster(loop);
  ClusNorm();
  ClusAnalysis();

  int made = 0;
  for (int k = 1; k <= clstot; ++k) {
    const int L = clspoi[k];
    if (e_cls[L] < CLUST_THRESH) continue;
    std::vector<const DBCALPoint*> points;
    FindPointsInShower(L, loop, points);
    if (points.empty()) continue;

    auto* shower = new DBCALShower;
    double sum_E = 0, sum_x = 0, sum_x2 = 0, sum_y = 0, sum_y2 = 0;
    double sum_wz = 0, sum_z = 0, sum_z2 = 0, sum_t = 0, sum_t2 = 0;
    for (const DBCALPoint* point : points) {
      const double E = point->E();
      const double x = point->r() * std::cos(point->phi());
      const double y = point->r() * std::sin(point->phi());
      const float w_z = 1.0f / (point->sigZ() * point->sigZ());
      sum_E += E;
      sum_x += E * x;
      sum_x2 += E * x * x;
      sum_y += E * y;
      sum_y2 += E * y * y;
      sum_wz += w_z;
      sum_z += w_z * point->z();
      sum_z2 += w_z * point->z() * point->z();
      sum_t += E * point->t();
      sum_t2 += E * point->t() * point->t();
      shower->AddAssociatedObject(point);
    }
    // Spreads from sums of squares: rounding can leave equal values slightly negative.
    auto spread = [](double mean_of_squares, double mean) {
      return std::sqrt(std::max(0.0, mean_of_squares - mean * mean));
    };
    const double x = sum_x / sum_E;
    const double y = sum_y / sum_E;
    const double z = sum_z / sum_wz;
    const double t = sum_t / sum_E;
    const double root_n = std::sqrt(static_cast<double>(points.size()));

    shower->id = static_cast<mota::oid_t>(made++);
    shower->E_raw = static_cast<float>(sum_E);
    shower->x = static_cast<float>(x);
    shower->y = static_cast<float>(y);
    shower->z = static_cast<float>(z + m_z_target_center);
    shower->t = static_cast<float>(t);
    shower->N_cell = static_cast<int>(points.size());
    shower->xErr = static_cast<float>(spread(sum_x2 / sum_E, x) / root_n);
    shower->yErr = static_cast<float>(spread(sum_y2 / sum_E, y) / root_n);
    shower->zErr = static_cast<float>(spread(sum_z2 / sum_wz, z) / root_n);
    shower->tErr = static_cast<float>(spread(sum_t2 / sum_E, t) / root_n);
    shower->E = bcal::ContainedShowerEnergy(shower->E_raw, shower->x, shower->y, shower->z,
                                            static_cast<float>(m_z_target_center));
    shower->xyzCovariance.ResizeTo(3, 3);
    shower->xyzCovariance.Zero();
    shower->xyzCovariance(0, 0) = shower->xErr * shower->xErr;
    shower->xyzCovariance(1, 1) = shower->yErr * shower->yErr;
    shower->xyzCovariance(2, 2) = shower->zErr * shower->zErr;
    _data.push_back(shower);
  }
  return NOERROR;
}

void DBCALShower_factory_KLOE::CellRecon(mota::JEventLoop* loop) {
  std::fill(&ecel_a[0][0][0], &ecel_a[0][0][0] + kModules * kGridLayers * kSectors, 0.0f);
  std::fill(&ecel_b[0][0][0], &ecel_b[0][0][0] + kModules * kGridLayers * kSectors, 0.0f);
  std::fill(&tcel_a[0][0][0], &tcel_a[0][0][0] + kModules * kGridLayers * kSectors, 0.0f);
  std::fill(&tcel_b[0][0][0], &tcel_b[0][0][0] + kModules * kGridLayers * kSectors, 0.0f);

  std::vector<const DBCALPoint*> points;
  loop->Get(points);
  for (const DBCALPoint* point : points) {
    const int m = point->module() - 1;
    const int l = point->layer() - 1;
    const int s = point->sector() - 1;
    if (m < 0 || m >= kModules || l < 0 || l >= kGridLayers || s < 0 || s >= kSectors) {
      throw mota::JException(calibrated_hits::Format(
          "DBCALShower_factory_KLOE: point of module %d, layer %d, sector %d lies outside the "
          "barrel",
          point->module(), point->layer(), point->sector()));
    }
    xcel[m][l][s] = static_cast<float>(point->r() * std::cos(static_cast<double>(point->phi())));
    ycel[m][l][s] = static_cast<float>(point->r() * std::sin(static_cast<double>(point->phi())));
    zcel[m][l][s] = static_cast<float>(point->z() + m_z_target_center - zOffset);
    tcel[m][l][s] = point->t();
    ecel[m][l][s] = point->E();
    std::vector<const DBCALUnifiedHit*> ends;
    point->Get(ends);
    for (const DBCALUnifiedHit* end : ends) {
      if (end->end == DBCALGeometry::kUpstream) {
        ecel_a[m][l][s] = end->E;
        tcel_a[m][l][s] = tcell_anor[m][l][s] = end->t;
      } else {
        ecel_b[m][l][s] = end->E;
        tcel_b[m][l][s] = tcell_bnor[m][l][s] = end->t;
      }
    }
  }
}

void DBCALShower_factory_KLOE::CeleToArray() {
  celtot = 0;
  for (int m = 0; m < kModules; ++m) {
    for (int l = 0; l < kGridLayers; ++l) {
      for (int s = 0; s < kSectors; ++s) {
        if (tcel_a[m][l][s] == 0 || tcel_b[m][l][s] == 0) continue;
        if (!(std::min(ecel_a[m][l][s], ecel_b[m][l][s]) > ethr_cell)) continue;
        if (!(std::fabs(tcel_a[m][l][s] - tcel_b[m][l][s]) < kEndTimeWindow)) continue;
        if (celtot + 1 >= kMaxCells) return;  // the grid holds at most 768 cells
        const int c = ++celtot;
        narr[1][c] = m + 1;
        narr[2][c] = l + 1;
        narr[3][c] = s + 1;
        nclus[c] = c;
        next[c] = c;
        celdata[1][c] = ecel_a[m][l][s] / kEndEnergyUnit;
        celdata[2][c] = ecel_b[m][l][s] / kEndEnergyUnit;
        e_cel[c] = ecel[m][l][s];
        x_cel[c] = xcel[m][l][s];
        y_cel[c] = ycel[m][l][s];
        z_cel[c] = zcel[m][l][s];
        t_cel[c] = tcel[m][l][s];
        ta_cel[c] = tcell_anor[m][l][s];
        tb_cel[c] = tcell_bnor[m][l][s];
      }
    }
  }
}

bool DBCALShower_factory_KLOE::Neighbours(int i, int j) const {
  const int mi = narr[1][i], li = narr[2][i], si = narr[3][i];
  const int mj = narr[1][j], lj = narr[2][j], sj = narr[3][j];
  const int dm = mi - mj;
  if (!(std::abs(dm) <= 1 || std::abs(dm) == 47) || std::abs(li - lj) > 1) return false;
  const bool inner = li <= 3 && lj <= 3;
  const bool outer = li == 4 && lj == 4;
  constexpr int in = DBCALGeometry::NBCALSECSIN;
  constexpr int out = DBCALGeometry::NBCALSECSOUT;
  if (dm == 0 && std::abs(si - sj) <= 1 && (inner || outer)) return true;
  if (dm == 1 || dm == -47) {
    if ((inner && std::abs(in + si - sj) <= 1) || (outer && std::abs(out + si - sj) <= 1)) {
      return true;
    }
  }
  if (dm == -1 || dm == 47) {
    if ((inner && std::abs(in + sj - si) <= 1) || (outer && std::abs(out + sj - si) <= 1)) {
      return true;
    }
  }
  if ((li == 3 && lj == 4) || (li == 4 && lj == 3)) {
    // Across the layer-3/layer-4 boundary: the transverse offset of the cell centres beyond
    // the radial step, against one and a half outer arcs less half an inner arc.
    const float delta_r = DBCALGeometry::r(DBCALGeometry::cellId(1, 4, 1)) -
                          DBCALGeometry::r(DBCALGeometry::cellId(1, 3, 1));
    const float outer_arc = static_cast<float>(
        2 * kHalfModule *
        (DBCALGeometry::BCALMIDRAD + DBCALGeometry::rSize(DBCALGeometry::cellId(1, 4, 1)) / 2) /
        out);
    const float inner_arc = static_cast<float>(
        2 * kHalfModule *
        (DBCALGeometry::BCALMIDRAD - DBCALGeometry::rSize(DBCALGeometry::cellId(1, 3, 1)) / 2) /
        in);
    const float cut = 1.5f * outer_arc - 0.5f * inner_arc + 0.0001f;
    const float dx = xx[mi - 1][li - 1][si - 1] - xx[mj - 1][lj - 1][sj - 1];
    const float dy = yy[mi - 1][li - 1][si - 1] - yy[mj - 1][lj - 1][sj - 1];
    // Radially aligned cells are delta_r apart; rounding must not push them below it.
    const float transverse2 = std::max(0.0f, dx * dx + dy * dy - delta_r * delta_r);
    if (std::sqrt(transverse2) < cut) return true;
  }
  return false;
}

void DBCALShower_factory_KLOE::PreCluster(mota::JEventLoop*) {
  for (int i = 1; i <= celtot; ++i) {
    int best = 0;
    float best_energy = 0.0f;
    for (int j = 1; j <= celtot; ++j) {
      if (j == i || nclus[j] == nclus[i] || !(e_cel[j] > best_energy)) continue;
      if (!Neighbours(i, j)) continue;
      best = j;
      best_energy = e_cel[j];
    }
    if (best) Connect(best, i);
  }
}

void DBCALShower_factory_KLOE::Connect(int n, int m) {
  if (nclus[n] == nclus[m]) return;
  const int label = nclus[n];
  int before_m = m;
  int k = m;
  for (int steps = 0; steps <= celtot; ++steps) {
    nclus[k] = label;
    before_m = k;
    k = next[k];
    if (k == m) break;
  }
  next[before_m] = next[n];
  next[n] = m;
}

void DBCALShower_factory_KLOE::ClusNorm() {
  const int used = std::min(kMaxCells, celtot + 1);
  for (float* array : {e_cls, x_cls, y_cls, z_cls, t_cls, ea_cls, eb_cls, ta_cls, tb_cls, tsqr_a,
                       tsqr_b, trms_a, trms_b, e2_a, e2_b}) {
    std::fill(array, array + used, 0.0f);
  }
  std::fill(ncltot, ncltot + used, 0);
  std::fill(clspoi, clspoi + used, 0);
  clstot = 0;
  bool listed[kMaxCells] = {};
  for (int i = 1; i <= celtot; ++i) {
    const int L = nclus[i];
    if (!listed[L]) {
      listed[L] = true;
      clspoi[++clstot] = L;
    }
    if (!(e_cel[i] >= 1e-9f)) continue;
    const float w = e_cel[i];
    const float wa = celdata[1][i];
    const float wb = celdata[2][i];
    x_cls[L] = (x_cls[L] * e_cls[L] + x_cel[i] * w) / (w + e_cls[L]);
    y_cls[L] = (y_cls[L] * e_cls[L] + y_cel[i] * w) / (w + e_cls[L]);
    z_cls[L] = (z_cls[L] * e_cls[L] + z_cel[i] * w) / (w + e_cls[L]);
    t_cls[L] = (t_cls[L] * e_cls[L] + t_cel[i] * w) / (w + e_cls[L]);
    e_cls[L] += w;
    ta_cls[L] = (ta_cls[L] * ea_cls[L] + ta_cel[i] * wa) / (wa + ea_cls[L]);
    tsqr_a[L] = (tsqr_a[L] * ea_cls[L] + wa * ta_cel[i] * ta_cel[i]) / (wa + ea_cls[L]);
    ea_cls[L] += wa;
    e2_a[L] += wa * wa;
    tb_cls[L] = (tb_cls[L] * eb_cls[L] + tb_cel[i] * wb) / (wb + eb_cls[L]);
    tsqr_b[L] = (tsqr_b[L] * eb_cls[L] + wb * tb_cel[i] * tb_cel[i]) / (wb + eb_cls[L]);
    eb_cls[L] += wb;
    e2_b[L] += wb * wb;
    ncltot[L] += 1;
  }
  // End-time spreads, with the small-sample factor n / (n - 1) of the effective count.
  auto spread = [](float weights, float weights2, float mean_of_squares, float mean) {
    const float n = weights * weights / weights2;
    const float variance = n / (n - 1) * (mean_of_squares - mean * mean);
    return variance > 0 && std::isfinite(variance) ? std::sqrt(variance) : 0.0f;
  };
  for (int k = 1; k <= clstot; ++k) {
    const int L = clspoi[k];
    if (ncltot[L] > 1) {
      trms_a[L] = spread(ea_cls[L], e2_a[L], tsqr_a[L], ta_cls[L]);
      trms_b[L] = spread(eb_cls[L], e2_b[L], tsqr_b[L], tb_cls[L]);
    } else {
      trms_a[L] = trms_b[L] = 0.0f;
    }
  }
}

void DBCALShower_factory_KLOE::Clus_Break(int L) {
  // The quadrant of each cell's (upstream, downstream) end-time deviation, and its seed.
  int quadrant[kMaxCells] = {};
  int seed[5] = {};
  float seed_deviation[5] = {};
  int k = L;
  for (int steps = 0; steps <= celtot; ++steps) {
    const float da = ta_cel[k] - ta_cls[L];
    const float db = tb_cel[k] - tb_cls[L];
    const float deviation = std::sqrt(da * da + db * db);
    const int q = da > 0 ? (db > 0 ? 1 : 2) : (db > 0 ? 3 : 4);
    quadrant[k] = q;
    if (deviation > 0 && deviation > seed_deviation[q]) {
      seed[q] = k;
      seed_deviation[q] = deviation;
    }
    k = next[k];
    if (k == L) break;
  }
  for (int q = 1; q <= 4; ++q) {
    const int c = seed[q];
    if (!c) continue;
    nclus[c] = c;
    next[c] = c;
    for (int cell = 1; cell <= celtot; ++cell) {
      if (cell == c || nclus[cell] != L || quadrant[cell] != q) continue;
      nclus[cell] = cell;
      next[cell] = cell;
      Connect(c, cell);
    }
  }
  // Cells of a quadrant without a seed (all without deviation) stay together under a label
  // of their own, on a list of their own.
  int first = 0;
  int last = 0;
  for (int cell = 1; cell <= celtot; ++cell) {
    if (nclus[cell] != L || quadrant[cell] == 0 || seed[quadrant[cell]] != 0) continue;
    if (!first) {
      first = cell;
    } else {
      next[last] = cell;
    }
    last = cell;
    next[cell] = first;
    nclus[cell] = first;
  }
}

void DBCALShower_factory_KLOE::ClusAnalysis() {
  for (int pass = 0; pass < 2; ++pass) {
    bool broke = false;
    for (int k = 1; k <= clstot; ++k) {
      const int L = clspoi[k];
      if (e_cls[L] > 0 &&
          std::sqrt(trms_a[L] * trms_a[L] + trms_b[L] * trms_b[L]) > BREAK_THRESH_TRMS) {
        Clus_Break(L);
        broke = true;
      }
    }
    if (broke) ClusNorm();
  }

  bool merged = false;
  for (int i = 1; i < clstot; ++i) {
    int high = 0;
    int low = 0;
    for (int j = i + 1; j <= clstot; ++j) {
      const int Li = clspoi[i];
      const int Lj = clspoi[j];
      if (e_cls[Li] > 0 && e_cls[Lj] > 0) {
        const float dx = x_cls[Li] - x_cls[Lj];
        const float dy = y_cls[Li] - y_cls[Lj];
        const float dz = z_cls[Li] - z_cls[Lj];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float transverse = std::sqrt(dx * dx + dy * dy);
        if (distance < MERGE_THRESH_DIST && std::fabs(t_cls[Li] - t_cls[Lj]) < MERGE_THRESH_TIME &&
            transverse < MERGE_THRESH_XYDIST && std::fabs(dz) < MERGE_THRESH_ZDIST) {
          high = e_cls[Li] >= e_cls[Lj] ? Li : Lj;
          low = e_cls[Li] >= e_cls[Lj] ? Lj : Li;
        }
      }
      if (high) {
        if (nclus[high] != nclus[low]) merged = true;
        Connect(high, low);
      }
    }
  }
  if (merged) ClusNorm();
}

void DBCALShower_factory_KLOE::FindPointsInShower(int L, mota::JEventLoop* loop,
                                                  std::vector<const DBCALPoint*>& points) {
  std::vector<const DBCALPoint*> all;
  loop->Get(all);
  int k = L;
  for (int steps = 0; steps <= celtot; ++steps) {
    for (const DBCALPoint* point : all) {
      if (point->module() == narr[1][k] && point->layer() == narr[2][k] &&
          point->sector() == narr[3][k]) {
        points.push_back(point);
      }
    }
    k = next[k];
    if (k == L) break;
  }
}
