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

  const DParticleID_PID1* dPIDAlgorithm = nullptr;

 private:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DCHARGEDTRACKHYPOTHESIS_FACTORY_H
