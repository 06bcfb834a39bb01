#include "DHistogram.h"

#include <algorithm>
#include <cassert>
#include <cmath>

DHistogram::DHistogram(int Nbins, float lowEdge, float highEdge)
    : Nbins(Nbins),
      lowEdge(lowEdge),
      highEdge(highEdge),
      binWidth((highEdge - lowEdge) / static_cast<float>(Nbins)),
      half_binWidth(binWidth / 2.0f),
      bin_zero_center(lowEdge - half_binWidth),
      content(new float[Nbins + 1]()) {
  assert(Nbins > 0);
}

DHistogram::DHistogram(const DHistogram& other)
    : Nbins(other.Nbins),
      lowEdge(other.lowEdge),
      highEdge(other.highEdge),
      binWidth(other.binWidth),
      half_binWidth(other.half_binWidth),
      bin_zero_center(other.bin_zero_center),
      content(new float[other.Nbins + 1]) {
  std::copy(other.content.get(), other.content.get() + Nbins + 1, content.get());
}

DHistogram& DHistogram::operator=(const DHistogram& other) {
  if (this != &other) *this = DHistogram(other);
  return *this;
}

int DHistogram::FindBin(double x) const {
  const float bin = std::floor((static_cast<float>(x) - lowEdge) / binWidth) + 1.0f;
  // Far outside the range, or NaN: no bin (the float may not fit in an int).
  if (!(bin >= 0.0f && bin <= static_cast<float>(Nbins) + 1.0f)) return -1;
  return static_cast<int>(bin);
}

void DHistogram::Fill(double x, double weight) {
  const int bin = FindBin(x);
  if (bin >= 1 && bin <= Nbins) content[bin] += static_cast<float>(weight);
}

void DHistogram::Reset() {
  std::fill(content.get(), content.get() + Nbins + 1, 0.0f);
}
