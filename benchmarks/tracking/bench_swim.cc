// Cost of one swim step of the reference trajectory as the fitters meet it: the solenoid map of
// the default calibration, material and energy loss from the detector's material maps, adaptive
// steps, with and without the covariance; the light swim; and the swim without material.
// Pions of 1 GeV/c, central (60 and 90 degrees) and forward (10 degrees), all azimuths, both
// charges. Prints "name<TAB>value" lines: nanoseconds per recorded step, the best of several
// passes; for the full swim also its steps and microseconds a track (fit.swim_steps,
// fit.swim_us), as longer steps cost more each.
#include <MOTA/JCalibrationFile.h>
#include <MOTA/JGeometryXML.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMapFineMesh.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Start {
  DVector3 pos, mom;
  double q;
};

std::vector<Start> MakeStarts() {
  std::vector<Start> starts;
  for (double theta_deg : {60.0, 90.0, 10.0}) {
    for (int i = 0; i < 24; i++) {
      DVector3 mom;
      mom.SetMagThetaPhi(1.0, theta_deg * M_PI / 180.0, 2.0 * M_PI * (i + 0.5) / 24.0);
      starts.push_back({DVector3(0.0, 0.0, 65.0), mom, i % 2 ? 1.0 : -1.0});
    }
  }
  return starts;
}

/// Best nanoseconds per recorded step over several passes through the starts, and the steps
/// of a swim.
template <typename SwimOne>
double NanosecondsPerStep(const std::vector<Start>& starts, DReferenceTrajectory& rt,
                          SwimOne&& swim, double* steps_per_swim = nullptr) {
  double best = 1e30;
  for (int pass = 0; pass < 7; pass++) {
    long steps = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int repeat = 0; repeat < 4; repeat++) {
      for (const Start& start : starts) {
        swim(rt, start);
        steps += rt.Nswim_steps;
      }
    }
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - begin).count();
    best = std::min(best, ns / static_cast<double>(steps));
    if (steps_per_swim) *steps_per_swim = static_cast<double>(steps) / (4.0 * starts.size());
  }
  return best;
}

}  // namespace

int main() {
  mota::JCalibrationFile calib(std::string("file://") + VEXMOOR_CALIB_DIR, 1, "default");
  const DMagneticFieldMapFineMesh field(calib, "Magnets/Solenoid/solenoid_2T");
  mota::JGeometryXML jgeom(std::string("xmlfile://") + VEXMOOR_DETECTOR, 1);
  const DGeometry geom(&jgeom, &calib, 1);
  const std::vector<Start> starts = MakeStarts();

  DReferenceTrajectory rt(&field);
  rt.SetDGeometry(&geom);
  rt.SetMass(0.13957);
  // The material maps are read on first use: not part of the figure.
  rt.Swim(starts[0].pos, starts[0].mom, starts[0].q);

  double steps_per_swim = 0.0;
  const double swim = NanosecondsPerStep(
      starts, rt, [](DReferenceTrajectory& r, const Start& s) { r.Swim(s.pos, s.mom, s.q); },
      &steps_per_swim);
  DMatrixDSym cov(7);
  for (int i = 0; i < 7; i++)
    cov(i, i) = 0.01;
  const double swim_cov = NanosecondsPerStep(
      starts, rt,
      [&cov](DReferenceTrajectory& r, const Start& s) { r.Swim(s.pos, s.mom, s.q, &cov); });
  const double fast = NanosecondsPerStep(starts, rt, [](DReferenceTrajectory& r, const Start& s) {
    r.FastSwim(s.pos, s.mom, s.q, 2000.0, -100.0, 1000.0);
  });
  // The field stepping alone: no material, so every step is the longest, 3 cm.
  DReferenceTrajectory bare(&field);
  const double no_material = NanosecondsPerStep(
      starts, bare, [](DReferenceTrajectory& r, const Start& s) { r.Swim(s.pos, s.mom, s.q); });
  std::printf("fit.swim_ns_per_step\t%.1f\n", swim);
  std::printf("fit.swim_steps\t%.1f\n", steps_per_swim);
  std::printf("fit.swim_us\t%.2f\n", 1e-3 * swim * steps_per_swim);
  std::printf("fit.swim_no_material_ns_per_step\t%.1f\n", no_material);
  std::printf("fit.swim_cov_ns_per_step\t%.1f\n", swim_cov);
  std::printf("fit.fastswim_ns_per_step\t%.1f\n", fast);
  return 0;
}
