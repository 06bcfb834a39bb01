#include <CDC/DCDCTrackHit.h>
#include <DCoordinateSystem.h>
#include <FDC/DFDCPseudo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <TRACKING/fitting/DTrackHitSelectorTHROWN.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <algorithm>
#include <cmath>

namespace {

/// Drift velocity turning a drift time into the distance compared with the truth, cm/ns.
constexpr double kDriftVelocity = 0.0055;
/// Widths of the momentum match: relative pt, and theta and phi in mrad.
constexpr double kSigmaPtOverPt = 0.04;
constexpr double kSigmaAngleMrad = 20.0;
constexpr double kMaxMatchChisq = 1.0e8;
/// A truth hit explains a wire hit within these distances, cm.
constexpr double kMaxDriftResidual = 0.3;
constexpr double kMaxBeyondWireEnd = 4.0;
/// A wire inclined by more than this to the z axis is a forward-chamber wire, degrees.
constexpr double kForwardWireAngle = 10.0;
constexpr double kDegPerRad = 57.3;

/// The hits of `hits_in` that the generated track `track` made, in input order.
template <class Hit, class DriftTime>
void SelectTruthHits(mota::JEventLoop* loop, int track, const std::vector<const Hit*>& in,
                     std::vector<const Hit*>& out, DriftTime drift_time) {
  if (track <= 0) return;
  std::vector<const DMCTrackHit*> mctrackhits;
  if (loop) loop->Get(mctrackhits);
  for (const Hit* hit : in) {
    const double rdrift = kDriftVelocity * drift_time(*hit);
    if (DTrackHitSelectorTHROWN::GetMCTrackHit(hit->wire, rdrift, mctrackhits, track))
      out.push_back(hit);
  }
}

}  // namespace

DTrackHitSelectorTHROWN::DTrackHitSelectorTHROWN(mota::JEventLoop* event_loop)
    : DTrackHitSelector(event_loop) {
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIT:HS_DEBUG_LEVEL", HS_DEBUG_LEVEL);
}

DTrackHitSelectorTHROWN::~DTrackHitSelectorTHROWN() = default;

void DTrackHitSelectorTHROWN::GetCDCHits(fit_type_t, const DReferenceTrajectory* rt,
                                         const std::vector<const DCDCTrackHit*>& cdchits_in,
                                         std::vector<const DCDCTrackHit*>& cdchits_out, int) const {
  SelectTruthHits(loop, FindTrackNumber(rt), cdchits_in, cdchits_out,
                  [](const DCDCTrackHit& hit) { return hit.tdrift; });
}

void DTrackHitSelectorTHROWN::GetFDCHits(fit_type_t, const DReferenceTrajectory* rt,
                                         const std::vector<const DFDCPseudo*>& fdchits_in,
                                         std::vector<const DFDCPseudo*>& fdchits_out, int) const {
  SelectTruthHits(loop, FindTrackNumber(rt), fdchits_in, fdchits_out,
                  [](const DFDCPseudo& hit) { return hit.time; });
}

int DTrackHitSelectorTHROWN::FindTrackNumber(const DReferenceTrajectory* rt) const {
  if (!rt || rt->Nswim_steps < 1) return 0;
  const DVector3 p = rt->swim_steps[0].mom;
  if (p.Mag() < 1e-9) return 0;

  std::vector<const DMCThrown*> throwns;
  if (loop) loop->Get(throwns);
  int best_id = 0;
  double best_chisq = kMaxMatchChisq;
  for (const DMCThrown* thrown : throwns) {
    const DVector3 m = thrown->momentum();
    const double cos_phi = std::clamp(p.Dot(m) / (p.Mag() * m.Mag()), -1.0, 1.0);
    const double delta_pt = (p.Perp() - m.Perp()) / m.Perp();
    const double delta_theta = (p.Theta() - m.Theta()) * 1000.0;
    const double delta_phi = std::acos(cos_phi) * 1000.0;
    const double chisq = std::pow(delta_pt / kSigmaPtOverPt, 2) +
                         std::pow(delta_theta / kSigmaAngleMrad, 2) +
                         std::pow(delta_phi / kSigmaAngleMrad, 2);
    if (chisq < best_chisq) {
      best_chisq = chisq;
      best_id = thrown->myid;
    }
  }
  return best_id;
}

const DMCTrackHit* DTrackHitSelectorTHROWN::GetMCTrackHit(
    const DCoordinateSystem* wire, double rdrift, std::vector<const DMCTrackHit*>& mctrackhits,
    int trackno_filter) {
  const double wire_angle = std::acos(wire->udir.Z()) * kDegPerRad;
  const DetectorSystem_t system = wire_angle > kForwardWireAngle ? SYS_FDC : SYS_CDC;

  const DMCTrackHit* best = nullptr;
  double best_resi = 1.0e6;
  for (const DMCTrackHit* mchit : mctrackhits) {
    if (mchit->system != system) continue;
    if (trackno_filter > 0 && (mchit->track != trackno_filter || !mchit->primary)) continue;
    const DVector3 truth(mchit->r * std::cos(mchit->phi), mchit->r * std::sin(mchit->phi),
                         mchit->z);
    const double u = wire->udir.Dot(truth - wire->origin);
    const DVector3 on_wire = wire->origin + u * wire->udir;
    const double resi = rdrift - (truth - on_wire).Mag();
    if (std::fabs(resi) >= kMaxDriftResidual) continue;
    if (std::fabs(u) - wire->L / 2.0 >= kMaxBeyondWireEnd) continue;
    if (std::fabs(resi) < std::fabs(best_resi)) {
      best_resi = resi;
      best = mchit;
    }
  }
  return best;
}
