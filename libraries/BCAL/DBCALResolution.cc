#include "DBCALResolution.h"

#include <DCalorimeterResolution.h>

namespace bcal {

namespace {

constexpr DCalorimeterResolution kBarrel{0.054, 0.023};

}  // namespace

double EnergyError(double E) {
  return kBarrel.EnergyError(E);
}

}  // namespace bcal
