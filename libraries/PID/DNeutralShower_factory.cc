#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <PID/DDetectorMatches.h>
#include <PID/DNeutralShower_factory.h>
#include <PID/HypothesisChoice.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

/// Resolution of a shower whose energy gives no parametrised one, GeV.
constexpr double kUnphysicalEnergyError = 0.001;

}  // namespace

bool DNeutralShower_SortByEnergy(const DNeutralShower* lhs, const DNeutralShower* rhs) {
  return hypothesis_choice::EnergyBelowHundredth(rhs->dEnergy) >
         hypothesis_choice::EnergyBelowHundredth(lhs->dEnergy);
}

/// sigma_E = E sqrt(0.0598^2 / E + 0.0094^2). A shower of no or negative energy gets 1 MeV: the
/// parametrisation would give 0 or an infinity there, and either would pin or void a fit.
double DNeutralShower_factory::BCALEnergyError(float E) {
  if (!(E > 0.0f)) return kUnphysicalEnergyError;
  return E * std::sqrt(0.00357604 / E + 8.836e-5);
}

/// sigma_E = 0.042 sqrt(E) + 0.0001, the terms added linearly.
double DNeutralShower_factory::FCALEnergyError(double E) {
  if (E < 0.0) return kUnphysicalEnergyError;
  return 0.042 * std::sqrt(E) + 0.0001;
}

jerror_t DNeutralShower_factory::evnt(mota::JEventLoop* loop, int) {
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);
  std::vector<const DBCALShower*> bcal_showers;
  std::vector<const DFCALShower*> fcal_showers;
  loop->Get(bcal_showers);
  loop->Get(fcal_showers);

  for (const DBCALShower* shower : bcal_showers) {
    if (matches->Get_IsMatchedToTrack(shower)) continue;
    auto* neutral = new DNeutralShower;
    neutral->dDetectorSystem = SYS_BCAL;
    neutral->dEnergy = shower->E;
    neutral->dSpacetimeVertex.SetXYZT(shower->x, shower->y, shower->z, shower->t);
    const double sigma_E = BCALEnergyError(shower->E);
    neutral->dCovarianceMatrix.ResizeTo(5, 5);
    neutral->dCovarianceMatrix.Zero();
    neutral->dCovarianceMatrix(0, 0) = sigma_E * sigma_E;
    neutral->dCovarianceMatrix(1, 1) = shower->xErr * shower->xErr;
    neutral->dCovarianceMatrix(2, 2) = shower->yErr * shower->yErr;
    neutral->dCovarianceMatrix(3, 3) = shower->zErr * shower->zErr;
    neutral->dCovarianceMatrix(4, 4) = shower->tErr * shower->tErr;
    neutral->AddAssociatedObject(shower);
    _data.push_back(neutral);
  }

  for (const DFCALShower* shower : fcal_showers) {
    if (matches->Get_IsMatchedToTrack(shower)) continue;
    auto* neutral = new DNeutralShower;
    neutral->dDetectorSystem = SYS_FCAL;
    neutral->dEnergy = shower->getEnergy();
    const DVector3 position = shower->getPosition();
    neutral->dSpacetimeVertex.SetXYZT(position.X(), position.Y(), position.Z(), shower->getTime());
    const double sigma_E = FCALEnergyError(shower->getEnergy());
    const DVector3 error = shower->getPositionError();
    neutral->dCovarianceMatrix.ResizeTo(5, 5);
    neutral->dCovarianceMatrix.Zero();
    neutral->dCovarianceMatrix(0, 0) = sigma_E * sigma_E;
    neutral->dCovarianceMatrix(1, 1) = error.X() * error.X();
    neutral->dCovarianceMatrix(2, 2) = error.Y() * error.Y();
    neutral->dCovarianceMatrix(3, 3) = error.Z() * error.Z();
    neutral->AddAssociatedObject(shower);
    _data.push_back(neutral);
  }

  std::sort(_data.begin(), _data.end(), DNeutralShower_SortByEnergy);
  return NOERROR;
}

jerror_t DNeutralShower_factory_PreSelect::init() {
  SetFactoryFlag(NOT_OBJECT_OWNER);
  dMinFCALE = 0.4;
  dMinBCALE = 0.2;
  dMinBCALNcell = 2.0;
  return NOERROR;
}

jerror_t DNeutralShower_factory_PreSelect::brun(mota::JEventLoop*, int32_t) {
  if (gPARMS) {
    gPARMS->SetDefaultParameter("PRESELECT:MIN_FCAL_E", dMinFCALE, "");
    gPARMS->SetDefaultParameter("PRESELECT:MIN_BCAL_E", dMinBCALE, "");
    gPARMS->SetDefaultParameter("PRESELECT:MIN_BCAL_NCELL", dMinBCALNcell, "");
  }
  return NOERROR;
}

// Every cut drops only on a true "greater than": a shower at a threshold passes.
jerror_t DNeutralShower_factory_PreSelect::evnt(mota::JEventLoop* loop, int) {
  _data.clear();
  std::vector<const DNeutralShower*> showers;
  loop->Get(showers);
  for (const DNeutralShower* shower : showers) {
    if (shower->dDetectorSystem == SYS_FCAL && dMinFCALE > shower->dEnergy) continue;
    if (shower->dDetectorSystem == SYS_BCAL) {
      if (dMinBCALE > shower->dEnergy) continue;
      const DBCALShower* bcal = nullptr;
      shower->GetSingle(bcal);
      if (!bcal || dMinBCALNcell > bcal->N_cell) continue;
    }
    _data.push_back(const_cast<DNeutralShower*>(shower));
  }
  return NOERROR;
}
