#include <DLineApproach.h>
#include <KINFITTER/DKinFitConstraint.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <PID/BestFitPerCandidate.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DVertex_factory.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <cmath>
#include <deque>
#include <map>

namespace {

/// Start of the search for the closest pair, cm: a pair whose distance is not a number never wins.
constexpr double kNoPairYet = 9.9e9;
/// Two-sided tail probability of five standard deviations of a normal distribution.
constexpr double kFiveSigmaProbability = 5.73303e-7;
/// Tracks whose momenta span no area at all, (p1 x p2)^2 = 0, are parallel.
constexpr double kParallelLimit = 0.0;

}  // namespace

DVector3 DVertex_factory::Calc_CrudeVertex(const std::vector<const DTrackTimeBased*>& tracks) {
  double best = kNoPairYet;
  DVector3 vertex;
  for (size_t i = 0; i < tracks.size(); ++i) {
    for (size_t j = i + 1; j < tracks.size(); ++j) {
      // The lines are taken second first, so that parallel tracks give the first track's
      // point and its foot on the second track's line.
      const DVector3& x1 = tracks[j]->position();
      const DVector3& d1 = tracks[j]->momentum();
      const DVector3& x2 = tracks[i]->position();
      const DVector3& d2 = tracks[i]->momentum();
      const DLineApproach approach = ClosestApproach(x1, d1, x2, d2, kParallelLimit);
      const DVector3 p1 = x1 + approach.s * d1;
      const DVector3 p2 = x2 + approach.t * d2;
      const double doca = (p1 - p2).Mag();
      if (doca < best) {
        best = doca;
        vertex = 0.5 * (p1 + p2);
      }
    }
  }
  return vertex;
}

jerror_t DVertex_factory::init() {
  dNoKinematicFitFlag = false;
  dKinFitDebugLevel = 0;
  dMinTrackingFOM = kFiveSigmaProbability;
  dTargetZCenter = 65.0;
  return NOERROR;
}

jerror_t DVertex_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  dTargetZCenter = 65.0;
  if (app) {
    if (const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber)))
      geometry->GetTargetZ(dTargetZCenter);
    if (const DMagneticFieldMap* field = app->GetBfield(static_cast<unsigned int>(runnumber))) {
      double Bx = 0.0;
      double By = 0.0;
      double Bz = 0.0;
      field->GetField(0.0, 0.0, dTargetZCenter, Bx, By, Bz, 0);
      if (std::sqrt(Bx * Bx + By * By + Bz * Bz) > 0.0) dKinFitter.Set_BField(field);
    }
  }
  if (gPARMS) {
    gPARMS->SetDefaultParameter("VERTEX:NO_KINFIT_FLAG", dNoKinematicFitFlag, "");
    gPARMS->SetDefaultParameter("KINFIT:KINFITDEBUGLEVEL", dKinFitDebugLevel, "");
  }
  dKinFitter.Set_DebugLevel(dKinFitDebugLevel);
  return NOERROR;
}

jerror_t DVertex_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTrackTimeBased*> tracks;
  loop->Get(tracks);
  const DEventRFBunch* bunch = nullptr;
  loop->GetSingle(bunch);
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);
  const double time = bunch->dTime;

  const auto best_of_candidate = BestFitPerCandidate(tracks);
  std::vector<const DTrackTimeBased*> one_per_track;
  std::vector<const DTrackTimeBased*> good;
  for (const auto& entry : best_of_candidate) {
    one_per_track.push_back(entry.second);
    if (entry.second->FOM >= dMinTrackingFOM && matches->Get_IsMatchedToHit(entry.second))
      good.push_back(entry.second);
  }
  const std::vector<const DTrackTimeBased*>& use = good.size() >= 2 ? good : one_per_track;

  if (use.empty()) {
    Create_Vertex(DVector3(0.0, 0.0, dTargetZCenter), time, 0, 0.0);
    return NOERROR;
  }
  if (use.size() == 1) {
    Create_Vertex(use.front()->position(), time, 0, 0.0);
    return NOERROR;
  }
  const DVector3 crude = Calc_CrudeVertex(use);
  if (dNoKinematicFitFlag) {
    Create_Vertex(crude, time, 0, 0.0);
    return NOERROR;
  }

  // The constraint is made before Reset_NewFit, which keeps the event's constraints.
  dKinFitter.Reset_NewEvent();
  std::deque<const DKinFitParticle*> particles;
  for (const DTrackTimeBased* track : use)
    particles.push_back(dKinFitter.Make_DetectedParticle(track));
  const DKinFitConstraint_Vertex* constraint =
      dKinFitter.Make_VertexConstraint({}, particles, crude);
  dKinFitter.Reset_NewFit();
  if (constraint) dKinFitter.Set_Constraint(constraint);
  if (!constraint || !dKinFitter.Fit_Reaction()) {
    Create_Vertex(crude, time, 0, 0.0);
    return NOERROR;
  }
  DVector3 fitted = crude;
  const DKinFitConstraint_Vertex* fitted_vertex = nullptr;
  std::deque<const DKinFitConstraint*> fitted_constraints;
  dKinFitter.Get_KinFitConstraints(fitted_constraints);
  for (const DKinFitConstraint* output : fitted_constraints)
    if (const auto* vertex = dynamic_cast<const DKinFitConstraint_Vertex*>(output)) {
      fitted = vertex->Get_CommonVertex();
      fitted_vertex = vertex;
    }
  Create_Vertex(fitted, time, dKinFitter.Get_NDF(), dKinFitter.Get_ChiSq());
  if (fitted_vertex) FillPositionCovariance(*fitted_vertex, *_data.back());
  std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
  dKinFitter.Get_Pulls(pulls);
  for (const auto& particle : pulls)
    for (const auto& pull : particle.second)
      _data.back()->dKinFitPulls[particle.first][static_cast<int>(pull.first)] = pull.second;
  return NOERROR;
}

// The fitted vertex is among the fit's unknowns: its covariance is their block at the
// constraint's offset.
void DVertex_factory::FillPositionCovariance(const DKinFitConstraint_Vertex& constraint,
                                             DVertex& vertex) const {
  const TMatrixDSym* unknowns = dKinFitter.Get_VXi();
  const int first = constraint.Get_VXiIndex();
  if (!unknowns || first < 0 || first + 3 > unknowns->GetNrows()) return;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double element = (*unknowns)(first + i, first + j);
      if (!std::isfinite(element)) {
        vertex.dPositionCovariance.fill(0.0);
        return;
      }
      vertex.dPositionCovariance[3 * i + j] = element;
    }
  }
}

void DVertex_factory::Create_Vertex(const DVector3& position, double time, unsigned int ndf,
                                    double chisq) {
  auto* vertex = new DVertex;
  vertex->dSpacetimeVertex.SetXYZT(position.X(), position.Y(), position.Z(), time);
  vertex->dKinFitNDF = ndf;
  vertex->dKinFitChiSq = chisq;
  _data.push_back(vertex);
}
