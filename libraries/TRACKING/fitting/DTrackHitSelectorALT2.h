// DTrackHitSelectorALT2: the default hit selector (tag "ALT2", behind the empty tag).
//
// For every hit it compares the distance of closest approach between the trajectory and the
// hit's wire with a fixed expected distance (0.39 cm central, 0.25 cm forward, where drift
// times play no part), weighs the residual with the hit resolution and the uncertainty of the
// trajectory at that point (propagated from the track's start: curvature, angles, scattering),
// and keeps the hits whose chi-square probability passes the cut. Of each ring or plane it
// passes on the most probable hit and those on neighbouring wires. It keeps nothing between
// calls, so a hit may be selected for any number of tracks.
//
// `rt` must be swum and its first step must lie in a field; N (the caller's expected number of
// measurements) must be positive.
#ifndef TRACKING_FITTING_DTRACKHITSELECTORALT2_H
#define TRACKING_FITTING_DTRACKHITSELECTORALT2_H

#include <TRACKING/fitting/DTrackHitSelector.h>

#include <vector>

class DMagneticFieldMap;
class TTree;

class DTrackHitSelectorALT2 : public DTrackHitSelector {
 public:
  DTrackHitSelectorALT2(mota::JEventLoop* loop, int runnumber);
  ~DTrackHitSelectorALT2() override;

  using DTrackHitSelector::GetCDCHits;
  using DTrackHitSelector::GetFDCHits;
  void GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DCDCTrackHit*>& cdchits_in,
                  std::vector<const DCDCTrackHit*>& cdchits_out, int N = 20) const override;
  void GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DFDCPseudo*>& fdchits_in,
                  std::vector<const DFDCPseudo*>& fdchits_out, int N = 20) const override;

  struct cdchitdbg_t {
    int fit_type;
    float p, theta, mass, sigma, x, y, z, s, itheta02, itheta02s, itheta02s2, dist, doca, resi,
        chisq, prob, sig_phi, sig_lambda, sig_pt;
  };
  struct fdchitdbg_t {
    int fit_type;
    float p, theta, mass, sigma_anode, sigma_cathode, x, y, z, s, itheta02, itheta02s, itheta02s2,
        dist, doca, resi, u, u_cathodes, resic, chisq, prob, sig_phi, sig_lambda, sig_pt;
  };

 private:
  const DMagneticFieldMap* bfield = nullptr;
  int HS_DEBUG_LEVEL = 0;
  bool MAKE_DEBUG_TREES = false;
  double MIN_HIT_PROB_CDC = 0.01;
  double MIN_HIT_PROB_FDC = 0.01;
  double MIN_FDC_SIGMA_ANODE_CANDIDATE = 0.1;
  double MIN_FDC_SIGMA_CATHODE_CANDIDATE = 0.1;
  double MIN_FDC_SIGMA_ANODE_WIREBASED = 0.01;
  double MIN_FDC_SIGMA_CATHODE_WIREBASED = 0.01;
  double MAX_DOCA = 2.5;
  TTree* cdchitsel = nullptr;
  TTree* fdchitsel = nullptr;
  mutable cdchitdbg_t cdchitdbg{};
  mutable fdchitdbg_t fdchitdbg{};
};

#endif  // TRACKING_FITTING_DTRACKHITSELECTORALT2_H
