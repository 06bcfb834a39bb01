#include <ANALYSIS/truth/ThrownKinematics.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>

#include <TDirectory.h>

DKinematicsBinning ThrownKinematicsBinning() {
  DKinematicsBinning locBinning;
  locBinning.dNumTBins = 400;
  locBinning.dNumVertexXYBins = 400;
  locBinning.dMinT = -20.0;
  locBinning.dMaxT = 20.0;
  locBinning.dMinVertexXY = -10.0;
  locBinning.dMaxVertexXY = 10.0;
  return locBinning;
}

std::vector<const DMCThrown*> GetDecayingAndFinalStateThrowns(mota::JEventLoop* locEventLoop) {
  std::vector<const DMCThrown*> locThrowns;
  locEventLoop->Get(locThrowns, "Decaying");
  locEventLoop->Get(locThrowns, "FinalState");
  return locThrowns;
}

void BookThrownKinematics(const DHistogramMaker& locMaker,
                          const std::function<void(const std::string&)>& locEnterDirectory,
                          const std::deque<Particle_t>& locPIDs,
                          const DKinematicsBinning& locBinning,
                          std::map<Particle_t, DKinematicsHists>& locHists) {
  for (const Particle_t locPID : locPIDs) {
    locEnterDirectory(ParticleType(locPID));
    locHists[locPID].Book(locMaker, std::string("Thrown ") + ParticleName_ROOT(locPID), locBinning);
    gDirectory->cd("..");
  }
}
