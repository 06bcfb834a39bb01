// One table of shapes, each checked the same way against closed forms and
// against its own Inside: sampled volume, ray entry and exit, safeties, and
// progress of rays that graze or start on the surface.

#include <CLHEP/Random/MTwistEngine.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../G4fixes/PolyhedronChecks.hh"
#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4EllipticalTube.hh"
#include "G4Hype.hh"
#include "G4Orb.hh"
#include "G4Para.hh"
#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4Polyhedron.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trap.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"

namespace {

struct ShapeCase {
  std::string name;
  std::function<G4VSolid*()> make;
  double volume;  // closed form, mm^3
};

/// Frustum of a cone of height h between radii a and b: pi h (a^2 + a b + b^2) / 3.
double Frustum(double h, double a, double b) {
  return h * (a * a + a * b + b * b) / 3.0;
}

/// Full cylinders along z of radius 20 over [-50, -30], [-10, 10], [30, 50] and of radius 30
/// over [-30, -10], [10, 30].
G4Polycone* SteppedPolycone() {
  static const double z[] = {-50, -30, -30, -10, -10, 10, 10, 30, 30, 50};
  static const double rIn[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  static const double rOut[] = {20, 20, 30, 30, 20, 20, 30, 30, 20, 20};
  return new G4Polycone("steps", 0, 2 * M_PI, 10, z, rIn, rOut);
}

std::vector<ShapeCase> Cases() {
  constexpr double twopi = 2 * M_PI;
  std::vector<ShapeCase> cases;
  cases.push_back({"box", [] { return new G4Box("box", 10, 20, 30); }, 8.0 * 10 * 20 * 30});
  cases.push_back(
      {"solid tube", [] { return new G4Tubs("t1", 0, 50, 40, 0, twopi); }, twopi * 40 * 50 * 50});
  cases.push_back({"hollow tube", [] { return new G4Tubs("t2", 20, 50, 40, 0, twopi); },
                   twopi * 40 * (2500.0 - 400.0)});
  cases.push_back({"tube segment", [] { return new G4Tubs("t3", 20, 50, 40, 0.3, 1.9); },
                   1.9 * 40 * (2500.0 - 400.0)});
  cases.push_back({"wide segment crossing 0", [] { return new G4Tubs("t4", 0, 50, 40, -2.0, 4.5); },
                   4.5 * 40 * 2500.0});
  cases.push_back({"cone segment", [] { return new G4Cons("c1", 10, 40, 5, 20, 30, 0.5, 4.0); },
                   4.0 / twopi * M_PI * (Frustum(60, 40, 20) - Frustum(60, 10, 5))});
  cases.push_back({"full cone to a point",
                   [] { return new G4Cons("c2", 0, 40, 0, 1e-3, 30, 0, twopi); },
                   M_PI * Frustum(60, 40, 1e-3)});
  cases.push_back({"sphere shell segment",
                   [] { return new G4Sphere("s1", 20, 50, 0.2, 3.5, 0.4, 1.9); },
                   3.5 / 3 * (125000.0 - 8000.0) * (std::cos(0.4) - std::cos(2.3))});
  cases.push_back({"solid sphere", [] { return new G4Sphere("s2", 0, 50, 0, twopi, 0, M_PI); },
                   4.0 / 3 * M_PI * 125000.0});
  // prismoid rule: V = h (A1 + 4 Am + A2) / 6
  cases.push_back({"trd", [] { return new G4Trd("trd", 10, 25, 30, 12, 20); },
                   40.0 / 6 * (4 * 10 * 30 + 4 * 25 * 12 + 4 * 35 * 42)});
  cases.push_back({"parallelepiped", [] { return new G4Para("para", 15, 25, 35, 0.3, 0.4, 0.9); },
                   8.0 * 15 * 25 * 35});
  {
    // V = pi (2 dz (Ro^2 - Ri^2) + 2/3 (to^2 - ti^2) dz^3)
    const double ti2 = std::pow(std::tan(0.3), 2), to2 = std::pow(std::tan(0.5), 2);
    cases.push_back({"hyperbolic tube", [] { return new G4Hype("hype", 10, 30, 0.3, 0.5, 40); },
                     M_PI * (2 * 40 * (900.0 - 100.0) + 2.0 / 3 * (to2 - ti2) * 64000.0)});
  }
  cases.push_back({"orb", [] { return new G4Orb("orb", 45); }, 4.0 / 3 * M_PI * 45 * 45 * 45});
  cases.push_back({"elliptical tube", [] { return new G4EllipticalTube("e1", 30, 15, 25); },
                   twopi * 30 * 15 * 25});
  {
    // d(t), s(t) linear in t over the length: V = 4 dz (d0 s0 + (d0 ds + s0 dd)/2 + dd ds/3)
    const double dz = 30, dy1 = 10, dx1 = 12, dx2 = 8, dy2 = 16, dx3 = 19.2, dx4 = 12.8;
    const double d0 = dy1, dd = dy2 - dy1, s0 = dx1 + dx2, ds = dx3 + dx4 - dx1 - dx2;
    cases.push_back(
        {"trapezoid",
         [=] { return new G4Trap("trap", dz, 0.2, 0.7, dy1, dx1, dx2, 0.1, dy2, dx3, dx4, 0.1); },
         4 * dz * (d0 * s0 + (d0 * ds + s0 * dd) / 2 + dd * ds / 3)});
  }
  {
    // A waisted outline: outer radius narrows then widens, with a step.
    static const double z[] = {-40, -10, -10, 20, 40};
    static const double rIn[] = {5, 10, 0, 0, 15};
    static const double rOut[] = {40, 20, 30, 30, 45};
    double v = 0;
    for (int i = 0; i + 1 < 5; ++i) {
      const double h = z[i + 1] - z[i];
      v += Frustum(h, rOut[i], rOut[i + 1]) - Frustum(h, rIn[i], rIn[i + 1]);
    }
    cases.push_back({"polycone segment",
                     [] { return new G4Polycone("pc", 0.4, 5.0, 5, z, rIn, rOut); }, 5.0 / 2 * v});
  }
  // Cylinders of radius 20 and 30 stacked along z: enough edges to be cut into bands of z.
  cases.push_back({"stepped polycone", [] { return SteppedPolycone(); },
                   M_PI * (3 * 20 * 20 * 20.0 + 2 * 30 * 30 * 20.0)});
  {
    static const double z[] = {-30, 0, 25};
    static const double rIn[] = {10, 15, 5};
    static const double rOut[] = {40, 25, 35};
    const int sides = 5;
    const double alpha = 4.2 / sides;
    double v = 0;  // each side a frustum of triangles of area a^2 tan(alpha/2)
    for (int i = 0; i + 1 < 3; ++i) {
      const double h = z[i + 1] - z[i];
      v += Frustum(h, rOut[i], rOut[i + 1]) - Frustum(h, rIn[i], rIn[i + 1]);
    }
    cases.push_back({"polyhedra segment",
                     [=] { return new G4Polyhedra("pg", 0.3, 4.2, sides, 3, z, rIn, rOut); },
                     sides * std::tan(alpha / 2) * v});
  }
  {
    // narrower than a half turn: a paddle of one side, and a slice across the -x axis
    static const double z[] = {-30, 20, 40};
    static const double rIn[] = {30, 30, 10};
    static const double rOut[] = {33, 33, 13};
    const double paddle = 12 * M_PI / 180, slice = 0.7;
    double v = 0;
    for (int i = 0; i + 1 < 3; ++i) {
      const double h = z[i + 1] - z[i];
      v += Frustum(h, rOut[i], rOut[i + 1]) - Frustum(h, rIn[i], rIn[i + 1]);
    }
    cases.push_back({"paddle of one side",
                     [=] { return new G4Polyhedra("paddle", 0.3, paddle, 1, 3, z, rIn, rOut); },
                     std::tan(paddle / 2) * v});
    cases.push_back({"narrow polycone slice",
                     [=] { return new G4Polycone("slice", 2.8, slice, 3, z, rIn, rOut); },
                     slice / 2 * v});
  }
  {
    static const double z[] = {-20, 30};
    static const double rIn[] = {0, 0};
    static const double rOut[] = {30, 20};
    cases.push_back({"full hexagonal polyhedra",
                     [] { return new G4Polyhedra("hex", 0, twopi, 6, 2, z, rIn, rOut); },
                     6 * std::tan(M_PI / 6) * Frustum(50, 30, 20)});
  }
  {
    // many narrow sides: a ray meets the wedges of only a few
    static const double z[] = {-20, 10, 40};
    static const double rIn[] = {12, 8, 12};
    static const double rOut[] = {30, 36, 25};
    const int sides = 30;
    double v = 0;
    for (int i = 0; i + 1 < 3; ++i) {
      const double h = z[i + 1] - z[i];
      v += Frustum(h, rOut[i], rOut[i + 1]) - Frustum(h, rIn[i], rIn[i + 1]);
    }
    cases.push_back({"hollow polyhedra of 30 sides",
                     [=] { return new G4Polyhedra("p30", 0, twopi, sides, 3, z, rIn, rOut); },
                     sides * std::tan(M_PI / sides) * v});
  }
  return cases;
}

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {
 protected:
  void SetUp() override {
    solid.reset(GetParam().make());
    solid->BoundingLimits(lo, hi);
    // sample a box a little larger than the bounding box
    const G4ThreeVector margin = 0.1 * (hi - lo);
    lo -= margin;
    hi += margin;
  }
  G4ThreeVector RandomPoint() {
    return G4ThreeVector(lo.x() + (hi.x() - lo.x()) * engine.flat(),
                         lo.y() + (hi.y() - lo.y()) * engine.flat(),
                         lo.z() + (hi.z() - lo.z()) * engine.flat());
  }
  G4ThreeVector RandomDirection() {
    const double cost = 2 * engine.flat() - 1, phi = 2 * M_PI * engine.flat();
    const double sint = std::sqrt(1 - cost * cost);
    return G4ThreeVector(sint * std::cos(phi), sint * std::sin(phi), cost);
  }
  G4ThreeVector PointWhere(EInside where) {
    for (;;) {
      const G4ThreeVector p = RandomPoint();
      if (solid->Inside(p) == where) return p;
    }
  }
  /// Alternates entry and exit along a ray; fails when it stalls.
  void Traverse(G4ThreeVector p, const G4ThreeVector& v, const std::string& what) {
    int zeroSteps = 0;
    for (int crossing = 0; crossing < 40; ++crossing) {
      const bool inside = solid->Inside(p) == kInside ||
                          (solid->Inside(p) == kSurface && solid->SurfaceNormal(p).dot(v) < 0 &&
                           solid->DistanceToOut(p, v) > 0);
      const double s = inside ? solid->DistanceToOut(p, v) : solid->DistanceToIn(p, v);
      if (!inside && s >= kInfinity) return;
      ASSERT_LT(s, kInfinity) << what;
      zeroSteps = s == 0 ? zeroSteps + 1 : 0;
      ASSERT_LT(zeroSteps, 3) << what << ": stalled at " << p << " along " << v
                              << (inside ? " inside" : " outside") << " where " << solid->Inside(p)
                              << " normal " << solid->SurfaceNormal(p);
      p += s * v;
      if (!inside && s == 0) p += 1e-7 * v;  // a touch of the surface: step past it
    }
    FAIL() << what << ": more than 40 crossings";
  }

  std::unique_ptr<G4VSolid> solid;
  G4ThreeVector lo, hi;
  CLHEP::MTwistEngine engine{12345};
};

TEST_P(ShapeTable, SampledVolumeMatchesClosedForm) {
  const int n = 200000;
  int inside = 0;
  for (int i = 0; i < n; ++i) {
    if (solid->Inside(RandomPoint()) != kOutside) ++inside;
  }
  const G4ThreeVector d = hi - lo;
  const double boxVolume = d.x() * d.y() * d.z();
  const double f = double(inside) / n;
  const double sigma = boxVolume * std::sqrt(f * (1 - f) / n);
  EXPECT_NEAR(boxVolume * f, GetParam().volume, 5 * sigma);
  EXPECT_NEAR(solid->GetCubicVolume(), GetParam().volume, 1e-9 * GetParam().volume);
}

TEST_P(ShapeTable, RayEntryAndExitLieOnTheSurface) {
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    const G4ThreeVector p = PointWhere(kOutside);
    const G4ThreeVector target = PointWhere(kInside);
    const G4ThreeVector v = (target - p).unit();
    const double sIn = solid->DistanceToIn(p, v);
    ASSERT_LT(sIn, kInfinity) << "a ray towards an inside point must enter, from " << p;
    const G4ThreeVector entry = p + sIn * v;
    ASSERT_EQ(solid->Inside(entry), kSurface) << "entry " << entry;
    EXPECT_LT(solid->SurfaceNormal(entry).dot(v), 0);
    for (double f : {0.25, 0.5, 0.9}) {
      ASSERT_EQ(solid->Inside(p + f * sIn * v), kOutside) << "the entry is not the first";
    }
    G4bool validNorm = false;
    G4ThreeVector n;
    const double sOut = solid->DistanceToOut(entry, v, true, &validNorm, &n);
    ASSERT_GT(sOut, 0) << "entered at " << entry << " and left at once";
    const G4ThreeVector exit = entry + sOut * v;
    ASSERT_EQ(solid->Inside(exit), kSurface) << "exit " << exit;
    EXPECT_NE(solid->Inside(entry + 0.5 * sOut * v), kOutside);
    EXPECT_GT(solid->SurfaceNormal(exit).dot(v), 0);
    if (validNorm) {
      EXPECT_GT(n.dot(v), 0);
      EXPECT_NEAR(n.mag(), 1.0, 1e-9);
      // a convex exit: the solid lies behind the exit plane
      for (int k = 0; k < 20; ++k) {
        const G4ThreeVector q = PointWhere(kInside);
        EXPECT_LE((q - exit).dot(n), 1e-9) << "validNorm at " << exit;
      }
    }
    ++hits;
  }
  EXPECT_EQ(hits, 2000);
}

// A search that stops at a limit gives the full answer, bit for bit, where that lies within the
// limit, and a value beyond the limit otherwise: from outside, inside and on the surface (the
// start of a step just entered), with limits short of, at and past the full answer.
TEST_P(ShapeTable, SearchesWithinALimitAgreeWithTheFullSearchUpToIt) {
  const auto expectAgreement = [](double full, double within, double limit, const char* what) {
    if (full <= limit) {
      ASSERT_EQ(within, full) << what << " within " << limit;
    } else {
      ASSERT_GT(within, limit) << what << " (full " << full << ")";
    }
  };
  for (int i = 0; i < 600; ++i) {
    const G4ThreeVector v = RandomDirection();
    G4ThreeVector p = PointWhere(i % 3 == 0 ? kOutside : kInside);
    if (i % 3 == 2) {
      // onto the surface, heading in
      p += solid->DistanceToOut(p, -v) * -v;
    }
    const double in = solid->DistanceToIn(p, v);
    G4bool fullValid = false, valid = false;
    G4ThreeVector fullNormal, normal;
    const double out = solid->DistanceToOut(p, v, true, &fullValid, &fullNormal);
    for (double limit : {0.0, 0.5, 3.0, 0.5 * out, out, 0.999 * in, in, 2 * in}) {
      if (!(limit < kInfinity)) continue;
      expectAgreement(in, solid->DistanceToInWithin(p, v, limit), limit, "entry");
      const double outWithin = solid->DistanceToOutWithin(p, v, limit, true, &valid, &normal);
      expectAgreement(out, outWithin, limit, "exit");
      if (outWithin <= limit) {
        ASSERT_EQ(valid, fullValid);
        ASSERT_EQ(normal, fullNormal);
      }
    }
  }
}

TEST_P(ShapeTable, SafetyNeverExceedsTheTrueDistance) {
  for (int i = 0; i < 300; ++i) {
    const bool outside = i % 2 == 0;
    const G4ThreeVector p = PointWhere(outside ? kOutside : kInside);
    const double safety = outside ? solid->DistanceToIn(p) : solid->DistanceToOut(p);
    ASSERT_GE(safety, 0);
    // every point of the ball of that radius lies on the point's own side
    for (int k = 0; k < 200; ++k) {
      const G4ThreeVector q = p + 0.999 * safety * RandomDirection();
      const EInside where = solid->Inside(q);
      if (outside) {
        ASSERT_NE(where, kInside) << "safety " << safety << " from " << p;
      } else {
        ASSERT_NE(where, kOutside) << "safety " << safety << " from " << p;
      }
    }
    const G4ThreeVector v = RandomDirection();
    const double along = outside ? solid->DistanceToIn(p, v) : solid->DistanceToOut(p, v);
    EXPECT_LE(safety, along + 1e-9);
  }
}

TEST_P(ShapeTable, GrazingRaysAndRaysFromTheSurfaceMakeProgress) {
  for (int i = 0; i < 300; ++i) {
    const G4ThreeVector p = PointWhere(kOutside);
    const G4ThreeVector v = (PointWhere(kInside) - p).unit();
    const G4ThreeVector q = p + solid->DistanceToIn(p, v) * v;
    const G4ThreeVector n = solid->SurfaceNormal(q);
    // back out of the surface point, and along it in a tangent direction
    Traverse(q, -v, "leaving from the surface");
    Traverse(q, v, "entering from the surface");
    const G4ThreeVector t = n.orthogonal().unit().rotate(2 * M_PI * engine.flat(), n);
    Traverse(q - 100 * t, t, "grazing");
    Traverse(q, t, "tangent from the surface");
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace

namespace {

TEST_P(ShapeTable, SurfacePointsLieOnTheSurface) {
  for (int i = 0; i < 200; ++i) {
    const G4ThreeVector p = solid->GetPointOnSurface();
    ASSERT_EQ(solid->Inside(p), kSurface) << p;
  }
}

}  // namespace

// The drawn polyhedron is a closed surface whose corners lie on the solid's surface and whose
// volume tends to the solid's; flat-sided solids have it exactly.
TEST_P(ShapeTable, PolyhedronIsClosedOnTheSurfaceWithTheSolidsVolume) {
  constexpr int kFineSteps = 360;
  HepPolyhedron::SetNumberOfRotationSteps(kFineSteps);
  std::unique_ptr<G4Polyhedron> polyhedron(solid->CreatePolyhedron());
  HepPolyhedron::ResetNumberOfRotationSteps();
  ASSERT_NE(polyhedron, nullptr);
  EXPECT_TRUE(IsClosed(*polyhedron));
  EXPECT_NEAR(polyhedron->GetVolume(), GetParam().volume, 1e-3 * GetParam().volume);
  // A solid sphere keeps its centre as a vertex that no facet uses.
  for (int iface = 1; iface <= polyhedron->GetNoFacets(); iface += 7) {
    int n;
    int nodes[4];
    polyhedron->GetFacet(iface, n, nodes);
    for (int k = 0; k < n; ++k) {
      const G4Point3D p = polyhedron->GetVertex(nodes[k]);
      EXPECT_EQ(solid->Inside(G4ThreeVector(p.x(), p.y(), p.z())), kSurface)
          << "vertex " << nodes[k] << " of facet " << iface;
    }
  }
}

namespace {

// Rays along and across the steps, whose crossings lie at the planes and radii of the outline:
// every step face is found, also by a search within a limit that reaches it just.
TEST(SteppedPolycone, RaysMeetTheStepFacesWhereTheOutlinePutsThem) {
  const std::unique_ptr<G4VSolid> steps(SteppedPolycone());
  struct Ray {
    G4ThreeVector p, v;
    bool inside;
    double distance;
  };
  const G4ThreeVector up(0, 0, 1), down(0, 0, -1), in(-1, 0, 0), out(1, 0, 0);
  const Ray rays[] = {
      {{25, 0, -60}, up, false, 30},   // onto the lower face of the first wide cylinder
      {{25, 0, -20}, up, true, 10},    // out through its upper face
      {{25, 0, 0}, up, false, 10},     // from the waist into the second wide cylinder
      {{25, 0, 0}, down, false, 10},   // and into the first
      {{25, 0, 60}, down, false, 30},  // from above onto the upper face of the second
      {{0, 25, 45}, down, false, 15},  // the same at another azimuth, from within the bounds
      {{0, 0, -45}, up, true, 95},     // along the axis, through every plane
      {{50, 0, 20}, in, false, 20},    // across onto a wide cylinder
      {{50, 0, 0}, in, false, 30},     // and onto the waist
      {{0, 0, 20}, out, true, 30},     // out of a wide cylinder
      {{0, 0, 40}, out, true, 20},     // and of a narrow one
  };
  for (const Ray& ray : rays) {
    const double full =
        ray.inside ? steps->DistanceToOut(ray.p, ray.v) : steps->DistanceToIn(ray.p, ray.v);
    EXPECT_NEAR(full, ray.distance, 1e-9) << ray.p << " along " << ray.v;
    for (double limit : {ray.distance + 1e-6, 2 * ray.distance}) {
      G4bool valid;
      G4ThreeVector n;
      const double within = ray.inside
                                ? steps->DistanceToOutWithin(ray.p, ray.v, limit, false, &valid, &n)
                                : steps->DistanceToInWithin(ray.p, ray.v, limit);
      EXPECT_EQ(within, full) << ray.p << " along " << ray.v << " within " << limit;
    }
    const double shortLimit = ray.distance - 1e-3;
    G4bool valid;
    G4ThreeVector n;
    const double short_ =
        ray.inside ? steps->DistanceToOutWithin(ray.p, ray.v, shortLimit, false, &valid, &n)
                   : steps->DistanceToInWithin(ray.p, ray.v, shortLimit);
    EXPECT_GT(short_, shortLimit) << ray.p << " along " << ray.v;
  }
}

// A step of a beam pipe's outline, from a radius of 19.05 mm out to a flange of 225.04 mm,
// whose second plane the description moves 1e-4 mm above the first: its face is a cone nearly
// flat. Rays from the flange's far face, steeply down at every radius and azimuth, leave through
// that face, at the distance the plane gives within the 1e-4 mm of the cone.
TEST(SteppedPolycone, RaysLeaveThroughAStepMovedOffItsPlane) {
  const double z[] = {-1901.19, -1885.44, -1885.4399, 3856.78, 3856.7801, 3873.8};
  const double rmin[] = {0, 0, 0, 0, 0, 0};
  const double rmax[] = {42.7355, 42.7355, 19.05, 19.05, 225.04, 225.04};
  const G4Polycone pipe("pipe", 0, 2 * M_PI, 6, z, rmin, rmax);
  int rays = 0;
  for (double r = 19.2; r < 220; r += 3.7) {
    for (double phi = 0; phi < 2 * M_PI; phi += 0.3) {
      for (const double tilt : {0.0, 0.01, -0.01, 0.03, 0.1}) {
        const G4ThreeVector p(r * std::cos(phi), r * std::sin(phi), 3873.8);
        const G4ThreeVector v =
            G4ThreeVector(tilt * std::cos(phi + 0.4), tilt * std::sin(phi + 0.4), -1).unit();
        const double plane = (3873.8 - 3856.78) / -v.z();
        const double rFace = (p + plane * v).perp();
        if (rFace < 19.3 || rFace > 224) continue;
        ++rays;
        EXPECT_NEAR(pipe.DistanceToOut(p, v), plane, 1e-4 / -v.z())
            << "r " << r << " phi " << phi << " tilt " << tilt;
      }
    }
  }
  EXPECT_GT(rays, 1000);
}

}  // namespace
