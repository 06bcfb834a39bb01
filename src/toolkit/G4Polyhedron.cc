#include "G4Polyhedron.hh"

G4Polyhedron::G4Polyhedron() : fNumberOfRotationStepsAtTimeOfCreation(GetNumberOfRotationSteps()) {}

G4Polyhedron::G4Polyhedron(const HepPolyhedron& from)
    : HepPolyhedron(from), fNumberOfRotationStepsAtTimeOfCreation(GetNumberOfRotationSteps()) {}

G4PolyhedronBox::G4PolyhedronBox(double dx, double dy, double dz)
    : G4Polyhedron(HepPolyhedronBox(dx, dy, dz)) {}

G4PolyhedronTrd2::G4PolyhedronTrd2(double dx1, double dx2, double dy1, double dy2, double dz)
    : G4Polyhedron(HepPolyhedronTrd2(dx1, dx2, dy1, dy2, dz)) {}

G4PolyhedronTrap::G4PolyhedronTrap(double dz, double theta, double phi, double dy1, double dx1,
                                   double dx2, double alp1, double dy2, double dx3, double dx4,
                                   double alp2)
    : G4Polyhedron(HepPolyhedronTrap(dz, theta, phi, dy1, dx1, dx2, alp1, dy2, dx3, dx4, alp2)) {}

G4PolyhedronPara::G4PolyhedronPara(double dx, double dy, double dz, double alpha, double theta,
                                   double phi)
    : G4Polyhedron(HepPolyhedronPara(dx, dy, dz, alpha, theta, phi)) {}

G4PolyhedronCons::G4PolyhedronCons(double rmin1, double rmax1, double rmin2, double rmax2,
                                   double dz, double phi1, double dphi)
    : G4Polyhedron(HepPolyhedronCons(rmin1, rmax1, rmin2, rmax2, dz, phi1, dphi)) {}

G4PolyhedronTubs::G4PolyhedronTubs(double rmin, double rmax, double dz, double phi1, double dphi)
    : G4Polyhedron(HepPolyhedronTubs(rmin, rmax, dz, phi1, dphi)) {}

G4PolyhedronTube::G4PolyhedronTube(double rmin, double rmax, double dz)
    : G4Polyhedron(HepPolyhedronTube(rmin, rmax, dz)) {}

G4PolyhedronPcon::G4PolyhedronPcon(double phi, double dphi, int nz, const double* z,
                                   const double* rmin, const double* rmax)
    : G4Polyhedron(HepPolyhedronPcon(phi, dphi, nz, z, rmin, rmax)) {}

G4PolyhedronPgon::G4PolyhedronPgon(double phi, double dphi, int npdv, int nz, const double* z,
                                   const double* rmin, const double* rmax)
    : G4Polyhedron(HepPolyhedronPgon(phi, dphi, npdv, nz, z, rmin, rmax)) {}

G4PolyhedronSphere::G4PolyhedronSphere(double rmin, double rmax, double phi, double dphi,
                                       double the, double dthe)
    : G4Polyhedron(HepPolyhedronSphere(rmin, rmax, phi, dphi, the, dthe)) {}

G4PolyhedronHype::G4PolyhedronHype(double r1, double r2, double tan1, double tan2, double halfZ)
    : G4Polyhedron(HepPolyhedronHype(r1, r2, tan1, tan2, halfZ)) {}

G4PolyhedronEllipsoid::G4PolyhedronEllipsoid(double ax, double by, double cz, double zCut1,
                                             double zCut2)
    : G4Polyhedron(HepPolyhedronEllipsoid(ax, by, cz, zCut1, zCut2)) {}
