#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DCoordinateSystem.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <TRACKING/fitting/DTrackFitterALT1.h>
#include <TRACKING/fitting/DTrackHitSelectorTHROWN.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DLorentzDeflections.h>

#include <TH1F.h>
#include <TH2F.h>
#include <TH3F.h>
#include <TROOT.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

/// Errors of a wire used without its drift time, cm: the straw and the forward cell.
constexpr double kCdcWireOnlyErr = 0.45;
constexpr double kFdcWireOnlyErr = 0.3;
constexpr double kTargetErr = 0.1;  ///< the target line as a measurement, cm
/// Error of a hit whose side cannot be resolved from the truth, and of one without a truth hit.
constexpr double kAmbiguousSideErr = 0.35;
constexpr double kNoTruthErr = 100.0;
constexpr double kFdcDriftVelocity = 0.0055;  ///< cm/ns
constexpr double kLightSpeedCmPerS = 2.998e10;
constexpr double kDebugLightSpeedCmPerS = 3e10;
constexpr double kSwimLength = 2000.0;       ///< cm
constexpr double kMaxStatePosition = 200.0;  ///< cm: a state beyond is out of range
constexpr double kMaxStateShift = 100.0;
constexpr double kRadToDeg = 57.3;

bool IsFinite(double x) {
  return std::fabs(x) <= DBL_MAX;
}

/// Drift-distance error of a central straw, cm, at drift distance x (cm):
///   sigma = (108.55 + 7.62391 x + 556.176 exp(-1.12566 x^1.29645)) / 10^4.
double ParameterisedCdcSigma(double x) {
  x = std::max(0.0, x);
  return (108.55 + 7.62391 * x + 556.176 * std::exp(-1.12566 * std::pow(x, 1.29645))) / 10000.0;
}

template <class H, class... Args>
H* FindOrBook(const char* name, Args... args) {
  if (auto* found = dynamic_cast<H*>(gROOT->FindObject(name))) return found;
  return new H(name, args...);
}

}  // namespace

DTrackFitterALT1::DTrackFitterALT1(mota::JEventLoop* event_loop) : DTrackFitter(event_loop) {
  target = new DCoordinateSystem();
  target->origin.SetXYZ(0.0, 0.0, 65.0);
  target->sdir.SetXYZ(1.0, 0.0, 0.0);
  target->tdir.SetXYZ(0.0, 1.0, 0.0);
  target->udir.SetXYZ(0.0, 0.0, 1.0);
  target->L = 30.0;

  rt = new DReferenceTrajectory(bfield, 1.0);
  tmprt = new DReferenceTrajectory(bfield, 1.0);

  RegisterParameters();
  rt->SetMass(DEFAULT_MASS);
  tmprt->SetMass(DEFAULT_MASS);

  if (MATERIAL_MAP_MODEL == "DRootGeom") {
    rt->SetDRootGeom(RootGeom);
    tmprt->SetDRootGeom(RootGeom);
  } else if (MATERIAL_MAP_MODEL == "DGeometry") {
    rt->SetDGeometry(geom);
    tmprt->SetDGeometry(geom);
  } else if (MATERIAL_MAP_MODEL != "NONE") {
    throw mota::JFatalError("ERROR: Invalid value for TRKFIT:MATERIAL_MAP_MODEL (=\"" +
                            MATERIAL_MAP_MODEL + "\")");
  }

  std::cout << __FILE__ << ":" << __LINE__ << " "
            << "-------------- Least Squares TRACKING --------------" << std::endl;

  auto* dapp = event_loop ? dynamic_cast<DApplication*>(event_loop->GetJApplication()) : nullptr;
  if (!dapp) {
    TRKFIT_DIAG << "Cannot get DApplication from JEventLoop! (are you using a JApplication based "
                   "program?)"
                << std::endl;
    return;
  }
  if (DEBUG_HISTS) {
    dapp->Lock();
    BookDebugHists();
    dapp->Unlock("app");
  }
}

DTrackFitterALT1::~DTrackFitterALT1() {
  delete rt;
  delete tmprt;
  delete target;
}

void DTrackFitterALT1::RegisterParameters() {
  if (!gPARMS) return;
  gPARMS->SetDefaultParameter("TRKFIT:DEBUG_HISTS", DEBUG_HISTS);
  gPARMS->SetDefaultParameter("TRKFIT:DEBUG_LEVEL", DEBUG_LEVEL);
  gPARMS->SetDefaultParameter("TRKFIT:MAX_CHISQ_DIFF", MAX_CHISQ_DIFF);
  gPARMS->SetDefaultParameter("TRKFIT:MAX_FIT_ITERATIONS", MAX_FIT_ITERATIONS);
  gPARMS->SetDefaultParameter("TRKFIT:SIGMA_CDC", SIGMA_CDC);
  gPARMS->SetDefaultParameter("TRKFIT:CDC_USE_PARAMETERIZED_SIGMA", CDC_USE_PARAMETERIZED_SIGMA);
  gPARMS->SetDefaultParameter("TRKFIT:SIGMA_FDC_ANODE", SIGMA_FDC_ANODE);
  gPARMS->SetDefaultParameter("TRKFIT:SIGMA_FDC_CATHODE", SIGMA_FDC_CATHODE);
  gPARMS->SetDefaultParameter("TRKFIT:CHISQ_GOOD_LIMIT", CHISQ_GOOD_LIMIT);
  gPARMS->SetDefaultParameter("TRKFIT:LEAST_SQUARES_DP", LEAST_SQUARES_DP);
  gPARMS->SetDefaultParameter("TRKFIT:LEAST_SQUARES_DX", LEAST_SQUARES_DX);
  gPARMS->SetDefaultParameter("TRKFIT:LEAST_SQUARES_MIN_HITS", LEAST_SQUARES_MIN_HITS);
  gPARMS->SetDefaultParameter("TRKFIT:LEAST_SQUARES_MAX_E2NORM", LEAST_SQUARES_MAX_E2NORM);
  gPARMS->SetDefaultParameter("TRKFIT:DEFAULT_MASS", DEFAULT_MASS);
  gPARMS->SetDefaultParameter("TRKFIT:TARGET_CONSTRAINT", TARGET_CONSTRAINT);
  gPARMS->SetDefaultParameter("TRKFIT:LR_FORCE_TRUTH", LR_FORCE_TRUTH);
  gPARMS->SetDefaultParameter("TRKFIT:USE_MULS_COVARIANCE", USE_MULS_COVARIANCE);
  gPARMS->SetDefaultParameter("TRKFIT:USE_FDC", USE_FDC);
  gPARMS->SetDefaultParameter("TRKFIT:USE_CDC", USE_CDC);
  gPARMS->SetDefaultParameter("TRKFIT:USE_FDC_CATHODE", USE_FDC_CATHODE);
  gPARMS->SetDefaultParameter("TRKFIT:MATERIAL_MAP_MODEL", MATERIAL_MAP_MODEL);
}

void DTrackFitterALT1::BookDebugHists() {
  cdcdoca_vs_dist =
      FindOrBook<TH2F>("cdcdoca_vs_dist", "DOCA vs. DIST", 300, 0.0, 1.2, 300, 0.0, 1.2);
  cdcdoca_vs_dist_vs_ring = FindOrBook<TH3F>("cdcdoca_vs_dist_vs_ring", "DOCA vs. DIST vs. ring",
                                             300, 0.0, 1.2, 300, 0.0, 1.2, 23, 0.5, 23.5);
  fdcdoca_vs_dist =
      FindOrBook<TH2F>("fdcdoca_vs_dist", "DOCA vs. DIST", 500, 0.0, 2.0, 500, 0.0, 2.0);
  fdcu_vs_s =
      FindOrBook<TH2F>("fdcu_vs_s", "DOCA vs. DIST along wire", 500, -60.0, 60.0, 500, -60.0, 60.0);
  dist_axial =
      FindOrBook<TH1F>("dist_axial", "Distance from drift time for axial CDC wires", 300, 0.0, 3.0);
  doca_axial = FindOrBook<TH1F>("doca_axial", "DOCA of track for axial CDC wires", 300, 0.0, 3.0);
  dist_stereo = FindOrBook<TH1F>("dist_stereo", "Distance from drift time for stereo CDC wires",
                                 300, 0.0, 3.0);
  doca_stereo =
      FindOrBook<TH1F>("doca_stereo", "DOCA of track for stereo CDC wires", 300, 0.0, 3.0);
  chisq_final_vs_initial = FindOrBook<TH2F>("chisq_final_vs_initial", "Final vs. initial chi-sq.",
                                            200, 0.0, 10.0, 50, 0.0, 2.5);
  nhits_final_vs_initial =
      FindOrBook<TH2F>("nhits_final_vs_initial", "Final vs. initial nhits used in chi-sq.", 30,
                       -0.5, 29.5, 30, -0.5, 29.5);
  Npasses = FindOrBook<TH1F>("Npasses", "Npasses", 101, -0.5, 100.5);
  ptotal = FindOrBook<TH1F>("ptotal", "ptotal", 1000, 0.1, 8.0);
  residuals_cdc =
      FindOrBook<TH2F>("residuals_cdc", "Residuals in CDC", 1000, -2.0, 2.0, 24, 0.5, 24.5);
  residuals_fdc_anode = FindOrBook<TH2F>("residuals_fdc_anode", "Residuals in FDC anodes", 1000,
                                         -2.0, 2.0, 24, 0.5, 24.5);
  residuals_fdc_cathode = FindOrBook<TH2F>("residuals_fdc_cathode", "Residuals in FDC cathode",
                                           1000, -2.0, 2.0, 24, 0.5, 24.5);
  residuals_cdc_vs_s = FindOrBook<TH3F>("residuals_cdc_vs_s", "Residuals in CDC vs. pathlength",
                                        1000, -2.0, 2.0, 24, 0.5, 24.5, 100, 0.0, 800.0);
  residuals_fdc_anode_vs_s =
      FindOrBook<TH3F>("residuals_fdc_anode_vs_s", "Residuals in FDC anode vs. pathlength", 1000,
                       -2.0, 2.0, 24, 0.5, 24.5, 100, 0.0, 800.0);
  residuals_fdc_cathode_vs_s =
      FindOrBook<TH3F>("residuals_fdc_cathode_vs_s", "Residuals in FDC cathode vs. pathlength",
                       1000, -2.0, 2.0, 24, 0.5, 24.5, 100, 0.0, 800.0);
  initial_chisq_vs_Npasses =
      FindOrBook<TH2F>("initial_chisq_vs_Npasses", "Initial chi-sq vs. number of iterations", 25,
                       -0.5, 24.5, 400, 0.0, 40.0);
  chisq_vs_pass =
      FindOrBook<TH2F>("chisq_vs_pass", "Chi-sq vs. fit iteration", 25, -0.5, 24.5, 400, 0.0, 40.0);
  dchisq_vs_pass = FindOrBook<TH2F>("dchisq_vs_pass", "Change in Chi-sq vs. fit iteration", 25,
                                    -0.5, 24.5, 400, 0.0, 8.0);
  cdc_single_hit_prob =
      FindOrBook<TH1F>("cdc_single_hit_prob",
                       "Probability a CDC hit belongs to a track for all tracks", 200, 0.0, 1.0);
  cdc_double_hit_prob = FindOrBook<TH1F>(
      "cdc_double_hit_prob", "Probability a CDC hit belongs to two tracks", 200, 0.0, 1.0);
  fdc_single_hit_prob =
      FindOrBook<TH1F>("fdc_single_hit_prob",
                       "Probability a FDC hit belongs to a track for all tracks", 200, 0.0, 1.0);
  fdc_double_hit_prob = FindOrBook<TH1F>(
      "fdc_double_hit_prob", "Probability a FDC hit belongs to two tracks", 200, 0.0, 1.0);
  cdc_can_resi = FindOrBook<TH1F>("cdc_can_resi", "Residual of CDC hits with candidate tracks", 200,
                                  -1.0, 1.0);
  fdc_can_resi = FindOrBook<TH1F>("fdc_can_resi", "Residual of FDC hits with candidate tracks", 200,
                                  -1.0, 1.0);
  fdc_can_resi_cath = FindOrBook<TH1F>(
      "fdc_can_resi_cath", "Residual of FDC cathode hits with candidate tracks", 200, -1.0, 1.0);
  lambda = FindOrBook<TH1F>("lambda", "Scaling factor #lambda for Newton-Raphson calculated step",
                            2048, -2.0, 2.0);
}

double DTrackFitterALT1::FlightTimeToWire(DReferenceTrajectory* traj, const DCoordinateSystem* wire,
                                          DVector3& pos_doca, DVector3& mom_doca) const {
  double s = 0.0;
  traj->DistToRT(wire, &s);
  traj->GetLastDOCAPoint(pos_doca, mom_doca);
  const double m = traj->GetMass();
  const double beta = 1.0 / std::sqrt(1.0 + std::pow(m / mom_doca.Mag(), 2));
  return s / (beta * kLightSpeedCmPerS) / 1.0e-9;
}

void DTrackFitterALT1::GetHits(fit_type_t type, DReferenceTrajectory* traj, hitsInfo& hinfo) {
  if (TARGET_CONSTRAINT) {
    hitInfo hi;
    hi.wire = target;
    hi.err = kTargetErr;
    hinfo.push_back(hi);
  }

  if (USE_CDC) {
    for (const DCDCTrackHit* hit : cdchits) {
      hitInfo hi;
      hi.wire = hit->wire;
      if (type == kWireBased) {
        hi.err = kCdcWireOnlyErr;
      } else {
        DVector3 pos_doca, mom_doca;
        const double tof = FlightTimeToWire(traj, hit->wire, pos_doca, mom_doca);
        // The hit's own distance, rescaled to the drift time less the flight time.
        hi.dist = hit->dist * (hit->tdrift - tof) / hit->tdrift;
        hi.err = CDC_USE_PARAMETERIZED_SIGMA ? ParameterisedCdcSigma(hi.dist) : SIGMA_CDC;
      }
      hinfo.push_back(hi);
    }
  }

  if (USE_FDC) {
    for (const DFDCPseudo* hit : fdchits) {
      hitInfo hi;
      hi.wire = hit->wire;
      if (type == kWireBased) {
        hi.err = kFdcWireOnlyErr;
      } else {
        DVector3 pos_doca, mom_doca;
        const double tof = FlightTimeToWire(traj, hit->wire, pos_doca, mom_doca);
        hi.dist = (hit->time - tof) * kFdcDriftVelocity;
        hi.err = SIGMA_FDC_ANODE;
        if (USE_FDC_CATHODE) {
          const DVector3& udir = hit->wire->udir;
          const DVector3 shift = udir.Cross(mom_doca).Unit();
          const double u = traj->GetLastDistAlongWire();
          const DVector3 pos_wire = hit->wire->origin + u * udir;
          const double LRsign = shift.Dot(pos_doca - pos_wire) < 0.0 ? 1.0 : -1.0;
          const double alpha = mom_doca.Angle(DVector3(0.0, 0.0, 1.0));
          const double correction =
              lorentz_def ? lorentz_def->GetLorentzCorrection(pos_doca.x(), pos_doca.y(),
                                                              pos_doca.z(), alpha, hi.dist)
                          : 0.0;
          hi.u_lorentz = LRsign * correction;
          hi.u_dist = hit->s;
          hi.u_err = SIGMA_FDC_CATHODE;
        }
      }
      hinfo.push_back(hi);
    }
  }
}

std::vector<bool> DTrackFitterALT1::GetResiInfo(DReferenceTrajectory* traj, hitsInfo& hinfo,
                                                std::vector<resiInfo>& residuals) {
  residuals.clear();
  std::vector<bool> good;
  for (hitInfo& hi : hinfo) {
    hi.good = false;
    hi.good_u = false;
    const auto* cdcwire = dynamic_cast<const DCDCWire*>(hi.wire);
    const auto* fdcwire = dynamic_cast<const DFDCWire*>(hi.wire);
    double s = 0.0;
    const double d = traj->DistToRT(hi.wire, &s);

    resiInfo ri;
    ri.hit = &hi;
    ri.layer = cdcwire ? cdcwire->ring : (fdcwire ? fdcwire->layer : 0);
    ri.resi_type =
        cdcwire ? resi_type_cdc_anode : (fdcwire ? resi_type_fdc_anode : resi_type_other);
    ri.resi = hi.dist - d;
    ri.err = hi.err;
    ri.step = traj->GetLastSwimStep();
    if (IsFinite(ri.resi)) {
      residuals.push_back(ri);
      hi.good = true;
      good.push_back(true);
    } else {
      good.push_back(false);
    }

    if (hi.u_err == 0.0) continue;
    const double u = traj->GetLastDistAlongWire();
    const double sign = hi.dist < 0.0 ? -1.0 : 1.0;
    resiInfo ric = ri;
    ric.layer = fdcwire ? fdcwire->layer : 0;
    ric.resi_type = fdcwire ? resi_type_fdc_cathode : resi_type_other;
    ric.resi = u - (hi.u_dist + sign * hi.u_lorentz);
    ric.err = hi.u_err;
    if (IsFinite(ric.resi)) {
      residuals.push_back(ric);
      hi.good_u = true;
      good.push_back(true);
    } else {
      good.push_back(false);
    }
  }
  return good;
}

std::vector<bool> DTrackFitterALT1::GetResiInfo(DMatrix& state,
                                                const DReferenceTrajectory::swim_step_t* start_step,
                                                DReferenceTrajectory* traj, hitsInfo& hinfo,
                                                std::vector<resiInfo>& residuals) {
  size_t Nhits = 0;
  for (const hitInfo& hi : hinfo)
    Nhits += hi.u_err != 0.0 ? 2 : 1;
  std::vector<bool> good_none(Nhits, false);

  const DVector3 vdir = start_step->sdir.Cross(start_step->mom).Unit();
  const DVector3 pos =
      start_step->origin + state[state_x][0] * start_step->sdir + state[state_v][0] * vdir;
  const DVector3 mom = state[state_px][0] * start_step->sdir +
                       state[state_py][0] * start_step->tdir +
                       state[state_pz][0] * start_step->udir;

  // No residuals for a state that cannot be swum: those of an earlier swim must not be taken
  // for this state's.
  if (!traj) {
    TRKFIT_DIAG << "NULL pointer passed for DReferenceTrajectory object!" << std::endl;
    residuals.clear();
    return good_none;
  }
  if (pos.Mag() > kMaxStatePosition || std::fabs(state[state_x][0]) > kMaxStateShift ||
      std::fabs(state[state_v][0]) > kMaxStateShift) {
    if (DEBUG_LEVEL > 3) TRKFIT_DIAG << "state values out of range" << std::endl;
    if (DEBUG_LEVEL > 6) {
      pos.Print();
      mom.Print();
      TRKFIT_DIAG << "state[state_x ][0]=" << state[state_x][0]
                  << "  state[state_v ][0]=" << state[state_v][0] << std::endl;
    }
    residuals.clear();
    return good_none;
  }

  traj->Swim(pos, mom, -1000.0, nullptr, kSwimLength, nullptr);
  if (traj->Nswim_steps < 1) {
    residuals.clear();
    return good_none;
  }
  return GetResiInfo(traj, hinfo, residuals);
}

void DTrackFitterALT1::ForceLRTruth(mota::JEventLoop* event_loop, DReferenceTrajectory* traj,
                                    hitsInfo& hinfo) {
  std::vector<const DMCTrackHit*> mctrackhits;
  if (event_loop) event_loop->Get(mctrackhits);

  for (size_t i = 0; i < hinfo.size(); ++i) {
    hitInfo& hi = hinfo[i];
    if (hi.wire == target) continue;
    if (!IsFinite(hi.dist)) {
      hi.u_err = 0.0;
      hi.err = kNoTruthErr;
      continue;
    }
    const DMCTrackHit* mchit =
        DTrackHitSelectorTHROWN::GetMCTrackHit(hi.wire, std::fabs(hi.dist), mctrackhits, 0);
    if (!mchit) {
      if (DEBUG_LEVEL >= 2)
        TRKFIT_DIAG << "No DMCTrackHit found corresponding to hit " << i
                    << " in hinfo! (noise hit?)" << std::endl;
      hi.u_err = 0.0;
      hi.err = kNoTruthErr;
      continue;
    }

    traj->DistToRT(hi.wire);
    DVector3 pos_doca, mom_doca;
    traj->GetLastDOCAPoint(pos_doca, mom_doca);
    const DVector3& origin = hi.wire->origin;
    const DVector3& udir = hi.wire->udir;
    const DVector3 pos_wire = origin + traj->GetLastDistAlongWire() * udir;
    const DVector3 pos_truth(mchit->r * std::cos(mchit->phi), mchit->r * std::sin(mchit->phi),
                             mchit->z);
    const DVector3 pos_wire_truth = origin + ((pos_truth - origin).Dot(udir)) * udir;
    const double angle = (pos_doca - pos_wire).Angle(pos_truth - pos_wire_truth);
    const size_t k = i + 1;
    if (DEBUG_LEVEL > 8)
      TRKFIT_DIAG << k
                  << ": (pos_doca-pos_wire).Angle(pos_truth-pos_wire_truth)=" << angle * kRadToDeg
                  << std::endl;

    if (std::fabs(angle - M_PI_2) < M_PI / 3.0) {
      if (DEBUG_LEVEL > 5)
        TRKFIT_DIAG << "Downgrading " << k << "th hit to wire-based (hi.u_err was:" << hi.u_err
                    << ")" << std::endl;
      hi.dist = 0.0;
      hi.u_err = 0.0;
      hi.err = kAmbiguousSideErr;
    } else if (angle > M_PI_2) {
      if (DEBUG_LEVEL > 5) TRKFIT_DIAG << "Flipping side " << k << "th hit " << std::endl;
      hi.dist = -hi.dist;
    }
  }
}

void DTrackFitterALT1::FillDebugHists(DReferenceTrajectory* traj, DVector3& vertex_pos,
                                      DVector3& vertex_mom) {
  (void)vertex_pos;
  if (!ptotal) return;
  ptotal->Fill(vertex_mom.Mag());
  const double m = traj->GetMass();
  const double beta = 1.0 / std::sqrt(1.0 + m * m / vertex_mom.Mag2());

  for (const DCDCTrackHit* hit : cdchits) {
    double s = 0.0;
    const double doca = traj->DistToRT(hit->wire, &s);
    const double tof = s / (beta * kDebugLightSpeedCmPerS * 1.0e-9);
    const double dist = (hit->tdrift - tof) * kFdcDriftVelocity;
    const double resi = dist - doca;
    if (!IsFinite(resi)) continue;
    const int ring = hit->wire->ring;
    residuals_cdc->Fill(resi, ring);
    residuals_cdc_vs_s->Fill(resi, ring, s);
    cdcdoca_vs_dist->Fill(dist, doca);
    cdcdoca_vs_dist_vs_ring->Fill(dist, doca, ring);
    if (hit->wire->stereo == 0.0f) {
      dist_axial->Fill(dist);
      doca_axial->Fill(doca);
    } else {
      dist_stereo->Fill(dist);
      doca_stereo->Fill(doca);
    }
  }

  for (const DFDCPseudo* hit : fdchits) {
    double s = 0.0;
    const double doca = traj->DistToRT(hit->wire, &s);
    const double tof = s / (beta * kDebugLightSpeedCmPerS * 1.0e-9);
    const double dist = (hit->time - tof) * kFdcDriftVelocity;
    const double resi = dist - doca;
    const int layer = hit->wire->layer;
    if (IsFinite(resi)) {
      fdcdoca_vs_dist->Fill(dist, doca);
      residuals_fdc_anode->Fill(resi, layer);
      residuals_fdc_anode_vs_s->Fill(resi, layer, s);
    }
    const double u = traj->GetLastDistAlongWire();
    const double resi_u = u - hit->s;
    if (IsFinite(resi_u)) {
      fdcu_vs_s->Fill(u, hit->s);
      residuals_fdc_cathode->Fill(resi_u, layer);
      residuals_fdc_cathode_vs_s->Fill(resi_u, layer, s);
    }
  }
}
