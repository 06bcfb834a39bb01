#include "DFDCPseudo_factory.h"

#include <DAQ/DFDCCathodeDigiHit.h>
#include <FDC/DFDCGeometry.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MCTRUTH/DMCTrackHitMatch.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TH2F.h>
#include <TROOT.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int kLayers = 24;
constexpr int kMaxWire = 96;
constexpr double kWireMatch = 0.5;  // cm, largest distance across the wires from the crossing
// Variances of a point across (1/12 cm^2) and along (0.0075 cm^2) its wire.
constexpr double kAcrossVariance = 0.08333333333333333;
constexpr double kAlongVariance = 0.0075;
constexpr double kChargeToEnergy = 2.3561353139433276e-9;  // GeV per charge unit
constexpr double kDriftVelocity = 0.0055;                  // cm/ns, for the truth match
constexpr double kAmplitudeToCharge = 0.0005;              // fitted amplitude sum to charge, ds

// The centroid fit's model: half widths 0.4 of the strip response, its tolerance and step count.
constexpr double kHalfStrip = 0.4;
constexpr double kFitTolerance = 0.0001;
constexpr int kMaxNewtonSteps = 100;
constexpr double kSmallestStep = 0.1;  // line search gives up below this fraction of the step
constexpr double kArmijo = 0.0001;

#define FDC_DIAGNOSTIC std::cerr << "libraries/FDC/DFDCPseudo_factory:" << __LINE__ << " "

/// tanh(k (d_i + 0.4)) and tanh(k (d_i - 0.4)) of the three strips at parameters (x0, A, k),
/// d_i = 2 (x0 - X_i): all the transcendental work of one evaluation of the model.
struct StripTanh {
  double tp[3], tm[3];
  StripTanh(const DMatrix3x1& X, const DMatrix3x1& par) {
    for (int i = 0; i < 3; ++i) {
      const double d = 2.0 * (par(0) - X(i));
      tp[i] = std::tanh(par(2) * (d + kHalfStrip));
      tm[i] = std::tanh(par(2) * (d - kHalfStrip));
    }
  }
};

/// The model of the three strips at parameters (x0, A, k):
///   f_i = tanh(k (d_i + 0.4)) - tanh(k (d_i - 0.4)),  d_i = 2 (x0 - X_i),
///   F_i = N_i - (A/4) f_i,
/// and the Newton matrix J, whose x0 column is half of dF_i/dx0.
struct StripModel {
  DMatrix3x1 f, F;
  DMatrix3x3 J;

  StripModel(const DMatrix3x1& N, const DMatrix3x1& X, const DMatrix3x1& par, const StripTanh& t) {
    const double x0 = par(0), A = par(1), k = par(2);
    for (int i = 0; i < 3; ++i) {
      const double d = 2.0 * (x0 - X(i));
      const double tp = t.tp[i];
      const double tm = t.tm[i];
      f(i) = tp - tm;
      F(i) = N(i) - 0.25 * A * f(i);
      J(i, 0) = 0.25 * A * k * (tp * tp - tm * tm);
      J(i, 1) = -0.25 * f(i);
      J(i, 2) =
          -0.25 * A * ((d + kHalfStrip) * (1.0 - tp * tp) - (d - kHalfStrip) * (1.0 - tm * tm));
    }
  }
  static DMatrix3x1 Residual(const DMatrix3x1& N, const DMatrix3x1& par, const StripTanh& t) {
    DMatrix3x1 F;
    for (int i = 0; i < 3; ++i)
      F(i) = N(i) - 0.25 * par(1) * (t.tp[i] - t.tm[i]);
    return F;
  }
};

double MaxAbs(const DMatrix3x1& v) {
  return std::max({std::fabs(v(0)), std::fabs(v(1)), std::fabs(v(2))});
}
double HalfNorm2(const DMatrix3x1& v) {
  return 0.5 * (v(0) * v(0) + v(1) * v(1) + v(2) * v(2));
}

/// J^-1 from its cofactors and determinant.
DMatrix3x3 Inverse(const DMatrix3x3& J) {
  DMatrix3x3 cof;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      cof(i, j) = J(i1, j1) * J(i2, j2) - J(i1, j2) * J(i2, j1);
    }
  }
  const double det = J(0, 0) * cof(0, 0) + J(0, 1) * cof(0, 1) + J(0, 2) * cof(0, 2);
  DMatrix3x3 inverse;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      inverse(i, j) = cof(j, i) / det;
  }
  return inverse;
}

/// The damped Newton step of FindNewParmVec; `at_newpar` receives the model's tanh values at an
/// accepted new point (left empty when the parameters do not change).
jerror_t NewtonStep(const DMatrix3x1& N, const DMatrix3x1& X, const DMatrix3x1& F,
                    const DMatrix3x3& J, const DMatrix3x1& par, DMatrix3x1& newpar,
                    std::optional<StripTanh>& at_newpar) {
  at_newpar.reset();
  const double slope = -2.0 * HalfNorm2(F);
  if (slope >= 0.0) return VALUE_OUT_OF_RANGE;
  const DMatrix3x1 fullstep = Inverse(J) * F * -1.0;
  if (!std::isfinite(fullstep(0)) || !std::isfinite(fullstep(1)) || !std::isfinite(fullstep(2))) {
    return UNRECOVERABLE_ERROR;
  }

  const double f = -0.5 * slope;
  double lambda = 1.0;
  double lambda2 = 0.0;
  double f2 = 0.0;
  for (;;) {
    newpar = par + fullstep * lambda;
    const StripTanh trial(X, newpar);
    const DMatrix3x1 newF = StripModel::Residual(N, newpar, trial);
    if (lambda < kSmallestStep) {
      newpar = par;
      return NOERROR;
    }
    const double newf = HalfNorm2(newF);
    if (newf <= f + kArmijo * lambda * slope) {
      at_newpar = trial;
      return NOERROR;
    }

    // Backtrack: minimum of the quadratic, then of the cubic, through the last trials.
    double lambda_next;
    if (lambda == 1.0) {
      lambda_next = -slope / (2.0 * (newf - f - slope));
    } else {
      const double rhs1 = newf - f - lambda * slope;
      const double rhs2 = f2 - f - lambda2 * slope;
      const double a = (rhs1 / (lambda * lambda) - rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const double b = (-lambda2 * rhs1 / (lambda * lambda) + lambda * rhs2 / (lambda2 * lambda2)) /
                       (lambda - lambda2);
      if (a == 0.0) {
        lambda_next = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) {
          lambda_next = 0.5 * lambda;
        } else if (b <= 0.0) {
          lambda_next = (-b + std::sqrt(disc)) / (3.0 * a);
        } else {
          lambda_next = -slope / (b + std::sqrt(disc));
        }
      }
      lambda_next = std::min(lambda_next, 0.5 * lambda);
    }
    lambda2 = lambda;
    f2 = newf;
    // fmax drops a trial that is not a number, so the search always shortens and ends.
    lambda = std::fmax(lambda_next, 0.1 * lambda);
  }
}

template <class T>
std::vector<T> Run(const std::vector<T>& list, size_t& cursor, int layer) {
  std::vector<T> run;
  while (cursor < list.size() && list[cursor]->gLayer == layer)
    run.push_back(list[cursor++]);
  return run;
}

}  // namespace

DFDCPseudo_factory::~DFDCPseudo_factory() {
  DeleteGeometry();
}

void DFDCPseudo_factory::DeleteGeometry() {
  for (auto& layer : fdcwires) {
    for (DFDCWire* wire : layer)
      delete wire;
  }
  fdcwires.clear();
  for (auto& plane : fdccathodes) {
    for (DFDCCathode* strip : plane)
      delete strip;
  }
  fdccathodes.clear();
}

jerror_t DFDCPseudo_factory::init() {
  ROUT_FIDUCIAL = 48.0;
  RIN_FIDUCIAL = 1.5;
  STRIP_ANODE_TIME_CUT = 10.0;
  MAX_ALLOWED_FDC_HITS = 20000;
  MIDDLE_STRIP_THRESHOLD = 0.0;
  DEBUG_HISTS = false;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("FDC:ROUT_FIDUCIAL", ROUT_FIDUCIAL,
                                "Outer fiducial radius of FDC in cm");
    gPARMS->SetDefaultParameter("FDC:RIN_FIDUCIAL", RIN_FIDUCIAL,
                                "Inner fiducial radius of FDC in cm");
    gPARMS->SetDefaultParameter("FDC:MAX_ALLOWED_FDC_HITS", MAX_ALLOWED_FDC_HITS,
                                "Max. number of FDC hits (includes both cathode strips and wires "
                                "hits) to allow before considering event too busy to attempt FDC "
                                "tracking");
    gPARMS->SetDefaultParameter("FDC:STRIP_ANODE_TIME_CUT", STRIP_ANODE_TIME_CUT,
                                "maximum time difference between strips and wires (in ns)");
    gPARMS->SetDefaultParameter("FDC:DEBUG_HISTS", DEBUG_HISTS, "");
  }
  r2_out = ROUT_FIDUCIAL * ROUT_FIDUCIAL;
  r2_in = RIN_FIDUCIAL * RIN_FIDUCIAL;
  return NOERROR;
}

jerror_t DFDCPseudo_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException("DFDCPseudo_factory: the event loop's application is no DApplication");
  const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber));
  USE_FDC = true;
  if (!geometry->GetFDCWires(fdcwires)) {
    FDC_DIAGNOSTIC << "FDC geometry not available!" << std::endl;
    USE_FDC = false;
  }
  if (!geometry->GetFDCCathodes(fdccathodes)) {
    FDC_DIAGNOSTIC << "FDC geometry not available!" << std::endl;
    USE_FDC = false;
  }
  LoadCalibration(loop);
  if (DEBUG_HISTS) BookHistograms(loop);
  return NOERROR;
}

void DFDCPseudo_factory::LoadCalibration(mota::JEventLoop* loop) {
  mota::JCalibration* calibration = loop->GetJCalibration();
  std::vector<std::map<std::string, double>> offsets;
  if (calibration && !calibration->Get("FDC/cell_offsets", offsets) && !offsets.empty()) {
    xshifts.clear();
    yshifts.clear();
    for (auto& row : offsets) {
      xshifts.push_back(row["xshift"]);
      yshifts.push_back(row["yshift"]);
    }
  }
  FDC_RES_PAR1 = 0.0;
  FDC_RES_PAR2 = 0.0;
  std::map<std::string, double> resolution;
  if (calibration) calibration->Get("FDC/fdc_resolution_parms", resolution);
  FDC_RES_PAR1 = resolution["res_par1"];
  FDC_RES_PAR2 = resolution["res_par2"];
}

void DFDCPseudo_factory::BookHistograms(mota::JEventLoop* loop) {
  struct Booking {
    TH2F** handle;
    const char* name;
    const char* title;
    int nx;
    double x0, x1;
    int ny;
    double y0, y1;
  };
  const Booking bookings[] = {
      {&v_vs_u, "v_vs_u", "v vs u", 192, 0.5, 192.5, 192, 0.5, 192.5},
      {&qv_vs_qu, "qv_vs_qu", "Anode charge from each cathode", 100, 0, 20000, 100, 0, 20000},
      {&tv_vs_tu, "tv_vs_tu", "t(v) vs t(u)", 100, -50, 250, 100, -50, 250},
      {&dtv_vs_dtu, "dtv_vs_dtu", "t(wire)-t(v) vs t(wire)-t(u)", 100, -50, 25000, 100, -50, 25000},
      {&u_wire_dt_vs_wire, "u_wire_dt_vs_wire", "wire/u cathode time difference vs wire number", 96,
       0.5, 96.5, 100, -50, 50},
      {&v_wire_dt_vs_wire, "v_wire_dt_vs_wire", "wire/v cathode time difference vs wire number", 96,
       0.5, 96.5, 100, -50, 50},
      {&uv_dt_vs_u, "uv_dt_vs_u", "uv time difference vs u", 192, 0.5, 192.5, 100, -50, 50},
      {&uv_dt_vs_v, "uv_dt_vs_v", "uv time difference vs v", 192, 0.5, 192.5, 100, -50, 50},
      {&ut_vs_u, "ut_vs_u", "u time  vs u", 192, 0.5, 192.5, 100, 0, 6000},
      {&vt_vs_v, "vt_vs_v", "v time  vs v", 192, 0.5, 192.5, 100, 0, 6000},
      {&dx_vs_dE, "dx_vs_dE", "dx vs dE", 100, 0, 25, 100, -0.2, 0.2},
  };
  auto find_or_make = [](const char* name, const char* title, int nx, double x0, double x1, int ny,
                         double y0, double y1) {
    if (auto* found = dynamic_cast<TH2F*>(gROOT->FindObject(name))) return found;
    return new TH2F(name, title, nx, x0, x1, ny, y0, y1);
  };
  mota::JApplication* app = loop->GetJApplication();
  app->Lock();
  for (const Booking& b : bookings)
    *b.handle = find_or_make(b.name, b.title, b.nx, b.x0, b.x1, b.ny, b.y0, b.y1);
  for (int layer = 0; layer < kLayers; ++layer) {
    char name[16];
    std::snprintf(name, sizeof(name), "Hxy%d", layer);
    Hxy[static_cast<size_t>(layer)] = find_or_make(name, name, 4000, -50, 50, 200, -50, 50);
  }
  app->Unlock("app");
}

jerror_t DFDCPseudo_factory::erun() {
  DeleteGeometry();
  return NOERROR;
}

jerror_t DFDCPseudo_factory::evnt(mota::JEventLoop* loop, int) {
  if (!USE_FDC) return NOERROR;
  loop_ = loop;
  std::vector<const DFDCHit*> hits;
  loop->Get(hits);
  if (hits.empty()) return NOERROR;
  if (hits.size() > MAX_ALLOWED_FDC_HITS) {
    FDC_DIAGNOSTIC << "Too many hits in FDC (" << hits.size() << ", max=" << MAX_ALLOWED_FDC_HITS
                   << ")! Pseudopoint reconstruction in FDC bypassed for event "
                   << loop->GetJEvent().GetEventNumber() << std::endl;
    return NOERROR;
  }
  std::vector<const DFDCCathodeCluster*> clusters;
  loop->Get(clusters);
  if (clusters.empty()) return NOERROR;

  // Entries of no layer would stop the walk over the layers below: they take no part.
  auto in_chambers = [](int gLayer) { return gLayer >= 1 && gLayer <= kLayers; };
  std::vector<const DFDCHit*> wire_hits;
  for (const DFDCHit* hit : hits) {
    if (hit->type == DFDCHit::AnodeWire && in_chambers(hit->gLayer)) wire_hits.push_back(hit);
  }
  std::sort(wire_hits.begin(), wire_hits.end(), DFDCAnode_gLayer_cmp);
  std::vector<const DFDCCathodeCluster*> u_clusters;
  std::vector<const DFDCCathodeCluster*> v_clusters;
  for (const DFDCCathodeCluster* cluster : clusters) {
    if (in_chambers(cluster->gLayer))
      (cluster->plane == 1 ? v_clusters : u_clusters).push_back(cluster);
  }

  std::vector<const DMCTrackHit*> mctrackhits;
  loop->Get(mctrackhits);

  size_t u_cursor = 0, v_cursor = 0, x_cursor = 0;
  for (int layer = 1; layer <= kLayers; ++layer) {
    const auto u_run = Run(u_clusters, u_cursor, layer);
    const auto v_run = Run(v_clusters, v_cursor, layer);
    const auto x_run = Run(wire_hits, x_cursor, layer);
    if (!u_run.empty() && !v_run.empty() && !x_run.empty()) {
      makePseudo(x_run, u_run, v_run, layer, mctrackhits);
    }
  }
  std::sort(_data.begin(), _data.end(), DFDCPseudo_cmp);
  return NOERROR;
}

std::vector<DFDCPseudo_factory::centroid_t> DFDCPseudo_factory::Centroids(
    const std::vector<const DFDCCathodeCluster*>& clusters) const {
  std::vector<centroid_t> peaks;
  for (size_t j = 0; j < clusters.size(); ++j) {
    const auto& members = clusters[j]->members;
    if (members.size() < 3) continue;
    for (size_t peak = 0; peak < members.size(); ++peak) {
      if (FindCentroid(members, peak, peaks) == NOERROR) {
        peaks.back().cluster = static_cast<unsigned int>(j);
      }
    }
  }
  return peaks;
}

void DFDCPseudo_factory::makePseudo(const std::vector<const DFDCHit*>& x,
                                    const std::vector<const DFDCCathodeCluster*>& u,
                                    const std::vector<const DFDCCathodeCluster*>& v, int layer,
                                    const std::vector<const DMCTrackHit*>& mctrackhits) {
  const std::vector<centroid_t> upeaks = Centroids(u);
  const std::vector<centroid_t> vpeaks = Centroids(v);
  if (upeaks.empty() || vpeaks.empty()) return;

  const size_t ilay = static_cast<size_t>(layer - 1);
  if (2 * ilay + 1 >= fdccathodes.size() || ilay >= fdcwires.size()) {
    throw mota::JException("DFDCPseudo_factory: no strip planes or wires for layer " +
                           std::to_string(layer) + " in the run's geometry");
  }
  const double xshift = ilay < xshifts.size() ? xshifts[ilay] : 0.0;
  const double yshift = ilay < yshifts.size() ? yshifts[ilay] : 0.0;
  const float phi_u = fdccathodes[2 * ilay].front()->angle;
  const float phi_v = fdccathodes[2 * ilay + 1].front()->angle;
  const auto& layer_wires = fdcwires[ilay];

  for (const centroid_t& U : upeaks) {
    for (const centroid_t& V : vpeaks) {
      const auto u_pos = static_cast<float>(U.pos);
      const auto v_pos = static_cast<float>(V.pos);
      const double x_from_strips = DFDCGeometry::getXLocalStrips(u_pos, phi_u, v_pos, phi_v);
      const double y_from_strips = DFDCGeometry::getYLocalStrips(u_pos, phi_u, v_pos, phi_v);
      int previous_wire = -1;
      for (const DFDCHit* wire_hit : x) {
        if (wire_hit->element > kMaxWire || wire_hit->element < 1 ||
            wire_hit->element > static_cast<int>(layer_wires.size())) {
          FDC_DIAGNOSTIC << "Bad wire " << wire_hit->element << std::endl;
          continue;
        }
        if (wire_hit->element == previous_wire) continue;
        previous_wire = wire_hit->element;
        const DFDCWire* wire = layer_wires[static_cast<size_t>(wire_hit->element - 1)];
        const double x_from_wire = static_cast<double>(wire->u);
        const double delta_x = x_from_wire - x_from_strips;
        const double r2 = x_from_wire * x_from_wire + y_from_strips * y_from_strips;
        if (!(std::fabs(delta_x) < kWireMatch && r2 > r2_in && r2 < r2_out)) continue;

        const DFDCCathodeCluster* u_cluster = u[U.cluster];
        const DFDCCathodeCluster* v_cluster = v[V.cluster];
        if (DEBUG_HISTS && layer == 1) FillLayerOneHistograms(wire_hit, U, V, u_cluster, v_cluster);
        if (std::fabs(V.t - U.t) > STRIP_ANODE_TIME_CUT) continue;
        if (DEBUG_HISTS) {
          loop_->GetJApplication()->RootWriteLock();
          qv_vs_qu->Fill(U.q, V.q);
          loop_->GetJApplication()->RootUnLock();
        }

        auto* point = new DFDCPseudo;
        point->phi_u = phi_u;
        point->phi_v = phi_v;
        point->u = U.pos;
        point->v = V.pos;
        point->w = x_from_wire - xshift;
        point->dw = 0.0;
        point->w_c = x_from_strips - xshift;
        point->s = y_from_strips - yshift;
        point->ds =
            FDC_RES_PAR1 / (kAmplitudeToCharge * (U.q_from_pulse_height + V.q_from_pulse_height)) +
            FDC_RES_PAR2;
        point->wire = wire;
        point->time = (U.t + V.t) * 0.5;
        point->status = U.numstrips + V.numstrips;
        point->itrack = wire_hit->itrack;
        point->AddAssociatedObject(v_cluster);
        point->AddAssociatedObject(u_cluster);
        point->q = (U.q + V.q) * 0.5;
        point->dE = kChargeToEnergy * point->q;

        // (w, s) across and along the wire, turned into the hall with the wire direction.
        const double ux = wire->udir.x();
        const double uy = wire->udir.y();
        point->xy.Set(uy * point->w + ux * point->s, uy * point->s - ux * point->w);
        point->covxx = kAcrossVariance * uy * uy + kAlongVariance * ux * ux;
        point->covyy = kAcrossVariance * ux * ux + kAlongVariance * uy * uy;
        point->covxy = -(kAcrossVariance - kAlongVariance) * ux * uy;

        if (const DMCTrackHit* truth =
                FindMCTrackHit(*wire, kDriftVelocity * point->time, mctrackhits, -1)) {
          point->AddAssociatedObject(truth);
        }
        _data.push_back(point);
        if (DEBUG_HISTS) {
          loop_->GetJApplication()->RootWriteLock();
          Hxy[ilay]->Fill(point->w_c, point->s);
          if (layer == 7) {
            dx_vs_dE->Fill(kAmplitudeToCharge * (U.q_from_pulse_height + V.q_from_pulse_height),
                           0.2588 * delta_x);
          }
          loop_->GetJApplication()->RootUnLock();
        }
      }
    }
  }
}

void DFDCPseudo_factory::FillLayerOneHistograms(const DFDCHit* wire_hit, const centroid_t& U,
                                                const centroid_t& V,
                                                const DFDCCathodeCluster* u_cluster,
                                                const DFDCCathodeCluster* v_cluster) {
  const double tw = wire_hit->t;
  mota::JApplication* app = loop_->GetJApplication();
  app->RootWriteLock();
  dtv_vs_dtu->Fill(tw - U.t, tw - V.t);
  tv_vs_tu->Fill(U.t, V.t);
  u_wire_dt_vs_wire->Fill(wire_hit->element, tw - U.t);
  v_wire_dt_vs_wire->Fill(wire_hit->element, tw - V.t);
  if (u_cluster->members.size() > 1 && v_cluster->members.size() > 1) {
    const DFDCHit* u_hit = u_cluster->members[1];
    const DFDCHit* v_hit = v_cluster->members[1];
    const DFDCCathodeDigiHit* u_digi = nullptr;
    const DFDCCathodeDigiHit* v_digi = nullptr;
    u_hit->GetSingle(u_digi);
    v_hit->GetSingle(v_digi);
    if (u_digi && v_digi) {
      const int su = u_hit->element;
      const int sv = v_hit->element;
      const int dt = static_cast<int>(u_digi->pulse_time) - static_cast<int>(v_digi->pulse_time);
      uv_dt_vs_u->Fill(su, dt);
      uv_dt_vs_v->Fill(sv, dt);
      v_vs_u->Fill(su, sv);
      ut_vs_u->Fill(su, u_digi->pulse_time);
      vt_vs_v->Fill(sv, v_digi->pulse_time);
    }
  }
  app->RootUnLock();
}

// ---------------------------------------------------------------------------------------------
// Strip centroid fit

jerror_t DFDCPseudo_factory::FindCentroid(const std::vector<const DFDCHit*>& H, size_t peak,
                                          std::vector<centroid_t>& centroids) const {
  if (peak == 0 || peak + 1 >= H.size()) return VALUE_OUT_OF_RANGE;
  const DFDCHit* middle = H[peak];
  if (MIDDLE_STRIP_THRESHOLD > middle->pulse_height) return VALUE_OUT_OF_RANGE;
  if (!(middle->pulse_height - H[peak - 1]->pulse_height > 0.0f) ||
      !(middle->pulse_height - H[peak + 1]->pulse_height > 0.0f)) {
    return INFINITE_RECURSION;
  }

  // Strips that the run's geometry does not have (a damaged or hostile input) give no
  // centroid: the peak is dropped, the event goes on.
  const int plane_index = 2 * (middle->gLayer - 1) + middle->plane / 2;
  if (middle->gLayer < 1 || plane_index < 0 ||
      plane_index >= static_cast<int>(fdccathodes.size())) {
    FDC_DIAGNOSTIC << "no strip plane for gLayer=" << middle->gLayer << " plane=" << middle->plane
                   << ", strip peak dropped" << std::endl;
    return VALUE_OUT_OF_RANGE;
  }
  const auto& strips = fdccathodes[static_cast<size_t>(plane_index)];
  DMatrix3x1 X, N;
  for (int i = 0; i < 3; ++i) {
    const DFDCHit* hit = H[peak - 1 + static_cast<size_t>(i)];
    if (hit->element < 1 || hit->element > static_cast<int>(strips.size())) {
      FDC_DIAGNOSTIC << "strip " << hit->element << " of strip plane " << plane_index + 1
                     << " is not in the run's geometry, strip peak dropped" << std::endl;
      return VALUE_OUT_OF_RANGE;
    }
    X(i) = strips[static_cast<size_t>(hit->element - 1)]->u;
    N(i) = hit->pulse_height;
  }

  DMatrix3x1 par(X(1), 2.0 * (N(0) + N(1) + N(2)), 1.0);
  std::optional<StripTanh> tanh_at_par(std::in_place, X, par);
  for (int step = 1;; ++step) {
    const StripModel model(N, X, par, *tanh_at_par);
    bool converged = MaxAbs(model.F) < kFitTolerance;
    if (!converged) {
      DMatrix3x1 newpar = par;
      std::optional<StripTanh> tanh_at_newpar;
      if (NewtonStep(N, X, model.F, model.J, par, newpar, tanh_at_newpar) == UNRECOVERABLE_ERROR) {
        return INFINITE_RECURSION;  // singular step: no centroid
      }
      converged = MaxAbs(par - newpar) < kFitTolerance;
      if (!converged) {
        if (step >= kMaxNewtonSteps) return INFINITE_RECURSION;
        par = newpar;
        // The line search evaluated the model where it stopped.
        if (tanh_at_newpar) {
          tanh_at_par = tanh_at_newpar;
        } else {
          tanh_at_par.emplace(X, par);
        }
        continue;
      }
    }
    centroid_t centroid;
    centroid.pos = par(0);
    centroid.q_from_pulse_height = par(1);
    centroid.numstrips = 3;
    centroid.t = middle->t;
    centroid.t_rms = 0.0;
    const double sum_q = H[peak - 1]->q + middle->q + H[peak + 1]->q;
    centroid.q = 4.0 * sum_q / (model.f(0) + model.f(1) + model.f(2));
    centroids.push_back(centroid);
    return NOERROR;
  }
}

jerror_t DFDCPseudo_factory::FindNewParmVec(const DMatrix3x1& N, const DMatrix3x1& X,
                                            const DMatrix3x1& F, const DMatrix3x3& J,
                                            const DMatrix3x1& par, DMatrix3x1& newpar) const {
  std::optional<StripTanh> at_newpar;
  return NewtonStep(N, X, F, J, par, newpar, at_newpar);
}

void DFDCPseudo_factory::CalcMeanTime(const std::vector<const DFDCHit*>& H, size_t peak, double& t,
                                      double& t_rms) const {
  const std::vector<const DFDCHit*> three(H.begin() + static_cast<long>(peak) - 1,
                                          H.begin() + static_cast<long>(peak) + 2);
  CalcMeanTime(three, t, t_rms);
}

void DFDCPseudo_factory::CalcMeanTime(const std::vector<const DFDCHit*>& H, double& t,
                                      double& t_rms) const {
  t = 0.0;
  t_rms = 0.0;
  if (H.empty()) return;
  for (const DFDCHit* hit : H)
    t += hit->t;
  t /= static_cast<double>(H.size());
  for (const DFDCHit* hit : H)
    t_rms += (hit->t - t) * (hit->t - t);
  t_rms = std::sqrt(t_rms / static_cast<double>(H.size()));
}
