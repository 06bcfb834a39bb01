// Costs of the detector services along tracks:
//   services.startup_s    application, geometry, solenoid map, Lorentz table, material maps
//                         and the compiled-in geometry ready from the default calibration
//                         directory and description, s;
//   field.gradient_ns     GetFieldAndGradient of the solenoid map at the steps of tracks through
//                         the chambers, ns per call;
//   material.kalman_ns    FindMatKalman at the same steps with the fitter's hint, ns per call;
//   geometry.locate_ns    DRootGeom::FindNode at the steps inside the central chamber's gas
//                         volume (r 10 to 55 cm, z 18 to 167 cm), ns per call.
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

/// Steps of 1 cm along straight tracks from the target into the central and forward chambers.
std::vector<DVector3> TrackSteps() {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> theta(0.05, 1.4), phi(-M_PI, M_PI);
  std::vector<DVector3> steps;
  for (int track = 0; track < 200; ++track) {
    DVector3 direction;
    direction.SetMagThetaPhi(1.0, theta(random), phi(random));
    for (double s = 0; s < 400; s += 1.0) {
      const DVector3 point = DVector3(0, 0, 63.816) + s * direction;
      if (point.Perp() > 60 || point.Z() > 400) break;
      steps.push_back(point);
    }
  }
  return steps;
}

}  // namespace

int main() {
  const auto start = Clock::now();
  DApplication app;
  DGeometry* geometry = app.GetDGeometry(1);
  const DMagneticFieldMap* field = app.GetBfield(1);
  app.GetLorentzDeflections(1);
  geometry->GetMaterialMapVector();
  const DRootGeom* root_geometry = app.GetRootGeom(1);
  root_geometry->GetGeometry();
  const double startup = Seconds(start);

  const std::vector<DVector3> steps = TrackSteps();
  constexpr int kPasses = 50;
  double sum = 0;
  auto begin = Clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (const auto& p : steps) {
      double B[3], d[9];
      field->GetFieldAndGradient(p.X(), p.Y(), p.Z(), B[0], B[1], B[2], d[0], d[1], d[2], d[3],
                                 d[4], d[5], d[6], d[7], d[8]);
      sum += B[2] + d[8];
    }
  }
  const double gradient_ns = Seconds(begin) * 1e9 / (kPasses * steps.size());

  begin = Clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    unsigned last_index = 0;
    for (const auto& p : steps) {
      double K, rhoZA, LnI, c, a, corr;
      geometry->FindMatKalman(p, K, rhoZA, LnI, c, a, corr, last_index);
      sum += rhoZA;
    }
  }
  const double kalman_ns = Seconds(begin) * 1e9 / (kPasses * steps.size());

  std::vector<DVector3> chamber;
  for (const auto& p : steps) {
    if (p.Perp() > 10 && p.Perp() < 55 && p.Z() > 18 && p.Z() < 167) chamber.push_back(p);
  }
  constexpr int kLocatePasses = 10;
  begin = Clock::now();
  for (int pass = 0; pass < kLocatePasses; ++pass) {
    for (const auto& p : chamber)
      sum += root_geometry->FindNode(p) != nullptr;
  }
  const double locate_ns = Seconds(begin) * 1e9 / (kLocatePasses * chamber.size());

  std::printf("services.startup_s\t%.3f\n", startup);
  std::printf("field.gradient_ns\t%.1f\n", gradient_ns);
  std::printf("material.kalman_ns\t%.1f\n", kalman_ns);
  std::printf("geometry.locate_ns\t%.1f\n", locate_ns);
  return sum == 12345.678 ? 1 : 0;  // keeps the loops
}
