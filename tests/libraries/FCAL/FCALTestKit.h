// Fixtures of the forward-calorimeter tests: block pulses with their flash-ADC records, hits
// made by a shower profile of known energy and position, and the loop of the calorimeter's
// factories over the shared hit kit's source.
#ifndef TESTS_FCAL_FCALTESTKIT_H
#define TESTS_FCAL_FCALTESTKIT_H

#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DFCALDigiHit.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALHit.h>
#include <FCAL/FCAL_init.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fcal_test {

using hit_test::Calibration;
using hit_test::Loop;
using hit_test::Source;

/// The dump row of an object as "name=value " pairs.
inline std::string Dump(const mota::JObject& object) {
  mota::JObject::Row row;
  object.toStrings(row);
  std::string text;
  for (const auto& [name, value] : row)
    text += name + "=" + value + " ";
  return text;
}

/// A block pulse and the records the translation made it from.
struct Pulse {
  int row, column;
  uint32_t integral, time;
  uint32_t pedestal_sum = 400, n_integral = 30, n_pedestal = 4;
  uint32_t pedestal_record = 100, peak = 600;
  bool with_integral = true, with_pedestal = true;
};

inline void AddPulse(Source& source, const Pulse& pulse) {
  source.Add("DFCALDigiHit", [&source, pulse] {
    auto* digihit = new DFCALDigiHit;
    digihit->row = pulse.row;
    digihit->column = pulse.column;
    digihit->pulse_integral = pulse.integral;
    digihit->pulse_time = pulse.time;
    if (pulse.with_integral) {
      digihit->AddAssociatedObject(
          source.Keep<Df250PulseIntegral>(0, 0, 0, 0, 0, 0, pulse.integral, pulse.pedestal_sum,
                                          pulse.n_integral, pulse.n_pedestal));
    }
    if (pulse.with_pedestal) {
      digihit->AddAssociatedObject(
          source.Keep<Df250PulsePedestal>(0, 0, 0, 0, 0, pulse.pedestal_record, pulse.peak));
    }
    return digihit;
  });
}

/// Energy deposits of electromagnetic showers, summed block by block. A shower of energy E
/// centred at (x0, y0) on the face spreads as the transverse density
///   dE/dA = E [0.9 exp(-r / 1.2 cm) / (2 pi 1.2^2) + 0.1 exp(-r / 2.5 cm) / (2 pi 2.5^2)],
/// which holds 95 % of E within two Moliere radii of lead glass (7 cm),
/// integrated over each 4 cm block on a 10 x 10 grid of points and scaled so that the blocks
/// within 5 of the centre hold all of E.
class Deposits {
 public:
  void Shower(double E, double x0, double y0, float t = 10.0f) {
    const DFCALGeometry geometry;
    std::map<std::pair<int, int>, double> weights;
    double total = 0;
    const int row0 = geometry.row(static_cast<float>(y0));
    const int column0 = geometry.column(static_cast<float>(x0));
    for (int row = row0 - 5; row <= row0 + 5; ++row) {
      for (int column = column0 - 5; column <= column0 + 5; ++column) {
        if (!geometry.isBlockActive(row, column)) continue;
        const DVector2 centre = geometry.positionOnFace(row, column);
        double weight = 0;
        for (int i = 0; i < 10; ++i) {
          for (int j = 0; j < 10; ++j) {
            const double x = centre.X() - 2 + 0.4 * (i + 0.5);
            const double y = centre.Y() - 2 + 0.4 * (j + 0.5);
            const double r = std::hypot(x - x0, y - y0);
            weight += 0.9 * std::exp(-r / 1.2) / (1.2 * 1.2) + 0.1 * std::exp(-r / 2.5) / 6.25;
          }
        }
        weights[{row, column}] = weight;
        total += weight;
      }
    }
    for (const auto& [block, weight] : weights) {
      energy_[block] += E * weight / total;
      time_[block] = t;
    }
  }
  /// The summed deposits as calibrated hits, each block once, in row and column order.
  void Supply(Source& source) const {
    const DFCALGeometry geometry;
    for (const auto& [block, E] : energy_) {
      const DVector2 centre = geometry.positionOnFace(block.first, block.second);
      DFCALHit hit;
      hit.row = block.first;
      hit.column = block.second;
      hit.x = static_cast<float>(centre.X());
      hit.y = static_cast<float>(centre.Y());
      hit.E = static_cast<float>(E);
      hit.t = time_.at(block);
      source.Add("DFCALHit", [hit] { return new DFCALHit(hit); });
    }
  }

 private:
  std::map<std::pair<int, int>, double> energy_;
  std::map<std::pair<int, int>, float> time_;
};

/// One calibrated hit of a block, for clusters made of a few hand-placed hits.
inline void AddHit(Source& source, int row, int column, float E, float t = 10.0f) {
  const DFCALGeometry geometry;
  DFCALHit hit;
  hit.row = row;
  hit.column = column;
  hit.x = static_cast<float>(geometry.positionOnFace(row, column).X());
  hit.y = static_cast<float>(geometry.positionOnFace(row, column).Y());
  hit.E = E;
  hit.t = t;
  source.Add("DFCALHit", [hit] { return new DFCALHit(hit); });
}

}  // namespace fcal_test

#endif  // TESTS_FCAL_FCALTESTKIT_H
