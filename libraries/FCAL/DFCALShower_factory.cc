#include "DFCALShower_factory.h"

#include <FCAL/DFCALCluster.h>
#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALResolution.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>

namespace {

constexpr int kMaxEnergySteps = 1002;
constexpr double kEnergyTolerance = 0.001;  // relative
constexpr int kMaxDepthSteps = 100;
constexpr double kDepthTolerance = 0.001;  // cm

}  // namespace

DFCALShower_factory::DFCALShower_factory() {
  if (!gPARMS) return;
  struct Parameter {
    const char* key;
    double* member;
  };
  const Parameter parameters[] = {
      {"FCAL:LOAD_NONLIN_KESTO", &LOAD_KESTO_CONSTANTS},
      {"FCAL:SHOWER_ENERGY_THRESHOLD", &SHOWER_ENERGY_THRESHOLD},
      {"FCAL:NON_LIN_COEF_A", &NON_LIN_COEF_A},
      {"FCAL:NON_LIN_COEF_B", &NON_LIN_COEF_B},
      {"FCAL:NON_LIN_COEF_C", &NON_LIN_COEF_C},
      {"FCAL:NON_LIN_COEF_alfa", &NON_LIN_COEF_alfa},
      {"FCAL:FCAL_RADIATION_LENGTH", &FCAL_RADIATION_LENGTH},
      {"FCAL:FCAL_CRITICAL_ENERGY", &FCAL_CRITICAL_ENERGY},
      {"FCAL:FCAL_SHOWER_OFFSET", &FCAL_SHOWER_OFFSET},
  };
  for (const Parameter& parameter : parameters)
    gPARMS->SetDefaultParameter(parameter.key, *parameter.member, "");
}

jerror_t DFCALShower_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  std::map<std::string, double> fcal_parms;
  loop->GetCalib("FCAL/fcal_parms", fcal_parms);
  const auto c_effective = fcal_parms.find("FCAL_C_EFFECTIVE");
  if (c_effective != fcal_parms.end()) {
    FCAL_C_EFFECTIVE = c_effective->second;
    if (debug_level > 0) jout << "FCAL_C_EFFECTIVE = " << FCAL_C_EFFECTIVE << endMsg;
  } else {
    jerr << "Unable to get FCAL_C_EFFECTIVE from FCAL/fcal_parms in Calib database!" << endMsg;
  }

  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  DGeometry* geometry = app ? app->GetDGeometry(static_cast<unsigned int>(runnumber)) : nullptr;
  if (!geometry) {
    std::cerr << "No geometry accessbile." << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  geometry->GetTargetZ(m_zTarget);
  geometry->GetFCALZ(m_FCALfront);

  if (LOAD_KESTO_CONSTANTS > 0.1) {
    std::map<std::string, double> shower_calib;
    loop->GetCalib("FCAL/shower_calib", shower_calib);
    // A missing coefficient reads 0, as the subscript of a key map gives.
    NON_LIN_COEF_A = shower_calib["FCAL_SHOWER_CALIB_A"];
    NON_LIN_COEF_B = shower_calib["FCAL_SHOWER_CALIB_B"];
    NON_LIN_COEF_C = shower_calib["FCAL_SHOWER_CALIB_C"];
    NON_LIN_COEF_alfa = shower_calib["FCAL_SHOWER_CALIB_D"];
    if (debug_level > 0) {
      jout << "NON_LIN_COEF_A = " << NON_LIN_COEF_A << endMsg;
      jout << "NON_LIN_COEF_B = " << NON_LIN_COEF_B << endMsg;
      jout << "NON_LIN_COEF_C = " << NON_LIN_COEF_C << endMsg;
      jout << "NON_LIN_COEF_alfa = " << NON_LIN_COEF_alfa << endMsg;
    }
  }
  return NOERROR;
}

jerror_t DFCALShower_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DFCALCluster*> fcalClusters;
  loop->Get(fcalClusters);
  if (fcalClusters.empty()) return NOERROR;

  const DVector3 vertex(0.0, 0.0, m_zTarget);
  for (const DFCALCluster* cluster : fcalClusters) {
    double cTime = cluster->getTime();
    double Ecorrected = 0;
    double lastDepthStep = 0;
    DVector3 pos_corrected;
    GetCorrectedEnergyAndPosition(cluster, Ecorrected, pos_corrected, lastDepthStep, &vertex);
    if (!(Ecorrected > 0)) continue;
    const double errX = fcal::CentroidError(cluster->getRMS_x(), cluster->getEnergy());
    const double errY = fcal::CentroidError(cluster->getRMS_y(), cluster->getEnergy());
    const double errZ = DepthError(Ecorrected, pos_corrected - vertex);

    // Light travels from the shower maximum to the phototube at the back of the block.
    cTime -= (DFCALGeometry::blockLength() + m_FCALfront - pos_corrected.Z()) / FCAL_C_EFFECTIVE;

    auto* shower = new DFCALShower();
    shower->setEnergy(Ecorrected);
    shower->setPosition(pos_corrected);
    shower->setPosError(errX, errY, errZ);
    shower->setTime(cTime);
    shower->AddAssociatedObject(cluster);
    _data.push_back(shower);
  }
  return NOERROR;
}

// The depth zMax = X0 (ln(E / Ec) + offset) runs along the line from the vertex, so the energy's
// error moves the shower's z by X0 cos(theta) sigma_E / E.
double DFCALShower_factory::DepthError(double E, const DVector3& fromVertex) const {
  const double cos_theta = fromVertex.Mag() > 0 ? fromVertex.Z() / fromVertex.Mag() : 1.0;
  return FCAL_RADIATION_LENGTH * cos_theta * fcal::EnergyError(E) / E;
}

void DFCALShower_factory::GetCorrectedEnergyAndPosition(const DFCALCluster* cluster,
                                                        double& Ecorrected, DVector3& pos_corrected,
                                                        double& errZ,
                                                        const DVector3* vertex) const {
  const DVector3 posInCal = cluster->getCentroid();
  const float x0 = static_cast<float>(posInCal.X());
  const float y0 = static_cast<float>(posInCal.Y());
  const double Eclust = cluster->getEnergy();
  const double a = NON_LIN_COEF_A;
  const double b = NON_LIN_COEF_B;
  const double c = NON_LIN_COEF_C;
  const double alfa = NON_LIN_COEF_alfa;

  if (!(a > 0)) {
    std::cout << "Warning: DFCALShower : parameter A=" << a << " is not valid!" << std::endl;
    Ecorrected = 0;
    pos_corrected = posInCal;
    return;
  }

  // Fixed point of E_gamma = E_cluster / a - E_gamma^(1 + alfa) / (c E_gamma + b). A quotient
  // that is not a number counts as not converged.
  double Egamma = Eclust / a;
  bool converged = false;
  for (int step = 0; step < kMaxEnergySteps && !converged; ++step) {
    const double energy = Egamma;
    const double non_lin_part = std::pow(energy, 1 + alfa) / (c * energy + b);
    Egamma = Eclust / a - non_lin_part;
    converged = std::fabs((Egamma - energy) / energy) < kEnergyTolerance;
  }
  if (!converged) {
    std::cout << " Iteration failed for cluster energy " << Eclust << std::endl;
    Ecorrected = 0;
    pos_corrected = posInCal;
    return;
  }
  Ecorrected = Egamma;
  if (!(Egamma > 0)) {
    pos_corrected = posInCal;
    return;
  }

  // Depth: the distance zed along z from the vertex at which the line from the vertex through
  // the centroid has run zMax beyond the face, zed = z0 + zMax cos(theta), tan(theta) = r0 / zed.
  const float zV = static_cast<float>(vertex->Z());
  const double z0 = m_FCALfront - zV;
  const float dxV = x0 - static_cast<float>(vertex->X());
  const float dyV = y0 - static_cast<float>(vertex->Y());
  const float r0 = std::sqrt(dxV * dxV + dyV * dyV);
  const double zMax =
      FCAL_RADIATION_LENGTH * (std::log(Egamma / FCAL_CRITICAL_ENERGY) + FCAL_SHOWER_OFFSET);
  double zed1 = z0 + zMax;
  double zed = zed1;
  errZ = 0;
  for (int step = 0; step < kMaxDepthSteps; ++step) {
    zed = zMax / std::sqrt(1 + (r0 / zed1) * (r0 / zed1)) + z0;
    if (std::fabs(zed - zed1) < kDepthTolerance) {
      errZ = zed - zed1;
      break;
    }
    zed1 = zed;
  }
  pos_corrected.SetXYZ(posInCal.X(), posInCal.Y(), zV + zed);
}
