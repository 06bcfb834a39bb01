#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DCutAction_OneVertexKinFit.h>
#include <ANALYSIS/actions/DetectedParticles.h>
#include <KINFITTER/DKinFitConstraint.h>
#include <KINFITTER/DKinFitter_Quorl.h>
#include <MOTA/JEventLoop.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <cmath>
#include <deque>

DCutAction_OneVertexKinFit::DCutAction_OneVertexKinFit(const DReaction* locReaction,
                                                       double locMinKinFitCL,
                                                       std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Cut_OneVertexKinFit", false, std::move(locActionUniqueString)),
      dMinKinFitCL(locMinKinFitCL),
      dKinFitter(std::make_unique<DKinFitter_Quorl>()) {}

DCutAction_OneVertexKinFit::~DCutAction_OneVertexKinFit() = default;

void DCutAction_OneVertexKinFit::Initialize(mota::JEventLoop* locEventLoop) {
  locEventLoop->GetSingle(dAnalysisUtilities);
  dKinFitter->Set_BField(nullptr);
  auto* app = dynamic_cast<DApplication*>(locEventLoop->GetJApplication());
  if (!app) return;
  const auto run = static_cast<unsigned int>(locEventLoop->GetJEvent().GetRunNumber());
  const DMagneticFieldMap* field = app->GetBfield(run);
  if (!field) return;
  double bx = 0.0;
  double by = 0.0;
  double bz = 0.0;
  field->GetField(0.0, 0.0, dAnalysisUtilities->dTargetZCenter, bx, by, bz, 0);
  if (std::sqrt(bx * bx + by * by + bz * bz) > 0.0) dKinFitter->Set_BField(field);
}

bool DCutAction_OneVertexKinFit::Perform_Action(mota::JEventLoop*,
                                                const DParticleCombo* locParticleCombo) {
  std::deque<const DKinematicData*> tracks;
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false, 1))
    if (particle.measured) tracks.push_back(particle.measured);
  if (tracks.size() < 2) return true;

  // The constraint is made before Reset_NewFit, which keeps the event's constraints.
  dKinFitter->Reset_NewEvent();
  std::deque<const DKinFitParticle*> particles;
  for (const DKinematicData* track : tracks)
    particles.push_back(dKinFitter->Make_DetectedParticle(track));
  const DKinFitConstraint_Vertex* constraint = dKinFitter->Make_VertexConstraint(
      {}, particles, dAnalysisUtilities->Calc_CrudeVertex(tracks));
  dKinFitter->Reset_NewFit();
  if (!constraint) return false;
  dKinFitter->Set_Constraint(constraint);
  if (!dKinFitter->Fit_Reaction()) return false;
  return dKinFitter->Get_ConfidenceLevel() >= dMinKinFitCL;
}
