// Where points of the detector fall: a small independent point locator over the walk of the
// detector's description, checked against points whose volume the drawings fix.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/dom/DOMElement.hpp>

#include <NERIS/CodeWriter.h>
#include <NERIS/XString.h>

#include "NerisTesting.h"

namespace neris {
namespace {

using xercesc::DOMElement;

constexpr double kDeg = M_PI / 180;
const std::vector<double> kNone;
const std::vector<double> kFullCircle = {0, 360};

std::string Attr(const DOMElement* el, const char* name) {
  return XString(el->getAttribute(XString(name).unicode_str()));
}

/// The numbers of an attribute, parsed once per element and name.
const std::vector<double>& Numbers(const DOMElement* el, const char* name,
                                   const std::vector<double>& absent) {
  static std::map<std::pair<const DOMElement*, std::string>, std::vector<double>> cache;
  if (!el->hasAttribute(XString(name).unicode_str())) return absent;
  auto [it, fresh] = cache.try_emplace({el, name});
  if (fresh) {
    std::istringstream in(Attr(el, name));
    for (double v; in >> v;)
      it->second.push_back(v);
  }
  return it->second;
}

/// Angle a (degrees) taken into [from, from + 360).
double Wrap(double a, double from) {
  return a - 360 * std::floor((a - from) / 360);
}

bool InPhi(double x, double y, const DOMElement* shape) {
  const auto profile = Numbers(shape, "profile", kFullCircle);
  if (profile[1] >= 360) return true;
  return Wrap(std::atan2(y, x) / kDeg, profile[0]) <= profile[0] + profile[1];
}

/// The radii of a polycone or polygon at z, or false outside its planes.
bool RadiiAt(const DOMElement* shape, double z, double& rmin, double& rmax) {
  std::vector<std::vector<double>> planes;
  for (auto* p = shape->getFirstElementChild(); p; p = p->getNextElementSibling()) {
    planes.push_back(Numbers(p, "Rio_Z", kNone));
  }
  for (std::size_t i = 0; i + 1 < planes.size(); ++i) {
    const auto &a = planes[i], &b = planes[i + 1];
    if (b[2] <= a[2] || z < a[2] || z > b[2]) continue;
    const double t = (z - a[2]) / (b[2] - a[2]);
    rmin = a[0] + t * (b[0] - a[0]);
    rmax = a[1] + t * (b[1] - a[1]);
    return true;
  }
  return false;
}

/// Whether the point (cm, in the shape's frame) lies in the shape; all lengths are full.
bool Contains(const DOMElement* shape, const double q[3]) {
  const std::string tag = XString(shape->getTagName());
  const double r = std::hypot(q[0], q[1]);
  if (tag == "box") {
    auto s = Numbers(shape, "X_Y_Z", kNone);
    return std::fabs(q[0]) <= s[0] / 2 && std::fabs(q[1]) <= s[1] / 2 &&
           std::fabs(q[2]) <= s[2] / 2;
  }
  if (tag == "tubs") {
    auto s = Numbers(shape, "Rio_Z", kNone);
    return r >= s[0] && r <= s[1] && std::fabs(q[2]) <= s[2] / 2 && InPhi(q[0], q[1], shape);
  }
  if (tag == "eltu") {
    auto s = Numbers(shape, "Rxy_Z", kNone);
    return std::pow(q[0] / s[0], 2) + std::pow(q[1] / s[1], 2) <= 1 && std::fabs(q[2]) <= s[2] / 2;
  }
  if (tag == "trd") {
    auto s = Numbers(shape, "Xmp_Ymp_Z", kNone);
    if (std::fabs(q[2]) > s[4] / 2) return false;
    const double t = (q[2] + s[4] / 2) / s[4];
    return std::fabs(q[0]) <= (s[0] + t * (s[1] - s[0])) / 2 &&
           std::fabs(q[1]) <= (s[2] + t * (s[3] - s[2])) / 2;
  }
  if (tag == "pcon" || tag == "pgon") {
    double rmin = 0, rmax = 0;
    if (!RadiiAt(shape, q[2], rmin, rmax) || !InPhi(q[0], q[1], shape)) return false;
    double rho = r;
    if (tag == "pgon") {  // distance to the flat face of the point's side
      const auto profile = Numbers(shape, "profile", kFullCircle);
      const double side = profile[1] / std::stoi(Attr(shape, "segments"));
      const double phi = Wrap(std::atan2(q[1], q[0]) / kDeg, profile[0]);
      const double centre = profile[0] + (std::floor((phi - profile[0]) / side) + 0.5) * side;
      rho = r * std::cos((phi - centre) * kDeg);
    }
    return rho >= rmin && rho <= rmax;
  }
  ADD_FAILURE() << "no containment for <" << tag << ">";
  return false;
}

/// Points on the surface of a shape, in its frame: corners of boxes and trapezoids, rings
/// of points on the faces of tubes and polycones, each moved `inward` toward the axis or
/// the centre.
std::vector<std::array<double, 3>> SurfacePoints(const DOMElement* shape, double inward) {
  const std::string tag = XString(shape->getTagName());
  std::vector<std::array<double, 3>> out;
  auto ring = [&](double r, double z) {
    const auto& profile = Numbers(shape, "profile", kFullCircle);
    for (int k = 0; k <= 8; ++k) {
      const double phi =
          profile[0] + (profile[1] >= 360 ? 45.0 * k : profile[1] * (0.02 + 0.96 * k / 8));
      out.push_back({r * std::cos(phi * kDeg), r * std::sin(phi * kDeg), z});
    }
  };
  auto in = [inward](double half) { return std::max(half - inward, 0.0); };
  if (tag == "box" || tag == "trd") {
    const bool box = tag == "box";
    const auto& s = Numbers(shape, box ? "X_Y_Z" : "Xmp_Ymp_Z", kNone);
    for (int i = 0; i < 8; ++i) {
      const bool up = i & 4;
      const double x = box ? s[0] : up ? s[1] : s[0];
      const double y = box ? s[1] : up ? s[3] : s[2];
      const double z = box ? s[2] : s[4];
      out.push_back(
          {(i & 1 ? 1 : -1) * in(x / 2), (i & 2 ? 1 : -1) * in(y / 2), (up ? 1 : -1) * in(z / 2)});
    }
  } else if (tag == "tubs" || tag == "eltu") {
    const auto& s = Numbers(shape, tag == "tubs" ? "Rio_Z" : "Rxy_Z", kNone);
    for (double z : {-in(s[2] / 2), in(s[2] / 2)}) {
      if (tag == "eltu") {
        for (int k = 0; k < 8; ++k) {
          out.push_back(
              {in(s[0]) * std::cos(k * 45 * kDeg), in(s[1]) * std::sin(k * 45 * kDeg), z});
        }
        continue;
      }
      ring(in(s[1]), z);
      if (s[0] > 0) ring(s[0] + inward, z);
    }
  } else if (tag == "pcon" || tag == "pgon") {
    std::vector<std::vector<double>> planes;
    for (auto* p = shape->getFirstElementChild(); p; p = p->getNextElementSibling()) {
      planes.push_back(Numbers(p, "Rio_Z", kNone));
    }
    for (std::size_t i = 0; i + 1 < planes.size(); ++i) {
      const auto &a = planes[i], &b = planes[i + 1];
      if (b[2] - a[2] <= 2 * inward) continue;
      for (double t : {0.0, 0.5, 1.0}) {
        const double z = a[2] + inward + t * (b[2] - a[2] - 2 * inward);
        const double u = (z - a[2]) / (b[2] - a[2]);
        const double rmin = a[0] + u * (b[0] - a[0]), rmax = a[1] + u * (b[1] - a[1]);
        if (tag == "pcon") {  // a polygon's flat faces lie inside its corners' circle
          ring(in(rmax), z);
          if (rmin > 0) ring(rmin + inward, z);
        }
      }
    }
  }
  return out;
}

/// Radius of a sphere about the shape's origin that holds the whole shape.
double Reach(const DOMElement* shape) {
  const std::string tag = XString(shape->getTagName());
  if (tag == "box") {
    const auto& s = Numbers(shape, "X_Y_Z", kNone);
    return std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / 2;
  }
  if (tag == "tubs" || tag == "eltu") {
    const auto& s = Numbers(shape, tag == "tubs" ? "Rio_Z" : "Rxy_Z", kNone);
    return std::hypot(tag == "tubs" ? s[1] : std::max(s[0], s[1]), s[2] / 2);
  }
  if (tag == "trd") {
    const auto& s = Numbers(shape, "Xmp_Ymp_Z", kNone);
    return std::sqrt(std::pow(std::max(s[0], s[1]), 2) + std::pow(std::max(s[2], s[3]), 2) +
                     s[4] * s[4]) /
           2;
  }
  // a polygon's corners lie 1/cos(half a side) beyond its flat faces
  const double corner = tag == "pgon" ? 1 / std::cos(M_PI / std::stoi(Attr(shape, "segments"))) : 1;
  double reach = 0;
  for (auto* p = shape->getFirstElementChild(); p; p = p->getNextElementSibling()) {
    const auto& v = Numbers(p, "Rio_Z", kNone);
    reach = std::max(reach, std::hypot(v[1] * corner, v[2]));
  }
  return reach;
}

/// Records the placement tree of the walk: the daughters of every volume and division.
class Tree : public CodeWriter {
 public:
  struct Daughter {
    const DOMElement* el;  // a shape, or a dividing placement
    double t[3];
    double R[3][3];
    int copy;
    int layer = 0;  // geometry layer relative to the mother
  };
  std::map<const DOMElement*, std::vector<Daughter>> daughters;
  const DOMElement* world = nullptr;

  int createSolid(DOMElement* el, Refsys& ref) override {
    if (world == nullptr) world = el;
    return CodeWriter::createSolid(el, ref);
  }
  int createVolume(DOMElement* el, Refsys& ref) override {
    const int copy = CodeWriter::createVolume(el, ref);
    fPendingPlacement = false;
    Daughter d{el, {ref.fOrigin[0], ref.fOrigin[1], ref.fOrigin[2]}, {}, copy, ref.fRelativeLayer};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        d.R[i][j] = ref.fRmatrix[i][j];
    }
    daughters[ref.fMother].push_back(d);
    return copy;
  }
  int createDivision(XString& name, Refsys& ref) override {
    const int n = CodeWriter::createDivision(name, ref);
    daughters[ref.fMother].push_back({ref.fPartition.divEl, {0, 0, 0}, {}, 0});
    return n;
  }

  struct Found {
    std::string volume;
    int copy = 0;
    std::map<std::string, int> path;  // volume to copy number, from the world down
  };

  /// Descends from the world to the deepest volume holding the global point p.
  Found Locate(const double p[3]) const {
    Found found{Attr(world, "name"), 1, {}};
    const DOMElement* at = world;
    double q[3] = {p[0], p[1], p[2]};
    for (bool deeper = true; deeper;) {
      deeper = false;
      auto it = daughters.find(at);
      if (it == daughters.end()) break;
      for (const Daughter& d : it->second) {
        if (d.copy == 0) {  // a division: go into the cell that holds the point
          if (!IntoCell(d.el, q)) continue;
          at = d.el;
          deeper = true;
          break;
        }
        double local[3];
        for (int j = 0; j < 3; ++j) {
          local[j] = 0;
          for (int i = 0; i < 3; ++i)
            local[j] += d.R[i][j] * (q[i] - d.t[i]);
        }
        if (!Contains(d.el, local)) continue;
        for (int j = 0; j < 3; ++j)
          q[j] = local[j];
        at = d.el;
        found.volume = Attr(d.el, "name");
        found.copy = d.copy;
        found.path[found.volume] = d.copy;
        deeper = true;
        break;
      }
    }
    return found;
  }

 private:
  /// Takes q into the frame of the cell of the dividing placement `div` that holds it.
  static bool IntoCell(const DOMElement* div, double q[3]) {
    const std::string tag = XString(div->getTagName());
    const int n = std::stoi(Attr(div, "ncopy"));
    if (tag == "mposPhi") {
      const std::vector<double> even = {360.0 / n};
      const double step = Numbers(div, "dPhi", even)[0];
      const double first = Numbers(div, "Phi0", kNone)[0];
      const double phi = Wrap(std::atan2(q[1], q[0]) / kDeg, first - step / 2);
      const int cell = static_cast<int>(std::floor((phi - (first - step / 2)) / step));
      if (cell >= n) return false;
      const double c = (first + cell * step) * kDeg;
      const double x = std::cos(c) * q[0] + std::sin(c) * q[1];
      q[1] = -std::sin(c) * q[0] + std::cos(c) * q[1];
      q[0] = x;
      return true;
    }
    static const std::map<std::string, std::pair<int, const char*>> kAxes = {
        {"mposX", {0, "X0"}}, {"mposY", {1, "Y0"}}, {"mposZ", {2, "Z0"}}};
    const auto [axis, first] = kAxes.at(tag);
    const double x0 = Numbers(div, first, kNone)[0];
    const double step = Numbers(div,
                                tag == "mposX"   ? "dX"
                                : tag == "mposY" ? "dY"
                                                 : "dZ",
                                kNone)[0];
    const int cell = static_cast<int>(std::floor((q[axis] - (x0 - step / 2)) / step));
    if (cell < 0 || cell >= n) return false;
    q[axis] -= x0 + cell * step;
    return true;
  }
};

TEST(DetectorPoints, FallInTheVolumesTheDrawingsGive) {
  testing::Document doc =
      testing::Read(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
  ASSERT_TRUE(doc);
  Tree tree;
  tree.translate(doc->getElementById(XString("everything").unicode_str()));
  struct Case {
    double x, y, z;
    const char* volume;
    int copy;  // 0: any copy
  };
  // The air just beyond the target's exit window (z 83.7) is the solenoid's: its bore meets the
  // target chamber.
  const Case cases[] = {
      {0, 0, 63.816, "LIH2", 0},          {10.7218, 0, 92.56, "WIRE", 0},
      {11.2218, 0, 92.56, "STRA", 0},     {20, 0, 177.4379, "FDX1", 0},
      {2, 0, 177.4379, "FDW1", 0},        {30, 0, 200, "FDC", 0},
      {66.0673, 1.08112, 212, "BM01", 0}, {20, 3, 607.563, "FTOC", 2},
      {0, 0, 607.563, "FTOF", 1},         {20, 3, 610.143, "FTOH", 1},
      {0, 0, 647.906, "FCAL", 0},         {5, 0, 647.906, "FCBI", 0},
      {8, 0, 647.906, "LGBL", 3},         {0, -8, 647.906, "LGBL", 1},
      {0, 0, 1034.3, "CCAL", 0},          {3, 1, 1034.3, "LTBL", 3},
      {-34.3, 0, -847.96, "PSF2", 63},    {34.3, 0, -847.96, "PSF2", 148},
      {-48.3, 0, -813.69, "PSCO", 1},     {0, 0, -700, "IHPI", 0},
      {0, 0, -105.43, "CBXM", 0},         {0.8, -52.25, 211.9676, "FDRL", 0},
      {0, -52.25, 211.9676, "FDC", 0},    {0, 0, 83.7, "LASS", 0},
  };
  for (const auto& c : cases) {
    const double p[3] = {c.x, c.y, c.z};
    const auto found = tree.Locate(p);
    EXPECT_EQ(found.volume, c.volume) << "(" << c.x << ", " << c.y << ", " << c.z << ")";
    if (c.copy != 0) {
      EXPECT_EQ(found.copy, c.copy) << "(" << c.x << ", " << c.y << ", " << c.z << ")";
    }
  }
}

TEST(DetectorPoints, WiresRunAlongTheirStrawsWithTheStereoSense) {
  testing::Document doc =
      testing::Read(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
  ASSERT_TRUE(doc);
  Tree tree;
  tree.translate(doc->getElementById(XString("everything").unicode_str()));
  // ring: straws, radius, phase, stereo angle, sense (+1 toward rising azimuth), first copy
  struct Ring {
    int n;
    double r, phase, stereo;
    int sense, first;
  };
  const Ring rings[] = {{42, 10.7218, 0, 0, 0, 1},
                        {42, 12.0797, 4.28571, 0, 0, 43},
                        {54, 13.7803, 2.18133, 0, 0, 85},
                        {54, 15.1448, 5.51466, 0, 0, 139},
                        {66, 16.932, -21.8182, 6, -1, 1},
                        {66, 18.3087, -24.5454, 6.4838, -1, 67},
                        {80, 20.5213, -18.923, 6, -1, 133},
                        {80, 21.901, -21.173, 6.4001, -1, 213},
                        {93, 23.8544, 19.3548, 6, 1, 293},
                        {93, 25.2362, 21.2903, 6.3448, 1, 386},
                        {106, 27.1876, 16.477, 6, 1, 479},
                        {106, 28.5712, 18.1751, 6.3029, 1, 585},
                        {123, 31.3799, 2.3318, 0, 0, 193},
                        {123, 32.7576, 0.86857, 0, 0, 316},
                        {135, 34.4343, 0.38671, 0, 0, 439},
                        {135, 35.8127, 1.72001, 0, 0, 574},
                        {146, 37.4446, 13.1618, 6, 1, 691},
                        {146, 38.8313, 11.9289, 6.2205, 1, 837},
                        {158, 40.5368, 11.0629, 6, 1, 983},
                        {158, 41.9247, 12.2021, 6.2039, 1, 1141},
                        {170, 43.6152, -10.1597, 6, -1, 1299},
                        {170, 45.0038, -9.10094, 6.1896, -1, 1469},
                        {182, 46.685, -8.57859, 6, -1, 1639},
                        {182, 48.0736, -9.56761, 6.1771, -1, 1821},
                        {197, 50.3747, 1.22129, 0, 0, 709},
                        {197, 51.7596, 0.3076, 0, 0, 906},
                        {209, 53.3631, 0.34281, 0, 0, 1103},
                        {209, 54.7464, 1.20403, 0, 0, 1312}};
  constexpr double kCentrePlane = 92.56;
  for (const Ring& ring : rings) {
    for (int straw : {0, ring.n / 2}) {
      const double phi = (ring.phase + straw * 360.0 / ring.n) * kDeg;
      const double a = ring.stereo * kDeg;
      // The axis leans by the stereo angle toward the azimuth phi + sense * 90 degrees.
      const double dir[3] = {-ring.sense * std::sin(a) * std::sin(phi),
                             ring.sense * std::sin(a) * std::cos(phi), std::cos(a)};
      for (double dz : {-50.0, 0.0, 50.0}) {
        const double s = dz / dir[2];
        const double p[3] = {ring.r * std::cos(phi) + s * dir[0],
                             ring.r * std::sin(phi) + s * dir[1], kCentrePlane + dz};
        const auto found = tree.Locate(p);
        EXPECT_EQ(found.volume, ring.stereo == 0 ? "WIRE" : "WILE")
            << "ring radius " << ring.r << " straw " << straw << " dz " << dz;
        const auto straws = found.path.find(ring.stereo == 0 ? "STRM" : "STLM");
        ASSERT_NE(straws, found.path.end());
        EXPECT_EQ(straws->second, ring.first + straw)
            << "ring radius " << ring.r << " straw " << straw << " dz " << dz;
      }
    }
  }
}

TEST(DetectorPoints, DaughtersStayInsideTheirMothers) {
  testing::Document doc =
      testing::Read(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
  ASSERT_TRUE(doc);
  Tree tree;
  tree.translate(doc->getElementById(XString("everything").unicode_str()));
  // The drawings' numbers leave a few pieces up to 10 microns proud of their mothers (a
  // window of the cube chamber, the hall's first magnet box); nothing reaches out farther.
  constexpr double kTolerance = 0.002;
  for (const auto& [mother, daughters] : tree.daughters) {
    if (mother == nullptr || XString(mother->getTagName()).rfind("mpos", 0) == 0) continue;
    for (const auto& d : daughters) {
      if (d.copy == 0) continue;
      for (const auto& q : SurfacePoints(d.el, kTolerance)) {
        double m[3];
        for (int i = 0; i < 3; ++i) {
          m[i] = d.t[i] + d.R[i][0] * q[0] + d.R[i][1] * q[1] + d.R[i][2] * q[2];
        }
        EXPECT_TRUE(Contains(mother, m))
            << Attr(d.el, "name") << " copy " << d.copy << " reaches out of "
            << Attr(mother, "name") << " at (" << m[0] << ", " << m[1] << ", " << m[2] << ")";
      }
    }
  }
}

TEST(DetectorPoints, SiblingsOnOneLayerDoNotOverlap) {
  testing::Document doc =
      testing::Read(std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
  ASSERT_TRUE(doc);
  Tree tree;
  tree.translate(doc->getElementById(XString("everything").unicode_str()));
  // Where the drawings' numbers themselves let two pieces meet: the end box's cooling pipes
  // cross its copper plate, and the target fitting TGAL thins to nothing along TGI1.
  const std::set<std::pair<std::string, std::string>> kDrawn = {{"COCO", "CUPL"}, {"TGAL", "TGI1"}};
  constexpr double kTolerance = 0.002;
  constexpr std::size_t kCrowded = 400;  // the straw rings are checked wire by wire instead
  for (const auto& [mother, daughters] : tree.daughters) {
    if (daughters.size() > kCrowded) continue;
    for (const auto& a : daughters) {
      if (a.copy == 0) continue;
      const auto points = SurfacePoints(a.el, kTolerance);
      for (const auto& b : daughters) {
        if (&a == &b || b.copy == 0 || a.layer != b.layer) continue;
        if (kDrawn.count({Attr(a.el, "name"), Attr(b.el, "name")})) continue;
        const double gap = std::sqrt(std::pow(a.t[0] - b.t[0], 2) + std::pow(a.t[1] - b.t[1], 2) +
                                     std::pow(a.t[2] - b.t[2], 2));
        if (gap > Reach(a.el) + Reach(b.el)) continue;
        for (const auto& q : points) {
          double m[3], local[3];
          for (int i = 0; i < 3; ++i) {
            m[i] = a.t[i] + a.R[i][0] * q[0] + a.R[i][1] * q[1] + a.R[i][2] * q[2];
          }
          for (int j = 0; j < 3; ++j) {
            local[j] = 0;
            for (int i = 0; i < 3; ++i)
              local[j] += b.R[i][j] * (m[i] - b.t[i]);
          }
          EXPECT_FALSE(Contains(b.el, local))
              << Attr(a.el, "name") << " copy " << a.copy << " enters " << Attr(b.el, "name")
              << " copy " << b.copy << " at (" << m[0] << ", " << m[1] << ", " << m[2] << ")";
        }
      }
    }
  }
}

}  // namespace
}  // namespace neris
