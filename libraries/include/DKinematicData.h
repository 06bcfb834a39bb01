// DKinematicData: the common base of every particle-like object (tracks, hypotheses, beam
// photons, generated particles).
//
// It holds the particle type, mass and charge, the momentum (GeV/c) and position (cm) with their
// 7x7 covariance in the order px, py, pz, x, y, z, t, the five-parameter tracking state with its
// 5x5 covariance, the time at the position, the start time t0 and the end time t1 (ns) with
// their errors and detectors, the path length from start to end (cm) and the energy loss.
//
// A caller may rely on:
// - a new object: type Unknown, mass flagged fixed, mass and charge 0, zero momentum and position,
//   time 0, dE/dx 0, tracking state all 0; t0, t1 and the path length, and their errors, -999
//   with detectors SYS_NULL; both covariances the shared null matrices.
// - the null matrices are real zero matrices (7x7 and 5x5), shared by every object that has no
//   covariance of its own; errorMatrix() and TrackingErrorMatrix() always give a matrix of the
//   right size.
// - assignment copies the whole kinematic part, but neither the identifier nor the associations;
//   copies never share a matrix that either could change.
#ifndef VEXMOOR_DKINEMATIC_DATA_H
#define VEXMOOR_DKINEMATIC_DATA_H

#include <DLorentzVector.h>
#include <DMatrixDSym.h>
#include <DVector3.h>
#include <DetectorSystem.h>
#include <MOTA/JObject.h>
#include <particleType.h>

#include <array>
#include <memory>

class DKinematicData : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DKinematicData)

  /// Speed of light used by measuredBeta, cm/ns (six digits, as the time-of-flight calibration).
  static constexpr double kBetaSpeedOfLight = 29.9792;
  /// Value of a time, error or path length that was never set.
  static constexpr double kNotSet = -999.0;

  DKinematicData() = default;
  DKinematicData(const DKinematicData& other) = default;
  /// Copies the kinematic part; the identifier and the associations stay this object's.
  DKinematicData& operator=(const DKinematicData& other);
  ~DKinematicData() override = default;

  /// The shared zero covariances of objects that have none of their own.
  static const DMatrixDSym& NullErrorMatrix();
  static const DMatrixDSym& NullTrackingErrorMatrix();

  // Particle
  Particle_t PID() const { return m_pid; }
  bool isMassFixed() const { return m_massFixed; }
  double mass() const { return m_mass; }
  double charge() const { return m_charge; }

  // Momentum and position
  const DVector3& momentum() const { return m_momentum; }
  const DVector3& position() const { return m_position; }
  double px() const { return m_momentum.Px(); }
  double py() const { return m_momentum.Py(); }
  double pz() const { return m_momentum.Pz(); }
  double x() const { return m_position.X(); }
  double y() const { return m_position.Y(); }
  double z() const { return m_position.Z(); }
  /// sqrt(p^2 + m^2), GeV.
  double energy() const;
  /// (momentum, energy()).
  DLorentzVector lorentzMomentum() const;

  /// The 7x7 covariance of (px, py, pz, x, y, z, t); the shared null matrix when none was set.
  virtual const DMatrixDSym& errorMatrix() const {
    return m_errorMatrix ? *m_errorMatrix : NullErrorMatrix();
  }
  /// The 5x5 covariance of the tracking state; the shared null matrix when none was set.
  const DMatrixDSym& TrackingErrorMatrix() const {
    return m_TrackingErrorMatrix ? *m_TrackingErrorMatrix : NullTrackingErrorMatrix();
  }
  bool hasErrorMatrix() const { return m_errorMatrix != nullptr; }
  bool hasTrackingErrorMatrix() const { return m_TrackingErrorMatrix != nullptr; }
  /// The tracking parameters: forward (x, y, tx, ty, q/p) when forwardParmFlag() is set, else
  /// central (q/pT, phi, tan lambda, D, z).
  const std::array<double, 5>& TrackingStateVector() const { return m_TrackingStateVector; }
  bool forwardParmFlag() const { return m_forwardParmFlag; }

  // Times (ns), path length (cm), energy loss
  double time() const { return m_time; }
  double t0() const { return m_t0; }
  double t0_err() const { return m_t0_err; }
  DetectorSystem_t t0_detector() const { return m_t0_detector; }
  double t1() const { return m_t1; }
  double t1_err() const { return m_t1_err; }
  DetectorSystem_t t1_detector() const { return m_t1_detector; }
  double pathLength() const { return m_pathLength; }
  double pathLength_err() const { return m_pathLength_err; }
  double dEdx() const { return m_dEdx; }

  /// beta = pathLength / (t1 - t0) / 29.9792 cm/ns; equal times are not guarded against.
  double measuredBeta() const;
  /// p / E of lorentzMomentum() minus measuredBeta().
  double deltaBeta() const;

  void setPID(Particle_t pid) { m_pid = pid; }
  void setMassFixed(bool fixed = true) { m_massFixed = fixed; }
  void setMass(double mass) { m_mass = mass; }
  void setCharge(double charge) { m_charge = charge; }
  void setMomentum(const DVector3& momentum) { m_momentum = momentum; }
  void setPosition(const DVector3& position) { m_position = position; }
  void setTime(double time) { m_time = time; }
  void setT0(double t0, double t0_err, DetectorSystem_t detector);
  void setT1(double t1, double t1_err, DetectorSystem_t detector);
  void setPathLength(double length, double length_err);
  void setdEdx(double dEdx) { m_dEdx = dEdx; }
  void setForwardParmFlag(bool forward) { m_forwardParmFlag = forward; }
  void setTrackingStateVector(double a1, double a2, double a3, double a4, double a5);

  /// Stores a copy of a 7x7 matrix (an assertion otherwise); a matrix whose elements on and
  /// above the diagonal are all zero leaves the object with the shared null matrix.
  void setErrorMatrix(const DMatrixDSym& matrix);
  /// Stores a copy of a 5x5 matrix (an assertion otherwise), unless it is the shared null one.
  void setTrackingErrorMatrix(const DMatrixDSym& matrix);
  /// Back to the shared null matrices.
  void clearErrorMatrix();
  void clearTrackingErrorMatrix();

  /// Columns "PID", "Name", "q", "x(cm)", "y(cm)", "z(cm)", "E(GeV)", "t(ns)", "p(GeV/c)",
  /// "theta(deg)", "phi(deg)".
  void toStrings(Row& row) const override;

  // The fields, public for the classes that fill them directly.
  Particle_t m_pid = Unknown;
  double m_mass = 0.0;
  double m_charge = 0.0;
  DVector3 m_momentum;
  DVector3 m_position;
  double m_time = 0.0;
  double m_t0 = kNotSet;
  double m_t0_err = kNotSet;
  DetectorSystem_t m_t0_detector = SYS_NULL;
  double m_t1 = kNotSet;
  double m_t1_err = kNotSet;
  DetectorSystem_t m_t1_detector = SYS_NULL;
  double m_pathLength = kNotSet;
  double m_pathLength_err = kNotSet;
  double m_dEdx = 0.0;

 private:
  // The object's own covariances, or empty for the shared null matrices (so that making and
  // copying objects without covariances touches no shared counter). Immutable once stored, so
  // that copies may share them: a setter replaces the pointer and never writes through it.
  using SharedMatrix = std::shared_ptr<const DMatrixDSym>;

  bool m_massFixed = true;
  bool m_forwardParmFlag = false;
  std::array<double, 5> m_TrackingStateVector{};
  SharedMatrix m_errorMatrix;
  SharedMatrix m_TrackingErrorMatrix;
};

#endif  // VEXMOOR_DKINEMATIC_DATA_H
