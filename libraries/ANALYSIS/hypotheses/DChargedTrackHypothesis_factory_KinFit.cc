#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_KinFit.h>
#include <ANALYSIS/hypotheses/FittedCopies.h>

jerror_t DChargedTrackHypothesis_factory_KinFit::evnt(mota::JEventLoop* loop, int) {
  fitted_copies::Make(
      loop, _data,
      [](const DParticleCombo* combo, DParticleCombo::Particles& tracks) {
        combo->Get_DetectedFinalChargedParticles_Measured(tracks);
      },
      true);
  return NOERROR;
}
