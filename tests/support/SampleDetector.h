// SampleDetector: the sample generator's own transport and detector response.
//
// It is the judge of the reconstruction, so it shares none of its propagation, drift or fit
// code: charged particles are integrated through the solenoid map with a fourth-order
// Runge-Kutta step of their own, losing energy by the Bethe formula and scattering by
// Highland's width of the path crossed so far (each step adding its share of the width of the
// whole path from the particle's origin), in the description's material, as its material maps
// give it (both switchable). Each step runs in one matter, ending where the maps' matter
// changes, and its loss is integrated over it by the midpoint rule, in steps short enough
// that a particle loses at most 5% of its kinetic energy in one;
// neutral particles fly straight.
// The wires come from the detector description (DGeometry), so hits carry the numbering the
// reconstruction expects. Responses, in the record's units (GeV, cm, ns; the straws' and
// strips' charges in the units of the chambers' readout, which the reconstruction turns back
// into GeV):
//
//   straws:  t = t_track + 1131 d^2 + 140.7 d^4 (d in cm), d smeared by the resolution of the
//            chamber's calibration, 1.2/(t + 1) + 0.013 cm (t in ns; below 40 ns its tangent
//            there): 420 um at 40 ns, 150 um at 500 ns
//   forward wires: t = t_track + 1279 d^2 - 1158 d^4, d smeared by the resolution of the
//            chambers' calibration (about 50 um at 30-70 ns, 100 um at 100 ns, growing to the
//            cell's edge); the avalanche at the track's closest approach, turned along the
//            wire by the Lorentz angle (tan = 0.087 Bz / T), its place smeared by 200 um and
//            shared over the cathode strips
//   calorimeters, counters and tagger: energies and times smeared by the resolutions below;
//            charged hadrons and muons go on through the barrel's modules, each cell seeing
//            the Bethe loss of their path in it (they stop there when slow enough); the
//            barrel's cells also as flash-ADC and TDC counts at both ends, the light
//            attenuated and delayed along the fibres; the start counter read at the paddle's
//            upstream end, its light attenuated and delayed along the paddle; the
//            time-of-flight bars at both ends (the short ones beside the beam hole at their
//            outer end), numbered as the reconstruction's points read them: plane 0 the
//            vertical bars, plane 1 the horizontal ones, end 0 the north end at +y or +x
//
// with each sample's charge in the straws and forward planes varied by the avalanche's gain
// (Gaussian, 30% about 1), and noise hits on random straws and wires, which have no truth hit.
#ifndef TESTS_SUPPORT_SAMPLEDETECTOR_H
#define TESTS_SUPPORT_SAMPLEDETECTOR_H

#include "SampleEvent.h"

#include <DVector3.h>

#include <memory>
#include <vector>

class DGeometry;
class DMagneticFieldMap;

namespace sample {

/// What energy loss and scattering need of matter: rho Z/A (g/cm^3), the mean excitation I
/// (GeV) and the radiation length X0 (cm). The transport takes it at each step from the
/// description's material maps; the counters' and chambers' deposits from their own material.
struct Matter {
  double rho_z_over_a;
  double excitation;
  double radiation_length;
};
/// A material of a deposit: density (g/cm^3), Z/A, mean excitation (GeV), X0 (cm).
struct Material {
  double density;
  double z_over_a;
  double excitation;
  double radiation_length;
  constexpr operator Matter() const { return {density * z_over_a, excitation, radiation_length}; }
};
/// The counters' polyvinyltoluene.
constexpr Material kScintillator{1.032, 0.53768, 64.7e-9, 42.54};
/// The straws' readout charge unit: the reconstruction turns a charge q into a deposit
/// dE = q x 2.95e-8 / 16.022 GeV.
constexpr double kStrawEnergyPerCharge = 2.95e-8 / 16.022;  ///< GeV
/// The gas alone, whose ionisation the wires collect: Ar/CO2 50/50 in the straws and 40/60 in
/// the forward chambers, at 20 C and 1 atm; I from ln I = sum w_i (Z/A)_i ln I_i / (Z/A).
constexpr Material kStrawGas{0.001752, 0.4765, 121.3e-9, 14700.0};
constexpr Material kForwardGas{0.001770, 0.4814, 112.4e-9, 15500.0};

/// Mean energy loss, GeV per cm, of a particle of beta gamma in `m`, by the Bethe formula
/// without the density correction (in a gas it sets in only above beta gamma 50).
double BetheLoss(const Matter& m, double beta_gamma);

/// One tagger channel: its number and its band of photon energy over the endpoint energy.
struct TaggerBand {
  int channel;
  double x_low, x_high;
};

/// The barrel's readout constants of the run, which turn a channel's energy (GeV) and time (ns)
/// into the counts that the reconstruction's calibration turns back:
///   E = gain x integral,  t = pulse_time x adc_time_scale - adc_offset + adc_base,
///   t = tdc_count x tdc_time_scale - tdc_offset + tdc_base.
/// Per-channel lists run over module, layer, sector and end (upstream first); empty lists
/// stand for a gain of 1e-4 GeV and offsets of 0 in every channel.
struct BarrelReadout {
  double adc_time_scale = 0.0625;     ///< ns per count
  double tdc_time_scale = 0.058;      ///< ns per count
  double adc_base = 0, tdc_base = 0;  ///< ns
  std::vector<double> gains;          ///< GeV per integral count, 1536 channels (4 layers)
  std::vector<double> adc_offsets;    ///< ns, 1536 channels
  std::vector<double> tdc_offsets;    ///< ns, 1152 channels (layers 1-3)
  /// Light attenuation length in the fibres, cm, 768 cells over module, layer and sector; the
  /// ends see E exp(-(L/2 +- zLocal) / attenuation). Empty: 520 cm in every cell.
  std::vector<double> attenuation;
};

/// The time-of-flight bars' light transport and timing of the run, as the reconstruction's
/// calibration gives it: t_end = t + d / v and E_end = E exp(-d / attenuation), d the distance
/// to the end, t_end smeared by the end's resolution.
struct TofReadout {
  std::vector<double> speeds;  ///< cm/ns, plane 0 bars 1-44, then plane 1; empty: 15 each
  double attenuation = 400.0;  ///< cm
  /// Gaussian spread of each end's time, ns, at 88 plane + 44 end + bar - 1; empty: 0.1 each.
  std::vector<double> time_resolutions;
};

struct DetectorOptions {
  bool energy_loss = true;
  bool scattering = true;
  double cdc_noise = 5.0;  ///< mean number of noise hits in the straws per event
  double fdc_noise = 5.0;  ///< the same on the forward wires
  /// cm, Gaussian width of a straw's drift distance; negative: the chamber's calibrated resolution
  /// at the hit's drift time; 0: exact.
  double straw_resolution = -1;
  double rf_period = 4.008016;  ///< ns
  double endpoint = 12.0;       ///< electron beam energy, GeV
  /// The tagger's bands, from the calibration; without them equal bands are laid out.
  std::vector<TaggerBand> microscope, hodoscope;
  BarrelReadout barrel;
  TofReadout tof;
};

/// Highland's width of multiple scattering in one plane after X radiation lengths, squared and
/// times (beta c p)^2, GeV^2, in its current form, which holds within a few percent for
/// 1e-3 < X < 100:
///   F(X, beta) = (13.6 MeV)^2 X (1 + 0.038 ln(X / beta^2))^2.
double HighlandWidthSquared(double X, double beta);

/// X/X0 of the straight line of `length` cm from `start` along the unit vector `u`, through the
/// description's material maps, sampled every `step` cm.
double RadiationLengths(const DGeometry& geometry, const DVector3& start, const DVector3& u,
                        double length, double step);

/// The straws' drift-distance resolution, cm, at drift time t in ns (see the top of this file).
double StrawResolution(double t);
/// The straws' drift time, ns, for a distance d in cm from the wire.
double StrawDriftTime(double d);

class SampleDetector {
 public:
  /// Reads the wires, planes and detector positions of `geometry`, and takes its material maps
  /// for the transport; both must outlive the detector. Throws std::runtime_error naming the
  /// part of the description that could not be read.
  SampleDetector(const DGeometry& geometry, const DMagneticFieldMap& field,
                 const DetectorOptions& options);
  ~SampleDetector();

  /// Draws the vertex and bunch, transports every thrown particle of `event` (those that decay
  /// at the vertex excepted) and fills its hits and truth.
  void Simulate(Random& random, SampleEvent& event) const;

 private:
  struct Layout;
  struct Track;
  class Transport;

  std::unique_ptr<Layout> layout_;
  const DGeometry& geometry_;
  const DMagneticFieldMap& field_;
  DetectorOptions options_;
};

}  // namespace sample

#endif
