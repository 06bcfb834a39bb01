// The event vertex: with two or more tracks (the best fit of each candidate, only the good ones
// that reached an outer detector when there are two of those) the common vertex of a kinematic
// fit started at the crude vertex of the closest pair; with one track its position; with none
// the target centre. Its time is always the RF bunch time. A fitted vertex carries the fit's
// covariance of its position.
#ifndef PID_DVERTEX_FACTORY_H
#define PID_DVERTEX_FACTORY_H

#include <DVector3.h>
#include <KINFITTER/DKinFitter_Quorl.h>
#include <MOTA/JFactory.h>
#include <PID/DVertex.h>

#include <vector>

class DTrackTimeBased;

class DVertex_factory : public mota::JFactory<DVertex> {
 public:
  /// Midpoint of closest approach of the pair of straight tracks closest to each other (the
  /// first such pair on ties).
  static DVector3 Calc_CrudeVertex(const std::vector<const DTrackTimeBased*>& tracks);

  bool dNoKinematicFitFlag = false;
  int dKinFitDebugLevel = 0;
  /// Lowest fit probability of a good track, set in init: a five-sigma deviation.
  double dMinTrackingFOM = 0.0;
  double dTargetZCenter = 65.0;

 private:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  void Create_Vertex(const DVector3& position, double time, unsigned int ndf, double chisq);
  void FillPositionCovariance(const DKinFitConstraint_Vertex& constraint, DVertex& vertex) const;

  DKinFitter_Quorl dKinFitter;
};

#endif  // PID_DVERTEX_FACTORY_H
