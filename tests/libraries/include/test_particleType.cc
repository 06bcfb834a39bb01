// The particle table against the numbering scheme, the PDG listings and the flag lists of the
// analysis; and the C compilation of the same header against the C++ one.
#include <particleType.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

extern "C" {
double c_ParticleMass(int type);
int c_ParticleCharge(int type);
int c_PDGtype(int type);
int c_PDGtoPType(int pdg);
const char* c_ParticleType(int type);
const char* c_ParticleName_ROOT(int type);
int c_IsFixedMass(int type);
int c_IsResonance(int type);
int c_Is_FinalStateParticle(int type);
int c_IsDetachedVertex(int type);
int c_ParticleMultiplexPower(int type);
int c_RemapParticleID(int type);
int c_SizeOfParticleType(void);
}

namespace {

struct Expected {
  Particle_t type;
  int number;  // GEANT3 numbering
  int pdg;     // PDG Monte Carlo code
  double mass_GeV;
  int charge;
};

// Numbers from the numbering scheme; codes and masses from the PDG listings, except the values
// that the reconstruction fixes (pions, charged kaons, nucleons) and the nuclear masses of CODATA.
const Expected kTypes[] = {
    {Gamma, 1, 22, 0.0, 0},
    {Positron, 2, -11, 0.51099895e-3, 1},
    {Electron, 3, 11, 0.51099895e-3, -1},
    {Neutrino, 4, 12, 0.0, 0},
    {MuonPlus, 5, -13, 0.1056583755, 1},
    {MuonMinus, 6, 13, 0.1056583755, -1},
    {Pi0, 7, 111, 0.1349766, 0},
    {PiPlus, 8, 211, 0.13957018, 1},
    {PiMinus, 9, -211, 0.13957018, -1},
    {KLong, 10, 130, 0.497611, 0},
    {KPlus, 11, 321, 0.493677, 1},
    {KMinus, 12, -321, 0.493677, -1},
    {Neutron, 13, 2112, 0.939565379, 0},
    {Proton, 14, 2212, 0.938272046, 1},
    {AntiProton, 15, -2212, 0.938272046, -1},
    {KShort, 16, 310, 0.497611, 0},
    {Eta, 17, 221, 0.547862, 0},
    {Lambda, 18, 3122, 1.115683, 0},
    {SigmaPlus, 19, 3222, 1.18937, 1},
    {Sigma0, 20, 3212, 1.192642, 0},
    {SigmaMinus, 21, 3112, 1.197449, -1},
    {Xi0, 22, 3322, 1.31486, 0},
    {XiMinus, 23, 3312, 1.32171, -1},
    {OmegaMinus, 24, 3334, 1.67245, -1},
    {AntiNeutron, 25, -2112, 0.939565379, 0},
    {AntiLambda, 26, -3122, 1.115683, 0},
    {AntiSigmaMinus, 27, -3222, 1.18937, -1},
    {AntiSigma0, 28, -3212, 1.192642, 0},
    {AntiSigmaPlus, 29, -3112, 1.197449, 1},
    {AntiXi0, 30, -3322, 1.31486, 0},
    {AntiXiPlus, 31, -3312, 1.32171, 1},
    {AntiOmegaPlus, 32, -3334, 1.67245, 1},
    {omega, 33, 223, 0.78266, 0},
    {phiMeson, 34, 333, 1.019461, 0},
    {EtaPrime, 35, 331, 0.95778, 0},
    {RhoPlus, 42, 213, 0.77511, 1},
    {RhoMinus, 43, -213, 0.77511, -1},
    {Rho0, 44, 113, 0.77526, 0},
    {Deuteron, 45, 1000010020, 1.87561294257, 1},
    {Helium, 47, 1000020040, 3.7273794066, 2},
    {Geantino, 48, 0, 0.0, 0},
    {Triton, 49, 1000010030, 2.80892113298, 1},
    {DeltaPlusPlus, 82, 2224, 1.232, 2},
    {Jpsi, 83, 443, 3.0969, 0},
    {Eta_c, 84, 441, 2.98409, 0},
    {Chi_c0, 85, 10441, 3.4155, 0},
    {Chi_c1, 86, 20443, 3.51067, 0},
    {Chi_c2, 87, 445, 3.55617, 0},
    {Psi2s, 88, 100443, 3.686097, 0},
    {D0, 89, 421, 1.86484, 0},
    {DPlus, 90, 411, 1.86966, 1},
    {Dstar0, 91, 423, 2.00686, 0},
    {DstarPlus, 92, 413, 2.01027, 1},
    {Lambda_c, 93, 4122, 2.28646, 1},
    {Pb208, 111, 1000822080, 193.6877, 82},
    {a0_980, 163, 9000111, 0.980, 0},
    {f0_980, 164, 9010221, 0.990, 0},
    {KStar_892_0, 165, 313, 0.89556, 0},
    {KStar_892_Plus, 166, 323, 0.89188, 1},
    {KStar_892_Minus, 167, -323, 0.89188, -1},
    {AntiKStar_892_0, 168, -313, 0.89556, 0},
    {K1_1400_Plus, 169, 20323, 1.403, 1},
    {K1_1400_Minus, 170, -20323, 1.403, -1},
    {b1_1235_Plus, 171, 10213, 1.2295, 1},
    {Sigma_1385_Minus, 172, 3114, 1.3872, -1},
    {Sigma_1385_0, 173, 3214, 1.3838, 0},
    {Sigma_1385_Plus, 174, 3224, 1.38283, 1},
};
constexpr int kNamedTypes = 67;  // besides Unknown

std::set<int> NamedNumbers() {
  std::set<int> numbers;
  for (const Expected& e : kTypes)
    numbers.insert(e.number);
  return numbers;
}

// Numbers that name no type, the legacy 80 and 81 excepted.
std::vector<int> UnnamedNumbers() {
  std::vector<int> unnamed;
  const std::set<int> named = NamedNumbers();
  for (int n = 1; n <= 200; n++) {
    if (!named.count(n) && n != 80 && n != 81) unnamed.push_back(n);
  }
  return unnamed;
}

}  // namespace

TEST(ParticleTable, NumbersCodesMassesAndChargesOfEveryType) {
  ASSERT_EQ(std::size(kTypes), static_cast<size_t>(kNamedTypes));
  EXPECT_EQ(sizeof(Particle_t), 4u);
  std::set<std::string> names = {"Unknown"};
  std::set<std::string> labels = {"X"};
  for (const Expected& e : kTypes) {
    SCOPED_TRACE(ParticleType(e.type));
    EXPECT_EQ(static_cast<int>(e.type), e.number);
    EXPECT_EQ(PDGtype(e.type), e.pdg);
    EXPECT_NEAR(ParticleMass(e.type), e.mass_GeV, 1e-4 * e.mass_GeV);
    EXPECT_EQ(ParticleCharge(e.type), e.charge);
    if (e.pdg != 0) {
      EXPECT_EQ(PDGtoPType(e.pdg), e.type);
    }
    const std::string name = ParticleType(e.type);
    EXPECT_TRUE(names.insert(name).second) << "display name used twice";
    // Names become directory names, and branch names once *()+-' are spelled out.
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789*()+-'"),
              std::string::npos);
    EXPECT_TRUE(labels.insert(ParticleName_ROOT(e.type)).second) << "ROOT label used twice";
  }
}

TEST(ParticleTable, ValuesTheReconstructionFixes) {
  EXPECT_EQ(ParticleMass(Proton), 0.938272046);
  EXPECT_EQ(ParticleMass(PiPlus), 0.13957018);
  EXPECT_EQ(ParticleMass(KPlus), 0.493677);
  EXPECT_EQ(ParticleMass(Pi0), 0.1349766);
  EXPECT_EQ(ParticleMass(Neutron), 0.939565379);
  EXPECT_EQ(ParticleMass(Gamma), 0.0);
  EXPECT_EQ(ParticleMass(Neutrino), 0.0);
  EXPECT_EQ(ParticleMass(Geantino), 0.0);
}

TEST(ParticleTable, NamesAndLabelsQuotedByTheLibraries) {
  const struct {
    Particle_t type;
    const char* name;
    const char* label;
  } cases[] = {
      {Gamma, "Photon", "#gamma"},
      {PiPlus, "Pi+", "#pi^{+}"},
      {PiMinus, "Pi-", "#pi^{-}"},
      {Pi0, "Pi0", "#pi^{0}"},
      {KPlus, "K+", "K^{+}"},
      {KMinus, "K-", "K^{-}"},
      {Proton, "Proton", "p"},
      {AntiProton, "AntiProton", "#bar{p}"},
      {Neutron, "Neutron", "n"},
      {Eta, "Eta", "#eta"},
      {Lambda, "Lambda", "#Lambda"},
      {KShort, "KShort", "K^{0}_{S}"},
      {Electron, "Electron", "e^{-}"},
      {Positron, "Positron", "e^{+}"},
      {MuonPlus, "Muon+", "#mu^{+}"},
      {MuonMinus, "Muon-", "#mu^{-}"},
      {KStar_892_Plus, "K*(892)+", "K*(892)^{+}"},
      {Sigma_1385_Plus, "Sigma(1385)+", "#Sigma(1385)^{+}"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(ParticleType(c.type), c.name);
    EXPECT_STREQ(ParticleName_ROOT(c.type), c.label);
  }
}

TEST(ParticleTable, UnknownAndNumbersWithoutType) {
  EXPECT_STREQ(ParticleType(Unknown), "Unknown");
  EXPECT_STREQ(ParticleName_ROOT(Unknown), "X");
  EXPECT_EQ(PDGtype(Unknown), 0);
  EXPECT_EQ(PDGtoPType(0), Unknown);
  EXPECT_EQ(PDGtoPType(999999), Unknown);
  EXPECT_EQ(PDGtoPType(-22), Unknown);
  EXPECT_EQ(ParticleCharge(Unknown), 0);

  testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isinf(ParticleMass(Unknown)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "Unknown is in the table";

  for (int n : UnnamedNumbers()) {
    const auto p = static_cast<Particle_t>(n);
    EXPECT_STREQ(ParticleType(p), "Unknown");
    EXPECT_STREQ(ParticleName_ROOT(p), "X");
    EXPECT_EQ(PDGtype(p), 0);
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(ParticleMass(static_cast<Particle_t>(50)), HUGE_VAL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ParticleMass: Error: Unknown particle type 50, returning HUGE_VAL...\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParticleCharge(static_cast<Particle_t>(175)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ParticleCharge: Error: Unknown particle type 175, returning 0...\n");
}

TEST(ParticleTable, LegacyNumbersReadAsRho0AndOmega) {
  const auto legacy_rho0 = static_cast<Particle_t>(80);
  const auto legacy_omega = static_cast<Particle_t>(81);
  EXPECT_EQ(RemapParticleID(legacy_rho0), Rho0);
  EXPECT_EQ(RemapParticleID(legacy_omega), omega);
  EXPECT_EQ(RemapParticleID(Proton), Proton);
  EXPECT_EQ(RemapParticleID(static_cast<Particle_t>(50)), static_cast<Particle_t>(50));
  EXPECT_STREQ(ParticleType(legacy_rho0), "Rho0");
  EXPECT_STREQ(ParticleName_ROOT(legacy_omega), "#omega");
  EXPECT_EQ(PDGtype(legacy_rho0), 113);
  EXPECT_EQ(PDGtype(legacy_omega), 223);
  EXPECT_EQ(ParticleMass(legacy_omega), ParticleMass(omega));
  EXPECT_EQ(ParticleCharge(legacy_rho0), 0);
  EXPECT_FALSE(IsFixedMass(legacy_rho0));
  EXPECT_TRUE(IsResonance(legacy_rho0));
  EXPECT_FALSE(IsResonance(legacy_omega));
  EXPECT_EQ(ParticleMultiplexPower(legacy_rho0), 17);
  EXPECT_EQ(ParticleMultiplexPower(legacy_omega), 20);
}

TEST(ParticleTable, FixedMassAndResonanceFlags) {
  const std::set<Particle_t> not_fixed_below_112 = {omega, phiMeson,      RhoPlus, RhoMinus,
                                                    Rho0,  DeltaPlusPlus, Eta_c,   Chi_c0};
  for (const Expected& e : kTypes) {
    SCOPED_TRACE(ParticleType(e.type));
    const bool fixed = e.number <= 111 && !not_fixed_below_112.count(e.type);
    EXPECT_EQ(IsFixedMass(e.type), fixed);
    EXPECT_EQ(IsResonance(e.type), !fixed && e.type != omega && e.type != phiMeson);
  }
  EXPECT_FALSE(IsFixedMass(Unknown));
  EXPECT_FALSE(IsResonance(Unknown));
  for (int n : UnnamedNumbers()) {
    EXPECT_FALSE(IsFixedMass(static_cast<Particle_t>(n)));
    EXPECT_TRUE(IsResonance(static_cast<Particle_t>(n)));
  }
}

TEST(ParticleTable, FinalStateAndDetachedVertexLists) {
  const std::set<Particle_t> final_state = {
      Gamma,  Positron, Electron, Neutrino,   MuonPlus,    MuonMinus, PiPlus, PiMinus, KLong, KPlus,
      KMinus, Neutron,  Proton,   AntiProton, AntiNeutron, Deuteron,  Helium, Triton,  Pb208};
  const std::set<Particle_t> detached = {
      MuonPlus,      MuonMinus,   PiPlus,     PiMinus,        KLong,         KPlus,   KMinus,
      Neutron,       KShort,      Lambda,     SigmaPlus,      SigmaMinus,    Xi0,     XiMinus,
      OmegaMinus,    AntiNeutron, AntiLambda, AntiSigmaMinus, AntiSigmaPlus, AntiXi0, AntiXiPlus,
      AntiOmegaPlus, Deuteron,    Helium,     Triton};
  for (const Expected& e : kTypes) {
    SCOPED_TRACE(ParticleType(e.type));
    EXPECT_EQ(Is_FinalStateParticle(e.type), final_state.count(e.type) ? 1 : 0);
    EXPECT_EQ(IsDetachedVertex(e.type), detached.count(e.type) == 1);
  }
  EXPECT_EQ(Is_FinalStateParticle(Unknown), 0);
  EXPECT_FALSE(IsDetachedVertex(Unknown));
  EXPECT_EQ(Is_FinalStateParticle(static_cast<Particle_t>(50)), 0);
}

TEST(ParticleTable, MultiplexPowers) {
  const std::pair<Particle_t, int> decimal[] = {
      {Gamma, 0},        {Positron, 1}, {Electron, 2}, {Neutrino, 3}, {MuonPlus, 4},
      {MuonMinus, 5},    {Pi0, 6},      {PiPlus, 7},   {PiMinus, 8},  {KLong, 9},
      {KPlus, 10},       {KMinus, 11},  {Neutron, 12}, {Proton, 13},  {AntiProton, 14},
      {AntiNeutron, 15}, {Deuteron, 16}};
  const std::pair<Particle_t, int> bits[] = {{KShort, 0},
                                             {Eta, 1},
                                             {Lambda, 2},
                                             {SigmaPlus, 3},
                                             {Sigma0, 4},
                                             {SigmaMinus, 5},
                                             {Xi0, 6},
                                             {XiMinus, 7},
                                             {OmegaMinus, 8},
                                             {AntiLambda, 9},
                                             {AntiSigmaMinus, 10},
                                             {AntiSigma0, 11},
                                             {AntiSigmaPlus, 12},
                                             {AntiXi0, 13},
                                             {AntiXiPlus, 14},
                                             {AntiOmegaPlus, 15},
                                             {Rho0, 17},
                                             {RhoPlus, 18},
                                             {RhoMinus, 19},
                                             {omega, 20},
                                             {EtaPrime, 21},
                                             {phiMeson, 22},
                                             {a0_980, 23},
                                             {f0_980, 24},
                                             {KStar_892_0, 25},
                                             {KStar_892_Plus, 26},
                                             {KStar_892_Minus, 27},
                                             {AntiKStar_892_0, 28},
                                             {K1_1400_Plus, 29},
                                             {K1_1400_Minus, 30},
                                             {b1_1235_Plus, 31},
                                             {Sigma_1385_Minus, 32},
                                             {Sigma_1385_0, 33},
                                             {Sigma_1385_Plus, 34},
                                             {DeltaPlusPlus, 35},
                                             {Jpsi, 36},
                                             {Eta_c, 37},
                                             {Chi_c0, 38},
                                             {Chi_c1, 39},
                                             {Chi_c2, 40},
                                             {Psi2s, 41},
                                             {D0, 42},
                                             {DPlus, 43},
                                             {Dstar0, 44},
                                             {DstarPlus, 45},
                                             {Lambda_c, 46}};
  std::set<Particle_t> listed;
  for (const auto& [type, power] : decimal) {
    EXPECT_EQ(ParticleMultiplexPower(type), power) << ParticleType(type);
    listed.insert(type);
  }
  for (const auto& [type, power] : bits) {
    EXPECT_EQ(ParticleMultiplexPower(type), power) << ParticleType(type);
    listed.insert(type);
  }
  for (const Expected& e : kTypes) {
    if (!listed.count(e.type)) {
      EXPECT_EQ(ParticleMultiplexPower(e.type), -1) << e.number;
    }
  }
  EXPECT_EQ(listed.size(), 63u);  // all but Helium, Geantino, Triton and Pb208
  EXPECT_EQ(ParticleMultiplexPower(Unknown), -1);
  EXPECT_EQ(ParticleMultiplexPower(static_cast<Particle_t>(50)), -1);
}

TEST(ParticleTable, TheHeaderCompiledAsCGivesTheSameAnswers) {
  EXPECT_EQ(c_SizeOfParticleType(), 4);
  // C may carry any int in a Particle_t, such as a number read from a damaged file.
  for (int n : {-1, 175, 256, 1000, -2147483647}) {
    EXPECT_STREQ(c_ParticleType(n), "Unknown") << n;
    EXPECT_EQ(c_PDGtype(n), 0) << n;
    EXPECT_EQ(c_ParticleMultiplexPower(n), -1) << n;
  }
  std::vector<int> numbers = UnnamedNumbers();
  for (const Expected& e : kTypes)
    numbers.push_back(e.number);
  numbers.insert(numbers.end(), {0, 80, 81});
  for (int n : numbers) {
    SCOPED_TRACE(n);
    const auto p = static_cast<Particle_t>(n);
    if (PDGtype(p) != 0 || n == 0 || n == 48) {  // the others print their error
      EXPECT_EQ(c_ParticleMass(n), ParticleMass(p));
      EXPECT_EQ(c_ParticleCharge(n), ParticleCharge(p));
    }
    EXPECT_EQ(c_PDGtype(n), PDGtype(p));
    EXPECT_EQ(c_PDGtoPType(PDGtype(p)), static_cast<int>(PDGtoPType(PDGtype(p))));
    EXPECT_STREQ(c_ParticleType(n), ParticleType(p));
    EXPECT_STREQ(c_ParticleName_ROOT(n), ParticleName_ROOT(p));
    EXPECT_EQ(c_IsFixedMass(n) != 0, IsFixedMass(p));
    EXPECT_EQ(c_IsResonance(n) != 0, IsResonance(p));
    EXPECT_EQ(c_Is_FinalStateParticle(n), Is_FinalStateParticle(p));
    EXPECT_EQ(c_IsDetachedVertex(n) != 0, IsDetachedVertex(p));
    EXPECT_EQ(c_ParticleMultiplexPower(n), ParticleMultiplexPower(p));
    EXPECT_EQ(c_RemapParticleID(n), static_cast<int>(RemapParticleID(p)));
  }
}
