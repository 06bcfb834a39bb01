// DHoughFind: a two-dimensional histogram of circle centres for circles through the beam line.
//
// Every circle through the origin and a point p has its centre on the perpendicular bisector of
// the segment from the origin to p. Each point votes along its bisector, every crossed bin
// receiving the length of the bisector inside it; the bin where most bisectors meet holds the
// likeliest centre. A finder calls `SetLimits` (which clears the bins), adds its points, `Find`s,
// and refines with `SetLimits` on a smaller window round the maximum and `Find` again.
//
// Bin widths divide the span by Nbins - 1: the limits cover columns 0 to Nbinsx - 2 exactly and
// the last column (row) lies beyond xmax (ymax). Bin (i, j) is element i + j * Nbinsx.
//
// What a caller may rely on: `Find` adds to the bins and keeps the maximum found so far; points
// persist across `SetLimits`; `SetLimits` reallocates only when the total bin count changes. The
// default constructor leaves the limits unset: call `SetLimits` before anything that reads them.
// Fewer than 2 bins along an axis are raised to 2.
#ifndef TRACKING_FINDING_DHOUGHFIND_H
#define TRACKING_FINDING_DHOUGHFIND_H

#include <DVector2.h>
#include <MOTA/JObject.h>

#include <memory>
#include <string>
#include <vector>

class TH2D;

class DHoughFind : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DHoughFind)

  DHoughFind();
  DHoughFind(double xmin, double xmax, double ymin, double ymax, unsigned int Nbinsx,
             unsigned int Nbinsy);
  ~DHoughFind() override;

  void SetLimits(double xmin, double xmax, double ymin, double ymax, unsigned int Nbinsx,
                 unsigned int Nbinsy);
  void ResetHist();
  void AddPoint(const DVector2& point) { points.push_back(point); }
  void AddPoint(const double& x, const double& y) { points.emplace_back(x, y); }
  void AddPoints(const std::vector<DVector2>& new_points);
  void ClearPoints() { points.clear(); }

  DVector2 Find();
  DVector2 Find(const std::vector<DVector2>& points);
  /// Adds a Gaussian spot, exp(-kx^2)/sigmax * exp(-ky^2)/sigmay; the maximum is not updated.
  void Fill(double x, double sigmax, double y, double sigmay);

  DVector2 GetMaxBinLocation() const;
  /// Centre of the maximum of the bin-by-bin sum; (0, 0) for an empty list.
  static DVector2 GetMaxBinLocation(const std::vector<const DHoughFind*>& houghs);
  double GetMaxBinContent() const { return max_bin_content; }
  double GetSigmaX() const;
  double GetSigmaY() const;

  /// Adds another histogram of the same dimensions bin by bin; the maximum is not updated.
  void Add(const DHoughFind* hough);
  void PrintHist() const;
  /// A new ROOT histogram holding a copy of the bins; the caller owns it.
  TH2D* MakeIntoRootHist(std::string hname) const;

  /// Signed step from pos along step to the edge crossing of the rectangle nearest its centre,
  /// leaving out an edge the line starts on; 1e6 when none qualifies.
  double FindBeta(double xlo, double ylo, double widthx, double widthy, const DVector2& pos,
                  const DVector2& step);
  /// beta with c + beta d on the line a + alpha b, for unit b and d.
  double FindBeta(const DVector2& a, const DVector2& b, const DVector2& c, const DVector2& d) const;
  void FindIndexes(const DVector2& pos, int& ix, int& iy) const;

 private:
  bool OutsideLimits(int ix, int iy) const;

  std::vector<DVector2> points;
  double xmin = 0.0, xmax = 0.0;
  double ymin = 0.0, ymax = 0.0;
  unsigned int Nbinsx = 0, Nbinsy = 0;
  double bin_widthx = 0.0, bin_widthy = 0.0;
  double bin_size = 0.0;
  unsigned int imax_binx = 0, imax_biny = 0;
  double max_bin_content = 0.0;
  std::unique_ptr<double[]> hist;

  DVector2 a0, xdir, ydir, stepdir, start;
};

#endif  // TRACKING_FINDING_DHOUGHFIND_H
