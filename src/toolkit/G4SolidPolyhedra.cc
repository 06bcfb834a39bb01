// Polyhedra of the toolkit's solids, for drawing and for the polyhedron booleans. Each is a new
// object that the caller owns.

#include <cmath>

#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4EllipticalTube.hh"
#include "G4Hype.hh"
#include "G4Orb.hh"
#include "G4Para.hh"
#include "G4PhysicalConstants.hh"
#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4Polyhedron.hh"
#include "G4Sphere.hh"
#include "G4Trap.hh"
#include "G4Trd.hh"

G4Polyhedron* G4Box::CreatePolyhedron() const {
  return new G4PolyhedronBox(fDx, fDy, fDz);
}

G4Polyhedron* G4Trd::CreatePolyhedron() const {
  return new G4PolyhedronTrd2(fDx1, fDx2, fDy1, fDy2, fDz);
}

G4Polyhedron* G4Trap::CreatePolyhedron() const {
  return new G4PolyhedronTrap(fDz, GetTheta(), GetPhi(), fDy1, fDx1, fDx2, std::atan(fTalpha1),
                              fDy2, fDx3, fDx4, std::atan(fTalpha2));
}

G4Polyhedron* G4Para::CreatePolyhedron() const {
  const G4double theta = std::atan(std::hypot(fTthetaCphi, fTthetaSphi));
  const G4double phi = std::atan2(fTthetaSphi, fTthetaCphi);
  return new G4PolyhedronPara(fDx, fDy, fDz, std::atan(fTalpha), theta, phi);
}

G4Polyhedron* G4Cons::CreatePolyhedron() const {
  return new G4PolyhedronCons(fRmin1, fRmax1, fRmin2, fRmax2, fDz, fSPhi, fDPhi);
}

G4Polyhedron* G4Sphere::CreatePolyhedron() const {
  return new G4PolyhedronSphere(fRmin, fRmax, fSPhi, fDPhi, fSTheta, fDTheta);
}

G4Polyhedron* G4Orb::CreatePolyhedron() const {
  return new G4PolyhedronSphere(0., fRmax, 0., twopi, 0., pi);
}

/// The unit-radius tube, stretched to the two semi-axes.
G4Polyhedron* G4EllipticalTube::CreatePolyhedron() const {
  auto* polyhedron = new G4PolyhedronTube(0., 1., fDz);
  polyhedron->Transform(HepGeom::Scale3D(fDx, fDy, 1.));
  return polyhedron;
}

/// The core takes the squared tangents of the stereo angles: r^2 = r0^2 + tan^2(stereo) z^2.
G4Polyhedron* G4Hype::CreatePolyhedron() const {
  return new G4PolyhedronHype(innerRadius, outerRadius, tanInnerStereo2, tanOuterStereo2, halfLenZ);
}

/// From the z planes the polycone was given; a polycone given only by (r, z) corners keeps
/// no planes, and has no polyhedron.
G4Polyhedron* G4Polycone::CreatePolyhedron() const {
  const G4PolyconeHistorical* planes = GetOriginalParameters();
  if (planes == nullptr) return nullptr;
  return new G4PolyhedronPcon(startPhi, endPhi - startPhi, planes->Num_z_planes,
                              planes->Z_values.data(), planes->Rmin.data(), planes->Rmax.data());
}

/// The planes give the distances of the flat sides from the axis; the core wants the radii of
/// the corners, larger by 1 / cos(half the angle of one side).
G4Polyhedron* G4Polyhedra::CreatePolyhedron() const {
  const G4PolyhedraHistorical* planes = GetOriginalParameters();
  if (planes == nullptr) return nullptr;
  const G4double dphi = endPhi - startPhi;
  const G4double toCorner = 1. / std::cos(0.5 * dphi / numSide);
  std::vector<G4double> rmin(planes->Rmin);
  std::vector<G4double> rmax(planes->Rmax);
  for (auto& r : rmin)
    r *= toCorner;
  for (auto& r : rmax)
    r *= toCorner;
  return new G4PolyhedronPgon(startPhi, dphi, numSide, planes->Num_z_planes,
                              planes->Z_values.data(), rmin.data(), rmax.data());
}
