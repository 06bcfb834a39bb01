#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/fitting/DTrackHitSelectorALT1.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <TRACKING/fitting/HitSelection.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <TMath.h>
#include <TTree.h>

#include <atomic>
#include <cmath>
#include <iomanip>
#include <iostream>

namespace {

/// Central resolution by fit type, cm: wire-based, time-based, candidate.
constexpr double kSigmaWireBased = 0.46188;
constexpr double kSigmaTimeBased = 0.23094;
constexpr double kSigmaHelical = 2.3094;
/// Slow tracks scatter more: sigma x (1 + exp(-(p / p0)^2)), p0 in GeV/c.
constexpr double kMomentumScale = 0.4203928430752574;
constexpr double kMeanStrawDist = 0.4;     ///< cm, without drift time
constexpr double kDriftVelocity = 0.0055;  ///< cm/ns
constexpr double kLightSpeed = 29.98;      ///< cm/ns
constexpr double kSigmaGrowthPath = 50.0;  ///< cm over which the resolution doubles
constexpr double kMinProbCdc = 0.05;
constexpr double kPionMass = 0.13957;             ///< GeV, the forward resolution's reference
constexpr double kFdcBaseVariance = 1.09 / 12.0;  ///< cm^2
constexpr double kFdcHelicalFactor = 25.0;
constexpr double kMaxFdcDistance = 30.0;  ///< cm
constexpr double kMinProbFdc = 0.01;

const char* kCdcLeaves =
    "fit_type/I:p/F:theta:mass:sigma:mom_factor:x:y:z:s:s_factor:itheta02:itheta02s:itheta02s2:"
    "dist:doca:resi:sigma_total:chisq:prob";
const char* kFdcLeaves =
    "fit_type/I:p/F:theta:mass:sigma_anode:sigma_cathode:mom_factor_anode:mom_factor_cathode:x:y:"
    "z:s:s_factor_anode:s_factor_cathode:itheta02:itheta02s:itheta02s2:dist:doca:resi:u:"
    "u_cathodes:resic:sigma_anode_total:sigma_cathode_total:chisq:prob:prob_anode:prob_cathode:"
    "pull_anode:pull_cathode";

/// The first entry of the central tree is also printed, once for the process.
std::atomic<bool> first_entry_printed{false};

void PrintFirstEntry(const DTrackHitSelectorALT1::cdchitdbg_t& r) {
  TRKFIT_DIAG << "=== Printing first entry for CDC hit selector debug tree ===" << std::endl;
  const std::pair<const char*, double> fields[] = {{"fit_type", r.fit_type},
                                                   {"p", r.p},
                                                   {"theta", r.theta},
                                                   {"mass", r.mass},
                                                   {"sigma", r.sigma},
                                                   {"mom_factor", r.mom_factor},
                                                   {"x", r.x},
                                                   {"y", r.y},
                                                   {"z", r.z},
                                                   {"s", r.s},
                                                   {"s_factor", r.s_factor},
                                                   {"itheta02", r.itheta02},
                                                   {"itheta02s", r.itheta02s},
                                                   {"itheta02s2", r.itheta02s2},
                                                   {"dist", r.dist},
                                                   {"doca", r.doca},
                                                   {"resi", r.resi},
                                                   {"sigma_total", r.sigma_total},
                                                   {"chisq", r.chisq},
                                                   {"prob", r.prob}};
  for (const auto& [name, value] : fields)
    TRKFIT_DIAG << std::setw(11) << name << " = " << value << std::endl;
}

}  // namespace

DTrackHitSelectorALT1::DTrackHitSelectorALT1(mota::JEventLoop* event_loop)
    : DTrackHitSelector(event_loop) {
  hit_selection::RegisterDebugParameters(HS_DEBUG_LEVEL, MAKE_DEBUG_TREES);
  if (MAKE_DEBUG_TREES) {
    hit_selection::MakeDebugTrees(
        event_loop,
        {"cdchitsel", "CDC Hit Selector", &cdchitdbg, kCdcLeaves, hit_selection::kCdcTaken},
        cdchitsel,
        {"fdchitsel", "FDC Hit Selector", &fdchitdbg, kFdcLeaves, hit_selection::kFdcTaken},
        fdchitsel);
  }
}

DTrackHitSelectorALT1::~DTrackHitSelectorALT1() = default;

void DTrackHitSelectorALT1::GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                       const std::vector<const DCDCTrackHit*>& cdchits_in,
                                       std::vector<const DCDCTrackHit*>& cdchits_out, int) const {
  if (cdchits_in.empty() || !rt || rt->Nswim_steps < 1) return;
  const DVector3& mom0 = rt->swim_steps[0].mom;
  const double p = mom0.Mag();
  const double mass = rt->GetMass();
  const double one_over_beta = std::sqrt(1.0 + mass * mass / (p * p));
  const double base = fit_type == kWireBased   ? kSigmaWireBased
                      : fit_type == kTimeBased ? kSigmaTimeBased
                                               : kSigmaHelical;
  const double mom_factor = 1.0 + std::exp(-std::pow(p / kMomentumScale, 2));
  const double sigma = base * mom_factor;

  int last_ring = 1000;
  int last_straw = 1000;
  std::vector<std::pair<double, const DCDCTrackHit*>> accepted;
  for (const DCDCTrackHit* hit : cdchits_in) {
    const int ring = hit->wire->ring;
    const int straw = hit->wire->straw;
    const bool repeated = ring == last_ring && straw == last_straw;
    last_ring = ring;
    last_straw = straw;
    if (fit_type != kTimeBased && repeated) continue;

    double s = 0.0;
    const double doca = rt->DistToRT(hit->wire, &s);
    if (!std::isfinite(doca)) continue;

    double dist = kMeanStrawDist;
    double s_factor = 1.0;
    if (fit_type == kTimeBased) {
      dist = kDriftVelocity * (hit->tdrift - one_over_beta * s / kLightSpeed);
      s_factor = 1.0 + s / kSigmaGrowthPath;
    } else if (fit_type == kWireBased) {
      s_factor = 1.0 + s / kSigmaGrowthPath;
    }
    const double sigma_total = sigma * s_factor;
    const double resi = dist - doca;
    const double chisq = resi * resi / (sigma_total * sigma_total);
    const double probability = TMath::Prob(chisq, 1);
    const bool accept = probability >= kMinProbCdc;
    if (accept) accepted.emplace_back(probability, hit);

    if (cdchitsel) {
      const DVector3 pos = rt->GetLastDOCAPoint();
      const DReferenceTrajectory::swim_step_t* step = rt->GetLastSwimStep();
      cdchitdbg = {static_cast<int>(fit_type),
                   float(p),
                   float(mom0.Theta()),
                   float(mass),
                   float(sigma),
                   float(mom_factor),
                   float(pos.X()),
                   float(pos.Y()),
                   float(pos.Z()),
                   float(s),
                   float(s_factor),
                   float(step ? step->itheta02 : 0.0),
                   float(step ? step->itheta02s : 0.0),
                   float(step ? step->itheta02s2 : 0.0),
                   float(dist),
                   float(doca),
                   float(resi),
                   float(sigma_total),
                   float(chisq),
                   float(probability)};
      cdchitsel->Fill();
      if (!first_entry_printed.exchange(true)) PrintFirstEntry(cdchitdbg);
    }
    if (HS_DEBUG_LEVEL > 10) {
      TRKFIT_DIAG << (accept ? "\033[1;32m" : "") << "s=" << s << " doca=" << doca
                  << " dist=" << dist << " resi=" << resi << " sigma_total=" << sigma_total
                  << " prob=" << probability << (accept ? "\033[0m" : "") << std::endl;
    }
  }

  hit_selection::AppendBestPerLayer(
      accepted, DTrackHitSelector_cdchit_cmp, [](const DCDCTrackHit* h) { return h->wire->ring; },
      [](const DCDCTrackHit* h) { return h->wire->straw; }, cdchits_out);
}

void DTrackHitSelectorALT1::GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                       const std::vector<const DFDCPseudo*>& fdchits_in,
                                       std::vector<const DFDCPseudo*>& fdchits_out, int) const {
  if (fdchits_in.empty() || !rt || rt->Nswim_steps < 1) return;
  const double p = rt->swim_steps[0].mom.Mag();
  const double mass = rt->GetMass();
  const double mom_factor = p < 1.0 ? 1.0 / p : 1.0;
  const double mass_factor = mass < kPionMass ? 1.0 : mass / kPionMass;
  double fdc_var = mom_factor * mom_factor * mass_factor * mass_factor * kFdcBaseVariance;
  if (fit_type == kHelical) fdc_var *= kFdcHelicalFactor;

  std::vector<std::pair<double, const DFDCPseudo*>> accepted;
  for (const DFDCPseudo* hit : fdchits_in) {
    const DVector3 point(hit->xy.X(), hit->xy.Y(), hit->wire->origin.Z());
    double s = 0.0;
    const double doca = rt->DistToRT(point, &s, SYS_NULL);
    if (!std::isfinite(doca)) continue;
    const double chisq = doca * doca / fdc_var;
    const double probability = doca < kMaxFdcDistance ? TMath::Prob(chisq, 1) : 0.0;
    const bool accept = doca < kMaxFdcDistance && probability >= kMinProbFdc;
    if (accept) accepted.emplace_back(probability, hit);
    if (HS_DEBUG_LEVEL > 10) {
      TRKFIT_DIAG << (accept ? "\033[1;34m" : "") << "s=" << s << " doca=" << doca
                  << " chisq=" << chisq << " prob=" << probability << (accept ? "\033[0m" : "")
                  << std::endl;
    }
  }

  hit_selection::AppendBestPerLayer(
      accepted, DTrackHitSelector_fdchit_cmp, [](const DFDCPseudo* h) { return h->wire->layer; },
      [](const DFDCPseudo* h) { return h->wire->wire; }, fdchits_out);
}
