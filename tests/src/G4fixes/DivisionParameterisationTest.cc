#include <gtest/gtest.h>

#include "ExceptionRecorder.hh"
#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4PVPlacement.hh"
#include "G4VDivisionParameterisation.hh"

namespace {

/// A division along x of a mother whose extent along the axis is maxPar.
struct SliceDivision : G4VDivisionParameterisation {
  SliceDivision(G4int nDiv, G4double width, G4double offset, DivisionType type, G4double maxPar,
                G4VSolid* mother)
      : G4VDivisionParameterisation(kXAxis, nDiv, width, offset, type, mother), max(maxPar) {}
  void ComputeTransformation(const G4int, G4VPhysicalVolume*) const override {}
  G4double GetMaxParameter() const override { return max; }
  using G4VDivisionParameterisation::CalculateNDiv;
  using G4VDivisionParameterisation::CalculateWidth;
  using G4VDivisionParameterisation::ChangeRotMatrix;
  using G4VDivisionParameterisation::OffsetZ;
  void Reflect() { fReflectedSolid = true; }
  G4double max;
};

G4Box* Mother() {
  static G4Box* box = new G4Box("slab", 5, 5, 5);
  return box;
}

TEST(DivisionParameterisation, OffsetAtTheMaximumIsRefused) {
  ExceptionRecorder recorder;
  SliceDivision division(2, 3, 10, DivNDIV, 10, Mother());
  EXPECT_THROW(division.CheckParametersValidity(), ExceptionRecorder::FatalRaised);
  ASSERT_EQ(recorder.entries.size(), 1u);
  EXPECT_EQ(recorder.entries[0].origin, "G4VDivisionParameterisation::CheckOffset()");
  EXPECT_EQ(recorder.entries[0].code, "GeomDiv0001");
  EXPECT_EQ(recorder.entries[0].description,
            "Configuration not supported.\nDivision of solid slab has too big offset = \n"
            "        10 > 10 !");
}

TEST(DivisionParameterisation, WidthTimesNumberMayOvershootByTheToleranceOnly) {
  ExceptionRecorder recorder;
  SliceDivision within(4, 2.5, 0, DivNDIVandWIDTH, 10 - 0.5e-9, Mother());
  EXPECT_NO_THROW(within.CheckParametersValidity());
  SliceDivision beyond(4, 2.5, 0.5, DivNDIVandWIDTH, 10, Mother());
  EXPECT_THROW(beyond.CheckParametersValidity(), ExceptionRecorder::FatalRaised);
  EXPECT_EQ(recorder.entries.back().description,
            "Configuration not supported.\nDivision of solid slab has too big offset + "
            "width*nDiv = \n        10.5 > 10. Width = \n        2.5. nDiv = 4 !");
  // given by number only, or by width only, the product is not checked
  SliceDivision byNumber(4, 2.5, 0.5, DivNDIV, 10, Mother());
  EXPECT_NO_THROW(byNumber.CheckParametersValidity());
  SliceDivision byWidth(4, 2.5, 0.5, DivWIDTH, 10, Mother());
  EXPECT_NO_THROW(byWidth.CheckParametersValidity());
}

TEST(DivisionParameterisation, NumberAndWidthFromTheMotherDimension) {
  SliceDivision division(1, 1, 0, DivNDIV, 10, Mother());
  EXPECT_EQ(division.CalculateNDiv(10, 3, 1), 3);
  EXPECT_DOUBLE_EQ(division.CalculateWidth(10, 4, 2), 2);
}

TEST(DivisionParameterisation, RotationIsOverwrittenInPlace) {
  auto* world = new G4LogicalVolume(new G4Box("w", 50, 50, 50), nullptr, "w");
  auto* cell = new G4LogicalVolume(new G4Box("c", 1, 1, 1), nullptr, "c");
  G4RotationMatrix held;
  held.rotateX(0.7);
  G4PVPlacement pv(&held, G4ThreeVector(), cell, "c", world, false, 0);
  SliceDivision division(1, 1, 0, DivNDIV, 10, Mother());
  division.ChangeRotMatrix(&pv, 0.3);
  division.ChangeRotMatrix(&pv, 0.3);  // reset first: never accumulates
  EXPECT_EQ(pv.GetRotation(), &held);
  G4RotationMatrix expected;
  expected.rotateZ(0.3);
  EXPECT_TRUE(held.isNear(expected, 1e-15));
  division.ChangeRotMatrix(&pv);
  EXPECT_TRUE(held.isIdentity());

  G4PVPlacement bare(nullptr, G4ThreeVector(), cell, "c2", world, false, 1);
  division.ChangeRotMatrix(&bare, 0.5);  // no matrix yet: one is installed
  ASSERT_NE(bare.GetRotation(), nullptr);
  expected = G4RotationMatrix();
  expected.rotateZ(0.5);
  EXPECT_TRUE(bare.GetRotation()->isNear(expected, 1e-15));
}

TEST(DivisionParameterisation, OffsetOfAReflectedMotherCountsFromTheOtherEnd) {
  SliceDivision plain(4, 2, 1, DivNDIVandWIDTH, 10, Mother());
  SliceDivision reflected(4, 2, 1, DivNDIVandWIDTH, 10, Mother());
  reflected.Reflect();
  EXPECT_DOUBLE_EQ(plain.OffsetZ(), 1);
  EXPECT_DOUBLE_EQ(reflected.OffsetZ(), 1);  // 10 - 4*2 - 1
  SliceDivision plainHalf(4, 2, 0.5, DivNDIVandWIDTH, 10, Mother());
  SliceDivision reflectedHalf(4, 2, 0.5, DivNDIVandWIDTH, 10, Mother());
  reflectedHalf.Reflect();
  EXPECT_DOUBLE_EQ(reflectedHalf.OffsetZ(), 1.5);
  EXPECT_DOUBLE_EQ(plainHalf.OffsetZ(), 0.5);
}

}  // namespace
