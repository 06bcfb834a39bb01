// DHistogramMaker: books histograms in the current ROOT directory on behalf of one action,
// through that action's own get-or-create (DAnalysisAction::GetOrCreate_Histogram), so that the
// booking code that several actions share books exactly as the action itself would: an existing
// histogram of the name is reused, a new one belongs to the directory.
//
// Only a derived action may name its base's get-or-create, so the action hands the maker the
// two members:
//   const DHistogramMaker locMaker(*this, &MyAction::GetOrCreate_Histogram<TH1I>,
//                                  &MyAction::GetOrCreate_Histogram<TH2I>);
// The caller holds the "root" write lock while it books.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMMAKER_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMMAKER_H

#include <ANALYSIS/actions/DAnalysisAction.h>

#include <string>

class TH1I;
class TH2I;

class DHistogramMaker {
 public:
  using Make1D = TH1I* (DAnalysisAction::*)(const std::string&, const std::string&, int, double,
                                            double) const;
  using Make2D = TH2I* (DAnalysisAction::*)(const std::string&, const std::string&, int, double,
                                            double, int, double, double) const;

  DHistogramMaker(const DAnalysisAction& locAction, Make1D locMake1D, Make2D locMake2D)
      : dAction(locAction), dMake1D(locMake1D), dMake2D(locMake2D) {}

  TH1I* Book1D(const std::string& locName, const std::string& locTitle, int locNumBins,
               double locLowEdge, double locHighEdge) const {
    return (dAction.*dMake1D)(locName, locTitle, locNumBins, locLowEdge, locHighEdge);
  }
  TH2I* Book2D(const std::string& locName, const std::string& locTitle, int locNumBinsX,
               double locLowEdgeX, double locHighEdgeX, int locNumBinsY, double locLowEdgeY,
               double locHighEdgeY) const {
    return (dAction.*dMake2D)(locName, locTitle, locNumBinsX, locLowEdgeX, locHighEdgeX,
                              locNumBinsY, locLowEdgeY, locHighEdgeY);
  }

 private:
  const DAnalysisAction& dAction;
  Make1D dMake1D;
  Make2D dMake2D;
};

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMMAKER_H
