#include <ANALYSIS/hypotheses/DBeamPhoton_factory_KinFit.h>
#include <ANALYSIS/hypotheses/FittedCopies.h>

jerror_t DBeamPhoton_factory_KinFit::evnt(mota::JEventLoop* loop, int) {
  fitted_copies::Make(
      loop, _data,
      [](const DParticleCombo* combo, DParticleCombo::Particles& beam) {
        beam.clear();
        const DParticleComboStep* production = combo->Get_ParticleComboStep(0);
        if (production != nullptr && production->Get_InitialParticle() != nullptr)
          beam.push_back(production->Get_InitialParticle());
      },
      false);
  return NOERROR;
}
