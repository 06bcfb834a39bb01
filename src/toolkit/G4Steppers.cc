// The three steppers: fourth-order Runge-Kutta, the exact helix and the mix.

#include <CLHEP/Units/PhysicalConstants.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "G4ClassicalRK4.hh"
#include "G4ExactHelixStepper.hh"
#include "G4HelixMixedStepper.hh"
#include "G4Mag_EqRhs.hh"

G4MagIntegratorStepper::G4MagIntegratorStepper(G4EquationOfMotion* Equation,
                                               G4int numIntegrationVariables,
                                               G4int numStateVariables, G4bool isFSAL)
    : fEquation_Rhs(Equation),
      fNoIntegrationVariables(numIntegrationVariables),
      fNoStateVariables(std::max(numStateVariables, numIntegrationVariables)),
      fIsFSAL(isFSAL) {}

void G4MagIntegratorStepper::NormaliseTangentVector(G4double vec[6]) {
  const G4double drds2 = vec[3] * vec[3] + vec[4] * vec[4] + vec[5] * vec[5];
  if (std::fabs(drds2 - 1.0) > 1.e-14) {
    const G4double normx = 1.0 / std::sqrt(drds2);
    for (G4int i = 3; i < 6; ++i)
      vec[i] *= normx;
  }
}

void G4MagIntegratorStepper::NormalisePolarizationVector(G4double vec[12]) {
  const G4double drds2 = vec[9] * vec[9] + vec[10] * vec[10] + vec[11] * vec[11];
  if (drds2 > 0. && std::fabs(drds2 - 1.0) > 1.e-14) {
    const G4double normx = 1.0 / std::sqrt(drds2);
    for (G4int i = 9; i < 12; ++i)
      vec[i] *= normx;
  }
}

G4ClassicalRK4::G4ClassicalRK4(G4EquationOfMotion* EquationMotion, G4int numberOfVariables)
    : G4MagIntegratorStepper(EquationMotion, numberOfVariables) {}

namespace {

constexpr G4int kTrackVariables = 6;  // position and momentum, which the equations all fill

/// One classical Runge-Kutta step of the first n of N variables, the derivatives from rhs:
/// k1 = f(y), k2 = f(y + h/2 k1), k3 = f(y + h/2 k2), k4 = f(y + h k3);
/// y + h (k1 + 2 k2 + 2 k3 + k4) / 6.
/// With more than the six track variables the stage vectors start at zero, for an equation
/// that leaves variables beyond its own; the six are all filled before they are read.
template <G4int N, class Derivatives>
void ClassicalStep(const G4double yIn[], const G4double dydx[], G4double h, G4double yOut[],
                   G4int n, Derivatives&& rhs) {
  G4double yt[N], dydxm[N], dydxt[N], yt2[N];
  if (N > kTrackVariables) {
    for (G4double* stage : {yt, dydxm, dydxt, yt2})
      std::fill(stage, stage + N, 0.0);
  }
  for (G4int i = 0; i < n; ++i)
    yt[i] = yIn[i] + 0.5 * h * dydx[i];
  rhs(yt, dydxt);
  for (G4int i = 0; i < n; ++i)
    yt2[i] = yIn[i] + 0.5 * h * dydxt[i];
  rhs(yt2, dydxm);
  for (G4int i = 0; i < n; ++i) {
    yt[i] = yIn[i] + h * dydxm[i];
    dydxm[i] += dydxt[i];
  }
  rhs(yt, dydxt);
  for (G4int i = 0; i < n; ++i)
    yOut[i] = yIn[i] + h / 6.0 * (dydx[i] + dydxt[i] + 2.0 * dydxm[i]);
}

/// The two half steps and the full step of the error estimate, with the full step's stages
/// taken between those of the first half step: the two chains of field evaluations do not wait
/// for each other, and each value is computed as ClassicalStep computes it.
template <G4int N, class Derivatives>
void HalvesAndWholeStep(const G4double yIn[], const G4double dydx[], G4double h, G4double yMid[],
                        G4double yHalves[], G4double yWhole[], G4int n, Derivatives&& rhs) {
  const G4double half = 0.5 * h;
  G4double ytH[N], dydxmH[N], dydxtH[N], yt2H[N];
  G4double ytW[N], dydxmW[N], dydxtW[N], yt2W[N];
  if (N > kTrackVariables) {
    for (G4double* stage : {ytH, dydxmH, dydxtH, yt2H, ytW, dydxmW, dydxtW, yt2W})
      std::fill(stage, stage + N, 0.0);
  }
  for (G4int i = 0; i < n; ++i) {
    ytH[i] = yIn[i] + 0.5 * half * dydx[i];
    ytW[i] = yIn[i] + 0.5 * h * dydx[i];
  }
  rhs(ytH, dydxtH);
  rhs(ytW, dydxtW);
  for (G4int i = 0; i < n; ++i) {
    yt2H[i] = yIn[i] + 0.5 * half * dydxtH[i];
    yt2W[i] = yIn[i] + 0.5 * h * dydxtW[i];
  }
  rhs(yt2H, dydxmH);
  rhs(yt2W, dydxmW);
  for (G4int i = 0; i < n; ++i) {
    ytH[i] = yIn[i] + half * dydxmH[i];
    dydxmH[i] += dydxtH[i];
    ytW[i] = yIn[i] + h * dydxmW[i];
    dydxmW[i] += dydxtW[i];
  }
  rhs(ytH, dydxtH);
  rhs(ytW, dydxtW);
  for (G4int i = 0; i < n; ++i) {
    yMid[i] = yIn[i] + half / 6.0 * (dydx[i] + dydxtH[i] + 2.0 * dydxmH[i]);
    yWhole[i] = yIn[i] + h / 6.0 * (dydx[i] + dydxtW[i] + 2.0 * dydxmW[i]);
  }
  G4double dydxMid[N];
  if (N > kTrackVariables) std::fill(dydxMid, dydxMid + N, 0.0);
  rhs(yMid, dydxMid);
  ClassicalStep<N>(yMid, dydxMid, half, yHalves, n, rhs);
}

}  // namespace

void G4ClassicalRK4::DumbStepper(const G4double yIn[], const G4double dydx[], G4double h,
                                 G4double yOut[]) {
  const G4int n = GetNumberOfVariables();
  auto rhs = [this](const G4double y[], G4double dy[]) { Rhs(y, dy); };
  if (n == kTrackVariables) {
    ClassicalStep<kTrackVariables>(yIn, dydx, h, yOut, kTrackVariables, rhs);
  } else {
    ClassicalStep<12>(yIn, dydx, h, yOut, n, rhs);
  }
}

// Error: (two half steps - one full step) / (2^4 - 1); the result is the two
// half steps, improved by that error.
void G4ClassicalRK4::Stepper(const G4double yInput[], const G4double dydx[], G4double hstep,
                             G4double yOutput[], G4double yError[]) {
  const G4int n = GetNumberOfVariables();
  G4double yMid[12], yOneStep[12];
  auto rhs = [this](const G4double y[], G4double dy[]) { Rhs(y, dy); };
  if (n == kTrackVariables) {
    HalvesAndWholeStep<kTrackVariables>(yInput, dydx, hstep, yMid, yOutput, yOneStep,
                                        kTrackVariables, rhs);
  } else {
    HalvesAndWholeStep<12>(yInput, dydx, hstep, yMid, yOutput, yOneStep, n, rhs);
  }
  for (G4int i = 0; i < n; ++i) {
    yError[i] = (yOutput[i] - yOneStep[i]) / 15.0;
    yOutput[i] += yError[i];
  }
  for (G4int i = 0; i < 3; ++i) {
    fStart[i] = yInput[i];
    fMid[i] = yMid[i];
    fEnd[i] = yOutput[i];
  }
}

// Distance of the mid-point of the curve from the chord.
G4double G4ClassicalRK4::DistChord() const {
  const G4ThreeVector a(fStart[0], fStart[1], fStart[2]);
  const G4ThreeVector m(fMid[0], fMid[1], fMid[2]);
  const G4ThreeVector b(fEnd[0], fEnd[1], fEnd[2]);
  const G4ThreeVector chord = b - a;
  if (chord.mag2() == 0) return (m - a).mag();
  const G4double t = (m - a).dot(chord) / chord.mag2();
  return (m - (a + t * chord)).mag();
}

// The helix of dp/ds = FCof (t x B) with t = p/|p|: t_perp turns about B at
// the rate k = FCof |B| / |p|, on a circle of radius |t_perp| / k:
//   t_perp(s) = u cos(ks) - (b x u) sin(ks),
//   x(s) = x0 + t_par s + [u sin(ks) + (b x u)(cos(ks) - 1)] / k.
void G4HelixStep(const G4Mag_EqRhs& equation, const G4double y[], const G4ThreeVector& B,
                 G4double h, G4double yout[], G4double* chordDistance) {
  const G4ThreeVector x0(y[0], y[1], y[2]);
  const G4ThreeVector p(y[3], y[4], y[5]);
  const G4double pmag = p.mag();
  const G4ThreeVector t = p / pmag;
  const G4double Bmag = B.mag();
  const G4double k = equation.FCof() * Bmag / pmag;
  G4ThreeVector x1, t1;
  G4double chord = 0;
  if (Bmag == 0 || std::fabs(k * h) < 1e-14) {
    x1 = x0 + h * t;
    t1 = t;
  } else {
    const G4ThreeVector b = B / Bmag;
    const G4ThreeVector tpar = t.dot(b) * b;
    const G4ThreeVector u = t - tpar;
    const G4ThreeVector bxu = b.cross(u);
    const G4double phi = k * h;
    const G4double c = std::cos(phi), s = std::sin(phi);
    x1 = x0 + h * tpar + (u * s + bxu * (c - 1)) / k;
    t1 = tpar + u * c - bxu * s;
    const G4double radius = u.mag() / std::fabs(k);
    const G4double angle = std::fabs(phi);
    chord = angle < CLHEP::pi ? radius * (1 - std::cos(0.5 * angle)) : 2 * radius;
  }
  yout[0] = x1.x();
  yout[1] = x1.y();
  yout[2] = x1.z();
  yout[3] = pmag * t1.x();
  yout[4] = pmag * t1.y();
  yout[5] = pmag * t1.z();
  if (chordDistance != nullptr) *chordDistance = chord;
}

namespace {
G4ThreeVector FieldAt(const G4EquationOfMotion& equation, const G4double y[]) {
  G4double point[4] = {y[0], y[1], y[2], 0.0}, field[6] = {0, 0, 0, 0, 0, 0};
  equation.GetFieldValue(point, field);
  return G4ThreeVector(field[0], field[1], field[2]);
}
}  // namespace

G4ExactHelixStepper::G4ExactHelixStepper(G4Mag_EqRhs* EqRhs) : G4MagIntegratorStepper(EqRhs, 6) {}

void G4ExactHelixStepper::Stepper(const G4double y[], const G4double[], G4double h, G4double yout[],
                                  G4double yerr[]) {
  auto* equation = static_cast<G4Mag_EqRhs*>(GetEquationOfMotion());
  G4HelixStep(*equation, y, FieldAt(*equation, y), h, yout, &fLastChord);
  for (G4int i = 0; i < GetNumberOfVariables(); ++i)
    yerr[i] = 0.0;
}

namespace {
constexpr G4double kDefaultAngleThreshold = 0.33;  // rad turned per step
}

G4HelixMixedStepper::G4HelixMixedStepper(G4Mag_EqRhs* EqRhs, G4int, G4double Angle_threshold)
    : G4MagIntegratorStepper(EqRhs, 6),
      fEquation(EqRhs),
      fRK4Stepper(std::make_unique<G4ClassicalRK4>(EqRhs, 6)),
      fAngle_threshold(Angle_threshold < 0 ? kDefaultAngleThreshold : Angle_threshold) {}

G4HelixMixedStepper::~G4HelixMixedStepper() = default;

void G4HelixMixedStepper::Stepper(const G4double y[], const G4double dydx[], G4double h,
                                  G4double yout[], G4double yerr[]) {
  const G4ThreeVector B = FieldAt(*fEquation, y);
  const G4double pmag = std::sqrt(y[3] * y[3] + y[4] * y[4] + y[5] * y[5]);
  const G4double angle = std::fabs(fEquation->FCof() * B.mag() / pmag * h);
  fLastWasHelix = angle > fAngle_threshold;
  if (!fLastWasHelix) {
    fRK4Stepper->Stepper(y, dydx, h, yout, yerr);
    return;
  }
  // Two half helices, each in the field at its own start, against one whole.
  G4double yMid[6], yOne[6];
  G4HelixStep(*fEquation, y, B, 0.5 * h, yMid, nullptr);
  G4HelixStep(*fEquation, yMid, FieldAt(*fEquation, yMid), 0.5 * h, yout, nullptr);
  G4HelixStep(*fEquation, y, B, h, yOne, &fLastChord);
  for (G4int i = 0; i < 6; ++i)
    yerr[i] = yout[i] - yOne[i];
}

G4double G4HelixMixedStepper::DistChord() const {
  return fLastWasHelix ? fLastChord : fRK4Stepper->DistChord();
}
