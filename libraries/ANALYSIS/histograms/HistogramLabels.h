// Texts shared by the histogram actions' titles.
#ifndef ANALYSIS_HISTOGRAMS_HISTOGRAMLABELS_H
#define ANALYSIS_HISTOGRAMS_HISTOGRAMLABELS_H

#include <sstream>
#include <string>

namespace histogram_labels {

/// A number as a standard output stream writes a double by default: six significant digits,
/// fixed or scientific whichever is shorter, no trailing zeros (2, 3.33333, 1 for 0.99999999).
inline std::string DefaultFormat(double locValue) {
  std::ostringstream locText;
  locText << locValue;
  return locText.str();
}

/// Bin width of `locNumBins` bins over [locMin, locMax] in units of `locScale` of the axis unit
/// (1000 for MeV on a GeV axis), written as DefaultFormat does.
inline std::string BinWidthText(double locScale, double locMin, double locMax,
                                unsigned int locNumBins) {
  return DefaultFormat(locScale * (locMax - locMin) / static_cast<double>(locNumBins));
}

}  // namespace histogram_labels

#endif  // ANALYSIS_HISTOGRAMS_HISTOGRAMLABELS_H
