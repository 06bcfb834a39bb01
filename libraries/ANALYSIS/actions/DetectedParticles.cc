#include <ANALYSIS/actions/DetectedParticles.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>

std::vector<DetectedParticle> DetectedParticlesOf(const DParticleCombo* locParticleCombo,
                                                  bool locUseKinFitResultsFlag, int locCharge) {
  std::vector<DetectedParticle> particles;
  if (!locParticleCombo) return particles;
  const bool fitted = locUseKinFitResultsFlag && locParticleCombo->Get_KinFitResults() != nullptr;
  for (size_t s = 0; s < locParticleCombo->Get_NumParticleComboSteps(); ++s) {
    const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(s);
    if (!step) continue;
    for (size_t i = 0; i < step->Get_NumFinalParticles(); ++i) {
      if (!step->Is_FinalParticleDetected(i)) continue;
      const Particle_t type = step->Get_FinalParticleID(i);
      const bool charged = ParticleCharge(type) != 0;
      if ((locCharge == 1 && !charged) || (locCharge == 2 && charged)) continue;
      const DKinematicData* measured = step->Get_FinalParticle_Measured(i);
      const DKinematicData* judged = fitted ? step->Get_FinalParticle(i) : measured;
      particles.push_back({s, step, i, type, measured, judged ? judged : measured,
                           step->Get_FinalParticle_SourceObject(i)});
    }
  }
  return particles;
}
