// One description, two readers: every wire that DGeometry computes from the description's
// placements lies on the axis of its straw as the description library's own walker places it,
// at its middle and 50 cm up- and downstream.
#include "ServicesTestKit.h"

#include <NERIS/CodeWriter.h>
#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <gtest/gtest.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <array>
#include <cmath>
#include <map>

namespace {

/// Global frame of every straw copy, by (ring, straw).
struct StrawFrame {
  std::array<double, 3> origin;
  std::array<std::array<double, 3>, 3> R;  // local to global
};

class StrawCollector : public neris::CodeWriter {
 public:
  int createVolume(xercesc::DOMElement* el, neris::Refsys& ref) override {
    const int copy = CodeWriter::createVolume(el, ref);
    fPendingPlacement = false;
    const std::string name = neris::XString(el->getAttribute(neris::XString("name").unicode_str()));
    if (name != "STRM" && name != "STLM") return copy;
    int ring = 0, straw = 0;
    for (const auto& [key, value] : ref.fIdentifiers) {
      if (key == "ring") ring = value;
      if (key == "straw") straw = value;
    }
    StrawFrame frame;
    for (int i = 0; i < 3; ++i) {
      frame.origin[i] = ref.fMOrigin[i];
      for (int j = 0; j < 3; ++j) {
        frame.origin[i] += ref.fMRmatrix[i][j] * ref.fOrigin[j];
        frame.R[i][j] = 0;
        for (int k = 0; k < 3; ++k)
          frame.R[i][j] += ref.fMRmatrix[i][k] * ref.fRmatrix[k][j];
      }
    }
    straws[{ring, straw}] = frame;
    return copy;
  }
  std::map<std::pair<int, int>, StrawFrame> straws;
};

TEST(WiresInStraws, EveryWireRunsAlongItsStrawsAxis) {
  const std::string main = std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml";
  xercesc::DOMDocument* doc = neris::buildDOMDocument(main, false);
  ASSERT_NE(doc, nullptr);
  StrawCollector walker;
  walker.translate(doc->getElementById(neris::XString("everything").unicode_str()));
  doc->release();
  ASSERT_EQ(walker.straws.size(), 3522u);

  mota::JGeometryXML jgeom(services_test::DetectorURL(), 1);
  const DGeometry geom(&jgeom, static_cast<mota::JCalibration*>(nullptr), 1);
  std::vector<std::vector<DCDCWire*>> rings;
  ASSERT_TRUE(geom.GetCDCWires(rings));
  size_t checked = 0;
  for (const auto& ring : rings) {
    for (const DCDCWire* wire : ring) {
      const auto found = walker.straws.find({wire->ring, wire->straw});
      ASSERT_NE(found, walker.straws.end()) << wire->ring << " " << wire->straw;
      const StrawFrame& straw = found->second;
      for (double dz : {-50.0, 0.0, 50.0}) {
        const DVector3 p = wire->origin + (dz / wire->udir.Z()) * wire->udir;
        // The point in the straw's frame: q = R^T (p - o); on the axis q_x = q_y = 0.
        const double d[3] = {p.X() - straw.origin[0], p.Y() - straw.origin[1],
                             p.Z() - straw.origin[2]};
        double q[3];
        for (int j = 0; j < 3; ++j)
          q[j] = straw.R[0][j] * d[0] + straw.R[1][j] * d[1] + straw.R[2][j] * d[2];
        EXPECT_LT(std::hypot(q[0], q[1]), 1e-9)
            << "ring " << wire->ring << " straw " << wire->straw << " at dz " << dz;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3522u);
  for (auto& ring : rings) {
    for (auto* wire : ring)
      delete wire;
  }
}

}  // namespace
