#include <KINFITTER/DKinFitResults.h>
#include <KINFITTER/DKinFitter_Quorl.h>

void DKinFitResults::Set_FromFitter(const DKinFitter_Quorl& locFitter, DKinFitType locKinFitType) {
  dKinFitType = locKinFitType;
  dConfidenceLevel = locFitter.Get_ConfidenceLevel();
  dChiSq = locFitter.Get_ChiSq();
  dNDF = locFitter.Get_NDF();
  dNumConstraints = locFitter.Get_NumConstraints();
  dNumUnknowns = locFitter.Get_NumUnknowns();
  locFitter.Get_KinFitConstraints(dKinFitConstraints);
  locFitter.Get_Pulls(dPulls);
  dVXi = locFitter.Get_VXi();
  dMissingParticle = nullptr;
  std::deque<const DKinFitParticle*> outputs;
  locFitter.Get_KinFitParticles(outputs);
  for (const DKinFitParticle* output : outputs) {
    if (output->Get_KinFitParticleType() == d_MissingParticle) dMissingParticle = output;
  }
}
