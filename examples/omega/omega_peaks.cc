// omega_peaks: fits the pi0 and omega peaks that the omega plugin histogrammed and prints their
// positions and widths with the selection efficiency; draws both fits into a picture.
//
//   omega_peaks HISTOGRAM_FILE [PICTURE]
//
// HISTOGRAM_FILE is the ROOT file the plugin wrote its histograms to (OUTPUT_FILENAME); PICTURE
// (default omega_peaks.png) may end in any format ROOT can write. Both peaks are taken after
// the fit's selection: the pi0 from the measured two-photon mass (the fit imposes the pi0 mass),
// the omega from the fitted three-pion mass. Each is fitted, by binned maximum likelihood, with
// a Gaussian over a straight line kept non-negative in the window; the width is the Gaussian's
// sigma, which for the omega includes its natural width (8.5 MeV). The efficiency is the fraction
// of the analysed events with at least one fitted combination that passed every cut. The
// true-combination fraction is, of the simulated events in the acceptance (the generated event is
// the reaction and each of its five final particles is reconstructed and matched to it), the
// fraction whose selected combination (the passed one of largest fit confidence level) is the
// generated one; it is also given for the accepted events that have a selected combination, for
// those whose five particles pass the pre-selection the combinations start from, and for all
// selected events; then the shares of the accepted events that the pre-selection costs a photon,
// by the threshold its shower misses, or a track. Of the kinematic fit it prints every pull
// histogram that holds entries (the pulls of the fits whose confidence level passed the histograms'
// cut), with its mean and its width (standard deviation) within the histogram's range, and the
// flatness of the confidence level above 0.05: the counts in five equal bins against their mean.
// The status is non-zero when a histogram is missing, holds too few entries or its fit fails.
#include <TCanvas.h>
#include <TError.h>
#include <TF1.h>
#include <TFile.h>
#include <TFitResult.h>
#include <TH1.h>
#include <TKey.h>
#include <TROOT.h>
#include <TStyle.h>

#include "OmegaEventCounts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace omega_counts;

/// A peak to fit: where its histogram is, its reference mass and the fit window, GeV/c^2.
struct Peak {
  const char* label;
  const char* histogram;
  double pdg_mass;
  double window_low;
  double window_high;
};
const Peak kPeaks[] = {
    {"pi0", "omega/Hist_InvariantMass_Pi0_PostKinFitCut/InvariantMass", 0.1349768, 0.09, 0.18},
    {"omega", "omega/Hist_InvariantMass_Omega_KinFit/InvariantMass", 0.78266, 0.70, 0.86},
};
constexpr const char* kEventCounts = "omega/NumEvents";
constexpr const char* kTruthCounts = "omega/TrueCombination";
constexpr const char* kKinFitResults = "omega/Hist_KinFitResults";
/// The fit's confidence level is judged flat above this, in this many equal bins.
constexpr double kFlatFrom = 0.05;
constexpr int kFlatBins = 5;
/// Fewer entries in the window cannot fix five parameters.
constexpr double kMinEntries = 20;
/// Starting width of the Gaussian, GeV/c^2.
constexpr double kStartSigma = 0.010;
/// Starting background at the window's edges, a fraction of the highest bin.
constexpr double kStartBackground = 0.1;

/// Prints "<what>: k of n <of_what>: k/n +- its binomial error" (0 +- 0 when n is 0).
void PrintFraction(const char* what, double k, double n, const char* of_what) {
  const double f = n > 0 ? k / n : 0.0;
  const double e = n > 0 ? std::sqrt(f * (1.0 - f) / n) : 0.0;
  std::printf("%s: %.0f of %.0f %s: %.4f +- %.4f\n", what, k, n, of_what, f, e);
}

/// What keeps accepted events from the pre-selected sample, each as a share of the accepted
/// events: an event that loses two particles counts under each of their causes.
void PrintPreSelectionLosses(const TH1& truth) {
  struct Loss {
    TruthCount bin;
    const char* what;
  };
  const Loss losses[] = {
      {kLostToBarrelEnergy, "a photon below the barrel energy threshold"},
      {kLostToBarrelCells, "a barrel photon below the cell-count threshold"},
      {kLostToForwardEnergy, "a photon below the forward energy threshold"},
      {kLostTrack, "a track the pre-selection drops"},
  };
  const double accepted = truth.GetBinContent(kInAcceptance);
  for (const Loss& loss : losses)
    PrintFraction("pre-selection loss", truth.GetBinContent(loss.bin), accepted,
                  (std::string("events in the acceptance lose ") + loss.what).c_str());
}

struct FittedPeak {
  double mass, mass_error, sigma, sigma_error, entries;
};

bool FitPeak(TH1* histogram, const Peak& peak, FittedPeak& result) {
  const int first = histogram->FindBin(peak.window_low);
  const int last = histogram->FindBin(peak.window_high);
  result.entries = histogram->Integral(first, last);
  if (result.entries < kMinEntries) {
    std::cerr << "omega_peaks: " << peak.label << " peak: " << result.entries
              << " entries in the fit window, too few to fit\n";
    return false;
  }
  // The line is given by its heights at the window's edges, both kept non-negative: a likelihood
  // fit cannot evaluate a negative expectation, which a free slope reaches under a peak with
  // little background.
  const double width = peak.window_high - peak.window_low;
  const std::string line = "[3]*(" + std::to_string(peak.window_high) + "-x)/" +
                           std::to_string(width) + "+[4]*(x-" + std::to_string(peak.window_low) +
                           ")/" + std::to_string(width);
  auto* shape = new TF1((std::string(peak.label) + "_fit").c_str(), ("gaus(0)+" + line).c_str(),
                        peak.window_low, peak.window_high);
  histogram->GetXaxis()->SetRange(first, last);
  const double height = histogram->GetMaximum();
  shape->SetParameters(height, histogram->GetBinCenter(histogram->GetMaximumBin()), kStartSigma,
                       kStartBackground * height, kStartBackground * height);
  histogram->GetXaxis()->SetRange();
  shape->SetParLimits(2, 0.0, width);
  for (int edge : {3, 4})
    shape->SetParLimits(edge, 0.0, height);
  TFitResultPtr fit = histogram->Fit(shape, "QLSR");  // the histogram owns the function
  if (fit->Status() != 0 || !fit->IsValid()) {
    std::cerr << "omega_peaks: the fit of the " << peak.label << " peak failed (status "
              << fit->Status() << ")\n";
    return false;
  }
  result.mass = fit->Parameter(1);
  result.mass_error = fit->ParError(1);
  result.sigma = std::fabs(fit->Parameter(2));
  result.sigma_error = fit->ParError(2);
  return true;
}

/// Prints the mean and width of every filled pull histogram below `directory`; the path names
/// the step, the particle and the pull.
void PrintPulls(TDirectory* directory, const std::string& path) {
  for (TObject* object : *directory->GetListOfKeys()) {
    auto* key = static_cast<TKey*>(object);
    const std::string name = key->GetName();
    const std::string where = path.empty() ? name : path + "/" + name;
    TObject* read = directory->Get(name.c_str());  // the directory keeps what it reads
    if (auto* below = dynamic_cast<TDirectory*>(read)) {
      PrintPulls(below, where);
      continue;
    }
    auto* histogram = dynamic_cast<TH1*>(read);
    if (!histogram || name.rfind("Pull_", 0) != 0 || histogram->GetEntries() == 0) continue;
    std::printf("kinematic-fit pull %s: mean %+.3f +- %.3f, width %.3f +- %.3f, %.0f entries\n",
                where.c_str(), histogram->GetMean(), histogram->GetMeanError(),
                histogram->GetStdDev(), histogram->GetStdDevError(), histogram->GetEntries());
  }
}

/// Prints the confidence level's counts above kFlatFrom in kFlatBins equal bins, each over their
/// mean, with the largest deviation and the one that counting alone gives the mean bin.
void PrintFlatness(TH1* confidence) {
  const int first = confidence->FindBin(kFlatFrom + 1e-9);
  const int last = confidence->GetNbinsX();
  const int per_bin = (last - first + 1) / kFlatBins;
  std::vector<double> counts(kFlatBins, 0.0);
  for (int b = 0; b < kFlatBins; ++b)
    counts[b] = confidence->Integral(first + b * per_bin, first + (b + 1) * per_bin - 1);
  double mean = 0.0;
  for (double count : counts)
    mean += count / kFlatBins;
  if (!(mean > 0.0)) {
    std::printf("kinematic-fit confidence level: no fits above %.2f\n", kFlatFrom);
    return;
  }
  double largest = 0.0;
  std::printf(
      "kinematic-fit confidence level above %.2f: %.0f fits; in %d bins from %.3f, "
      "count over mean",
      kFlatFrom, mean * kFlatBins, kFlatBins, confidence->GetBinLowEdge(first));
  for (double count : counts) {
    std::printf(" %.3f", count / mean);
    largest = std::max(largest, std::fabs(count / mean - 1.0));
  }
  std::printf("; largest deviation %.1f%% (counting alone: %.1f%% a bin)\n", 100.0 * largest,
              100.0 / std::sqrt(mean));
}

constexpr const char* kUsage =
    "Usage: omega_peaks HISTOGRAM_FILE [PICTURE]\n"
    "Fits the pi0 and omega peaks of the omega plugin's histograms and draws them into PICTURE\n"
    "(default omega_peaks.png).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string picture = argc == 3 ? argv[2] : "omega_peaks.png";
  gROOT->SetBatch(true);
  gErrorIgnoreLevel = kWarning;  // the picture's name is printed below
  std::unique_ptr<TFile> file(TFile::Open(argv[1], "READ"));
  if (!file || file->IsZombie()) {
    std::cerr << "omega_peaks: cannot open " << argv[1] << "\n";
    return 1;
  }

  auto* counts = file->Get<TH1>(kEventCounts);
  auto* truth = file->Get<TH1>(kTruthCounts);
  for (const auto& [histogram, path] : {std::pair{counts, kEventCounts}, {truth, kTruthCounts}}) {
    if (!histogram) {
      std::cerr << "omega_peaks: " << argv[1] << " has no " << path << "\n";
      return 1;
    }
  }
  const double analysed = counts->GetBinContent(kAnalysed);
  const double selected = counts->GetBinContent(kSelected);
  PrintFraction("efficiency", selected, analysed,
                "events have a fitted combination that passed the cuts");

  const double accepted = truth->GetBinContent(kInAcceptance);
  const double true_accepted = truth->GetBinContent(kAcceptedTrue);
  PrintFraction("true combination", true_accepted, accepted, "events in the acceptance");
  PrintFraction("true combination", true_accepted, truth->GetBinContent(kAcceptedSelected),
                "accepted events with a selected combination");
  PrintFraction("true combination", truth->GetBinContent(kPreSelectedTrue),
                truth->GetBinContent(kPreSelected),
                "accepted events whose five particles pass the pre-selection");
  PrintFraction("true combination", truth->GetBinContent(kSelectedTrue), selected,
                "selected events");
  PrintPreSelectionLosses(*truth);

  if (auto* fit_results = file->Get<TDirectory>(kKinFitResults)) {
    if (auto* confidence = fit_results->Get<TH1>("ConfidenceLevel")) PrintFlatness(confidence);
    PrintPulls(fit_results, "");
  } else {
    std::printf("kinematic-fit results: %s has no %s\n", argv[1], kKinFitResults);
  }

  gStyle->SetOptFit(1);
  TCanvas canvas("omega_peaks", "pi0 and omega peaks", 1200, 500);
  canvas.Divide(2, 1);
  int status = 0;
  int pad = 0;
  for (const Peak& peak : kPeaks) {
    canvas.cd(++pad);
    auto* histogram = file->Get<TH1>(peak.histogram);
    if (!histogram) {
      std::cerr << "omega_peaks: " << argv[1] << " has no " << peak.histogram << "\n";
      status = 1;
      continue;
    }
    histogram->SetDirectory(nullptr);  // the canvas draws it after the file is read
    histogram->SetName(peak.label);    // names its statistics box
    FittedPeak fitted{};
    if (FitPeak(histogram, peak, fitted)) {
      std::printf(
          "%s peak: mass %.2f +- %.2f MeV/c^2 (%+.2f%% from %.2f), sigma %.2f +- %.2f "
          "MeV/c^2, %.0f entries in the fit window\n",
          peak.label, 1e3 * fitted.mass, 1e3 * fitted.mass_error,
          100.0 * (fitted.mass - peak.pdg_mass) / peak.pdg_mass, 1e3 * peak.pdg_mass,
          1e3 * fitted.sigma, 1e3 * fitted.sigma_error, fitted.entries);
    } else {
      status = 1;
    }
    histogram->Draw("E");
  }
  canvas.SaveAs(picture.c_str());
  std::printf("picture of the peaks: %s\n", picture.c_str());
  return status;
}
