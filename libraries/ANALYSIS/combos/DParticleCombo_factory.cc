#include <ANALYSIS/combos/DParticleCombo_factory.h>

#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <KINFITTER/DKinFitParticle.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

/// Target-centre z when the geometry gives none, cm.
constexpr double kDefaultTargetCenterZ = 65.0;

/// The position of a combination in the order received; those not received last.
size_t Order(const std::map<const DParticleCombo*, size_t>& locReceivedOrder,
             const DParticleCombo* locCombo) {
  const auto locFound = locReceivedOrder.find(locCombo);
  return (locFound == locReceivedOrder.end()) ? locReceivedOrder.size() : locFound->second;
}

/// Each fitted object under the measured object it was made from, in the order received.
template <class Fitted>
std::map<const Fitted*, std::vector<const Fitted*>> ByMeasured(
    const std::vector<const Fitted*>& locFittedObjects) {
  std::map<const Fitted*, std::vector<const Fitted*>> locByMeasured;
  for (const Fitted* locFitted : locFittedObjects) {
    const Fitted* locMeasured = nullptr;
    locFitted->GetSingleT(locMeasured);
    if (locMeasured) locByMeasured[locMeasured].push_back(locFitted);
  }
  return locByMeasured;
}

/// The first fitted object made from `locMeasured` for the fit of `locPreFitCombo`.
template <class Fitted>
const Fitted* FittedFor(const std::map<const Fitted*, std::vector<const Fitted*>>& locByMeasured,
                        const DKinematicData* locMeasured, const DParticleCombo* locPreFitCombo) {
  const auto locCandidates = locByMeasured.find(dynamic_cast<const Fitted*>(locMeasured));
  if (locCandidates == locByMeasured.end()) return nullptr;
  for (const Fitted* locFitted : locCandidates->second) {
    if (locFitted->IsAssociated(locPreFitCombo)) return locFitted;
  }
  return nullptr;
}

/// An earlier combination of the same fit, of another reaction with the same steps and measured
/// particles: its fitted steps are this one's too. Null for none.
const DParticleCombo* SharingCombo(std::vector<const DParticleCombo*>::const_iterator locFirst,
                                   std::vector<const DParticleCombo*>::const_iterator locCurrent) {
  const DParticleCombo* locPreFitCombo = *locCurrent;
  for (auto locEarlier = locFirst; locEarlier != locCurrent; ++locEarlier) {
    const DReaction* locEarlierReaction = (*locEarlier)->Get_Reaction();
    if (locEarlierReaction == locPreFitCombo->Get_Reaction()) continue;
    if (!locPreFitCombo->Get_Reaction()->Check_AreStepsIdentical(locEarlierReaction)) continue;
    if (!locPreFitCombo->Check_AreMeasuredParticlesIdentical(*locEarlier)) continue;
    return *locEarlier;
  }
  return nullptr;
}

}  // namespace

DParticleCombo_factory::~DParticleCombo_factory() {
  Reset_Data();
}

jerror_t DParticleCombo_factory::init() {
  MAX_DParticleComboStepPoolSize = 200;
  MAX_DKinematicDataPoolSize = 40;
  dPools.Set_MaxSizes(MAX_DParticleComboStepPoolSize, MAX_DKinematicDataPoolSize);
  SetFactoryFlag(NOT_OBJECT_OWNER);
  return NOERROR;
}

jerror_t DParticleCombo_factory::brun(mota::JEventLoop* locEventLoop, int32_t runnumber) {
  if (auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication())) {
    DMagneticFieldMap* locBField = locApplication->GetBfield(runnumber);
    double locTargetCenterZ = kDefaultTargetCenterZ;
    if (DGeometry* locGeometry = locApplication->GetDGeometry(runnumber))
      locGeometry->GetTargetZ(locTargetCenterZ);
    double locBx = 0.0;
    double locBy = 0.0;
    double locBz = 0.0;
    if (locBField) locBField->GetField(0.0, 0.0, locTargetCenterZ, locBx, locBy, locBz, 0);
    if (std::sqrt(locBx * locBx + locBy * locBy + locBz * locBz) > 0.0)
      dKinFitter.Set_BField(locBField);
    else
      dKinFitter.Set_BField(nullptr);
  }

  std::vector<const DReaction*> locReactions;
  Get_AnalysisReactions(locEventLoop, locReactions);
  const size_t locNumReactions = locReactions.size();
  MAX_DParticleComboStepPoolSize = 100 * locNumReactions;
  MAX_DKinematicDataPoolSize = 100 * locNumReactions;
  dPools.Set_MaxSizes(MAX_DParticleComboStepPoolSize, MAX_DKinematicDataPoolSize);
  return NOERROR;
}

jerror_t DParticleCombo_factory::fini() {
  Reset_Data();
  dPools.Clear();
  return NOERROR;
}

void DParticleCombo_factory::Reset_Data() {
  for (DParticleCombo* locCombo : dCreatedParticleCombos)
    delete locCombo;
  dCreatedParticleCombos.clear();
  _data.clear();
}

void DParticleCombo_factory::Reset_Pools() {
  dPools.Reset();
}

DParticleComboStep* DParticleCombo_factory::Get_ParticleComboStepResource() {
  return dPools.Get_Step();
}

DKinematicData* DParticleCombo_factory::Get_KinematicDataResource() {
  return dPools.Get_KinematicData();
}

void DParticleCombo_factory::Reset_KinematicData(DKinematicData* locKinematicData) {
  Reset_PooledKinematicData(locKinematicData);
}

DKinematicData* DParticleCombo_factory::Build_KinematicData(
    Particle_t locPID, const DKinFitParticle* locKinFitParticle) {
  DKinematicData* locKinematicData = Get_KinematicDataResource();
  locKinematicData->setPID(locPID);
  locKinematicData->setCharge(ParticleCharge(locPID));
  locKinematicData->setMass(locPID == Unknown ? locKinFitParticle->Get_Mass()
                                              : ParticleMass(locPID));
  locKinematicData->setMomentum(locKinFitParticle->Get_Momentum());
  locKinematicData->setPosition(locKinFitParticle->Get_Position());
  locKinematicData->setTime(locKinFitParticle->Get_Time());
  if (const TMatrixDSym* locCovariance = locKinFitParticle->Get_CovarianceMatrix())
    locKinematicData->setErrorMatrix(*locCovariance);
  locKinematicData->setPathLength(locKinFitParticle->Get_PathLength(),
                                  locKinFitParticle->Get_PathLengthUncertainty());
  return locKinematicData;
}

jerror_t DParticleCombo_factory::evnt(mota::JEventLoop* locEventLoop, int) {
  Reset_Data();
  Reset_Pools();
  // The propagation covariances come from the fitter's pool, released here once per event.
  dKinFitter.Reset_NewEvent();

  std::vector<const DKinFitResults*> locKinFitResultsList;
  std::vector<const DAnalysisResults*> locAnalysisResultsList;
  locEventLoop->Get(locKinFitResultsList);
  locEventLoop->Get(locAnalysisResultsList, "PreKinFit");

  // The pre-fit combinations of fitted reactions in the order received; every order below is
  // this one, so that no result depends on where objects lie in memory.
  std::vector<const DParticleCombo*> locFittedReactionCombos;
  std::map<const DParticleCombo*, size_t> locReceivedOrder;
  for (const DAnalysisResults* locAnalysisResults : locAnalysisResultsList) {
    std::deque<const DParticleCombo*> locPassed;
    locAnalysisResults->Get_PassedParticleCombos(locPassed);
    const bool locNoFit = locAnalysisResults->Get_Reaction()->Get_KinFitType() == d_NoFit;
    for (const DParticleCombo* locCombo : locPassed) {
      if (locNoFit) {
        _data.push_back(const_cast<DParticleCombo*>(locCombo));
      } else if (locReceivedOrder.emplace(locCombo, locFittedReactionCombos.size()).second) {
        locFittedReactionCombos.push_back(locCombo);
      }
    }
  }

  std::set<const DParticleCombo*> locFittedCombos;
  if (!locKinFitResultsList.empty()) {
    std::vector<const DChargedTrackHypothesis*> locChargedHypotheses;
    std::vector<const DNeutralParticleHypothesis*> locNeutralHypotheses;
    FittedInputs locInputs;
    locEventLoop->Get(locChargedHypotheses, "KinFit");
    locEventLoop->Get(locNeutralHypotheses, "KinFit");
    locEventLoop->Get(locInputs.dBeamPhotons, "KinFit");
    locInputs.dChargedByMeasured = ByMeasured(locChargedHypotheses);
    locInputs.dNeutralByMeasured = ByMeasured(locNeutralHypotheses);

    std::map<const DParticleCombo*, DParticleCombo*> locKinFitParticleComboMap;
    for (const DKinFitResults* locKinFitResults : locKinFitResultsList) {
      Build_FittedCombos(locKinFitResults, locReceivedOrder, locInputs, locFittedCombos,
                         locKinFitParticleComboMap);
    }
  }
  // Then the combinations of fitted reactions that no fit result holds, as they were.
  for (const DParticleCombo* locCombo : locFittedReactionCombos) {
    if (locFittedCombos.count(locCombo) == 0)
      _data.push_back(const_cast<DParticleCombo*>(locCombo));
  }
  return NOERROR;
}

// One fitted combination for each pre-fit combination of the result, in the order received.
void DParticleCombo_factory::Build_FittedCombos(
    const DKinFitResults* locKinFitResults,
    const std::map<const DParticleCombo*, size_t>& locReceivedOrder, const FittedInputs& locInputs,
    std::set<const DParticleCombo*>& locFittedCombos,
    std::map<const DParticleCombo*, DParticleCombo*>& locKinFitParticleComboMap) {
  const DKinFitType locKinFitType = locKinFitResults->Get_KinFitType();
  std::set<const DParticleCombo*> locFitCombos;
  locKinFitResults->Get_ParticleCombos(locFitCombos);
  std::vector<const DParticleCombo*> locPreFitCombos(locFitCombos.begin(), locFitCombos.end());
  std::stable_sort(locPreFitCombos.begin(), locPreFitCombos.end(),
                   [&](const DParticleCombo* locFirst, const DParticleCombo* locSecond) {
                     return Order(locReceivedOrder, locFirst) < Order(locReceivedOrder, locSecond);
                   });
  for (auto locPreFit = locPreFitCombos.begin(); locPreFit != locPreFitCombos.end(); ++locPreFit) {
    const DParticleCombo* locPreFitCombo = *locPreFit;
    locFittedCombos.insert(locPreFitCombo);
    DParticleCombo* locNewCombo = New_FittedCombo(locKinFitResults, locPreFitCombo);

    const DParticleCombo* locSharedWith = SharingCombo(locPreFitCombos.begin(), locPreFit);
    const auto locShared = locSharedWith ? locKinFitParticleComboMap.find(locSharedWith)
                                         : locKinFitParticleComboMap.end();
    if (locShared != locKinFitParticleComboMap.end()) {
      for (size_t locStep = 0; locStep < locShared->second->Get_NumParticleComboSteps(); ++locStep)
        locNewCombo->Add_ParticleComboStep(locShared->second->Get_ParticleComboStep(locStep));
      _data.push_back(locNewCombo);
      continue;
    }

    FitContext locContext;
    locContext.dKinFitResults = locKinFitResults;
    locContext.dPreFitCombo = locPreFitCombo;
    locKinFitResults->Get_DecayingParticles(locContext.dDecayingParticles);
    locContext.dWasVertexKinFit = locKinFitType > d_P4Fit;
    locContext.dWasTimeKinFit =
        locKinFitType == d_SpacetimeFit || locKinFitType == d_P4AndSpacetimeFit;
    for (size_t locStep = 0; locStep < locPreFitCombo->Get_NumParticleComboSteps(); ++locStep)
      locNewCombo->Add_ParticleComboStep(Build_Step(locContext, locStep, locNewCombo, locInputs));
    locKinFitParticleComboMap[locPreFitCombo] = locNewCombo;
    _data.push_back(locNewCombo);
  }
}

DParticleCombo* DParticleCombo_factory::New_FittedCombo(const DKinFitResults* locKinFitResults,
                                                        const DParticleCombo* locPreFitCombo) {
  auto* locNewCombo = new DParticleCombo();
  dCreatedParticleCombos.push_back(locNewCombo);
  locNewCombo->Set_Reaction(locPreFitCombo->Get_Reaction());
  locNewCombo->Set_KinFitResults(locKinFitResults);
  locNewCombo->Set_EventRFBunch(locPreFitCombo->Get_EventRFBunch());
  const DParticleComboBlueprint* locBlueprint = nullptr;
  locPreFitCombo->GetSingle(locBlueprint);
  if (locBlueprint) locNewCombo->AddAssociatedObject(locBlueprint);
  locNewCombo->AddAssociatedObject(locPreFitCombo);
  return locNewCombo;
}

const DKinFitParticle* DParticleCombo_factory::Find_DecayingParticle(const FitContext& locContext,
                                                                     Particle_t locPID,
                                                                     int locDecayStepIndex) const {
  std::deque<const DKinematicData*> locDecayProducts;
  locContext.dPreFitCombo->Get_DecayChainParticles_Measured(locDecayStepIndex, locDecayProducts);
  const auto locFound = locContext.dDecayingParticles.find({locPID, locDecayProducts});
  return (locFound == locContext.dDecayingParticles.end()) ? nullptr : locFound->second;
}

DParticleComboStep* DParticleCombo_factory::Build_Step(const FitContext& locContext,
                                                       size_t locStepIndex,
                                                       const DParticleCombo* locNewCombo,
                                                       const FittedInputs& locInputs) {
  const DParticleCombo* locPreFitCombo = locContext.dPreFitCombo;
  const DParticleComboStep* locPreFitStep = locPreFitCombo->Get_ParticleComboStep(locStepIndex);
  DParticleComboStep* locStep = Get_ParticleComboStepResource();
  locStep->Set_MeasuredParticleComboStep(locPreFitStep);
  locStep->Set_ParticleComboBlueprintStep(locPreFitStep->Get_ParticleComboBlueprintStep());
  locStep->Set_SpacetimeVertex(locPreFitStep->Get_SpacetimeVertex());

  const Particle_t locInitialPID = locPreFitStep->Get_InitialParticleID();
  if (locInitialPID == Gamma) {
    for (const DBeamPhoton* locBeamPhoton : locInputs.dBeamPhotons) {
      if (!locBeamPhoton->IsAssociated(locPreFitCombo)) continue;
      locStep->Set_InitialParticle(locBeamPhoton);
      if (locContext.dWasVertexKinFit) locStep->Set_Position(locBeamPhoton->position());
      if (locContext.dWasTimeKinFit) locStep->Set_Time(locBeamPhoton->time());
      break;
    }
  } else if (const DKinFitParticle* locDecaying =
                 Find_DecayingParticle(locContext, locInitialPID, static_cast<int>(locStepIndex))) {
    DKinematicData* locInitial = Build_KinematicData(locInitialPID, locDecaying);
    // Defined at its production vertex: carried to this step's decay vertex.
    if (locDecaying->Get_DecayingParticleAtProductionVertexFlag() &&
        locDecaying->Get_NumVertexFits() == 2)
      dKinFitter.Propagate_TrackInfoToCommonVertex(locInitial, locDecaying,
                                                   locContext.dKinFitResults->Get_VXi());
    if (locContext.dWasVertexKinFit) locStep->Set_Position(locInitial->position());
    if (locContext.dWasTimeKinFit) locStep->Set_Time(locInitial->time());
    locStep->Set_InitialParticle(locInitial);
  } else {
    // Not in the fit: the vertex of the step it decays from (a first step keeps its own).
    const int locFromStep = locPreFitStep->Get_InitialParticleDecayFromStepIndex();
    if (const DParticleComboStep* locParent =
            locFromStep >= 0 ? locNewCombo->Get_ParticleComboStep(locFromStep) : nullptr)
      locStep->Set_SpacetimeVertex(locParent->Get_SpacetimeVertex());
  }

  if (locPreFitStep->Is_TargetPresent())
    locStep->Set_TargetParticle(locPreFitStep->Get_TargetParticle());

  for (size_t locParticle = 0; locParticle < locPreFitStep->Get_NumFinalParticles();
       ++locParticle) {
    const DKinematicData* locMeasured = locPreFitStep->Get_FinalParticle_Measured(locParticle);
    const Particle_t locPID = locPreFitStep->Get_FinalParticleID(locParticle);
    if (locPreFitStep->Is_FinalParticleMissing(locParticle)) {
      const DKinFitParticle* locMissing = locContext.dKinFitResults->Get_MissingParticle();
      locStep->Add_FinalParticle(locMissing ? Build_KinematicData(locPID, locMissing) : nullptr);
      continue;
    }
    if (locPreFitStep->Is_FinalParticleDecaying(locParticle)) {
      const DKinFitParticle* locDecaying =
          Find_DecayingParticle(locContext, locPID, locPreFitStep->Get_DecayStepIndex(locParticle));
      if (!locDecaying) {
        locStep->Add_FinalParticle(nullptr);
        continue;
      }
      DKinematicData* locFinal = Build_KinematicData(locPID, locDecaying);
      // Defined at its decay vertex: carried back to this step's (production) vertex.
      if (!locDecaying->Get_DecayingParticleAtProductionVertexFlag() &&
          locDecaying->Get_NumVertexFits() == 2)
        dKinFitter.Propagate_TrackInfoToCommonVertex(locFinal, locDecaying,
                                                     locContext.dKinFitResults->Get_VXi());
      locStep->Add_FinalParticle(locFinal);
      continue;
    }
    // Detected: the fit's hypothesis made from the measured one; without one the slot keeps
    // the measured particle.
    const DKinematicData* locFitted =
        locPreFitStep->Is_FinalParticleNeutral(locParticle)
            ? static_cast<const DKinematicData*>(
                  FittedFor(locInputs.dNeutralByMeasured, locMeasured, locPreFitCombo))
            : static_cast<const DKinematicData*>(
                  FittedFor(locInputs.dChargedByMeasured, locMeasured, locPreFitCombo));
    locStep->Add_FinalParticle(locFitted ? locFitted : locMeasured);
  }
  return locStep;
}
