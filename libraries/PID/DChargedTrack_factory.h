// Charged tracks: the hypotheses of each candidate gathered into one DChargedTrack, in candidate
// order. "PreSelect" keeps the hypotheses whose track fit is probable enough and that reached an
// outer detector: a track that keeps all is passed on itself, one that keeps some becomes a new
// reduced track (owned and deleted here), one that keeps none is dropped.
#ifndef PID_DCHARGEDTRACK_FACTORY_H
#define PID_DCHARGEDTRACK_FACTORY_H

#include <MOTA/JFactory.h>
#include <PID/DChargedTrack.h>

#include <memory>
#include <vector>

class DDetectorMatches;

class DChargedTrack_factory : public mota::JFactory<DChargedTrack> {
 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

class DChargedTrack_factory_PreSelect : public mota::JFactory<DChargedTrack> {
 public:
  const char* Tag() override { return "PreSelect"; }

  bool Cut_TrackingFOM(const DChargedTrackHypothesis* locChargedTrackHypothesis) const;
  bool Cut_HasDetectorMatch(const DChargedTrackHypothesis* locChargedTrackHypothesis,
                            const DDetectorMatches* locDetectorMatches) const;

  double dMinTrackingFOM = 0.0027;
  bool dHasDetectorMatchFlag = true;

 private:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  /// The reduced tracks of the current event.
  std::vector<std::unique_ptr<DChargedTrack>> dCreatedChargedTracks;
};

#endif  // PID_DCHARGEDTRACK_FACTORY_H
