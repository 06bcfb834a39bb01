/* Particle types of the experiment, numbered by the GEANT3 scheme, and their properties.
 *
 * Plain C, so that the flat record interface and C programs can include it.
 * The numbers are stored in files: never renumber. 80 and 81 are legacy codes
 * for Rho0 and omega, which every table function maps first (RemapParticleID).
 *
 * Everything below is driven by the one table VEXMOOR_PARTICLE_TABLE: the
 * enumeration and every table function expand it. A lookup by type is one load
 * from an index by number (O(1), no branch on the type).
 *
 * Columns of a row:
 *   enumerator, number, display name, ROOT (TLatex) label, mass (GeV),
 *   charge (e), PDG code, fixed mass, final state, detached vertex, multiplex power
 * - fixed mass: a kinematic fit constrains the particle's mass as a whole.
 * - final state: the particle is detected, not reconstructed from its decay.
 * - detached vertex: it flies a measurable distance before it decays.
 * - multiplex power: exponent of the type in the tree writer's multiplex
 *   identifier; final-state types and Pi0 count in decimal digits (0-16),
 *   the others in bits (0-46, bit 16 unused); -1 for none.
 * Masses and PDG codes are those of the PDG listings (2024 edition) unless the
 * reconstruction fixes older values (Pi0, PiPlus, PiMinus, KPlus, Proton,
 * AntiProton, Neutron, AntiNeutron); nuclei carry their nuclear masses (CODATA
 * 2018; Pb208 from the atomic mass less its electrons and their binding energy).
 * Geantino, a tracking test particle, has no PDG code (0).
 */
#ifndef VEXMOOR_PARTICLE_TYPE_H
#define VEXMOOR_PARTICLE_TYPE_H

#include <math.h>
#include <stdio.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* clang-format off */
#define VEXMOOR_PARTICLE_TABLE(ROW) \
  ROW(Unknown,            0, "Unknown",      "X",                  HUGE_VAL,       0,  0,          0, 0, 0, -1) \
  ROW(Gamma,              1, "Photon",       "#gamma",             0.0,            0,  22,         1, 1, 0,  0) \
  ROW(Positron,           2, "Positron",     "e^{+}",              0.00051099895,  1,  -11,        1, 1, 0,  1) \
  ROW(Electron,           3, "Electron",     "e^{-}",              0.00051099895, -1,  11,         1, 1, 0,  2) \
  ROW(Neutrino,           4, "Neutrino",     "#nu",                0.0,            0,  12,         1, 1, 0,  3) \
  ROW(MuonPlus,           5, "Muon+",        "#mu^{+}",            0.1056583755,   1,  -13,        1, 1, 1,  4) \
  ROW(MuonMinus,          6, "Muon-",        "#mu^{-}",            0.1056583755,  -1,  13,         1, 1, 1,  5) \
  ROW(Pi0,                7, "Pi0",          "#pi^{0}",            0.1349766,      0,  111,        1, 0, 0,  6) \
  ROW(PiPlus,             8, "Pi+",          "#pi^{+}",            0.13957018,     1,  211,        1, 1, 1,  7) \
  ROW(PiMinus,            9, "Pi-",          "#pi^{-}",            0.13957018,    -1,  -211,       1, 1, 1,  8) \
  ROW(KLong,             10, "KLong",        "K^{0}_{L}",          0.497611,       0,  130,        1, 1, 1,  9) \
  ROW(KPlus,             11, "K+",           "K^{+}",              0.493677,       1,  321,        1, 1, 1, 10) \
  ROW(KMinus,            12, "K-",           "K^{-}",              0.493677,      -1,  -321,       1, 1, 1, 11) \
  ROW(Neutron,           13, "Neutron",      "n",                  0.939565379,    0,  2112,       1, 1, 1, 12) \
  ROW(Proton,            14, "Proton",       "p",                  0.938272046,    1,  2212,       1, 1, 0, 13) \
  ROW(AntiProton,        15, "AntiProton",   "#bar{p}",            0.938272046,   -1,  -2212,      1, 1, 0, 14) \
  ROW(KShort,            16, "KShort",       "K^{0}_{S}",          0.497611,       0,  310,        1, 0, 1,  0) \
  ROW(Eta,               17, "Eta",          "#eta",               0.547862,       0,  221,        1, 0, 0,  1) \
  ROW(Lambda,            18, "Lambda",       "#Lambda",            1.115683,       0,  3122,       1, 0, 1,  2) \
  ROW(SigmaPlus,         19, "Sigma+",       "#Sigma^{+}",         1.18937,        1,  3222,       1, 0, 1,  3) \
  ROW(Sigma0,            20, "Sigma0",       "#Sigma^{0}",         1.192642,       0,  3212,       1, 0, 0,  4) \
  ROW(SigmaMinus,        21, "Sigma-",       "#Sigma^{-}",         1.197449,      -1,  3112,       1, 0, 1,  5) \
  ROW(Xi0,               22, "Xi0",          "#Xi^{0}",            1.31486,        0,  3322,       1, 0, 1,  6) \
  ROW(XiMinus,           23, "Xi-",          "#Xi^{-}",            1.32171,       -1,  3312,       1, 0, 1,  7) \
  ROW(OmegaMinus,        24, "Omega-",       "#Omega^{-}",         1.67245,       -1,  3334,       1, 0, 1,  8) \
  ROW(AntiNeutron,       25, "AntiNeutron",  "#bar{n}",            0.939565379,    0,  -2112,      1, 1, 1, 15) \
  ROW(AntiLambda,        26, "AntiLambda",   "#bar{#Lambda}",      1.115683,       0,  -3122,      1, 0, 1,  9) \
  ROW(AntiSigmaMinus,    27, "AntiSigma-",   "#bar{#Sigma}^{-}",   1.18937,       -1,  -3222,      1, 0, 1, 10) \
  ROW(AntiSigma0,        28, "AntiSigma0",   "#bar{#Sigma}^{0}",   1.192642,       0,  -3212,      1, 0, 0, 11) \
  ROW(AntiSigmaPlus,     29, "AntiSigma+",   "#bar{#Sigma}^{+}",   1.197449,       1,  -3112,      1, 0, 1, 12) \
  ROW(AntiXi0,           30, "AntiXi0",      "#bar{#Xi}^{0}",      1.31486,        0,  -3322,      1, 0, 1, 13) \
  ROW(AntiXiPlus,        31, "AntiXi+",      "#bar{#Xi}^{+}",      1.32171,        1,  -3312,      1, 0, 1, 14) \
  ROW(AntiOmegaPlus,     32, "AntiOmega+",   "#bar{#Omega}^{+}",   1.67245,        1,  -3334,      1, 0, 1, 15) \
  ROW(omega,             33, "omega",        "#omega",             0.78266,        0,  223,        0, 0, 0, 20) \
  ROW(phiMeson,          34, "phi",          "#phi",               1.019461,       0,  333,        0, 0, 0, 22) \
  ROW(EtaPrime,          35, "EtaPrime",     "#eta'",              0.95778,        0,  331,        1, 0, 0, 21) \
  ROW(RhoPlus,           42, "Rho+",         "#rho^{+}",           0.77511,        1,  213,        0, 0, 0, 18) \
  ROW(RhoMinus,          43, "Rho-",         "#rho^{-}",           0.77511,       -1,  -213,       0, 0, 0, 19) \
  ROW(Rho0,              44, "Rho0",         "#rho^{0}",           0.77526,        0,  113,        0, 0, 0, 17) \
  ROW(Deuteron,          45, "Deuteron",     "d",                  1.87561294257,  1,  1000010020, 1, 1, 1, 16) \
  ROW(Helium,            47, "Helium",       "He",                 3.7273794066,   2,  1000020040, 1, 1, 1, -1) \
  ROW(Geantino,          48, "Geantino",     "geantino",           0.0,            0,  0,          1, 0, 0, -1) \
  ROW(Triton,            49, "Triton",       "t",                  2.80892113298,  1,  1000010030, 1, 1, 1, -1) \
  ROW(DeltaPlusPlus,     82, "Delta++",      "#Delta^{++}",        1.232,          2,  2224,       0, 0, 0, 35) \
  ROW(Jpsi,              83, "Jpsi",         "J/#psi",             3.0969,         0,  443,        1, 0, 0, 36) \
  ROW(Eta_c,             84, "EtaC",         "#eta_{c}",           2.98409,        0,  441,        0, 0, 0, 37) \
  ROW(Chi_c0,            85, "ChiC0",        "#chi_{c0}",          3.4155,         0,  10441,      0, 0, 0, 38) \
  ROW(Chi_c1,            86, "ChiC1",        "#chi_{c1}",          3.51067,        0,  20443,      1, 0, 0, 39) \
  ROW(Chi_c2,            87, "ChiC2",        "#chi_{c2}",          3.55617,        0,  445,        1, 0, 0, 40) \
  ROW(Psi2s,             88, "Psi(2S)",      "#psi(2S)",           3.686097,       0,  100443,     1, 0, 0, 41) \
  ROW(D0,                89, "D0",           "D^{0}",              1.86484,        0,  421,        1, 0, 0, 42) \
  ROW(DPlus,             90, "D+",           "D^{+}",              1.86966,        1,  411,        1, 0, 0, 43) \
  ROW(Dstar0,            91, "D*0",          "D^{*0}",             2.00686,        0,  423,        1, 0, 0, 44) \
  ROW(DstarPlus,         92, "D*+",          "D^{*+}",             2.01027,        1,  413,        1, 0, 0, 45) \
  ROW(Lambda_c,          93, "LambdaC",      "#Lambda_{c}",        2.28646,        1,  4122,       1, 0, 0, 46) \
  ROW(Pb208,            111, "Pb208",        "^{208}Pb",           193.687691,    82,  1000822080, 1, 1, 0, -1) \
  ROW(a0_980,           163, "a0(980)",      "a_{0}(980)",         0.980,          0,  9000111,    0, 0, 0, 23) \
  ROW(f0_980,           164, "f0(980)",      "f_{0}(980)",         0.990,          0,  9010221,    0, 0, 0, 24) \
  ROW(KStar_892_0,      165, "K*(892)0",     "K*(892)^{0}",        0.89556,        0,  313,        0, 0, 0, 25) \
  ROW(KStar_892_Plus,   166, "K*(892)+",     "K*(892)^{+}",        0.89188,        1,  323,        0, 0, 0, 26) \
  ROW(KStar_892_Minus,  167, "K*(892)-",     "K*(892)^{-}",        0.89188,       -1,  -323,       0, 0, 0, 27) \
  ROW(AntiKStar_892_0,  168, "antiK*(892)0", "#bar{K*}(892)^{0}",  0.89556,        0,  -313,       0, 0, 0, 28) \
  ROW(K1_1400_Plus,     169, "K1(1400)+",    "K_{1}(1400)^{+}",    1.403,          1,  20323,      0, 0, 0, 29) \
  ROW(K1_1400_Minus,    170, "K1(1400)-",    "K_{1}(1400)^{-}",    1.403,         -1,  -20323,     0, 0, 0, 30) \
  ROW(b1_1235_Plus,     171, "b1(1235)+",    "b_{1}(1235)^{+}",    1.2295,         1,  10213,      0, 0, 0, 31) \
  ROW(Sigma_1385_Minus, 172, "Sigma(1385)-", "#Sigma(1385)^{-}",   1.3872,        -1,  3114,       0, 0, 0, 32) \
  ROW(Sigma_1385_0,     173, "Sigma(1385)0", "#Sigma(1385)^{0}",   1.3838,         0,  3214,       0, 0, 0, 33) \
  ROW(Sigma_1385_Plus,  174, "Sigma(1385)+", "#Sigma(1385)^{+}",   1.38283,        1,  3224,       0, 0, 0, 34)
/* clang-format on */

#define VEXMOOR_PARTICLE_ENUMERATOR(name, number, ...) name = number,
typedef enum { VEXMOOR_PARTICLE_TABLE(VEXMOOR_PARTICLE_ENUMERATOR) } Particle_t;
#undef VEXMOOR_PARTICLE_ENUMERATOR

/* One row of the table; see the column list above. */
typedef struct {
  const char* name;
  const char* root_name;
  double mass_GeV;
  int charge;
  int pdg;
  bool fixed_mass;
  bool final_state;
  bool detached_vertex;
  int multiplex_power;
} ParticleProperties_t;

/* Position of each type's row in the table. */
#define VEXMOOR_PARTICLE_ROW_INDEX(name, ...) VexmoorParticleRow_##name,
enum { VEXMOOR_PARTICLE_TABLE(VEXMOOR_PARTICLE_ROW_INDEX) VexmoorParticleRowCount };
#undef VEXMOOR_PARTICLE_ROW_INDEX

/* The legacy numbers 80 and 81 stand for Rho0 and omega; every other value is unchanged. */
static inline Particle_t RemapParticleID(Particle_t p) {
  switch ((int)p) {
    case 80:
      return Rho0;
    case 81:
      return omega;
    default:
      return p;
  }
}

/* The row of each type number, plus one (0: no type), indexed by the number, so that a lookup
 * is one load. Built from the table: in C++ at compile time, where a number used twice or above
 * 255 stops the compilation; in C by designated initializers, where a number used twice draws a
 * warning (-Woverride-init). */
#ifdef __cplusplus
struct VexmoorParticleRowIndex_t {
  unsigned char row_plus_one[256];
};
constexpr VexmoorParticleRowIndex_t VexmoorMakeParticleRowIndex() {
#define VEXMOOR_PARTICLE_NUMBER(name, number, ...) number,
  const int numbers[] = {VEXMOOR_PARTICLE_TABLE(VEXMOOR_PARTICLE_NUMBER)};
#undef VEXMOOR_PARTICLE_NUMBER
  VexmoorParticleRowIndex_t index{};
  for (int row = 0; row < VexmoorParticleRowCount; row++) {
    if (index.row_plus_one[numbers[row]] != 0) throw "particle number used twice";
    index.row_plus_one[numbers[row]] = static_cast<unsigned char>(row + 1);
  }
  return index;
}
inline constexpr VexmoorParticleRowIndex_t kVexmoorParticleRowIndex = VexmoorMakeParticleRowIndex();
#endif

/* The row of a type (after RemapParticleID), or NULL for a number that names no type. */
static inline const ParticleProperties_t* ParticleProperties(Particle_t p) {
#define VEXMOOR_PARTICLE_PROPERTIES(name, number, display, root, mass, charge, pdg, fixed, final, \
                                    detached, power)                                              \
  {display, root, mass, charge, pdg, fixed, final, detached, power},
  static const ParticleProperties_t rows[] = {VEXMOOR_PARTICLE_TABLE(VEXMOOR_PARTICLE_PROPERTIES)};
#undef VEXMOOR_PARTICLE_PROPERTIES
#ifdef __cplusplus
  const unsigned char* const row_plus_one = kVexmoorParticleRowIndex.row_plus_one;
  const unsigned size = sizeof(kVexmoorParticleRowIndex.row_plus_one);
#else
#define VEXMOOR_PARTICLE_DESIGNATOR(name, number, ...) [number] = VexmoorParticleRow_##name + 1,
  static const unsigned char row_plus_one[] = {VEXMOOR_PARTICLE_TABLE(VEXMOOR_PARTICLE_DESIGNATOR)};
#undef VEXMOOR_PARTICLE_DESIGNATOR
  const unsigned size = sizeof(row_plus_one);
#endif
  const unsigned number = (unsigned)RemapParticleID(p);
  if (number >= size || row_plus_one[number] == 0) return NULL;
  return &rows[row_plus_one[number] - 1];
}

/* Display name ("Photon", "Pi+", "K*(892)+", ...); "Unknown" for a number without a type. */
static inline const char* ParticleType(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row ? row->name : "Unknown";
}

/* ROOT TLatex label ("#gamma", "#pi^{+}", "K^{0}_{S}", ...); "X" for a number without a type. */
static inline const char* ParticleName_ROOT(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row ? row->root_name : "X";
}

/* Mass in GeV; infinite (HUGE_VAL) for Unknown, and with a message for a number without a type. */
static inline double ParticleMass(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  if (row) return row->mass_GeV;
  fprintf(stderr, "ParticleMass: Error: Unknown particle type %d,", (int)p);
  fprintf(stderr, " returning HUGE_VAL...\n");
  return HUGE_VAL;
}

/* Charge in units of e; 0, with a message, for a number without a type. */
static inline int ParticleCharge(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  if (row) return row->charge;
  fprintf(stderr, "ParticleCharge: Error: Unknown particle type %d,", (int)p);
  fprintf(stderr, " returning 0...\n");
  return 0;
}

/* PDG Monte Carlo code; 0 for Unknown, Geantino and a number without a type. */
static inline int PDGtype(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row ? row->pdg : 0;
}

/* The type of a PDG code; Unknown for a code that no type carries (0 among them). The switch
 * runs on a wider integer so that the rows without a code (PDG 0) get keys that no int reaches. */
static inline Particle_t PDGtoPType(int pdg) {
#define VEXMOOR_PDG_KEY(code, number) ((code) != 0 ? (long long)(code) : -(1LL << 40) - (number))
#define VEXMOOR_PDG_CASE(name, number, display, root, mass, charge, pdg, ...) \
  case VEXMOOR_PDG_KEY(pdg, number):                                          \
    return name;
  switch ((long long)pdg) {
    VEXMOOR_PARTICLE_TABLE(VEXMOOR_PDG_CASE)
    default:
      return Unknown;
  }
#undef VEXMOOR_PDG_CASE
#undef VEXMOOR_PDG_KEY
}

/* Whether a kinematic fit constrains the mass: the long-lived and narrow types; false for the
 * broad resonances, Unknown and numbers without a type. */
static inline bool IsFixedMass(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row ? row->fixed_mass : false;
}

/* True when the mass is not fixed, except for Unknown, omega and phi (whose widths are below the
 * detector resolution); a number without a type counts as a resonance. */
static inline bool IsResonance(Particle_t p) {
  p = RemapParticleID(p);
  if (IsFixedMass(p)) return false;
  return p != Unknown && p != omega && p != phiMeson;
}

/* 1 for the types that the detector measures directly, 0 for every other value. */
static inline int Is_FinalStateParticle(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row && row->final_state ? 1 : 0;
}

/* Whether the type lives long enough to decay at a vertex apart from its production. */
static inline bool IsDetachedVertex(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row ? row->detached_vertex : false;
}

/* Exponent of the type in the multiplex identifier of the tree writer; -1 for none. */
static inline int ParticleMultiplexPower(Particle_t p) {
  const ParticleProperties_t* row = ParticleProperties(p);
  return row ? row->multiplex_power : -1;
}

#endif /* VEXMOOR_PARTICLE_TYPE_H */
