// The particle identification judged on single particles of known truth: charged pions of
// 1 GeV/c at 90 degrees, written by the sample generator with material and noise on, read back
// through the simulated-event source with every factory of the library and the default
// calibration. The generator says which detectors each pion reached; the identification must
// find them, and its chamber energy loss must follow the generator's hits.
#include "SingleParticles.h"

#include <BCAL/DBCALShower.h>
#include <DetectorSystem.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JFactoryGenerator.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZOHM/sources/DEventWriterREST.h>
#include <ZOHM/sources/ZOHM_init.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kRun = 30000;
constexpr int kEvents = 80;
constexpr double kMomentum = 1.0;  // GeV/c
constexpr double kTheta = 90.0;    // degrees

/// The pion hypothesis nearest the thrown direction in each event.
struct Pions : mota::JEventProcessor {
  const char* className() override { return "Pions"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    std::vector<const DChargedTrackHypothesis*> hypotheses;
    loop->Get(hypotheses);
    const DChargedTrackHypothesis* best = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    const DVector3 thrown(t.px, t.py, t.pz);
    for (const DChargedTrackHypothesis* h : hypotheses) {
      if (h->PID() != PiPlus) continue;
      if (!best || h->momentum().Angle(thrown) < best->momentum().Angle(thrown)) best = h;
    }
    if (!best || best->momentum().Angle(thrown) > 0.2) return NOERROR;
    Seen seen;
    seen.barrel = t.barrel;
    if (const DBCALShowerMatchParams* bcal = best->Get_BCALShowerMatchParams())
      seen.shower_energy = bcal->dBCALShower->E;
    std::vector<const DTrackTimeBased*> tracks;
    best->Get(tracks);
    seen.samples_used = tracks.empty() ? 0 : tracks.front()->dNumHitsUsedFordEdx_CDC;
    seen.dedx_ndf = best->dNDF_DCdEdx;
    seen.dedx_chisq = best->dChiSq_DCdEdx;
    seen_.push_back(seen);
    return NOERROR;
  }

  struct Seen {
    bool barrel = false;
    double shower_energy = 0;  ///< GeV, of the matched barrel shower; 0 without one
    unsigned int samples_used = 0;
    unsigned int dedx_ndf = 0;
    double dedx_chisq = 0;
  };

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<Seen> seen_;
};

class ChainPions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pions = new Pions;
    status =
        sample::RunOnSingleParticles("sample-pid", pions, PiPlus, kMomentum, kTheta, kEvents, 12);
  }
  static void TearDownTestSuite() {
    delete pions;
    pions = nullptr;
  }
  static Pions* pions;
  static int status;
};

Pions* ChainPions::pions = nullptr;
int ChainPions::status = -1;

// A pion crossing the barrel leaves the Bethe loss of its 22 cm of lead and fibres, about
// 0.13 GeV, in the cells it runs through, which form the shower it is matched to. The generator
// used to put a fixed 25 MeV over the four layers, below every cluster seed, and no barrel
// shower was made for any track.
TEST_F(ChainPions, BarrelPionsAreMatchedToTheirShower) {
  ASSERT_EQ(status, 0);
  int barrel = 0, matched = 0;
  std::vector<double> energies;
  for (const Pions::Seen& seen : pions->seen_) {
    if (!seen.barrel) continue;
    ++barrel;
    if (seen.shower_energy > 0) {
      ++matched;
      energies.push_back(seen.shower_energy);
    }
  }
  ASSERT_GT(barrel, kEvents * 3 / 4);
  EXPECT_GE(matched, 0.95 * barrel);
  ASSERT_FALSE(energies.empty());
  std::sort(energies.begin(), energies.end());
  EXPECT_NEAR(energies[energies.size() / 2], 0.13, 0.04);
}

// With the calibration's mean and width curves the straws' truncated mean gives every track a
// chi-square of one degree of freedom, whose median for the true hypothesis is that of the
// chi-square distribution, 0.455; without the curves no term was formed.
TEST_F(ChainPions, TheChambersEnergyLossChiSquareFollowsTheHits) {
  ASSERT_EQ(status, 0);
  std::vector<double> chisq;
  int with_samples = 0;
  for (const Pions::Seen& seen : pions->seen_) {
    if (seen.samples_used < 3) continue;
    ++with_samples;
    if (seen.dedx_ndf > 0) chisq.push_back(seen.dedx_chisq);
  }
  ASSERT_GT(with_samples, kEvents * 3 / 4);
  EXPECT_EQ(static_cast<int>(chisq.size()), with_samples);
  ASSERT_FALSE(chisq.empty());
  std::sort(chisq.begin(), chisq.end());
  EXPECT_GT(chisq[chisq.size() / 2], 0.2);
  EXPECT_LT(chisq[chisq.size() / 2], 0.9);
}

/// The hypothesis of `type` nearest the thrown direction of `t`, when within 0.2 rad of it.
const DChargedTrackHypothesis* Nearest(mota::JEventLoop* loop, const sample::SingleTruth& t,
                                       Particle_t type) {
  const DVector3 thrown(t.px, t.py, t.pz);
  std::vector<const DChargedTrackHypothesis*> hypotheses;
  loop->Get(hypotheses);
  const DChargedTrackHypothesis* best = nullptr;
  for (const DChargedTrackHypothesis* h : hypotheses) {
    if (h->PID() != type) continue;
    if (!best || h->momentum().Angle(thrown) < best->momentum().Angle(thrown)) best = h;
  }
  return best && best->momentum().Angle(thrown) <= 0.2 ? best : nullptr;
}

/// The time-based track of the hypothesis of `type` nearest the thrown direction of event
/// `number` of `truth`; null where the event has no truth, hypothesis or track.
const DTrackTimeBased* NearestTrack(mota::JEventLoop* loop,
                                    const std::vector<sample::SingleTruth>& truth, uint64_t number,
                                    Particle_t type) {
  if (number < 1 || number > truth.size()) return nullptr;
  const DChargedTrackHypothesis* best = Nearest(loop, truth[number - 1], type);
  if (!best) return nullptr;
  std::vector<const DTrackTimeBased*> tracks;
  best->Get(tracks);
  return tracks.empty() ? nullptr : tracks.front();
}

/// The proton hypothesis nearest the thrown direction in each event: its energy-loss
/// chi-square, by event number; with `write`, each event also goes to the summary file.
struct ProtonLoss : mota::JEventProcessor {
  ProtonLoss(std::vector<sample::SingleTruth> truth, bool write)
      : truth(std::move(truth)), write(write) {}
  const char* className() override { return "ProtonLoss"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (write) {
      const DEventWriterREST* writer = nullptr;
      loop->GetSingle(writer);
      writer->Write_RESTEvent(loop, "");
    }
    if (number < 1 || number > truth.size()) return NOERROR;
    const DChargedTrackHypothesis* best = Nearest(loop, truth[number - 1], Proton);
    if (!best || best->dNDF_DCdEdx == 0) return NOERROR;
    std::lock_guard<std::mutex> lock(mutex);
    chisq[number] = best->dChiSq_DCdEdx;
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  bool write;
  std::mutex mutex;
  std::map<uint64_t, double> chisq;
};

/// Gives each loop the summary writer.
struct SummaryWriter : mota::JFactoryGenerator {
  const char* className() override { return "SummaryWriter"; }
  jerror_t GenerateFactories(mota::JEventLoop* loop) override {
    if (!loop->GetFactory("DEventWriterREST")) ZOHM_init(loop);
    return NOERROR;
  }
};

// Slow protons lose energy in the target and the chamber's inner wall: their loss in the straws
// is that of the momentum they have there, below the vertex momentum. A track read back from the
// summary file, which keeps no trajectory, gets that momentum again from its vertex state and hit
// pattern, and so the chain's chi-square.
TEST(ChainProtons, TheSummaryFileGivesTheChainsEnergyLossChiSquare) {
  namespace fs = std::filesystem;
  const std::string stem =
      (fs::temp_directory_path() / ("sample-protons-" + std::to_string(getpid()))).string();
  const std::string sample_file = stem + ".zohm";
  const std::string summary_file = stem + "_rest.zohm";
  std::string program = "test_chain_pid", threads = "--nthreads=1";
  std::string name = "-Prest:FILENAME=" + stem + "_rest";
  std::vector<sample::SingleTruth> truth;
  std::map<uint64_t, double> chain, summary;
  {
    std::string source = sample_file;
    char* argv[] = {program.data(), threads.data(), name.data(), source.data(), nullptr};
    DApplication app(4, argv);
    truth = sample::WriteSingleParticles(app, kRun, source, Proton, 0.5, 90.0, 60, 31);
    auto* protons = new ProtonLoss(truth, true);
    app.AddFactoryGenerator(new SummaryWriter);
    app.AddProcessor(protons);
    ASSERT_EQ(app.Run(), 0);
    chain = protons->chisq;
  }
  {
    std::string source = summary_file;
    char* argv[] = {program.data(), threads.data(), source.data(), nullptr};
    DApplication app(3, argv);
    auto* protons = new ProtonLoss(truth, false);
    app.AddProcessor(protons);
    ASSERT_EQ(app.Run(), 0);
    summary = protons->chisq;
  }
  fs::remove(sample_file);
  fs::remove(summary_file);
  ASSERT_GT(chain.size(), 45u);
  EXPECT_EQ(summary.size(), chain.size());
  for (const auto& [event, chisq] : chain) {
    const auto read = summary.find(event);
    if (read == summary.end()) continue;
    EXPECT_NEAR(read->second, chisq, 1e-3 * (1.0 + chisq)) << "event " << event;
  }
}

// The chambers' energy-loss chi-square of the proton fit of each of 150 particles of one kind,
// momentum (GeV/c) and polar angle (degrees), by event.
std::map<uint64_t, double> ProtonFitLoss(Particle_t type, double p, double theta, int seed) {
  ProtonLoss protons({}, false);
  EXPECT_EQ(
      sample::RunOnSingleParticles("sample-proton-loss", &protons, type, p, theta, 150, seed, 2),
      0);
  return protons.chisq;
}

// A proton of 0.5 GeV/c at 6 degrees reaches the forward chambers at about 0.4 GeV/c, where its
// loss falls as p^-2: the 5% by which its fitted momentum is uncertain move the curve by 10 to
// 15%, as much as its twelve samples spread. The curve is taken at the fitted momentum, so the
// chi-square carries that error too; without it the pulls were half as wide again as the unit
// normal's.
TEST(ChainProtons, TheEnergyLossChiSquareCarriesTheMomentumsError) {
  const std::map<uint64_t, double> by_event = ProtonFitLoss(Proton, 0.5, 6.0, 53);
  std::vector<double> pulls;  // |pull| = sqrt(chi^2) of the one forward term
  for (const auto& [event, chisq] : by_event)
    pulls.push_back(std::sqrt(chisq));
  ASSERT_GT(pulls.size(), 120u);
  std::sort(pulls.begin(), pulls.end());
  const double width = pulls[static_cast<size_t>(0.6827 * static_cast<double>(pulls.size() - 1))];
  EXPECT_GT(width, 0.8);
  EXPECT_LT(width, 1.3);
}

// The proton fit of a pion of 0.3 GeV/c at 6 degrees reaches the forward chambers near the end
// of its range, where a per cent more momentum at the vertex takes the curve from 150 keV/cm down
// to 40: the curve's tangent, as an error, called the pion's 2.4 keV/cm possible, the proton fit
// won the pion's vote for the beam bunch in one event in thirteen and carried the wall time back
// with the proton's mass. The curve and width taken along the momentum's error keep it far away.
TEST(ChainProtons, TheProtonFitsOfSlowForwardPionsStayFarFromTheirLoss) {
  const std::map<uint64_t, double> by_event = ProtonFitLoss(PiPlus, 0.3, 6.0, 59);
  ASSERT_GT(by_event.size(), 120u);
  // A chi-square of one degree of freedom below 6.63 has a probability above 1%.
  const auto compatible = std::count_if(by_event.begin(), by_event.end(),
                                        [](const auto& entry) { return entry.second < 6.63; });
  EXPECT_LE(compatible, 3) << "of " << by_event.size();
}

/// For the kaon hypothesis nearest the thrown direction whose straws form a truncated mean: the
/// momentum at which its curve stands there over the generator's mean momentum at the straws,
/// and, where that is the one energy-loss term, sqrt(chi^2).
struct KaonStrawLoss : mota::JEventProcessor {
  const char* className() override { return "KaonStrawLoss"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    const DChargedTrackHypothesis* best = Nearest(loop, t, KPlus);
    if (!best || !(t.straw_p > 0)) return NOERROR;
    std::vector<const DTrackTimeBased*> tracks;
    best->Get(tracks);
    const DParticleID* service = nullptr;
    loop->GetSingle(service);
    const auto* pid = dynamic_cast<const DParticleID_PID1*>(service);
    if (tracks.empty() || !pid || tracks.front()->dNumHitsUsedFordEdx_CDC < 3) return NOERROR;
    double p_cdc = 0;
    double p_fdc = 0;
    pid->ChamberMomenta(*best, *tracks.front(), p_cdc, p_fdc);
    std::lock_guard<std::mutex> lock(mutex);
    momentum_ratios.push_back(p_cdc / t.straw_p);
    if (best->dNDF_DCdEdx == 1) pulls.push_back(std::sqrt(best->dChiSq_DCdEdx));
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> momentum_ratios;  ///< NaN where the chambers' momentum was not found
  std::vector<double> pulls;
};

// A kaon of 0.3 GeV/c at 20 degrees has 0.1 GeV/c across the field: its circle, 33 cm across,
// turns back inside the central chamber, and its straws sample it at 0.24-0.28 GeV/c, where the
// curve lies 15-25% above the curve at the vertex. The curve stands at the momentum where the
// track's swim crosses the mean radius of its straw rings on its way out, although the swim
// ends back inside that radius. Without that crossing two tracks in three would take the curve
// at the vertex momentum, without its error, and their pulls would spread 1.8 wide.
TEST(ChainKaons, ASlowKaonCurlingInTheStrawsTakesItsLossAtTheStrawsMomentum) {
  KaonStrawLoss kaons;
  ASSERT_EQ(sample::RunOnSingleParticles("sample-kaon-loss", &kaons, KPlus, 0.3, 20.0, 100, 67, 2),
            0);
  std::vector<double>& ratios = kaons.momentum_ratios;
  ASSERT_GT(ratios.size(), 80u);
  const auto found =
      std::count_if(ratios.begin(), ratios.end(), [](double r) { return std::isfinite(r); });
  EXPECT_GE(found, static_cast<long>(ratios.size()) - 3) << "of " << ratios.size();
  ratios.erase(
      std::remove_if(ratios.begin(), ratios.end(), [](double r) { return !std::isfinite(r); }),
      ratios.end());
  std::sort(ratios.begin(), ratios.end());
  ASSERT_FALSE(ratios.empty());
  EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.04);
  std::vector<double>& pulls = kaons.pulls;
  ASSERT_GT(pulls.size(), 50u);
  std::sort(pulls.begin(), pulls.end());
  const double width = pulls[static_cast<size_t>(0.6827 * static_cast<double>(pulls.size() - 1))];
  EXPECT_GT(width, 0.8);
  EXPECT_LT(width, 1.35);
}

/// For the proton hypothesis nearest the thrown direction, each chamber sample's path through
/// its straw over the gas that the generator's track crossed there; samples are known by their
/// deposit.
struct StrawPaths : mota::JEventProcessor {
  const char* className() override { return "StrawPaths"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    const DTrackTimeBased* track = NearestTrack(loop, truth, number, Proton);
    if (!track) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    const DParticleID_PID1 pid(nullptr);
    std::vector<DParticleID_PID1::dedx_t> cdc, fdc;
    pid.GetDCdEdxHits(track, cdc, fdc);
    std::lock_guard<std::mutex> lock(mutex);
    for (const DParticleID_PID1::dedx_t& sample : cdc) {
      for (const auto& [deposit, path] : t.straw_samples) {
        if (std::fabs(sample.dE - deposit) < 1e-4 * deposit && path > 0)
          ratios.push_back(sample.dx / path);
      }
    }
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> ratios;
};

// A proton of 0.5 GeV/c scatters by about a millimetre across the chamber, so the trajectory
// swum from its vertex passes the wires up to 2 mm from where the track did; near a straw's
// wall the chord 2 sqrt(R^2 - d^2) then came out up to three times too long, and those samples
// dragged the truncated mean down. The fit's own distance at each straw follows the track.
TEST(ChainProtons, EachStrawSampleCrossesTheGasTheTrackCrossed) {
  StrawPaths paths;
  ASSERT_EQ(sample::RunOnSingleParticles("sample-paths", &paths, Proton, 0.5, 90.0, 40, 47), 0);
  std::vector<double> ratios = paths.ratios;
  ASSERT_GT(ratios.size(), 400u);
  const auto within = std::count_if(ratios.begin(), ratios.end(),
                                    [](double r) { return std::fabs(r - 1.0) < 0.1; });
  EXPECT_GT(static_cast<double>(within) / static_cast<double>(ratios.size()), 0.9);
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.02);
}

/// The truncated mean the identification forms of samples (deposit GeV, gas cm): the lower
/// half by deposit over gas, their deposits over their gas, GeV/cm; 0 for fewer than 2.
double TruncatedMean(std::vector<std::pair<double, double>> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
  double deposit = 0;
  double gas = 0;
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    deposit += samples[i].first;
    gas += samples[i].second;
  }
  return gas > 0 ? deposit / gas : 0.0;
}

/// A chamber's nominal pion curves at beta gamma: the mean truncated dE/dx and the width of the
/// truncated mean of `used` samples (GeV/cm), the tables' widths being those of `full_used`.
bool NominalPionCurves(mota::JCalibration& calibration, const std::string& chamber,
                       double beta_gamma, size_t used, size_t full_used, double& mean,
                       double& sigma) {
  const auto params = [&](const std::string& table, const std::string& prefix) {
    std::vector<std::map<std::string, double>> rows;
    std::vector<float> values;
    if (calibration.Get(chamber + "/" + table, rows)) return values;
    for (const auto& row : rows) {
      const auto pid = row.find("PID");
      if (pid == row.end() || static_cast<int>(pid->second) != PiPlus) continue;
      for (int k = 1; k <= 4; ++k)
        values.push_back(static_cast<float>(row.at(prefix + std::to_string(k))));
    }
    return values;
  };
  const std::vector<float> m = params("dEdxMean", "m"), s = params("dEdxSigma", "s");
  if (m.size() != 4 || s.size() != 4 || used == 0) return false;
  mean = DParticleID_PID1::Function_dEdx(beta_gamma, m) / 1e6;
  sigma = DParticleID_PID1::Function_dEdxSigma(beta_gamma, s) / 1e6 *
          std::sqrt(static_cast<double>(full_used) / static_cast<double>(used));
  return true;
}

// The nominal mean and width curves follow from the generator's own physics (the gases' Bethe
// loss, the avalanche's gain spread, the chords through the straws, the truncation): a pion of
// 1 GeV/c crosses every straw ring at 90 degrees and every forward plane at 6 degrees, and the
// truncated means of the generator's own samples scatter about the curve by its width. In the
// straws their mean lies about 1% below the curve, over some 3,900 crossings; the mean of the
// 230-240 crossings of 300 events strays by 0.4%, and reached 1.5%.
TEST(ChainEnergyLoss, TheNominalCurvesDescribeTheGeneratorsTruncatedMeans) {
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / ("sample-curves-" + std::to_string(getpid()) + ".zohm");
  std::string program = "test_chain_pid", source = file.string();
  char* argv[] = {program.data(), source.data(), nullptr};
  DApplication app(2, argv);
  mota::JCalibration* calibration = app.GetJCalibration(kRun);
  ASSERT_NE(calibration, nullptr);
  struct Chamber {
    const char* name;
    double theta;      // degrees
    size_t full_used;  // samples in the truncated mean of a whole crossing
    unsigned long long seed;
    int events;
  };
  const double beta_gamma = kMomentum / ParticleMass(PiPlus);
  for (const Chamber& chamber :
       {Chamber{"CDC", 90.0, 14, 61, 4800}, Chamber{"FDC", 6.0, 12, 67, 300}}) {
    const std::vector<sample::SingleTruth> truth = sample::WriteSingleParticles(
        app, kRun, source, PiPlus, kMomentum, chamber.theta, chamber.events, chamber.seed);
    std::vector<double> ratios, pulls;
    for (const sample::SingleTruth& t : truth) {
      const auto& samples =
          std::string(chamber.name) == "CDC" ? t.straw_samples : t.forward_samples;
      double mean = 0;
      double sigma = 0;
      if (samples.size() < 2 * chamber.full_used - 2 ||
          !NominalPionCurves(*calibration, chamber.name, beta_gamma, samples.size() / 2,
                             chamber.full_used, mean, sigma))
        continue;
      const double measured = TruncatedMean(samples);
      ratios.push_back(measured / mean);
      pulls.push_back((measured - mean) / sigma);
    }
    ASSERT_GT(pulls.size(), 200u) << chamber.name;
    double sum = 0;
    double sum2 = 0;
    for (size_t i = 0; i < pulls.size(); ++i) {
      sum += ratios[i];
      sum2 += pulls[i] * pulls[i];
    }
    const double n = static_cast<double>(pulls.size());
    EXPECT_NEAR(sum / n, 1.0, 0.015) << chamber.name;
    EXPECT_NEAR(std::sqrt(sum2 / n), 1.0, 0.12) << chamber.name;
  }
  fs::remove(file);
}

/// For the pion hypothesis nearest the thrown direction, the forward chambers' truncated mean
/// over the one the generator's own wire deposits give.
struct ForwardLoss : mota::JEventProcessor {
  const char* className() override { return "ForwardLoss"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    const DTrackTimeBased* track = NearestTrack(loop, truth, number, PiPlus);
    if (!track || track->dNumHitsUsedFordEdx_FDC < 10) return NOERROR;
    const double generated = TruncatedMean(truth[number - 1].forward_samples);
    if (!(generated > 0)) return NOERROR;
    std::lock_guard<std::mutex> lock(mutex);
    ratios.push_back(track->ddEdx_FDC / generated);
    return NOERROR;
  }

  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> ratios;
};

// A forward plane's deposit is read from its cathode strips, whose three-strip fit takes the
// avalanche's induced charge to have the profile of its model; the generator's charge followed
// a Gaussian of the same width, which the fit gave back 2.7% high, and forward tracks' dE/dx
// lay a quarter of its width above the curves. The truncated mean of a pion crossing every plane
// is now that of the generator's own wire deposits.
TEST(ChainEnergyLoss, TheForwardTruncatedMeanIsTheGeneratorsOwn) {
  const auto loss = std::make_unique<ForwardLoss>();
  ASSERT_EQ(sample::RunOnSingleParticles("sample-forward-loss", loss.get(), PiPlus, kMomentum, 6.0,
                                         60, 71),
            0);
  std::vector<double> ratios = loss->ratios;
  ASSERT_GT(ratios.size(), 50u);
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.008);
}

/// What the chain made of the timing of single particles: per detector of t1, the pulls of the
/// hypothesis of the thrown type nearest the thrown direction against the time at which the
/// particle passed the track's position; how many events had such a hypothesis, how many of those
/// got the generated beam bunch, how many reached the barrel and were matched to it, and how many
/// crossed a start-counter paddle and were matched to its hit.
struct TimingOutcome {
  std::map<DetectorSystem_t, std::vector<double>> pulls;
  int tracks = 0;
  int right_bunch = 0;
  int reached_barrel = 0;    ///< of the events with a hypothesis, by the generator's truth
  int barrel_matched = 0;    ///< of those, the ones whose hypothesis is matched to a barrel shower
  int crossed_paddle = 0;    ///< of the events with a hypothesis, by the generator's truth
  int paddle_matched = 0;    ///< of those, the ones whose hypothesis is matched to the paddle's hit
  int near_tip = 0;          ///< of those that crossed, the ones within 2 cm of the nose's tip
  int near_tip_matched = 0;  ///< and of them, the ones matched to the paddle's hit
  /// Pulls of the start time t_hit - t_flight of each start-counter match, with the counter's
  /// 0.3 ns and the variances the match states.
  std::vector<double> start_counter_pulls;
  /// Pulls of the barrel times of the tracks whose fit passes its shower's centre nearly at
  /// rest, below 0.1 GeV/c.
  std::vector<double> stopped_at_centre_pulls;
  /// Of the events with a hypothesis, those whose track's start time lies more than the straws'
  /// 1 us readout window from the particle's: no hit of any detector can be in time with it.
  int start_time_lost = 0;
};

struct Timing : mota::JEventProcessor {
  explicit Timing(Particle_t type) : type(type) {}
  const char* className() override { return "Timing"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    std::vector<const DEventRFBunch*> bunches;
    loop->Get(bunches);
    const DChargedTrackHypothesis* best = Nearest(loop, t, type);
    if (!best) return NOERROR;
    const double period = sample::DetectorOptions().rf_period;
    std::lock_guard<std::mutex> lock(mutex);
    ++outcome.tracks;
    if (!bunches.empty() && std::fabs(bunches.front()->dTime - t.bunch_time) < 0.5 * period)
      ++outcome.right_bunch;
    outcome.reached_barrel += t.barrel;
    outcome.barrel_matched += t.barrel && best->Get_BCALShowerMatchParams() != nullptr;
    outcome.crossed_paddle += t.paddle;
    const DSCHitMatchParams* sc = best->Get_SCHitMatchParams();
    const bool own_paddle = t.paddle && sc && sc->dSCHit->sector == t.paddle_point.where;
    outcome.paddle_matched += own_paddle;
    const bool near_tip = t.paddle && t.paddle_point.z > nose_tip_z - kNearTip;
    outcome.near_tip += near_tip;
    outcome.near_tip_matched += near_tip && own_paddle;
    const double true_time = sample::TimeAt(t, best->position(), best->mass());
    std::vector<const DTrackTimeBased*> tracks;
    best->Get(tracks);
    outcome.start_time_lost +=
        !tracks.empty() && !(std::fabs(tracks.front()->t0() - true_time) <= kReadoutWindow);
    if (sc)
      outcome.start_counter_pulls.push_back(
          (true_time - (sc->dHitTime - sc->dFlightTime)) /
          std::sqrt(kSCTimeVariance + sc->dHitTimeVariance + sc->dFlightTimeVariance));
    const double variance = best->errorMatrix()(6, 6);
    if (best->t1_detector() == SYS_NULL || !(variance > 0)) return NOERROR;
    const double pull = (true_time - best->time()) / std::sqrt(variance);
    outcome.pulls[best->t1_detector()].push_back(pull);
    const DBCALShowerMatchParams* bcal = best->Get_BCALShowerMatchParams();
    if (best->t1_detector() == SYS_BCAL && bcal && !tracks.empty() && tracks.front()->rt) {
      const DReferenceTrajectory& rt = *tracks.front()->rt;
      int at = 0;
      while (at + 1 < rt.Nswim_steps && rt.swim_steps[at + 1].s <= bcal->dPathLength)
        ++at;
      if (rt.Nswim_steps > 0 && rt.swim_steps[at].mom.Mag() < kNearlyAtRest)
        outcome.stopped_at_centre_pulls.push_back(pull);
    }
    return NOERROR;
  }

  static constexpr double kNearlyAtRest = 0.1;  ///< GeV/c

  /// A crossing this near the tip of the start counter's nose, along z (cm), is near it.
  static constexpr double kNearTip = 2.0;
  static constexpr double kSCTimeVariance = 0.09;   ///< ns^2, the counter's own resolution
  static constexpr double kReadoutWindow = 1000.0;  ///< ns, the straws' readout window
  Particle_t type;
  std::vector<sample::SingleTruth> truth;
  double nose_tip_z = 0;  ///< cm, from the description
  std::mutex mutex;
  TimingOutcome outcome;
};

/// Runs `events` particles of `type`, `p` GeV/c at `theta` degrees through the chain.
TimingOutcome RunTiming(Particle_t type, double p, double theta, int events,
                        unsigned long long seed) {
  Timing timing(type);
  const auto nose_tip = [&timing](DApplication& app) {
    std::vector<std::vector<DVector3>> sc_points, sc_normals;
    if (app.GetDGeometry(kRun)->GetStartCounterGeom(sc_points, sc_normals))
      timing.nose_tip_z = sc_points.front().back().Z();
  };
  if (sample::RunOnSingleParticles("sample-timing", &timing, type, p, theta, events, seed, 2,
                                   nose_tip) != 0)
    return {};
  return timing.outcome;
}

/// Half the 16-84% interval of `values`; NaN for fewer than `at_least` of them.
double Width(std::vector<double> values, size_t at_least) {
  if (values.size() < at_least) return NAN;
  std::sort(values.begin(), values.end());
  const auto at = [&values](double f) {
    return values[static_cast<size_t>(f * static_cast<double>(values.size() - 1))];
  };
  return 0.5 * (at(0.8413) - at(0.1587));
}

/// The width of the pulls of times measured by `detector`.
double PullWidth(const TimingOutcome& outcome, DetectorSystem_t detector, size_t at_least) {
  const auto found = outcome.pulls.find(detector);
  return found == outcome.pulls.end() ? NAN : Width(found->second, at_least);
}

// A proton of 1 GeV/c flies 40 ns to the wall at beta 0.73, and 1.5% of momentum error moves
// that by 0.3 ns: four times the wall's own 80 ps. The time at the vertex, t_hit - t_flight,
// carries the flight time's variance from the track's momentum error; without it the pulls were
// five times too wide.
TEST(ChainTiming, SlowForwardProtonsCarryTheirFlightTimeErrorToTheWall) {
  const double width = PullWidth(RunTiming(Proton, 1.0, 6.0, 120, 41), SYS_TOF, 100);
  EXPECT_GT(width, 0.8);
  EXPECT_LT(width, 1.6);
}

// A proton of 0.5 GeV/c at 6 degrees leaves the forward chambers at 0.39 GeV/c, a kaon of
// 0.3 GeV/c at 0.27 GeV/c, and more than half of the change of their flight times to the wall
// with that momentum lies beyond them. Their momentum error at the beam line holds the straggling
// of the target, the counter and the end plate, which the momentum the chambers measured where they
// are does not share: carried out to the last forward point it is 1.1 to 1.5 times the fit's own
// error there, and the wall's pulls were 0.55 to 0.65 wide.
TEST(ChainTiming, SlowForwardTracksTakeTheMomentumOfTheirLastPlaneToTheWall) {
  const struct {
    Particle_t type;
    double p;
    unsigned long long seed;
  } cases[] = {{Proton, 0.5, 67}, {KPlus, 0.3, 71}};
  for (const auto& c : cases) {
    const double width = PullWidth(RunTiming(c.type, c.p, 6.0, 200, c.seed), SYS_TOF, 100);
    EXPECT_GT(width, 0.8) << ParticleType(c.type);
    EXPECT_LT(width, 1.2) << ParticleType(c.type);
  }
}

// A pion of 0.3 GeV/c at 20 degrees curls twice in the solenoid on its 6 m to the wall, and a
// few milliradians of dip, left by the fit and added by the material beyond the chambers, make it
// run centimetres more or less. With its momentum's error alone the flight time claimed 0.03 ns
// against 0.07 to 0.1 ns from the truth, and the wall's pulls were 1.3 to 1.7 wide. The path's
// error from the covariance the trajectory carries brings them to 0.8 to 0.95: a little wide,
// as that covariance still holds the scattering before the chambers.
TEST(ChainTiming, CurlingPionsCarryTheirPathErrorToTheWall) {
  const double width = PullWidth(RunTiming(PiPlus, 0.3, 20.0, 160, 59), SYS_TOF, 100);
  EXPECT_GT(width, 0.6);
  EXPECT_LT(width, 1.2);
}

// A pion of 0.3 GeV/c at 6 degrees is fitted as a kaon and a proton too, and the tracking
// chi-square alone often prefers the kaon fit, whose wall time carried back with the kaon's
// mass lands four periods early: the bunch was right in less than half of the events. The
// chambers' energy loss tells the pion fit, and the bunch is right nearly always.
TEST(ChainTiming, SlowForwardPionsVoteForTheirBunchWithThePionFit) {
  const TimingOutcome outcome = RunTiming(PiPlus, 0.3, 6.0, 100, 43);
  ASSERT_GT(outcome.tracks, 90);
  EXPECT_GE(outcome.right_bunch, 0.9 * outcome.tracks);
}

// A 3 GeV/c pion's barrel shower is timed to 0.10 ns, a slow kaon's to 0.3 ns: the nominal
// 0.22 ns the barrel time used to carry for every shower at 1 GeV/c and above made the fast
// pions' pulls 0.67 wide. The shower's own error and the flight time's set the variance.
TEST(ChainTiming, BarrelTimesCarryTheirShowersOwnError) {
  const double width = PullWidth(RunTiming(PiPlus, 3.0, 20.0, 100, 47), SYS_BCAL, 90);
  EXPECT_GT(width, 0.85);
  EXPECT_LT(width, 1.3);
}

// A proton of 0.5 GeV/c at 60 degrees reaches the barrel with 0.42 GeV/c and stops in its first
// layer, where its shower's centre is placed along the module to 3 to 5 cm by the ends' time
// difference, and the closest approach to it slides by half that along the track at 10 cm/ns.
// The shower's time does not follow that place, so the flight time to the closest approach
// carries its error: a flight error without it gives barrel pulls 1.2 wide.
TEST(ChainTiming, BarrelTimesCarryWhereTheTrackPassesTheShowersCentre) {
  const TimingOutcome outcome = RunTiming(Proton, 0.5, 60.0, 200, 67);
  const double width = PullWidth(outcome, SYS_BCAL, 180);
  EXPECT_GT(width, 0.8);
  EXPECT_LT(width, 1.1);
  // A fifth of them pass their shower's centre nearly at rest, below 0.1 GeV/c, where the
  // momentum's first-order flight error, integral ds / p^3, and the centre's slide over the
  // speed there are at their largest and least linear: taken to first order, both give these
  // tracks pulls 0.17 wide. The slide's time read from the trajectory and the momentum's spread
  // from +- one error along it give 0.54, still narrow, though the whole barrel's are not.
  EXPECT_GT(Width(outcome.stopped_at_centre_pulls, 30), 0.4);
}

// A pion of 1 GeV/c at 20 degrees runs 45 to 90 cm along the modules through their layers, and
// its shower's time is the energy-weighted mean of cells it passed 1.7 to 3.3 ns apart: the
// cells' energy sampling moves that time by 0.05 to 0.07 ns, and the shower's centre along the
// track with it, so the flight to the centre's closest approach takes that share out again.
// Counted once more with the shower's whole time error, it gives pulls 0.88 to 0.95 wide over
// samples of 500; with the ends' share of the time alone, 1.05 to 1.10.
TEST(ChainTiming, BarrelTimesOfTracksAlongTheModulesCountTheEnergySharingOnce) {
  const double width = PullWidth(RunTiming(PiPlus, 1.0, 20.0, 500, 61), SYS_BCAL, 400);
  EXPECT_GT(width, 0.98);
  EXPECT_LT(width, 1.2);
}

// A kaon of 0.3 GeV/c at 60 degrees arrives at the barrel with 50 MeV/c and stops in its first
// centimetre, short of its shower's centre: with no closest approach beyond the end of its path,
// a quarter of them were matched to no shower and had no timing beta.
TEST(ChainTiming, TracksThatStopInTheBarrelAreMatchedToTheirShower) {
  const TimingOutcome outcome = RunTiming(KPlus, 0.3, 60.0, 100, 53);
  ASSERT_GT(outcome.reached_barrel, 90);
  EXPECT_GE(outcome.barrel_matched, 0.93 * outcome.reached_barrel);
}

// A pion of 0.5 GeV/c at 6 degrees from the downstream half of the target crosses the start
// counter's nose within a centimetre or two of its tip, where its projection carries a few
// millimetres of error: one in eight of those was projected past the tip and matched to no paddle,
// and their bunch then hung on the wall time of whichever mass fitted best. A crossing beyond the
// tip within 3 sigma along the nose is the track's.
TEST(ChainTiming, ForwardTracksMeetTheirPaddleAtTheTipOfItsNose) {
  const TimingOutcome outcome = RunTiming(PiMinus, 0.5, 6.0, 150, 61);
  ASSERT_GT(outcome.crossed_paddle, 120);
  ASSERT_GT(outcome.near_tip, 30);
  EXPECT_GE(outcome.near_tip_matched, 0.95 * outcome.near_tip);
  EXPECT_GE(outcome.paddle_matched, 0.98 * outcome.crossed_paddle);
}

// A proton of 0.5 GeV/c at 6 degrees crosses the nose where its projection is 3 cm uncertain
// along the paddle: 0.2 ns of light path to the paddle's end, and as much of flight, of one
// sign. With the flight time's error alone its start-counter pulls were 1.3 wide; the light
// path's variance, with its correlation with the flight time, brings them to 1.
TEST(ChainTiming, SlowForwardTracksCarryTheLightPathsErrorAlongTheNose) {
  const TimingOutcome outcome = RunTiming(Proton, 0.5, 6.0, 150, 67);
  const double width = Width(outcome.start_counter_pulls, 100);
  EXPECT_GT(width, 0.8);
  EXPECT_LT(width, 1.15);
}

// A kaon of 0.3 GeV/c at 20 degrees crosses ten central rings and the forward chambers, and a
// forward wire, whose drift times are short, often holds its earliest time. The central and
// forward-CDC fits looked for that hit among their central wires, never found it, and could
// leave the start time at its initial 1e6 ns: 5 of these 240 tracks were out of time with
// every hit and matched to nothing. Those fits take the earliest of the central hits they
// measure.
TEST(ChainTiming, TracksWhoseEarliestHitIsAForwardOneKeepAStartTime) {
  const TimingOutcome outcome = RunTiming(KPlus, 0.3, 20.0, 240, 73);
  ASSERT_GT(outcome.tracks, 200);
  EXPECT_EQ(outcome.start_time_lost, 0);
}

/// Of the particles that reached the wall and whose hypothesis of their type points their way,
/// those whose trajectory reaches the plane of the particle's first wall point, and of them the
/// ones whose trajectory crosses it there.
struct WallCrossings : mota::JEventProcessor {
  explicit WallCrossings(Particle_t type) : type(type) {}
  const char* className() override { return "WallCrossings"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    if (t.wall_point.track == 0) return NOERROR;
    const DChargedTrackHypothesis* best = Nearest(loop, t, type);
    if (!best) return NOERROR;
    std::vector<const DTrackTimeBased*> tracks;
    best->Get(tracks);
    const DReferenceTrajectory* rt = tracks.empty() ? nullptr : tracks.front()->rt;
    const DVector3 point(t.wall_point.x, t.wall_point.y, t.wall_point.z);
    if (!rt || rt->Nswim_steps < 2 || rt->swim_steps[rt->Nswim_steps - 1].origin.Z() < point.Z())
      return NOERROR;
    DVector3 crossing;
    const bool crosses = rt->GetIntersectionWithPlane(point, DVector3(0, 0, 1), crossing, nullptr,
                                                      nullptr, SYS_TOF) == NOERROR;
    std::lock_guard<std::mutex> lock(mutex);
    ++reaching_wall;
    crossed += crosses;
    return NOERROR;
  }

  Particle_t type;
  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  int reaching_wall = 0;
  int crossed = 0;
};

// A proton of 0.5 GeV/c at 20 degrees reaches the wall with about 0.1 GeV/c and stops in its
// scintillator. Its trajectory, which ends there too, marked the wall only past z = 618 cm,
// behind both planes: most of these protons had no wall step, so no crossing of the wall and no
// match to it, although their trajectories reached the plane of the particle's wall point.
TEST(ChainTiming, TracksThatStopInTheWallCrossIt) {
  WallCrossings crossings(Proton);
  ASSERT_EQ(sample::RunOnSingleParticles("sample-wall", &crossings, Proton, 0.5, 20.0, 100, 61, 2),
            0);
  ASSERT_GT(crossings.reaching_wall, 30);
  EXPECT_EQ(crossings.crossed, crossings.reaching_wall);
}

/// Of the particles that reached the wall and whose hypothesis of their type points their way,
/// those whose trajectory ends between `from` cm upstream of the wall's front face and `to` cm
/// beyond it, and short of the plane of the particle's first wall point, and of them the ones
/// matched to their own point (within 15 cm of it in the coordinates the point measures).
struct StoppedInTheWall : mota::JEventProcessor {
  StoppedInTheWall(Particle_t type, double from, double to) : type(type), from(from), to(to) {}
  const char* className() override { return "StoppedInTheWall"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth.size()) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    const sample::TruthPoint& own = t.wall_point;
    if (own.track == 0) return NOERROR;
    const DChargedTrackHypothesis* best = Nearest(loop, t, type);
    if (!best) return NOERROR;
    std::vector<const DTrackTimeBased*> tracks;
    best->Get(tracks);
    const DReferenceTrajectory* rt = tracks.empty() ? nullptr : tracks.front()->rt;
    if (!rt || rt->Nswim_steps < 1) return NOERROR;
    const double end = rt->swim_steps[rt->Nswim_steps - 1].origin.Z();
    if (end < front_face - from || end >= std::min(own.z, front_face + to)) return NOERROR;
    bool matched = false;
    if (const DTOFHitMatchParams* m = best->Get_TOFHitMatchParams()) {
      const DTOFPoint& point = *m->dTOFPoint;
      matched = std::hypot(point.Is_XPositionWellDefined() ? point.pos.x() - own.x : 0.0,
                           point.Is_YPositionWellDefined() ? point.pos.y() - own.y : 0.0) < 15.0;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++stopped;
    own_point += matched;
    return NOERROR;
  }

  Particle_t type;
  double from, to;  ///< cm
  std::vector<sample::SingleTruth> truth;
  double front_face = 0;  ///< cm, of the wall's upstream bars, from the description
  std::mutex mutex;
  int stopped = 0;
  int own_point = 0;
};

/// Runs `events` particles of `type`, `p` GeV/c at `theta` degrees through the chain with `stops`,
/// which learns the wall's front face from the description.
void RunStops(StoppedInTheWall& stops, double p, double theta, int events,
              unsigned long long seed) {
  const auto front_face = [&stops](DApplication& app) {
    constexpr double kBarThickness = 2.54;  // cm, of the description's bars
    std::vector<double> planes;
    if (app.GetDGeometry(kRun)->GetTOFZ(planes) && !planes.empty())
      stops.front_face = *std::min_element(planes.begin(), planes.end()) - kBarThickness / 2;
  };
  ASSERT_EQ(sample::RunOnSingleParticles("sample-stops", &stops, stops.type, p, theta, events, seed,
                                         2, front_face),
            0);
  ASSERT_GT(stops.front_face, 600.0);
}

// A proton of 0.5 GeV/c at 6 degrees often runs out of energy in the wall's upstream bars,
// short of the plane of their centres (the plane of a one-plane point) or of the wall's middle
// (the plane of a point of both planes). With no crossing of its point's plane none of those was
// matched, one in eight of the protons that reached the wall; where it stopped is its projection,
// and its point must be in time with it there.
TEST(ChainTiming, TracksThatStopInTheWallAreMatchedWhereTheyStop) {
  StoppedInTheWall stops(Proton, 0.0, 1e9);
  RunStops(stops, 0.5, 6.0, 900, 71);
  ASSERT_GT(stops.stopped, 10);
  EXPECT_GE(stops.own_point, 0.75 * stops.stopped);
}

// The material maps spread the wall's bars over cells of 10 cm in z beyond the solenoid, from
// 600 cm on: a kaon of 0.3 GeV/c at 20 degrees that runs out of energy in the wall's matter
// there comes to rest in the swim up to 6 cm upstream of the bars' front face. None of those
// was matched, over a quarter of the kaons that reached the wall. Those whose fitted momentum is
// off by more than its error stopped farther upstream and miss their point's place or time.
TEST(ChainTiming, TracksThatStopInTheWallsMatterBeforeItsBarsAreMatched) {
  StoppedInTheWall stops(KPlus, 10.0, 0.0);
  RunStops(stops, 0.3, 20.0, 700, 73);
  ASSERT_GT(stops.stopped, 10);
  EXPECT_GE(stops.own_point, 0.5 * stops.stopped);
}

/// Of each event's track of `type` nearest the thrown direction, its trajectory's crossings of
/// the plane of the fit's last forward point and of the plane of the particle's first wall point
/// against the particle's points there: the distance on the first, and the pulls along x and y
/// on both with the covariance the trajectory carried.
struct PastTheChambers : mota::JEventProcessor {
  explicit PastTheChambers(Particle_t type) : type(type) {}
  const char* className() override { return "PastTheChambers"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    const DTrackTimeBased* track = NearestTrack(loop, truth, number, type);
    if (!track || !track->rt) return NOERROR;
    const sample::SingleTruth& t = truth[number - 1];
    std::lock_guard<std::mutex> lock(mutex);
    for (const sample::TruthPoint& point : t.fdc_points) {
      if (std::fabs(point.z - track->measured_end.z) < kOnThePlane) {
        Cross(*track->rt, point, SYS_FDC, &end_miss, end_pulls);
        break;
      }
    }
    if (t.wall_point.track != 0) Cross(*track->rt, t.wall_point, SYS_TOF, nullptr, wall_pulls);
    return NOERROR;
  }

  static void Cross(const DReferenceTrajectory& rt, const sample::TruthPoint& point,
                    DetectorSystem_t system, std::vector<double>* miss,
                    std::vector<double>& pulls) {
    const DVector3 at(point.x, point.y, point.z), normal(0, 0, 1);
    DVector3 crossing;
    DMatrixRC<3, 3> cov;
    if (rt.GetIntersectionWithPlane(at, normal, crossing, nullptr, nullptr, system) != NOERROR ||
        !rt.GetPlaneCrossingCovariance(at, normal, cov, system) || !(cov(0, 0) > 0) ||
        !(cov(1, 1) > 0))
      return;
    if (miss) miss->push_back((crossing - at).Mag());
    pulls.push_back((crossing.X() - at.X()) / std::sqrt(cov(0, 0)));
    pulls.push_back((crossing.Y() - at.Y()) / std::sqrt(cov(1, 1)));
  }

  static constexpr double kOnThePlane = 0.5;  ///< cm, less than half the planes' spacing
  Particle_t type;
  std::vector<sample::SingleTruth> truth;
  std::mutex mutex;
  std::vector<double> end_miss, end_pulls, wall_pulls;
};

// A proton of 0.5 GeV/c at 20 degrees reaches its last forward plane after 1.3 m of flight from
// the beam line through the start counter, the central chamber and its end plate. Its trajectory
// swum on from its fitted state at the beam line drifted 1.9 cm (median) from the particle there,
// where the fit's own smoothed state misses it by 0.04 cm, and it carried the beam line's errors
// on: its pulls were 0.58 wide on that plane and 0.50 at the wall. From the smoothed state and
// its covariance at the last plane the trajectory carries only the scattering of the material
// beyond: 1.2 and 0.84.
TEST(ChainTiming, PastTheChambersTheTrajectoryGoesOnFromTheFitsLastPlane) {
  PastTheChambers past(Proton);
  ASSERT_EQ(sample::RunOnSingleParticles("sample-past", &past, Proton, 0.5, 20.0, 200, 83, 2), 0);
  ASSERT_GT(past.end_miss.size(), 100u);
  ASSERT_GT(past.wall_pulls.size(), 100u);
  std::vector<double> miss = past.end_miss;
  std::nth_element(miss.begin(), miss.begin() + miss.size() / 2, miss.end());
  EXPECT_LT(miss[miss.size() / 2], 0.2);
  EXPECT_GT(Width(past.end_pulls, 100), 0.8);
  EXPECT_LT(Width(past.end_pulls, 100), 1.5);
  EXPECT_GT(Width(past.wall_pulls, 100), 0.7);
  EXPECT_LT(Width(past.wall_pulls, 100), 1.3);
}

}  // namespace
