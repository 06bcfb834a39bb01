// The tables hold the known entries of the chambers (the anchors below); the others follow
// a package model of them: each layer's variance is interpolated
// log-linearly between the known variances at the first and last layer of its package, and
// the covariance of two layers is r sqrt(v1 v2), with the correlation r of their two packages
// taken from the known entries of the first layer with the others (layers of one package:
// from the neighbouring pair at the package's ends).
#include <TRACKING/fitting/DFDCCovariance.h>

#include <array>
#include <cmath>

namespace {

constexpr int kLayers = 24;
constexpr int kLayersPerPackage = 6;
constexpr int kPackages = 4;

struct Entry {
  int a, b;
  double value;
};

/// The known entries of one table, among them the variances of every package's first and
/// last layer.
struct Anchors {
  std::array<Entry, 17> entries;
};

constexpr Anchors kChamberAnchors{{{{1, 1, 0.000585634},
                                    {1, 2, 0.000585637},
                                    {1, 6, 0.000577471},
                                    {1, 7, 0.000337295},
                                    {1, 12, 9.48379e-05},
                                    {1, 13, -0.000621933},
                                    {1, 18, -0.00122267},
                                    {1, 19, -0.002534},
                                    {1, 24, -0.00327564},
                                    {6, 6, 0.00091888},
                                    {7, 7, 0.00941613},
                                    {12, 12, 0.0149375},
                                    {13, 13, 0.0424831},
                                    {18, 18, 0.0680758},
                                    {19, 19, 0.103584},
                                    {23, 24, 0.0737714},
                                    {24, 24, 0.158888}}}};

constexpr Anchors kCathodeAnchors{{{{1, 1, 0.000259212},
                                    {1, 2, -1.48748e-06},
                                    {1, 6, -7.89397e-07},
                                    {1, 7, 2.85425e-05},
                                    {1, 12, 1.48368e-05},
                                    {1, 13, 5.5183e-05},
                                    {1, 18, 4.02736e-05},
                                    {1, 19, 8.80668e-05},
                                    {1, 24, 4.01294e-05},
                                    {6, 6, 0.000700908},
                                    {7, 7, 0.0119196},
                                    {12, 12, 0.0251355},
                                    {13, 13, 0.0746805},
                                    {18, 18, 0.0893095},
                                    {19, 19, 0.191898},
                                    {23, 24, -0.091654},
                                    {24, 24, 0.206504}}}};

using Table = std::array<std::array<double, kLayers + 1>, kLayers + 1>;

double Anchor(const Anchors& anchors, int a, int b) {
  for (const Entry& e : anchors.entries)
    if (e.a == a && e.b == b) return e.value;
  return std::nan("");
}

Table BuildTable(const Anchors& anchors) {
  Table t{};
  std::array<double, kLayers + 1> var{};
  for (int pkg = 0; pkg < kPackages; ++pkg) {
    const int first = pkg * kLayersPerPackage + 1;
    const int last = first + kLayersPerPackage - 1;
    const double v_first = Anchor(anchors, first, first);
    const double v_last = Anchor(anchors, last, last);
    for (int l = first; l <= last; ++l) {
      const double f = double(l - first) / (last - first);
      var[l] = v_first * std::pow(v_last / v_first, f);
    }
  }
  const auto package = [](int layer) { return (layer - 1) / kLayersPerPackage; };
  const auto correlation = [&](int a, int b) {
    return Anchor(anchors, a, b) / std::sqrt(var[a] * var[b]);
  };
  // Correlations between packages by their distance, from the first layer's row; within a
  // package from the neighbours at the first and last package's ends.
  const double r_across[kPackages] = {0.0, correlation(1, 7), correlation(1, 13),
                                      correlation(1, 19)};
  const double r_first = correlation(1, 2);
  const double r_last = correlation(23, 24);
  for (int a = 1; a <= kLayers; ++a) {
    for (int b = a; b <= kLayers; ++b) {
      double value = var[a];
      if (b != a) {
        const int pa = package(a);
        const int pb = package(b);
        const double r =
            pa == pb ? r_first + (r_last - r_first) * pa / (kPackages - 1.0) : r_across[pb - pa];
        value = r * std::sqrt(var[a] * var[b]);
      }
      const double known = Anchor(anchors, a, b);
      if (!std::isnan(known)) value = known;
      t[a][b] = value;
      t[b][a] = value;
    }
  }
  return t;
}

double Lookup(const Table& t, int layer1, int layer2) {
  if (layer2 < 1 || layer2 > kLayers || layer1 < 1) return 0.0;
  const int a = layer1 < layer2 ? layer1 : layer2;
  const int b = layer1 < layer2 ? layer2 : layer1;
  if (b > kLayers) return 0.0;
  return t[a][b];
}

}  // namespace

double GetFDCCovariance(int layer1, int layer2) {
  static const Table table = BuildTable(kChamberAnchors);
  return Lookup(table, layer1, layer2);
}

double GetFDCCathodeCovariance(int layer1, int layer2) {
  static const Table table = BuildTable(kCathodeAnchors);
  return Lookup(table, layer1, layer2);
}
