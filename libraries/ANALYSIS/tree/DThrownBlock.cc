#include <ANALYSIS/tree/DThrownBlock.h>
#include <ANALYSIS/tree/DTreeConventions.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DEventRFBunch.h>

#include <limits>

using tree_conventions::SpacetimeOf;

ULong64_t ParticleMultiplexID(Particle_t locPID) {
  const int locPower = ParticleMultiplexPower(locPID);
  if (locPower < 0) return 0;
  if (locPID == Pi0 || Is_FinalStateParticle(locPID) == 1) {
    ULong64_t locID = 1;
    for (int i = 0; i < locPower; ++i)
      locID *= 10;
    return locID;
  }
  return ULong64_t(1) << locPower;
}

void AddToDecimalCount(ULong64_t& locCount, ULong64_t locID) {
  if (locID == 0) return;
  if ((locCount / locID) % 10 != 9) locCount += locID;
}

DThrownBlock DThrownBlock::Build(const std::vector<const DMCThrown*>& locFinalState,
                                 const std::vector<const DMCThrown*>& locDecaying,
                                 const std::vector<const DEventRFBunch*>& locThrownRFBunches,
                                 const DMCReaction* locMCReaction) {
  DThrownBlock locBlock;
  locBlock.dRFTime = locThrownRFBunches.empty() ? std::numeric_limits<float>::quiet_NaN()
                                                : static_cast<float>(locThrownRFBunches[0]->dTime);
  if (locMCReaction != nullptr) {
    locBlock.dWeight = static_cast<float>(locMCReaction->weight);
    locBlock.dBeamPDG = PDGtype(locMCReaction->beam.PID());
    locBlock.dBeamX4 = SpacetimeOf(locMCReaction->beam);
    locBlock.dBeamP4 = locMCReaction->beam.lorentzMomentum();
  }

  std::vector<const DMCThrown*> locAll(locFinalState);
  locAll.insert(locAll.end(), locDecaying.begin(), locDecaying.end());
  for (unsigned int i = 0; i < locAll.size(); ++i)
    locBlock.dIndices.emplace(locAll[i], i);

  // A parent is the first particle in array order whose generator identifier is the particle's
  // parent identifier (array order, not address order, settles repeated identifiers).
  std::map<int, int> locIndexOfID;
  for (unsigned int i = 0; i < locAll.size(); ++i)
    locIndexOfID.emplace(locAll[i]->myid, static_cast<int>(i));
  locBlock.dParticles.reserve(locAll.size());
  for (const DMCThrown* locThrown : locAll) {
    Particle locParticle;
    locParticle.dThrown = locThrown;
    const auto locParent = locIndexOfID.find(locThrown->parentid);
    if (locParent != locIndexOfID.end()) locParticle.dParentIndex = locParent->second;
    locParticle.dPDG = locThrown->pdgtype;
    locParticle.dX4 = SpacetimeOf(*locThrown);
    locParticle.dP4 = TLorentzVector(locThrown->momentum(), locThrown->energy());
    locBlock.dParticles.push_back(locParticle);
  }

  for (const DMCThrown* locThrown : locFinalState)
    AddToDecimalCount(locBlock.dNumPIDThrown_FinalState, ParticleMultiplexID(locThrown->PID()));
  for (const DMCThrown* locThrown : locDecaying) {
    const ULong64_t locID = ParticleMultiplexID(locThrown->PID());
    if (locThrown->PID() == Pi0)
      AddToDecimalCount(locBlock.dNumPIDThrown_FinalState, locID);
    else
      locBlock.dPIDThrown_Decaying |= locID;
  }
  return locBlock;
}
