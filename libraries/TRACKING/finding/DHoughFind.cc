#include <TRACKING/finding/DHoughFind.h>

#include <TH2D.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

/// A uniform distribution over one bin has the spread width / sqrt(12).
constexpr double kSqrt12 = 3.4641016151377544;

/// Steps and tolerances of the transform, in units of the smaller bin width.
constexpr double kSmallStepFraction = 0.001;
constexpr double kOnEdgeFraction = 1.0e-6;

/// FindBeta's answer when no edge qualifies.
constexpr double kNoEdge = 1.0e6;

int BinIndex(double position_in_bins) {
  const double bin = std::floor(position_in_bins);
  if (!(bin > -2147483648.0 && bin < 2147483647.0)) return -1;
  return static_cast<int>(bin);
}

}  // namespace

DHoughFind::DHoughFind() = default;

DHoughFind::DHoughFind(double x_min, double x_max, double y_min, double y_max, unsigned int nbinsx,
                       unsigned int nbinsy) {
  SetLimits(x_min, x_max, y_min, y_max, nbinsx, nbinsy);
}

DHoughFind::~DHoughFind() = default;

void DHoughFind::SetLimits(double x_min, double x_max, double y_min, double y_max,
                           unsigned int nbinsx, unsigned int nbinsy) {
  nbinsx = std::max(nbinsx, 2u);
  nbinsy = std::max(nbinsy, 2u);
  const unsigned long new_size = static_cast<unsigned long>(nbinsx) * nbinsy;
  if (!hist || static_cast<unsigned long>(Nbinsx) * Nbinsy != new_size)
    hist.reset(new double[new_size]);
  xmin = x_min;
  xmax = x_max;
  ymin = y_min;
  ymax = y_max;
  Nbinsx = nbinsx;
  Nbinsy = nbinsy;
  bin_widthx = (xmax - xmin) / static_cast<double>(Nbinsx - 1);
  bin_widthy = (ymax - ymin) / static_cast<double>(Nbinsy - 1);
  bin_size = std::min(bin_widthx, bin_widthy);
  ResetHist();
}

void DHoughFind::ResetHist() {
  std::fill(hist.get(), hist.get() + static_cast<size_t>(Nbinsx) * Nbinsy, 0.0);
  max_bin_content = 0.0;
  imax_binx = Nbinsx / 2;
  imax_biny = Nbinsy / 2;
}

void DHoughFind::AddPoints(const std::vector<DVector2>& new_points) {
  points.insert(points.end(), new_points.begin(), new_points.end());
}

DVector2 DHoughFind::Find() {
  return Find(points);
}

bool DHoughFind::OutsideLimits(int ix, int iy) const {
  return ix < 0 || ix >= static_cast<int>(Nbinsx) - 1 || iy < 0 ||
         iy >= static_cast<int>(Nbinsy) - 1;
}

// The centre of a circle through the origin and p lies on the bisector pos = p/2 + t g, with g
// the unit vector perpendicular to p. The walk enters the limit rectangle from its boundary and
// adds to every bin the length of bisector inside it.
DVector2 DHoughFind::Find(const std::vector<DVector2>& hit_points) {
  const double small_step = kSmallStepFraction * bin_size;
  const double max_step2 = bin_widthx * bin_widthx + bin_widthy * bin_widthy;
  const int max_steps = 2 * static_cast<int>(Nbinsx);
  for (const DVector2& p : hit_points) {
    if (p.Mod() == 0.0) continue;  // the origin has no bisector
    DVector2 g = DVector2(p.Y(), -p.X()) / p.Mod();
    DVector2 pos = 0.5 * p;
    pos += FindBeta(xmin, ymin, xmax - xmin, ymax - ymin, pos, g) * g;

    int ix, iy;
    FindIndexes(pos + small_step * g, ix, iy);
    if (OutsideLimits(ix, iy)) {
      g = -1.0 * g;
      FindIndexes(pos + small_step * g, ix, iy);
      if (OutsideLimits(ix, iy)) continue;
    }

    for (int i = 0; i < max_steps; ++i) {
      const double beta =
          FindBeta(xmin + ix * bin_widthx, ymin + iy * bin_widthy, bin_widthx, bin_widthy, pos, g);
      if (beta * beta > max_step2) break;
      if (ix < 0 || ix >= static_cast<int>(Nbinsx) || iy < 0 || iy >= static_cast<int>(Nbinsy))
        break;
      double& content = hist[ix + iy * Nbinsx];
      content += std::fabs(beta);
      if (content > max_bin_content) {
        max_bin_content = content;
        imax_binx = ix;
        imax_biny = iy;
      }
      pos += beta * g;
      FindIndexes(pos + small_step * g, ix, iy);
    }
  }
  return GetMaxBinLocation();
}

void DHoughFind::Fill(double x, double sigmax, double y, double sigmay) {
  int ixmin = static_cast<int>((x - xmin - 4.0 * sigmax) / bin_widthx - 0.5);
  int ixmax = static_cast<int>((x - xmin + 4.0 * sigmax) / bin_widthx + 0.5);
  int iymin = static_cast<int>((y - ymin - 4.0 * sigmay) / bin_widthy - 0.5);
  int iymax = static_cast<int>((y - ymin + 4.0 * sigmay) / bin_widthy + 0.5);
  ixmin = std::max(ixmin, 0);
  iymin = std::max(iymin, 0);
  ixmax = std::min(ixmax, static_cast<int>(Nbinsx));
  iymax = std::min(iymax, static_cast<int>(Nbinsy));
  for (int i = ixmin; i < ixmax; ++i) {
    const double kx = (x - (xmin + (i + 0.5) * bin_widthx)) / sigmax;
    for (int j = iymin; j < iymax; ++j) {
      const double ky = (y - (ymin + (j + 0.5) * bin_widthy)) / sigmay;
      hist[i + j * Nbinsx] += (std::exp(-kx * kx) / sigmax) * (std::exp(-ky * ky) / sigmay);
    }
  }
}

DVector2 DHoughFind::GetMaxBinLocation() const {
  return DVector2(xmin + (imax_binx + 0.5) * bin_widthx, ymin + (imax_biny + 0.5) * bin_widthy);
}

DVector2 DHoughFind::GetMaxBinLocation(const std::vector<const DHoughFind*>& houghs) {
  if (houghs.empty()) return DVector2(0.0, 0.0);
  const DHoughFind& first = *houghs.front();
  unsigned int best_i = 0, best_j = 0;
  double best_total = 0.0;
  for (unsigned int i = 0; i < first.Nbinsx; ++i) {
    for (unsigned int j = 0; j < first.Nbinsy; ++j) {
      double total = 0.0;
      for (const DHoughFind* hough : houghs)
        total += hough->hist[i + j * first.Nbinsx];
      if (total > best_total) {
        best_total = total;
        best_i = i;
        best_j = j;
      }
    }
  }
  return DVector2(first.xmin + (best_i + 0.5) * first.bin_widthx,
                  first.ymin + (best_j + 0.5) * first.bin_widthy);
}

double DHoughFind::GetSigmaX() const {
  return bin_widthx / kSqrt12;
}

double DHoughFind::GetSigmaY() const {
  return bin_widthy / kSqrt12;
}

void DHoughFind::Add(const DHoughFind* hough) {
  const bool same = Nbinsx == hough->Nbinsx && Nbinsy == hough->Nbinsy && xmin == hough->xmin &&
                    xmax == hough->xmax && ymin == hough->ymin && ymax == hough->ymax;
  if (!same) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "WARNING: trying to add 2 DHoughFind objects with different dimensions!"
              << std::endl;
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Nbinsx=" << Nbinsx << ":" << hough->Nbinsx << " Nbinsy=" << Nbinsy << ":"
              << hough->Nbinsy << " xmin=" << xmin << ":" << hough->xmin << " ymin=" << ymin << ":"
              << hough->ymin << " xmax=" << xmax << ":" << hough->xmax << " ymax=" << ymax << ":"
              << hough->ymax << std::endl;
    return;
  }
  const size_t n = static_cast<size_t>(Nbinsx) * Nbinsy;
  for (size_t i = 0; i < n; ++i)
    hist[i] += hough->hist[i];
}

// One character a bin: 15 * content / maximum as a hexadecimal digit, "." for empty bins.
void DHoughFind::PrintHist() const {
  const int padding = std::max(static_cast<int>(Nbinsx) - 10, 0);
  std::cout << xmin << std::string(padding, ' ') << xmax << std::endl;
  for (unsigned int j = 0; j < Nbinsy; ++j) {
    std::string row(Nbinsx, '.');
    for (unsigned int i = 0; i < Nbinsx; ++i) {
      const double scaled = std::floor(15.0 * hist[i + j * Nbinsx] / max_bin_content);
      if (!std::isfinite(scaled)) continue;
      char digits[32];
      std::snprintf(digits, sizeof digits, "%x",
                    static_cast<unsigned int>(static_cast<int>(scaled)));
      if (digits[0] != '0') row[i] = digits[0];
    }
    std::cout << row << " " << ymin + j * bin_widthy << std::endl;
  }
}

TH2D* DHoughFind::MakeIntoRootHist(std::string hname) const {
  auto* root_hist = new TH2D(hname.c_str(), "Copied from DHoughFind object", Nbinsx, xmin, xmax,
                             Nbinsy, ymin, ymax);
  for (unsigned int i = 0; i < Nbinsx; ++i) {
    for (unsigned int j = 0; j < Nbinsy; ++j)
      root_hist->SetBinContent(i + 1, j + 1, hist[i + j * Nbinsx]);
  }
  return root_hist;
}

// The four edges, counterclockwise from the lower one; of their crossings with the line the one
// nearest the rectangle's centre is the exit point.
double DHoughFind::FindBeta(double xlo, double ylo, double widthx, double widthy,
                            const DVector2& pos, const DVector2& step) {
  stepdir = step / step.Mod();
  a0.Set(xlo, ylo);
  xdir.Set(1.0, 0.0);
  ydir.Set(0.0, 1.0);

  double beta[4];
  start = a0;
  beta[0] = FindBeta(start, xdir, pos, stepdir);
  start.Set(xlo + widthx, ylo);
  beta[1] = FindBeta(start, ydir, pos, stepdir);
  start.Set(xlo + widthx, ylo + widthy);
  beta[2] = FindBeta(start, -1.0 * xdir, pos, stepdir);
  start.Set(xlo, ylo + widthy);
  beta[3] = FindBeta(start, -1.0 * ydir, pos, stepdir);

  const DVector2 centre(xlo + 0.5 * widthx, ylo + 0.5 * widthy);
  double best_distance = kNoEdge;
  double result = kNoEdge;
  for (const double b : beta) {
    if (std::fabs(b) < kOnEdgeFraction * bin_size) continue;
    const double d = (pos + b * stepdir - centre).Mod();
    if (d < best_distance) {
      best_distance = d;
      result = b;
    }
  }
  return result;
}

// c + beta d = a + alpha b; dotting with (d - k b), k = b.d, removes alpha for unit b and d.
double DHoughFind::FindBeta(const DVector2& a, const DVector2& b, const DVector2& c,
                            const DVector2& d) const {
  const double k = b * d;
  return ((a - c) * (d - k * b)) / (1.0 - k * k);
}

// A position that is not finite or lies beyond the range of int maps to index -1, outside every
// histogram.
void DHoughFind::FindIndexes(const DVector2& pos, int& ix, int& iy) const {
  ix = BinIndex((pos.X() - xmin) / bin_widthx);
  iy = BinIndex((pos.Y() - ymin) / bin_widthy);
}
