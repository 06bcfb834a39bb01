// DBrentMinimiser: Brent's method for the minimum of a function of one variable, and the
// downhill bracketing that finds an interval holding one.
//
// Minimise: on the interval between ax and cx, starting from x = bx with f(bx) known, each
// iteration takes the parabola through the three best points (x, w, v) when its step is
// acceptable, else a golden-section step of fraction 0.381966 into the larger part of the
// interval. With tol1 = relative_tolerance |x| + 1e-10 it stops when
//   |x - (a + b)/2| <= 2 tol1 - (b - a)/2,
// or after max_iterations. A parabolic step is refused when the step before the last was not
// longer than tol1, when it is not smaller than half that step, or when it leaves the interval;
// a step shorter than tol1 is lengthened to tol1 in its direction, and a parabolic point within
// 2 tol1 of an interval end is replaced by a step of tol1 towards the midpoint.
//
// The function is evaluated as f(u, fu) -> bool; false (the state left its range) ends the
// search at once with status kAborted and the best point so far.
//
// What a caller may rely on: no allocation, no exception of its own; x is always the best point
// evaluated, fx its value; an empty interval (ax = cx) ends at once with x = bx.
#ifndef VEXMOOR_DBRENT_MINIMISER_H
#define VEXMOOR_DBRENT_MINIMISER_H

#include <algorithm>
#include <cmath>

class DBrentMinimiser {
 public:
  enum Status { kConverged = 0, kMaxIterations, kAborted };

  struct Result {
    Status status = kMaxIterations;
    double x = 0.0;
    double fx = 0.0;
    int iterations = 0;
  };

  /// Three abscissae with f(b) below f(a) and f(c) (a, b, c in order along the search).
  struct Bracket {
    double a, b, c;
    double fa, fb, fc;
  };

  static constexpr double kGolden = 0.381966;
  static constexpr double kGoldenRatio = 1.618034;

  DBrentMinimiser(int max_iterations, double relative_tolerance)
      : max_iterations_(max_iterations), relative_tolerance_(relative_tolerance) {}

  template <class F>
  Result Minimise(double ax, double bx, double cx, double fbx, F&& f) const {
    double a = std::min(ax, cx);
    double b = std::max(ax, cx);
    Result result;
    double x = bx, w = bx, v = bx;
    double fx = fbx, fw = fbx, fv = fbx;
    double e = 0.0, d = 0.0;
    result.x = x;
    result.fx = fx;
    for (int iter = 1; iter <= max_iterations_; ++iter) {
      result.iterations = iter;
      const double xm = 0.5 * (a + b);
      const double tol1 = relative_tolerance_ * std::fabs(x) + 1e-10;
      const double tol2 = 2.0 * tol1;
      if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
        result.status = kConverged;
        return result;
      }
      if (std::fabs(e) > tol1) {
        const double r = (x - w) * (fx - fv);
        double q = (x - v) * (fx - fw);
        double p = (x - v) * q - (x - w) * r;
        q = 2.0 * (q - r);
        if (q > 0.0) p = -p;
        q = std::fabs(q);
        const double etemp = e;
        e = d;
        if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
          e = x >= xm ? a - x : b - x;
          d = kGolden * e;
        } else {
          d = p / q;
          const double u = x + d;
          if (u - a < tol2 || b - u < tol2) d = xm - x >= 0.0 ? tol1 : -tol1;
        }
      } else {
        e = x >= xm ? a - x : b - x;
        d = kGolden * e;
      }
      const double u = std::fabs(d) >= tol1 ? x + d : (d >= 0.0 ? x + tol1 : x - tol1);
      double fu = 0.0;
      if (!f(u, fu)) {
        result.status = kAborted;
        return result;
      }
      if (fu <= fx) {
        if (u >= x)
          a = x;
        else
          b = x;
        v = w;
        fv = fw;
        w = x;
        fw = fx;
        x = u;
        fx = fu;
        result.x = x;
        result.fx = fx;
      } else {
        if (u < x)
          a = u;
        else
          b = u;
        if (fu <= fw || w == x) {
          v = w;
          fv = fw;
          w = u;
          fw = fu;
        } else if (fu <= fv || v == x || v == w) {
          v = u;
          fv = fu;
        }
      }
    }
    result.status = kMaxIterations;
    return result;
  }

  /// Downhill from a through b with golden-ratio steps and parabolic extrapolation (limited to
  /// 100 times the last step) until the function rises again. `f(u)` returns the value at u;
  /// a and b are evaluated here.
  template <class F>
  static Bracket FindBracket(double a, double b, F&& f) {
    Bracket k{a, b, 0.0, f(a), f(b), 0.0};
    if (k.fb > k.fa) {
      std::swap(k.a, k.b);
      std::swap(k.fa, k.fb);
    }
    k.c = k.b + kGoldenRatio * (k.b - k.a);
    k.fc = f(k.c);
    while (k.fb > k.fc) {
      const double r = (k.b - k.a) * (k.fb - k.fc);
      const double q = (k.b - k.c) * (k.fb - k.fa);
      const double q_minus_r = q - r;
      const double denom = std::max(std::fabs(q_minus_r), 1e-20);
      const double u_step =
          ((k.b - k.c) * q - (k.b - k.a) * r) / (2.0 * (q_minus_r >= 0.0 ? denom : -denom));
      double u = k.b - u_step;
      const double u_lim = k.b + 100.0 * (k.c - k.b);
      double fu;
      if ((k.b - u) * (u - k.c) > 0.0) {
        fu = f(u);
        if (fu < k.fc) {
          k.a = k.b;
          k.fa = k.fb;
          k.b = u;
          k.fb = fu;
          return k;
        }
        if (fu > k.fb) {
          k.c = u;
          k.fc = fu;
          return k;
        }
        u = k.c + kGoldenRatio * (k.c - k.b);
        fu = f(u);
      } else if ((k.c - u) * (u - u_lim) > 0.0) {
        fu = f(u);
        if (fu < k.fc) {
          k.b = k.c;
          k.c = u;
          u = k.c + kGoldenRatio * (k.c - k.b);
          k.fb = k.fc;
          k.fc = fu;
          fu = f(u);
        }
      } else if ((u - u_lim) * (u_lim - k.c) >= 0.0) {
        u = u_lim;
        fu = f(u);
      } else {
        u = k.c + kGoldenRatio * (k.c - k.b);
        fu = f(u);
      }
      k.a = k.b;
      k.b = k.c;
      k.c = u;
      k.fa = k.fb;
      k.fb = k.fc;
      k.fc = fu;
    }
    return k;
  }

 private:
  int max_iterations_;
  double relative_tolerance_;
};

#endif  // VEXMOOR_DBRENT_MINIMISER_H
