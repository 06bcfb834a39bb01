#include "DBCALResolution.h"

#include <DCalorimeterResolution.h>

#include <algorithm>
#include <cmath>

namespace bcal {

namespace {

constexpr DCalorimeterResolution kBarrel{0.054, 0.023};

}  // namespace

double EnergyError(double E) {
  return kBarrel.EnergyError(E);
}

double CellEnergyError(double E) {
  return kBarrel.stochastic * std::sqrt(std::max(E, 0.0));
}

}  // namespace bcal
