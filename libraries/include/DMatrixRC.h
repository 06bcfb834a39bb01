// Fixed-size matrices of doubles for the inner loops of the track fits.
//
// DMatrixRC<R, C> is an R x C matrix stored row-major in a plain array: a value type (copies are
// copies), zero on default construction, never allocating and without virtual calls. Every size is
// a compile-time constant, so the compiler sees the whole loop nest of each operation and can
// unroll it. Every operation returns a new value and leaves its operands unchanged; none checks
// for or reports a failure (a singular matrix inverts to infinities or NaN).
//
// The product of matching shapes is defined for every pair; a row times a column (1xN times Nx1)
// is the scalar product and gives a double.
#ifndef VEXMOOR_DMATRIX_RC_H
#define VEXMOOR_DMATRIX_RC_H

#include <type_traits>

// Every loop below has a compile-time trip count; ask for it to be unrolled outright, which the
// optimiser does not do on its own at -O2 (measured: products and inversions twice as fast).
#if defined(__clang__)
#define DMATRIX_RC_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define DMATRIX_RC_UNROLL _Pragma("GCC unroll 32")
#else
#define DMATRIX_RC_UNROLL
#endif

template <int R, int C>
class DMatrixRC {
  static_assert(R > 0 && C > 0, "a matrix has at least one row and one column");

 public:
  static constexpr int kRows = R;
  static constexpr int kCols = C;
  static constexpr int kSize = R * C;

  /// All elements zero.
  constexpr DMatrixRC() = default;

  /// The R*C elements in row-major order: DMatrix2x2(a00, a01, a10, a11).
  template <typename... T, typename = std::enable_if_t<sizeof...(T) == kSize && kSize != 1 &&
                                                       (std::is_arithmetic_v<T> && ...)>>
  constexpr DMatrixRC(T... values) : m_{static_cast<double>(values)...} {}

  /// The identity (square matrices only).
  template <int N = R, typename = std::enable_if_t<N == C>>
  static constexpr DMatrixRC Identity() {
    DMatrixRC I;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < R; i++) {
      I.m_[i * C + i] = 1.0;
    }
    return I;
  }

  constexpr double& operator()(int row, int col) { return m_[row * C + col]; }
  constexpr double operator()(int row, int col) const { return m_[row * C + col]; }
  /// Element by row-major index: the natural index of a row or a column.
  constexpr double& operator()(int index) { return m_[index]; }
  constexpr double operator()(int index) const { return m_[index]; }
  constexpr double& operator[](int index) { return m_[index]; }
  constexpr double operator[](int index) const { return m_[index]; }

  constexpr DMatrixRC& operator+=(const DMatrixRC& other) {
    DMATRIX_RC_UNROLL
    for (int k = 0; k < kSize; k++) {
      m_[k] += other.m_[k];
    }
    return *this;
  }
  constexpr DMatrixRC& operator-=(const DMatrixRC& other) {
    DMATRIX_RC_UNROLL
    for (int k = 0; k < kSize; k++) {
      m_[k] -= other.m_[k];
    }
    return *this;
  }
  constexpr DMatrixRC& operator*=(double factor) {
    DMATRIX_RC_UNROLL
    for (int k = 0; k < kSize; k++) {
      m_[k] *= factor;
    }
    return *this;
  }

  constexpr DMatrixRC<C, R> Transpose() const {
    DMatrixRC<C, R> T;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < R; i++) {
      DMATRIX_RC_UNROLL
      for (int j = 0; j < C; j++) {
        T(j, i) = (*this)(i, j);
      }
    }
    return T;
  }

  /// M + X made symmetric from the upper triangle: for j >= i, element (i, j) = M(i, j) + X(i, j),
  /// copied to (j, i). The lower triangles of M and X are not read.
  template <int N = R, typename = std::enable_if_t<N == C>>
  constexpr DMatrixRC AddSym(const DMatrixRC& X) const {
    return SymmetricFromUpper(X, +1.0);
  }

  /// M - X made symmetric from the upper triangle, as AddSym.
  template <int N = R, typename = std::enable_if_t<N == C>>
  constexpr DMatrixRC SubSym(const DMatrixRC& X) const {
    return SymmetricFromUpper(X, -1.0);
  }

  /// A M A^T for this matrix M and any A with as many columns as M has rows.
  template <int K, int N = R, typename = std::enable_if_t<N == C>>
  constexpr DMatrixRC<K, K> SandwichMultiply(const DMatrixRC<K, R>& A) const {
    const DMatrixRC<K, R> AM = A * (*this);
    DMatrixRC<K, K> result;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < K; i++) {
      DMATRIX_RC_UNROLL
      for (int j = 0; j < K; j++) {
        double sum = 0.0;
        DMATRIX_RC_UNROLL
        for (int k = 0; k < R; k++) {
          sum += AM(i, k) * A(j, k);
        }
        result(i, j) = sum;
      }
    }
    return result;
  }

  /// v^T M v with M taken as symmetric: the diagonal plus twice the upper triangle.
  template <int N = R, typename = std::enable_if_t<N == C>>
  constexpr double SandwichMultiply(const DMatrixRC<R, 1>& v) const {
    double sum = 0.0;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < R; i++) {
      double off_diagonal = 0.0;
      DMATRIX_RC_UNROLL
      for (int j = i + 1; j < R; j++) {
        off_diagonal += (*this)(i, j) * v(j);
      }
      sum += v(i) * ((*this)(i, i) * v(i) + 2.0 * off_diagonal);
    }
    return sum;
  }

  /// The inverse of a symmetric matrix, read from its upper triangle, through M = L D L^T
  /// (L unit lower triangular, D diagonal): M^-1 = L^-T D^-1 L^-1, symmetric by construction.
  /// Needs no positive definiteness, only non-zero pivots.
  template <int N = R, typename = std::enable_if_t<N == C>>
  constexpr DMatrixRC InvertSym() const {
    double L[R][R] = {};  // unit lower triangle, below the diagonal
    double D[R] = {};
    double one_over_D[R] = {};
    DMATRIX_RC_UNROLL
    for (int j = 0; j < R; j++) {
      double d = (*this)(j, j);
      DMATRIX_RC_UNROLL
      for (int k = 0; k < j; k++) {
        d -= L[j][k] * L[j][k] * D[k];
      }
      D[j] = d;
      one_over_D[j] = 1.0 / d;
      DMATRIX_RC_UNROLL
      for (int i = j + 1; i < R; i++) {
        double l = (*this)(j, i);  // M(i, j) taken from the upper triangle
        DMATRIX_RC_UNROLL
        for (int k = 0; k < j; k++) {
          l -= L[i][k] * L[j][k] * D[k];
        }
        L[i][j] = l * one_over_D[j];
      }
    }
    // Columns of L^-1 by forward substitution: Linv is unit lower triangular too.
    double Linv[R][R] = {};
    DMATRIX_RC_UNROLL
    for (int j = 0; j < R; j++) {
      Linv[j][j] = 1.0;
      DMATRIX_RC_UNROLL
      for (int i = j + 1; i < R; i++) {
        double s = 0.0;
        DMATRIX_RC_UNROLL
        for (int k = j; k < i; k++) {
          s -= L[i][k] * Linv[k][j];
        }
        Linv[i][j] = s;
      }
    }
    // (M^-1)(i, j) = sum_k Linv(k, i) Linv(k, j) / D(k), k >= max(i, j).
    DMatrixRC inverse;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < R; i++) {
      DMATRIX_RC_UNROLL
      for (int j = i; j < R; j++) {
        double s = 0.0;
        DMATRIX_RC_UNROLL
        for (int k = j; k < R; k++) {
          s += Linv[k][i] * Linv[k][j] * one_over_D[k];
        }
        inverse(i, j) = s;
        inverse(j, i) = s;
      }
    }
    return inverse;
  }

  /// a00 a11 - a01 a10 (2x2 only).
  template <int N = R, typename = std::enable_if_t<N == 2 && C == 2>>
  constexpr double Determinant() const {
    return m_[0] * m_[3] - m_[1] * m_[2];
  }

  /// (1/det) ((a11, -a01), (-a10, a00)) (2x2 only); a zero determinant is not tested for.
  template <int N = R, typename = std::enable_if_t<N == 2 && C == 2>>
  constexpr DMatrixRC Invert() const {
    const double one_over_det = 1.0 / Determinant();
    return DMatrixRC(one_over_det * m_[3], -one_over_det * m_[1], -one_over_det * m_[2],
                     one_over_det * m_[0]);
  }

  /// The chi-square r^T A^-1 r of a residual r for this 2x2 covariance A:
  /// (r0^2 a11 - r0 r1 (a01 + a10) + r1^2 a00) / det.
  template <int N = R, typename = std::enable_if_t<N == 2 && C == 2>>
  constexpr double Chi2(const DMatrixRC<2, 1>& r) const {
    return (r(0) * r(0) * m_[3] - r(0) * r(1) * (m_[1] + m_[2]) + r(1) * r(1) * m_[0]) /
           Determinant();
  }

 private:
  constexpr DMatrixRC SymmetricFromUpper(const DMatrixRC& X, double sign) const {
    DMatrixRC result;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < R; i++) {
      DMATRIX_RC_UNROLL
      for (int j = i; j < C; j++) {
        const double value = (*this)(i, j) + sign * X(i, j);
        result(i, j) = value;
        result(j, i) = value;
      }
    }
    return result;
  }

  double m_[kSize] = {};
};

template <int R, int C>
constexpr DMatrixRC<R, C> operator+(DMatrixRC<R, C> a, const DMatrixRC<R, C>& b) {
  return a += b;
}
template <int R, int C>
constexpr DMatrixRC<R, C> operator-(DMatrixRC<R, C> a, const DMatrixRC<R, C>& b) {
  return a -= b;
}
template <int R, int C>
constexpr DMatrixRC<R, C> operator-(DMatrixRC<R, C> a) {
  return a *= -1.0;
}
template <int R, int C>
constexpr DMatrixRC<R, C> operator*(DMatrixRC<R, C> a, double factor) {
  return a *= factor;
}
template <int R, int C>
constexpr DMatrixRC<R, C> operator*(double factor, DMatrixRC<R, C> a) {
  return a *= factor;
}

/// The product of an R x K and a K x C matrix: an R x C matrix, or a double for a row times a
/// column.
template <int R, int K, int C>
constexpr auto operator*(const DMatrixRC<R, K>& a, const DMatrixRC<K, C>& b) {
  if constexpr (R == 1 && C == 1) {
    double sum = 0.0;
    DMATRIX_RC_UNROLL
    for (int k = 0; k < K; k++) {
      sum += a(k) * b(k);
    }
    return sum;
  } else {
    DMatrixRC<R, C> product;
    DMATRIX_RC_UNROLL
    for (int i = 0; i < R; i++) {
      DMATRIX_RC_UNROLL
      for (int j = 0; j < C; j++) {
        double sum = 0.0;
        DMATRIX_RC_UNROLL
        for (int k = 0; k < K; k++) {
          sum += a(i, k) * b(k, j);
        }
        product(i, j) = sum;
      }
    }
    return product;
  }
}

/// The outer product v v^T of a column.
template <int N>
constexpr DMatrixRC<N, N> MultiplyTranspose(const DMatrixRC<N, 1>& v) {
  DMatrixRC<N, N> outer;
  DMATRIX_RC_UNROLL
  for (int i = 0; i < N; i++) {
    DMATRIX_RC_UNROLL
    for (int j = 0; j < N; j++) {
      outer(i, j) = v(i) * v(j);
    }
  }
  return outer;
}

using DMatrix1x2 = DMatrixRC<1, 2>;
using DMatrix1x3 = DMatrixRC<1, 3>;
using DMatrix1x4 = DMatrixRC<1, 4>;
using DMatrix1x5 = DMatrixRC<1, 5>;
using DMatrix2x1 = DMatrixRC<2, 1>;
using DMatrix2x2 = DMatrixRC<2, 2>;
using DMatrix2x3 = DMatrixRC<2, 3>;
using DMatrix2x4 = DMatrixRC<2, 4>;
using DMatrix2x5 = DMatrixRC<2, 5>;
using DMatrix3x1 = DMatrixRC<3, 1>;
using DMatrix3x2 = DMatrixRC<3, 2>;
using DMatrix3x3 = DMatrixRC<3, 3>;
using DMatrix3x4 = DMatrixRC<3, 4>;
using DMatrix3x5 = DMatrixRC<3, 5>;
using DMatrix4x1 = DMatrixRC<4, 1>;
using DMatrix4x2 = DMatrixRC<4, 2>;
using DMatrix4x3 = DMatrixRC<4, 3>;
using DMatrix4x4 = DMatrixRC<4, 4>;
using DMatrix4x5 = DMatrixRC<4, 5>;
using DMatrix5x1 = DMatrixRC<5, 1>;
using DMatrix5x2 = DMatrixRC<5, 2>;
using DMatrix5x3 = DMatrixRC<5, 3>;
using DMatrix5x4 = DMatrixRC<5, 4>;
using DMatrix5x5 = DMatrixRC<5, 5>;

#undef DMATRIX_RC_UNROLL

#endif  // VEXMOOR_DMATRIX_RC_H
