#include "DBCALClump.h"

#include <BCAL/DBCALHit.h>

#include <TF1.h>
#include <TGraph.h>

#include <cmath>
#include <iostream>
#include <utility>

namespace {

constexpr int kSectors = DBCALClump::kSectors;
constexpr int kCentre = DBCALClump::kCentreBin;
/// Half the fibre length, cm: the clump position is counted from the upstream end.
constexpr float kHalfFibre = 195.0f;
/// Mean fraction of a shower's energy that the two ends see, from the geometric mean.
constexpr double kSampling = 0.522045776761016;
/// The Gaussian fits look within five bins of the centre and accept a mean within two.
constexpr double kFitLow = 15.0;
constexpr double kFitHigh = 25.0;
constexpr double kFitTolerance = 2.0;

int SectorIndex(const DBCALHit& hit) {
  return 4 * (hit.module - 1) + (hit.sector - 1);
}
int Wrap(int sector) {
  return ((sector % kSectors) + kSectors) % kSectors;
}

/// The first sector with both ends lit, of largest energy at the end of `energies`.
int FirstMaximum(const float energies[kSectors], const float EU[kSectors],
                 const float ED[kSectors]) {
  int best = -1;
  for (int g = 0; g < kSectors; ++g) {
    if (!(EU[g] > 0 && ED[g] > 0)) continue;
    if (best < 0 || energies[g] > energies[best]) best = g;
  }
  return best;
}

}  // namespace

DBCALClump::DBCALClump(std::vector<const DBCALHit*> hits_up, std::vector<const DBCALHit*> hits_down)
    : HitsU(std::move(hits_up)), HitsD(std::move(hits_down)) {}

void DBCALClump::resetProfiles() {
  for (int b = 0; b < kBins; ++b) {
    ProfileU[b] = ProfileD[b] = ProfileMT[b] = ProfileTD[b] = 0.0;
  }
}

void DBCALClump::fillArrays(float EU[kSectors], float ED[kSectors]) const {
  for (int g = 0; g < kSectors; ++g)
    EU[g] = ED[g] = 0.0f;
  for (const DBCALHit* hit : HitsU)
    EU[Wrap(SectorIndex(*hit))] += hit->E;
  for (const DBCALHit* hit : HitsD)
    ED[Wrap(SectorIndex(*hit))] += hit->E;
}

void DBCALClump::AnalyzeClump() {
  float EU[kSectors];
  float ED[kSectors];
  fillArrays(EU, ED);

  const int max_up = FirstMaximum(EU, EU, ED);
  const int max_down = FirstMaximum(ED, EU, ED);
  // A clump without a sector lit at both ends (never made by the factory) is centred on 0.
  const int centre = std::max(std::max(max_up, max_down), 0);
  resetProfiles();

  // The run of pair entries of sector g that starts at its first entry: their mean times.
  auto pair_means = [this](int g, double& mean_time, double& delta_time) {
    size_t first = 0;
    while (first < Sector.size() && Sector[first] != g)
      ++first;
    if (first == Sector.size()) return;
    double sum_mean = 0.0;
    double sum_delta = 0.0;
    size_t n = 0;
    for (size_t i = first; i < Sector.size() && Sector[i] == g; ++i, ++n) {
      sum_mean += MeanTime[i];
      sum_delta += DeltaTime[i];
    }
    mean_time = sum_mean / static_cast<double>(n);
    delta_time = sum_delta / static_cast<double>(n);
  };

  // Walks from the centre sector outwards on each side while the end's sectors carry energy.
  auto fill_profile = [&](const float energies[kSectors], double profile[kBins], bool with_pairs) {
    int sectors = 0;
    for (int step = 0, b = kCentre; b <= kBins - 1; ++step, ++b) {
      const int g = Wrap(centre + step);
      if (!(energies[g] > 0)) break;
      profile[b] = energies[g];
      if (with_pairs) pair_means(g, ProfileMT[b], ProfileTD[b]);
      ++sectors;
    }
    for (int step = 1, b = kCentre - 1; b >= 0; ++step, --b) {
      const int g = Wrap(centre - step);
      if (!(energies[g] > 0)) break;
      profile[b] = energies[g];
      if (with_pairs) pair_means(g, ProfileMT[b], ProfileTD[b]);
      ++sectors;
    }
    return sectors;
  };
  const int sectors_up = fill_profile(EU, ProfileU, true);
  const int sectors_down = fill_profile(ED, ProfileD, false);

  const double position_up =
      FitPosition(ProfileU, sectors_up, "Error no data to fit U: this should never happen!!!");
  const double position_down =
      FitPosition(ProfileD, sectors_down, "Error no data to fit D: this should never happen!!!");

  // Sector index g is centred at (g + 0.5) 2pi/192; no phi shift, no wrapping.
  const float phi_up =
      static_cast<float>((centre + 0.5 + position_up - kCentre) * 2 * 3.1415926 / kSectors);
  const float phi_down =
      static_cast<float>((centre + 0.5 + position_down - kCentre) * 2 * 3.1415926 / kSectors);
  ClumpPhi.push_back(static_cast<float>((phi_up + phi_down) * 0.5));

  double energy_up = 0.0;
  double energy_down = 0.0;
  for (int b = 0; b < kBins; ++b) {
    energy_up += ProfileU[b];
    energy_down += ProfileD[b];
  }
  ClumpE.push_back(static_cast<float>(std::sqrt(energy_up * energy_down) / kSampling));

  float time_sum = 0.0f;
  for (float mean_time : MeanTime)
    time_sum += mean_time;
  ClumpMT.push_back(MeanTime.empty() ? 0.0f : time_sum / static_cast<float>(MeanTime.size()));

  // Position: the mean over layers of each layer's mean DeltaTime.
  double layer_sum[4] = {};
  int layer_count[4] = {};
  for (size_t i = 0; i < DeltaTime.size() && i < Layer.size(); ++i) {
    if (Layer[i] < 0 || Layer[i] > 3) continue;
    layer_sum[Layer[i]] += DeltaTime[i];
    ++layer_count[Layer[i]];
  }
  double position_sum = 0.0;
  int layers = 0;
  for (int k = 0; k < 4; ++k) {
    if (layer_count[k] == 0) continue;
    position_sum += layer_sum[k] / layer_count[k];
    ++layers;
  }
  const double position = layers > 0 ? position_sum / layers : 0.0;
  ClumpPos.push_back(static_cast<float>(kHalfFibre - position));
}

double DBCALClump::FitPosition(const double profile[kBins], int sectors,
                               const char* no_data) const {
  if (sectors == 0) {
    std::cout << no_data << std::endl;
    return 0.0;
  }
  if (sectors == 1) return kCentre;

  double bins[kBins];
  for (int i = 0; i < kBins; ++i)
    bins[i] = i;
  TGraph graph(kBins, bins, profile);
  graph.Fit("gaus", "Q", "r", kFitLow, kFitHigh);
  TF1* gaussian = graph.GetFunction("gaus");
  if (!gaussian) return kCentre;
  double mean = gaussian->GetParameter(1);
  if (std::fabs(mean - kCentre) > kFitTolerance) {
    // Retry from the centre with the width held at one sector; "B" keeps the fixed width.
    TF1 retry(*gaussian);
    retry.SetParameter(1, kCentre);
    retry.FixParameter(2, 1.0);
    graph.Fit(&retry, "QB", "r", kFitLow, kFitHigh);
    gaussian = graph.GetFunction("gaus");
    mean = gaussian ? gaussian->GetParameter(1) : kCentre;
    if (std::fabs(mean - kCentre) > kFitTolerance) mean = kCentre;
  }
  return mean;
}
