// Booleans of polyhedra: closed results whose volumes obey inclusion-exclusion,
// V(A or B) + V(A and B) = V(A) + V(B) and V(A - B) = V(A) - V(A and B), for overlapping,
// touching, nested and piercing pairs; empty and corrupted operands.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../../../src/G4fixes/BooleanProcessor.hh"
#include "HepPolyhedron.h"
#include "HepPolyhedronProcessor.h"
#include "PolyhedronChecks.hh"

namespace {

constexpr double kPi = 3.14159265358979323846;

HepPolyhedron Moved(HepPolyhedron p, double dx, double dy, double dz) {
  p.Transform(HepGeom::Translate3D(dx, dy, dz));
  return p;
}

struct PairCase {
  const char* name;
  std::function<HepPolyhedron()> a;
  std::function<HepPolyhedron()> b;
  double intersection;  // closed form of V(A and B), or < 0 when only the identities are checked
};

class PolyhedronBoolean : public ::testing::TestWithParam<PairCase> {};

TEST_P(PolyhedronBoolean, ResultsAreClosedAndObeyInclusionExclusion) {
  const PairCase& c = GetParam();
  const HepPolyhedron a = c.a();
  const HepPolyhedron b = c.b();
  const double va = a.GetVolume();
  const double vb = b.GetVolume();
  const double scale = va + vb;
  // The second operand is displaced by a few 1e-9 of its size to escape coincidences.
  const double tolerance = 1e-6 * scale;

  ::testing::internal::CaptureStderr();
  const HepPolyhedron both = a.add(b);
  const HepPolyhedron common = a.intersect(b);
  const HepPolyhedron rest = a.subtract(b);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages, "") << c.name;

  EXPECT_TRUE(IsClosed(both)) << c.name << " union";
  EXPECT_TRUE(IsClosed(rest)) << c.name << " difference";
  if (common.GetNoFacets() > 0) {
    EXPECT_TRUE(IsClosed(common)) << c.name << " intersection";
  }

  EXPECT_NEAR(both.GetVolume() + common.GetVolume(), va + vb, tolerance) << c.name;
  EXPECT_NEAR(rest.GetVolume(), va - common.GetVolume(), tolerance) << c.name;
  if (c.intersection >= 0) {
    EXPECT_NEAR(common.GetVolume(), c.intersection, tolerance) << c.name;
  }
}

const PairCase kPairs[] = {
    {"overlapping boxes", [] { return HepPolyhedron(HepPolyhedronBox(1, 1, 1)); },
     [] { return Moved(HepPolyhedronBox(1, 1, 1), 1, 0.5, 0.3); }, 1 * 1.5 * 1.7},
    {"boxes sharing a face", [] { return HepPolyhedron(HepPolyhedronBox(1, 1, 1)); },
     [] { return Moved(HepPolyhedronBox(1, 1, 1), 2, 0.3, 0.2); }, 0},
    {"boxes sharing an edge", [] { return HepPolyhedron(HepPolyhedronBox(1, 1, 1)); },
     [] { return Moved(HepPolyhedronBox(1, 1, 1), 2, 2, 0); }, 0},
    {"box nested in a box", [] { return HepPolyhedron(HepPolyhedronBox(3, 3, 3)); },
     [] { return Moved(HepPolyhedronBox(1, 1, 1), 0.5, -0.2, 0.4); }, 8},
    {"equal boxes", [] { return HepPolyhedron(HepPolyhedronBox(1, 2, 3)); },
     [] { return HepPolyhedron(HepPolyhedronBox(1, 2, 3)); }, 48},
    {"bar piercing a plate", [] { return HepPolyhedron(HepPolyhedronBox(3, 3, 0.5)); },
     [] { return HepPolyhedron(HepPolyhedronBox(0.5, 0.5, 2)); }, 1 * 1 * 1},
    {"tube and box", [] { return HepPolyhedron(HepPolyhedronTube(1, 2, 2)); },
     [] { return Moved(HepPolyhedronBox(1, 1, 1), 1.5, 0, 1.5); }, -1},
    {"sphere and rotated cylinder",
     [] { return HepPolyhedron(HepPolyhedronSphere(0, 2, 0, 2 * kPi, 0, kPi)); },
     [] {
       HepPolyhedron p = HepPolyhedronTube(0, 0.7, 3);
       p.Transform(HepGeom::RotateY3D(0.4) * HepGeom::Translate3D(0.3, 0.1, 0));
       return p;
     },
     -1},
    {"cone segment and trapezoid",
     [] { return HepPolyhedron(HepPolyhedronCons(0.5, 2, 0, 1, 2, 0.3, 4)); },
     [] { return Moved(HepPolyhedronTrd2(1, 2, 0.5, 1.5, 1.5), 0.5, 0.4, 0.8); }, -1},
};

INSTANTIATE_TEST_SUITE_P(Pairs, PolyhedronBoolean, ::testing::ValuesIn(kPairs),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(PolyhedronBooleanEdges, DisjointOperands) {
  const HepPolyhedron a = HepPolyhedronBox(1, 1, 1);
  const HepPolyhedron b = Moved(HepPolyhedronBox(1, 1, 1), 5, 0, 0);
  EXPECT_EQ(a.add(b).GetNoFacets(), 12);
  EXPECT_EQ(a.intersect(b).GetNoFacets(), 0);
  const HepPolyhedron rest = a.subtract(b);
  EXPECT_EQ(rest.GetNoFacets(), 6);
  EXPECT_NEAR(rest.GetVolume(), 8, 1e-12);
}

TEST(PolyhedronBooleanEdges, EmptyOperands) {
  const HepPolyhedron box = HepPolyhedronBox(1, 2, 3);
  const HepPolyhedron empty;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(empty.add(box).GetNoFacets(), 6);
  EXPECT_EQ(box.subtract(empty).GetNoFacets(), 6);
  EXPECT_EQ(box.intersect(empty).GetNoFacets(), 0);
  EXPECT_EQ(empty.subtract(box).GetNoFacets(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "BooleanProcessor: intersection with empty polyhedron\n"
            "BooleanProcessor: subtraction from empty polyhedron\n");
}

// The second operand is moved by del times the row of the shift table in use, del being 1e-9
// of the smaller operand's largest extent, and each attempt takes the next row.
TEST(PolyhedronBooleanEdges, TheSecondOperandCarriesTheShiftOfItsRow) {
  const HepPolyhedron a = HepPolyhedronBox(5, 5, 5);                  // largest extent 10
  const HepPolyhedron b = Moved(HepPolyhedronBox(1, 1, 1), 5, 0, 0);  // 2, across a's face
  const double del = 2e-9;
  const double row3[3] = {23, -17, -31};
  BooleanProcessor::set_shift(3);
  BooleanProcessor processor;
  int err = -1;
  const HepPolyhedron common = processor.execute(1, a, b, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(BooleanProcessor::get_shift(), 4);
  EXPECT_NEAR(common.GetVolume(), 4, 1e-6);
  // b's corners inside a lie at x = 4; the corners of the cut lie in a's face x = 5.
  int corners = 0;
  for (int i = 1; i <= common.GetNoVertices(); ++i) {
    const G4Point3D v = common.GetVertex(i);
    if (std::abs(v.x() - 4) > 1e-6) continue;
    ++corners;
    EXPECT_NEAR(v.x(), 4 + del * row3[0], 1e-14);
    EXPECT_NEAR(std::abs(v.y() - del * row3[1]), 1, 1e-14);
    EXPECT_NEAR(std::abs(v.z() - del * row3[2]), 1, 1e-14);
  }
  EXPECT_EQ(corners, 4);
  BooleanProcessor::set_shift(0);
}

TEST(PolyhedronBooleanEdges, UnlinkedOperandIsCorrupted) {
  ::testing::internal::CaptureStderr();
  const HepPolyhedron result = HepPolyhedronBox(1, 1, 1).add(UnlinkedBox());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "BooleanProcessor: corrupted input polyhedron\n");
  EXPECT_EQ(result.GetNoFacets(), 0);
}

}  // namespace

namespace {

HepPolyhedron Bar(double x, double y) {
  HepPolyhedron bar = HepPolyhedronBox(0.25, 0.25, 2);
  return bar.Transform(HepGeom::Translate3D(x, y, 0));
}

TEST(PolyhedronSequence, AppliesEveryOperationOrLeavesThePolyhedron) {
  HepPolyhedron plate = HepPolyhedronBox(2, 2, 0.5);
  HepPolyhedronProcessor none;
  EXPECT_FALSE(none.execute(plate));
  EXPECT_EQ(plate.GetNoFacets(), 6);

  // Two holes drilled and a boss added: 16 - 2 x 0.25 + (8 - 2) in volume.
  HepPolyhedronProcessor steps;
  steps.push_back(HepPolyhedronProcessor::SUBTRACTION, Bar(-1.5, -1.5));
  steps.push_back(HepPolyhedronProcessor::SUBTRACTION, Bar(1.5, 1.5));
  steps.push_back(HepPolyhedronProcessor::UNION, Moved(HepPolyhedronBox(1, 1, 1), 0, 0, 1));
  EXPECT_FALSE(steps.is_same_op());
  ASSERT_TRUE(steps.execute(plate));
  EXPECT_TRUE(IsClosed(plate));
  EXPECT_NEAR(plate.GetVolume(), 16 - 2 * 0.25 + 6, 1e-6);

  HepPolyhedron kept = HepPolyhedronBox(2, 2, 0.5);
  HepPolyhedronProcessor broken;
  broken.push_back(HepPolyhedronProcessor::SUBTRACTION, Bar(0, 0));
  broken.push_back(HepPolyhedronProcessor::SUBTRACTION, UnlinkedBox());
  EXPECT_TRUE(broken.is_same_op());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(broken.execute(kept));
  ::testing::internal::GetCapturedStderr();
  EXPECT_NEAR(kept.GetVolume(), 16, 1e-12);
}

}  // namespace
