// DKinFitResults: the result of one successful kinematic fit of an event, shared by every pre-fit
// combination that the fit covers. The fit particles, constraints and matrices it points to belong
// to the pool of the fitter that made them and are valid for the current event.
//
// Pulls are keyed by the measured source object of each fitted particle (beam photon, track or
// neutral hypothesis); the entry of the null key, when present, holds the pull of the RF bunch
// time. Decaying particles are keyed by their type and the measured particles of their decay
// chain, in the order the combination gives them.
#ifndef VEXMOOR_DKINFIT_RESULTS_H
#define VEXMOOR_DKINFIT_RESULTS_H

#include <KINFITTER/DKinFitConstraint.h>
#include <KINFITTER/DKinFitParticle.h>
#include <KINFITTER/DKinFitTypes.h>

#include <DKinematicData.h>
#include <MOTA/JObject.h>
#include <particleType.h>

#include <TMatrixDSym.h>

#include <deque>
#include <map>
#include <set>
#include <utility>

class DParticleCombo;
class DKinFitter_Quorl;

class DKinFitResults : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DKinFitResults)

  using PullMap = std::map<const DKinematicData*, std::map<DKinFitPullType, double>>;
  using DecayingKey = std::pair<Particle_t, std::deque<const DKinematicData*>>;

  /// Copies the results of the fitter's last successful fit: chi-square, degrees of freedom,
  /// confidence level, numbers of constraint equations and unknowns, constraints, pulls by source
  /// and VXi.
  void Set_FromFitter(const DKinFitter_Quorl& locFitter, DKinFitType locKinFitType);

  DKinFitType Get_KinFitType() const { return dKinFitType; }
  double Get_ConfidenceLevel() const { return dConfidenceLevel; }
  double Get_ChiSq() const { return dChiSq; }
  unsigned int Get_NDF() const { return dNDF; }
  unsigned int Get_NumConstraints() const { return dNumConstraints; }
  unsigned int Get_NumUnknowns() const { return dNumUnknowns; }
  /// Copies, in their order.
  void Get_KinFitConstraints(std::deque<const DKinFitConstraint*>& locConstraints) const {
    locConstraints = dKinFitConstraints;
  }
  void Get_Pulls(PullMap& locPulls) const { locPulls = dPulls; }
  void Get_ParticleCombos(std::set<const DParticleCombo*>& locCombos) const {
    locCombos = dParticleCombos;
  }
  void Get_DecayingParticles(std::map<DecayingKey, const DKinFitParticle*>& locParticles) const {
    locParticles = dDecayingParticles;
  }
  const DKinFitParticle* Get_MissingParticle() const { return dMissingParticle; }
  const TMatrixDSym* Get_VXi() const { return dVXi; }

  void Set_KinFitType(DKinFitType locKinFitType) { dKinFitType = locKinFitType; }
  void Set_ConfidenceLevel(double locConfidenceLevel) { dConfidenceLevel = locConfidenceLevel; }
  void Set_ChiSq(double locChiSq) { dChiSq = locChiSq; }
  void Set_NDF(unsigned int locNDF) { dNDF = locNDF; }
  void Set_NumConstraints(unsigned int locNumConstraints) { dNumConstraints = locNumConstraints; }
  void Set_NumUnknowns(unsigned int locNumUnknowns) { dNumUnknowns = locNumUnknowns; }
  void Set_KinFitConstraints(const std::deque<const DKinFitConstraint*>& locConstraints) {
    dKinFitConstraints = locConstraints;
  }
  void Set_Pulls(const PullMap& locPulls) { dPulls = locPulls; }
  void Add_ParticleCombo(const DParticleCombo* locCombo) { dParticleCombos.insert(locCombo); }
  void Add_DecayingParticle(const DecayingKey& locKey, const DKinFitParticle* locParticle) {
    dDecayingParticles[locKey] = locParticle;
  }
  void Set_MissingParticle(const DKinFitParticle* locParticle) { dMissingParticle = locParticle; }
  void Set_VXi(const TMatrixDSym* locVXi) { dVXi = locVXi; }

  DKinFitType dKinFitType = d_NoFit;
  double dConfidenceLevel = 0.0;
  double dChiSq = 0.0;
  unsigned int dNDF = 0;
  unsigned int dNumConstraints = 0;
  unsigned int dNumUnknowns = 0;
  std::deque<const DKinFitConstraint*> dKinFitConstraints;
  PullMap dPulls;
  std::set<const DParticleCombo*> dParticleCombos;
  std::map<DecayingKey, const DKinFitParticle*> dDecayingParticles;
  const DKinFitParticle* dMissingParticle = nullptr;
  const TMatrixDSym* dVXi = nullptr;
};

#endif  // VEXMOOR_DKINFIT_RESULTS_H
