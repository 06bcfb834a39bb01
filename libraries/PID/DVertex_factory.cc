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

/// Closest approach of the lines x1 + s d1 and x2 + t d2: distance and midpoint.
double LineDOCA(const DVector3& x1, const DVector3& d1, const DVector3& x2, const DVector3& d2,
                DVector3& midpoint) {
  const DVector3 w = x1 - x2;
  const double a = d1.Dot(d1);
  const double b = d1.Dot(d2);
  const double c = d2.Dot(d2);
  const double d = d1.Dot(w);
  const double e = d2.Dot(w);
  const double denominator = a * c - b * b;
  double s = 0.0;
  double t = 0.0;
  if (denominator > 0.0) {
    s = (b * e - c * d) / denominator;
    t = (a * e - b * d) / denominator;
  } else if (c > 0.0) {
    t = e / c;  // parallel: from x1 to the second line
  }
  const DVector3 p1 = x1 + s * d1;
  const DVector3 p2 = x2 + t * d2;
  midpoint = 0.5 * (p1 + p2);
  return (p1 - p2).Mag();
}

}  // namespace

DVector3 DVertex_factory::Calc_CrudeVertex(const std::vector<const DTrackTimeBased*>& tracks) {
  double best = kNoPairYet;
  DVector3 vertex;
  for (size_t i = 0; i < tracks.size(); ++i) {
    for (size_t j = i + 1; j < tracks.size(); ++j) {
      DVector3 midpoint;
      const double doca = LineDOCA(tracks[i]->position(), tracks[i]->momentum(),
                                   tracks[j]->position(), tracks[j]->momentum(), midpoint);
      if (doca < best) {
        best = doca;
        vertex = midpoint;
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
  std::deque<const DKinFitConstraint*> fitted_constraints;
  dKinFitter.Get_KinFitConstraints(fitted_constraints);
  for (const DKinFitConstraint* output : fitted_constraints)
    if (const auto* vertex = dynamic_cast<const DKinFitConstraint_Vertex*>(output))
      fitted = vertex->Get_CommonVertex();
  Create_Vertex(fitted, time, dKinFitter.Get_NDF(), dKinFitter.Get_ChiSq());
  std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
  dKinFitter.Get_Pulls(pulls);
  for (const auto& particle : pulls)
    for (const auto& pull : particle.second)
      _data.back()->dKinFitPulls[particle.first][static_cast<int>(pull.first)] = pull.second;
  return NOERROR;
}

void DVertex_factory::Create_Vertex(const DVector3& position, double time, unsigned int ndf,
                                    double chisq) {
  auto* vertex = new DVertex;
  vertex->dSpacetimeVertex.SetXYZT(position.X(), position.Y(), position.Z(), time);
  vertex->dKinFitNDF = ndf;
  vertex->dKinFitChiSq = chisq;
  _data.push_back(vertex);
}
