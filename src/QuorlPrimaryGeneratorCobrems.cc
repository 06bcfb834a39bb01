// Beam photons of the crystal radiator: sampling tables prepared once from the calculator's
// spectra, and one photon per event drawn from them by importance sampling.

#include <cobrems/CobremsGenerator.h>

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "G4Event.hh"
#include "G4ParticleTable.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4ios.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "Randomize.hh"

namespace {

constexpr int kNdim = 500;  // intervals of every sampling table
constexpr double kTheta02 = 1.8;
constexpr double kLowestY = 0.001;
constexpr double kPcut = 0.001;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
constexpr double kQuarterPi = kPi / 4;
constexpr double kTwoPi = 2 * kPi;
constexpr double kTiny = 1e-99;
/// Speed of light as the vertex times use it, mm/ns.
constexpr double kSpeedOfLight = 299.792;
/// The coherent rate at any orientation of the jittered crystal stays below this multiple of
/// the tabulated spectrum's peak; a rate above it raises the bound.
constexpr double kRateBoundMargin = 2;
/// Ratio of the horizontal to the vertical emittance of the electron beam.
constexpr double kEmittanceRatio = 2.5;

/// A density of a table is never negative: a rate that rounds below zero near an end point
/// would otherwise make the cumulative sum fall.
double Density(double rate) {
  return rate > 0 ? rate : 0;
}

/// Appends the grid to a table with the left sum T_i = d_0 + ... + d_(i-1) as its cumulative,
/// then normalises by T_500 (density by T_500 * step).
void FillLeftSum(QuorlPrimaryGeneratorAction::ImportanceSampler& table,
                 const std::vector<double>& grid, const std::vector<double>& density, double step) {
  double sum = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    table.randvar.push_back(grid[i]);
    table.density.push_back(density[i]);
    table.integral.push_back(sum);
    sum += density[i];
  }
  const double total = sum - density.back();
  for (double& d : table.density)
    d /= total * step;
  for (double& I : table.integral)
    I /= total;
}

}  // namespace

void QuorlPrimaryGeneratorAction::ImportanceSampler::Draw(double u, double& value,
                                                          double& pdf) const {
  std::size_t i = 1;
  while (i + 1 < integral.size() && integral[i] < u)
    ++i;
  const double I0 = integral[i - 1], I1 = integral[i];
  if (!(I1 > I0)) {
    value = randvar[i];
    pdf = density[i];
    return;
  }
  value = ((I1 - u) * randvar[i - 1] + (u - I0) * randvar[i]) / (I1 - I0);
  pdf = ((I1 - u) * density[i - 1] + (u - I0) * density[i]) / (I1 - I0);
}

void QuorlPrimaryGeneratorAction::prepareCobremsImportanceSamplingPDFs() {
  CobremsGenerator& gen = *fCobremsGenerator;
  const double Emin = gen.getPhotonEnergyMin() * 1000;
  const double Emax = gen.getBeamEnergy() * 1000;
  const double xmin = Emin / Emax;

  // Coherent photons in x, trapezoid rule, after the smearing by the beam-crystal spread.
  {
    const double dx = (1 - xmin) / kNdim;
    std::vector<double> x(kNdim + 1), y(kNdim + 1);
    for (int i = 0; i <= kNdim; ++i) {
      x[i] = xmin + i * dx;
      y[i] = kTwoPi * gen.Rate_dNcdxdp(x[i], kHalfPi);
    }
    gen.applyBeamCrystalConvolution(kNdim + 1, x.data(), y.data());
    double sum = 0;
    for (int i = 0; i <= kNdim; ++i) {
      y[i] = Density(y[i]);
      if (i > 0) sum += (y[i - 1] + y[i]) / 2;
      fCoherentPDFx.randvar.push_back(x[i]);
      fCoherentPDFx.density.push_back(y[i]);
      fCoherentPDFx.integral.push_back(sum);
    }
    for (double& d : fCoherentPDFx.density)
      d /= sum * dx;
    for (double& I : fCoherentPDFx.integral)
      I /= sum;
    fCoherentRate = sum * dx;
    fCoherentRateBound = kRateBoundMargin * *std::max_element(y.begin(), y.end());
  }

  // Incoherent photons in ln x, from the rate integrated over angles: x dN/dx. (At theta2 = 0
  // alone the rate vanishes at the end point while photons at larger angles do not, so such a
  // table would give weights without bound near x = 1.) Its integral is the incoherent share.
  {
    const double L0 = std::log(xmin);
    const double dL = L0 / -kNdim;
    std::vector<double> l(kNdim + 1), d(kNdim + 1);
    double total = 0;
    for (int i = 0; i <= kNdim; ++i) {
      l[i] = L0 + i * dL;
      const double x = std::exp(l[i]);
      d[i] = Density(gen.Rate_dNidx(x) * x);
      if (i < kNdim) total += d[i] * dL;
    }
    // The rate drops to zero only within about 1e-5 of the end point, far inside the last
    // interval: the end node keeps the level of the one before, so that the interpolated
    // density stays above the rate there (the left sum never counts it).
    d[kNdim] = std::max(d[kNdim], d[kNdim - 1]);
    FillLeftSum(fIncoherentPDFlogx, l, d, dL);
    fIncoherentRate = total;
  }

  // Incoherent photons in y = 1 / (1 + theta2 / theta02), at x = 1/2: the density in y is
  // dN/dtheta2 dtheta2/dy = dN/dtheta2 theta02 / y^2, the Jacobian that the weights divide by.
  {
    fIncoherentPDFtheta02 = kTheta02;
    const double dy = (1 - kLowestY) / kNdim;
    std::vector<double> y(kNdim + 1), d(kNdim + 1);
    for (int i = 0; i <= kNdim; ++i) {
      y[i] = kLowestY + i * dy;
      const double theta2 = (1 / y[i] - 1) * fIncoherentPDFtheta02;
      d[i] = Density(gen.Rate_dNidxdt2(0.5, theta2) * fIncoherentPDFtheta02 / (y[i] * y[i]));
    }
    FillLeftSum(fIncoherentPDFy, y, d, dy);
  }
  fCoherentPDFx.Pcut = kPcut;
  fIncoherentPDFlogx.Pcut = kPcut;
}

// The crystal's orientation for one photon: the configured angles jittered by the beam's
// divergence, multiple scattering at a random depth of the radiator and the crystal mosaic.
// Every jitter is a signed Gaussian angle (rad); the configured angles do not change.
void QuorlPrimaryGeneratorAction::JitterCrystal() {
  CobremsGenerator& gen = *fCobremsGenerator;
  const double phi_m = kTwoPi * G4UniformRand();
  const double r_m = std::sqrt(-2 * std::log(G4UniformRand())) * gen.getTargetCrystalMosaicSpread();
  const double mosaic_x = r_m * std::cos(phi_m);
  const double mosaic_y = r_m * std::sin(phi_m);

  const double emittance = gen.getBeamEmittance();
  const double spot = gen.getCollimatorSpotrms();
  const double beam_x = emittance / spot * G4RandGauss::shoot();
  const double beam_y = emittance / kEmittanceRatio / spot * G4RandGauss::shoot();

  const double sigma2 = gen.Sigma2MS(gen.getTargetThickness() * G4UniformRand());
  const double ms_x = std::sqrt(sigma2) * G4RandGauss::shoot();
  const double ms_y = std::sqrt(sigma2) * G4RandGauss::shoot();

  const double tx = gen.getTargetThetax();
  const double ty = gen.getTargetThetay();
  const double tz = gen.getTargetThetaz();
  gen.resetTargetOrientation();
  gen.RotateTarget(0, kHalfPi, 0);
  gen.RotateTarget(0, 0, kQuarterPi);
  gen.RotateTarget(beam_x + ms_x - tx - mosaic_x, beam_y + ms_y - ty - mosaic_y, -tz);
}

void QuorlPrimaryGeneratorAction::DrawCoherentPhoton(double& x, double& phi, double& theta2,
                                                     double& polarization) {
  CobremsGenerator& gen = *fCobremsGenerator;
  ImportanceSampler& table = fCoherentPDFx;
  CobremsGenerator::reflection_terms_t terms;
  double R;
  for (;;) {
    double pdf;
    table.Draw(G4UniformRand(), x, pdf);
    // A candidate whose weight could not reach the acceptance level even at the bound of the
    // rate is rejected without the lattice sum: the same decision at a fraction of the cost.
    const double u = G4UniformRand();
    if (u * table.Pcut * (pdf + kTiny) > fCoherentRateBound) {
      ++table.Nfailed;
      continue;
    }
    terms = gen.ReflectionTerms(x);
    R = kTwoPi * gen.Rate_dNcdxdp(terms, kQuarterPi);
    if (R > fCoherentRateBound) fCoherentRateBound = kRateBoundMargin * R;
    const double P = R / (pdf + kTiny);
    if (P > table.Pmax) table.Pmax = P;
    if (P > table.Pcut) {
      G4cout << "Warning in GenerateBeamPhoton - Pfactor " << P
             << " exceeds fCoherentPDFx.Pcut = " << table.Pcut << ", please increase." << G4endl;
    }
    if (u * table.Pcut > P) {
      ++table.Nfailed;
      continue;
    }
    table.Psum += P;
    ++table.Npassed;
    break;
  }
  // The rate is linear in cos^2 phi and at most R / pi over the azimuth.
  double r;
  do {
    phi = kTwoPi * G4UniformRand();
    r = gen.Rate_dNcdxdp(terms, phi);
  } while (!(r > G4UniformRand() * R / kPi));
  theta2 = 0;
  if (!gen.fQ2weight.empty()) {
    const double target = G4UniformRand() * gen.fQ2weight.back();
    std::size_t j = 0;
    while (j + 1 < gen.fQ2weight.size() && gen.fQ2weight[j] < target)
      ++j;
    theta2 = gen.fQ2theta2[j];
  }
  polarization = gen.Polarization(x, theta2);
}

// The weight of a candidate (ln x, y) is dN/dx dtheta2 times the Jacobian
// x dtheta2/dy = x theta02 / y^2, over the density it was drawn with.
void QuorlPrimaryGeneratorAction::DrawIncoherentPhoton(double& x, double& phi, double& theta2,
                                                       double& polarization) {
  CobremsGenerator& gen = *fCobremsGenerator;
  ImportanceSampler& table = fIncoherentPDFlogx;
  for (;;) {
    double l, pdf_x, y, pdf_y;
    table.Draw(G4UniformRand(), l, pdf_x);
    fIncoherentPDFy.Draw(G4UniformRand(), y, pdf_y);
    x = std::exp(l);
    theta2 = (1 / (kTiny + y) - 1) * fIncoherentPDFtheta02;
    const double pdf = pdf_x * pdf_y;
    const double P =
        gen.Rate_dNidxdt2(x, theta2) * x * fIncoherentPDFtheta02 / (y * y + kTiny) / (pdf + kTiny);
    if (P > table.Pmax) table.Pmax = P;
    if (P > table.Pcut) {
      G4cout << "Warning in GenerateBeamPhoton - Pfactor " << P
             << " exceeds fIncoherentPDFlogx.Pcut = " << table.Pcut << ", please increase."
             << G4endl;
    }
    if (G4UniformRand() * table.Pcut > P) {
      ++table.Nfailed;
      continue;
    }
    table.Psum += P;
    ++table.Npassed;
    break;
  }
  phi = kTwoPi * G4UniformRand();
  polarization = 0;
}

void QuorlPrimaryGeneratorAction::GenerateBeamPhoton(G4Event* event, double t0) {
  JitterCrystal();
  double x, phi, theta2, polarization;
  const double coherentShare = fCoherentRate / (fCoherentRate + fIncoherentRate + kTiny);
  if (G4UniformRand() < coherentShare) {
    DrawCoherentPhoton(x, phi, theta2, polarization);
  } else {
    DrawIncoherentPhoton(x, phi, theta2, polarization);
  }

  // The photon leaves the radiator at the beam's start with energy x E0 and polar angle
  // sqrt(theta2) me/E0; t0 is its time at the target centre.
  const double E0 = fCobremsGenerator->getBeamEnergy();
  const double theta = std::sqrt(theta2) * CobremsGenerator::me / E0;
  const G4ThreeVector direction(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                std::cos(theta));
  const double energy = x * E0 * 1000;
  auto* vertex = new G4PrimaryVertex(G4ThreeVector(0, 0, fBeamStartZ),
                                     t0 + (fBeamStartZ - fTargetCenterZ) / kSpeedOfLight);
  auto* photon = new G4PrimaryParticle(fParticleTable->FindParticle(22));
  photon->SetMomentum(energy * direction.x(), energy * direction.y(), energy * direction.z());
  // Linear polarisation in the plane of the crystal's horizontal axis.
  G4ThreeVector plane = G4ThreeVector(1, 0, 0) - direction.x() * direction;
  photon->SetPolarization(polarization * plane.unit());
  vertex->SetPrimary(photon);
  event->AddPrimaryVertex(vertex);
}

void QuorlPrimaryGeneratorAction::GeneratePrimariesCobrems(G4Event* event) {
  GenerateBeamPhoton(event, 0);
  ++fEventCount;
}
