// Fits the detected charged particles of a combination (measured) to one common vertex, started
// at their crude vertex, with the action's own kinematic fitter, and cuts on the fit's
// confidence level: a combination passes when the fit succeeds with a confidence level of at
// least the minimum (-1 lets every converged fit pass). A failed fit fails; fewer than two
// charged particles give nothing to fit, and the combination passes. Charged trajectories bend
// in the solenoid field when the map has a field at the target centre.
#ifndef ANALYSIS_DCUTACTION_ONEVERTEXKINFIT_H
#define ANALYSIS_DCUTACTION_ONEVERTEXKINFIT_H

#include <ANALYSIS/actions/DAnalysisAction.h>

#include <memory>
#include <string>

class DAnalysisUtilities;
class DKinFitter_Quorl;

class DCutAction_OneVertexKinFit : public DAnalysisAction {
 public:
  DCutAction_OneVertexKinFit(const DReaction* locReaction, double locMinKinFitCL = -1.0,
                             std::string locActionUniqueString = "");
  ~DCutAction_OneVertexKinFit() override;

  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;

  double dMinKinFitCL;

 private:
  std::unique_ptr<DKinFitter_Quorl> dKinFitter;
  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
};

#endif  // ANALYSIS_DCUTACTION_ONEVERTEXKINFIT_H
