// DHistogramAction_TrackVertexComparison: how the detected charged tracks of each step of a
// reaction's combinations agree with the step's vertex, with one another and with the beam photon.
//
// Layout in the action's directory, one directory per step that detects a charged type:
//   "MaxTrackDeltaZ", "MaxTrackDeltaT", "MaxTrackDOCA" (TH1I, from 0): per track, its largest
//     separation from the tracks after it;
//   "TrackZToCommon_<type>", "TrackTToCommon_<type>", "TrackDOCAToCommon_<type>" (TH1I): the
//     track's z and time minus the step vertex's, and its DOCA to the vertex;
//   "TrackDeltaTVsP_<heavier>_<lighter>" (TH2I): time difference of two tracks against the
//     heavier one's momentum (equal masses: in list order);
//   "TrackDeltaTVsP_<type>_BeamPhoton" (TH2I, in the first photon step's directory, serving every
//     photon step): track time minus beam time against the track momentum.
//
// A caller may rely on:
// - the tracks are the measured ones; the vertex and beam are what the combination step holds;
// - nothing is de-duplicated: every combination fills;
// - the three "MaxTrack" entries of a track are made only when its largest z separation is
//   above 0;
// - a fill whose histogram was not booked is skipped;
// - Perform_Action never rejects a combination.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_TRACKVERTEXCOMPARISON_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_TRACKVERTEXCOMPARISON_H

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <particleType.h>

#include <deque>
#include <map>
#include <string>
#include <utility>

class DAnalysisUtilities;
class TH1I;
class TH2I;

class DHistogramAction_TrackVertexComparison : public DAnalysisAction {
 public:
  DHistogramAction_TrackVertexComparison(const DReaction* locReaction,
                                         std::string locActionUniqueString = "");

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  unsigned int dNumDeltaVertexZBins = 200;
  unsigned int dNumDeltaVertexTBins = 100;
  unsigned int dNumDOCABins = 100;
  unsigned int dNum2DPBins = 250;
  double dMinDeltaVertexZ = -10.0;  ///< cm
  double dMaxDeltaVertexZ = 10.0;
  double dMinDeltaVertexT = -5.0;  ///< ns
  double dMaxDeltaVertexT = 5.0;
  double dMinDOCA = 0.0;  ///< cm
  double dMaxDOCA = 10.0;
  double dMinP = 0.0;  ///< GeV/c
  double dMaxP = 10.0;

 private:
  using TypePair = std::pair<Particle_t, Particle_t>;

  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  std::deque<std::map<Particle_t, TH1I*>> dHistDeque_TrackZToCommon;
  std::deque<std::map<Particle_t, TH1I*>> dHistDeque_TrackTToCommon;
  std::deque<std::map<Particle_t, TH1I*>> dHistDeque_TrackDOCAToCommon;
  std::deque<TH1I*> dHistDeque_MaxTrackDeltaZ;
  std::deque<TH1I*> dHistDeque_MaxTrackDeltaT;
  std::deque<TH1I*> dHistDeque_MaxTrackDOCA;
  std::deque<std::map<TypePair, TH2I*>> dHistDeque_TrackDeltaTVsP;
  std::map<Particle_t, TH2I*> dHistMap_BeamTrackDeltaTVsP;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTION_TRACKVERTEXCOMPARISON_H
