#ifndef VEXMOOR_COBREMS_COBREMSGENERATOR_H
#define VEXMOOR_COBREMS_COBREMSGENERATOR_H

#include <string>
#include <vector>

/// Calculator of the photon beam that an electron beam makes by bremsstrahlung in a thin crystal
/// radiator (diamond or silicon) followed by a collimator: coherent and incoherent spectra, the
/// linear polarisation of coherent photons, the collimator acceptance, multiple scattering in the
/// radiator and the smearing of the coherent spectrum by beam divergence and crystal mosaic.
///
/// Units everywhere (arguments, results, accessors): energies GeV, lengths m, angles rad, beam
/// emittance m*rad, density g/cm^3, atomic weight amu, Debye-Waller constant GeV^-2, temperatures
/// K. The photon energy is the fraction x = k/E0 of the beam energy. Photon emission angles enter
/// the rate and acceptance formulas as theta2, the squared angle in units of (me/E0)^2, so that
/// the true angle is sqrt(theta2) * me/E0.
///
/// Every pi-derived constant is formed from the class's own `dpi`, so results depart from the
/// full-precision value of pi from about the 14th significant digit on.
///
/// An instance holds no lock and is not re-entrant: the coherent rate refills the public tables
/// `fQ2theta2` and `fQ2weight`, and the rates with a collimator given for one call change and
/// restore the collimator. One instance is used by one thread at a time.
class CobremsGenerator {
 public:
  static constexpr double dpi = 3.1415926535897;    ///< pi, to 13 decimals
  static constexpr double me = 0.00051099891;       ///< electron mass, GeV
  static constexpr double alpha = 0.0072973525698;  ///< fine-structure constant
  static constexpr double hbarc = 1.973269718e-16;  ///< hbar*c, GeV*m

  /// One lattice reflection's share of the coherent rate at one x. The rate of a reflection is
  /// linear in cos^2(phi):
  ///   rate(phi) = ((scale * (unpolarised - tilt * cos^2 phi)) * acceptance) * polarisation,
  /// where acceptance and polarisation are 1 unless the collimated and polarised flags were set.
  struct reflection_term_t {
    double theta2;        ///< emission angle squared, (me/E0)^2
    double scale;         ///< sigma0 qT^2 |S|^2 (FF b^2)^2 exp(-q^2 B) (1-x) / ((1+theta2) x)^2
    double tilt;          ///< 8 theta2 / (1+theta2)^2 (1-x)
    double acceptance;    ///< collimator acceptance at theta2, 1 without collimator; 0 where
                          ///< the reflection's share is below the rounding of the sum before it
    double polarisation;  ///< linear polarisation at (x, theta2), or 1
  };
  /// The reflections that emit photons of fraction x, in the order of the reflection loop, for the
  /// crystal, orientation, beam, collimator and flags of the calculator when they were made.
  struct reflection_terms_t {
    double x = 0;
    double unpolarised = 0;  ///< 1 + (1-x)^2
    std::vector<reflection_term_t> terms;
  };

  /// Theta2 of each reflection accepted by the last coherent-rate evaluation, (me/E0)^2.
  std::vector<double> fQ2theta2;
  /// Running sum of the coherent rate over those reflections, same order.
  std::vector<double> fQ2weight;

  /// Beam energy Emax_GeV, the crystal tilted so that the primary coherent edge lies at
  /// photon energy Epeak_GeV; prints the beam-line set-up unless `announce` is false, for a
  /// caller that changes the set-up first and then calls `printInitialization` itself.
  CobremsGenerator(double Emax_GeV, double Epeak_GeV, bool announce = true);

  void setBeamEnergy(double Ebeam_GeV) { fBeamEnergy = Ebeam_GeV; }
  void setBeamErms(double Erms_GeV) { fBeamErms = Erms_GeV; }
  void setBeamEmittance(double emit_m_r) { fBeamEmittance = emit_m_r; }
  void setCollimatorSpotrms(double spotrms_m) { fCollimatorSpotrms = spotrms_m; }
  void setCollimatorDistance(double distance_m) { fCollimatorDistance = distance_m; }
  void setCollimatorDiameter(double diameter_m) { fCollimatorDiameter = diameter_m; }
  void setTargetThickness(double thickness_m) { fTargetThickness = thickness_m; }
  /// Setting an angle does not rotate the crystal: only resetTargetOrientation, RotateTarget and
  /// setCoherentEdge change the orientation matrix.
  void setTargetThetax(double thetax) { fTargetThetax = thetax; }
  void setTargetThetay(double thetay) { fTargetThetay = thetay; }
  void setTargetThetaz(double thetaz) { fTargetThetaz = thetaz; }
  void setCollimatedFlag(bool flag) { fCollimatedFlag = flag; }
  void setPolarizedFlag(bool flag) { fPolarizedFlag = flag; }
  void setPhotonEnergyMin(double Emin_GeV) { fPhotonEnergyMin = Emin_GeV; }

  double getBeamEnergy() const { return fBeamEnergy; }
  double getBeamErms() const { return fBeamErms; }
  double getBeamEmittance() const { return fBeamEmittance; }
  double getCollimatorSpotrms() const { return fCollimatorSpotrms; }
  double getCollimatorDistance() const { return fCollimatorDistance; }
  double getCollimatorDiameter() const { return fCollimatorDiameter; }
  double getTargetThickness() const { return fTargetThickness; }
  double getTargetThetax() const { return fTargetThetax; }
  double getTargetThetay() const { return fTargetThetay; }
  double getTargetThetaz() const { return fTargetThetaz; }
  double getPhotonEnergyMin() const { return fPhotonEnergyMin; }
  bool getCollimatedFlag() const { return fCollimatedFlag; }
  bool getPolarizedFlag() const { return fPolarizedFlag; }
  std::string getTargetCrystal() const { return fTargetCrystal.name; }
  int getTargetCrystalNsites() const { return fTargetCrystal.nsites; }
  double getTargetCrystalAtomicNumber() const { return fTargetCrystal.Z; }
  double getTargetCrystalAtomicWeight() const { return fTargetCrystal.A; }
  double getTargetCrystalDensity() const { return fTargetCrystal.density; }
  double getTargetCrystalLatticeConstant() const { return fTargetCrystal.lattice_constant; }
  double getTargetCrystalRadiationLength() const { return fTargetCrystal.radiation_length; }
  double getTargetCrystalDebyeWallerConst() const { return fTargetCrystal.Debye_Waller_const; }
  double getTargetCrystalMosaicSpread() const { return fTargetCrystal.mosaic_spread; }
  double getTargetCrystalBetaFF() const { return fTargetCrystal.betaFF; }

  /// Loads "diamond" or "silicon" (exact, case-sensitive name); any other name ends the process
  /// with status 1. Beam, collimator and orientation are kept: call setCoherentEdge again to put
  /// the edge of the new crystal at a given energy.
  void setTargetCrystal(std::string crystal);
  /// Orientation matrix = identity (crystal axes along the lab axes).
  void resetTargetOrientation();
  /// Rotates the crystal about lab z, then y, then x; the stored angles are not changed.
  void RotateTarget(double thetax, double thetay, double thetaz);
  /// Orients the crystal so that the primary coherent edge lies at photon energy Epeak_GeV.
  void setCoherentEdge(double Epeak_GeV);

  /// Radiation length of the crystal, m (Tsai's formula, as tabulated by the PDG).
  double getTargetRadiationLength_PDG() const;
  /// Radiation length of the crystal, m (Schiff's form with the Z(Z + zeta) atomic term).
  double getTargetRadiationLength_Schiff() const;
  /// Debye-Waller constant B in exp(-q^2 B), GeV^-2, of the crystal at temperature T_K for a
  /// Debye temperature DebyeT_K (Debye model); the crystal's stored constant is not changed.
  double getTargetDebyeWallerConstant(double DebyeT_K, double T_K) const;

  void printBeamlineInfo() const;
  void printTargetCrystalInfo() const;
  /// An empty line, "Initialization for coherent bremsstrahlung calculation" and the beam-line
  /// printout.
  void printInitialization() const;

  // Rates: photon yield per electron, per unit x.

  /// Coherent rate per unit x and per radian of phi (phi enters through cos^2 phi only); refills
  /// `fQ2theta2` and `fQ2weight`.
  double Rate_dNcdxdp(double x, double phi);
  /// The same from reflections already evaluated at their x by ReflectionTerms: a caller that
  /// tries several azimuths at one x pays for the lattice sum and the acceptances once. Refills
  /// the tables; the result equals Rate_dNcdxdp(terms.x, phi) while the calculator is unchanged.
  double Rate_dNcdxdp(const reflection_terms_t& terms, double phi);
  /// Every reflection that emits photons of fraction x, with its share of the coherent rate.
  reflection_terms_t ReflectionTerms(double x) const;
  /// Coherent rate per unit x, averaged over phi: 2 pi Rate_dNcdxdp(x, pi/4).
  double Rate_dNcdx(double x);
  /// The same with a collimator given for this call (see Rate_dNtdx).
  double Rate_dNcdx(double x, double distance_m, double diameter_m);
  /// Incoherent rate per unit x and per unit theta2.
  double Rate_dNidxdt2(double x, double theta2) const;
  /// Incoherent rate per unit x, integrated over theta2; 0 above x = 1.
  double Rate_dNidx(double x) const;
  /// Incoherent rate per unit x over all angles, closed form, without collimation.
  double Rate_dNBidx(double x) const;
  /// Total rate per unit x: Rate_dNcdx(x) + Rate_dNidx(x).
  double Rate_dNtdx(double x);
  /// The same with a collimator given for this call: a positive distance_m replaces the
  /// distance; a positive diameter_m replaces the diameter, a negative one gives the collimator
  /// half-angle in units of me/E0; zero keeps the configured value. Both are restored.
  double Rate_dNtdx(double x, double distance_m, double diameter_m);
  /// Total rate per unit photon energy, GeV^-1: Rate_dNtdx(k/E0) / E0.
  double Rate_dNtdk(double k_GeV);
  /// (coherent + incoherent) / incoherent at x.
  double CoherentEnhancement(double x);
  /// Degree of linear polarisation of coherent photons of fraction x emitted at theta2.
  double Polarization(double x, double theta2) const;
  /// Angular factor of the parallel component.
  double Rate_para(double x, double theta2, double phi) const;
  /// Angular factor of the orthogonal component.
  double Rate_ortho(double x, double theta2, double phi) const;

  // Between radiator and target.

  /// Fraction of photons emitted at theta2 that pass the collimator, given the beam spot and the
  /// multiple scattering of the electrons in the radiator.
  double Acceptance(double theta2) const;
  /// The same for a photon at azimuth phi with the collimator displaced by (xshift_m, yshift_m).
  double Acceptance(double theta2, double phi, double xshift_m, double yshift_m) const;
  /// Mean squared projected multiple-scattering angle, rad^2, of a radiator thickness_m thick:
  /// |Sigma2MS_Geant(thickness_m)|.
  double Sigma2MS(double thickness_m) const;
  /// Kaune's estimate (Rossi-Greisen form with the carbon correction 21/23), rad^2.
  double Sigma2MS_Kaune(double thickness_m) const;
  /// Highland's formula as tabulated by the PDG, rad^2.
  double Sigma2MS_PDG(double thickness_m) const;
  /// Lynch and Dahl's fit to Moliere's distribution (F = 0.98), rad^2.
  double Sigma2MS_Geant(double thickness_m) const;
  /// Hanson's 1/e width of Moliere's distribution, halved to a projected angle, rad^2.
  double Sigma2MS_Hanson(double thickness_m) const;
  /// Smears a coherent spectrum tabulated on nbins bins, from xvalues[0] to xvalues[nbins-1], by
  /// the angular spread of the electrons about the crystal (beam divergence, mosaic spread and
  /// multiple scattering); yvalues is replaced in place. Needs arrays of nbins doubles; nbins < 1
  /// changes nothing.
  void applyBeamCrystalConvolution(int nbins, double* xvalues, double* yvalues) const;

 private:
  struct lattice_vector {
    double x = 0;
    double y = 0;
    double z = 0;
    lattice_vector() = default;
    lattice_vector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  };

  struct crystal_parameters_t {
    std::string name;
    int nsites = 0;
    double Z = 0;
    double A = 0;                   // amu
    double density = 0;             // g/cm^3
    double lattice_constant = 0;    // m
    double radiation_length = 0;    // m
    double Debye_Waller_const = 0;  // GeV^-2
    double mosaic_spread = 0;       // rad
    double betaFF = 0;              // GeV^-1
    std::vector<lattice_vector> ucell_site;
    lattice_vector primaryHKL;
  };

  /// A reflection of the crystal lattice with a non-vanishing structure factor.
  struct reflection_t {
    double h, k, l;
    double S2;  // |sum over sites of exp(2 pi i (h,k,l).site)|^2
  };

  /// The reflections of the Miller-index box that the coherent rate sums over, in loop order;
  /// they depend on the crystal alone, so they are found once per crystal.
  void FindReflections();

  crystal_parameters_t fTargetCrystal;
  std::vector<reflection_t> fReflections;
  double fTargetThickness = 2e-5;
  double fTargetThetax = 0;
  double fTargetThetay = 0.05;
  double fTargetThetaz = 0;
  double fTargetRmatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double fBeamEnergy = 0;
  double fBeamErms = 0.0006;
  double fBeamEmittance = 2.5e-9;
  double fCollimatorSpotrms = 0.0005;
  double fCollimatorDistance = 76;
  double fCollimatorDiameter = 0.0034;
  bool fCollimatedFlag = true;
  bool fPolarizedFlag = false;
  double fPhotonEnergyMin = 0.12;
};

#endif
