#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_KinFit.h>
#include <ANALYSIS/hypotheses/FittedCopies.h>

jerror_t DNeutralParticleHypothesis_factory_KinFit::evnt(mota::JEventLoop* loop, int) {
  fitted_copies::Make(
      loop, _data,
      [](const DParticleCombo* combo, DParticleCombo::Particles& neutrals) {
        combo->Get_DetectedFinalNeutralParticles_Measured(neutrals);
      },
      false);
  return NOERROR;
}
