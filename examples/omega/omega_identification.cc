// omega_identification: draws what identifies the charged tracks of the analysed events, from the
// detector-identification histograms the omega plugin fills ("Independent/Hist_DetectorPID"):
// beta against momentum, from the detector that timed each track (time of flight, barrel or
// forward calorimeter), and the central chambers' dE/dx against momentum, both charges together.
//
//   omega_identification HISTOGRAM_FILE [DIRECTORY]
//
// writes beta_vs_p.png and dedx_vs_p.png into DIRECTORY (default the current one) and prints the
// number of tracks in each. The status is non-zero when the file or a histogram is missing.
#include <TCanvas.h>
#include <TError.h>
#include <TFile.h>
#include <TH2.h>
#include <TROOT.h>
#include <TStyle.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kDetectorPID = "Independent/Hist_DetectorPID";
constexpr const char* kCharges[] = {"q+", "q-"};

/// A picture: its file, title, and the histograms (detector directory/name) summed into it.
struct Picture {
  const char* file;
  const char* title;
  std::vector<std::string> histograms;
};
const Picture kPictures[] = {
    {"beta_vs_p.png",
     "Charged tracks;p (GeV/c);#beta",
     {"TOF/BetaVsP", "BCAL/BetaVsP", "FCAL/BetaVsP"}},
    {"dedx_vs_p.png", "Charged tracks;p (GeV/c);CDC dE/dx (keV/cm)", {"CDC/dEdXVsP"}},
};
/// Momenta drawn, GeV/c.
constexpr double kMaxDrawnP = 4.0;

/// The sum over both charges of a picture's histograms; null, with a message, when one is missing.
std::unique_ptr<TH2> Sum(TFile& file, const Picture& picture) {
  std::unique_ptr<TH2> sum;
  for (const std::string& histogram : picture.histograms) {
    for (const char* charge : kCharges) {
      const std::string path = std::string(kDetectorPID) + "/" + histogram + "_" + charge;
      auto* part = file.Get<TH2>(path.c_str());
      if (!part) {
        std::cerr << "omega_identification: " << file.GetName() << " has no " << path << "\n";
        return nullptr;
      }
      if (!sum) {
        sum.reset(static_cast<TH2*>(part->Clone(picture.file)));
        sum->SetDirectory(nullptr);
        sum->SetTitle(picture.title);
      } else {
        sum->Add(part);
      }
    }
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "Usage: omega_identification HISTOGRAM_FILE [DIRECTORY]\n";
    return 1;
  }
  const std::string directory = argc == 3 ? argv[2] : ".";
  gROOT->SetBatch(true);
  gErrorIgnoreLevel = kWarning;  // the pictures' names are printed below
  std::unique_ptr<TFile> file(TFile::Open(argv[1], "READ"));
  if (!file || file->IsZombie()) {
    std::cerr << "omega_identification: cannot open " << argv[1] << "\n";
    return 1;
  }
  gStyle->SetOptStat(0);
  int status = 0;
  for (const Picture& picture : kPictures) {
    const std::unique_ptr<TH2> histogram = Sum(*file, picture);
    if (!histogram) {
      status = 1;
      continue;
    }
    TCanvas canvas(picture.file, picture.title, 800, 600);
    canvas.SetLogz();
    histogram->GetXaxis()->SetRangeUser(0.0, kMaxDrawnP);
    histogram->Draw("COLZ");
    const std::string path = directory + "/" + picture.file;
    canvas.SaveAs(path.c_str());
    std::printf("%s: %.0f tracks\n", path.c_str(), histogram->GetEntries());
  }
  return status;
}
