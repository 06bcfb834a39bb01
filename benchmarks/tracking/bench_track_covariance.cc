// The Cartesian state that the analysis reads of a track, judged on single pions of known truth:
// pi+ and pi- of 0.5, 1 and 3 GeV/c at 5, 10, 20, 30, 40 and 60 degrees (random azimuth), with and
// without material (the generator's energy loss and scattering, and the fit's corrections for
// them, on or off together), through the default detector, field and calibration and the whole
// reconstruction. Of each event the hypothesis of the thrown type nearest in direction is judged:
// its momentum and position (the track's closest approach to the beam line) and their 7x7 error
// matrix, as the kinematic fit takes them, and the tracking state with its 5x5 matrix.
//
// The truth is the thrown particle carried to its own closest approach to the beam line, the
// point the fit reports: the vertex lies a beam spot's width off the line, so the point lies
// s = -(x cos phi + y sin phi) along the track in the transverse plane, at z = z_vertex + s tanl,
// its direction turned by dphi = -k (q/pt) Bz s.
//
// A forward track's vertex is a point on a line: its position errors are nearly one error along
// the track's transverse direction, so the residuals are judged in the frame of the fitted track
// (u along its transverse momentum, w across it), where the stated correlations hardly vary with
// the azimuth:
//   pu, pw, pz, w, z   the momentum along u and w and along the beam, the position across the
//                      track and along the beam (the position along u is 0 at the closest
//                      approach, both fitted and true)
// Per case, on stderr: for each of them the pull mean and width (the mean and standard deviation
// of the pulls within 5), and for each pair the measured correlation of the residuals against
// the mean correlation that the covariance states; the mean chi-square of the five residuals
// with the stated 5x5 block (5 expected; median 4.35), its median and the share beyond its 0.1%
// point, and the same for the tracking state (q/pt, phi, tanl, D, z) with the tracking matrix;
// and the core width of the pull along the tracking matrix's best-measured combination of the
// five, with each parameter's share in it. On stdout, over the cases of each angle:
//   covariance.chi2_cartesian_<angle>deg, covariance.chi2_tracking_<angle>deg  mean chi-square
//   covariance.chi2_median_cartesian_<angle>deg  mean over the cases of the median chi-square
//   covariance.best_combination_width_<angle>deg  mean over the cases of the core width of the
//                      pull along the tracking covariance's best-measured combination (below)
//   covariance.pull_width_<name>_<angle>deg, covariance.pull_mean_<name>_<angle>deg
//   covariance.corr_excess_z_pw_<angle>deg  mean over the cases of the measured less the stated
//                      correlation of z with pw, and the same of z with w and of pz with z
//
//   bench_track_covariance [EVENTS [pip|pim|kp|km|p [P [THETA [material|vacuum|eloss]]]]]
// A momentum or angle outside the grid, and the kaons and protons, run when asked for alone, e.g.
// `bench_track_covariance 300 kp 0.3 6` the K+ of 0.3 GeV/c at 6 degrees.
// "eloss" runs the cases once more, the generator's particles losing energy but not scattering
// and the fit as with material: what the energy loss alone does to the state.
#include "ScratchFolder.h"
#include "SingleParticles.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <PID/DChargedTrackHypothesis.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <particleType.h>
#include <units.h>

#include <TMatrixDSym.h>
#include <TMatrixDSymEigen.h>
#include <TVectorD.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kRun = 30000;
constexpr int kDefaultEvents = 300;
constexpr unsigned long long kFirstSeed = 501;
constexpr double kPullWindow = 5.0;
/// chi^2 of five degrees of freedom beyond which lies 0.1% of its distribution.
constexpr double kChi2Tail = 20.515;
/// A track within this of the thrown direction (rad) is the thrown particle's.
constexpr double kAligned = 0.2;

struct Particle {
  const char* name;
  Particle_t type;
  bool in_grid;  ///< run unless another is asked for; otherwise only when asked for
};
/// Kaons and protons are asked for to judge slow tracks (0.3-0.5 GeV/c), outside the grid.
const Particle kParticles[] = {{"pip", PiPlus, true},
                               {"pim", PiMinus, true},
                               {"kp", KPlus, false},
                               {"km", KMinus, false},
                               {"p", Proton, false}};
const double kMomenta[] = {0.5, 1.0, 3.0};                     // GeV/c
const double kAngles[] = {5.0, 10.0, 20.0, 30.0, 40.0, 60.0};  // degrees
constexpr int kN = 5;
/// What the generator's particles meet; the fit corrects for matter unless they meet none.
struct Matter {
  const char* name;
  bool energy_loss, scattering;
  bool in_grid;  ///< run unless another is asked for; otherwise only when asked for
};
const Matter kMatter[] = {
    {"material", true, true, true}, {"vacuum", false, false, true}, {"eloss", true, false, false}};
const char* const kNames[kN] = {"pu", "pw", "pz", "w", "z"};
const char* const kTrackingNames[kN] = {"q/pt", "phi", "tanl", "D", "z"};

using Vector5 = std::array<double, kN>;
using Matrix5 = std::array<std::array<double, kN>, kN>;

/// What one event's track shows: its residuals (fit - truth) and stated covariances, in the
/// track's frame and in the tracking parameters.
struct Outcome {
  bool track = false;
  Vector5 residual{}, tracking_residual{};
  Matrix5 covariance{}, tracking_covariance{};
  double momentum_ratio = 0;  ///< |p| fitted over thrown, less 1
};

/// chi^2 = r^T C^-1 r; NaN when C is singular.
double ChiSquare(const Vector5& r, const Matrix5& c) {
  TMatrixDSym m(kN);
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j)
      m(i, j) = c[i][j];
  }
  double determinant = 0;
  m.Invert(&determinant);
  if (!(determinant > 0)) return std::nan("");
  double chi2 = 0;
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j)
      chi2 += r[i] * m(i, j) * r[j];
  }
  return chi2;
}

class Judge : public mota::JEventProcessor {
 public:
  Judge(Particle_t type, const std::vector<sample::SingleTruth>& truth,
        const DMagneticFieldMap& field)
      : type_(type), truth_(truth), field_(field), outcomes_(truth.size()) {}
  const char* className() override { return "Judge"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth_.size()) return NOERROR;
    const sample::SingleTruth& truth = truth_[number - 1];
    std::vector<const DChargedTrackHypothesis*> hypotheses;
    loop->Get(hypotheses);
    const DVector3 thrown(truth.px, truth.py, truth.pz);
    const DChargedTrackHypothesis* best = nullptr;
    for (const DChargedTrackHypothesis* h : hypotheses) {
      if (h->PID() != type_) continue;
      if (!best || h->momentum().Angle(thrown) < best->momentum().Angle(thrown)) best = h;
    }
    if (!best || best->momentum().Angle(thrown) > kAligned || !best->hasErrorMatrix() ||
        !best->hasTrackingErrorMatrix())
      return NOERROR;
    Outcome out;
    out.track = true;
    const double q = ParticleCharge(type_);
    // The truth at its closest approach to the beam line.
    const double phi0 = thrown.Phi(), cosphi0 = std::cos(phi0), sinphi0 = std::sin(phi0);
    const double s = -(truth.vertex[0] * cosphi0 + truth.vertex[1] * sinphi0);
    const double tanl = thrown.Z() / thrown.Perp();
    const double q_over_pt = q / thrown.Perp();
    // The field at the vertex: the turn is an error of its best-measured combination of q/pt and
    // phi at low momentum, where the field's change along the target matters.
    double Bx = 0, By = 0, Bz = 0;
    field_.GetField(truth.vertex[0], truth.vertex[1], truth.vertex[2], Bx, By, Bz);
    const double phi = phi0 - k_pt_per_tesla_cm * q_over_pt * Bz * s;
    const double D = truth.vertex[1] * cosphi0 - truth.vertex[0] * sinphi0;
    const double true_x[3] = {-D * std::sin(phi), D * std::cos(phi), truth.vertex[2] + s * tanl};
    const double true_p[3] = {thrown.Perp() * std::cos(phi), thrown.Perp() * std::sin(phi),
                              thrown.Z()};
    // The fit's frame: u along its transverse momentum, w across it.
    const DVector3 p = best->momentum(), x = best->position();
    const double cu = std::cos(p.Phi()), su = std::sin(p.Phi());
    // Rows: pu, pw, pz, w, z over the Cartesian px, py, pz, x, y, z.
    double R[kN][6] = {};
    R[0][0] = cu, R[0][1] = su;
    R[1][0] = -su, R[1][1] = cu;
    R[2][2] = 1;
    R[3][3] = -su, R[3][4] = cu;
    R[4][5] = 1;
    const double fit[6] = {p.X(), p.Y(), p.Z(), x.X(), x.Y(), x.Z()};
    const double tru[6] = {true_p[0], true_p[1], true_p[2], true_x[0], true_x[1], true_x[2]};
    out.momentum_ratio = p.Mag() / thrown.Mag() - 1.0;
    const DMatrixDSym& E = best->errorMatrix();
    for (int a = 0; a < kN; ++a) {
      for (int k = 0; k < 6; ++k)
        out.residual[a] += R[a][k] * (fit[k] - tru[k]);
      for (int b = 0; b < kN; ++b) {
        double sum = 0;
        for (int k = 0; k < 6; ++k) {
          for (int l = 0; l < 6; ++l)
            sum += R[a][k] * E(k, l) * R[b][l];
        }
        out.covariance[a][b] = sum;
      }
    }
    const std::array<double, 5>& state = best->TrackingStateVector();
    const double true_state[kN] = {q_over_pt, phi, tanl, D, true_x[2]};
    const DMatrixDSym& T = best->TrackingErrorMatrix();
    for (int a = 0; a < kN; ++a) {
      out.tracking_residual[a] = state[a] - true_state[a];
      for (int b = 0; b < kN; ++b)
        out.tracking_covariance[a][b] = T(a, b);
    }
    out.tracking_residual[1] = std::remainder(out.tracking_residual[1], 2 * M_PI);
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_[number - 1] = out;
    return NOERROR;
  }

  std::vector<Outcome> Outcomes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_;
  }

 private:
  Particle_t type_;
  const std::vector<sample::SingleTruth>& truth_;
  const DMagneticFieldMap& field_;
  std::mutex mutex_;
  std::vector<Outcome> outcomes_;
};

/// The grid's values, or the value asked for alone when it lies outside them.
std::vector<double> GridOrAsked(const std::vector<double>& grid, double asked) {
  if (asked > 0 && std::find(grid.begin(), grid.end(), asked) == grid.end()) return {asked};
  return grid;
}

/// Pull mean and width within the window, measured and stated correlations, mean chi-square.
struct Figures {
  Vector5 mean{}, width{};
  Matrix5 measured{}, stated{};
  double chi2 = 0, chi2_median = 0, chi2_tail = 0;
  int n = 0;
};

/// Medians of |p| fitted over thrown less 1, of z and of tanl less their truth: offsets that a
/// pull's mean shows only over the errors of the tracks that carry it.
void PrintMedianOffsets(const std::vector<Outcome>& outcomes) {
  std::vector<double> ratio, z, tanl;
  for (const Outcome& o : outcomes) {
    if (!o.track) continue;
    ratio.push_back(o.momentum_ratio);
    z.push_back(o.tracking_residual[4]);
    tanl.push_back(o.tracking_residual[2]);
  }
  if (ratio.empty()) return;
  for (auto* v : {&ratio, &z, &tanl})
    std::nth_element(v->begin(), v->begin() + v->size() / 2, v->end());
  const size_t m = ratio.size() / 2;
  std::fprintf(stderr,
               "  medians: p/p_true - 1 %+.5f  z - z_true %+.4f cm  tanl - tanl_true %+.5f\n",
               ratio[m], z[m], tanl[m]);
}

/// The pull along the direction in which the stated tracking covariance is smallest, of the
/// residuals over their errors (the eigenvector of the smallest eigenvalue of the correlation
/// matrix): there a misstated correlation shows, which each parameter's own pull hides. Its core
/// width (half the 16-84% interval) and the mean share of each parameter in that direction.
struct BestCombination {
  double width = 0;
  Vector5 share{};
};

BestCombination JudgeBestCombination(const std::vector<Outcome>& outcomes) {
  BestCombination best;
  std::vector<double> pulls;
  for (const Outcome& o : outcomes) {
    if (!o.track) continue;
    Vector5 sigma{};
    TMatrixDSym correlation(kN);
    for (int i = 0; i < kN; ++i)
      sigma[i] = std::sqrt(o.tracking_covariance[i][i]);
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j)
        correlation(i, j) = o.tracking_covariance[i][j] / (sigma[i] * sigma[j]);
    }
    const TMatrixDSymEigen eigen(correlation);
    const int last = kN - 1;  // eigenvalues come in descending order
    const double value = eigen.GetEigenValues()[last];
    if (!(value > 0)) continue;
    double along = 0;
    for (int i = 0; i < kN; ++i) {
      const double component = eigen.GetEigenVectors()(i, last);
      along += component * o.tracking_residual[i] / sigma[i];
      best.share[i] += std::fabs(component);
    }
    pulls.push_back(along / std::sqrt(value));
  }
  if (pulls.size() < 2) return best;
  for (double& share : best.share)
    share /= pulls.size();
  std::sort(pulls.begin(), pulls.end());
  best.width = (pulls[pulls.size() * 84 / 100] - pulls[pulls.size() * 16 / 100]) / 2;
  return best;
}

Figures Judge5(const std::vector<Outcome>& outcomes, bool tracking) {
  Figures f;
  std::vector<Vector5> pulls;
  std::vector<double> chi2;
  for (const Outcome& o : outcomes) {
    if (!o.track) continue;
    const Vector5& r = tracking ? o.tracking_residual : o.residual;
    const Matrix5& c = tracking ? o.tracking_covariance : o.covariance;
    Vector5 pull{};
    bool inside = true;
    for (int i = 0; i < kN; ++i) {
      pull[i] = c[i][i] > 0 ? r[i] / std::sqrt(c[i][i]) : std::nan("");
      inside = inside && std::fabs(pull[i]) < kPullWindow;
    }
    if (!inside) continue;
    pulls.push_back(pull);
    const double x2 = ChiSquare(r, c);
    if (std::isfinite(x2)) chi2.push_back(x2);
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j)
        f.stated[i][j] += c[i][j] / std::sqrt(c[i][i] * c[j][j]);
    }
  }
  f.n = static_cast<int>(pulls.size());
  if (f.n < 2) return f;
  for (int i = 0; i < kN; ++i) {
    for (const Vector5& p : pulls)
      f.mean[i] += p[i] / f.n;
  }
  Matrix5 cov{};
  for (const Vector5& p : pulls) {
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j)
        cov[i][j] += (p[i] - f.mean[i]) * (p[j] - f.mean[j]) / (f.n - 1);
    }
  }
  for (int i = 0; i < kN; ++i) {
    f.width[i] = std::sqrt(cov[i][i]);
    for (int j = 0; j < kN; ++j) {
      f.measured[i][j] = cov[i][j] / std::sqrt(cov[i][i] * cov[j][j]);
      f.stated[i][j] /= f.n;
    }
  }
  for (double x2 : chi2) {
    f.chi2 += x2 / chi2.size();
    f.chi2_tail += (x2 > kChi2Tail) / static_cast<double>(chi2.size());
  }
  if (!chi2.empty()) {
    std::nth_element(chi2.begin(), chi2.begin() + chi2.size() / 2, chi2.end());
    f.chi2_median = chi2[chi2.size() / 2];
  }
  return f;
}

void PrintFigures(const char* what, const char* const names[kN], const Figures& f) {
  std::fprintf(stderr,
               "  %-9s tracks %d  chi2 mean %.2f median %.2f beyond 0.1%%: %.3f\n   pulls:", what,
               f.n, f.chi2, f.chi2_median, f.chi2_tail);
  for (int i = 0; i < kN; ++i)
    std::fprintf(stderr, "  %s %+.3f/%.3f", names[i], f.mean[i], f.width[i]);
  std::fprintf(stderr, "\n   corr measured/stated:");
  for (int i = 0; i < kN; ++i) {
    for (int j = i + 1; j < kN; ++j)
      std::fprintf(stderr, " %s-%s %+.2f/%+.2f", names[i], names[j], f.measured[i][j],
                   f.stated[i][j]);
  }
  std::fprintf(stderr, "\n");
}

/// Per angle, over its cases: sums of figures.
struct AngleTally {
  double chi2 = 0, chi2_tracking = 0, chi2_median = 0, best_width = 0;
  Vector5 mean{}, width{};
  double excess_z_pw = 0, excess_z_w = 0, excess_pz_z = 0;
  int cases = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(20, std::atoi(argv[1])) : kDefaultEvents;
  const std::string only_particle = argc > 2 ? argv[2] : "";
  const double only_p = argc > 3 ? std::atof(argv[3]) : 0.0;
  const double only_theta = argc > 4 ? std::atof(argv[4]) : 0.0;
  const std::string only_material = argc > 5 ? argv[5] : "";
  const bench_support::ScratchFolder scratch("track_covariance");
  if (!scratch) return 1;
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  const std::string path = scratch.File("case.zohm");
  std::map<double, AngleTally> by_angle;
  unsigned long long seed = kFirstSeed;
  const std::vector<double> momenta =
      GridOrAsked(std::vector<double>(std::begin(kMomenta), std::end(kMomenta)), only_p);
  const std::vector<double> angles =
      GridOrAsked(std::vector<double>(std::begin(kAngles), std::end(kAngles)), only_theta);
  for (const Matter& matter : kMatter) {
    if (!matter.in_grid && only_material != matter.name) continue;
    for (const Particle& particle : kParticles) {
      if (!particle.in_grid && only_particle != particle.name) continue;
      for (double p : momenta) {
        for (double theta : angles) {
          const unsigned long long case_seed = seed++;
          if (!only_particle.empty() && only_particle != particle.name) continue;
          if ((only_p > 0 && p != only_p) || (only_theta > 0 && theta != only_theta)) continue;
          if (!only_material.empty() && only_material != matter.name) continue;
          std::vector<std::string> args = {"bench_track_covariance", "--nthreads=3", path};
          if (!matter.energy_loss && !matter.scattering) {
            args.push_back("-PTRKFIT:CORRECT_FOR_ELOSS=0");
            args.push_back("-PTRKFIT:USE_MULS_COVARIANCE=0");
          }
          std::vector<char*> app_argv;
          for (std::string& arg : args)
            app_argv.push_back(arg.data());
          app_argv.push_back(nullptr);
          DApplication app(static_cast<int>(args.size()), app_argv.data());
          const std::vector<sample::SingleTruth> truth = sample::WriteSingleParticles(
              app, kRun, path, particle.type, p, theta, events, case_seed, Unknown,
              matter.energy_loss, matter.scattering);
          auto* judge = new Judge(particle.type, truth, *app.GetBfield(kRun));
          app.AddProcessor(judge);
          if (app.Run() != 0) {
            std::fprintf(stderr, "the reconstruction failed on %s\n", path.c_str());
            return 1;
          }
          const std::vector<Outcome> outcomes = judge->Outcomes();
          const BestCombination best = JudgeBestCombination(outcomes);
          const Figures cartesian = Judge5(outcomes, false);
          const Figures tracking = Judge5(outcomes, true);
          std::fprintf(stderr, "%s p %.1f theta %.0f %s:\n", particle.name, p, theta, matter.name);
          PrintFigures("cartesian", kNames, cartesian);
          PrintFigures("tracking", kTrackingNames, tracking);
          std::fprintf(stderr, "  best-measured combination: pull width %.2f, shares", best.width);
          for (int i = 0; i < kN; ++i)
            std::fprintf(stderr, " %s %.2f", kTrackingNames[i], best.share[i]);
          std::fprintf(stderr, "\n");
          PrintMedianOffsets(outcomes);
          AngleTally& tally = by_angle[theta];
          ++tally.cases;
          tally.chi2 += cartesian.chi2;
          tally.chi2_tracking += tracking.chi2;
          tally.chi2_median += cartesian.chi2_median;
          tally.best_width += best.width;
          for (int i = 0; i < kN; ++i) {
            tally.mean[i] += cartesian.mean[i];
            tally.width[i] += cartesian.width[i];
          }
          tally.excess_z_pw += cartesian.measured[4][1] - cartesian.stated[4][1];
          tally.excess_z_w += cartesian.measured[4][3] - cartesian.stated[4][3];
          tally.excess_pz_z += cartesian.measured[2][4] - cartesian.stated[2][4];
        }
      }
    }
  }
  for (const auto& [theta, t] : by_angle) {
    const std::string angle = std::to_string(static_cast<int>(theta)) + "deg";
    std::printf("covariance.chi2_cartesian_%s\t%.3f\n", angle.c_str(), t.chi2 / t.cases);
    std::printf("covariance.chi2_tracking_%s\t%.3f\n", angle.c_str(), t.chi2_tracking / t.cases);
    std::printf("covariance.chi2_median_cartesian_%s\t%.3f\n", angle.c_str(),
                t.chi2_median / t.cases);
    std::printf("covariance.best_combination_width_%s\t%.3f\n", angle.c_str(),
                t.best_width / t.cases);
    for (int i = 0; i < kN; ++i) {
      std::printf("covariance.pull_mean_%s_%s\t%.3f\n", kNames[i], angle.c_str(),
                  t.mean[i] / t.cases);
      std::printf("covariance.pull_width_%s_%s\t%.3f\n", kNames[i], angle.c_str(),
                  t.width[i] / t.cases);
    }
    std::printf("covariance.corr_excess_z_pw_%s\t%.3f\n", angle.c_str(), t.excess_z_pw / t.cases);
    std::printf("covariance.corr_excess_z_w_%s\t%.3f\n", angle.c_str(), t.excess_z_w / t.cases);
    std::printf("covariance.corr_excess_pz_z_%s\t%.3f\n", angle.c_str(), t.excess_pz_z / t.cases);
  }
  return 0;
}
