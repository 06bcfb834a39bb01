// omega_peaks on histograms of known content: Gaussian peaks of chosen mass and width over a
// flat background, filled with a fixed seed, must come back within their statistical errors;
// so must peaks without background; the efficiency and the true-combination fractions are
// ratios of the event counts; a peak too
// small to fit, or a file without the histograms, gives a message and a non-zero status.
#include <TDirectory.h>
#include <TFile.h>
#include <TH1D.h>
#include <TH1I.h>
#include <TRandom3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct TruePeak {
  const char* directory;
  double mass;   ///< GeV/c^2
  double sigma;  ///< GeV/c^2
  double low, high;
};
const TruePeak kPi0{"Hist_InvariantMass_Pi0_PostKinFitCut", 0.1340, 0.0080, 0.05, 0.25};
const TruePeak kOmega{"Hist_InvariantMass_Omega_KinFit", 0.7850, 0.0120, 0.60, 1.00};
constexpr int kBins = 100;

/// Writes the histograms the plugin would, `signal` peak entries over `background` flat ones.
void WriteHistograms(const std::string& name, int signal, int background) {
  TFile file(name.c_str(), "RECREATE");
  TDirectory* reaction = file.mkdir("omega");
  TRandom3 random(17);
  for (const TruePeak& peak : {kPi0, kOmega}) {
    reaction->mkdir(peak.directory)->cd();
    TH1I histogram("InvariantMass", "", kBins, peak.low, peak.high);
    for (int i = 0; i < signal; ++i)
      histogram.Fill(random.Gaus(peak.mass, peak.sigma));
    for (int i = 0; i < background; ++i)
      histogram.Fill(random.Uniform(peak.low, peak.high));
    histogram.Write();
  }
  reaction->cd();
  TH1D counts("NumEvents", "", 2, 0.5, 2.5);
  counts.SetBinContent(1, 5000);
  counts.SetBinContent(2, 1234);
  counts.Write();
  // In the acceptance, of them selected, of them true; of them pre-selected, of those true; true
  // among all selected.
  TH1D truth("TrueCombination", "", 6, 0.5, 6.5);
  const double kTruth[] = {2000, 800, 600, 1000, 550, 900};
  for (int bin = 1; bin <= 6; ++bin)
    truth.SetBinContent(bin, kTruth[bin - 1]);
  truth.Write();
  file.Close();
}

/// Runs omega_peaks on `file`; its standard output and error go to `output`.
int RunPeaks(const std::string& file, std::string& output) {
  const std::string command = std::string(OMEGA_PEAKS) + " " + file + " peaks.png 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    output += buffer;
  return pclose(pipe);
}

/// The fitted mass, its error and sigma of `label` from the printed line, MeV/c^2.
bool ReadPeak(const std::string& output, const std::string& label, double& mass, double& error,
              double& sigma) {
  const size_t at = output.find(label + " peak: mass ");
  if (at == std::string::npos) return false;
  return std::sscanf(output.c_str() + at + label.size(),
                     " peak: mass %lf +- %lf MeV/c^2 (%*s from "
                     "%*f), sigma %lf",
                     &mass, &error, &sigma) == 3;
}

/// Both printed peaks agree with the filled ones: the mass within three errors, sigma within 10%.
void ExpectTruePeaks(const std::string& output) {
  for (const auto& [label, peak] : {std::pair{"pi0", kPi0}, std::pair{"omega", kOmega}}) {
    double mass = 0, error = 0, sigma = 0;
    ASSERT_TRUE(ReadPeak(output, label, mass, error, sigma)) << output;
    EXPECT_NEAR(mass, 1e3 * peak.mass, 3 * error) << label;
    EXPECT_NEAR(sigma, 1e3 * peak.sigma, 0.1 * 1e3 * peak.sigma) << label;
  }
}

}  // namespace

TEST(OmegaPeaks, KnownPeaksComeBackWithTheirMassesWidthsAndTheEfficiency) {
  WriteHistograms("known.root", 3000, 1000);
  std::string output;
  ASSERT_EQ(RunPeaks("known.root", output), 0) << output;
  EXPECT_NE(output.find("1234 of 5000 events"), std::string::npos) << output;
  EXPECT_NE(output.find("0.2468 +- 0.0061"), std::string::npos) << output;
  for (const char* fraction : {"600 of 2000 events in the acceptance: 0.3000 +- 0.0102",
                               "600 of 800 accepted events with a selected combination: 0.7500",
                               "550 of 1000 accepted events whose five particles pass the "
                               "pre-selection: 0.5500 +- 0.0157",
                               "900 of 1234 selected events: 0.7293 +- 0.0126"})
    EXPECT_NE(output.find(fraction), std::string::npos) << output;
  ExpectTruePeaks(output);
  EXPECT_TRUE(std::filesystem::exists("peaks.png"));
}

// Selected candidates carry little background: the fitted line must not go negative.
TEST(OmegaPeaks, PeaksWithoutBackgroundAreFitted) {
  WriteHistograms("pure.root", 200, 0);
  std::string output;
  ASSERT_EQ(RunPeaks("pure.root", output), 0) << output;
  ExpectTruePeaks(output);
}

/// Adds the fit's results to `name`: confidence levels of known counts in the five bins above
/// 0.05 (100 each but 150 in the last) and pulls of one kind drawn from N(0.3, 1.5^2), beside
/// an empty pull histogram.
void AddKinFitResults(const std::string& name) {
  TFile file(name.c_str(), "UPDATE");
  TDirectory* results = file.GetDirectory("omega")->mkdir("Hist_KinFitResults");
  results->cd();
  TH1D confidence("ConfidenceLevel", "", 400, 0.0, 1.0);
  const double kCounts[5] = {100, 100, 100, 100, 150};
  for (int bin = 21; bin <= 400; ++bin)  // 76 bins of 0.0025 each
    confidence.SetBinContent(bin, kCounts[(bin - 21) / 76] / 76.0);
  confidence.SetBinContent(1, 500);  // below 0.05: not judged
  confidence.SetEntries(1000);
  confidence.Write();
  TDirectory* photon = results->mkdir("Pi0_->_Photon_Photon")->mkdir("Photon");
  photon->cd();
  TRandom3 random(5);
  TH1I energy("Pull_E", "", 200, -8.0, 8.0);
  for (int i = 0; i < 4000; ++i)
    energy.Fill(random.Gaus(0.3, 1.5));
  energy.Write();
  TH1I("Pull_Xx", "", 200, -4.0, 4.0).Write();
  file.Close();
}

TEST(OmegaPeaks, PrintsThePullsAndTheFlatnessOfTheFitsConfidenceLevel) {
  WriteHistograms("fitted.root", 3000, 1000);
  AddKinFitResults("fitted.root");
  std::string output;
  ASSERT_EQ(RunPeaks("fitted.root", output), 0) << output;
  EXPECT_NE(output.find("above 0.05: 550 fits; in 5 bins from 0.050, count over mean 0.909 0.909 "
                        "0.909 0.909 1.364; largest deviation 36.4%"),
            std::string::npos)
      << output;
  const std::string pull = "kinematic-fit pull Pi0_->_Photon_Photon/Photon/Pull_E: ";
  const size_t at = output.find(pull);
  ASSERT_NE(at, std::string::npos) << output;
  double mean = 0, mean_error = 0, width = 0, width_error = 0;
  ASSERT_EQ(std::sscanf(output.c_str() + at + pull.size(), "mean %lf +- %lf, width %lf +- %lf",
                        &mean, &mean_error, &width, &width_error),
            4)
      << output;
  EXPECT_NEAR(mean, 0.3, 3 * mean_error);
  EXPECT_NEAR(width, 1.5, 3 * width_error);
  EXPECT_EQ(output.find("Pull_Xx"), std::string::npos) << "an empty pull is printed: " << output;
}

TEST(OmegaPeaks, WhatCannotBeFittedFails) {
  WriteHistograms("tiny.root", 5, 0);
  { TFile empty("empty.root", "RECREATE"); }
  const struct {
    const char* file;
    const char* message;
  } kCases[] = {
      {"tiny.root", "too few to fit"},
      {"empty.root", "has no omega/NumEvents"},
      {"missing.root", "cannot open missing.root"},
  };
  for (const auto& c : kCases) {
    std::string output;
    EXPECT_NE(RunPeaks(c.file, output), 0) << c.file;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.file << ": " << output;
  }
}
