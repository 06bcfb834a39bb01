#include <ZTGEOMETRY/DMagneticFieldMapFineMesh.h>

#include <MOTA/JCalibration.h>
#include <ZTGEOMETRY/DCalibrationGrid.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kClass = "DMagneticFieldMapFineMesh";
constexpr std::array<const char*, 4> kColumns = {"r", "z", "Br", "Bz"};

/// Below this radius (cm) a point counts as on the axis, where the azimuth is undefined.
constexpr double kOnAxis = 1e-9;

}  // namespace

DMagneticFieldMapFineMesh::DMagneticFieldMapFineMesh(mota::JApplication* app, unsigned run,
                                                     std::string namepath)
    : namepath_(std::move(namepath)) {
  Read(ztgeometry::CalibrationForMap(app, run, kClass, namepath_));
}

DMagneticFieldMapFineMesh::DMagneticFieldMapFineMesh(mota::JCalibration& calib,
                                                     std::string namepath)
    : namepath_(std::move(namepath)) {
  Read(calib);
}

void DMagneticFieldMapFineMesh::Read(mota::JCalibration& calib) {
  std::vector<std::array<double, 4>> rows;
  std::string error;
  if (!ztgeometry::ReadNumericColumns(calib, namepath_, kColumns, rows, error) ||
      !coarse_.Build(rows, error)) {
    ztgeometry::FailToLoadMap(kClass, namepath_, error);
  }
  const std::string fine_namepath = namepath_ + "_fine_mesh";
  std::vector<std::string> available;
  calib.GetListOfNamepaths(available);
  const std::string bare = fine_namepath[0] == '/' ? fine_namepath.substr(1) : fine_namepath;
  if (std::find(available.begin(), available.end(), bare) == available.end()) return;
  if (!ztgeometry::ReadNumericColumns(calib, fine_namepath, kColumns, rows, error) ||
      !fine_.Build(rows, error)) {
    ztgeometry::FailToLoadMap(kClass, fine_namepath, error);
  }
}

template <bool kBicubic>
void DMagneticFieldMapFineMesh::Interpolate(double x, double y, double z, double& Bx, double& By,
                                            double& Bz) const {
  const double r = std::sqrt(x * x + y * y);
  const Grid* grid = GridAt(r, z);
  if (!grid) {
    Bx = By = Bz = 0.0;
    return;
  }
  Grid::Values B;
  if constexpr (kBicubic) {
    grid->Bicubic(r, z, B);
  } else {
    grid->Bilinear(r, z, B);
  }
  const bool on_axis = r <= kOnAxis;
  Bx = on_axis ? 0.0 : B[0] * x / r;
  By = on_axis ? 0.0 : B[0] * y / r;
  Bz = B[1];
}

void DMagneticFieldMapFineMesh::GetField(double x, double y, double z, double& Bx, double& By,
                                         double& Bz, int) const {
  Interpolate<false>(x, y, z, Bx, By, Bz);
}

void DMagneticFieldMapFineMesh::GetFieldBicubic(double x, double y, double z, double& Bx,
                                                double& By, double& Bz) const {
  Interpolate<true>(x, y, z, Bx, By, Bz);
}

double DMagneticFieldMapFineMesh::GetBz(double x, double y, double z) const {
  double Bx, By, Bz;
  Interpolate<false>(x, y, z, Bx, By, Bz);
  return Bz;
}

void DMagneticFieldMapFineMesh::GetFieldAndGradient(double x, double y, double z, double& Bx,
                                                    double& By, double& Bz, double& dBxdx,
                                                    double& dBxdy, double& dBxdz, double& dBydx,
                                                    double& dBydy, double& dBydz, double& dBzdx,
                                                    double& dBzdy, double& dBzdz) const {
  const double r = std::sqrt(x * x + y * y);
  const Grid* grid = GridAt(r, z);
  if (!grid) {
    Bx = By = Bz = 0.0;
    dBxdx = dBxdy = dBxdz = dBydx = dBydy = dBydz = dBzdx = dBzdy = dBzdz = 0.0;
    return;
  }
  Grid::Values B, dBdr, dBdz;
  grid->Bilinear(r, z, B, dBdr, dBdz);
  const bool on_axis = r <= kOnAxis;
  const double inv_r = on_axis ? 0.0 : 1.0 / r;
  const double c = on_axis ? 1.0 : x * inv_r;
  const double s = y * inv_r;
  const double Br_over_r = on_axis ? dBdr[0] : B[0] * inv_r;
  Bx = on_axis ? 0.0 : B[0] * c;
  By = on_axis ? 0.0 : B[0] * s;
  Bz = B[1];
  dBxdx = dBdr[0] * c * c + Br_over_r * s * s;
  dBxdy = (dBdr[0] - Br_over_r) * s * c;
  dBydx = dBxdy;
  dBydy = dBdr[0] * s * s + Br_over_r * c * c;
  dBxdz = dBdz[0] * c;
  dBydz = dBdz[0] * s;
  dBzdx = dBdr[1] * c;
  dBzdy = dBdr[1] * s;
  dBzdz = dBdz[1];
}
