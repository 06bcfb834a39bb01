// Calorimeter showers against the sample generator's truth (SamplePhotons): single photons of
// fixed energy and polar angle over the barrel and forward acceptance, with material and noise
// on as in the demo.
//
// For each case, on standard error: the share of photons with a shower within 20 cm of the
// truth, the share of those with more than one, the mean E / deposit - 1, the mean and spread
// of E / E_photon - 1, for x, y, z and t the mean and the spread of the residual (shower -
// truth), the mean and spread of the shower's depth along the photon's line, and the spreads of
// the pulls, residual / error, of E, x, y, z and t.
// As figures, per case <calorimeter>_<MeV>mev_<degrees>deg:
//   calo.<case>.found     share of photons with a shower
//   calo.<case>.split     share of those with more than one shower within 20 cm of the truth:
//                         one shower that the clustering cut in pieces
//   calo.<case>.e_bias    mean E / deposit - 1
//   calo.<case>.e_photon  mean E / E_photon - 1: what the energy corrections aim at, the deposit
//                         and what leaked out of the calorimeter's back together
//   calo.<case>.offset    largest |mean residual| of x, y and z, cm
//   calo.<case>.depth     mean depth of the shower beyond the truth along the photon's line, cm
//   calo.<case>.in_block  forward cases: the slope of the x and y residuals against the
//                         truth's place in its block, how far the blocks pull the centroid
//                         towards their centres
//   calo.<case>.pull_e, pull_x, pull_y, pull_z, pull_t   spreads of the pulls
//   calo.<case>.pull_across   spread of the pulls of the position across the photon's line (in
//                             the plane of the line and the beam) about their mean residual:
//                             the errors that the photon's direction takes, apart from the
//                             offset that x, y and z carry
//   calo.<case>.pull_radial   the same along the radius from the beam line
//   calo.<case>.pull_z_centred  spread of the z pulls about the mean z residual: the depth's
//                               error apart from the depth's offset
// A first argument sets the photons per case (default 1000).
#include "SamplePhotons.h"
#include "ScratchFolder.h"

#include "../hits/FiguresOnly.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultPhotons = 1000;

}  // namespace

int main(int argc, char** argv) {
  using namespace sample_photons;
  const int photons = argc > 1 ? std::max(10, std::atoi(argv[1])) : kDefaultPhotons;
  std::optional<FiguresOnly> quiet(std::in_place);
  const bench_support::ScratchFolder scratch("calorimeter_truth");
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  DApplication app;

  std::vector<Case> cases;
  for (double E : {0.1, 0.3, 1.0, 5.0}) {
    for (double theta : {30.0, 60.0, 90.0})
      cases.push_back({true, E, theta});
    for (double theta : {4.0, 8.0})
      cases.push_back({false, E, theta});
  }
  // The barrel's forward end, where a photon's line runs longest in the barrel; after the grid,
  // so that its cases keep their seeds.
  for (double E : {0.1, 0.3, 1.0, 5.0}) {
    for (double theta : {15.0, 20.0})
      cases.push_back({true, E, theta});
  }
  std::vector<std::string> figures;
  auto figure = [&](const std::string& name, double value) {
    char line[160];
    std::snprintf(line, sizeof line, "calo.%s\t%.4f\n", name.c_str(), value);
    figures.emplace_back(line);
  };
  std::fprintf(stderr,
               "%-20s %5s %5s | E/dep-1 E/E0-1 | x, y, z (cm), t (ns): mean/spread | depth (cm) | "
               "pulls E x y z t across radial | z about mean\n",
               "case", "found", "split");
  unsigned seed = 1;
  for (const Case& c : cases) {
    const Summary s = Summarise(c, Run(app, c, photons, scratch.File("photons.zohm"), seed++));
    char name[64];
    std::snprintf(name, sizeof name, "%s_%dmev_%ddeg", c.barrel ? "bcal" : "fcal",
                  static_cast<int>(std::lround(1000 * c.E)), static_cast<int>(c.theta));
    std::fprintf(stderr, "%-20s %5.3f %5.3f | %+.4f %+.4f/%.4f |", name, s.found, s.split,
                 s.to_deposit.mean, s.to_photon.mean, s.to_photon.sigma);
    double offset = 0;
    for (int k = 1; k < 5; ++k) {
      std::fprintf(stderr, " %+.2f/%.2f", s.residual[k].mean, s.residual[k].sigma);
      if (k < 4) offset = std::max(offset, std::fabs(s.residual[k].mean));
    }
    std::fprintf(stderr, " | %+.2f/%.2f |", s.depth.mean, s.depth.sigma);
    if (!c.barrel) std::fprintf(stderr, " in block %+.2f |", s.in_block_slope);
    figure(std::string(name) + ".found", s.found);
    figure(std::string(name) + ".split", s.split);
    figure(std::string(name) + ".e_bias", s.to_deposit.mean);
    figure(std::string(name) + ".e_photon", s.to_photon.mean);
    figure(std::string(name) + ".offset", offset);
    figure(std::string(name) + ".depth", s.depth.mean);
    if (!c.barrel) figure(std::string(name) + ".in_block", s.in_block_slope);
    static const char* kPull[5] = {"pull_e", "pull_x", "pull_y", "pull_z", "pull_t"};
    for (int k = 0; k < 5; ++k) {
      std::fprintf(stderr, " %.2f", s.pull[k].sigma);
      figure(std::string(name) + "." + kPull[k], s.pull[k].sigma);
    }
    std::fprintf(stderr, " %.2f %.2f | %.2f\n", s.across_pull.sigma, s.radial_pull.sigma,
                 s.centred_z_pull.sigma);
    figure(std::string(name) + ".pull_across", s.across_pull.sigma);
    figure(std::string(name) + ".pull_radial", s.radial_pull.sigma);
    figure(std::string(name) + ".pull_z_centred", s.centred_z_pull.sigma);
  }
  quiet.reset();
  for (const std::string& line : figures)
    std::fputs(line.c_str(), stdout);
  return 0;
}
