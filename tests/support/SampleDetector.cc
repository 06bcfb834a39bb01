#include "SampleDetector.h"

#include <DCDCWire.h>
#include <DFDCCathode.h>
#include <DFDCWire.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace sample {

double HighlandWidthSquared(double X, double beta) {
  constexpr double kHighlandScale = 0.0136;  // GeV
  constexpr double kHighlandLog = 0.038;
  if (!(X > 0) || !(beta > 0)) return 0.0;
  const double log_term = 1.0 + kHighlandLog * std::log(X / (beta * beta));
  return kHighlandScale * kHighlandScale * X * log_term * log_term;
}

double RadiationLengths(const DGeometry& geometry, const DVector3& start, const DVector3& u,
                        double length, double step) {
  double X = 0;
  for (double s = 0.5 * step; s < length; s += step) {
    double K, rho_Z_over_A, LnI, X0 = 0;
    if (geometry.FindMatALT1(start + s * u, u, K, rho_Z_over_A, LnI, X0) == NOERROR && X0 > 0)
      X += step / X0;
  }
  return X;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kC = 29.9792458;  ///< speed of light, cm/ns
/// Curvature constant: dp/ds = kKappa q (p/|p|) x B, GeV/c per cm per tesla.
constexpr double kKappa = k_pt_per_tesla_cm;

// Transport.
constexpr double kStepInChambers = 0.25;  ///< cm, inside the solenoid
constexpr double kStepOutside = 2.0;      ///< cm, beyond it
/// cm a step runs on past the end of its matter, so that the next one starts in the matter
/// beyond: far below any layer's thickness, far above the rounding of the boundary's distance.
constexpr double kPastMatterEnd = 1e-4;
/// Largest share of its kinetic energy T that a particle loses in one step. Where it slows fast
/// (dT/dx ~ 1/T) the midpoint rule's loss over a step that takes a share f of T is off by
/// about f^3/4 of T, so a particle that stops runs its range to 1e-3 of it.
constexpr double kMaxLossShare = 0.05;
constexpr double kSolenoidRadius = 92.0, kSolenoidZMax = 430.0;
constexpr double kWorldRadius = 200.0, kWorldZMin = -50.0;
/// Kinetic energy (GeV) below which a particle stops: the range a proton of 1 MeV has left,
/// about a millimetre of the chamber's gas and straws, falls far below a straw's size (at
/// 10 MeV it runs on 4 to 6 cm, past two or three more rings).
constexpr double kMinKineticEnergy = 0.001;
constexpr double kMaxPath = 3000.0;       ///< cm
constexpr double kMaxFlightTime = 300.0;  ///< ns

// Target: liquid-hydrogen cell (radius, cm) and the beam spot (cm).
constexpr double kBeamSpotSigma = 0.1;

// Straws.
constexpr double kStrawRadius = 0.776;  ///< cm
/// The straws' drift-distance resolution as the chamber's calibration gives it,
/// sigma = kStrawResolution1 / (t + 1) + kStrawResolution2 cm at drift time t ns, from 40 ns on
/// (420 um there, 150 um at 500 ns); nearer the wire, where that curve grows without bound, its
/// tangent at 40 ns (about 700 um at the wire).
constexpr double kStrawResolution1 = 1.2, kStrawResolution2 = 0.013;
/// Relative spread of a sample's charge, the avalanche's gain from sample to sample, in the
/// straws and the forward planes alike; a sample keeps at least kGainFloor of its charge.
constexpr double kGainSpread = 0.3, kGainFloor = 0.1;

// Forward chambers.
constexpr double kFdcHalfCell = 0.5;       ///< cm
constexpr double kFdcActiveRadius = 48.5;  ///< cm
constexpr double kFdcBeamHole = 3.5;       ///< cm
constexpr double kFdcAlongWire = 0.02;     ///< place along the wire, cm
/// Lorentz angle of the forward chambers' Ar/CO2 40/60: tan(theta_L) per tesla along the
/// drift's normal, about 10 degrees in 2 T.
constexpr double kFdcLorentzPerTesla = 0.087;
constexpr double kFdcGasGap = 1.0;            ///< cm of gas per plane
constexpr double kCathodeFraction = 0.5;      ///< charge induced on each cathode plane
constexpr double kCathodeMinFraction = 0.01;  ///< strips below this share are not read
constexpr int kFdcWires = 96, kFdcStrips = 192;
constexpr double kStripPitch = 0.5007, kFirstStripU = -47.81685;
/// The strips' readout: the reconstruction fits a plane's three strips about a peak with
/// N_i = (A/4) [tanh(k (d_i + 0.4)) - tanh(k (d_i - 0.4))], d_i = 2 (x0 - X_i) in cm, and takes
/// the deposit dE = 2.3561353139433276e-9 GeV x A, A averaged over the two planes. Each term
/// integrates to 1.6 over d, which advances by twice the pitch from strip to strip, so a plane's
/// strips hold a charge A x 1.6 / (4 x 2 x pitch) in all.
constexpr double kStripEnergyPerAmplitude = 2.3561353139433276e-9;  ///< GeV
constexpr double kPlaneChargePerAmplitude = 1.6 / (8.0 * kStripPitch);
/// The avalanche induces its charge across a cathode plane with the profile that model
/// describes, rho(x) = (a/2) sech^2(a x) of unit integral, a = pi / (sqrt(12) x 0.3 cm) for an
/// rms of 0.3 cm: the model's term for a strip is twice the integral of rho over the strip's
/// centre +- 0.2 cm (d +- 0.4). A strip's share of the plane's charge is that integral times
/// pitch / 0.4 cm, so that the shares add up to 1 and the three-strip fit gives the deposit back.
constexpr double kCathodeProfileSlope = 3.14159265358979323846 / (3.4641016151377544 * 0.3);
constexpr double kStripHalfWidth = 0.2;  ///< cm

// Start counter: scintillator thickness (cm), time resolution (ns).
constexpr double kScThickness = 0.3, kScTimeResolution = 0.3;
/// Light in a paddle on its way to the upstream end: speed (cm/ns), attenuation length (cm).
constexpr double kScLightSpeed = 16.0, kScAttenuation = 200.0;

// Barrel calorimeter: inner radius and active z range (cm), readout, resolutions.
constexpr double kBcalInner = 64.2485;
constexpr double kBcalZMin = 17.0, kBcalZMax = 407.0;
constexpr double kBcalFibreCentre = 0.5 * (kBcalZMin + kBcalZMax);
constexpr double kBcalHalfFibre = 0.5 * (kBcalZMax - kBcalZMin);
constexpr int kBcalModules = 48, kBcalSectors = 4, kBcalLayers = 4;
/// Light attenuation length in the fibres without an attenuation table, cm.
constexpr double kBcalNominalAttenuation = 520.0;
constexpr double kBcalLightSpeed = 16.75;  ///< cm/ns
constexpr double kBcalStochastic = 0.054, kBcalConstant = 0.023;
/// Each end resolves the time of a cell's light to sigma = a / sqrt(E / GeV), E the cell's
/// deposit, by its photoelectrons' statistics; a place along the module from the two ends'
/// difference then has sigma_z = v sigma / sqrt(2) = 1.1 cm / sqrt(E / GeV).
constexpr double kBcalTimeStochastic = 0.0929;  ///< ns
constexpr double kBcalLeastLight = 1e-4;        ///< GeV, below which a cell's time is as bad
/// The modules' lead, scintillating fibres and epoxy (mass fractions 0.8619, 0.1036, 0.0345 of
/// the description's "leadScint"): Z/A and ln I = sum w_i (Z/A)_i ln I_i / (Z/A) of lead
/// (823 eV), polystyrene (64.7 eV) and epoxy (70 eV). A charged hadron or muon loses energy
/// here by the Bethe formula and is seen with the energy it lost, on the scale of the showers.
constexpr Material kBarrelMatter{4.87, 0.4151, 525.0e-9, 1.45};
/// Radial edges of the four readout layers, cm: a shower leaves each layer's share of its
/// energy where its line crosses the layer's middle.
constexpr double kBcalLayerEdges[kBcalLayers + 1] = {64.3, 66.3, 70.3, 76.3, 86.17};
/// Lead and scintillating fibres: radiation length (cm), critical energy (GeV) and the slope b
/// of the longitudinal profile dE/dt = E b (bt)^(a-1) e^(-bt) / Gamma(a), t in radiation
/// lengths, whose maximum t_max = (a - 1) / b = ln(E / Ec) + C lies at C = +0.5 for photons and
/// -0.5 for electrons.
constexpr double kBcalRadiationLength = 1.45, kBcalCriticalEnergy = 0.011, kBcalProfileSlope = 0.5;
constexpr int kBcalTdcLayers = 3;          ///< the outer layer has no TDC
constexpr double kBcalNominalGain = 1e-4;  ///< GeV per integral count without a gain table

// Time-of-flight wall: bar rows across a plane from its negative side, cm. The hit numbering
// has plane 0 for the vertical bars (across x, along y) and plane 1 for the horizontal ones
// (across y, along x); end 0 is the north end, at positive y or x.
struct TofRow {
  double width;
  int count;
};
constexpr TofRow kTofRows[] = {{6.0, 19}, {3.0, 2}, {6.0, 2}, {3.0, 2}, {6.0, 19}};
constexpr int kTofBarsPerPlane = 44;
constexpr int kTofVerticalPlane = 0, kTofHorizontalPlane = 1;
constexpr double kTofHalfSize = 126.0;
/// Rows of two short bars, one on each side of the 12 x 12 beam hole, each read out at its
/// outer end.
constexpr int kTofFirstShortBar = 22, kTofLastShortBar = 23;
constexpr double kTofBeamHoleHalfWidth = kTofHalfSize - 120.0;  ///< long minus short bar, cm
constexpr double kTofThickness = 2.54;
constexpr double kTofNominalLightSpeed = 15.0;     ///< cm/ns, without a speed table
constexpr double kTofNominalTimeResolution = 0.1;  ///< ns, without a resolution table

// Forward calorimeter: 59 x 59 blocks, active inside a circle, with a 3 x 3 beam hole.
constexpr int kFcalBlocks = 59;
constexpr double kFcalBlockSize = 4.0, kFcalRadius = 120.0;
constexpr int kFcalBeamHoleHalf = 1;
constexpr double kFcalShowerWidth = 2.0;  ///< cm
constexpr double kFcalStochastic = 0.062, kFcalConstant = 0.047, kFcalThreshold = 0.005;
constexpr double kFcalTimeResolution = 0.3, kFcalMip = 0.2;
/// Length of the blocks, cm, and the speed of their light towards the phototubes at the back
/// end, cm/ns.
constexpr double kFcalBlockLength = 45.0, kFcalLightSpeed = 15.0;
/// Lead glass: radiation length (cm) and critical energy (GeV). A shower's energy centroid lies
/// on the particle's line at the depth of its maximum, t_max = X0 [ln(E / Ec) + C], C = +0.5 for
/// photons and -0.5 for electrons.
constexpr double kFcalRadiationLength = 3.1, kFcalCriticalEnergy = 0.0155;

// Tagger: the ranges of photon energy over endpoint of the equal bands laid out without tables.
constexpr double kMicroLow = 0.68, kMicroHigh = 0.775;
constexpr int kMicroColumns = 102;
constexpr double kHodoLow = 0.25, kHodoHigh = 0.97;
constexpr int kHodoCounters = 274;
constexpr double kTaggerTimeResolution = 0.2, kTaggerAdcTimeResolution = 0.5;
/// The energy a tagged electron leaves in a channel's scintillator, GeV: a microscope fibre's
/// 0.3 MeV, and in a hodoscope counter dE/dx = 2.02 MeV/cm (a minimum-ionising particle in
/// plastic scintillator of 1.032 g/cm^3) over the counter's 2 cm.
constexpr double kMicroscopeDeposit = 0.0003, kHodoscopeDeposit = 2.02e-3 * 2.0;
/// The light read from that energy, as the reconstruction's truth hits count it: pixels of the
/// microscope's photon counters and photo-electrons of the hodoscope's phototubes, per GeV.
constexpr double kMicroscopePixelsPerGeV = 1e5, kHodoscopePhotoElectronsPerGeV = 5e5;

// Noise times, ns.
constexpr double kNoiseTimeMin = -200.0, kNoiseTimeMax = 1000.0;

/// Where no material map answers: nothing to lose energy in or scatter on.
constexpr Matter kVacuum{0.0, 1.0e-8, 1.0e30};

double Gauss(Random& random, double sigma) {
  return sigma > 0 ? std::normal_distribution<double>(0.0, sigma)(random) : 0.0;
}
double Uniform(Random& random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(random);
}
int Poisson(Random& random, double mean) {
  return mean > 0 ? std::poisson_distribution<int>(mean)(random) : 0;
}

constexpr double Sq(double x) {
  return x * x;
}

}  // namespace

double StrawResolution(double t) {
  constexpr double kKnee = 40.0;
  if (t >= kKnee) return kStrawResolution1 / (t + 1.0) + kStrawResolution2;
  return kStrawResolution1 / (kKnee + 1.0) + kStrawResolution2 -
         kStrawResolution1 * (t - kKnee) / ((kKnee + 1.0) * (kKnee + 1.0));
}

double StrawDriftTime(double d) {
  return 1131.0 * d * d + 140.7 * d * d * d * d;
}

namespace {

/// Forward-wire drift time, ns, for a distance d in cm (rising up to 0.74 cm).
double WireDriftTime(double d) {
  return 1279.0 * d * d - 1158.0 * d * d * d * d;
}

/// Forward wires' drift-distance resolution, cm, at drift time t in ns, as the chambers'
/// calibration states it: 1.1 sigma with sigma = 0.008993/(t + 0.001) + 0.006051 - 1.118e-5 t -
/// 1.658e-6 t^2 + 2.036e-8 t^3, t from 1 ns on. About 50 um at 30-70 ns, 100 um at 100 ns,
/// 0.7 mm at 175 ns (0.4 cm from the wire).
double WireResolution(double t) {
  t = std::max(t, 1.0);
  return 1.1 * (0.008993 / (t + 0.001) + 0.006051 - 1.118e-5 * t - 1.658e-6 * t * t +
                2.036e-8 * t * t * t);
}

double Azimuth(double x, double y) {
  const double phi = std::atan2(y, x);
  return phi < 0 ? phi + 2.0 * kPi : phi;
}

/// The regularised lower incomplete gamma function P(a, x) = gamma(a, x) / Gamma(a), by its
/// series x^a e^-x / Gamma(a + 1) sum_n x^n / ((a + 1) ... (a + n)).
double LowerGammaFraction(double a, double x) {
  if (x <= 0) return 0.0;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n < 500 && term > 1e-12 * sum; ++n) {
    term *= x / (a + n);
    sum += term;
  }
  return std::min(1.0, std::exp(a * std::log(x) - x - std::lgamma(a + 1.0)) * sum);
}

/// Closest approach of segment a->b to the line through o along unit u: the distance, and the
/// segment's parameter f in [0, 1] at the closest point.
double SegmentToLine(const double a[3], const double b[3], const double o[3], const double u[3],
                     double& f) {
  double d[3], w[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = b[i] - a[i];
    w[i] = a[i] - o[i];
  }
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double du = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
  const double wu = w[0] * u[0] + w[1] * u[1] + w[2] * u[2];
  const double wd = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
  const double denominator = dd - du * du;
  f = denominator > 1e-12 ? (du * wu - wd) / denominator : 0.0;
  f = std::clamp(f, 0.0, 1.0);
  double r2 = 0;
  const double along = (wu + f * du);
  for (int i = 0; i < 3; ++i) {
    const double c = w[i] + f * d[i] - along * u[i];
    r2 += c * c;
  }
  return std::sqrt(r2);
}

}  // namespace

// dE/dx = K rho (Z/A) / beta^2 [ ln(2 m_e beta^2 gamma^2 / I) - beta^2 ],  K = 0.307075 MeV
// cm^2/g; never negative.
double BetheLoss(const Matter& m, double beta_gamma) {
  constexpr double K = 0.307075e-3, electron_mass = 0.51099895e-3;
  if (!(m.rho_z_over_a > 0)) return 0.0;
  const double bg2 = beta_gamma * beta_gamma;
  const double beta2 = bg2 / (1.0 + bg2);
  const double log_term = std::log(2.0 * electron_mass * bg2 / m.excitation);
  return std::max(0.0, K * m.rho_z_over_a / beta2 * (log_term - beta2));
}

/// Where the detector elements are, read once from the description.
struct SampleDetector::Layout {
  struct Straw {
    int ring, straw;
    double origin[3], dir[3], half_length;
  };
  struct Ring {
    std::vector<Straw> straws;
    double radius;     ///< of the wire midpoints
    double phi_first;  ///< azimuth of straw 1's midpoint
    double tan_stereo;
  };
  struct WirePlane {
    int layer;  ///< 1-24
    double z;
    double wire_dir[2], wire_across[2];  ///< along and across the wires
    double strip_across[2][2];           ///< across the strips of planes 1 and 3
    double strip_z[2];
  };
  std::vector<Ring> rings;
  double cdc_z_min = 1e9, cdc_z_max = -1e9, cdc_r_min = 1e9, cdc_r_max = 0;
  std::vector<WirePlane> planes;
  double target_z = 65.0, target_length = 30.0;
  double sc_radius = 7.8, sc_z_min = 38.0, sc_z_max = 90.0;
  /// The paddles' inner face in (r, z), cm: the straight section, then the nose that bends
  /// towards the beam.
  std::vector<std::pair<double, double>> sc_profile;
  std::vector<double> sc_phi;        ///< azimuth of each sector's face
  double tof_z[2] = {606.0, 609.0};  ///< of hit planes 0 (vertical bars) and 1
  double fcal_z = 624.9;
  double bcal_phi0 = 0.0;  ///< azimuth of module 1's centre, radians
  std::vector<TaggerBand> microscope, hodoscope;
};

SampleDetector::SampleDetector(const DGeometry& geometry, const DMagneticFieldMap& field,
                               const DetectorOptions& options)
    : layout_(std::make_unique<Layout>()), geometry_(geometry), field_(field), options_(options) {
  if (geometry.GetMaterialMapVector().empty()) {
    throw std::runtime_error("the material maps of the detector description cannot be read");
  }
  Layout& L = *layout_;
  geometry.GetTargetZ(L.target_z);
  double length = 0;
  if (geometry.GetTargetLength(length) && length > 0) L.target_length = length;

  std::vector<std::vector<DCDCWire*>> rings;
  if (!geometry.GetCDCWires(rings) || rings.empty()) {
    throw std::runtime_error("the central-chamber straws cannot be read from the description");
  }
  for (const auto& ring_wires : rings) {
    Layout::Ring ring;
    for (const DCDCWire* w : ring_wires) {
      Layout::Straw s{w->ring,
                      w->straw,
                      {w->origin.X(), w->origin.Y(), w->origin.Z()},
                      {w->udir.X(), w->udir.Y(), w->udir.Z()},
                      0.5 * w->L};
      ring.straws.push_back(s);
      L.cdc_z_min = std::min(L.cdc_z_min, s.origin[2] - s.half_length * s.dir[2]);
      L.cdc_z_max = std::max(L.cdc_z_max, s.origin[2] + s.half_length * s.dir[2]);
      delete w;
    }
    const Layout::Straw& first = ring.straws.front();
    ring.radius = std::hypot(first.origin[0], first.origin[1]);
    ring.phi_first = Azimuth(first.origin[0], first.origin[1]);
    ring.tan_stereo = std::hypot(first.dir[0], first.dir[1]) / first.dir[2];
    L.cdc_r_min = std::min(L.cdc_r_min, ring.radius - 1.0);
    L.cdc_r_max = std::max(L.cdc_r_max, ring.radius + 1.0);
    L.rings.push_back(std::move(ring));
  }

  std::vector<std::vector<DFDCWire*>> wires;
  std::vector<std::vector<DFDCCathode*>> cathodes;
  if (!geometry.GetFDCWires(wires) || !geometry.GetFDCCathodes(cathodes) ||
      cathodes.size() != 2 * wires.size()) {
    throw std::runtime_error("the forward-chamber planes cannot be read from the description");
  }
  for (size_t layer = 0; layer < wires.size(); ++layer) {
    const DFDCWire* w = wires[layer].front();
    Layout::WirePlane plane{};
    plane.layer = static_cast<int>(layer) + 1;
    plane.z = w->origin.Z();
    plane.wire_dir[0] = w->udir.X();
    plane.wire_dir[1] = w->udir.Y();
    plane.wire_across[0] = w->sdir.X();
    plane.wire_across[1] = w->sdir.Y();
    for (int side = 0; side < 2; ++side) {
      const DFDCCathode* c = cathodes[2 * layer + side].front();
      plane.strip_across[side][0] = c->sdir.X();
      plane.strip_across[side][1] = c->sdir.Y();
      plane.strip_z[side] = c->origin.Z();
    }
    L.planes.push_back(plane);
    for (DFDCWire* wire : wires[layer])
      delete wire;
    for (int side = 0; side < 2; ++side) {
      for (DFDCCathode* cathode : cathodes[2 * layer + side])
        delete cathode;
    }
  }

  std::vector<std::vector<DVector3>> sc_pos, sc_norm;
  if (geometry.GetStartCounterGeom(sc_pos, sc_norm) && !sc_pos.empty() && sc_pos[0].size() > 1) {
    L.sc_radius = std::hypot(sc_pos[0][0].X(), sc_pos[0][0].Y());
    L.sc_z_min = sc_pos[0][0].Z();
    L.sc_z_max = sc_pos[0][1].Z();
    for (const DVector3& point : sc_pos[0])
      L.sc_profile.emplace_back(std::hypot(point.X(), point.Y()), point.Z());
    for (const auto& sector : sc_pos)
      L.sc_phi.push_back(Azimuth(sector[0].X(), sector[0].Y()));
  } else {
    for (int s = 0; s < 30; ++s)
      L.sc_phi.push_back((s + 0.5) * 2.0 * kPi / 30.0);
    L.sc_profile = {{L.sc_radius, L.sc_z_min}, {L.sc_radius, L.sc_z_max}};
  }
  // The description's layer 0 holds the horizontal bars, its layer 1 (turned) the vertical ones.
  std::vector<double> tof_z;
  if (geometry.GetTOFZ(tof_z) && tof_z.size() == 2) {
    L.tof_z[kTofHorizontalPlane] = tof_z[0];
    L.tof_z[kTofVerticalPlane] = tof_z[1];
  }
  geometry.GetFCALZ(L.fcal_z);
  double bcal_phi0_degrees = 0.0;
  if (geometry.GetBCALPhiShift(bcal_phi0_degrees)) L.bcal_phi0 = bcal_phi0_degrees * kPi / 180.0;

  L.microscope = options.microscope;
  L.hodoscope = options.hodoscope;
  if (L.microscope.empty()) {
    const double width = (kMicroHigh - kMicroLow) / kMicroColumns;
    for (int c = 1; c <= kMicroColumns; ++c)
      L.microscope.push_back({c, kMicroHigh - c * width, kMicroHigh - (c - 1) * width});
  }
  if (L.hodoscope.empty()) {
    // Counters from the top of the range down, around the microscope's range.
    const double width = ((kHodoHigh - kMicroHigh) + (kMicroLow - kHodoLow)) / kHodoCounters;
    double top = kHodoHigh;
    for (int c = 1; c <= kHodoCounters; ++c) {
      if (top <= kMicroHigh && top > kMicroLow) top = kMicroLow;
      L.hodoscope.push_back({c, top - width, top});
      top -= width;
    }
  }
}

SampleDetector::~SampleDetector() = default;

/// A particle in flight: position (cm), momentum (GeV/c), time (ns).
struct SampleDetector::Track {
  double x[3];
  double p[3];
  double t;
  double charge;
  double mass;
  int id;
  Particle_t type;
  bool primary;
  double path = 0;
  double radiation_lengths = 0;  ///< X/X0 crossed since the origin

  double P() const { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }
  double E() const {
    const double pp = P();
    return std::sqrt(pp * pp + mass * mass);
  }
  TruthPoint Point() const {
    TruthPoint point;
    point.x = x[0];
    point.y = x[1];
    point.z = x[2];
    point.t = t;
    point.px = p[0];
    point.py = p[1];
    point.pz = p[2];
    point.E = E();
    point.track = id;
    point.ptype = type;
    point.primary = primary;
    return point;
  }
};

/// One particle's flight through the detector, filling the event's hits as it goes.
class SampleDetector::Transport {
 public:
  Transport(const SampleDetector& detector, Random& random, SampleEvent& event)
      : L(*detector.layout_),
        geometry(detector.geometry_),
        field(detector.field_),
        options(detector.options_),
        random(random),
        event(event) {}

  void Charged(Track track) {
    while (Inside(track)) {
      const Track before = track;
      // Each step runs in one matter: the barrel's modules where it starts within them,
      // elsewhere the material maps' matter at its start, up to where that ends.
      const bool from_barrel = InBarrelModules(track);
      const MatterAhead ahead =
          from_barrel ? MatterAhead{kBarrelMatter, kNoMatterEnd} : MatterAt(track);
      const double rate = BetheLoss(ahead.matter, track.P() / track.mass);
      const double h =
          StepLength(track, ahead, rate, InSolenoid(track) ? kStepInChambers : kStepOutside);
      Step(track, h);
      const bool in_barrel = BarrelCellAt(before, track).has_value();
      const Matter m = in_barrel ? Matter(kBarrelMatter) : ahead.matter;
      const double start_rate =
          in_barrel == from_barrel ? rate : BetheLoss(m, before.P() / before.mass);
      const double loss = StepLoss(m, before, start_rate, h);
      Interact(track, h, m, loss);
      if (in_barrel) BarrelDeposit(before, track, loss);
      if (Crossings(before, track)) break;
      if (track.E() - track.mass < kMinKineticEnergy) {
        // A particle that stops in the barrel leaves the rest of its kinetic energy there.
        if (in_barrel) BarrelDeposit(before, track, track.E() - track.mass);
        break;
      }
    }
    FinishStraws();
    FinishBarrel();
  }

  void Neutral(const Track& track) {
    const double p = track.P();
    const double u[3] = {track.p[0] / p, track.p[1] / p, track.p[2] / p};
    const double beta = p / track.E();
    // Barrel: where the line reaches the inner radius.
    const double a = u[0] * u[0] + u[1] * u[1];
    if (a > 1e-12) {
      const double b = track.x[0] * u[0] + track.x[1] * u[1];
      const double c = track.x[0] * track.x[0] + track.x[1] * track.x[1] - kBcalInner * kBcalInner;
      const double s = (-b + std::sqrt(std::max(0.0, b * b - a * c))) / a;
      const double z = track.x[2] + s * u[2];
      if (s > 0 && z >= kBcalZMin && z <= kBcalZMax) {
        Track at = track;
        for (int i = 0; i < 3; ++i)
          at.x[i] += s * u[i];
        at.t += s / (beta * kC);
        Barrel(at);
        return;
      }
    }
    if (u[2] <= 0) return;
    const double s = (L.fcal_z - track.x[2]) / u[2];
    Track at = track;
    for (int i = 0; i < 3; ++i)
      at.x[i] += s * u[i];
    at.t += s / (beta * kC);
    Forward(at);
  }

 private:
  struct Closest {
    double d = 1e9;
    Track at{};
    const double* wire = nullptr;  ///< the straw's direction
    int last_step = -2;            ///< the last step of the pass that came this close
  };

  bool InSolenoid(const Track& t) const {
    return std::hypot(t.x[0], t.x[1]) < kSolenoidRadius && t.x[2] < kSolenoidZMax;
  }
  bool Inside(const Track& t) const {
    return std::hypot(t.x[0], t.x[1]) < kWorldRadius && t.x[2] > kWorldZMin &&
           t.x[2] < L.fcal_z + 1.0 && t.path < kMaxPath && t.t < kMaxFlightTime + event.vertex_time;
  }

  /// d(x, p)/ds = (p/|p|, kKappa q (p/|p|) x B(x)), fourth-order Runge-Kutta over h.
  void Derivative(const double y[6], double q, double dy[6]) const {
    const double p = std::sqrt(y[3] * y[3] + y[4] * y[4] + y[5] * y[5]);
    double B[3];
    field.GetField(y[0], y[1], y[2], B[0], B[1], B[2]);
    const double k = kKappa * q / p;
    dy[0] = y[3] / p;
    dy[1] = y[4] / p;
    dy[2] = y[5] / p;
    dy[3] = k * (y[4] * B[2] - y[5] * B[1]);
    dy[4] = k * (y[5] * B[0] - y[3] * B[2]);
    dy[5] = k * (y[3] * B[1] - y[4] * B[0]);
  }

  /// Moves the track h cm along its path; its flight time and momentum's size are set by
  /// Interact.
  void Step(Track& track, double h) const {
    double y[6] = {track.x[0], track.x[1], track.x[2], track.p[0], track.p[1], track.p[2]};
    double k1[6], k2[6], k3[6], k4[6], tmp[6];
    Derivative(y, track.charge, k1);
    for (int i = 0; i < 6; ++i)
      tmp[i] = y[i] + 0.5 * h * k1[i];
    Derivative(tmp, track.charge, k2);
    for (int i = 0; i < 6; ++i)
      tmp[i] = y[i] + 0.5 * h * k2[i];
    Derivative(tmp, track.charge, k3);
    for (int i = 0; i < 6; ++i)
      tmp[i] = y[i] + h * k3[i];
    Derivative(tmp, track.charge, k4);
    for (int i = 0; i < 3; ++i) {
      track.x[i] = y[i] + h / 6.0 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
      track.p[i] = y[i + 3] + h / 6.0 * (k1[i + 3] + 2 * k2[i + 3] + 2 * k3[i + 3] + k4[i + 3]);
    }
    track.path += h;
  }

  /// Matter and the distance (cm) along the track's direction to where it ends.
  struct MatterAhead {
    Matter matter;
    double length;
  };
  static constexpr double kNoMatterEnd = 1e6;  ///< cm

  /// The description's matter at the track's point, from the first material map that holds it,
  /// and how far along the track's direction it reaches: to its first change within that map, or
  /// to the nearest edge of that map and of those before it. The maps look no further than a
  /// step outside the solenoid for a change within a map.
  MatterAhead MatterAt(const Track& t) const {
    double k_rho_z_over_a = 0, rho_z_over_a = 0, ln_excitation = 0, radiation_length = 0;
    double length = kNoMatterEnd;
    if (geometry.FindMatALT1(DVector3(t.x[0], t.x[1], t.x[2]), DVector3(t.p[0], t.p[1], t.p[2]),
                             k_rho_z_over_a, rho_z_over_a, ln_excitation, radiation_length,
                             &length) != NOERROR) {
      return {kVacuum, length};
    }
    return {{rho_z_over_a, std::exp(ln_excitation), radiation_length}, length};
  }

  /// The next step's length from `track`, cm: at most h, ending just past where its matter
  /// ends, and short enough that the particle loses at most kMaxLossShare of its kinetic energy
  /// at the loss `rate` (GeV/cm) of the step's start, a little above the mean over the step.
  double StepLength(const Track& track, const MatterAhead& ahead, double rate, double h) const {
    h = std::min(h, ahead.length + kPastMatterEnd);
    if (options.energy_loss) {
      const double allowed = kMaxLossShare * (track.E() - track.mass);
      if (rate * h > allowed) h = allowed / rate;
    }
    return h;
  }

  /// Mean energy lost, GeV, over h cm of `m` from `track`, by the midpoint rule:
  ///   dE = h S(E - h S(E) / 2),  S(E) = -dE/dx the Bethe loss at energy E, S(E) = `start_rate`;
  /// at most the kinetic energy.
  static double StepLoss(const Matter& m, const Track& track, double start_rate, double h) {
    if (!(start_rate > 0)) return 0.0;
    const double E = track.E(), kinetic = E - track.mass;
    const double midpoint = E - std::min(0.5 * h * start_rate, kinetic);
    const double p_sq = midpoint * midpoint - track.mass * track.mass;
    const double midpoint_rate = p_sq > 0 ? BetheLoss(m, std::sqrt(p_sq) / track.mass) : 0.0;
    return std::min(h * midpoint_rate, kinetic);
  }

  /// The flight time, energy loss and multiple scattering of the step of h cm just taken in
  /// matter `m`, in which the particle loses `loss` GeV (with energy loss on); the time at the
  /// speed of the step's midpoint energy.
  void Interact(Track& track, double h, const Matter& m, double loss) {
    double p = track.P();
    if (!options.energy_loss) loss = 0;
    const double E_middle = track.E() - 0.5 * loss;
    track.t += h * E_middle / (kC * std::sqrt(E_middle * E_middle - track.mass * track.mass));
    if (loss > 0) {
      const double E = track.E() - loss;
      const double p_new = E > track.mass ? std::sqrt(E * E - track.mass * track.mass) : 0.0;
      for (double& c : track.p)
        c *= p_new / p;
      p = p_new;
      if (p <= 0) return;
    }
    if (options.scattering) {
      // The step's share of Highland's width of the whole path, in each of two planes:
      //   theta0^2 = [F(X + h/X0, beta) - F(X, beta)] / (beta c p)^2,
      // X the radiation lengths crossed since the particle's origin. F is not additive: a path's
      // steps reproduce it when each adds its difference (nothing where F falls, below 4e-12).
      const double beta = p / track.E();
      const double X = track.radiation_lengths + h / m.radiation_length;
      const double width_sq =
          HighlandWidthSquared(X, beta) - HighlandWidthSquared(track.radiation_lengths, beta);
      track.radiation_lengths = X;
      const double theta0 = std::sqrt(std::max(0.0, width_sq)) / (beta * p);
      const double u[3] = {track.p[0] / p, track.p[1] / p, track.p[2] / p};
      double a[3] = {-u[1], u[0], 0.0};
      double na = std::hypot(a[0], a[1]);
      if (na < 1e-9) {
        a[0] = 1.0, a[1] = 0.0, na = 1.0;
      }
      for (double& c : a)
        c /= na;
      const double b[3] = {u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2],
                           u[0] * a[1] - u[1] * a[0]};
      const double ta = Gauss(random, theta0), tb = Gauss(random, theta0);
      double v[3];
      for (int i = 0; i < 3; ++i)
        v[i] = u[i] + ta * a[i] + tb * b[i];
      const double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (int i = 0; i < 3; ++i)
        track.p[i] = p * v[i] / nv;
    }
  }

  /// Detector elements crossed between `a` and `b`; true when the particle stops in one.
  bool Crossings(const Track& a, const Track& b) {
    ++step_;
    const double ra = std::hypot(a.x[0], a.x[1]), rb = std::hypot(b.x[0], b.x[1]);
    if (std::max(ra, rb) > L.cdc_r_min && std::min(ra, rb) < L.cdc_r_max && b.x[2] > L.cdc_z_min &&
        b.x[2] < L.cdc_z_max) {
      Straws(a, b);
    }
    if (std::min(ra, rb) < L.sc_radius + 1.0) StartCounterCrossings(a, ra, b, rb);
    for (const Layout::WirePlane& plane : L.planes) {
      if ((a.x[2] - plane.z) * (b.x[2] - plane.z) <= 0 && a.x[2] != b.x[2]) {
        ForwardWires(plane, a, b);
      }
    }
    if (rb >= kBcalInner && ra < kBcalInner && b.x[2] >= kBcalZMin && b.x[2] <= kBcalZMax) {
      // Electrons shower at the face; other particles go on, losing energy in the modules.
      if (Showers(b)) {
        Barrel(b);
        return true;
      }
      TruthPoint entry = b.Point();
      event.bcal_showers.push_back(entry);
    }
    for (int plane = 0; plane < 2; ++plane) {
      const double z = L.tof_z[plane];
      if ((a.x[2] - z) * (b.x[2] - z) <= 0 && a.x[2] != b.x[2]) {
        TimeOfFlight(plane, Between(a, b, (z - a.x[2]) / (b.x[2] - a.x[2])));
      }
    }
    if (b.x[2] >= L.fcal_z && a.x[2] < L.fcal_z) {
      Forward(Between(a, b, (L.fcal_z - a.x[2]) / (b.x[2] - a.x[2])));
      return true;
    }
    return false;
  }

  static Track Between(const Track& a, const Track& b, double f) {
    Track at = b;
    for (int i = 0; i < 3; ++i) {
      at.x[i] = a.x[i] + f * (b.x[i] - a.x[i]);
      at.p[i] = a.p[i] + f * (b.p[i] - a.p[i]);
    }
    at.t = a.t + f * (b.t - a.t);
    return at;
  }

  /// Keeps, per straw, the closest approach of each pass of this particle through it (a pass:
  /// consecutive steps within the straw), and of its passes the one whose signal arrives first,
  /// at t + t_drift(d): the straw's hit starts with the earliest ionisation to reach the wire,
  /// and a particle that turns back or comes round again passes its straws later.
  void Straws(const Track& a, const Track& b) {
    const double z = 0.5 * (a.x[2] + b.x[2]);
    const double r = 0.5 * (std::hypot(a.x[0], a.x[1]) + std::hypot(b.x[0], b.x[1]));
    const double phi = Azimuth(0.5 * (a.x[0] + b.x[0]), 0.5 * (a.x[1] + b.x[1]));
    for (const Layout::Ring& ring : L.rings) {
      if (std::fabs(r - ring.radius) > 2.0 * kStrawRadius + 1.0) continue;
      const int n = static_cast<int>(ring.straws.size());
      const Layout::Straw& first = ring.straws.front();
      // Azimuth of straw 1 at this z: the wire turns by its stereo angle along z.
      const double s = (z - first.origin[2]) / first.dir[2];
      const double phi1 =
          Azimuth(first.origin[0] + s * first.dir[0], first.origin[1] + s * first.dir[1]);
      const double pitch = 2.0 * kPi / n;
      const int centre = static_cast<int>(std::lround((phi - phi1) / pitch));
      for (int k = centre - 2; k <= centre + 2; ++k) {
        const Layout::Straw& straw = ring.straws[((k % n) + n) % n];
        double f = 0;
        const double d = SegmentToLine(a.x, b.x, straw.origin, straw.dir, f);
        if (d >= kStrawRadius) continue;
        const std::pair<int, int> key{straw.ring, straw.straw};
        Closest& pass = passes_[key];
        if (pass.last_step >= 0 && step_ > pass.last_step + 1) {
          SettlePass(key, pass);
          pass = Closest{};
        }
        pass.last_step = step_;
        if (d < pass.d) {
          pass.d = d;
          pass.at = Between(a, b, f);
          pass.wire = straw.dir;
        }
      }
    }
  }

  /// A sample's gain: a Gaussian about 1 of kGainSpread, at least kGainFloor.
  double Gain() { return std::max(kGainFloor, 1.0 + Gauss(random, kGainSpread)); }

  /// A straw's pass that has ended: it stands for the straw when its signal comes first.
  void SettlePass(const std::pair<int, int>& key, const Closest& pass) {
    Closest& best = straws_[key];
    const auto arrival = [](const Closest& c) { return c.at.t + StrawDriftTime(c.d); };
    if (!best.wire || arrival(pass) < arrival(best)) best = pass;
  }

  /// Turns the closest approaches of this particle into straw hits.
  void FinishStraws() {
    for (const auto& [key, pass] : passes_)
      SettlePass(key, pass);
    passes_.clear();
    for (const auto& [key, best] : straws_) {
      const Track& at = best.at;
      const double p = at.P();
      // Charge: the gas's loss over the chord through the straw, in the readout's charge units.
      // A line at distance d from the axis of a straw of radius R, at angle alpha to its wire,
      // crosses 2 sqrt(R^2 - d^2) / sin(alpha) of gas; stereo wires lean away from the axis.
      const double* w = best.wire;
      const double sin_to_wire =
          std::sqrt(Sq(at.p[1] * w[2] - at.p[2] * w[1]) + Sq(at.p[2] * w[0] - at.p[0] * w[2]) +
                    Sq(at.p[0] * w[1] - at.p[1] * w[0])) /
          (p * std::sqrt(Sq(w[0]) + Sq(w[1]) + Sq(w[2])));
      const double chord = 2.0 * std::sqrt(kStrawRadius * kStrawRadius - best.d * best.d) /
                           std::max(sin_to_wire, 0.1);
      const double dE = BetheLoss(kStrawGas, p / at.mass) * chord;
      Hit truth;
      truth.d = best.d;
      truth.path = chord;
      truth.t = at.t + StrawDriftTime(best.d);
      truth.q = dE / kStrawEnergyPerCharge;
      truth.track = at.id;
      truth.ptype = at.type;
      Hit hit = truth;
      const double sigma = options.straw_resolution < 0 ? StrawResolution(StrawDriftTime(best.d))
                                                        : options.straw_resolution;
      const double d = std::fabs(best.d + Gauss(random, sigma));
      hit.t = at.t + StrawDriftTime(std::min(d, kStrawRadius));
      hit.q = truth.q * Gain();
      Channel& channel = event.cdc[{key.first, key.second, 0}];
      channel.truth.push_back(truth);
      channel.hits.push_back(hit);
      TruthPoint point = at.Point();
      point.dEdx = dE / chord;
      event.cdc_points.push_back(point);
    }
    straws_.clear();
  }

  void ForwardWires(const Layout::WirePlane& plane, const Track& a, const Track& b) {
    const Track at = Between(a, b, (plane.z - a.x[2]) / (b.x[2] - a.x[2]));
    const double r = std::hypot(at.x[0], at.x[1]);
    if (r > kFdcActiveRadius || r < kFdcBeamHole) return;
    const double u = at.x[0] * plane.wire_across[0] + at.x[1] * plane.wire_across[1];
    const int wire = std::clamp(static_cast<int>(std::lround(u + 48.5)), 1, kFdcWires);
    const double wire_u = wire - 48.5;
    // The wire's line in the plane, and the distance of the track's line to it.
    const double origin[3] = {wire_u * plane.wire_across[0], wire_u * plane.wire_across[1],
                              plane.z};
    const double dir[3] = {plane.wire_dir[0], plane.wire_dir[1], 0.0};
    const double p = at.P();
    const double half = kFdcHalfCell * 2.0;
    const double a3[3] = {at.x[0] - half * at.p[0] / p, at.x[1] - half * at.p[1] / p,
                          at.x[2] - half * at.p[2] / p};
    const double b3[3] = {at.x[0] + half * at.p[0] / p, at.x[1] + half * at.p[1] / p,
                          at.x[2] + half * at.p[2] / p};
    double f = 0;
    const double d = SegmentToLine(a3, b3, origin, dir, f);
    if (d > kFdcHalfCell) return;
    const double cos_theta = std::fabs(at.p[2]) / p;
    const double dE = BetheLoss(kForwardGas, p / at.mass) * kFdcGasGap / cos_theta;

    Hit truth;
    truth.d = d;
    truth.path = kFdcGasGap / cos_theta;
    truth.t = at.t + WireDriftTime(d);
    truth.q = dE;
    truth.track = at.id;
    truth.ptype = at.type;
    Hit hit = truth;
    const double smeared = std::fabs(d + Gauss(random, WireResolution(WireDriftTime(d))));
    hit.t = at.t + WireDriftTime(std::min(smeared, 0.74));
    const double gain = Gain();
    hit.q = dE * gain;
    Channel& wire_channel = event.fdc[{plane.layer, 2, wire}];
    wire_channel.truth.push_back(truth);
    wire_channel.hits.push_back(hit);

    // The electrons leave the track where it passes closest to the wire and drift across the
    // wire in the plane, turned along the wire by the Lorentz angle of the field along z:
    //   along = (x_closest - wire) . u_wire + (u_closest - u_wire) kFdcLorentzPerTesla Bz.
    // The avalanche sits there on the wire; the cathodes see its place along the wire.
    double closest[3];
    for (int i = 0; i < 3; ++i)
      closest[i] = a3[i] + f * (b3[i] - a3[i]);
    double B[3];
    field.GetField(closest[0], closest[1], closest[2], B[0], B[1], B[2]);
    const double across =
        closest[0] * plane.wire_across[0] + closest[1] * plane.wire_across[1] - wire_u;
    const double along = (closest[0] - origin[0]) * dir[0] + (closest[1] - origin[1]) * dir[1] +
                         across * kFdcLorentzPerTesla * B[2];
    const double measured = along + Gauss(random, kFdcAlongWire);
    // The avalanche's charge, in the strips' readout units, is such that each plane's share
    // gives back the deposit through the reconstruction's strip model.
    const double charge =
        dE / kStripEnergyPerAmplitude * kPlaneChargePerAmplitude / kCathodeFraction;
    for (int side = 0; side < 2; ++side) {
      Cathodes(plane, side, origin, dir, along, charge, at, truth.t, true);
      Cathodes(plane, side, origin, dir, measured, charge * gain, at, hit.t, false);
    }
    TruthPoint point = at.Point();
    point.dEdx = dE / kFdcGasGap;
    point.where = plane.layer;
    event.fdc_points.push_back(point);
  }

  /// Charge of the avalanche at `along` on the wire, shared over the strips of one side.
  void Cathodes(const Layout::WirePlane& plane, int side, const double origin[3],
                const double dir[3], double along, double charge, const Track& at, double t,
                bool truth) {
    const double x = origin[0] + along * dir[0], y = origin[1] + along * dir[1];
    const double u = x * plane.strip_across[side][0] + y * plane.strip_across[side][1];
    const int centre = static_cast<int>(std::lround((u - kFirstStripU) / kStripPitch)) + 1;
    for (int strip = centre - 4; strip <= centre + 4; ++strip) {
      if (strip < 1 || strip > kFdcStrips) continue;
      const double strip_u = (strip - 1) * kStripPitch + kFirstStripU;
      const double share = 0.5 *
                           (std::tanh(kCathodeProfileSlope * (strip_u + kStripHalfWidth - u)) -
                            std::tanh(kCathodeProfileSlope * (strip_u - kStripHalfWidth - u))) *
                           kStripPitch / (2.0 * kStripHalfWidth);
      if (share < kCathodeMinFraction) continue;
      Hit h;
      h.q = kCathodeFraction * charge * share;
      h.t = t;
      h.track = at.id;
      h.ptype = at.type;
      Channel& channel = event.fdc[{plane.layer, side == 0 ? 1 : 3, strip}];
      (truth ? channel.truth : channel.hits).push_back(h);
    }
  }

  /// Crossings of the step a->b, in (r, z), with each section of the paddles' face.
  void StartCounterCrossings(const Track& a, double ra, const Track& b, double rb) {
    double upstream = 0;  // length of the paddle's sections before this one, cm
    for (size_t i = 0; i + 1 < L.sc_profile.size(); ++i) {
      const auto [r0, z0] = L.sc_profile[i];
      const auto [r1, z1] = L.sc_profile[i + 1];
      const double length = std::hypot(r1 - r0, z1 - z0);
      if (length <= 0) continue;
      const double section_start = upstream;
      upstream += length;
      // Unit normal (n_r, n_z) of the section; the signed distance of each end of the step.
      const double nr = (z1 - z0) / length, nz = -(r1 - r0) / length;
      const double da = (ra - r0) * nr + (a.x[2] - z0) * nz;
      const double db = (rb - r0) * nr + (b.x[2] - z0) * nz;
      if (da * db > 0 || da == db) continue;
      const double f = da / (da - db);
      const double r = ra + f * (rb - ra), z = a.x[2] + f * (b.x[2] - a.x[2]);
      const double along = ((r - r0) * (r1 - r0) + (z - z0) * (z1 - z0)) / (length * length);
      if (along < 0 || along >= 1) continue;
      StartCounter(Between(a, b, f), nr, nz, section_start + along * length);
    }
  }

  /// A paddle crossed at `at`, `light_path` cm along the paddle from its upstream end, where it
  /// is read: t = t_track + path / v, E = dE exp(-path / lambda).
  void StartCounter(const Track& at, double normal_r, double normal_z, double light_path) {
    const double phi = Azimuth(at.x[0], at.x[1]);
    int sector = 1;
    double best = 1e9;
    for (size_t s = 0; s < L.sc_phi.size(); ++s) {
      double dphi = std::fabs(phi - L.sc_phi[s]);
      dphi = std::min(dphi, 2.0 * kPi - dphi);
      if (dphi < best) {
        best = dphi;
        sector = static_cast<int>(s) + 1;
      }
    }
    const double p = at.P();
    const double r = std::hypot(at.x[0], at.x[1]);
    const double p_r = r > 0 ? (at.x[0] * at.p[0] + at.x[1] * at.p[1]) / r : 0.0;
    const double cos_incidence = std::max(0.2, std::fabs(p_r * normal_r + at.p[2] * normal_z) / p);
    const double dE = BetheLoss(kScintillator, p / at.mass) * kScThickness / cos_incidence;
    Hit truth;
    truth.q = dE * std::exp(-light_path / kScAttenuation);
    truth.t = at.t + light_path / kScLightSpeed;
    truth.track = at.id;
    truth.ptype = at.type;
    Hit hit = truth;
    hit.t += Gauss(random, kScTimeResolution);
    Channel& channel = event.sc[{sector, 0, 0}];
    channel.truth.push_back(truth);
    channel.hits.push_back(hit);
    TruthPoint point = at.Point();
    point.dEdx = dE / kScThickness;
    point.where = sector;
    event.sc_points.push_back(point);
  }

  /// Bar of a time-of-flight plane at the coordinate across its bars; 0 outside.
  static int TofBar(double across) {
    double edge = -kTofHalfSize;
    int bar = 0;
    for (const TofRow& row : kTofRows) {
      for (int i = 0; i < row.count; ++i) {
        ++bar;
        if (across >= edge && across < edge + row.width) return bar;
        edge += row.width;
      }
    }
    return 0;
  }

  static bool TofShortBar(int bar) { return bar >= kTofFirstShortBar && bar <= kTofLastShortBar; }

  /// Bar of a plane that a crossing at (across, along) hits; 0 in the beam hole or outside. The
  /// two short bars of a row are told apart by their end; their numbers follow the points'
  /// reading: the north bars of the vertical plane and the south ones of the horizontal plane
  /// lie at minus the row's place.
  static int TofCrossedBar(int plane, double across, double along) {
    if (std::fabs(along) > kTofHalfSize) return 0;
    const int row = TofBar(across);
    if (!TofShortBar(row)) return row;
    if (std::fabs(along) < kTofBeamHoleHalfWidth) return 0;
    const bool north = along > 0;
    return north == (plane == kTofVerticalPlane) ? TofBar(-across) : row;
  }

  /// Light speed along a bar, cm/ns.
  double TofLightSpeed(int plane, int bar) const {
    const std::vector<double>& speeds = options.tof.speeds;
    const size_t index = static_cast<size_t>(plane * kTofBarsPerPlane + bar - 1);
    return index < speeds.size() ? speeds[index] : kTofNominalLightSpeed;
  }

  double TofTimeResolution(int plane, int end, int bar) const {
    const std::vector<double>& sigmas = options.tof.time_resolutions;
    const size_t index =
        static_cast<size_t>(2 * plane * kTofBarsPerPlane + end * kTofBarsPerPlane + bar - 1);
    return index < sigmas.size() ? sigmas[index] : kTofNominalTimeResolution;
  }

  void TimeOfFlight(int plane, const Track& at) {
    const bool vertical = plane == kTofVerticalPlane;
    const double across = vertical ? at.x[0] : at.x[1];
    const double along = vertical ? at.x[1] : at.x[0];
    const int bar = TofCrossedBar(plane, across, along);
    if (bar == 0) return;
    const double p = at.P();
    const double dE =
        BetheLoss(kScintillator, p / at.mass) * kTofThickness * p / std::fabs(at.p[2]);
    const double speed = TofLightSpeed(plane, bar);
    Channel& channel = event.tof[{plane, bar, 0}];
    for (int end = 0; end < 2; ++end) {
      const bool north_end = end == 0;
      // A short bar is read at its outer end only.
      if (TofShortBar(bar) && north_end != (along > 0)) continue;
      const double dist = north_end ? kTofHalfSize - along : kTofHalfSize + along;
      Hit truth;
      truth.end = end;
      truth.q = dE * std::exp(-dist / options.tof.attenuation);
      truth.t = at.t + dist / speed;
      truth.track = at.id;
      truth.ptype = at.type;
      truth.dist = dist;
      truth.at = at.Point();
      Hit hit = truth;
      hit.t += Gauss(random, TofTimeResolution(plane, end, bar));
      channel.truth.push_back(truth);
      channel.hits.push_back(hit);
    }
    TruthPoint point = at.Point();
    point.where = plane;
    event.tof_points.push_back(point);
  }

  bool Showers(const Track& at) const {
    return at.type == Gamma || at.type == Electron || at.type == Positron;
  }

  /// A shower entering the barrel at `at`: each readout layer takes its share of the energy in
  /// the cell where the particle's line crosses the layer's middle, by the shower's
  /// longitudinal profile over the radiation lengths that its line runs in each layer, losing
  /// what lies beyond the barrel.
  void Barrel(const Track& at) {
    const double E = at.E();
    if (!Showers(at)) return;
    const double visible = E;
    // Each cell samples its own share, sigma^2 = a^2 E_cell, so that the shower's sum has
    // sigma_E^2 = a^2 E; the cells' response varies together by the constant term.
    const double response = std::max(0.0, 1.0 + Gauss(random, kBcalConstant));
    const double p = at.P();
    const double u[3] = {at.p[0] / p, at.p[1] / p, at.p[2] / p};
    const double beta = p / E;
    double edge[kBcalLayers + 1];  // path from `at` to each layer edge, cm
    for (int i = 0; i <= kBcalLayers; ++i)
      edge[i] = PathToRadius(at, u, kBcalLayerEdges[i]);
    double share[kBcalLayers];
    const double t_max =
        std::max(0.0, std::log(E / kBcalCriticalEnergy) + (at.type == Gamma ? 0.5 : -0.5));
    const double a = kBcalProfileSlope * t_max + 1.0;
    for (int i = 0; i < kBcalLayers; ++i) {
      const double b0 = kBcalProfileSlope * edge[i] / kBcalRadiationLength;
      const double b1 = kBcalProfileSlope * edge[i + 1] / kBcalRadiationLength;
      share[i] = LowerGammaFraction(a, b1) - LowerGammaFraction(a, b0);
    }
    double weighted_path = 0, deposited = 0;
    for (int layer = 1; layer <= kBcalLayers; ++layer) {
      const double radius = 0.5 * (kBcalLayerEdges[layer - 1] + kBcalLayerEdges[layer]);
      const double s = PathToRadius(at, u, radius);
      const double x = at.x[0] + s * u[0], y = at.x[1] + s * u[1], z = at.x[2] + s * u[2];
      if (z < kBcalZMin || z > kBcalZMax) continue;
      const auto [module, sector] = BarrelCell(Azimuth(x, y));
      const double deposit = visible * share[layer - 1];
      if (deposit <= 0) continue;
      weighted_path += deposit * s;
      deposited += deposit;
      BarrelLight({module, layer, sector}, deposit, response, at.t + s / (beta * kC),
                  z - kBcalFibreCentre, at);
    }
    TruthPoint shower = at.Point();
    shower.E = E;
    event.bcal_showers.push_back(shower);
    event.bcal_centroids.push_back(
        Along(shower, u, beta, deposited > 0 ? weighted_path / deposited : 0.0));
  }

  /// `from` carried a path `s` (cm) along the unit direction `u` at speed beta c.
  static TruthPoint Along(TruthPoint from, const double u[3], double beta, double s) {
    from.x += s * u[0];
    from.y += s * u[1];
    from.z += s * u[2];
    from.t += s / (beta * kC);
    return from;
  }

  /// A deposit of `deposit` GeV at time t and zLocal in a cell, seen with the cell's own
  /// sampling, sigma^2 = a^2 E, about `response` times the deposit: its light runs along the
  /// fibres to both ends,
  ///   E_end = E exp(-path / lambda),  t_end = t + path / v,  path = L/2 +- zLocal,
  /// and is read there as SiPM sums and, summed over the event, as digitised pulses.
  void BarrelLight(const Key& key, double deposit, double response, double t, double z_local,
                   const Track& by) {
    const auto [module, layer, sector] = key;
    const double attenuation =
        Entry(options.barrel.attenuation, BarrelCellIndex(module, layer, sector),
              kBcalNominalAttenuation);
    Channel& channel = event.bcal[key];
    Hit truth;
    truth.q = deposit;
    truth.t = t;
    truth.d = z_local;
    truth.track = by.id;
    truth.ptype = by.type;
    channel.truth.push_back(truth);
    const double seen =
        std::max(0.0, deposit * response + Gauss(random, kBcalStochastic * std::sqrt(deposit)));
    for (int end = 0; end < 2; ++end) {
      const double path = end == 0 ? kBcalHalfFibre + z_local : kBcalHalfFibre - z_local;
      Hit hit;
      hit.end = end;
      hit.q = 0.5 * seen * std::exp(-path / attenuation);
      hit.t = t + path / kBcalLightSpeed + Gauss(random, EndTimeResolution(deposit));
      channel.hits.push_back(hit);
      Light& light = barrel_light_[key][end];
      light.energy += seen * std::exp(-path / attenuation);
      light.deposit += deposit;
      light.first_arrival = std::min(light.first_arrival, t + path / kBcalLightSpeed);
    }
  }

  /// Whether a point lies within the barrel's readout layers, as BarrelCellAt tells a step's
  /// middle.
  static bool InBarrelModules(const Track& t) {
    const double r_sq = t.x[0] * t.x[0] + t.x[1] * t.x[1];
    return r_sq >= kBcalLayerEdges[0] * kBcalLayerEdges[0] &&
           r_sq < kBcalLayerEdges[kBcalLayers] * kBcalLayerEdges[kBcalLayers] &&
           t.x[2] >= kBcalZMin && t.x[2] <= kBcalZMax;
  }

  /// The barrel cell (module, layer, sector) that the middle of the step a->b lies in; none
  /// outside the readout layers.
  std::optional<Key> BarrelCellAt(const Track& a, const Track& b) const {
    const double x = 0.5 * (a.x[0] + b.x[0]), y = 0.5 * (a.x[1] + b.x[1]);
    const double z = 0.5 * (a.x[2] + b.x[2]);
    const double r = std::hypot(x, y);
    if (r < kBcalLayerEdges[0] || r >= kBcalLayerEdges[kBcalLayers] || z < kBcalZMin ||
        z > kBcalZMax) {
      return std::nullopt;
    }
    const int layer = static_cast<int>(
        std::upper_bound(kBcalLayerEdges, kBcalLayerEdges + kBcalLayers + 1, r) - kBcalLayerEdges);
    const auto [module, sector] = BarrelCell(Azimuth(x, y));
    return Key{module, layer, sector};
  }

  /// Adds `deposit` GeV of the step a->b to its cell, weighting the cell's time and zLocal.
  void BarrelDeposit(const Track& a, const Track& b, double deposit) {
    const std::optional<Key> key = BarrelCellAt(a, b);
    if (!key || !(deposit > 0)) return;
    CellDeposit& cell = barrel_cells_[*key];
    cell.energy += deposit;
    cell.time += deposit * 0.5 * (a.t + b.t);
    cell.z_local += deposit * (0.5 * (a.x[2] + b.x[2]) - kBcalFibreCentre);
    cell.by = b;
  }

  /// Turns this particle's losses in the barrel's cells into their light, each cell sampled
  /// by the calorimeter's resolution at its own energy, the cells' response varying together
  /// by the constant term.
  void FinishBarrel() {
    if (barrel_cells_.empty()) return;
    const double response = std::max(0.0, 1.0 + Gauss(random, kBcalConstant));
    for (const auto& [key, cell] : barrel_cells_) {
      BarrelLight(key, cell.energy, response, cell.time / cell.energy, cell.z_local / cell.energy,
                  cell.by);
    }
    barrel_cells_.clear();
  }

 public:
  /// The barrel's digitised hits: one pulse per cell end with the light of the whole event,
  /// its integral and time in the counts that the run's calibration turns back into GeV and
  /// ns; in layers 1-3 also a TDC time. Pulses below one count, or before the digitisers'
  /// window (a negative count), are not read out.
  void DigitiseBarrel() {
    const BarrelReadout& readout = options.barrel;
    for (const auto& [key, ends] : barrel_light_) {
      const auto [module, layer, sector] = key;
      const int cell = BarrelCellIndex(module, layer, sector);
      const int tdc_cell = 12 * (module - 1) + 4 * (layer - 1) + (sector - 1);
      Channel& channel = event.bcal[key];
      for (int end = 0; end < 2; ++end) {
        const Light& light = ends[end];
        if (light.energy <= 0) continue;
        const double gain = Entry(readout.gains, 2 * cell + end, kBcalNominalGain);
        const double integral = gain > 0 ? std::round(light.energy / gain) : 0.0;
        const double adc_time =
            std::round((light.first_arrival + Gauss(random, EndTimeResolution(light.deposit)) -
                        readout.adc_base + Entry(readout.adc_offsets, 2 * cell + end, 0.0)) /
                       readout.adc_time_scale);
        if (integral < 1 || integral > kMaxCount || adc_time < 0 || adc_time > kMaxCount) {
          continue;
        }
        Hit pulse;
        pulse.end = end;
        pulse.q = integral;
        pulse.t = adc_time;
        channel.adc.push_back(pulse);
        if (layer > kBcalTdcLayers) continue;
        const double tdc_time =
            std::floor((light.first_arrival + Gauss(random, EndTimeResolution(light.deposit)) -
                        readout.tdc_base + Entry(readout.tdc_offsets, 2 * tdc_cell + end, 0.0)) /
                       readout.tdc_time_scale);
        if (tdc_time < 0 || tdc_time > kMaxCount) continue;
        Hit discriminator;
        discriminator.end = end;
        discriminator.t = tdc_time;
        channel.tdc.push_back(discriminator);
      }
    }
    barrel_light_.clear();
  }

 private:
  static bool FcalBlockActive(int row, int column) {
    const int middle = kFcalBlocks / 2;
    if (std::abs(row - middle) <= kFcalBeamHoleHalf &&
        std::abs(column - middle) <= kFcalBeamHoleHalf) {
      return false;
    }
    const double x = (column - middle) * kFcalBlockSize, y = (row - middle) * kFcalBlockSize;
    return std::hypot(x, y) < kFcalRadius;
  }

  void Forward(const Track& at) {
    const double half = 0.5 * kFcalBlocks * kFcalBlockSize;
    if (std::fabs(at.x[0]) >= half || std::fabs(at.x[1]) >= half) return;
    const double E = at.E();
    const double visible = Showers(at) ? E : (at.type == Neutron ? 0.0 : kFcalMip);
    if (visible <= 0) return;
    // Each block counts its own photoelectrons, sigma^2 = a^2 E_block, so that the shower's sum
    // has sigma_E^2 = a^2 E; the blocks' response varies together by the constant term.
    const double response = std::max(0.0, 1.0 + Gauss(random, kFcalConstant));
    const double p = at.P();
    const double u[3] = {at.p[0] / p, at.p[1] / p, at.p[2] / p};
    double depth = 0;
    if (Showers(at)) {
      const double shape = at.type == Gamma ? 0.5 : -0.5;
      depth = kFcalRadiationLength * std::max(0.0, std::log(E / kFcalCriticalEnergy) + shape);
    }
    const TruthPoint centroid = Along(at.Point(), u, p / E, depth);
    const double centre[2] = {centroid.x, centroid.y};
    // The light runs from the shower to the phototube at the back of the block.
    const double readout_time =
        centroid.t + (L.fcal_z + kFcalBlockLength - centroid.z) / kFcalLightSpeed;
    const int column0 = static_cast<int>((centre[0] + half) / kFcalBlockSize);
    const int row0 = static_cast<int>((centre[1] + half) / kFcalBlockSize);
    const int reach = Showers(at) ? 2 : 0;
    for (int row = row0 - reach; row <= row0 + reach; ++row) {
      for (int column = column0 - reach; column <= column0 + reach; ++column) {
        if (row < 0 || column < 0 || row >= kFcalBlocks || column >= kFcalBlocks) continue;
        if (!FcalBlockActive(row, column)) continue;
        double share = 1.0;
        if (reach > 0) {
          const double x0 = column * kFcalBlockSize - half, y0 = row * kFcalBlockSize - half;
          const double w = kFcalShowerWidth * std::sqrt(2.0);
          share =
              0.25 *
              (std::erf((x0 + kFcalBlockSize - centre[0]) / w) - std::erf((x0 - centre[0]) / w)) *
              (std::erf((y0 + kFcalBlockSize - centre[1]) / w) - std::erf((y0 - centre[1]) / w));
        }
        const double deposit = visible * share;
        if (!(deposit > 0)) continue;
        // The truth is what the shower left in the block, read out or not; the readout sees
        // the block only when its own signal passes the threshold.
        Channel& channel = event.fcal[{row, column, 0}];
        Hit truth;
        truth.q = deposit;
        truth.t = readout_time;
        truth.track = at.id;
        truth.ptype = at.type;
        channel.truth.push_back(truth);
        const double seen =
            std::max(0.0, deposit * response + Gauss(random, kFcalStochastic * std::sqrt(deposit)));
        if (seen < kFcalThreshold) continue;
        Hit hit = truth;
        hit.q = seen;
        hit.t += Gauss(random, kFcalTimeResolution);
        channel.hits.push_back(hit);
      }
    }
    // A particle down the beam hole, or beyond the round edge, enters no block: it did not reach
    // the calorimeter, whatever its shower's edge leaves in the blocks around.
    const bool entered = FcalBlockActive(static_cast<int>((at.x[1] + half) / kFcalBlockSize),
                                         static_cast<int>((at.x[0] + half) / kFcalBlockSize));
    if (!entered) return;
    event.fcal_showers.push_back(at.Point());
    event.fcal_centroids.push_back(centroid);
  }

  /// One particle's losses in a barrel cell: energy (GeV), and the time (ns) and zLocal (cm)
  /// weighted by it.
  struct CellDeposit {
    double energy = 0, time = 0, z_local = 0;
    Track by{};
  };
  /// Light of one barrel cell end: energy arriving (GeV) and the earliest arrival (ns).
  struct Light {
    double energy = 0;
    double deposit = 0;  ///< in the cell, GeV
    double first_arrival = 1e9;
  };
  static double EndTimeResolution(double deposit) {
    return kBcalTimeStochastic / std::sqrt(std::max(deposit, kBcalLeastLight));
  }
  /// The largest count a 31-bit record attribute holds.
  static constexpr double kMaxCount = 2147483647.0;

  static double Entry(const std::vector<double>& table, int index, double otherwise) {
    return index >= 0 && static_cast<size_t>(index) < table.size() ? table[index] : otherwise;
  }

  /// Path length (cm) along unit direction u from `at` to the cylinder of `radius`; 0 when the
  /// line is already beyond it or runs along the beam.
  static double PathToRadius(const Track& at, const double u[3], double radius) {
    const double a = u[0] * u[0] + u[1] * u[1];
    if (a < 1e-12) return 0.0;
    const double b = at.x[0] * u[0] + at.x[1] * u[1];
    const double c = at.x[0] * at.x[0] + at.x[1] * at.x[1] - radius * radius;
    if (c >= 0) return 0.0;
    return (-b + std::sqrt(b * b - a * c)) / a;
  }

  /// Module (1-48) and sector (1-4) at azimuth phi: module k is centred on
  /// phi0 + (k - 1) 2 pi / 48, and its sectors count up in azimuth.
  std::pair<int, int> BarrelCell(double phi) const {
    const double module_width = 2.0 * kPi / kBcalModules;
    double from_edge = std::fmod(phi - L.bcal_phi0 + 0.5 * module_width, 2.0 * kPi);
    if (from_edge < 0) from_edge += 2.0 * kPi;
    const int cell = std::min(static_cast<int>(from_edge / (module_width / kBcalSectors)),
                              kBcalModules * kBcalSectors - 1);
    return {cell / kBcalSectors + 1, cell % kBcalSectors + 1};
  }

  /// A cell's place in the barrel's per-cell tables: modules, then layers, then sectors.
  static int BarrelCellIndex(int module, int layer, int sector) {
    return kBcalLayers * kBcalSectors * (module - 1) + kBcalSectors * (layer - 1) + (sector - 1);
  }

  const Layout& L;
  const DGeometry& geometry;
  const DMagneticFieldMap& field;
  const DetectorOptions& options;
  Random& random;
  SampleEvent& event;
  std::map<std::pair<int, int>, Closest> straws_;  ///< the first pass of each straw
  std::map<std::pair<int, int>, Closest> passes_;  ///< the pass now through each straw
  int step_ = 0;                                   ///< steps of the transport so far
  std::map<Key, std::array<Light, 2>> barrel_light_;
  std::map<Key, CellDeposit> barrel_cells_;
};

void SampleDetector::Simulate(Random& random, SampleEvent& event) const {
  const Layout& L = *layout_;
  event.vertex[0] = Gauss(random, kBeamSpotSigma);
  event.vertex[1] = Gauss(random, kBeamSpotSigma);
  event.vertex[2] = L.target_z + Uniform(random, -0.5, 0.5) * L.target_length;
  const int bunch = std::uniform_int_distribution<int>(-3, 3)(random);
  event.bunch_time = bunch * options_.rf_period;
  event.vertex_time = event.bunch_time + (event.vertex[2] - L.target_z) / kC;

  Transport transport(*this, random, event);
  for (const Thrown& thrown : event.thrown) {
    if (thrown.decays) continue;
    Track track{};
    for (int i = 0; i < 3; ++i)
      track.x[i] = event.vertex[i];
    track.p[0] = thrown.p.px;
    track.p[1] = thrown.p.py;
    track.p[2] = thrown.p.pz;
    track.t = event.vertex_time;
    track.charge = ParticleCharge(thrown.type);
    track.mass = ParticleMass(thrown.type);
    track.id = thrown.id;
    track.type = thrown.type;
    track.primary = thrown.parent == 0;
    if (track.charge != 0) {
      transport.Charged(track);
    } else {
      transport.Neutral(track);
    }
  }

  transport.DigitiseBarrel();

  // Noise: hits on random straws and wires, after the channel's real hits, with no truth.
  for (int n = Poisson(random, options_.cdc_noise); n > 0; --n) {
    const auto& ring =
        L.rings[std::uniform_int_distribution<size_t>(0, L.rings.size() - 1)(random)];
    const auto& straw =
        ring.straws[std::uniform_int_distribution<size_t>(0, ring.straws.size() - 1)(random)];
    Hit noise;
    noise.t = Uniform(random, kNoiseTimeMin, kNoiseTimeMax);
    noise.q = Uniform(random, 1e-7, 5e-6) / kStrawEnergyPerCharge;
    event.cdc[{straw.ring, straw.straw, 0}].hits.push_back(noise);
  }
  for (int n = Poisson(random, options_.fdc_noise); n > 0; --n) {
    const int layer =
        std::uniform_int_distribution<int>(1, static_cast<int>(L.planes.size()))(random);
    const int wire = std::uniform_int_distribution<int>(1, kFdcWires)(random);
    Hit noise;
    noise.t = Uniform(random, kNoiseTimeMin, kNoiseTimeMax);
    noise.q = Uniform(random, 1e-7, 5e-6);
    event.fdc[{layer, 2, wire}].hits.push_back(noise);
  }

  // Tagger: the channel whose band holds the photon's energy, with the light of the deposit
  // of its detector.
  const double x = event.beam_energy / options_.endpoint;
  const double hit_time = event.bunch_time + Gauss(random, kTaggerTimeResolution);
  const double adc_time = event.bunch_time + Gauss(random, kTaggerAdcTimeResolution);
  auto tag = [&](const std::vector<TaggerBand>& bands, Channels& channels, double deposit,
                 double light_per_GeV) {
    for (const TaggerBand& band : bands) {
      if (x < band.x_low || x >= band.x_high) continue;
      Channel& channel = channels[{band.channel, 0, 0}];
      channel.energy = options_.endpoint * 0.5 * (band.x_low + band.x_high);
      Hit hit;
      hit.t = hit_time;
      hit.d = adc_time;
      hit.q = Poisson(random, deposit * light_per_GeV);
      channel.hits.push_back(hit);
      Hit truth;
      truth.t = event.bunch_time;
      truth.q = deposit;
      channel.truth.push_back(truth);
      return true;
    }
    return false;
  };
  if (!tag(layout_->microscope, event.tagm, kMicroscopeDeposit, kMicroscopePixelsPerGeV)) {
    tag(layout_->hodoscope, event.tagh, kHodoscopeDeposit, kHodoscopePhotoElectronsPerGeV);
  }
}

}  // namespace sample
