// The fitter object, its configuration, the fit entry and the choice of parametrisation.
#include <CDC/DCDCDriftTable.h>
#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD.h>
#include <TRACKING/kalman/KalmanDebug.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <TH2F.h>
#include <TMath.h>
#include <TROOT.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <optional>

namespace {

constexpr double kRadToDeg = 57.29577951308232;

/// A time-based fit is tried once more without its earliest hit when that hit leads the
/// next-earliest one by more than this.
constexpr double kEarliestHitLead = DTrackFitter::kEarliestHitLead;

/// Probability of the chi-square of all of a time-based fit's hits below which the fit has not
/// found its minimum and is tried once more from its own state (see MissedItsMinimum).
constexpr double kMissedMinimumProbability = 1e-3;

/// Probability above which a forward or forward-CDC fit is reported without trying the next
/// parametrisation.
constexpr double kGoodFitProbability = 0.001;

/// The seed's errors: relative error of its transverse momentum; error of its dip and polar
/// angles, rad; of its azimuth, rad^2; of its position across the beam (forward x and y, cm^2),
/// of its distance from the beam line (cm^2) and of its z (cm^2).
constexpr double kSeedDptOverPt = 0.2;
constexpr double kSeedAngleError = 0.02;
constexpr double kSeedPhiVariance = 0.0016;
constexpr double kSeedXYVariance = 2.0;
constexpr double kSeedDVariance = 1.0;
constexpr double kSeedZVariance = 16.0;
/// Polar angle, degrees, at and below which a forward seed's slopes take the fixed variance
/// kSmallAngleSlopeVariance in place of the one of kSeedAngleError.
constexpr double kFixedSlopeErrorDeg = 12.35;
constexpr double kSmallAngleSlopeVariance = 0.001;

/// Variance of the start time by the detector that measured it, ns^2.
double StartTimeVariance(DetectorSystem_t detector) {
  switch (detector) {
    case SYS_TOF:
      return 0.01;
    case SYS_CDC:
    case SYS_FDC:
      return 7.5;
    case SYS_BCAL:
      return 0.25;
    default:
      return 0.09;
  }
}

/// Rings ascend; within a ring straws descend.
bool DKalmanSIMDCDCHit_cmp(const DKalmanSIMDCDCHit_t* a, const DKalmanSIMDCDCHit_t* b) {
  if (a == nullptr || b == nullptr) {
    std::cout << "Null pointer in CDC hit list??" << std::endl;
    return false;
  }
  const DCDCWire* wire_a = a->hit->wire;
  const DCDCWire* wire_b = b->hit->wire;
  if (wire_b->ring != wire_a->ring) return wire_a->ring < wire_b->ring;
  return wire_a->straw > wire_b->straw;
}

/// Planes ascend in z (within 3e-8 cm one plane); hits of one plane ascend in time.
bool DKalmanSIMDFDCHit_cmp(const DKalmanSIMDFDCHit_t* a, const DKalmanSIMDFDCHit_t* b) {
  if (!(std::fabs(a->z - b->z) < 3e-8)) return a->z < b->z;
  return a->t < b->t;
}

bool OnOneStraw(const DKalmanSIMDCDCHit_t* a, const DKalmanSIMDCDCHit_t* b) {
  return a->hit->wire->ring == b->hit->wire->ring && a->hit->wire->straw == b->hit->wire->straw;
}

bool OnOneForwardWire(const DKalmanSIMDFDCHit_t* a, const DKalmanSIMDFDCHit_t* b) {
  return a->hit->wire->layer == b->hit->wire->layer && a->hit->wire->wire == b->hit->wire->wire;
}

double HitTime(const DKalmanSIMDCDCHit_t* hit) {
  return hit->tdrift;
}
double HitTime(const DKalmanSIMDFDCHit_t* hit) {
  return hit->t;
}

/// Of two hits on one wire the later one is an after-pulse or a second track's: it is left out.
/// The records are in their fit order; each neighbouring pair on one wire marks one of its two.
/// Returns the number of such pairs.
template <class Hit, class OnOneWire>
unsigned int MarkLateHits(std::vector<Hit*>& hits, OnOneWire on_one_wire) {
  unsigned int pairs = 0;
  for (unsigned int i = 0; i + 1 < hits.size(); i++) {
    if (!on_one_wire(hits[i], hits[i + 1])) continue;
    pairs++;
    if (HitTime(hits[i + 1]) > HitTime(hits[i])) {
      hits[i + 1]->status = DTrackFitterKalmanSIMD::late_hit;
    } else {
      hits[i]->status = DTrackFitterKalmanSIMD::late_hit;
    }
  }
  return pairs;
}

std::atomic<bool> vertex_constraint_printed{false};

}  // namespace

DTrackFitterKalmanSIMD::DTrackFitterKalmanSIMD(mota::JEventLoop* loop) : DTrackFitter(loop) {
  cdc_origin.assign(3, 0.0);

  // A field pointing along +z makes positive tracks turn clockwise seen from downstream.
  FactorForSenseOfRotation = (bfield && bfield->GetBz(0.0, 0.0, 65.0) > 0.0) ? -1.0 : 1.0;
  ReadChamberGeometry();

  // Registered in this order; every fitter of the process shares one value per key.
  ADD_VERTEX_POINT = false;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("KALMAN:ADD_VERTEX_POINT", ADD_VERTEX_POINT);
    THETA_CUT = 70.0;
    gPARMS->SetDefaultParameter("KALMAN:THETA_CUT", THETA_CUT);
    RING_TO_SKIP = 0;
    gPARMS->SetDefaultParameter("KALMAN:RING_TO_SKIP", RING_TO_SKIP);
    PLANE_TO_SKIP = 0;
    gPARMS->SetDefaultParameter("KALMAN:PLANE_TO_SKIP", PLANE_TO_SKIP);
    MIN_HITS_FOR_REFIT = 8;
    gPARMS->SetDefaultParameter("KALMAN:MIN_HITS_FOR_REFIT", MIN_HITS_FOR_REFIT);
    DEBUG_HISTS = false;
    gPARMS->SetDefaultParameter("KALMAN:DEBUG_HISTS", DEBUG_HISTS);
    DEBUG_LEVEL = 0;
    gPARMS->SetDefaultParameter("KALMAN:DEBUG_LEVEL", DEBUG_LEVEL);
    USE_T0_FROM_WIRES = false;
    gPARMS->SetDefaultParameter("KALMAN:USE_T0_FROM_WIRES", USE_T0_FROM_WIRES);
    ESTIMATE_T0_TB = false;
    gPARMS->SetDefaultParameter("KALMAN:ESTIMATE_T0_TB", ESTIMATE_T0_TB);
    ENABLE_BOUNDARY_CHECK = true;
    gPARMS->SetDefaultParameter("GEOM:ENABLE_BOUNDARY_CHECK", ENABLE_BOUNDARY_CHECK);
    USE_MULS_COVARIANCE = true;
    gPARMS->SetDefaultParameter("TRKFIT:USE_MULS_COVARIANCE", USE_MULS_COVARIANCE);
    USE_PASS1_TIME_MODE = false;
    gPARMS->SetDefaultParameter("KALMAN:USE_PASS1_TIME_MODE", USE_PASS1_TIME_MODE);
    RECOVER_BROKEN_TRACKS = true;
    gPARMS->SetDefaultParameter("KALMAN:RECOVER_BROKEN_TRACKS", RECOVER_BROKEN_TRACKS);
    MIN_FIT_P = 0.05;
    gPARMS->SetDefaultParameter("TRKFIT:MIN_FIT_P", MIN_FIT_P,
                                "Minimum fit momentum in GeV/c for fit to be considered "
                                "successful");
    NUM_CDC_SIGMA_CUT = 3.5;
    gPARMS->SetDefaultParameter(
        "KALMAN:NUM_CDC_SIGMA_CUT", NUM_CDC_SIGMA_CUT,
        "maximum distance in number of sigmas away from projection to accept cdc hit");
    NUM_FDC_SIGMA_CUT = 3.5;
    gPARMS->SetDefaultParameter(
        "KALMAN:NUM_FDC_SIGMA_CUT", NUM_FDC_SIGMA_CUT,
        "maximum distance in number of sigmas away from projection to accept fdc hit");
    ANNEAL_SCALE = 1.5;
    gPARMS->SetDefaultParameter("KALMAN:ANNEAL_SCALE", ANNEAL_SCALE, "Scale factor for annealing");
    ANNEAL_POW_CONST = 20.0;
    gPARMS->SetDefaultParameter("KALMAN:ANNEAL_POW_CONST", ANNEAL_POW_CONST, "Annealing parameter");
    FORWARD_ANNEAL_SCALE = 1.5;
    gPARMS->SetDefaultParameter("KALMAN:FORWARD_ANNEAL_SCALE", FORWARD_ANNEAL_SCALE,
                                "Scale factor for annealing");
    FORWARD_ANNEAL_POW_CONST = 20.0;
    gPARMS->SetDefaultParameter("KALMAN:FORWARD_ANNEAL_POW_CONST", FORWARD_ANNEAL_POW_CONST,
                                "Annealing parameter");
    FORWARD_PARMS_COV = false;
    gPARMS->SetDefaultParameter("KALMAN:FORWARD_PARMS_COV", FORWARD_PARMS_COV);
    USE_FDC_DRIFT_TIMES = false;
    gPARMS->SetDefaultParameter("KALMAN:USE_FDC_DRIFT_TIMES", USE_FDC_DRIFT_TIMES,
                                "measure the default fitter's forward planes across their wires "
                                "by the drift distance in time-based fits");
  }

  if (DEBUG_HISTS) CreateDebugHistograms();
  ReadCalibration(loop);

  if (!vertex_constraint_printed.exchange(true)) {
    jout << "vertex constraint: ";
    if (ADD_VERTEX_POINT) {
      jout << "z = " << TARGET_Z << "cm" << std::endl;
    } else {
      jout << "<none>" << std::endl;
    }
  }
}

void DTrackFitterKalmanSIMD::ReadChamberGeometry() {
  if (!geom) return;
  double endplate_rmin = 0.0, endplate_rmax = 0.0;
  geom->GetCDCEndplate(endplate_z, endplate_dz, endplate_rmin, endplate_rmax);
  endplate_z -= 0.5 * endplate_dz;
  endplate_r2min = endplate_rmin * endplate_rmin;
  endplate_r2max = endplate_rmax * endplate_rmax;

  // The z at which the wires begin: the chamber's placement, its inner volume's and the
  // upstream end plate's, plus half the plate's thickness.
  std::vector<double> cdc_center, cdc_upstream_endplate_pos, cdc_endplate_dim;
  geom->Get("//posXYZ[@volume='CentralDC']/@X_Y_Z", cdc_origin);
  geom->Get("//posXYZ[@volume='centralDC']/@X_Y_Z", cdc_center);
  geom->Get("//posXYZ[@volume='CDPU']/@X_Y_Z", cdc_upstream_endplate_pos);
  geom->Get("//tubs[@name='CDPU']/@Rio_Z", cdc_endplate_dim);
  if (cdc_origin.size() < 3 || cdc_center.size() < 3 || cdc_upstream_endplate_pos.size() < 3 ||
      cdc_endplate_dim.size() < 3) {
    // Without the chamber's placement there is no upstream limit for measuring its hits.
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Central chamber placement not found in the geometry; its upstream limit is "
                 "taken as z = -100 cm"
              << std::endl;
    cdc_origin.assign(3, 0.0);
    cdc_origin[2] = -100.0;
    return;
  }
  cdc_origin[2] += cdc_center[2] + cdc_upstream_endplate_pos[2] + 0.5 * cdc_endplate_dim[2];
}

void DTrackFitterKalmanSIMD::CreateDebugHistograms() {
  struct Spec {
    TH2F* DTrackFitterKalmanSIMD::*member;
    const char* name;
    const char* title;
    int nx;
    double xmin, xmax;
    int ny;
    double ymin, ymax;
  };
  static const Spec kHistograms[] = {
      {&DTrackFitterKalmanSIMD::Hstepsize, "Hstepsize", "step size numerator", 900, -100, 350, 130,
       0, 65},
      {&DTrackFitterKalmanSIMD::HstepsizeDenom, "HstepsizeDenom", "step size denominator", 900,
       -100, 350, 130, 0, 65},
      {&DTrackFitterKalmanSIMD::fdc_t0, "fdc_t0", "t0 estimate from tracks vs momentum", 100, 0, 7,
       200, -50, 350},
      {&DTrackFitterKalmanSIMD::fdc_t0_timebased, "fdc_t0_timebased",
       "time-based t0 estimate from tracks vs momentum", 100, 0, 7, 200, -50, 350},
      {&DTrackFitterKalmanSIMD::fdc_t0_vs_theta, "fdc_t0_vs_theta",
       "t0 estimate from tracks vs. #theta", 140, 0, 140, 200, -50, 350},
      {&DTrackFitterKalmanSIMD::fdc_t0_timebased_vs_theta, "fdc_t0_timebased_vs_theta",
       "t0_timebased estimate from tracks vs. #theta", 140, 0, 140, 200, -50, 350},
      {&DTrackFitterKalmanSIMD::cdc_drift, "cdc_drift", "cdc drift distance vs time", 400, -20, 780,
       100, 0, 1},
      {&DTrackFitterKalmanSIMD::cdc_time_vs_d, "cdc_time_vs_d", "cdc drift time vs distance", 80, 0,
       0.8, 400, -20, 780},
      {&DTrackFitterKalmanSIMD::cdc_res, "cdc_res", "cdc #deltad vs time", 100, -20, 780, 50, -0.1,
       0.1},
      {&DTrackFitterKalmanSIMD::cdc_res_vs_tanl, "cdc_res_vs_tanl", "cdc #deltad vs #theta", 100,
       -5, 5, 200, -0.1, 0.1},
      {&DTrackFitterKalmanSIMD::cdc_res_vs_dE, "cdc_res_vs_dE", "cdc #deltad vs #DeltaE", 100, 0,
       0.0001, 200, -0.1, 0.1},
      {&DTrackFitterKalmanSIMD::cdc_res_vs_B, "cdc_res_vs_B", "cdc #deltad vs B", 100, 1, 2, 200,
       -0.1, 0.1},
      {&DTrackFitterKalmanSIMD::cdc_drift_vs_B, "cdc_drift_vs_B", "cdc #deltad vs B", 100, 1.55,
       2.15, 200, 0, 800},
      {&DTrackFitterKalmanSIMD::cdc_drift_forward, "cdc_drift_forward",
       "cdc drift distance vs time", 400, -20, 780, 100, 0, 1},
      {&DTrackFitterKalmanSIMD::cdc_res_forward, "cdc_res_forward", "cdc #deltad vs time", 400, -20,
       780, 200, -0.1, 0.1},
      {&DTrackFitterKalmanSIMD::fdc_drift, "fdc_drift", "fdc drift distance vs time", 200, -20, 380,
       100, 0, 1},
      {&DTrackFitterKalmanSIMD::fdc_time_vs_d, "fdc_time_vs_d", "fdc drift time vs distance", 100,
       0, 0.5, 200, -20, 3800},
      {&DTrackFitterKalmanSIMD::fdc_dy_vs_d, "fdc_dy_vs_d", "fdc dy vs distance", 100, -0.5, 0.5,
       200, -1, 1},
      {&DTrackFitterKalmanSIMD::fdc_dy_vs_dE, "fdc_dy_vs_dE", "fdc dy vs dE", 100, 0, 1000, 200, -1,
       1},
      {&DTrackFitterKalmanSIMD::fdc_drift_vs_B, "fdc_drift_vs_B", "fdc t vs B", 100, 1.55, 2.35,
       200, 50, 250},
  };
  mota::JApplication* app = loop ? loop->GetJApplication() : nullptr;
  if (app) app->Lock();
  for (const Spec& spec : kHistograms) {
    TH2F* histogram = dynamic_cast<TH2F*>(gROOT->FindObject(spec.name));
    if (!histogram) {
      histogram = new TH2F(spec.name, spec.title, spec.nx, spec.xmin, spec.xmax, spec.ny, spec.ymin,
                           spec.ymax);
    }
    this->*spec.member = histogram;
  }
  Hstepsize->SetXTitle("z (cm)");
  Hstepsize->SetYTitle("r (cm)");
  HstepsizeDenom->SetXTitle("z (cm)");
  HstepsizeDenom->SetYTitle("r (cm)");
  if (app) app->Unlock("app");
}

void DTrackFitterKalmanSIMD::ReadCalibration(mota::JEventLoop* event_loop) {
  I5x5 = DMatrix5x5::Identity();
  auto* dapp = event_loop ? dynamic_cast<DApplication*>(event_loop->GetJApplication()) : nullptr;
  if (!dapp) return;
  const unsigned int run = static_cast<unsigned int>(event_loop->GetJEvent().GetRunNumber());
  mota::JCalibration* calibration = dapp->GetJCalibration(run);
  if (!calibration) return;

  std::vector<std::map<std::string, double>> drift_rows;
  if (calibration->Get("CDC/cdc_drift_table", drift_rows)) {
    throw mota::JFatalError(
        " CDC time-to-distance table not available... bailing... "
        "(\"CDC/cdc_drift_table\")");
  }
  cdc_drift_table.clear();
  for (auto& row : drift_rows)
    cdc_drift_table.push_back(1000.0 * row["t"]);
  cdc_drift::RequireWholeTable(cdc_drift_table.size());

  // A missing table or key leaves 0.
  auto value = [](std::map<std::string, double>& table, const char* key) {
    auto it = table.find(key);
    return it == table.end() ? 0.0 : it->second;
  };
  std::map<std::string, double> table;
  calibration->Get("CDC/cdc_drift_parms", table);
  CDC_DRIFT_BSCALE_PAR1 = value(table, "bscale_par1");
  CDC_DRIFT_BSCALE_PAR2 = value(table, "bscale_par2");
  calibration->GetRequired("CDC/cdc_resolution_parms", table, {"res_par1", "res_par2"});
  CDC_RES_PAR1 = value(table, "res_par1");
  CDC_RES_PAR2 = value(table, "res_par2");
  calibration->Get("FDC/lorentz_deflection_parms", table);
  LORENTZ_NR_PAR1 = value(table, "nr_par1");
  LORENTZ_NR_PAR2 = value(table, "nr_par2");
  LORENTZ_NZ_PAR1 = value(table, "nz_par1");
  LORENTZ_NZ_PAR2 = value(table, "nz_par2");
  ReadForwardDriftTable(*calibration);
  if (calibration->Get("TARGET/target_parms", table)) {
    if (geom) geom->GetTargetZ(TARGET_Z);
  } else {
    TARGET_Z = value(table, "TARGET_Z_POSITION");
  }
}

// The forward wires' drift distances, cm, at corrected times 0, 2, ..., 276 ns. A calibration
// without the table leaves the forward fit to the cathodes and the wire positions, unless the
// job asked for the drift times; one whose table is not a whole, finite, non-decreasing list of
// distances ends the job.
void DTrackFitterKalmanSIMD::ReadForwardDriftTable(mota::JCalibration& calibration) {
  static const char* const kTable = "FDC/fdc_drift_table";
  fdc_drift_table.clear();
  auto refuse = [](const std::string& why) {
    throw mota::JFatalError(std::string(" Forward drift table \"") + kTable + "\" " + why);
  };
  std::vector<std::map<std::string, double>> rows;
  if (calibration.Get(kTable, rows)) {
    if (USE_FDC_DRIFT_TIMES)
      refuse("is not in the calibration, and KALMAN:USE_FDC_DRIFT_TIMES asks for it");
    return;
  }
  if (rows.size() != kFDCDriftTableEntries) {
    refuse("has " + std::to_string(rows.size()) + " rows, not " +
           std::to_string(kFDCDriftTableEntries));
  }
  for (auto& row : rows) {
    auto it = row.find("d");
    if (it == row.end()) refuse("lacks the column \"d\"");
    const double d = it->second;
    if (!std::isfinite(d) || d < 0.0 || (!fdc_drift_table.empty() && d < fdc_drift_table.back()))
      refuse("row " + std::to_string(fdc_drift_table.size()) +
             " is not a distance at least that of the row before");
    fdc_drift_table.push_back(d);
  }
}

DTrackFitterKalmanSIMD::~DTrackFitterKalmanSIMD() {
  DeleteHitRecords();
}

void DTrackFitterKalmanSIMD::DeleteHitRecords() {
  for (DKalmanSIMDCDCHit_t* hit : my_cdchits)
    delete hit;
  for (DKalmanSIMDFDCHit_t* hit : my_fdchits)
    delete hit;
  my_cdchits.clear();
  my_fdchits.clear();
}

void DTrackFitterKalmanSIMD::ResetKalmanSIMD() {
  last_material_map = 0;
  DeleteHitRecords();
  central_traj.clear();
  forward_traj.clear();
  if (++fits_since_release_ >= kReleaseFits) {
    fits_since_release_ = 0;
    trajectory_blocks_.ReleaseUnneeded();
  }
  fdc_updates.clear();
  cdc_updates.clear();
  cov.clear();
  fcov.clear();
  pulls.clear();
  measured_end = {};
  MASS = 0.13957;
  mass2 = 0.0194797849;
  len = ftime = 0.0;
  x_ = y_ = tx_ = ty_ = q_over_p_ = z_ = phi_ = tanl_ = q_over_pt_ = D_ = chisq_ = 0.0;
  ndf_ = 0;
  Bx = By = 0.0;
  Bz = 2.0;
  dBxdx = dBxdy = dBxdz = dBydx = dBydy = dBydz = dBzdx = dBzdy = dBzdz = 0.0;
  mStepSizeS = mStepSizeZ = 2.0;
  mT0 = 0.0;
  mT0MinimumDriftTime = 1e6;
  mT0Average = 0.0;
  mMinDriftTime = 1e6;
  mMinDriftID = 2000;
  mInvVarT0 = 0.0;
  mVarT0 = 0.0;
  mLatestStartTime = std::numeric_limits<double>::infinity();
  mCDCInternalStepSize = kLongestCentralStep;
  mCentralStepSize = 0.5;
  mT0Detector = SYS_CDC;
}

void DTrackFitterKalmanSIMD::GetMomentum(DVector3& mom) const {
  const double pt = 1.0 / std::fabs(q_over_pt_);
  mom.SetXYZ(pt * std::cos(phi_), pt * std::sin(phi_), pt * tanl_);
}

jerror_t DTrackFitterKalmanSIMD::AddCDCHit(const DCDCTrackHit* cdchit) {
  auto* hit = new DKalmanSIMDCDCHit_t;
  const DCDCWire* wire = cdchit->wire;
  hit->hit = cdchit;
  hit->status = good_hit;
  hit->residual = 1000.0;
  hit->origin.Set(wire->origin.x(), wire->origin.y());
  hit->z0wire = wire->origin.z();
  hit->dir.Set(wire->udir.x() / wire->udir.z(), wire->udir.y() / wire->udir.z());
  hit->cosstereo = std::cos(wire->stereo);
  hit->tdrift = cdchit->tdrift;
  my_cdchits.push_back(hit);
  return NOERROR;
}

jerror_t DTrackFitterKalmanSIMD::AddFDCHit(const DFDCPseudo* fdchit) {
  auto* hit = new DKalmanSIMDFDCHit_t;
  const DFDCWire* wire = fdchit->wire;
  hit->package = wire->layer / 6;
  hit->t = fdchit->time;
  hit->uwire = fdchit->w;
  hit->vstrip = fdchit->s;
  hit->vvar = fdchit->ds * fdchit->ds;
  hit->z = wire->origin.z();
  hit->cosa = wire->udir.y();
  hit->sina = wire->udir.x();
  hit->nr = hit->nz = 0.0;
  hit->dE = 1e6 * fdchit->dE;
  hit->xres = hit->yres = 1000.0;
  hit->hit = fdchit;
  hit->status = good_hit;
  my_fdchits.push_back(hit);
  return NOERROR;
}

void DTrackFitterKalmanSIMD::ChooseStartTime() {
  // A start time later than the earliest hit, or none at all, cannot be right: the earliest hit
  // time stands in, with the variance of a chamber estimate.
  mT0 = input_params.t0();
  // A chamber's own start time came from the earliest hit: one set aside moves it with it. One
  // that the track's hits measured did not.
  const DetectorSystem_t detector = input_params.t0_detector();
  if ((detector == SYS_CDC || detector == SYS_FDC) && !GivenStartTimeMeasured())
    mT0 += mSetAsideLead;
  if (!(mT0 <= mMinDriftTime)) {
    mT0 = mMinDriftTime;
    mVarT0 = 7.5;
  } else {
    // A chambers' start time that carries an error was measured to it, by a fit of the track's
    // own straws: that error stands in for the chambers' estimate from the earliest hit.
    mVarT0 = StartTimeVariance(input_params.t0_detector());
    if ((detector == SYS_CDC || detector == SYS_FDC) && input_params.t0_err() > 0.0)
      mVarT0 = input_params.t0_err() * input_params.t0_err();
  }
}

DTrackFitter::fit_status_t DTrackFitterKalmanSIMD::FitTrack() {
  bool earliest_set_aside = false;
  const fit_status_t status = FitJudgingTheEarliestHit(earliest_set_aside);
  if (status != kFitSuccess || fit_type != kTimeBased) return status;
  const size_t hits = HitsToDescribe();
  if (!MissedItsMinimum(hits)) return status;
  return RefitFromItsOwnState(hits, earliest_set_aside);
}

DTrackFitter::fit_status_t DTrackFitterKalmanSIMD::FitJudgingTheEarliestHit(bool& set_aside) {
  set_aside = false;
  const fit_status_t status = FitInputHits(false);
  // The earliest hit decides the start time twice over: the chamber's own start time came from
  // it, and the guard against start times later than the hits moves the start time to it. When
  // that hit stands far before all others it may be one no track could have made then (a pulse
  // that came before the track's): the fit is tried once more without it, and the fit that
  // describes all of the input hits better stands, the hit left out counting as left out.
  // A start time that the track's hits measured and that comes after the earliest hit leaves
  // that hit a negative drift time: the track's other hits contradict it.
  const bool contradicted = GivenStartTimeMeasured() && input_params.t0() > mMinDriftTime;
  if (fit_type != kTimeBased || !(mEarliestHitLead > kEarliestHitLead || contradicted))
    return status;
  const size_t hits = HitsToDescribe();
  const double first =
      status == kFitSuccess ? ChiSquareOfAllHits(hits) : std::numeric_limits<double>::infinity();
  if (DEBUG_LEVEL > 0) {
    KALMAN_DEBUG << "Refit without the earliest hit, " << mEarliestHitLead << " ns before the next."
                 << std::endl;
  }
  const fit_status_t refit = FitInputHits(true);
  if ((refit == kFitSuccess && ChiSquareOfAllHits(hits) < first) || status != kFitSuccess) {
    set_aside = true;
    return refit;
  }
  return FitInputHits(false);
}

size_t DTrackFitterKalmanSIMD::HitsToDescribe() const {
  size_t hits = 0;
  for (const DKalmanSIMDCDCHit_t* hit : my_cdchits)
    hits += hit->status != late_hit;
  for (const DKalmanSIMDFDCHit_t* hit : my_fdchits)
    hits += hit->status != late_hit;
  return hits;
}

// The fit's description of all `hits` it was given: its own chi-square and, for each hit it
// left out, the outlier cut, over its degrees of freedom and one for each hit left out. A fit
// that settled in its minimum describes its hits as the straws' errors allow, a hit left out
// being one of the few the chamber's noise and the tails of its resolution give; a probability
// below kMissedMinimumProbability says that it has not.
bool DTrackFitterKalmanSIMD::MissedItsMinimum(size_t hits) const {
  const size_t used = cdchits_used_in_fit.size() + fdchits_used_in_fit.size();
  const size_t left_out = hits > used ? hits - used : 0;
  const int dof = static_cast<int>(ndf_ + left_out);
  if (dof <= 0) return false;
  return TMath::Prob(ChiSquareOfAllHits(hits), dof) < kMissedMinimumProbability;
}

// A fit from its seed can settle in a neighbouring minimum: a few hits taken on the wrong side
// of their wires, or left out, pull the track to a mirror of part of itself, and the hits it
// then cannot describe are left out or fitted badly. The same hits refitted from the fit's own
// state, with its own charge, start a new search of the sides (the first pass weighs each
// drift distance with its mirror image) around a track that is nearer the hits than the seed
// was. Of the two fits the one that describes all the hits better stands, each hit left out
// counting at the cut; when that is the first, it is fitted again.
DTrackFitter::fit_status_t DTrackFitterKalmanSIMD::RefitFromItsOwnState(size_t hits,
                                                                        bool earliest_set_aside) {
  const double first = ChiSquareOfAllHits(hits);
  const DKinematicData input = input_params;
  input_params.setPosition(fit_params.position());
  input_params.setMomentum(fit_params.momentum());
  input_params.setCharge(fit_params.charge());
  if (DEBUG_LEVEL > 0) {
    KALMAN_DEBUG << "Refit from the fit's own state: chi-square of all hits " << first << std::endl;
  }
  const fit_status_t refit = FitInputHits(earliest_set_aside);
  input_params = input;
  if (refit == kFitSuccess && ChiSquareOfAllHits(hits) < first) return refit;
  return FitInputHits(earliest_set_aside);
}

double DTrackFitterKalmanSIMD::ChiSquareOfAllHits(size_t hits) const {
  return ChiSquareOfAllHits(chisq_, cdchits_used_in_fit.size() + fdchits_used_in_fit.size(), hits);
}

double DTrackFitterKalmanSIMD::ChiSquareOfAllHits(double chisq, size_t used, size_t hits) const {
  const double left_out = hits > used ? static_cast<double>(hits - used) : 0.0;
  return chisq + NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT * left_out;
}

// A fit of the central hits alone leaves every forward point out. By their own probabilities it
// would win over the fit of both chambers whenever that one describes its points a little less
// well than the straws alone are described, and the track would lose the forward chambers' lever
// arm; judged on all the hits, each point left out counting at the cut, it wins only where the
// points do not belong to the straws' track.
bool DTrackFitterKalmanSIMD::CentralAloneDescribesBetter(const std::optional<FitResult>& forward,
                                                         double chisq, size_t cdc_used,
                                                         size_t hits) const {
  if (!forward) return true;
  const size_t forward_used = forward->cdc_used.size() + forward->fdc_used.size();
  return ChiSquareOfAllHits(chisq, cdc_used, hits) <
         ChiSquareOfAllHits(forward->chisq, forward_used, hits);
}

double DTrackFitterKalmanSIMD::NextEarliestHitTime() const {
  double next = 1e6;
  for (unsigned int i = 0; i < my_cdchits.size(); i++) {
    if (i + 1000 != mMinDriftID) next = std::min(next, my_cdchits[i]->tdrift);
  }
  for (unsigned int i = 0; i < my_fdchits.size(); i++) {
    if (i != mMinDriftID) next = std::min(next, my_fdchits[i]->t);
  }
  return next;
}

void DTrackFitterKalmanSIMD::SetAsideEarliestHit() {
  const auto set_aside = [](auto& hits, unsigned int i, auto same_wire) {
    hits[i]->status = late_hit;
    for (unsigned int j : {i - 1, i + 1}) {
      if (j < hits.size() && same_wire(hits[i], hits[j])) hits[j]->status = good_hit;
    }
  };
  if (mMinDriftID >= 1000 && mMinDriftID - 1000 < my_cdchits.size()) {
    set_aside(my_cdchits, mMinDriftID - 1000, OnOneStraw);
  } else if (mMinDriftID < my_fdchits.size()) {
    set_aside(my_fdchits, mMinDriftID, OnOneForwardWire);
  }
  const unsigned int earliest = mMinDriftID;
  const double earliest_time = mMinDriftTime;
  mMinDriftTime = 1e6;
  for (unsigned int i = 0; i < my_cdchits.size(); i++) {
    if (i + 1000 != earliest && my_cdchits[i]->tdrift < mMinDriftTime) {
      mMinDriftTime = my_cdchits[i]->tdrift;
      mMinDriftID = i + 1000;
    }
  }
  for (unsigned int i = 0; i < my_fdchits.size(); i++) {
    if (i != earliest && my_fdchits[i]->t < mMinDriftTime) {
      mMinDriftID = i;
      mMinDriftTime = my_fdchits[i]->t;
    }
  }
  mSetAsideLead = mMinDriftTime - earliest_time;
}

DTrackFitter::fit_status_t DTrackFitterKalmanSIMD::FitInputHits(bool set_aside_earliest) {
  ResetKalmanSIMD();
  mEarliestHitLead = 0.0;
  mSetAsideLead = 0.0;
  if (cdchits.size() + fdchits.size() <= 5) return kFitNotDone;
  MakeHitRecords();
  const unsigned int num_good_cdchits = OrderCDCHits();
  const unsigned int num_good_fdchits = OrderFDCHits();
  FindEarliestHit();
  if (set_aside_earliest) {
    SetAsideEarliestHit();
    if (HitsToDescribe() <= 5) return kFitNotDone;
  }
  if (num_good_cdchits + num_good_fdchits <= 5) return kFitNotDone;

  cdc_updates.assign(my_cdchits.size(), DKalmanUpdate_t());
  fdc_updates.assign(my_fdchits.size(), DKalmanUpdate_t());
  mT0 = kNaN;
  if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) ChooseStartTime();
  SetMassHypothesis(input_params.mass());
  if (DEBUG_LEVEL > 0) PrintFitStart();

  const jerror_t error = KalmanLoop();
  if (error != NOERROR) {
    if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Fit failed with Error = " << error << std::endl;
    return kFitFailed;
  }
  DVector3 mom;
  GetMomentum(mom);
  SetFitParameters(mom);
  SetFitStartTime(mom);
  const DMatrixDSym errMatrix = SetFitErrorMatrices();

  fit_status = kFitSuccess;
  chisq = chisq_;
  Ndof = ndf_;
  if (mom.Mag() < MIN_FIT_P || !KeptMostHits(num_good_cdchits, num_good_fdchits) ||
      !HasPositiveErrors(errMatrix) || !HasFinitePulls()) {
    fit_status = kFitFailed;
    return kFitFailed;
  }
  return kFitSuccess;
}

// A single hit of one chamber makes no record: it cannot be fitted with that chamber's others.
void DTrackFitterKalmanSIMD::MakeHitRecords() {
  if (cdchits.size() > 1) {
    for (const DCDCTrackHit* hit : cdchits)
      AddCDCHit(hit);
  }
  if (fdchits.size() > 1) {
    for (const DFDCPseudo* hit : fdchits)
      AddFDCHit(hit);
  }
}

unsigned int DTrackFitterKalmanSIMD::OrderCDCHits() {
  // Stable: two hits on one straw keep their order, and so their indices, on every library.
  std::stable_sort(my_cdchits.begin(), my_cdchits.end(), DKalmanSIMDCDCHit_cmp);
  return my_cdchits.size() - MarkLateHits(my_cdchits, OnOneStraw);
}

unsigned int DTrackFitterKalmanSIMD::OrderFDCHits() {
  std::sort(my_fdchits.begin(), my_fdchits.end(), DKalmanSIMDFDCHit_cmp);
  return my_fdchits.size() - MarkLateHits(my_fdchits, OnOneForwardWire);
}

// The earliest record is named by its index, central records counting from 1000.
void DTrackFitterKalmanSIMD::FindEarliestHit() {
  for (unsigned int i = 0; i < my_cdchits.size(); i++) {
    if (my_cdchits[i]->tdrift < mMinDriftTime) {
      mMinDriftTime = my_cdchits[i]->tdrift;
      mMinDriftID = i + 1000;
    }
  }
  for (unsigned int i = 0; i < my_fdchits.size(); i++) {
    if (my_fdchits[i]->t < mMinDriftTime) {
      mMinDriftID = i;
      mMinDriftTime = my_fdchits[i]->t;
    }
  }
  mEarliestHitLead = NextEarliestHitTime() - mMinDriftTime;
}

// The mass and the ratios of the electron's mass to it that the energy loss reads, GeV.
void DTrackFitterKalmanSIMD::SetMassHypothesis(double mass) {
  MASS = mass;
  mass2 = MASS * MASS;
  m_ratio = 0.000511 / MASS;
  m_ratio_sq = m_ratio * m_ratio;
  two_m_e = 0.001022;
}

void DTrackFitterKalmanSIMD::PrintFitStart() const {
  KALMAN_DEBUG << "------Starting " << (fit_type == kTimeBased ? "Time-based" : "Wire-based")
               << " Fit with " << my_fdchits.size() << " FDC hits and " << my_cdchits.size()
               << " CDC hits.-------" << std::endl;
  if (fit_type == kTimeBased) {
    KALMAN_DEBUG << " Using t0=" << mT0 << " from DET=" << input_params.t0_detector() << std::endl;
  }
}

void DTrackFitterKalmanSIMD::SetFitParameters(const DVector3& mom) {
  fit_params.setPosition(DVector3(x_, y_, z_));
  fit_params.setMomentum(mom);
  fit_params.setCharge(GetCharge());
  fit_params.setMass(MASS);
  if (DEBUG_LEVEL > 0) {
    KALMAN_DEBUG << "----- Pass: " << (fit_type == kTimeBased ? "Time-based ---" : "Wire-based ---")
                 << " Mass: " << MASS << " p=" << mom.Mag()
                 << " theta=" << 90.0 - kRadToDeg * std::atan(tanl_) << " vertex=(" << x_ << ","
                 << y_ << "," << z_ << ")"
                 << " chi2=" << chisq_ << std::endl;
  }
}

// The start time the hits measured again, or else the one the fit used.
void DTrackFitterKalmanSIMD::SetFitStartTime(const DVector3& mom) {
  double t0 = 0.0;
  latest_start_time =
      fit_type == kTimeBased ? mLatestStartTime : std::numeric_limits<double>::infinity();
  if (mInvVarT0 > 0.0) {
    t0 = mT0Average;
    fit_params.setT0(mT0Average, 1.0 / std::sqrt(mInvVarT0),
                     my_fdchits.empty() ? SYS_CDC : SYS_FDC);
  } else if (fit_type == kTimeBased) {
    // No hit measured the start time again (the earliest hit's estimate belongs to wire-based
    // fits alone): the one the fit used stands. A chambers' time that came after the earliest
    // hit gave way to that hit's time, which the hit's flight still leaves too late: none is
    // later than the hits allow.
    const DetectorSystem_t detector = input_params.t0_detector();
    t0 = detector == SYS_CDC || detector == SYS_FDC ? std::min(mT0, mLatestStartTime) : mT0;
    fit_params.setT0(t0, std::sqrt(mVarT0), detector);
  } else {
    t0 = mT0MinimumDriftTime;
    fit_params.setT0(mT0MinimumDriftTime, 4.0, mT0Detector);
  }
  if (DEBUG_HISTS) {
    const double p = mom.Mag();
    const double theta = mom.Theta() * 180.0 / 3.141592653589793;
    if (fit_type == kTimeBased) {
      fdc_t0_timebased->Fill(p, t0);
      fdc_t0_timebased_vs_theta->Fill(theta, t0);
    } else {
      fdc_t0->Fill(p, t0);
      fdc_t0_vs_theta->Fill(theta, t0);
    }
  }
}

// The reported state and its errors in the parametrisation of the reported fit: forward when
// its forward covariance is asked for and kept, central otherwise. The 5x5 matrix is returned
// (zero when no fit left one).
DMatrixDSym DTrackFitterKalmanSIMD::SetFitErrorMatrices() {
  DMatrixDSym errMatrix(5);
  auto copy_rows = [&errMatrix](const std::vector<std::vector<double>>& rows) {
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++)
        errMatrix(i, j) = rows[i][j];
    }
  };
  if (FORWARD_PARMS_COV && fcov.size() >= 5) {
    fit_params.setForwardParmFlag(true);
    copy_rows(fcov);
    fit_params.setTrackingStateVector(x_, y_, tx_, ty_, q_over_p_);
    fit_params.setErrorMatrix(Get7x7ErrorMatrixForward(errMatrix));
  } else if (cov.size() >= 5) {
    fit_params.setForwardParmFlag(false);
    copy_rows(cov);
    fit_params.setTrackingStateVector(q_over_pt_, phi_, tanl_, D_, z_);
    fit_params.setErrorMatrix(Get7x7ErrorMatrix(errMatrix));
  }
  fit_params.setTrackingErrorMatrix(errMatrix);
  return errMatrix;
}

// A fit that has left out more than half of the good hits of the chambers it fitted has
// followed some other track than the one its hits describe, from a start too far off to settle:
// the hits it dropped, not the ones it kept, are the track.
bool DTrackFitterKalmanSIMD::KeptMostHits(unsigned int num_good_cdchits,
                                          unsigned int num_good_fdchits) const {
  const size_t used_cdc = cdchits_used_in_fit.size(), used_fdc = fdchits_used_in_fit.size();
  const size_t available =
      (used_cdc > 0 ? num_good_cdchits : 0) + (used_fdc > 0 ? num_good_fdchits : 0);
  return 2 * (used_cdc + used_fdc) >= available;
}

// A smoother that leaves a hit's residual a variance that is not positive has broken down, and
// the fit's errors are not to be trusted either.
bool DTrackFitterKalmanSIMD::HasFinitePulls() const {
  for (const pull_t& pull : pulls) {
    if (!std::isfinite(pull.err)) return false;
  }
  return true;
}

bool DTrackFitterKalmanSIMD::HasPositiveErrors(const DMatrixDSym& errors) {
  for (int i = 0; i < errors.GetNrows(); i++) {
    if (!(errors(i, i) > 0.0) || !std::isfinite(errors(i, i))) return false;
  }
  return true;
}

double DTrackFitterKalmanSIMD::ChiSq(fit_type_t, DReferenceTrajectory*, double* chisq_ptr,
                                     int* dof_ptr, std::vector<pull_t>* pulls_ptr) {
  if (chisq_ptr) *chisq_ptr = chisq_;
  if (dof_ptr) *dof_ptr = static_cast<int>(ndf_);
  if (pulls_ptr) *pulls_ptr = pulls;
  return chisq_ / static_cast<double>(ndf_);
}

jerror_t DTrackFitterKalmanSIMD::SetSeed(double q, DVector3 pos, DVector3 mom) {
  if (!std::isfinite(pos.Mag()) || !std::isfinite(mom.Mag())) {
    KALMAN_DEBUG << "Invalid seed data." << std::endl;
    return UNRECOVERABLE_ERROR;
  }
  if (mom.Mag() < MIN_FIT_P) {
    mom.SetMag(MIN_FIT_P);
  } else if (MASS > 0.9 && mom.Mag() < 0.3) {
    mom.SetMag(0.3);
  }
  if (mom.Mag() > 12.0) mom.SetMag(12.0);
  x_ = pos.x();
  y_ = pos.y();
  z_ = pos.z();
  tx_ = mom.x() / mom.z();
  ty_ = mom.y() / mom.z();
  q_over_p_ = q / mom.Mag();
  phi_ = mom.Phi();
  tanl_ = std::tan(M_PI_2 - mom.Theta());
  q_over_pt_ = q / mom.Perp();
  return NOERROR;
}

DTrackFitterKalmanSIMD::FitResult DTrackFitterKalmanSIMD::SaveResult() const {
  FitResult r;
  r.x = x_;
  r.y = y_;
  r.z = z_;
  r.tx = tx_;
  r.ty = ty_;
  r.q_over_p = q_over_p_;
  r.phi = phi_;
  r.tanl = tanl_;
  r.q_over_pt = q_over_pt_;
  r.D = D_;
  r.chisq = chisq_;
  r.ndf = ndf_;
  r.cov = cov;
  r.fcov = fcov;
  r.pulls = pulls;
  r.measured_end = measured_end;
  r.cdc_used = cdchits_used_in_fit;
  r.fdc_used = fdchits_used_in_fit;
  r.t0_average = mT0Average;
  r.inv_var_t0 = mInvVarT0;
  r.t0_detector = mT0Detector;
  r.t0_minimum_drift_time = mT0MinimumDriftTime;
  r.latest_start_time = mLatestStartTime;
  return r;
}

void DTrackFitterKalmanSIMD::RestoreResult(const FitResult& r) {
  x_ = r.x;
  y_ = r.y;
  z_ = r.z;
  tx_ = r.tx;
  ty_ = r.ty;
  q_over_p_ = r.q_over_p;
  phi_ = r.phi;
  tanl_ = r.tanl;
  q_over_pt_ = r.q_over_pt;
  D_ = r.D;
  chisq_ = r.chisq;
  ndf_ = r.ndf;
  cov = r.cov;
  fcov = r.fcov;
  pulls = r.pulls;
  measured_end = r.measured_end;
  cdchits_used_in_fit = r.cdc_used;
  fdchits_used_in_fit = r.fdc_used;
  mT0Average = r.t0_average;
  mInvVarT0 = r.inv_var_t0;
  mT0Detector = r.t0_detector;
  mT0MinimumDriftTime = r.t0_minimum_drift_time;
  mLatestStartTime = r.latest_start_time;
}

// Two fits of one set of central hits are judged on the whole set: a hit that a fit left out
// lies at least the outlier cut from it, and counts with that chi-square,
//   chi2_all = chi2 + NUM_CDC_SIGMA_CUT^2 (hits - hits used).
// Compared by their own probabilities, a fit that drops the hits it cannot describe would win
// over one that describes them all only a little less well.
double DTrackFitterKalmanSIMD::ChiSquareOfAllCDCHits(double chisq, size_t used) const {
  size_t hits = 0;
  for (const DKalmanSIMDCDCHit_t* hit : my_cdchits)
    hits += hit->status != late_hit;
  const double left_out = hits > used ? static_cast<double>(hits - used) : 0.0;
  return chisq + NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT * left_out;
}

// The bounds of a seed's momentum, GeV/c: a heavy hypothesis below 0.3 GeV/c, a light one
// below 0.08 GeV/c, or any above 12 GeV/c is taken at that bound.
double DTrackFitterKalmanSIMD::ClampedSeedMomentum(double p) const {
  if (MASS > 0.9 && p < 0.3) return 0.3;
  if (MASS < 0.9 && p < 0.08) return 0.08;
  if (p > 12.0) return 12.0;
  return p;
}

// A candidate states its momentum where its first hit lies, inside the chamber, after the loss
// in the target and the walls in front of it. Swum back to the beam line, that momentum gains
// the loss; the bounds of the seed hold for the momentum at the beam line, where the fit quotes
// it. Bounding it before the swim would lift a slow heavy track's seed, already at the bound
// inside the chamber, by the whole loss in front of it.
void DTrackFitterKalmanSIMD::SwimCentralSeedToBeamLine(const DVector3& momentum, KalmanVector2& xy,
                                                       DMatrix5x1& S) {
  S(state_q_over_pt) = input_params.charge() / momentum.Perp();
  ExtrapolateToVertex(xy, S);
  const double cos_lambda = std::cos(std::atan(S(state_tanl)));
  const double p = 1.0 / (std::fabs(S(state_q_over_pt)) * cos_lambda);
  const double bounded = ClampedSeedMomentum(p);
  if (bounded != p) S(state_q_over_pt) = input_params.charge() / (bounded * cos_lambda);
}

jerror_t DTrackFitterKalmanSIMD::KalmanLoop() {
  chisq_ = 1e16;
  KalmanSeed seed;
  if (!SeedFromInput(seed)) return UNRECOVERABLE_ERROR;

  // Each fit iteration that succeeds leaves a whole result. A probable fit of both chambers is
  // reported; a less probable one gives way to a fit of the central hits alone only where that
  // describes all the hits better (CentralAloneDescribesBetter).
  const bool enough_cdc = my_cdchits.size() > 5;
  std::optional<FitResult> forward;
  double fdc_prob = 0.0;
  if (!my_fdchits.empty() && std::isfinite(seed.tx) && std::isfinite(seed.ty)) {
    if (FitForwardSeed(seed) != FIT_SUCCEEDED) {
      if (!enough_cdc) return UNRECOVERABLE_ERROR;
    } else {
      if (!enough_cdc) return ndf_ != 0 ? NOERROR : UNRECOVERABLE_ERROR;
      fdc_prob = TMath::Prob(chisq_, ndf_);
      if (fdc_prob > kGoodFitProbability) return NOERROR;
      forward = SaveResult();
    }
  } else if (!enough_cdc) {
    return ndf_ != 0 ? NOERROR : UNRECOVERABLE_ERROR;
  }

  // Steep tracks: the central hits in forward parameters. A result that the central fit may
  // yet replace takes its pulls, on its own update records, only when it is reported.
  std::optional<FitResult> forward_cdc;
  std::vector<DKalmanUpdate_t> forward_cdc_updates;
  const size_t hits = HitsToDescribe();
  if (THETA_CUT > seed.theta_deg && FitForwardCDCSeed(seed) == FIT_SUCCEEDED) {
    fdchits_used_in_fit.clear();
    const double forward_prob = TMath::Prob(chisq_, ndf_);
    if (!CentralAloneDescribesBetter(forward, chisq_, cdchits_used_in_fit.size(), hits)) {
      RestoreResult(*forward);
      return NOERROR;
    }
    // A track seen by the central chamber alone is also fitted in central parameters, whose
    // natural variable it is: the forward-CDC fit may settle on a subset of the hits that a
    // fit of the whole set would take, and of the two the one that describes the whole set
    // better is reported.
    if (forward_prob > kGoodFitProbability && !my_fdchits.empty()) {
      ForwardCDCPulls();
      return NOERROR;
    }
    forward_cdc = SaveResult();
    forward_cdc_updates = cdc_updates;
  }

  // Beside a forward-CDC result the central fit's smoothing, for its pulls and start time, waits
  // for the choice between the two: it is lost when the forward-CDC result is reported.
  central_result_waits_ = forward_cdc.has_value();
  const kalman_error_t central = FitCentralSeed(seed);
  central_result_waits_ = false;
  if (central == FIT_SUCCEEDED) {
    if (forward_cdc && ChiSquareOfAllCDCHits(forward_cdc->chisq, forward_cdc->cdc_used.size()) <
                           ChiSquareOfAllCDCHits(chisq_, cdchits_used_in_fit.size())) {
      ReportForwardCDCResult(*forward_cdc, forward_cdc_updates);
    } else if (!CentralAloneDescribesBetter(forward, chisq_, cdchits_used_in_fit.size(), hits)) {
      RestoreResult(*forward);
      return NOERROR;
    } else if (forward_cdc) {
      FinishCentralResult(kept_central_);
    }
    fdchits_used_in_fit.clear();
    return NOERROR;
  }
  if (forward_cdc) {
    ReportForwardCDCResult(*forward_cdc, forward_cdc_updates);
    return NOERROR;
  }
  if (forward) {
    RestoreResult(*forward);
    return NOERROR;
  }
  return UNRECOVERABLE_ERROR;
}

// The seed starts each fit iteration at the input's state, its momentum within the seed's
// bounds; false for a position or momentum that is not finite.
bool DTrackFitterKalmanSIMD::SeedFromInput(KalmanSeed& seed) {
  const DVector3& input_mom = input_params.momentum();
  seed.theta_deg = input_mom.Theta() * kRadToDeg;
  seed.tanl = std::tan(M_PI_2 - input_mom.Theta());
  seed.phi = input_mom.Phi();
  tanl_ = seed.tanl;
  phi_ = seed.phi;
  // (dp/p)^2 = (dpt/pt)^2 + (sigma_lambda tan(lambda))^2
  seed.dp_over_p_sq =
      kSeedDptOverPt * kSeedDptOverPt + kSeedAngleError * kSeedAngleError * seed.tanl * seed.tanl;
  const double q = input_params.charge();

  DVector3 pvec = input_mom;
  double p_mag = pvec.Mag();
  const double clamped_p = ClampedSeedMomentum(p_mag);
  if (clamped_p != p_mag) {
    pvec.SetMag(clamped_p);
    p_mag = clamped_p;
  }
  seed.q_over_p = q / p_mag;
  seed.q_over_pt = q / pvec.Perp();
  q_over_p_ = seed.q_over_p;
  q_over_pt_ = seed.q_over_pt;
  seed.x = input_params.position().x();
  seed.y = input_params.position().y();
  seed.z = input_params.position().z();
  x_ = seed.x;
  y_ = seed.y;
  z_ = seed.z;
  if (!std::isfinite(seed.x) || !std::isfinite(seed.y) || !std::isfinite(seed.q_over_p)) {
    if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Invalid input parameters!" << std::endl;
    return false;
  }
  seed.tx = pvec.x() / pvec.z();
  seed.ty = pvec.y() / pvec.z();
  tx_ = seed.tx;
  ty_ = seed.ty;
  return true;
}

// A slope tx = tan(theta) cos(phi) moves by sigma_theta / cos^2(theta) = sigma_theta
// (1 + tx^2 + ty^2) for an error sigma_theta in the polar angle; below kFixedSlopeErrorDeg the
// forward seed takes a fixed variance instead.
kalman_error_t DTrackFitterKalmanSIMD::FitForwardSeed(const KalmanSeed& seed) {
  if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Using forward parameterization." << std::endl;
  DMatrix5x1 S0(seed.x, seed.y, seed.tx, seed.ty, seed.q_over_p);
  const double slope_var =
      seed.theta_deg > kFixedSlopeErrorDeg ? ForwardSlopeVariance(seed) : kSmallAngleSlopeVariance;
  const DMatrix5x5 C0 = ForwardSeedCovariance(seed, slope_var);
  if (fit_type == kWireBased) ExtrapolateToVertex(S0);
  return ForwardFit(S0, C0);
}

// A failed fit that kept a pass still reports that pass's pulls.
kalman_error_t DTrackFitterKalmanSIMD::FitForwardCDCSeed(const KalmanSeed& seed) {
  if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Using forward parameterization." << std::endl;
  mStepSizeS = CentralStepSize(seed);
  x_ = seed.x;
  y_ = seed.y;
  tx_ = seed.tx;
  ty_ = seed.ty;
  q_over_p_ = seed.q_over_p;
  z_ = seed.z;
  DMatrix5x1 S0(seed.x, seed.y, seed.tx, seed.ty, seed.q_over_p);
  const DMatrix5x5 C0 = ForwardSeedCovariance(seed, ForwardSlopeVariance(seed));
  if (fit_type == kWireBased) ExtrapolateToVertex(S0);
  bool iterated = false;
  const kalman_error_t error = ForwardCDCFitWithoutPulls(S0, C0, iterated);
  if (iterated && error != FIT_SUCCEEDED) ForwardCDCPulls();
  return error;
}

kalman_error_t DTrackFitterKalmanSIMD::FitCentralSeed(const KalmanSeed& seed) {
  if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Using central parameterization." << std::endl;
  mStepSizeS = CentralStepSize(seed);
  DMatrix5x1 S0(seed.q_over_pt, seed.phi, seed.tanl, 0.0, seed.z);
  q_over_pt_ = seed.q_over_pt;
  phi_ = seed.phi;
  tanl_ = seed.tanl;
  D_ = 0.0;
  z_ = seed.z;
  x_ = seed.x;
  y_ = seed.y;
  // tan(lambda) moves by sigma_lambda / cos^2(lambda) = sigma_lambda (1 + tan^2(lambda)).
  DMatrix5x5 C0;
  C0(state_q_over_pt, state_q_over_pt) =
      seed.q_over_pt * seed.q_over_pt * kSeedDptOverPt * kSeedDptOverPt;
  C0(state_phi, state_phi) = kSeedPhiVariance;
  C0(state_tanl, state_tanl) = (1.0 + seed.tanl * seed.tanl) * (1.0 + seed.tanl * seed.tanl) *
                               kSeedAngleError * kSeedAngleError;
  C0(state_D, state_D) = kSeedDVariance;
  C0(state_z, state_z) = kSeedZVariance;
  KalmanVector2 xy(seed.x, seed.y);
  if (fit_type == kWireBased) SwimCentralSeedToBeamLine(input_params.momentum(), xy, S0);
  return CentralFit(xy, S0, C0);
}

// The path of a reference step of the central hits, cm: over it the seed's circle in the field
// at its start turns by at most kTurnPerCentralStep, between mCentralStepSize for the tighter
// circles (transverse momenta below 0.3 GeV/c in 2 T) and kLongestCentralStep. The material of
// each cell a step crosses is summed piece by piece, and each straw's closest approach is found
// on the track from the step's end, so that a stiff track's fit does not need the short steps
// that a curling one's turn back and energy loss do.
double DTrackFitterKalmanSIMD::CentralStepSize(const KalmanSeed& seed) const {
  const double Bz = bfield ? std::fabs(bfield->GetBz(seed.x, seed.y, seed.z)) : 0.0;
  if (!(Bz > 0.0) || !(std::fabs(seed.q_over_pt) > 0.0)) return kLongestCentralStep;
  const double radius = 1.0 / (std::fabs(seed.q_over_pt) * k_pt_per_tesla_cm * Bz);
  return std::clamp(kTurnPerCentralStep * radius, mCentralStepSize, kLongestCentralStep);
}

double DTrackFitterKalmanSIMD::ForwardSlopeVariance(const KalmanSeed& seed) {
  const double slope = kSeedAngleError * (1.0 + seed.tx * seed.tx + seed.ty * seed.ty);
  return slope * slope;
}

DMatrix5x5 DTrackFitterKalmanSIMD::ForwardSeedCovariance(const KalmanSeed& seed, double slope_var) {
  DMatrix5x5 C0;
  C0(state_x, state_x) = C0(state_y, state_y) = kSeedXYVariance;
  C0(state_tx, state_tx) = C0(state_ty, state_ty) = slope_var;
  C0(state_q_over_p, state_q_over_p) = seed.dp_over_p_sq * seed.q_over_p * seed.q_over_p;
  return C0;
}

void DTrackFitterKalmanSIMD::ReportForwardCDCResult(const FitResult& result,
                                                    std::vector<DKalmanUpdate_t>& updates) {
  RestoreResult(result);
  cdc_updates.swap(updates);
  ForwardCDCPulls();
  cdc_updates.swap(updates);
}
