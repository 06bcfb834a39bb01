// Polyhedra of the standard solids: prisms from eight corners, the rest as (z, r) profiles swept
// round the z axis; polyhedra from explicit faces; the text dump.

#include "HepPolyhedron.h"

#include "G4Exception.hh"

#include <cmath>
#include <iostream>
#include <new>
#include <vector>

namespace {

constexpr double kWholeCircle = 6.283185307179586;
constexpr double kPerMillion = 1e-6;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSpatialTolerance = 1.0000000000000002e-08;

enum ParameterError { kRadiusError = 1, kLengthError = 2, kAngleError = 4 };

/// (start, delta) to (phi1, dphi >= 0): a negative delta covers [start + delta, start], zero a
/// full turn. Returns false for a range beyond a full turn.
bool NormalisePhiRange(double start, double delta, double& phi1, double& dphi) {
  if (delta < 0.) {
    phi1 = start + delta;
    dphi = -delta;
  } else if (delta == 0.) {
    phi1 = start;
    dphi = kWholeCircle;
  } else {
    phi1 = start;
    dphi = delta;
  }
  if (std::abs(dphi - kWholeCircle) < kPerMillion) dphi = kWholeCircle;
  return dphi <= kWholeCircle;
}

void ReportFlags(const char* heading, int flags) {
  std::cerr << heading;
  if (flags & kRadiusError) std::cerr << " (radiuses)";
  if (flags & kLengthError) std::cerr << " (half-length)";
  if (flags & kAngleError) std::cerr << " (angles)";
  std::cerr << std::endl;
}

}  // namespace

HepPolyhedronTrd2::HepPolyhedronTrd2(double Dx1, double Dx2, double Dy1, double Dy2, double Dz) {
  AllocateMemory(8, 6);
  pV[1] = G4Point3D(-Dx1, -Dy1, -Dz);
  pV[2] = G4Point3D(Dx1, -Dy1, -Dz);
  pV[3] = G4Point3D(Dx1, Dy1, -Dz);
  pV[4] = G4Point3D(-Dx1, Dy1, -Dz);
  pV[5] = G4Point3D(-Dx2, -Dy2, Dz);
  pV[6] = G4Point3D(Dx2, -Dy2, Dz);
  pV[7] = G4Point3D(Dx2, Dy2, Dz);
  pV[8] = G4Point3D(-Dx2, Dy2, Dz);
  CreatePrism();
}

HepPolyhedronTrd1::HepPolyhedronTrd1(double Dx1, double Dx2, double Dy, double Dz)
    : HepPolyhedronTrd2(Dx1, Dx2, Dy, Dy, Dz) {}

HepPolyhedronBox::HepPolyhedronBox(double Dx, double Dy, double Dz)
    : HepPolyhedronTrd2(Dx, Dx, Dy, Dy, Dz) {}

HepPolyhedronTrap::HepPolyhedronTrap(double Dz, double Theta, double Phi, double Dy1, double Dx1,
                                     double Dx2, double Alp1, double Dy2, double Dx3, double Dx4,
                                     double Alp2) {
  const double DzTthetaCphi = Dz * std::tan(Theta) * std::cos(Phi);
  const double DzTthetaSphi = Dz * std::tan(Theta) * std::sin(Phi);
  const double Dy1Talp1 = Dy1 * std::tan(Alp1);
  const double Dy2Talp2 = Dy2 * std::tan(Alp2);

  AllocateMemory(8, 6);
  pV[1] = G4Point3D(-DzTthetaCphi - Dy1Talp1 - Dx1, -DzTthetaSphi - Dy1, -Dz);
  pV[2] = G4Point3D(-DzTthetaCphi - Dy1Talp1 + Dx1, -DzTthetaSphi - Dy1, -Dz);
  pV[3] = G4Point3D(-DzTthetaCphi + Dy1Talp1 + Dx2, -DzTthetaSphi + Dy1, -Dz);
  pV[4] = G4Point3D(-DzTthetaCphi + Dy1Talp1 - Dx2, -DzTthetaSphi + Dy1, -Dz);
  pV[5] = G4Point3D(DzTthetaCphi - Dy2Talp2 - Dx3, DzTthetaSphi - Dy2, Dz);
  pV[6] = G4Point3D(DzTthetaCphi - Dy2Talp2 + Dx3, DzTthetaSphi - Dy2, Dz);
  pV[7] = G4Point3D(DzTthetaCphi + Dy2Talp2 + Dx4, DzTthetaSphi + Dy2, Dz);
  pV[8] = G4Point3D(DzTthetaCphi + Dy2Talp2 - Dx4, DzTthetaSphi + Dy2, Dz);
  CreatePrism();
}

HepPolyhedronPara::HepPolyhedronPara(double Dx, double Dy, double Dz, double Alpha, double Theta,
                                     double Phi)
    : HepPolyhedronTrap(Dz, Theta, Phi, Dy, Dx, Dx, Alpha, Dy, Dx, Dx, Alpha) {}

HepPolyhedronParaboloid::HepPolyhedronParaboloid(double r1, double r2, double dz, double sPhi,
                                                 double dPhi) {
  double phi1;
  double dphi;
  int flags = 0;
  if (!NormalisePhiRange(sPhi, dPhi, phi1, dphi)) flags |= kAngleError;
  if (r1 < 0. || r2 <= 0.) flags |= kRadiusError;
  if (dz <= 0.) flags |= kLengthError;
  if (flags != 0) {
    ReportFlags("HepPolyhedronParaboloid: error in input parameters", flags);
    std::cerr << " r1=" << r1 << " r2=" << r2 << " dz=" << dz << " sPhi=" << sPhi
              << " dPhi=" << dPhi << std::endl;
    return;
  }

  // r^2 = k1 z + k2 through (r1, -dz) and (r2, +dz); the outer line in n equal steps of r.
  const int n = GetNumberOfRotationSteps();
  const double dl = (r2 - r1) / n;
  const double k1 = (r2 * r2 - r1 * r1) / 2 / dz;
  const double k2 = (r2 * r2 + r1 * r1) / 2;
  std::vector<double> zz(n + 2);
  std::vector<double> rr(n + 2);
  zz[0] = dz;
  rr[0] = r2;
  for (int i = 1; i < n - 1; ++i) {
    rr[i] = rr[i - 1] - dl;
    zz[i] = (rr[i] * rr[i] - k2) / k1;
    if (rr[i] < 0) {
      rr[i] = 0;
      zz[i] = 0;
    }
  }
  zz[n - 1] = -dz;
  rr[n - 1] = r1;
  zz[n] = dz;
  rr[n] = 0;
  zz[n + 1] = -dz;
  rr[n + 1] = 0;

  RotateAroundZ(0, phi1, dphi, n, 2, zz.data(), rr.data(), -1, -1);
  SetReferences();
}

HepPolyhedronHype::HepPolyhedronHype(double r1, double r2, double sqrtan1, double sqrtan2,
                                     double halfZ) {
  int flags = 0;
  if (r2 < 0. || r1 < 0. || r1 >= r2) flags |= kRadiusError;
  if (halfZ <= 0.) flags |= kLengthError;
  if (sqrtan1 < 0. || sqrtan2 < 0.) flags |= kAngleError;
  if (flags != 0) {
    ReportFlags("HepPolyhedronHype: error in input parameters", flags);
    std::cerr << " r1=" << r1 << " r2=" << r2 << " halfZ=" << halfZ << " sqrTan1=" << sqrtan1
              << " sqrTan2=" << sqrtan2 << std::endl;
    return;
  }

  // Outer r^2 = r2^2 + sqrtan2 z^2 in n points, inner r^2 = r1^2 + sqrtan1 z^2 in n + 1.
  const int n = GetNumberOfRotationSteps();
  const double dz = 2. * halfZ / n;
  std::vector<double> zz(2 * n + 1);
  std::vector<double> rr(2 * n + 1);
  zz[0] = halfZ;
  rr[0] = std::sqrt(sqrtan2 * halfZ * halfZ + r2 * r2);
  for (int i = 1; i < n - 1; ++i) {
    zz[i] = zz[i - 1] - dz;
    rr[i] = std::sqrt(sqrtan2 * zz[i] * zz[i] + r2 * r2);
  }
  zz[n - 1] = -halfZ;
  rr[n - 1] = rr[0];

  zz[n] = halfZ;
  rr[n] = std::sqrt(sqrtan1 * halfZ * halfZ + r1 * r1);
  for (int i = n + 1; i < 2 * n; ++i) {
    zz[i] = zz[i - 1] - dz;
    rr[i] = std::sqrt(sqrtan1 * zz[i] * zz[i] + r1 * r1);
  }
  zz[2 * n] = -halfZ;
  rr[2 * n] = rr[n];

  RotateAroundZ(0, 0., kWholeCircle, n, n + 1, zz.data(), rr.data(), -1, -1);
  SetReferences();
}

HepPolyhedronCons::HepPolyhedronCons(double Rmn1, double Rmx1, double Rmn2, double Rmx2, double Dz,
                                     double Phi1, double Dphi) {
  double phi1;
  double dphi;
  int flags = 0;
  if (!NormalisePhiRange(Phi1, Dphi, phi1, dphi)) flags |= kAngleError;
  if (Rmn1 < 0. || Rmx1 < 0. || Rmn2 < 0. || Rmx2 < 0.) flags |= kRadiusError;
  if (Rmn1 > Rmx1 || Rmn2 > Rmx2) flags |= kRadiusError;
  if (Rmn1 == Rmx1 && Rmn2 == Rmx2) flags |= kRadiusError;
  if (Dz <= 0.) flags |= kLengthError;
  if (flags != 0) {
    ReportFlags("HepPolyhedronCone(s)/Tube(s): error in input parameters", flags);
    std::cerr << " Rmn1=" << Rmn1 << " Rmx1=" << Rmx1 << " Rmn2=" << Rmn2 << " Rmx2=" << Rmx2
              << " Dz=" << Dz << " Phi1=" << Phi1 << " Dphi=" << Dphi << std::endl;
    return;
  }

  double zz[4] = {Dz, -Dz, Dz, -Dz};
  double rr[4] = {Rmx2, Rmx1, Rmn2, Rmn1};
  RotateAroundZ(0, phi1, dphi, 2, 2, zz, rr, -1, -1);
  SetReferences();
}

HepPolyhedronCone::HepPolyhedronCone(double Rmn1, double Rmx1, double Rmn2, double Rmx2, double Dz)
    : HepPolyhedronCons(Rmn1, Rmx1, Rmn2, Rmx2, Dz, 0., kWholeCircle) {}

HepPolyhedronTubs::HepPolyhedronTubs(double Rmin, double Rmax, double Dz, double Phi1, double Dphi)
    : HepPolyhedronCons(Rmin, Rmax, Rmin, Rmax, Dz, Phi1, Dphi) {}

HepPolyhedronTube::HepPolyhedronTube(double Rmin, double Rmax, double Dz)
    : HepPolyhedronCons(Rmin, Rmax, Rmin, Rmax, Dz, 0., kWholeCircle) {}

HepPolyhedronPgon::HepPolyhedronPgon(double phi, double dphi, int npdv, int nz, const double* z,
                                     const double* rmin, const double* rmax) {
  if (dphi <= 0. || dphi > kWholeCircle) {
    std::cerr << "HepPolyhedronPgon/Pcon: wrong delta phi = " << dphi << std::endl;
    return;
  }
  if (nz < 2) {
    std::cerr << "HepPolyhedronPgon/Pcon: number of z-planes less than two = " << nz << std::endl;
    return;
  }
  if (npdv < 0) {
    std::cerr << "HepPolyhedronPgon/Pcon: error in number of phi-steps =" << npdv << std::endl;
    return;
  }
  for (int i = 0; i < nz; ++i) {
    if (rmin[i] < 0. || rmax[i] < 0. || rmin[i] > rmax[i]) {
      std::cerr << "HepPolyhedronPgon: error in radiuses rmin[" << i << "]=" << rmin[i] << " rmax["
                << i << "]=" << rmax[i] << std::endl;
      return;
    }
  }

  // The profile runs from the highest plane down: outer radii, then inner radii.
  std::vector<double> zz(2 * nz);
  std::vector<double> rr(2 * nz);
  const bool descending = z[0] > z[nz - 1];
  for (int k = 0; k < nz; ++k) {
    const int plane = descending ? k : nz - 1 - k;
    zz[k] = z[plane];
    rr[k] = rmax[plane];
    zz[nz + k] = z[plane];
    rr[nz + k] = rmin[plane];
  }

  RotateAroundZ(npdv, phi, dphi, nz, nz, zz.data(), rr.data(), -1, (npdv == 0) ? -1 : 1);
  SetReferences();
}

HepPolyhedronPcon::HepPolyhedronPcon(double phi, double dphi, int nz, const double* z,
                                     const double* rmin, const double* rmax)
    : HepPolyhedronPgon(phi, dphi, 0, nz, z, rmin, rmax) {}

HepPolyhedronSphere::HepPolyhedronSphere(double rmin, double rmax, double phi, double dphi,
                                         double the, double dthe) {
  if (dphi <= 0. || dphi > kWholeCircle) {
    std::cerr << "HepPolyhedronSphere: wrong delta phi = " << dphi << std::endl;
    return;
  }
  if (the < 0. || the > kPi) {
    std::cerr << "HepPolyhedronSphere: wrong theta = " << the << std::endl;
    return;
  }
  if (dthe <= 0. || dthe > kPi) {
    std::cerr << "HepPolyhedronSphere: wrong delta theta = " << dthe << std::endl;
    return;
  }
  if (the + dthe > kPi) {
    std::cerr << "HepPolyhedronSphere: wrong theta + delta theta = " << the << " " << dthe
              << std::endl;
    return;
  }
  if (rmin < 0. || rmin >= rmax) {
    std::cerr << "HepPolyhedronSphere: error in radiuses"
              << " rmin=" << rmin << " rmax=" << rmax << std::endl;
    return;
  }

  // Outer and inner arcs in theta; without an inner surface, the centre point.
  const int nds = (GetNumberOfRotationSteps() + 1) / 2;
  int np1 = static_cast<int>(dthe * nds / kPi + .5) + 1;
  if (np1 <= 1) np1 = 2;
  const int np2 = (rmin < kSpatialTolerance) ? 1 : np1;

  std::vector<double> zz(np1 + np2);
  std::vector<double> rr(np1 + np2);
  const double step = dthe / (np1 - 1);
  for (int i = 0; i < np1; ++i) {
    const double a = the + i * step;
    zz[i] = rmax * std::cos(a);
    rr[i] = rmax * std::sin(a);
    if (np2 > 1) {
      zz[i + np1] = rmin * std::cos(a);
      rr[i + np1] = rmin * std::sin(a);
    }
  }
  if (np2 == 1) {
    zz[np1] = 0.;
    rr[np1] = 0.;
  }

  RotateAroundZ(0, phi, dphi, np1, np2, zz.data(), rr.data(), -1, -1);
  SetReferences();
}

HepPolyhedronTorus::HepPolyhedronTorus(double rmin, double rmax, double rtor, double phi,
                                       double dphi) {
  if (dphi <= 0. || dphi > kWholeCircle) {
    std::cerr << "HepPolyhedronTorus: wrong delta phi = " << dphi << std::endl;
    return;
  }
  if (rmin < 0. || rmin >= rmax || rmax >= rtor) {
    std::cerr << "HepPolyhedronTorus: error in radiuses"
              << " rmin=" << rmin << " rmax=" << rmax << " rtorus=" << rtor << std::endl;
    return;
  }

  // Two closed circles of the tube's cross-section round (z, r) = (0, rtor).
  const int np1 = GetNumberOfRotationSteps();
  int np2 = (rmin < kSpatialTolerance) ? 1 : np1;
  std::vector<double> zz(np1 + np2);
  std::vector<double> rr(np1 + np2);
  const double step = kWholeCircle / np1;
  for (int i = 0; i < np1; ++i) {
    const double a = i * step;
    zz[i] = rmax * std::cos(a);
    rr[i] = rtor + rmax * std::sin(a);
    if (np2 > 1) {
      zz[i + np1] = rmin * std::cos(a);
      rr[i + np1] = rtor + rmin * std::sin(a);
    }
  }
  if (np2 == 1) {
    zz[np1] = 0.;
    rr[np1] = rtor;
    np2 = -1;
  }

  RotateAroundZ(0, phi, dphi, -np1, -np2, zz.data(), rr.data(), -1, -1);
  SetReferences();
}

HepPolyhedronEllipsoid::HepPolyhedronEllipsoid(double ax, double by, double cz, double zCut1,
                                               double zCut2) {
  if (zCut1 >= cz || zCut2 <= -cz || zCut1 > zCut2) {
    std::cerr << "HepPolyhedronEllipsoid: wrong zCut1 = " << zCut1 << " zCut2 = " << zCut2
              << " for given cz = " << cz << std::endl;
    return;
  }
  if (cz <= 0.) {
    std::cerr << "HepPolyhedronEllipsoid: bad z semi-axis: cz = " << cz << std::endl;
    return;
  }

  // A sphere of radius cz from polar angle sthe over dthe, closed by the cut planes on the axis.
  int cutflag = 0;
  double sthe = 0.;
  if (zCut2 < cz) {
    sthe = std::acos(zCut2 / cz);
    ++cutflag;
  }
  double dthe;
  if (zCut1 <= -cz) {
    dthe = kPi - sthe;
  } else {
    dthe = std::acos(zCut1 / cz) - sthe;
    ++cutflag;
  }

  const int nds = (GetNumberOfRotationSteps() + 1) / 2;
  int np1 = static_cast<int>(dthe * nds / kPi) + 2 + cutflag;
  const int np2 = 1;

  std::vector<double> zz;
  std::vector<double> rr;
  try {
    zz.resize(np1 + 1);
    rr.resize(np1 + 1);
  } catch (const std::bad_alloc&) {
    G4Exception("HepPolyhedronEllipsoid::HepPolyhedronEllipsoid", "greps1002", FatalException,
                "Out of memory");
    return;
  }

  int j = 0;
  if (sthe > 0.) {
    zz[j] = zCut2;
    rr[j] = 0.;
    ++j;
  }
  const int arcPoints = np1 - cutflag;
  const double step = dthe / (arcPoints - 1);
  for (int i = 0; i < arcPoints; ++i) {
    const double a = sthe + i * step;
    zz[j] = cz * std::cos(a);
    rr[j] = cz * std::sin(a);
    ++j;
  }
  if (j < np1) {
    zz[j] = zCut1;
    rr[j] = 0.;
    ++j;
  }
  if (j > np1) {
    std::cerr << "Logic error in HepPolyhedronEllipsoid, memory corrupted!" << std::endl;
  }
  if (j < np1) {
    std::cerr << "Warning: logic error in HepPolyhedronEllipsoid." << std::endl;
    np1 = j;
  }
  zz[j] = 0.;
  rr[j] = 0.;

  RotateAroundZ(0, 0., kWholeCircle, np1, np2, zz.data(), rr.data(), -1, 1);
  SetReferences();

  for (int i = 1; i <= nvert; ++i) {
    pV[i].setX(pV[i].x() * ax / cz);
    pV[i].setY(pV[i].y() * by / cz);
  }
}

HepPolyhedronEllipticalCone::HepPolyhedronEllipticalCone(double ax, double ay, double h,
                                                         double zTopCut) {
  if (ax <= 0. || ay <= 0. || h <= 0. || zTopCut <= 0.) {
    std::cerr << "HepPolyhedronCone: error in input parameters" << std::endl;
    return;
  }

  // (x/ax)^2 + (y/ay)^2 = (h - z)^2: a round cone of slope 1, then scaled.
  if (zTopCut > h) zTopCut = h;
  double zz[4] = {zTopCut, -zTopCut, zTopCut, -zTopCut};
  double rr[4] = {h - zTopCut, h + zTopCut, 0., 0.};
  RotateAroundZ(0, 0., kWholeCircle, 2, 2, zz, rr, -1, -1);
  SetReferences();

  for (int i = 1; i <= nvert; ++i) {
    pV[i].setX(pV[i].x() * ax);
    pV[i].setY(pV[i].y() * ay);
  }
}

int HepPolyhedron::createTwistedTrap(double Dz, const double xy1[][2], const double xy2[][2]) {
  AllocateMemory(12, 18);

  for (int i = 0; i < 4; ++i) {
    pV[i + 1] = G4Point3D(xy1[i][0], xy1[i][1], -Dz);
    pV[i + 5] = G4Point3D(xy2[i][0], xy2[i][1], Dz);
  }
  // Centres of the four twisted lateral faces.
  pV[9] = (pV[1] + pV[2] + pV[5] + pV[6]) / 4.;
  pV[10] = (pV[2] + pV[3] + pV[6] + pV[7]) / 4.;
  pV[11] = (pV[3] + pV[4] + pV[7] + pV[8]) / 4.;
  pV[12] = (pV[4] + pV[1] + pV[8] + pV[5]) / 4.;

  pF[1] = G4Facet(1, 2, 4, 6, 3, 10, 2, 14);
  pF[2] = G4Facet(4, 1, -1, 3, -12, 5);
  pF[3] = G4Facet(1, 17, -5, 4, -12, 2);
  pF[4] = G4Facet(5, 18, -8, 5, -12, 3);
  pF[5] = G4Facet(8, 7, -4, 2, -12, 4);
  pF[6] = G4Facet(3, 1, -4, 7, -11, 9);
  pF[7] = G4Facet(4, 5, -8, 8, -11, 6);
  pF[8] = G4Facet(8, 18, -7, 9, -11, 7);
  pF[9] = G4Facet(7, 11, -3, 6, -11, 8);
  pF[10] = G4Facet(2, 1, -3, 11, -10, 13);
  pF[11] = G4Facet(3, 9, -7, 12, -10, 10);
  pF[12] = G4Facet(7, 18, -6, 13, -10, 11);
  pF[13] = G4Facet(6, 15, -2, 10, -10, 12);
  pF[14] = G4Facet(1, 1, -2, 15, -9, 17);
  pF[15] = G4Facet(2, 13, -6, 16, -9, 14);
  pF[16] = G4Facet(6, 18, -5, 17, -9, 15);
  pF[17] = G4Facet(5, 3, -1, 14, -9, 16);
  pF[18] = G4Facet(5, 16, 6, 12, 7, 8, 8, 4);
  return 0;
}

int HepPolyhedron::createPolyhedron(int Nnodes, int Nfaces, const double xyz[][3],
                                    const int faces[][4]) {
  AllocateMemory(Nnodes, Nfaces);
  if (nvert == 0) return 1;

  // Every vertex index must name a node; a triangle has 0 in its fourth place only.
  for (int i = 0; i < Nfaces; ++i) {
    for (int k = 0; k < 4; ++k) {
      const int index = std::abs(faces[i][k]);
      const bool emptyFourth = (k == 3 && faces[i][k] == 0);
      if (!emptyFourth && (index < 1 || index > Nnodes)) {
        std::cerr << "HepPolyhedron::createPolyhedron: face " << i + 1
                  << " has a vertex index out of range: " << faces[i][k] << std::endl;
        AllocateMemory(0, 0);
        return 1;
      }
    }
  }

  for (int i = 0; i < Nnodes; ++i)
    pV[i + 1] = G4Point3D(xyz[i][0], xyz[i][1], xyz[i][2]);
  for (int i = 0; i < Nfaces; ++i) {
    pF[i + 1] = G4Facet(faces[i][0], 0, faces[i][1], 0, faces[i][2], 0, faces[i][3], 0);
  }
  SetReferences();
  return 0;
}

std::ostream& operator<<(std::ostream& ostr, const G4Facet& facet) {
  for (const auto& e : facet.edge)
    ostr << " " << e.v << "/" << e.f;
  return ostr;
}

std::ostream& operator<<(std::ostream& ostr, const HepPolyhedron& ph) {
  ostr << std::endl;
  ostr << "Nverteces=" << ph.nvert << ", Nfacets=" << ph.nface << std::endl;
  for (int i = 1; i <= ph.nvert; ++i) {
    ostr << "xyz(" << i << ")=" << ph.pV[i].x() << ' ' << ph.pV[i].y() << ' ' << ph.pV[i].z()
         << std::endl;
  }
  for (int i = 1; i <= ph.nface; ++i)
    ostr << "face(" << i << ")=" << ph.pF[i] << std::endl;
  return ostr;
}
