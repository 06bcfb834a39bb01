// DTrackHitSelectorALT1: the alternative probability hit selector (tag "ALT1"). Central hits are
// judged by the residual of their distance to the trajectory (the drift distance for fits with
// drift times, else the straw's mean 0.4 cm) against one resolution per fit type, widened for
// slow tracks and along the path; forward pseudo-points by their distance to the trajectory in
// space. The best hit of each ring or plane and its neighbours are passed on, as by the default
// selector. Nothing is kept between calls.
#ifndef TRACKING_FITTING_DTRACKHITSELECTORALT1_H
#define TRACKING_FITTING_DTRACKHITSELECTORALT1_H

#include <TRACKING/fitting/DTrackHitSelector.h>

#include <vector>

class TTree;

class DTrackHitSelectorALT1 : public DTrackHitSelector {
 public:
  explicit DTrackHitSelectorALT1(mota::JEventLoop* loop);
  ~DTrackHitSelectorALT1() override;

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
    float p, theta, mass, sigma, mom_factor, x, y, z, s, s_factor, itheta02, itheta02s, itheta02s2,
        dist, doca, resi, sigma_total, chisq, prob;
  };
  struct fdchitdbg_t {
    int fit_type;
    float p, theta, mass, sigma_anode, sigma_cathode, mom_factor_anode, mom_factor_cathode, x, y, z,
        s, s_factor_anode, s_factor_cathode, itheta02, itheta02s, itheta02s2, dist, doca, resi, u,
        u_cathodes, resic, sigma_anode_total, sigma_cathode_total, chisq, prob, prob_anode,
        prob_cathode, pull_anode, pull_cathode;
  };

 private:
  int HS_DEBUG_LEVEL = 0;
  bool MAKE_DEBUG_TREES = false;
  TTree* cdchitsel = nullptr;
  TTree* fdchitsel = nullptr;
  mutable cdchitdbg_t cdchitdbg{};
  mutable fdchitdbg_t fdchitdbg{};
};

#endif  // TRACKING_FITTING_DTRACKHITSELECTORALT1_H
