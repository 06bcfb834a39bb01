// Straight-line transport through placed tubes, boundary to boundary, as the
// transport layer steps a neutral particle without field.
//   transport.steps_per_s      steps per second in a mother of 350 tubes
//   transport.daughter_scaling time per step with 3,500 tubes over that with 35

#include <CLHEP/Random/MTwistEngine.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "G4Box.hh"
#include "G4GeometryManager.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"
#include "G4Tubs.hh"

namespace {

/// A box mother of n tubes along z on a square lattice of pitch 20 mm, in a world.
G4VPhysicalVolume* Lattice(int n) {
  static G4Material* gas = new G4Material("gas", 18, 40 * g / mole, 1.78 * mg / cm3);
  static G4Material* wire = new G4Material("wire", 13, 27 * g / mole, 2.7 * g / cm3);
  const int side = int(std::ceil(std::sqrt(double(n))));
  const double half = 10.0 * side + 50;
  auto* worldLV =
      new G4LogicalVolume(new G4Box("world", half + 100, half + 100, 600), gas, "world");
  auto* world = new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "world", nullptr, false, 0);
  auto* motherLV = new G4LogicalVolume(new G4Box("mother", half, half, 500), gas, "mother");
  new G4PVPlacement(nullptr, G4ThreeVector(), motherLV, "mother", worldLV, false, 0);
  auto* tubeLV = new G4LogicalVolume(new G4Tubs("tube", 0, 6, 450, 0, 2 * M_PI), wire, "tube");
  for (int i = 0; i < n; ++i) {
    const double x = -10.0 * side + 20.0 * (i % side) + 10;
    const double y = -10.0 * side + 20.0 * (i / side) + 10;
    new G4PVPlacement(nullptr, G4ThreeVector(x, y, 0), tubeLV, "tube", motherLV, false, i);
  }
  G4GeometryManager::GetInstance()->OpenGeometry(world);
  G4GeometryManager::GetInstance()->CloseGeometry(true, false, world);
  return world;
}

/// Tracks from random points of the mother in random transverse-ish directions
/// until they leave the world; returns seconds per step.
double SecondsPerStep(G4VPhysicalVolume* world, long minSteps, long* stepsDone) {
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  CLHEP::MTwistEngine engine(4357);
  const auto* box = static_cast<const G4Box*>(world->GetLogicalVolume()->GetSolid());
  const double half = box->GetXHalfLength() - 150;
  long steps = 0;
  const auto start = std::chrono::steady_clock::now();
  while (steps < minSteps) {
    G4ThreeVector p((2 * engine.flat() - 1) * half, (2 * engine.flat() - 1) * half,
                    (2 * engine.flat() - 1) * 400);
    const double phi = 2 * M_PI * engine.flat(), cost = 0.4 * (2 * engine.flat() - 1);
    const double sint = std::sqrt(1 - cost * cost);
    const G4ThreeVector v(sint * std::cos(phi), sint * std::sin(phi), cost);
    G4VPhysicalVolume* pv = navigator.LocateGlobalPointAndSetup(p, &v, false, false);
    while (pv != nullptr) {
      double safety;
      const double step = navigator.ComputeStep(p, v, kInfinity, safety);
      p += step * v;
      navigator.SetGeometricallyLimitedStep();
      pv = navigator.LocateGlobalPointAndSetup(p, &v, true, false);
      ++steps;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  *stepsDone = steps;
  return elapsed.count() / steps;
}

}  // namespace

// Rounds alternate between the geometries and the best round of each counts,
// so that other work on the machine weighs on neither figure.
int main() {
  constexpr int kRounds = 5;
  constexpr long kStepsPerRound = 600000;
  G4VPhysicalVolume* lattice350 = Lattice(350);
  G4VPhysicalVolume* lattice35 = Lattice(35);
  G4VPhysicalVolume* lattice3500 = Lattice(3500);
  double best350 = 1, best35 = 1, best3500 = 1;
  long steps = 0;
  for (int round = 0; round < kRounds; ++round) {
    best350 = std::min(best350, SecondsPerStep(lattice350, kStepsPerRound, &steps));
    best35 = std::min(best35, SecondsPerStep(lattice35, kStepsPerRound, &steps));
    best3500 = std::min(best3500, SecondsPerStep(lattice3500, kStepsPerRound, &steps));
  }
  std::printf("transport.steps_per_s\t%.0f\n", 1.0 / best350);
  std::printf("transport.daughter_scaling\t%.3f\n", best3500 / best35);
  return 0;
}
