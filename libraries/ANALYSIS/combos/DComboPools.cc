#include <ANALYSIS/combos/DComboPools.h>

#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JFactory.h>

#include <cstring>

void Get_AnalysisReactions(mota::JEventLoop* locEventLoop,
                           std::vector<const DReaction*>& locReactions) {
  locReactions.clear();
  for (mota::JFactory_base* locFactory : locEventLoop->GetFactories()) {
    auto* locReactionFactory = dynamic_cast<mota::JFactory<DReaction>*>(locFactory);
    if (!locReactionFactory || std::strcmp(locReactionFactory->Tag(), "Thrown") == 0) continue;
    std::vector<const DReaction*> locFactoryReactions;
    locReactionFactory->Get(locFactoryReactions);
    locReactions.insert(locReactions.end(), locFactoryReactions.begin(), locFactoryReactions.end());
  }
}

void Reset_PooledKinematicData(DKinematicData* locKinematicData) {
  locKinematicData->setPID(Unknown);
  locKinematicData->setMassFixed();
  locKinematicData->setCharge(0.0);
  locKinematicData->setMass(0.0);
  locKinematicData->setMomentum(DVector3(0.0, 0.0, 0.0));
  locKinematicData->setPosition(DVector3(0.0, 0.0, 0.0));
  locKinematicData->setTime(0.0);
  locKinematicData->setdEdx(0.0);
  locKinematicData->setPathLength(0.0, 0.0);
  locKinematicData->setTrackingStateVector(0.0, 0.0, 0.0, 0.0, 0.0);
  locKinematicData->setT0(0.0, 0.0, SYS_NULL);
  locKinematicData->setT1(0.0, 0.0, SYS_NULL);
  locKinematicData->clearErrorMatrix();
  locKinematicData->clearTrackingErrorMatrix();
}
