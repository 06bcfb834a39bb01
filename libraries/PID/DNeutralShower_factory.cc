#include <BCAL/DBCALResolution.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALResolution.h>
#include <FCAL/DFCALShower.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <PID/DDetectorMatches.h>
#include <PID/DNeutralShower_factory.h>
#include <PID/HypothesisChoice.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

bool DNeutralShower_SortByEnergy(const DNeutralShower* lhs, const DNeutralShower* rhs) {
  return hypothesis_choice::EnergyBelowHundredth(rhs->dEnergy) >
         hypothesis_choice::EnergyBelowHundredth(lhs->dEnergy);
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
    const double sigma_E = bcal::EnergyError(shower->E);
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
    const double sigma_E = fcal::EnergyError(shower->getEnergy());
    const double sigma_t = fcal::TimeError(shower->getEnergy());
    const DVector3 error = shower->getPositionError();
    neutral->dCovarianceMatrix.ResizeTo(5, 5);
    neutral->dCovarianceMatrix.Zero();
    neutral->dCovarianceMatrix(0, 0) = sigma_E * sigma_E;
    neutral->dCovarianceMatrix(1, 1) = error.X() * error.X();
    neutral->dCovarianceMatrix(2, 2) = error.Y() * error.Y();
    neutral->dCovarianceMatrix(3, 3) = error.Z() * error.Z();
    neutral->dCovarianceMatrix(4, 4) = sigma_t * sigma_t;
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
