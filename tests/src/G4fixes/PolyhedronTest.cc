// Polyhedra of the standard solids: closed surfaces whose volumes are the closed forms of the
// shapes they approximate, the prism and sweep topologies, the explicit-face forms and the dump.

#include "HepPolyhedron.h"
#include "PolyhedronChecks.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

/// Area of a regular n-gon inscribed in a circle of radius 1, over the angle dphi.
double InscribedSector(int n, double dphi) {
  return 0.5 * n * std::sin(dphi / n);
}

struct ShapeCase {
  const char* name;
  std::function<std::unique_ptr<HepPolyhedron>()> make;
  double volume;     // closed form of the faceted shape, or of the smooth one
  double tolerance;  // relative
};

class ShapeVolume : public ::testing::TestWithParam<ShapeCase> {};

// With 24 steps per circle the revolved shapes whose profiles are straight have exact faceted
// volumes; the curved ones are checked at 360 steps against the smooth solid.
TEST_P(ShapeVolume, IsClosedWithItsVolume) {
  const ShapeCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  const auto ph = c.make();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  HepPolyhedron::ResetNumberOfRotationSteps();
  EXPECT_EQ(messages, "") << c.name;
  EXPECT_TRUE(IsClosed(*ph)) << c.name;
  EXPECT_NEAR(ph->GetVolume(), c.volume, c.tolerance * std::abs(c.volume)) << c.name;
}

std::unique_ptr<HepPolyhedron> WithSteps(int steps, const std::function<HepPolyhedron*()>& make) {
  HepPolyhedron::SetNumberOfRotationSteps(steps);
  return std::unique_ptr<HepPolyhedron>(make());
}

const double kTubeSector = InscribedSector(24, 2 * kPi);
const double kZ[] = {-3., 0., 2.};
const double kRmin[] = {1., 0., 1.};
const double kRmax[] = {2., 3., 2.5};

// Frustum of a cone between radii a and b over height h in an n-gon cross section of unit
// circumradius area s: V = s h (a^2 + a b + b^2) / 3.
double Frustum(double s, double h, double a, double b) {
  return s * h * (a * a + a * b + b * b) / 3;
}

const ShapeCase kShapes[] = {
    {"box", [] { return std::make_unique<HepPolyhedronBox>(1, 2, 3); }, 48., 1e-12},
    {"trd2", [] { return std::make_unique<HepPolyhedronTrd2>(1, 2, 3, 1, 2); },
     // prismatoid: h/6 (A1 + 4 Am + A2)
     4. / 6 * (12 + 4 * 12 + 8), 1e-12},
    {"trap",
     [] {
       return std::make_unique<HepPolyhedronTrap>(2, 0.3, 0.5, 1, 1.5, 1.5, 0.2, 1, 1.5, 1.5, 0.2);
     },
     3. * 2. * 4., 1e-12},
    {"para", [] { return std::make_unique<HepPolyhedronPara>(1, 2, 3, 0.4, 0.3, 1.0); }, 48.,
     1e-12},
    {"tube", [] { return std::make_unique<HepPolyhedronTube>(1, 2, 3); }, kTubeSector*(4 - 1) * 6,
     1e-12},
    {"solid tubs segment",
     [] { return std::make_unique<HepPolyhedronTubs>(0, 2, 3, 0.5, kPi / 2); },
     InscribedSector(6, kPi / 2) * 4 * 6, 1e-12},
    {"half tube", [] { return std::make_unique<HepPolyhedronTubs>(1, 2, 1, 0, kPi); },
     InscribedSector(12, kPi) * 3 * 2, 1e-12},
    {"cone with an apex", [] { return std::make_unique<HepPolyhedronCone>(0, 0, 0, 2, 1); },
     Frustum(kTubeSector, 2, 0, 2), 1e-12},
    {"cons segment, negative delta",
     [] { return std::make_unique<HepPolyhedronCons>(1, 2, 0.5, 3, 2, 1.0, -kPi / 3); },
     (Frustum(InscribedSector(4, kPi / 3), 4, 2, 3) -
      Frustum(InscribedSector(4, kPi / 3), 4, 1, 0.5)),
     1e-12},
    {"polycone",
     [] { return std::make_unique<HepPolyhedronPcon>(0, 2 * kPi, 3, kZ, kRmin, kRmax); },
     Frustum(kTubeSector, 3, 2, 3) + Frustum(kTubeSector, 2, 3, 2.5) -
         Frustum(kTubeSector, 3, 1, 0) - Frustum(kTubeSector, 2, 0, 1),
     1e-12},
    {"polygon segment",
     [] { return std::make_unique<HepPolyhedronPgon>(0.2, kPi / 2, 3, 3, kZ, kRmin, kRmax); },
     [] {
       const double s = InscribedSector(3, kPi / 2);
       return Frustum(s, 3, 2, 3) + Frustum(s, 2, 3, 2.5) - Frustum(s, 3, 1, 0) -
              Frustum(s, 2, 0, 1);
     }(),
     1e-12},
    {"sphere shell",
     [] {
       return WithSteps(360, [] { return new HepPolyhedronSphere(1, 2, 0, 2 * kPi, 0, kPi); });
     },
     4. / 3 * kPi*(8 - 1), 5e-4},
    {"solid sphere section",
     [] {
       return WithSteps(360, [] { return new HepPolyhedronSphere(0, 2, 0.3, kPi / 2, 0.2, 1.0); });
     },
     // (dphi / 3) r^3 (cos t1 - cos t2)
     kPi / 2 / 3 * 8 * (std::cos(0.2) - std::cos(1.2)), 5e-4},
    {"torus",
     [] { return WithSteps(360, [] { return new HepPolyhedronTorus(1, 2, 5, 0, 2 * kPi); }); },
     2 * kPi* kPi * 5 * (4 - 1), 5e-4},
    {"torus segment, solid",
     [] { return WithSteps(360, [] { return new HepPolyhedronTorus(0, 2, 5, 0, kPi / 3); }); },
     kPi * 4 * 5 * kPi / 3, 5e-4},
    {"ellipsoid cut",
     [] { return WithSteps(360, [] { return new HepPolyhedronEllipsoid(1, 2, 3, -1, 2); }); },
     // pi a b / c^2 (c^2 z - z^3 / 3) over [z1, z2]
     kPi * 2. / 9 * ((9 * 2 - 8. / 3) - (9 * -1 + 1. / 3)), 5e-4},
    {"ellipsoid whole",
     [] { return WithSteps(360, [] { return new HepPolyhedronEllipsoid(1, 2, 3, -5, 5); }); },
     4. / 3 * kPi * 6, 5e-4},
    {"elliptical cone", [] { return std::make_unique<HepPolyhedronEllipticalCone>(1, 2, 3, 1); },
     // the round cone of slope 1 between z = -1 and 1, scaled by ax ay
     2 * Frustum(kTubeSector, 2, 4, 2), 1e-12},
    {"elliptical cone cut above its apex",
     [] { return std::make_unique<HepPolyhedronEllipticalCone>(1, 1, 2, 5); },
     Frustum(kTubeSector, 4, 4, 0), 1e-12},
    {"paraboloid",
     [] { return WithSteps(360, [] { return new HepPolyhedronParaboloid(1, 2, 3, 0, 2 * kPi); }); },
     // r^2 linear in z: V = pi h (r1^2 + r2^2) / 2
     kPi * 6 * (1 + 4) / 2, 5e-4},
    {"paraboloid quarter",
     [] {
       return WithSteps(360, [] { return new HepPolyhedronParaboloid(0, 2, 3, 0.5, kPi / 2); });
     },
     kPi * 6 * 4 / 2 / 4, 5e-4},
    {"paraboloid segment with a flat bottom",
     [] {
       return WithSteps(360, [] { return new HepPolyhedronParaboloid(1, 2, 3, -0.5, kPi / 3); });
     },
     kPi * 6 * (1 + 4) / 2 / 6, 5e-4},
    {"hyperbolic tube",
     [] { return WithSteps(360, [] { return new HepPolyhedronHype(1, 2, 0.5, 0.8, 3); }); },
     // pi integral of (r2^2 - r1^2 + (t2 - t1) z^2) over [-h, h]
     kPi*(2 * 3 * 3 + 0.3 * 2 * 27 / 3), 1e-3},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeVolume, ::testing::ValuesIn(kShapes), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST(PolyhedronShapes, RejectedParametersReportOneHeadingAndLeaveNothing) {
  const struct {
    std::function<HepPolyhedron*()> make;
    const char* expected;
  } cases[] = {
      {[] { return new HepPolyhedronCons(1, 1, 2, 2, 1, 0, 2 * kPi); },
       "HepPolyhedronCone(s)/Tube(s): error in input parameters (radiuses)\n"
       " Rmn1=1 Rmx1=1 Rmn2=2 Rmx2=2 Dz=1 Phi1=0 Dphi=6.28319\n"},
      {[] { return new HepPolyhedronTubs(2, 1, 0, 0, 2 * kPi + 2e-6); },
       "HepPolyhedronCone(s)/Tube(s): error in input parameters (radiuses) (half-length) "
       "(angles)\n Rmn1=2 Rmx1=1 Rmn2=2 Rmx2=1 Dz=0 Phi1=0 Dphi=6.28319\n"},
      {[] { return new HepPolyhedronParaboloid(-1, 2, 1, 0, 1); },
       "HepPolyhedronParaboloid: error in input parameters (radiuses)\n"
       " r1=-1 r2=2 dz=1 sPhi=0 dPhi=1\n"},
      {[] { return new HepPolyhedronHype(2, 1, -1, 0, 1); },
       "HepPolyhedronHype: error in input parameters (radiuses) (angles)\n"
       " r1=2 r2=1 halfZ=1 sqrTan1=-1 sqrTan2=0\n"},
      {[] { return new HepPolyhedronSphere(1, 2, 0, 1, 2, 2); },
       "HepPolyhedronSphere: wrong theta + delta theta = 2 2\n"},
      {[] { return new HepPolyhedronTorus(1, 3, 3, 0, 1); },
       "HepPolyhedronTorus: error in radiuses rmin=1 rmax=3 rtorus=3\n"},
      {[] { return new HepPolyhedronEllipsoid(1, 1, 2, 3, 4); },
       "HepPolyhedronEllipsoid: wrong zCut1 = 3 zCut2 = 4 for given cz = 2\n"},
      {[] { return new HepPolyhedronEllipticalCone(1, 0, 1, 1); },
       "HepPolyhedronCone: error in input parameters\n"},
      {[] {
         const double z[] = {0, 1};
         const double rmin[] = {1, 2};
         const double rmax[] = {2, 1};
         return new HepPolyhedronPcon(0, 1, 2, z, rmin, rmax);
       },
       "HepPolyhedronPgon: error in radiuses rmin[1]=2 rmax[1]=1\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    std::unique_ptr<HepPolyhedron> ph(c.make());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
    EXPECT_EQ(ph->GetNoVertices(), 0);
    EXPECT_EQ(ph->GetNoFacets(), 0);
  }
}

TEST(PolyhedronShapes, PhiRangesWithinAMillionthOfATurnAreWhole) {
  HepPolyhedronTubs whole(1, 2, 1, 0, 2 * kPi + 5e-7);
  EXPECT_EQ(whole.GetNoVertices(), 96);
  EXPECT_EQ(whole.GetNoFacets(), 96);
}

TEST(PolyhedronShapes, PolygonPlanesInEitherOrderGiveTheSamePolyhedron) {
  const double zUp[] = {-1, 0, 2};
  const double zDown[] = {2, 0, -1};
  const double rminUp[] = {0, 1, 0.5};
  const double rminDown[] = {0.5, 1, 0};
  const double rmaxUp[] = {2, 3, 1};
  const double rmaxDown[] = {1, 3, 2};
  std::ostringstream up;
  std::ostringstream down;
  up << HepPolyhedronPgon(0, kPi, 4, 3, zUp, rminUp, rmaxUp);
  down << HepPolyhedronPgon(0, kPi, 4, 3, zDown, rminDown, rmaxDown);
  EXPECT_EQ(up.str(), down.str());
}

TEST(PolyhedronShapes, SphereWithoutInnerRadiusHasItsCentreAsAVertex) {
  HepPolyhedronSphere sphere(1e-9, 1, 0, kPi / 2, 0, kPi);
  // 13 arc nodes (two on the axis) in rings of 7, and the centre.
  EXPECT_EQ(sphere.GetNoVertices(), 11 * 7 + 2 + 1);
  int centres = 0;
  for (int i = 1; i <= sphere.GetNoVertices(); ++i) {
    if (sphere.GetVertex(i).mag() == 0.) ++centres;
  }
  EXPECT_EQ(centres, 1);
}

TEST(PolyhedronCore, PrismTopologyAndIteration) {
  HepPolyhedronBox box(1, 2, 3);
  EXPECT_EQ(box.GetVertex(1), G4Point3D(-1, -2, -3));
  EXPECT_EQ(box.GetVertex(7), G4Point3D(1, 2, 3));

  // The same vertices and facets without neighbours: linking them must give the prism's table.
  double xyz[8][3];
  int faces[6][4];
  for (int i = 1; i <= 8; ++i) {
    const G4Point3D p = box.GetVertex(i);
    xyz[i - 1][0] = p.x();
    xyz[i - 1][1] = p.y();
    xyz[i - 1][2] = p.z();
  }
  for (int iface = 1; iface <= 6; ++iface) {
    int n;
    box.GetFacet(iface, n, faces[iface - 1]);
  }
  HepPolyhedron linked;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(linked.createPolyhedron(8, 6, xyz, faces), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::ostringstream before;
  std::ostringstream after;
  before << HepPolyhedron(box);
  after << linked;
  EXPECT_EQ(before.str(), after.str());

  int falses = 0;
  int index;
  int flag;
  for (int call = 0; call < 24; ++call) {
    if (!box.GetNextVertexIndex(index, flag)) ++falses;
  }
  EXPECT_EQ(falses, 6);

  for (int pass = 0; pass < 2; ++pass) {
    std::map<std::pair<int, int>, int> seen;
    int i1;
    int i2;
    bool more = true;
    int edges = 0;
    while (more) {
      more = box.GetNextEdgeIndeces(i1, i2, flag);
      ++seen[{std::min(i1, i2), std::max(i1, i2)}];
      ++edges;
    }
    EXPECT_EQ(edges, 12);
    EXPECT_EQ(seen.size(), 12u);
  }
}

TEST(PolyhedronCore, ReflectionKeepsTheVolumePositiveAndTheSurfaceClosed) {
  HepPolyhedronCons cons(0.5, 1, 1, 2, 2, 0.3, 2);
  const double volume = cons.GetVolume();
  const double area = cons.GetSurfaceArea();
  cons.Transform(HepGeom::ReflectX3D() * HepGeom::Translate3D(1, 2, 3));
  EXPECT_NEAR(cons.GetVolume(), volume, 1e-12 * volume);
  EXPECT_NEAR(cons.GetSurfaceArea(), area, 1e-12 * area);
  EXPECT_TRUE(IsClosed(cons));
}

TEST(PolyhedronCore, RotationStepsAreAtLeastThree) {
  ::testing::internal::CaptureStderr();
  HepPolyhedron::SetNumberOfRotationSteps(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "HepPolyhedron::SetNumberOfRotationSteps: attempt to set the\n"
            "number of steps per circle < 3; forced to 3\n");
  EXPECT_EQ(HepPolyhedron::GetNumberOfRotationSteps(), 3);
  HepPolyhedron::ResetNumberOfRotationSteps();
  EXPECT_EQ(HepPolyhedron::GetNumberOfRotationSteps(), 24);
}

TEST(PolyhedronCore, NodeNormalsAverageOnlyAcrossSmoothEdges) {
  HepPolyhedronBox box(1, 1, 1);
  int n;
  G4Point3D nodes[4];
  int flags[4];
  G4Normal3D normals[4];
  box.GetFacet(1, n, nodes, flags, normals);
  for (int k = 0; k < n; ++k)
    EXPECT_EQ(normals[k], box.GetUnitNormal(1));

  // On a tube's outer wall the node normal is radial.
  HepPolyhedronTube tube(1, 2, 1);
  tube.GetFacet(1, n, nodes, flags, normals);
  const G4Vector3D radial(nodes[0].x(), nodes[0].y(), 0);
  EXPECT_LT((normals[0] - radial.unit()).mag(), 0.1);
}

TEST(PolyhedronExplicit, TwistedTrapAndFaceListsAreClosed) {
  const double bottom[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const double top[4][2] = {{-1, -1.5}, {1.5, -1}, {1, 1.5}, {-1.5, 1}};
  HepPolyhedron twisted;
  EXPECT_EQ(twisted.createTwistedTrap(1, bottom, top), 0);
  EXPECT_EQ(twisted.GetNoVertices(), 12);
  EXPECT_TRUE(IsClosed(twisted));

  HepPolyhedron straight;
  straight.createTwistedTrap(2, bottom, bottom);
  EXPECT_NEAR(straight.GetVolume(), 16., 1e-12);

  const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int faces[4][4] = {{1, 3, 2, 0}, {1, 2, 4, 0}, {2, 3, 4, 0}, {1, 4, 3, 0}};
  HepPolyhedron tetra;
  EXPECT_EQ(tetra.createPolyhedron(4, 4, xyz, faces), 0);
  EXPECT_TRUE(IsClosed(tetra));
  EXPECT_NEAR(tetra.GetVolume(), 1. / 6, 1e-15);
  std::ostringstream text;
  text << tetra;
  EXPECT_NE(text.str().find("face(1)= 1/4 3/3 2/2 0/0\n"), std::string::npos) << text.str();
}

TEST(PolyhedronExplicit, FaceListsNamingMissingNodesAreRefused) {
  const double xyz[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int outOfRange[1][4] = {{1, 2, 7, 0}};
  const int zeroInside[1][4] = {{1, 0, 2, 3}};
  for (const auto* faces : {outOfRange, zeroInside}) {
    HepPolyhedron ph;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ph.createPolyhedron(3, 1, xyz, faces), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ph.GetNoVertices(), 0);
    EXPECT_EQ(ph.GetNoFacets(), 0);
  }
  HepPolyhedron none;
  EXPECT_EQ(none.createPolyhedron(0, 1, xyz, outOfRange), 1);
  std::ostringstream text;
  text << none;
  EXPECT_EQ(text.str(), "\nNverteces=0, Nfacets=0\n");
}

}  // namespace
