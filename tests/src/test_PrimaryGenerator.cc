#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cobrems/CobremsGenerator.h>

#include <cmath>
#include <memory>

#include "G4Event.hh"
#include "G4ParticleDefinition.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4SystemOfUnits.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "QuorlUserEventInformation.hh"
#include "QuorlUserOptions.hh"
#include "Randomize.hh"
#include "SimTesting.hh"
#include "ZohmTesting.hh"

extern int run_number;

namespace {

using Generator = QuorlPrimaryGeneratorAction;

/// A card file and the generator set up from it; the generator is the only live one, so the
/// next test's generator sets up afresh.
struct GeneratorFromCards {
  explicit GeneratorFromCards(const std::string& cards) {
    options.ReadControl_in(folder.Write("control.in", cards).c_str());
    CLHEP::HepRandom::setTheSeed(12345);
    generator = std::make_unique<Generator>();
  }
  std::unique_ptr<G4Event> Event() {
    auto event = std::make_unique<G4Event>();
    generator->GeneratePrimaries(event.get());
    return event;
  }
  simtest::ScratchFolder folder;
  QuorlUserOptions options;
  std::unique_ptr<Generator> generator;
};

TEST(QuorlPrimaryGenerator, GunCardsSetTheParticleVertexAndDirection) {
  {
    GeneratorFromCards g("KINE 108 2.5 30 45\nSCAP 1 2\n");
    const auto& gun = Generator::getGunParticle();
    EXPECT_EQ(gun.partDef->GetParticleName(), "pi+");
    EXPECT_EQ(gun.geantType, 8);
    const int first = Generator::getEventCount();
    auto event = g.Event();
    EXPECT_EQ(event->GetEventID(), first + 1);
    const G4PrimaryVertex* vertex = event->GetPrimaryVertex();
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->GetPosition(), G4ThreeVector(10, 20, 0));  // an unfilled z reads 0
    const G4ThreeVector p = vertex->GetPrimary()->GetMomentum();
    EXPECT_NEAR(p.mag(), 2500, 1e-9);
    EXPECT_NEAR(p.theta(), 30 * deg, 1e-12);
    EXPECT_NEAR(p.phi(), 45 * deg, 1e-12);
    auto* info = dynamic_cast<QuorlUserEventInformation*>(event->GetUserInformation());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->vertices.at(0).partdefs.at(0).geanttype, 8);
    EXPECT_NEAR(info->vertices.at(0).partdefs.at(0).mom.mag(), 2.5, 1e-12);
    EXPECT_EQ(g.Event()->GetEventID(), first + 2);
  }
  {
    GeneratorFromCards g("KINE 108 2.5 30 45 100 0.1 0\ntgtwidth 1 30\n");
    double pmin = 1e9, pmax = 0, rmax = 0, zmin = 1e9, zmax = -1e9;
    for (int i = 0; i < 2000; ++i) {
      auto event = g.Event();
      const G4ThreeVector v = event->GetPrimaryVertex()->GetPosition();
      const G4ThreeVector p = event->GetPrimaryVertex()->GetPrimary()->GetMomentum();
      pmin = std::min(pmin, p.mag());
      pmax = std::max(pmax, p.mag());
      rmax = std::max(rmax, v.perp());
      zmin = std::min(zmin, v.z());
      zmax = std::max(zmax, v.z());
      EXPECT_LE(std::abs(p.theta() - 30 * deg), 0.05 + 1e-12);
      EXPECT_NEAR(p.phi(), 45 * deg, 1e-12);
    }
    EXPECT_GT(pmin, 2450);
    EXPECT_LT(pmax, 2550);
    EXPECT_NEAR(pmax - pmin, 100, 2);
    EXPECT_LE(rmax, 10);
    EXPECT_GT(rmax, 9.5);
    EXPECT_GE(zmin, 500);
    EXPECT_LE(zmax, 800);
  }
  {
    GeneratorFromCards g("KINE 1000 1\n");
    auto event = g.Event();
    EXPECT_EQ(Generator::getGunParticle().partDef->GetParticleName(), "geantino");
    EXPECT_EQ(event->GetPrimaryVertex()->GetPosition(), G4ThreeVector(0, 0, 650));
    EXPECT_EQ(event->GetPrimaryVertex()->GetPrimary()->GetMomentum(), G4ThreeVector(0, 0, 1000));
  }
  {
    // Without an explicit direction: theta uniform in [0, pi), phi in [-pi, pi).
    GeneratorFromCards g("KINE 8 2.5 10 10 10 10 10\n");
    double thetaSum = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
      const G4ThreeVector p = g.Event()->GetPrimaryVertex()->GetPrimary()->GetMomentum();
      EXPECT_NEAR(p.mag(), 2500, 1e-9);
      thetaSum += p.theta();
    }
    EXPECT_NEAR(thetaSum / n, M_PI / 2, 0.05);
  }
}

TEST(QuorlPrimaryGenerator, EventFileRecordsBecomePrimaries) {
  run_number = 0;  // no calibration: the bucket period stays 0
  simtest::ScratchFolder files;
  const std::string path = files.path() + "/events.zohm";
  simtest::WriteEventFile(
      path, {{{7, 1, 2, 3, 4, {{8, 0, 0.1f, 0.2f, 0.3f, 0.4f}, {14, 1000000, 0, 0, 1, 1.5f}}},
              {8, 0, 0, 65, 0, {{0, 211, 0, 0, 1, 1}, {46, 0, 0, 0, 1, 3}}}},
             {}});
  GeneratorFromCards g("INFILE " + path + "\nBEAM 12 9\nBGRATE 1e9\nBGGATE 0 100\ntrefsigma 0\n");
  EXPECT_EQ(Generator::getSourceType(), Generator::SOURCE_TYPE_ZOHM);
  EXPECT_EQ(Generator::getBeamBackgroundRate(), 0);
  EXPECT_EQ(Generator::getL1triggerTimeSigma(), 0);

  testing::internal::CaptureStderr();
  auto event = g.Event();
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(event->IsAborted());
  EXPECT_EQ(event->GetEventID(), 7);  // both vertices belong to event 7
  ASSERT_EQ(event->GetNumberOfPrimaryVertex(), 2);
  const G4PrimaryVertex* first = event->GetPrimaryVertex(0);
  EXPECT_EQ(first->GetPosition(), G4ThreeVector(10, 20, 30));
  EXPECT_NEAR(first->GetT0(), (30 - 650) / 299.792, 1e-12);
  ASSERT_EQ(first->GetNumberOfParticle(), 2);
  EXPECT_EQ(first->GetPrimary(0)->GetParticleDefinition()->GetParticleName(), "pi+");
  EXPECT_EQ(first->GetPrimary(1)->GetParticleDefinition()->GetParticleName(), "proton");
  EXPECT_NEAR(first->GetPrimary(0)->GetMomentum().y(), 200, 1e-3);
  // The second vertex: type 0 is skipped, type 46 has no particle and is skipped with a warning.
  EXPECT_EQ(event->GetPrimaryVertex(1)->GetNumberOfParticle(), 0);
  EXPECT_NE(warnings.find("Warning - "), std::string::npos);
  auto* info = dynamic_cast<QuorlUserEventInformation*>(event->GetUserInformation());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Nprimaries, 4);
  EXPECT_TRUE(info->keep_event);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(g.Event()->IsAborted());  // a record without vertices
  EXPECT_TRUE(g.Event()->IsAborted());  // the end of the file
  EXPECT_TRUE(g.Event()->IsAborted());  // and silently after it
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("No vertices in input ZOHM event!"), std::string::npos);
}

TEST(QuorlPrimaryGenerator, BucketTimesTruncateTowardZero) {
  run_number = 0;
  simtest::ScratchFolder files;
  const std::string path = files.path() + "/events.zohm";
  std::vector<std::vector<simtest::WrittenVertex>> events;
  const float times[] = {5.9f, 6.1f, -5.9f, -6.1f};
  for (float t : times)
    events.push_back({{1, 0, 0, 65, t, {{1, 22, 0, 0, 1, 1}}}});
  simtest::WriteEventFile(path, events);
  GeneratorFromCards g("INFI " + path + "\ntrefsigma 0\n");
  Generator::setBeamBucketPeriod(4);
  const double expected[] = {4, 8, 0, -4};
  for (double bucket : expected) {
    EXPECT_NEAR(g.Event()->GetPrimaryVertex()->GetT0(), bucket, 1e-12);
  }
  Generator::setBeamBucketPeriod(0);
}

TEST(QuorlPrimaryGenerator, BeamTablesAreNormalisedAndPhotonsFollowTheSpectrum) {
  GeneratorFromCards g("BEAM 12 9\n");
  ASSERT_EQ(Generator::getSourceType(), Generator::SOURCE_TYPE_COBREMS_GEN);
  const auto& coherent = Generator::getCoherentPDFx();
  const auto& logx = Generator::getIncoherentPDFlogx();
  const auto& y = Generator::getIncoherentPDFy();
  for (const auto* table : {&coherent, &logx, &y}) {
    ASSERT_EQ(table->integral.size(), 501u);
    EXPECT_EQ(table->integral.front(), 0);
    EXPECT_DOUBLE_EQ(table->integral.back(), 1);
    for (std::size_t i = 1; i < 501; ++i) {
      EXPECT_GT(table->randvar[i], table->randvar[i - 1]);
      EXPECT_GE(table->density[i], 0);
    }
  }
  EXPECT_DOUBLE_EQ(coherent.randvar.front(), 0.01);
  EXPECT_NEAR(coherent.randvar[1] - coherent.randvar[0], 0.00198, 1e-12);
  EXPECT_DOUBLE_EQ(logx.randvar.front(), std::log(0.01));
  EXPECT_NEAR(logx.randvar.back(), 0, 1e-15);
  EXPECT_DOUBLE_EQ(y.randvar.front(), 0.001);
  EXPECT_DOUBLE_EQ(y.randvar.back(), 1);

  // Photon energies against the total rate dN/dx, in bins away from the edges.
  CobremsGenerator reference(12, 9);
  reference.setPhotonEnergyMin(0.12);
  reference.setCollimatorDistance(76);
  reference.setCollimatorDiameter(0.0034);
  reference.setBeamEmittance(2.5e-9);
  reference.setTargetThickness(2e-5);
  const int photons = 100000;
  const double edges[] = {0.02, 0.10, 0.30, 0.50, 0.65, 0.80, 0.90, 0.99};
  const int bins = int(std::size(edges)) - 1;
  std::vector<int> counts(bins, 0);
  testing::internal::CaptureStdout();
  for (int i = 0; i < photons; ++i) {
    const G4ThreeVector p = g.Event()->GetPrimaryVertex()->GetPrimary()->GetMomentum();
    const double x = p.mag() / 12000;
    for (int b = 0; b < bins; ++b) {
      if (x >= edges[b] && x < edges[b + 1]) ++counts[b];
    }
    // The bin 0.65 to 0.80 holds the coherent edge, which the crystal's jitter smears: it is
    // counted but not compared.
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("exceeds fIncoherentPDFlogx.Pcut"), std::string::npos);
  // The expected share of each bin from the rate integrated over x in [0.01, 1].
  auto integral = [&](double a, double b) {
    const int n = 400;
    double sum = 0;
    for (int k = 0; k < n; ++k)
      sum += reference.Rate_dNtdx(a + (k + 0.5) * (b - a) / n);
    return sum * (b - a) / n;
  };
  const double total = integral(0.01, 1.0);
  for (int b = 0; b < bins; ++b) {
    if (edges[b] == 0.65) continue;
    const double expected = photons * integral(edges[b], edges[b + 1]) / total;
    EXPECT_NEAR(counts[b], expected, 5 * std::sqrt(expected) + 0.01 * expected)
        << "bin " << edges[b] << " to " << edges[b + 1];
  }
}

TEST(QuorlPrimaryGenerator, ConfigurationErrorsEndTheRunWithStatusMinusOne) {
  struct Case {
    const char* cards;
    const char* message;
  };
  const Case cases[] = {
      {"BEAM 12 12\n", "asks for a coherent peak Epeak outside 0 < Epeak < Emax"},
      {"BEAM 12 -9\n", "asks for a coherent peak Epeak outside 0 < Epeak < Emax"},
      {"BEAM 12\n", "Emax and/or Epeak are missing, cannot continue."},
      {"BEAM 12 9\nBGRATE 1e7\nBGGATE 50 50\n", "in BGGATE is invalid."},
      {"KINE 45 1\n", "Unknown GEANT particle type: 45 was specified in the control.in file."},
      {"INFILE /nonexistent/events.zohm\n", "Unable to open ZOHM input file: /nonexistent"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT([&c] { GeneratorFromCards g(c.cards); },
                testing::Throws<mota::JFatalError>(testing::AllOf(
                    testing::Property(&mota::JFatalError::GetExitStatus, -1),
                    testing::Property(&mota::JFatalError::what, testing::HasSubstr(c.message)))))
        << c.cards;
  }
  EXPECT_THAT(
      [] {
        GeneratorFromCards g("RUNNO 1\n");
        g.Event();
      },
      testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr("No event source selected")));
}

}  // namespace
