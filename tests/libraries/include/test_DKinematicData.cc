// Kinematic data: defaults, the shared null matrices, copy semantics and the derived quantities.
#include <DKinematicData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

DMatrixDSym Covariance(int n, double scale) {
  DMatrixDSym m(n);
  for (int i = 0; i < n; i++) {
    for (int j = i; j < n; j++)
      m(i, j) = m(j, i) = scale * (1 + i + 10 * j);
  }
  return m;
}

void ExpectZero(const DMatrixDSym& m, int n) {
  ASSERT_EQ(m.GetNrows(), n);
  ASSERT_EQ(m.GetNcols(), n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++)
      EXPECT_EQ(m(i, j), 0.0);
  }
}

// A fully set object, every field different from the defaults.
DKinematicData Filled() {
  DKinematicData kd;
  kd.setPID(Proton);
  kd.setMassFixed(false);
  kd.setMass(0.938272046);
  kd.setCharge(1);
  kd.setMomentum(DVector3(0.3, 0.4, 1.2));
  kd.setPosition(DVector3(0.1, -0.2, 65.0));
  kd.setErrorMatrix(Covariance(7, 1e-3));
  kd.setTrackingErrorMatrix(Covariance(5, 1e-4));
  kd.setTrackingStateVector(1, 2, 3, 4, 5);
  kd.setForwardParmFlag(true);
  kd.setTime(3.5);
  kd.setT0(1.0, 0.2, SYS_START);
  kd.setT1(13.0, 0.3, SYS_TOF);
  kd.setPathLength(300.0, 1.5);
  kd.setdEdx(2.2e-6);
  return kd;
}

}  // namespace

TEST(DKinematicData, NewObjectDefaults) {
  const DKinematicData kd;
  EXPECT_EQ(kd.PID(), Unknown);
  EXPECT_TRUE(kd.isMassFixed());
  EXPECT_EQ(kd.mass(), 0.0);
  EXPECT_EQ(kd.charge(), 0.0);
  EXPECT_EQ(kd.momentum(), DVector3(0, 0, 0));
  EXPECT_EQ(kd.position(), DVector3(0, 0, 0));
  EXPECT_EQ(kd.time(), 0.0);
  EXPECT_EQ(kd.t0(), -999.0);
  EXPECT_EQ(kd.t0_err(), -999.0);
  EXPECT_EQ(kd.t1(), -999.0);
  EXPECT_EQ(kd.t1_err(), -999.0);
  EXPECT_EQ(kd.pathLength(), -999.0);
  EXPECT_EQ(kd.pathLength_err(), -999.0);
  EXPECT_EQ(kd.t0_detector(), SYS_NULL);
  EXPECT_EQ(kd.t1_detector(), SYS_NULL);
  EXPECT_EQ(kd.dEdx(), 0.0);
  EXPECT_FALSE(kd.forwardParmFlag());
  for (double a : kd.TrackingStateVector())
    EXPECT_EQ(a, 0.0);
  EXPECT_EQ(&kd.errorMatrix(), &DKinematicData::NullErrorMatrix());
  EXPECT_EQ(&kd.TrackingErrorMatrix(), &DKinematicData::NullTrackingErrorMatrix());
  ExpectZero(kd.errorMatrix(), 7);
  ExpectZero(kd.TrackingErrorMatrix(), 5);
}

TEST(DKinematicData, ErrorMatrixWithNothingAboveTheDiagonalStaysTheNullOne) {
  DKinematicData kd;
  DMatrixDSym lower_only(7);
  lower_only(3, 1) = 5.0;  // one element below the diagonal, its mirror left zero
  kd.setErrorMatrix(lower_only);
  EXPECT_FALSE(kd.hasErrorMatrix());

  DMatrixDSym corner(7);
  corner(0, 6) = 1e-9;
  kd.setErrorMatrix(corner);
  ASSERT_TRUE(kd.hasErrorMatrix());
  EXPECT_EQ(kd.errorMatrix()(0, 6), 1e-9);

  kd.setErrorMatrix(DMatrixDSym(7));
  EXPECT_FALSE(kd.hasErrorMatrix()) << "setting zeros clears an earlier matrix";

  DMatrixDSym zero5(5);
  kd.setTrackingErrorMatrix(zero5);
  EXPECT_TRUE(kd.hasTrackingErrorMatrix()) << "only the shared null matrix itself is not stored";
  kd.setTrackingErrorMatrix(DKinematicData::NullTrackingErrorMatrix());
  EXPECT_FALSE(kd.hasTrackingErrorMatrix());
}

TEST(DKinematicData, StoredMatricesAreCopies) {
  DKinematicData kd;
  DMatrixDSym cov = Covariance(7, 1.0);
  kd.setErrorMatrix(cov);
  cov(2, 2) = -1.0;
  EXPECT_EQ(kd.errorMatrix()(2, 2), 23.0);
  EXPECT_EQ(DKinematicData::NullErrorMatrix()(2, 2), 0.0);
}

TEST(DKinematicData, WrongMatrixSizesAreFatal) {
  DKinematicData kd;
  EXPECT_DEATH(kd.setErrorMatrix(DMatrixDSym(5)), "");
  EXPECT_DEATH(kd.setTrackingErrorMatrix(DMatrixDSym(7)), "");
}

TEST(DKinematicData, AssignmentCopiesTheKinematicPartOnly) {
  const DKinematicData source = Filled();
  DKinematicData other;
  DKinematicData target;
  target.AddAssociatedObject(&other);
  const mota::oid_t target_id = target.id;

  target = source;
  EXPECT_EQ(target.id, target_id);
  EXPECT_TRUE(target.IsAssociated(&other));
  EXPECT_EQ(target.PID(), Proton);
  EXPECT_FALSE(target.isMassFixed());
  EXPECT_EQ(target.mass(), 0.938272046);
  EXPECT_EQ(target.charge(), 1.0);
  EXPECT_EQ(target.momentum(), source.momentum());
  EXPECT_EQ(target.position(), source.position());
  EXPECT_EQ(target.time(), 3.5);
  EXPECT_EQ(target.t0(), 1.0);
  EXPECT_EQ(target.t0_err(), 0.2);
  EXPECT_EQ(target.t0_detector(), SYS_START);
  EXPECT_EQ(target.t1(), 13.0);
  EXPECT_EQ(target.t1_err(), 0.3);
  EXPECT_EQ(target.t1_detector(), SYS_TOF);
  EXPECT_EQ(target.pathLength(), 300.0);
  EXPECT_EQ(target.pathLength_err(), 1.5);
  EXPECT_EQ(target.dEdx(), 2.2e-6);
  EXPECT_TRUE(target.forwardParmFlag());
  EXPECT_EQ(target.TrackingStateVector()[4], 5.0);
  EXPECT_TRUE(target.errorMatrix() == source.errorMatrix());
  EXPECT_TRUE(target.TrackingErrorMatrix() == source.TrackingErrorMatrix());

  // Changing the copy leaves the source alone.
  target.setErrorMatrix(Covariance(7, 2.0));
  target.clearTrackingErrorMatrix();
  EXPECT_DOUBLE_EQ(source.errorMatrix()(0, 0), 1e-3);
  EXPECT_TRUE(source.hasTrackingErrorMatrix());

  // A source without matrices clears the target's.
  target = DKinematicData();
  EXPECT_FALSE(target.hasErrorMatrix());
  EXPECT_FALSE(target.hasTrackingErrorMatrix());
  EXPECT_EQ(target.t0(), -999.0);
}

TEST(DKinematicData, CopiesOutliveTheirOriginal) {
  auto original = std::make_unique<DKinematicData>(Filled());
  const DKinematicData copy(*original);
  original.reset();
  EXPECT_DOUBLE_EQ(copy.errorMatrix()(1, 1), 12e-3);
  EXPECT_DOUBLE_EQ(copy.TrackingErrorMatrix()(0, 0), 1e-4);
}

TEST(DKinematicData, EnergyBetaAndFourMomentum) {
  const DKinematicData kd = Filled();
  const double p = 1.3;  // |(0.3, 0.4, 1.2)|
  const double E = std::sqrt(p * p + 0.938272046 * 0.938272046);
  EXPECT_DOUBLE_EQ(kd.energy(), E);
  EXPECT_DOUBLE_EQ(kd.lorentzMomentum().E(), E);
  EXPECT_DOUBLE_EQ(kd.lorentzMomentum().Pz(), 1.2);
  // 300 cm in 12 ns at 29.9792 cm/ns.
  EXPECT_DOUBLE_EQ(kd.measuredBeta(), 300.0 / 12.0 / 29.9792);
  EXPECT_NEAR(kd.deltaBeta(), p / E - 300.0 / 12.0 / 29.9792, 1e-14);
}

TEST(DKinematicData, PrintedColumns) {
  const DKinematicData kd = Filled();
  mota::JObject::Row row;
  kd.toStrings(row);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"PID", "14"},         {"Name", "Proton"},       {"q", "+1"},           {"x(cm)", "0.1"},
      {"y(cm)", "-0.2"},     {"z(cm)", "65.0"},        {"E(GeV)", "1.6032"},  {"t(ns)", "3.500"},
      {"p(GeV/c)", "1.300"}, {"theta(deg)", "22.620"}, {"phi(deg)", "53.130"}};
  EXPECT_EQ(row, expected);
}
