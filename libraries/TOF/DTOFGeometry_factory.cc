#include "DTOFGeometry_factory.h"

#include <MOTA/JException.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <string>
#include <vector>

using mota::JException;

namespace {

/// A section of bars of the description: its bars are numbered from `first`, across the plane.
struct BarSection {
  const char* name;
  int first;
  int count;
};

// The order of the description's sections, bottom to top, then the south paddles of the short
// rows, whose numbers follow the 44 of the hit numbering.
constexpr BarSection kSections[] = {
    {"forwardTOF_bottom1", 1, 19}, {"forwardTOF_bottom2", 20, 2}, {"forwardTOF_north", 22, 2},
    {"forwardTOF_top2", 24, 2},    {"forwardTOF_top1", 26, 19},   {"forwardTOF_south", 45, 2},
};

/// The three coordinates of a placement; a description without them cannot place the wall.
std::vector<double> Placement(const DGeometry& geometry, const std::string& xpath) {
  std::vector<double> xyz;
  geometry.Get(xpath, xyz, " ");
  if (xyz.size() < 3) {
    throw JException("DTOFGeometry_factory: the detector description has no position " + xpath);
  }
  return xyz;
}

double Scalar(const DGeometry& geometry, const std::string& xpath) {
  double value = 0.0;
  if (!geometry.Get(xpath, value)) {
    throw JException("DTOFGeometry_factory: the detector description has no value " + xpath);
  }
  return value;
}

}  // namespace

jerror_t DTOFGeometry_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  SetFactoryFlag(PERSISTANT);
  ClearFactoryFlag(WRITE_TO_OUTPUT);

  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw JException("DTOFGeometry_factory: the event loop's application is no DApplication");
  const DGeometry& geometry = *app->GetDGeometry(static_cast<unsigned int>(runnumber));

  auto* wall = new DTOFGeometry;
  wall->NLAYERS = 2;
  wall->NENDS = 2;
  wall->NLONGBARS = 42;
  wall->NWIDEBARS = 38;
  wall->NSHORTBARS = 4;
  wall->LONGBARLENGTH = 252.0f;
  wall->SHORTBARLENGTH = 120.0f;
  wall->BARWIDTH = 6.0f;
  wall->NBARS = wall->NSHORTBARS + wall->NLONGBARS;
  wall->FirstShortBar = 22;
  wall->LastShortBar = wall->NSHORTBARS / 4 + wall->FirstShortBar;

  try {
    const std::vector<double> face =
        Placement(geometry, "//section/composition/posXYZ[@volume='ForwardTOF']/@X_Y_Z");
    const std::string layer =
        "//composition[@name='ForwardTOF']/posXYZ[@volume='forwardTOF']/@X_Y_Z/plane[@value='";
    const std::vector<double> layer0 = Placement(geometry, layer + "0']");
    const std::vector<double> layer1 = Placement(geometry, layer + "1']");
    // The description's plane values are not the hit planes: its layer 1 holds the vertical bars.
    wall->CenterVPlane = static_cast<float>(face[2] + layer1[2]);
    wall->CenterHPlane = static_cast<float>(face[2] + layer0[2]);
    wall->CenterMPlane = (wall->CenterHPlane + wall->CenterVPlane) * 0.5f;

    for (const BarSection& section : kSections) {
      const std::string name = section.name;
      const double y0 = Scalar(geometry, "//composition[@name='" + name + "']/mposY/@Y0");
      const double dy = Scalar(geometry, "//composition[@name='" + name + "']/mposY/@dY");
      const std::vector<double> where = Placement(
          geometry, "//composition[@name='forwardTOF']/posXYZ[@volume='" + name + "']/@X_Y_Z");
      for (int k = 0; k < section.count; ++k) {
        wall->YPOS[section.first + k] = static_cast<float>(where[1] + y0 + k * dy);
      }
    }
  } catch (...) {
    delete wall;
    throw;
  }
  _data.push_back(wall);
  return NOERROR;
}
