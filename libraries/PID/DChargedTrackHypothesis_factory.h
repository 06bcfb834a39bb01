// One charged hypothesis per time-based track: the track under the type it was fitted with, its
// best match to each outer detector, a start time from the RF bunch (or the start counter), the
// time at its vertex from the best timing detector (barrel, then time of flight, then forward
// calorimeter, else the start counter), and its timing and energy-loss figure of merit. The
// hypotheses come out candidate by candidate.
#ifndef PID_DCHARGEDTRACKHYPOTHESIS_FACTORY_H
#define PID_DCHARGEDTRACKHYPOTHESIS_FACTORY_H

#include <MOTA/JFactory.h>
#include <PID/DChargedTrackHypothesis.h>

class DDetectorMatches;
class DEventRFBunch;
class DParticleID_PID1;
class DTrackTimeBased;

/// Ascending part of the energy below a whole multiple of 0.01 GeV.
bool DChargedTrackHypothesis_SortByEnergy(const DChargedTrackHypothesis* lhs,
                                          const DChargedTrackHypothesis* rhs);

class DChargedTrackHypothesis_factory : public mota::JFactory<DChargedTrackHypothesis> {
 public:
  /// A new hypothesis that the caller owns.
  DChargedTrackHypothesis* Create_ChargedTrackHypothesis(
      mota::JEventLoop* loop, const DTrackTimeBased* locTrackTimeBased,
      const DDetectorMatches* locDetectorMatches, const DEventRFBunch* locEventRFBunch) const;

  /// Rewrites the time row and column of the hypothesis's 7x7 error matrix for a time measured
  /// as hit time minus flight time, the two fully correlated and the flight time correlated
  /// (coefficient `locFlightTimePCorrelation`) with the momentum magnitude:
  ///   C(p_i, t) = (p_i / p) rho sigma_p^2 (sigma_h - sigma_f),   C(t, t) = (sigma_h - sigma_f)^2,
  ///   C(x_i, t) = 0,  with sigma_p^2 = (p/|p|)^T C_ppp (p/|p|), variances in ns^2.
  /// Nothing else in the matrix changes. Hypothesis creation sets C(t, t) directly instead.
  void Add_TimeToTrackingMatrix(DChargedTrackHypothesis* locChargedTrackHypothesis,
                                double locFlightTimeVariance, double locHitTimeVariance,
                                double locFlightTimePCorrelation) const;

  const DParticleID_PID1* dPIDAlgorithm = nullptr;

 private:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DCHARGEDTRACKHYPOTHESIS_FACTORY_H
