// DHistogram: a fixed-binning histogram of floats, for quick peak searches where a ROOT histogram
// would cost too much.
//
// Bins 1 to Nbins cover [lowEdge, highEdge) in equal widths; content[0] is never filled. All
// arithmetic is in float, so that a value lands in the same bin wherever it is filled.
#ifndef VEXMOOR_DHISTOGRAM_H
#define VEXMOOR_DHISTOGRAM_H

#include <memory>

class DHistogram {
 public:
  /// binWidth = (highEdge - lowEdge) / Nbins; bin_zero_center = lowEdge - binWidth / 2;
  /// all contents 0. Nbins must be positive.
  DHistogram(int Nbins, float lowEdge, float highEdge);
  DHistogram(const DHistogram& other);
  DHistogram& operator=(const DHistogram& other);
  DHistogram(DHistogram&&) noexcept = default;
  DHistogram& operator=(DHistogram&&) noexcept = default;
  ~DHistogram() = default;

  /// Adds `weight` to bin floor((x - lowEdge) / binWidth) + 1 (float), when that is 1 to Nbins.
  void Fill(double x, double weight = 1.0);

  /// The bin that Fill would use for x (possibly outside 1 to Nbins).
  int FindBin(double x) const;
  /// Centre of a bin: bin_zero_center + bin * binWidth.
  float GetBinCenter(int bin) const { return bin_zero_center + static_cast<float>(bin) * binWidth; }
  /// Content of a bin; 0 outside 1 to Nbins.
  float GetBinContent(int bin) const { return bin >= 1 && bin <= Nbins ? content[bin] : 0.0f; }
  /// Every bin back to 0.
  void Reset();

  int Nbins;
  float lowEdge;
  float highEdge;
  float binWidth;
  float half_binWidth;
  float bin_zero_center;
  /// Nbins + 1 entries; entry k is bin k.
  std::unique_ptr<float[]> content;
};

#endif  // VEXMOOR_DHISTOGRAM_H
