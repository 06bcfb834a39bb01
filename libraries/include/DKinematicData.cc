#include "DKinematicData.h"

#include <cassert>
#include <cmath>

#include <TMath.h>

namespace {
constexpr int kErrorMatrixSize = 7;          // px, py, pz, x, y, z, t
constexpr int kTrackingErrorMatrixSize = 5;  // the five tracking parameters

// True when every element on or above the diagonal is zero.
bool UpperTriangleIsZero(const DMatrixDSym& matrix) {
  const int n = matrix.GetNrows();
  for (int i = 0; i < n; i++) {
    for (int j = i; j < n; j++) {
      if (matrix(i, j) != 0.0) return false;
    }
  }
  return true;
}
}  // namespace

// Never destroyed, so that objects of static lifetime may still read them at exit.
const DMatrixDSym& DKinematicData::NullErrorMatrix() {
  static const DMatrixDSym* const null = new DMatrixDSym(kErrorMatrixSize);
  return *null;
}

const DMatrixDSym& DKinematicData::NullTrackingErrorMatrix() {
  static const DMatrixDSym* const null = new DMatrixDSym(kTrackingErrorMatrixSize);
  return *null;
}

DKinematicData& DKinematicData::operator=(const DKinematicData& other) {
  if (this == &other) return *this;
  m_pid = other.m_pid;
  m_massFixed = other.m_massFixed;
  m_mass = other.m_mass;
  m_charge = other.m_charge;
  m_momentum = other.m_momentum;
  m_position = other.m_position;
  m_errorMatrix = other.m_errorMatrix;
  m_TrackingErrorMatrix = other.m_TrackingErrorMatrix;
  m_time = other.m_time;
  m_t0 = other.m_t0;
  m_t0_err = other.m_t0_err;
  m_t0_detector = other.m_t0_detector;
  m_t1 = other.m_t1;
  m_t1_err = other.m_t1_err;
  m_t1_detector = other.m_t1_detector;
  m_pathLength = other.m_pathLength;
  m_pathLength_err = other.m_pathLength_err;
  m_dEdx = other.m_dEdx;
  m_forwardParmFlag = other.m_forwardParmFlag;
  m_TrackingStateVector = other.m_TrackingStateVector;
  return *this;
}

double DKinematicData::energy() const {
  return std::sqrt(m_momentum.Mag2() + m_mass * m_mass);
}

DLorentzVector DKinematicData::lorentzMomentum() const {
  return {m_momentum, energy()};
}

double DKinematicData::measuredBeta() const {
  return m_pathLength / (m_t1 - m_t0) / kBetaSpeedOfLight;
}

double DKinematicData::deltaBeta() const {
  const DLorentzVector p4 = lorentzMomentum();
  return p4.Vect().Mag() / p4.E() - measuredBeta();
}

void DKinematicData::setT0(double t0, double t0_err, DetectorSystem_t detector) {
  m_t0 = t0;
  m_t0_err = t0_err;
  m_t0_detector = detector;
}

void DKinematicData::setT1(double t1, double t1_err, DetectorSystem_t detector) {
  m_t1 = t1;
  m_t1_err = t1_err;
  m_t1_detector = detector;
}

void DKinematicData::setPathLength(double length, double length_err) {
  m_pathLength = length;
  m_pathLength_err = length_err;
}

void DKinematicData::setTrackingStateVector(double a1, double a2, double a3, double a4, double a5) {
  m_TrackingStateVector = {a1, a2, a3, a4, a5};
}

void DKinematicData::setErrorMatrix(const DMatrixDSym& matrix) {
  assert(matrix.GetNrows() == kErrorMatrixSize);
  if (UpperTriangleIsZero(matrix)) {
    clearErrorMatrix();
  } else {
    m_errorMatrix = std::make_shared<const DMatrixDSym>(matrix);
  }
}

void DKinematicData::setTrackingErrorMatrix(const DMatrixDSym& matrix) {
  assert(matrix.GetNrows() == kTrackingErrorMatrixSize);
  if (&matrix == &NullTrackingErrorMatrix()) {
    clearTrackingErrorMatrix();
  } else {
    m_TrackingErrorMatrix = std::make_shared<const DMatrixDSym>(matrix);
  }
}

void DKinematicData::clearErrorMatrix() {
  m_errorMatrix.reset();
}

void DKinematicData::clearTrackingErrorMatrix() {
  m_TrackingErrorMatrix.reset();
}

void DKinematicData::toStrings(Row& row) const {
  AddString(row, "PID", "%i", static_cast<int>(m_pid));
  AddString(row, "Name", "%s", ParticleType(m_pid));
  AddString(row, "q", "%+1.0f", m_charge);
  AddString(row, "x(cm)", "%3.1f", x());
  AddString(row, "y(cm)", "%3.1f", y());
  AddString(row, "z(cm)", "%3.1f", z());
  AddString(row, "E(GeV)", "%2.4f", energy());
  AddString(row, "t(ns)", "%2.3f", m_time);
  AddString(row, "p(GeV/c)", "%2.3f", m_momentum.Mag());
  AddString(row, "theta(deg)", "%2.3f", m_momentum.Theta() * TMath::RadToDeg());
  AddString(row, "phi(deg)", "%2.3f", m_momentum.Phi() * TMath::RadToDeg());
}
