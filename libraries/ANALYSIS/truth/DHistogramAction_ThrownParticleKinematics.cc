#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/truth/DHistogramAction_ThrownParticleKinematics.h>
#include <ANALYSIS/truth/ThrownKinematics.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <vector>

DHistogramAction_ThrownParticleKinematics::DHistogramAction_ThrownParticleKinematics()
    : DHistogramAction_ThrownParticleKinematics(nullptr, "") {}

DHistogramAction_ThrownParticleKinematics::DHistogramAction_ThrownParticleKinematics(
    std::string locActionUniqueString)
    : DHistogramAction_ThrownParticleKinematics(nullptr, std::move(locActionUniqueString)) {}

DHistogramAction_ThrownParticleKinematics::DHistogramAction_ThrownParticleKinematics(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_ThrownParticleKinematics", false,
                      std::move(locActionUniqueString)),
      DKinematicsBinning(ThrownKinematicsBinning()),
      dFinalStatePIDs(DefaultFinalStatePIDs()) {}

void DHistogramAction_ThrownParticleKinematics::Initialize(mota::JEventLoop*) {
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  // The two beam directories: (name prefix, title start, momentum and time histograms).
  struct BeamDirectory {
    const char* name;
    const char* title;
    TH1I*& momentum;
    TH1I*& time;
  };
  const BeamDirectory locBeams[] = {
      {"MCGENBeamParticle_", "MCGEN Thrown Beam ", dMCGENBeamParticle_P, dMCGENBeamParticle_Time},
      {"TRUTHBeamParticles_", "TRUTH Thrown Beam ", dAllBeamParticle_P, dAllBeamParticle_Time}};
  const std::string locLabel = ParticleName_ROOT(Gamma);
  for (const BeamDirectory& locBeam : locBeams) {
    const std::string locName = locBeam.name + std::string(ParticleType(Gamma));
    CreateAndChangeTo_Directory(locName, locName);
    locBeam.momentum = GetOrCreate_Histogram<TH1I>(
        "Momentum", locBeam.title + locLabel + ";p (GeV/c)", dNumPBins, dMinP, dMaxP);
    locBeam.time = GetOrCreate_Histogram<TH1I>("Time", locBeam.title + locLabel + ";t (ns)",
                                               dNumTBins, dMinT, dMaxT);
    gDirectory->cd("..");
  }
  const DHistogramMaker locMaker(
      *this, &DHistogramAction_ThrownParticleKinematics::GetOrCreate_Histogram<TH1I>,
      &DHistogramAction_ThrownParticleKinematics::GetOrCreate_Histogram<TH2I>);
  BookThrownKinematics(
      locMaker,
      [this](const std::string& locName) { CreateAndChangeTo_Directory(locName, locName); },
      dFinalStatePIDs, *this, dHistMap);
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_ThrownParticleKinematics::Perform_Action(mota::JEventLoop* locEventLoop,
                                                               const DParticleCombo*) {
  const std::vector<const DMCThrown*> locThrowns = GetDecayingAndFinalStateThrowns(locEventLoop);
  if (locThrowns.empty()) return true;
  if (Get_NumPreviousParticleCombos() != 0) return true;

  std::vector<const DBeamPhoton*> locMCGENBeams;
  locEventLoop->Get(locMCGENBeams, "MCGEN");
  std::vector<const DBeamPhoton*> locTruthBeams;
  locEventLoop->Get(locTruthBeams, "TRUTH");
  {
    RootWriteGuard locLock;
    for (const DBeamPhoton* locBeam : locMCGENBeams) {
      dMCGENBeamParticle_P->Fill(locBeam->energy());
      dMCGENBeamParticle_Time->Fill(locBeam->time());
    }
    for (const DBeamPhoton* locBeam : locTruthBeams) {
      dAllBeamParticle_P->Fill(locBeam->energy());
      dAllBeamParticle_Time->Fill(locBeam->time());
    }
  }

  for (const DMCThrown* locThrown : locThrowns) {
    const auto locHists = dHistMap.find(static_cast<Particle_t>(locThrown->type));
    if (locHists == dHistMap.end()) continue;
    const DKinematicValues locValues = DKinematicValues::Of(*locThrown);
    RootWriteGuard locLock;
    locHists->second.Fill(locValues);
  }
  return true;
}
