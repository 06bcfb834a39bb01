// The fixed-size matrices against closed forms and against ROOT's own matrix algebra.
#include <DMatrixRC.h>

#include <TMatrixD.h>
#include <TMatrixDSym.h>
#include <gtest/gtest.h>

#include <random>
#include <type_traits>

namespace {

template <int R, int C>
TMatrixD ToROOT(const DMatrixRC<R, C>& m) {
  TMatrixD root(R, C);
  for (int i = 0; i < R; i++) {
    for (int j = 0; j < C; j++)
      root(i, j) = m(i, j);
  }
  return root;
}

template <int R, int C>
void ExpectNear(const DMatrixRC<R, C>& actual, const TMatrixD& expected, double tolerance) {
  ASSERT_EQ(expected.GetNrows(), R);
  ASSERT_EQ(expected.GetNcols(), C);
  for (int i = 0; i < R; i++) {
    for (int j = 0; j < C; j++) {
      EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << "(" << i << ", " << j << ")";
    }
  }
}

template <int R, int C>
DMatrixRC<R, C> Random(std::mt19937& engine) {
  std::uniform_real_distribution<double> uniform(-2.0, 2.0);
  DMatrixRC<R, C> m;
  for (int k = 0; k < R * C; k++)
    m(k) = uniform(engine);
  return m;
}

// A A^T + 0.1: symmetric and positive definite, like a covariance.
DMatrix5x5 RandomCovariance(std::mt19937& engine) {
  const DMatrix5x5 A = Random<5, 5>(engine);
  return A * A.Transpose() + 0.1 * DMatrix5x5::Identity();
}

}  // namespace

TEST(DMatrixRC, PlainValueStorage) {
  static_assert(sizeof(DMatrix5x5) == 25 * sizeof(double), "no storage beyond the elements");
  static_assert(std::is_trivially_copyable_v<DMatrix5x5>, "copied as plain memory");
  static_assert(std::is_same_v<decltype(DMatrix1x5() * DMatrix5x1()), double>, "row x column");
  const DMatrix4x4 zero;
  for (int k = 0; k < 16; k++)
    EXPECT_EQ(zero(k), 0.0);

  DMatrix2x2 a(1, 2, 3, 4);
  EXPECT_EQ(a(0, 1), 2.0);
  EXPECT_EQ(a(1, 0), 3.0);
  EXPECT_EQ(a[3], 4.0);
  DMatrix2x2 b = a;
  b(0, 0) = 10;
  EXPECT_EQ(a(0, 0), 1.0) << "a copy is a copy";
}

TEST(DMatrixRC, ArithmeticAndShapesMatchROOT) {
  std::mt19937 engine(12345);
  const DMatrix2x5 H = Random<2, 5>(engine);
  const DMatrix5x5 C = Random<5, 5>(engine);
  const DMatrix5x2 K = Random<5, 2>(engine);
  const DMatrix2x1 r = Random<2, 1>(engine);
  const DMatrix5x1 v = Random<5, 1>(engine);
  const DMatrix1x5 h = Random<1, 5>(engine);
  const DMatrix4x4 J = Random<4, 4>(engine);
  const DMatrix4x2 K4 = Random<4, 2>(engine);
  const DMatrix2x4 H4 = Random<2, 4>(engine);
  constexpr double kTol = 1e-12;

  ExpectNear(H * C, ToROOT(H) * ToROOT(C), kTol);
  ExpectNear(H * K, ToROOT(H) * ToROOT(K), kTol);
  ExpectNear(K * r, ToROOT(K) * ToROOT(r), kTol);
  ExpectNear(K * H, ToROOT(K) * ToROOT(H), kTol);
  ExpectNear(C * v, ToROOT(C) * ToROOT(v), kTol);
  ExpectNear(h * C, ToROOT(h) * ToROOT(C), kTol);
  ExpectNear(v * h, ToROOT(v) * ToROOT(h), kTol);
  ExpectNear(J * K4 * H4, ToROOT(J) * ToROOT(K4) * ToROOT(H4), kTol);
  ExpectNear(C.Transpose(), TMatrixD(TMatrixD::kTransposed, ToROOT(C)), 0.0);
  ExpectNear(K.Transpose(), TMatrixD(TMatrixD::kTransposed, ToROOT(K)), 0.0);
  EXPECT_NEAR(h * v, (ToROOT(h) * ToROOT(v))(0, 0), kTol);

  TMatrixD sum = ToROOT(C);
  sum += ToROOT(C.Transpose());
  ExpectNear(C + C.Transpose(), sum, kTol);
  ExpectNear(C - C, TMatrixD(5, 5), 0.0);
  ExpectNear(2.5 * v, 2.5 * ToROOT(v), kTol);
  ExpectNear(v * 2.5, 2.5 * ToROOT(v), kTol);
  ExpectNear(-v, -1.0 * ToROOT(v), 0.0);

  DMatrix5x1 accumulated = v;
  accumulated += v;
  accumulated -= 0.5 * v;
  ExpectNear(accumulated, 1.5 * ToROOT(v), kTol);

  const DMatrix5x5 outer = MultiplyTranspose(v);
  ExpectNear(outer, ToROOT(v) * TMatrixD(TMatrixD::kTransposed, ToROOT(v)), kTol);
}

TEST(DMatrixRC, InvertSymTimesMatrixIsIdentity) {
  std::mt19937 engine(7);
  for (int trial = 0; trial < 20; trial++) {
    const DMatrix5x5 M = RandomCovariance(engine);
    const DMatrix5x5 inverse = M.InvertSym();
    ExpectNear(inverse * M, ToROOT(DMatrix5x5::Identity()), 1e-9);
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++)
        EXPECT_EQ(inverse(i, j), inverse(j, i)) << "exactly symmetric";
    }
    TMatrixDSym root(5, ToROOT(M).GetMatrixArray());
    root.Invert();
    ExpectNear(inverse, TMatrixD(root), 1e-9 * (1 + root.E2Norm()));
  }
  // Symmetric but indefinite: no square roots are taken.
  const DMatrix3x3 S(2, 1, 0,   //
                     1, -3, 4,  //
                     0, 4, 1);
  ExpectNear(S.InvertSym() * S, ToROOT(DMatrix3x3::Identity()), 1e-12);
}

TEST(DMatrixRC, InvertSymReadsOnlyTheUpperTriangle) {
  std::mt19937 engine(3);
  const DMatrix5x5 M = RandomCovariance(engine);
  DMatrix5x5 upper_only = M;
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < i; j++)
      upper_only(i, j) = 99.0;
  }
  const DMatrix5x5 a = M.InvertSym();
  const DMatrix5x5 b = upper_only.InvertSym();
  for (int k = 0; k < 25; k++)
    EXPECT_EQ(a(k), b(k));
}

TEST(DMatrixRC, SymmetricSumsComeFromTheUpperTriangles) {
  const DMatrix2x2 M(1, 2,  //
                     50, 4);
  const DMatrix2x2 X(10, 20,  //
                     70, 40);
  const DMatrix2x2 sum = M.AddSym(X);
  const DMatrix2x2 difference = M.SubSym(X);
  EXPECT_EQ(sum(0, 0), 11.0);
  EXPECT_EQ(sum(0, 1), 22.0);
  EXPECT_EQ(sum(1, 0), 22.0);
  EXPECT_EQ(sum(1, 1), 44.0);
  EXPECT_EQ(difference(0, 0), -9.0);
  EXPECT_EQ(difference(1, 0), -18.0);
  EXPECT_EQ(difference(1, 1), -36.0);
  EXPECT_EQ(M(1, 0), 50.0) << "operands unchanged";
}

TEST(DMatrixRC, SandwichProducts) {
  std::mt19937 engine(11);
  const DMatrix5x5 C = Random<5, 5>(engine);
  const DMatrix5x5 A = Random<5, 5>(engine);
  const TMatrixD AT(TMatrixD::kTransposed, ToROOT(A));
  ExpectNear(C.SandwichMultiply(A), ToROOT(A) * ToROOT(C) * AT, 1e-12);

  // v^T M v by hand, with M symmetric from its upper triangle: 1*1*1 + 3*2*2 + 2*(2*1*2) = 21.
  const DMatrix2x2 M(1, 2,  //
                     -100, 3);
  EXPECT_EQ(M.SandwichMultiply(DMatrix2x1(1, 2)), 21.0);

  const DMatrix5x5 S = RandomCovariance(engine);
  const DMatrix5x1 v = Random<5, 1>(engine);
  EXPECT_NEAR(S.SandwichMultiply(v), v.Transpose() * S * v, 1e-12);
}

TEST(DMatrixRC, TwoByTwoInverseDeterminantAndChi2) {
  const DMatrix2x2 V(4, 1,  //
                     2, 3);
  EXPECT_EQ(V.Determinant(), 10.0);
  const DMatrix2x2 inverse = V.Invert();
  EXPECT_DOUBLE_EQ(inverse(0, 0), 0.3);
  EXPECT_DOUBLE_EQ(inverse(0, 1), -0.1);
  EXPECT_DOUBLE_EQ(inverse(1, 0), -0.2);
  EXPECT_DOUBLE_EQ(inverse(1, 1), 0.4);
  // r = (1, 2): (1*3 - 1*2*(1 + 2) + 4*4) / 10 = 1.3, which is r^T V^-1 r.
  const DMatrix2x1 r(1, 2);
  EXPECT_DOUBLE_EQ(V.Chi2(r), 1.3);
  EXPECT_DOUBLE_EQ(r.Transpose() * inverse * r, 1.3);
}
