#include "DFCALResolution.h"

#include <DCalorimeterResolution.h>
#include <FCAL/DFCALGeometry.h>

#include <algorithm>
#include <cmath>

namespace fcal {

namespace {

constexpr DCalorimeterResolution kForward{0.062, 0.047};
constexpr double kBlockTimeResolution = 0.3;  ///< ns

}  // namespace

double EnergyError(double E) {
  return kForward.EnergyError(E);
}

double TimeError(double) {
  return kBlockTimeResolution;
}

double CentroidError(double rms, double E) {
  if (!(rms > 0)) return DFCALGeometry::blockSize() / std::sqrt(12.0);
  const double energy = std::max(E, DCalorimeterResolution::kLeastEnergy);
  return kForward.stochastic * rms / std::sqrt(energy);
}

}  // namespace fcal
