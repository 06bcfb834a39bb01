#include <ZTGEOMETRY/DMagneticFieldMapPS2DMap.h>

#include <MOTA/JApplication.h>
#include <MOTA/JGeometry.h>
#include <ZTGEOMETRY/DCalibrationGrid.h>
#include <ZTGEOMETRY/DPlacement.h>

#include <iostream>
#include <vector>

namespace {

constexpr const char* kClass = "DMagneticFieldMapPS2DMap";
constexpr std::array<const char*, 5> kColumns = {"x", "z", "Bx", "By", "Bz"};

}  // namespace

DMagneticFieldMapPS2DMap::DMagneticFieldMapPS2DMap(mota::JApplication* app, unsigned run,
                                                   std::string namepath)
    : namepath_(std::move(namepath)) {
  Read(ztgeometry::CalibrationForMap(app, run, kClass, namepath_), app->GetJGeometry(run));
}

DMagneticFieldMapPS2DMap::DMagneticFieldMapPS2DMap(mota::JCalibration& calib,
                                                   mota::JGeometry* geometry, std::string namepath)
    : namepath_(std::move(namepath)) {
  Read(calib, geometry);
}

void DMagneticFieldMapPS2DMap::Read(mota::JCalibration& calib, mota::JGeometry* geometry) {
  std::vector<std::array<double, 5>> rows;
  std::string error;
  if (!ztgeometry::ReadNumericColumns(calib, namepath_, kColumns, rows, error) ||
      !grid_.Build(rows, error)) {
    ztgeometry::FailToLoadMap(kClass, namepath_, error);
  }
  ztgeometry::DRigidTransform magnet;
  std::string placement_error = "no detector description";
  if (geometry && ztgeometry::GlobalTransform(*geometry, kMagnetVolume, magnet, placement_error)) {
    for (int i = 0; i < 3; ++i)
      centre_[i] = magnet.t[i];
  } else {
    for (int i = 0; i < 3; ++i)
      centre_[i] = kNominalCentre[i];
    std::cerr << kClass << ": the detector description does not place the pair-spectrometer "
              << "magnet " << kMagnetVolume << " (" << placement_error << "); the map " << namepath_
              << " is centred at z = " << kNominalCentre[2] << " cm." << std::endl;
  }
}

template <bool kBicubic>
void DMagneticFieldMapPS2DMap::Interpolate(double x, double z, double& Bx, double& By,
                                           double& Bz) const {
  const double u = x - centre_[0];
  const double v = z - centre_[2];
  if (!grid_.Contains(u, v)) {
    Bx = By = Bz = 0.0;
    return;
  }
  Grid::Values B;
  if constexpr (kBicubic) {
    grid_.Bicubic(u, v, B);
  } else {
    grid_.Bilinear(u, v, B);
  }
  Bx = B[0];
  By = B[1];
  Bz = B[2];
}

void DMagneticFieldMapPS2DMap::GetField(double x, double, double z, double& Bx, double& By,
                                        double& Bz, int) const {
  Interpolate<false>(x, z, Bx, By, Bz);
}

void DMagneticFieldMapPS2DMap::GetFieldBicubic(double x, double, double z, double& Bx, double& By,
                                               double& Bz) const {
  Interpolate<true>(x, z, Bx, By, Bz);
}

void DMagneticFieldMapPS2DMap::GetFieldAndGradient(double x, double, double z, double& Bx,
                                                   double& By, double& Bz, double& dBxdx,
                                                   double& dBxdy, double& dBxdz, double& dBydx,
                                                   double& dBydy, double& dBydz, double& dBzdx,
                                                   double& dBzdy, double& dBzdz) const {
  dBxdy = dBydy = dBzdy = 0.0;
  const double u = x - centre_[0];
  const double v = z - centre_[2];
  if (!grid_.Contains(u, v)) {
    Bx = By = Bz = 0.0;
    dBxdx = dBxdz = dBydx = dBydz = dBzdx = dBzdz = 0.0;
    return;
  }
  Grid::Values B, dBdx, dBdz;
  grid_.Bilinear(u, v, B, dBdx, dBdz);
  Bx = B[0];
  By = B[1];
  Bz = B[2];
  dBxdx = dBdx[0];
  dBydx = dBdx[1];
  dBzdx = dBdx[2];
  dBxdz = dBdz[0];
  dBydz = dBdz[1];
  dBzdz = dBdz[2];
}
