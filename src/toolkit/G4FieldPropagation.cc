// Field tracks, the integration driver, the chord finder, the field manager
// and the propagator.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "G4ChordFinder.hh"
#include "G4ClassicalRK4.hh"
#include "G4Exception.hh"
#include "G4FieldManager.hh"
#include "G4FieldTrack.hh"
#include "G4LogicalVolume.hh"
#include "G4MagInt_Driver.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4MagneticField.hh"
#include "G4Navigator.hh"
#include "G4PropagatorInField.hh"
#include "G4VPhysicalVolume.hh"

G4FieldTrack::G4FieldTrack(const G4ThreeVector& pPosition, const G4ThreeVector& pMomentumDirection,
                           G4double curve_length, G4double kineticEnergy,
                           const G4double restMass_c2, G4double, G4double LaboratoryTimeOfFlight,
                           G4double ProperTimeOfFlight, const G4ThreeVector*)
    : fDistanceAlongCurve(curve_length),
      fKineticEnergy(kineticEnergy),
      fRestMass_c2(restMass_c2),
      fLabTimeOfFlight(LaboratoryTimeOfFlight),
      fProperTimeOfFlight(ProperTimeOfFlight) {
  SetPosition(pPosition);
  // |p| c = sqrt(T (T + 2 m c^2))
  const G4double momentum = std::sqrt(kineticEnergy * (kineticEnergy + 2 * restMass_c2));
  SetMomentum(momentum * pMomentumDirection.unit());
}

G4FieldTrack::G4FieldTrack(char) {}

void G4FieldTrack::UpdateState(const G4ThreeVector& position, G4double laboratoryTimeOfFlight,
                               const G4ThreeVector& momentumDirection, G4double kineticEnergy) {
  SetPosition(position);
  fLabTimeOfFlight = laboratoryTimeOfFlight;
  fKineticEnergy = kineticEnergy;
  const G4double momentum = std::sqrt(kineticEnergy * (kineticEnergy + 2 * fRestMass_c2));
  SetMomentum(momentum * momentumDirection.unit());
}

void G4FieldTrack::DumpToArray(G4double valArr[]) const {
  for (G4int i = 0; i < 6; ++i)
    valArr[i] = SixVector[i];
}

void G4FieldTrack::LoadFromArray(const G4double valArr[], G4int) {
  for (G4int i = 0; i < 6; ++i)
    SixVector[i] = valArr[i];
}

G4MagInt_Driver::G4MagInt_Driver(G4double hminimum, G4MagIntegratorStepper* pItsStepper,
                                 G4int numberOfComponents, G4int statisticsVerbosity)
    : fMinimumStep(hminimum),
      pIntStepper(pItsStepper),
      fNoIntegrationVariables(numberOfComponents),
      fVerboseLevel(statisticsVerbosity > 1 ? statisticsVerbosity : 0) {}

G4EquationOfMotion* G4MagInt_Driver::GetEquationOfMotion() {
  return pIntStepper->GetEquationOfMotion();
}

namespace {
constexpr G4double kSafety = 0.9;
constexpr G4double kPowerShrink = -1.0 / 4.0;  // order 4
constexpr G4double kPowerGrow = -1.0 / 5.0;
constexpr G4double kMaxGrowth = 5.0;
constexpr G4int kMaxStepTries = 40;

/// Error of a step, relative to eps: position error over h, momentum error over |p|.
G4double RelativeError(const G4double y[], const G4double yerr[], G4double h, G4double eps) {
  const G4double errPos2 = (yerr[0] * yerr[0] + yerr[1] * yerr[1] + yerr[2] * yerr[2]) / (h * h);
  const G4double p2 = y[3] * y[3] + y[4] * y[4] + y[5] * y[5];
  const G4double errMom2 =
      p2 > 0 ? (yerr[3] * yerr[3] + yerr[4] * yerr[4] + yerr[5] * yerr[5]) / p2 : 0.0;
  return std::sqrt(std::max(errPos2, errMom2)) / eps;
}
}  // namespace

void G4MagInt_Driver::Derivatives(const G4double y[], G4double dydx[]) {
  const std::size_t bytes = sizeof(G4double) * std::size_t(fNoIntegrationVariables);
  if (fStartKnown && std::memcmp(y, fStartY, bytes) == 0) {
    std::memcpy(dydx, fStartDydx, bytes);
    return;
  }
  pIntStepper->RightHandSide(y, dydx);
}

G4double G4MagInt_Driver::OneGoodStep(G4double y[], G4double h, G4double eps, G4double& hnext) {
  G4double dydx[12], ytemp[12], yerr[12];
  Derivatives(y, dydx);
  for (G4int tries = 0; tries < kMaxStepTries; ++tries) {
    pIntStepper->Stepper(y, dydx, h, ytemp, yerr);
    const G4double errmax = RelativeError(y, yerr, h, eps);
    if (errmax <= 1.0 || h <= fMinimumStep) {
      hnext = errmax > 1.9e-4 ? kSafety * h * std::pow(errmax, kPowerGrow) : kMaxGrowth * h;
      for (G4int i = 0; i < fNoIntegrationVariables; ++i)
        y[i] = ytemp[i];
      return h;
    }
    h = std::max(std::max(kSafety * h * std::pow(errmax, kPowerShrink), 0.1 * h), fMinimumStep);
  }
  hnext = h;
  for (G4int i = 0; i < fNoIntegrationVariables; ++i)
    y[i] = ytemp[i];
  return h;
}

G4bool G4MagInt_Driver::AccurateAdvance(G4FieldTrack& track, G4double hstep, G4double eps,
                                        G4double hinitial) {
  if (hstep <= 0) return hstep == 0;
  G4double y[12];
  track.DumpToArray(y);
  G4double done = 0;
  G4double h = hinitial > 0 ? std::min(hinitial, hstep) : hstep;
  G4bool succeeded = true;
  G4int steps = 0;
  while (done < hstep) {
    h = std::min(h, hstep - done);
    G4double hnext;
    done += OneGoodStep(y, h, eps, hnext);
    h = hnext;
    if (++steps > 10000) {
      succeeded = false;
      break;
    }
  }
  track.LoadFromArray(y, fNoIntegrationVariables);
  track.SetCurveLength(track.GetCurveLength() + done);
  return succeeded;
}

// The chord distance grows as h^2: shrink the trial step until it fits. An arc of length h and
// curvature k = |dp/ds| / |p| strays k h^2 / 8 from its chord, so the first trial is the arc
// that the chord distance allows in the curvature at the start. Each call starts afresh from
// there, so that a track's path does not depend on what the thread transported before it.
G4double G4MagInt_Driver::AdvanceChordLimited(G4FieldTrack& track, G4double hstep, G4double eps,
                                              G4double chordDistance) {
  G4double y[12], dydx[12], yout[12], yerr[12];
  track.DumpToArray(y);
  pIntStepper->RightHandSide(y, dydx);
  const std::size_t bytes = sizeof(G4double) * std::size_t(fNoIntegrationVariables);
  std::memcpy(fStartY, y, bytes);
  std::memcpy(fStartDydx, dydx, bytes);
  fStartKnown = true;
  G4double h = hstep;
  const G4double p2 = y[3] * y[3] + y[4] * y[4] + y[5] * y[5];
  const G4double dpds2 = dydx[3] * dydx[3] + dydx[4] * dydx[4] + dydx[5] * dydx[5];
  if (p2 > 0 && dpds2 > 0) {
    const G4double curvature = std::sqrt(dpds2 / p2);
    h = std::min(hstep, std::max(kSafety * std::sqrt(8 * chordDistance / curvature), fMinimumStep));
  }
  G4bool trialIsOfH = false;  // yout, yerr hold the step of length h
  for (G4int tries = 0; tries < kMaxStepTries; ++tries) {
    pIntStepper->Stepper(y, dydx, h, yout, yerr);
    trialIsOfH = true;
    const G4double dChord = pIntStepper->DistChord();
    if (dChord <= chordDistance || h <= fMinimumStep) break;
    h = std::max(h * std::max(0.1, kSafety * std::sqrt(chordDistance / dChord)), fMinimumStep);
    trialIsOfH = false;
  }
  // The accurate advance would take this very step first: keep it when it meets eps.
  if (trialIsOfH && (RelativeError(y, yerr, h, eps) <= 1.0 || h <= fMinimumStep)) {
    track.LoadFromArray(yout, fNoIntegrationVariables);
    track.SetCurveLength(track.GetCurveLength() + h);
    return h;
  }
  AccurateAdvance(track, h, eps);
  return h;
}

G4ChordFinder::G4ChordFinder(G4VIntegrationDriver* pIntegrationDriver)
    : fIntgrDriver(pIntegrationDriver) {}

G4ChordFinder::G4ChordFinder(G4MagneticField* theMagField, G4double stepMinimum,
                             G4MagIntegratorStepper* pItsStepper, G4int) {
  if (pItsStepper == nullptr) {
    auto* equation = new G4Mag_UsualEqRhs(theMagField);
    fOwnedEquation.reset(equation);
    pItsStepper = new G4ClassicalRK4(equation, 6);
    fOwnedStepper.reset(pItsStepper);
  }
  fOwnedDriver = std::make_unique<G4MagInt_Driver>(stepMinimum, pItsStepper,
                                                   pItsStepper->GetNumberOfVariables());
  fIntgrDriver = fOwnedDriver.get();
}

G4ChordFinder::~G4ChordFinder() = default;

G4double G4ChordFinder::AdvanceChordLimited(G4FieldTrack& yCurrent, G4double stepInitial,
                                            G4double epsStep_Relative, const G4ThreeVector&,
                                            G4double) {
  return fIntgrDriver->AdvanceChordLimited(yCurrent, stepInitial, epsStep_Relative, fDeltaChord);
}

void G4ChordFinder::OnStartTracking() {
  fIntgrDriver->OnStartTracking();
}

void G4ChordFinder::OnComputeStep(const G4FieldTrack* track) {
  fIntgrDriver->OnComputeStep(track);
}

G4FieldManager::G4FieldManager(G4Field* detectorField, G4ChordFinder* pChordFinder, G4bool b)
    : fDetectorField(detectorField), fChordFinder(pChordFinder), fFieldChangesEnergy(b) {}

G4FieldManager::G4FieldManager(G4MagneticField* detectorMagneticField)
    : fDetectorField(detectorMagneticField),
      fChordFinder(new G4ChordFinder(detectorMagneticField)),
      fAllocatedChordFinder(true),
      fFieldChangesEnergy(false) {}

G4FieldManager::~G4FieldManager() {
  if (fAllocatedChordFinder) delete fChordFinder;
}

G4bool G4FieldManager::SetDetectorField(G4Field* pDetectorField, G4int) {
  fDetectorField = pDetectorField;
  return true;
}

void G4FieldManager::CreateChordFinder(G4MagneticField* detectorMagField) {
  if (fAllocatedChordFinder) delete fChordFinder;
  fChordFinder = new G4ChordFinder(detectorMagField);
  fAllocatedChordFinder = true;
}

void G4FieldManager::SetAccuraciesWithDeltaOneStep(G4double valDeltaOneStep) {
  fDelta_One_Step_Value = valDeltaOneStep;
  fDelta_Intersection_Val = 0.4 * valDeltaOneStep;
}

G4bool G4FieldManager::SetMinimumEpsilonStep(G4double newEpsMin) {
  if (newEpsMin <= 0 || newEpsMin > fMaxAcceptedEpsilon) return false;
  fEpsilonMin = newEpsMin;
  if (fEpsilonMax < fEpsilonMin) fEpsilonMax = fEpsilonMin;
  return true;
}

G4bool G4FieldManager::SetMaximumEpsilonStep(G4double newEpsMax) {
  if (newEpsMax <= 0 || newEpsMax > fMaxAcceptedEpsilon) return false;
  fEpsilonMax = newEpsMax;
  if (fEpsilonMin > fEpsilonMax) fEpsilonMin = fEpsilonMax;
  return true;
}

G4FieldManager* G4FieldManager::Clone() const {
  auto* copy = new G4FieldManager(fDetectorField != nullptr ? fDetectorField->Clone() : nullptr,
                                  nullptr, fFieldChangesEnergy);
  copy->fDelta_One_Step_Value = fDelta_One_Step_Value;
  copy->fDelta_Intersection_Val = fDelta_Intersection_Val;
  copy->fEpsilonMin = fEpsilonMin;
  copy->fEpsilonMax = fEpsilonMax;
  return copy;
}

G4PropagatorInField::G4PropagatorInField(G4Navigator* theNavigator,
                                         G4FieldManager* detectorFieldMgr, void*)
    : fNavigator(theNavigator), fDetectorFieldMgr(detectorFieldMgr) {}

void G4PropagatorInField::ClearPropagatorState() {
  fParticleIsLooping = false;
  fLastStepGeometryLimited = false;
  fNoZeroStep = 0;
  fFull_CurveLen_of_LastAttempt = 0;
}

// A volume's own field manager, else the detector's.
G4FieldManager* G4PropagatorInField::FindAndSetFieldManager(G4VPhysicalVolume* pCurrentPhysVol) {
  G4FieldManager* manager = nullptr;
  if (pCurrentPhysVol != nullptr) manager = pCurrentPhysVol->GetLogicalVolume()->GetFieldManager();
  if (manager == nullptr) manager = fDetectorFieldMgr;
  fCurrentFieldMgr = manager;
  return manager;
}

namespace {
constexpr G4int kMaxIntersectionIterations = 50;
// A step that starts on a boundary may have a first chord that leaves the volume at once while
// the curve itself, whose tangent leans the other way, stays inside, and the point is then
// handed back and forth between the two volumes. After more than two zero steps in a row each
// step is offered a quarter of the last one's length, after more than ten a tenth, which brings
// the chord's direction onto the tangent's within a few steps (the chord turns from the tangent
// by half the angle the curve turns over it).
constexpr G4int kZeroStepsBeforeShortening = 2;
constexpr G4int kZeroStepsBeforeSevereShortening = 10;
constexpr G4double kShortening = 0.25, kSevereShortening = 0.1;
constexpr G4double kShortestOffer = 1e-6;  // mm
}  // namespace

// Each chord A-B is checked with the navigator. When it crosses a boundary,
// the curve point E at the chord's fraction is found; if the chord A-E still
// crosses, B = E, else A = E; until the crossing lies within the delta
// intersection of E.
G4double G4PropagatorInField::ComputeStep(G4FieldTrack& pFieldTrack,
                                          G4double pCurrentProposedStepLength, G4double& pNewSafety,
                                          G4VPhysicalVolume* pPhysVol, G4bool) {
  G4FieldManager* manager = FindAndSetFieldManager(pPhysVol);
  fParticleIsLooping = false;
  fLastStepGeometryLimited = false;
  G4double proposed = std::min(pCurrentProposedStepLength, fLargestAcceptableStep);
  if (fNoZeroStep > kZeroStepsBeforeShortening && fFull_CurveLen_of_LastAttempt > 0) {
    const G4double factor =
        fNoZeroStep > kZeroStepsBeforeSevereShortening ? kSevereShortening : kShortening;
    proposed = std::min(proposed, std::max(fFull_CurveLen_of_LastAttempt * factor, kShortestOffer));
  }
  fFull_CurveLen_of_LastAttempt = proposed;
  if (manager == nullptr || manager->GetDetectorField() == nullptr ||
      manager->GetChordFinder() == nullptr || pFieldTrack.GetCharge() == 0) {
    // No field here: a straight step.
    const G4ThreeVector p = pFieldTrack.GetPosition(), v = pFieldTrack.GetMomentumDir();
    const G4double step = fNavigator->ComputeStep(p, v, proposed, pNewSafety);
    const G4double taken = std::min(step, proposed);
    fLastStepGeometryLimited = step <= proposed;
    pFieldTrack.SetPosition(p + taken * v);
    pFieldTrack.SetCurveLength(pFieldTrack.GetCurveLength() + taken);
    fEnd_PointAndTangent = pFieldTrack;
    return taken;
  }
  G4ChordFinder* chordFinder = manager->GetChordFinder();
  const G4double eps = manager->GetMaximumEpsilonStep();
  const G4double deltaIntersection = manager->GetDeltaIntersection();
  {
    const G4double p = pFieldTrack.GetMomentum().mag();
    G4EquationOfMotion* equation = chordFinder->GetIntegrationDriver()->GetEquationOfMotion();
    equation->SetChargeMomentumMass(*pFieldTrack.GetChargeState(), p, pFieldTrack.GetRestMass());
    chordFinder->OnComputeStep(&pFieldTrack);
  }
  const G4double startCurve = pFieldTrack.GetCurveLength();
  G4double travelled = 0;
  G4double safety = kInfinity;
  G4bool firstChord = true;
  for (G4int chord = 0; travelled < proposed; ++chord) {
    if (chord >= fMax_loop_count) {
      fParticleIsLooping = true;
      break;
    }
    G4FieldTrack start = pFieldTrack;
    G4FieldTrack end = pFieldTrack;
    const G4double h =
        chordFinder->AdvanceChordLimited(end, proposed - travelled, eps, start.GetPosition(), 0.0);
    const G4ThreeVector a = start.GetPosition(), b = end.GetPosition();
    const G4double chordLength = (b - a).mag();
    if (chordLength == 0) break;
    // The step reports the safety at its start; the chords after the first need none.
    const G4double hit =
        firstChord ? fNavigator->ComputeStep(a, (b - a) / chordLength, chordLength, safety)
                   : fNavigator->ComputeStepWithoutSafety(a, (b - a) / chordLength, chordLength);
    firstChord = false;
    if (hit > chordLength) {
      pFieldTrack = end;
      travelled += h;
      continue;
    }
    // The curve crosses a boundary within this chord: refine.
    G4FieldTrack lower = start;
    G4double lowerLength = 0, upperLength = h;
    G4ThreeVector crossing = a + hit * (b - a) / chordLength;
    G4ThreeVector crossingDir = (b - a) / chordLength;
    G4double chordFraction = hit / chordLength;
    G4bool crossed = true;
    G4FieldTrack result = end;
    for (G4int iteration = 0; iteration < kMaxIntersectionIterations; ++iteration) {
      G4FieldTrack estimate = lower;
      const G4double sE = std::max(chordFraction * (upperLength - lowerLength), 0.0);
      chordFinder->GetIntegrationDriver()->AccurateAdvance(estimate, sE, eps);
      const G4ThreeVector e = estimate.GetPosition();
      result = estimate;
      if ((e - crossing).mag() <= deltaIntersection) break;
      const G4ThreeVector la = lower.GetPosition();
      const G4double lengthAE = (e - la).mag();
      const G4double hitAE =
          lengthAE > 0 ? fNavigator->ComputeStepWithoutSafety(la, (e - la) / lengthAE, lengthAE)
                       : kInfinity;
      if (lengthAE > 0 && hitAE <= lengthAE) {
        upperLength = lowerLength + sE;  // the crossing lies between lower and E
        crossingDir = (e - la) / lengthAE;
        crossing = la + hitAE * crossingDir;
        chordFraction = hitAE / lengthAE;
        continue;
      }
      lower = estimate;  // between E and the upper end
      lowerLength += sE;
      // Over the whole chord the accurate advance would give the chord's own end again.
      G4FieldTrack upper = upperLength == h ? end : start;
      if (upperLength != h) {
        chordFinder->GetIntegrationDriver()->AccurateAdvance(upper, upperLength, eps);
      }
      const G4ThreeVector ub = upper.GetPosition();
      const G4double lengthEB = (ub - e).mag();
      const G4double hitEB =
          lengthEB > 0 ? fNavigator->ComputeStepWithoutSafety(e, (ub - e) / lengthEB, lengthEB)
                       : kInfinity;
      if (hitEB > lengthEB) {  // the curve only grazed the boundary: no crossing
        crossed = false;
        result = upper;
        break;
      }
      crossingDir = (ub - e) / lengthEB;
      crossing = e + hitEB * crossingDir;
      chordFraction = hitEB / lengthEB;
    }
    if (!crossed) {
      pFieldTrack = result;
      travelled += upperLength;
      continue;
    }
    pFieldTrack = result;
    pFieldTrack.SetPosition(crossing);
    fLastStepGeometryLimited = true;
    // Leave the navigator with the step state of this crossing, for relocation.
    fNavigator->DeferStepWithoutSafety(crossing - 10 * deltaIntersection * crossingDir, crossingDir,
                                       20 * deltaIntersection);
    break;
  }
  pNewSafety = safety;
  fEnd_PointAndTangent = pFieldTrack;
  const G4double length = pFieldTrack.GetCurveLength() - startCurve;
  fNoZeroStep = length > 0 ? 0 : fNoZeroStep + 1;
  return length;
}
