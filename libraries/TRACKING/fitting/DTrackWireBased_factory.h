// DTrackWireBased_factory: the wire-based tracks of an event. Every track candidate is fitted
// with wire positions only, once per mass hypothesis, by the loop's default fitter from the hits
// the default selector finds along the candidate's trajectory; each usable fit becomes a track
// with its own pooled trajectory; clones are removed and the ring and plane patterns stamped.
// Without field the candidates are copied into tracks on straight-line trajectories.
#ifndef TRACKING_FITTING_DTRACKWIREBASED_FACTORY_H
#define TRACKING_FITTING_DTRACKWIREBASED_FACTORY_H

#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/fitting/TrajectoryPool.h>

#include <vector>

class DGeometry;
class DParticleID;
class DTrackCandidate;
class DTrackFitter;
class DReferenceTrajectory;

class DTrackWireBased_factory : public mota::JFactory<DTrackWireBased> {
 private:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override;

  void DoFit(unsigned int c_id, const DTrackCandidate* candidate, DReferenceTrajectory* rt,
             mota::JEventLoop* loop, double mass);
  void FilterDuplicates();
  /// The next pool entry of the event.
  DReferenceTrajectory* TakeTrajectory();

  int DEBUG_LEVEL = 0;
  DTrackFitter* fitter = nullptr;
  TrajectoryPool pool;
  unsigned int num_used_rts = 0;
  std::vector<double> mass_hypotheses_positive;
  std::vector<double> mass_hypotheses_negative;
  size_t MAX_DReferenceTrajectoryPoolSize = 50;
  const DGeometry* geom = nullptr;
  bool COSMICS = false;
  bool DEBUG_HISTS = false;
  bool SKIP_MASS_HYPOTHESES_WIRE_BASED = false;
  bool USE_HITS_FROM_CANDIDATE = false;
  double MIN_FIT_P = 0.05;
  bool dIsNoFieldFlag = false;
  const DParticleID* dPIDAlgorithm = nullptr;
};

/// The default mass lists of the track factories, GeV: pion, kaon and proton, and the two
/// lighter for negative tracks, written as a stream writes them ("0.13957,0.493677,0.938272").
std::string DefaultMassHypotheses(bool positive);

#endif  // TRACKING_FITTING_DTRACKWIREBASED_FACTORY_H
