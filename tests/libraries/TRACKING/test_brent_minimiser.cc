// The one-dimensional minimiser shared by the finder's dip fit and the Kalman fitter's closest
// approach: minima of known functions, the bracket, an aborted search and an empty interval.
#include <DBrentMinimiser.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(BrentMinimiser, FindsKnownMinimaWithinItsTolerance) {
  struct Case {
    const char* name;
    double (*f)(double);
    double ax, bx, cx, minimum;
  };
  const Case cases[] = {
      {"parabola", [](double x) { return (x - 2.0) * (x - 2.0) + 1.0; }, 0.0, 1.0, 5.0, 2.0},
      {"cosh", [](double x) { return std::cosh(x + 0.7); }, -3.0, 0.5, 1.0, -0.7},
      {"quartic", [](double x) { return std::pow(x - 0.3, 4); }, -1.0, 0.9, 2.0, 0.3},
      {"abs", [](double x) { return std::fabs(x - 1.25); }, 0.0, 0.2, 3.0, 1.25},
  };
  const DBrentMinimiser brent(100, 0.001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int evaluations = 0;
    const auto result = brent.Minimise(c.ax, c.bx, c.cx, c.f(c.bx), [&](double u, double& fu) {
      ++evaluations;
      fu = c.f(u);
      return true;
    });
    EXPECT_EQ(result.status, DBrentMinimiser::kConverged);
    // The quartic is flat near its minimum: its abscissa is known only to the cube root of the
    // chi-square's resolution.
    EXPECT_NEAR(result.x, c.minimum, c.name[0] == 'q' ? 0.02 : 0.005);
    EXPECT_DOUBLE_EQ(result.fx, c.f(result.x));
    EXPECT_EQ(evaluations, result.iterations - 1);
  }
}

TEST(BrentMinimiser, StopsAtTheIterationLimitOrWhenTheFunctionRefuses) {
  const auto parabola = [](double u, double& fu) {
    fu = (u - 2.0) * (u - 2.0);
    return true;
  };
  const DBrentMinimiser two_steps(2, 0.001);
  const auto limited = two_steps.Minimise(0.0, 1.0, 5.0, 1.0, parabola);
  EXPECT_EQ(limited.status, DBrentMinimiser::kMaxIterations);
  EXPECT_LT(limited.fx, 1.0);

  const DBrentMinimiser brent(100, 0.001);
  int calls = 0;
  const auto aborted = brent.Minimise(0.0, 1.0, 5.0, 1.0, [&](double u, double& fu) {
    fu = (u - 2.0) * (u - 2.0);
    return ++calls < 3;
  });
  EXPECT_EQ(aborted.status, DBrentMinimiser::kAborted);
  EXPECT_EQ(calls, 3);
  EXPECT_LE(aborted.fx, 1.0);

  const auto empty = brent.Minimise(1.5, 1.5, 1.5, 0.25, parabola);
  EXPECT_EQ(empty.status, DBrentMinimiser::kConverged);
  EXPECT_EQ(empty.x, 1.5);
}

TEST(BrentMinimiser, BracketHoldsTheMinimumWhicheverWayItStarts) {
  const auto f = [](double x) { return (x - 3.0) * (x - 3.0); };
  for (const double start : {0.0, 10.0}) {
    SCOPED_TRACE(start);
    const auto k = DBrentMinimiser::FindBracket(start, start + 0.1, f);
    EXPECT_LT(k.fb, k.fa);
    EXPECT_LE(k.fb, k.fc);
    EXPECT_GE(3.0, std::min(k.a, k.c));
    EXPECT_LE(3.0, std::max(k.a, k.c));
    EXPECT_EQ(k.fa, f(k.a));
    EXPECT_EQ(k.fc, f(k.c));
  }
}
