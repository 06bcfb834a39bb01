#include <TRACKING/swimming/DTrajectory.h>

#include <TRACKING/swimming/DEnergyLoss.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <iostream>

namespace {
constexpr double kLowMomentum = 0.45;             // GeV/c: below it the rate is raised
constexpr double kLowMomentumScale = 0.31663529;  // GeV/c
}  // namespace

DTrajectory::DTrajectory(const DMagneticFieldMap* field, const DGeometry* geometry)
    : bfield(field), geom(geometry) {
  swim_steps = new swim_step_t[Max_swim_steps];
}

DTrajectory::~DTrajectory() {
  if (own_swim_steps) delete[] swim_steps;
}

void DTrajectory::Swim(const DVector3&, const DVector3&, double, double) {}

int DTrajectory::GetMaterialInfo(double P, const DVector3& pos, const DVector3& mom, double& dP_dx,
                                 double& X0, double& s_to_boundary) const {
  double KrhoZ_overA = 0.0, rhoZ_overA = 0.0, LnI = 0.0;
  const int err = geom->FindMatALT1(pos, mom, KrhoZ_overA, rhoZ_overA, LnI, X0,
                                    check_material_boundaries ? &s_to_boundary : nullptr);
  if (mass == 0.0) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "DTrajectory::GetMaterialInfo called for mass=0.0 particle!" << std::endl;
    dP_dx = 0.0;
    return 0;
  }
  dP_dx = BetheBlochDPdx(P, mass, KrhoZ_overA, rhoZ_overA, LnI);
  if (P < kLowMomentum) dP_dx *= 1.0 + std::exp(-std::pow(P / kLowMomentumScale, 2));
  return err;
}
