#include <CDC/DCDCTrackHit.h>
#include <DCoordinateSystem.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackHitSelector.h>
#include <TRACKING/swimming/DEnergyLoss.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

/// Path length limits of the swims of this file, cm.
constexpr double kMirrorSwimLength = 2000.0;
constexpr double kELossSwimLength = 1000.0;
/// How closely the momentum carried to another mass arrives with the measured one, GeV/c, and
/// the most swims of each stage of its search.
constexpr double kMomentumTolerance = 1e-5;
constexpr int kMaxIterations = 30;

}  // namespace

DTrackFitter::DTrackFitter(mota::JEventLoop* loop) : loop(loop) {
  const unsigned int run = loop ? static_cast<unsigned int>(loop->GetJEvent().GetRunNumber()) : 0;
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIT:CORRECT_FOR_ELOSS", CORRECT_FOR_ELOSS);

  auto* dapp = loop ? dynamic_cast<DApplication*>(loop->GetJApplication()) : nullptr;
  if (!dapp) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Cannot get DApplication from JEventLoop! (are you using a JApplication based "
                 "program?)"
              << std::endl;
    return;
  }
  bfield = dapp->GetBfield(run);
  lorentz_def = dapp->GetLorentzDeflections(run);
  geom = dapp->GetDGeometry(run);
  RootGeom = nullptr;
  MATERIAL_MAP_MODEL = "DGeometry";
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIT:MATERIAL_MAP_MODEL", MATERIAL_MAP_MODEL);
  if (MATERIAL_MAP_MODEL == "DRootGeom") RootGeom = dapp->GetRootGeom(run);
}

DTrackFitter::~DTrackFitter() = default;

void DTrackFitter::Reset() {
  fit_type = kWireBased;
  Ndof = 0;
  fit_status = kFitNotDone;
  chisq = 1.0e6;
  latest_start_time = std::numeric_limits<double>::infinity();
  measured_end = {};
  cdchits.clear();
  fdchits.clear();
  cdchits_used_in_fit.clear();
  fdchits_used_in_fit.clear();
}

void DTrackFitter::AddHit(const DCDCTrackHit* cdchit) {
  cdchits.push_back(cdchit);
  fit_status = kFitNotDone;
}

void DTrackFitter::AddHit(const DFDCPseudo* fdchit) {
  fdchits.push_back(fdchit);
  fit_status = kFitNotDone;
}

void DTrackFitter::AddHits(std::vector<const DCDCTrackHit*> hits) {
  cdchits.insert(cdchits.end(), hits.begin(), hits.end());
  fit_status = kFitNotDone;
}

void DTrackFitter::AddHits(std::vector<const DFDCPseudo*> hits) {
  fdchits.insert(fdchits.end(), hits.begin(), hits.end());
  fit_status = kFitNotDone;
}

DTrackFitter::fit_status_t DTrackFitter::FitTrack(const DKinematicData& starting_params) {
  input_params = starting_params;
  return FitTrack();
}

DTrackFitter::fit_status_t DTrackFitter::FitTrack(const DVector3& pos, const DVector3& mom,
                                                  double q, double mass, double t0,
                                                  DetectorSystem_t t0_det) {
  input_params.setPosition(pos);
  input_params.setMomentum(mom);
  input_params.setCharge(q);
  input_params.setMass(mass);
  input_params.setT0(t0, 0.0, t0_det);
  return FitTrack();
}

DTrackFitter::fit_status_t DTrackFitter::FindHitsAndFitTrack(const DKinematicData& starting_params,
                                                             const DReferenceTrajectory* rt,
                                                             mota::JEventLoop* event_loop,
                                                             double mass, int N, double t0,
                                                             DetectorSystem_t t0_det) {
  const fit_type_t kept_fit_type = fit_type;
  Reset();
  fit_type = kept_fit_type;

  if (mass < 0.0) mass = starting_params.mass();
  const DVector3 pos = starting_params.position();
  DVector3 mom = starting_params.momentum();
  double q = starting_params.charge();

  std::vector<const DTrackHitSelector*> hitselectors;
  event_loop->Get(hitselectors);
  if (hitselectors.empty()) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Unable to get a DTrackHitSelector object! NO Charged track fitting will be done!"
              << std::endl;
    fit_status = kFitNotDone;
    return kFitNotDone;
  }
  const DTrackHitSelector* hitselector = hitselectors[0];

  std::vector<const DCDCTrackHit*> event_cdc_hits;
  std::vector<const DFDCPseudo*> event_fdc_hits;
  event_loop->Get(event_cdc_hits);
  event_loop->Get(event_fdc_hits);

  // The selector is told how precise the trajectory is: a time-based fit starts from a
  // wire-based track, a wire-based fit from a candidate.
  const DTrackHitSelector::fit_type_t input_type =
      fit_type == kTimeBased ? DTrackHitSelector::kWireBased : DTrackHitSelector::kHelical;
  hitselector->GetAllHits(input_type, rt, event_cdc_hits, event_fdc_hits, this, N);

  if (cdchits.empty() && fdchits.empty()) {
    // The candidate may have the wrong charge: try the track mirrored through its start point.
    DReferenceTrajectory mirrored(*rt);
    DVector3 mirrored_mom = mom;
    mirrored_mom.SetPhi(mom.Phi() + M_PI);
    const double mirrored_q = -q;
    mirrored.Swim(pos, mirrored_mom, mirrored_q, nullptr, kMirrorSwimLength, nullptr);
    if (mirrored.Nswim_steps < 1) {
      fit_status = kFitFailed;
      return kFitFailed;
    }
    hitselector->GetAllHits(input_type, &mirrored, event_cdc_hits, event_fdc_hits, this, N);
    if (cdchits.empty() && fdchits.empty()) {
      fit_status = kFitNotDone;
      return kFitNotDone;
    }
    mom = mirrored_mom;
    q = mirrored_q;
  }

  fit_params.setMass(mass);
  fit_status = FitTrack(pos, mom, q, mass, t0, t0_det);
  return fit_status;
}

const DCoordinateSystem* DTrackFitter::MiddleHitWire(const DKinematicData& track) {
  std::vector<const DCDCTrackHit*> associated_cdc;
  track.Get(associated_cdc, "", 1000000);
  if (!associated_cdc.empty()) {
    std::sort(associated_cdc.begin(), associated_cdc.end(), CDCSortByRincreasing);
    return associated_cdc[associated_cdc.size() / 2]->wire;
  }
  std::vector<const DFDCPseudo*> associated_fdc;
  track.Get(associated_fdc, "", 1000000);
  if (!associated_fdc.empty()) {
    std::sort(associated_fdc.begin(), associated_fdc.end(), FDCSortByZincreasing);
    return associated_fdc[associated_fdc.size() / 2]->wire;
  }
  return nullptr;
}

jerror_t DTrackFitter::CorrectForELoss(const DKinematicData& starting_params,
                                       DReferenceTrajectory* rt, DVector3& pos, DVector3& mom,
                                       double mass) {
  const DCoordinateSystem* wire = MiddleHitWire(starting_params);
  if (!wire) return RESOURCE_UNAVAILABLE;

  // Out to the hit without energy loss, so that the momentum there is the measured one.
  rt->SetDGeometry(geom);
  rt->SetMass(0.0);
  rt->FastSwim(starting_params.position(), starting_params.momentum(), pos, mom,
               starting_params.charge(), kELossSwimLength, wire);

  // Back to the beam line with the hypothesis' mass, gaining the energy lost on the way out.
  DCoordinateSystem target;
  target.origin.SetXYZ(0.0, 0.0, 65.0);
  target.sdir.SetXYZ(1.0, 0.0, 0.0);
  target.tdir.SetXYZ(0.0, 1.0, 0.0);
  target.udir.SetXYZ(0.0, 0.0, 1.0);
  target.L = 30.0;
  rt->SetMass(mass);
  rt->SetPLossDirection(DReferenceTrajectory::kBackward);
  const DVector3 pos_at_hit = pos;
  const DVector3 mom_at_hit = mom;
  rt->FastSwim(pos_at_hit, -mom_at_hit, pos, mom, -starting_params.charge(), kELossSwimLength,
               &target);
  rt->SetPLossDirection(DReferenceTrajectory::kForward);
  mom = -mom;
  return NOERROR;
}

// The momentum with which a particle of mass m started at the state's position along its
// direction arrives at the wire, f(p), grows with p and never exceeds it: the root of
// f(p) = p_arrival lies at or above p_arrival, and above the Bragg peak by at most the loss at
// p_arrival (the bracket is widened should it not hold). The root is found by regula falsi in
// the bracket (the Illinois variant, which keeps it from closing on one side only).
double DTrackFitter::MomentumForMass(const DKinematicData& state, double state_mass,
                                     DReferenceTrajectory* rt, double mass) {
  const double p_state = state.momentum().Mag();
  const DCoordinateSystem* wire = MiddleHitWire(state);
  if (!CORRECT_FOR_ELOSS || !wire || !(p_state > 0.0) || !std::isfinite(p_state) || !(mass > 0.0))
    return p_state;
  const DVector3 direction = state.momentum().Unit();
  rt->SetDGeometry(geom);
  rt->SetPLossDirection(DReferenceTrajectory::kForward);
  // A track that comes to rest on the way arrives with nothing.
  const auto arrival = [&](double m, double p) {
    rt->SetMass(m);
    DVector3 pos = state.position(), mom = p * direction;
    rt->FastSwim(state.position(), p * direction, pos, mom, state.charge(), kELossSwimLength, wire);
    return rt->GetRangedOut() ? 0.0 : mom.Mag();
  };
  // A state that does not reach its own hits with its own mass measures nothing to carry.
  const double p_arrival = state_mass > 0.0 ? arrival(state_mass, p_state) : p_state;
  if (!(p_arrival > 0.0)) return p_state;

  double lo = p_arrival, f_lo = arrival(mass, lo) - p_arrival;
  if (!(f_lo < -kMomentumTolerance)) return p_arrival;  // nothing to lose on the way
  double hi = lo - f_lo, f_hi = arrival(mass, hi) - p_arrival;
  for (int widen = 0; f_hi < 0.0 && widen < kMaxIterations; ++widen) {
    lo = hi;
    f_lo = f_hi;
    hi += p_arrival;
    f_hi = arrival(mass, hi) - p_arrival;
  }
  if (f_hi < 0.0) return p_state;
  int side = 0;
  double p = hi;
  for (int i = 0; i < kMaxIterations; ++i) {
    p = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
    const double f = arrival(mass, p) - p_arrival;
    if (std::fabs(f) < kMomentumTolerance) break;
    if (f < 0.0) {
      lo = p;
      f_lo = f;
      if (side == -1) f_hi *= 0.5;
      side = -1;
    } else {
      hi = p;
      f_hi = f;
      if (side == +1) f_lo *= 0.5;
      side = +1;
    }
  }
  return std::isfinite(p) ? p : p_state;
}

double DTrackFitter::CalcDensityEffect(double betagamma, double rho_Z_over_A, double LnI) const {
  return SternheimerDensityEffect(betagamma, rho_Z_over_A, LnI);
}

double DTrackFitter::CalcDensityEffect(double p, double mass, double rho_Z_over_A,
                                       double LnI) const {
  return CalcDensityEffect(p / mass, rho_Z_over_A, LnI);
}

double DTrackFitter::CalcDensityEffect(double p, double mass, double density, double Z_over_A,
                                       double I) const {
  return CalcDensityEffect(p, mass, density * Z_over_A, std::log(I));
}
