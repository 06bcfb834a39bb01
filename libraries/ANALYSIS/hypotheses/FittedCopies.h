// The fitted copies of measured particles ("KinFit"): for every kinematic fit of the event and
// every measured particle of a kind in the combinations it covers, one copy of the measured
// object carrying the fitted momentum, position, time and covariance. The copy keeps the
// measured object's associations, is associated with the measured object itself and with every
// pre-fit combination of that fit, and is made once per (fit, measured object).
#ifndef ANALYSIS_HYPOTHESES_FITTEDCOPIES_H
#define ANALYSIS_HYPOTHESES_FITTEDCOPIES_H

#include <ANALYSIS/kinfit/DKinFitResults_factory.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fitted_copies {

/// Writes a fit particle's values into `locData`; with `locPropagate`, a particle of vertex fits
/// is then carried to its common vertex (the fit defines a track at its own measured point), and
/// its path to the timing detector grows by the flight s from the vertex to that point:
///   L' = L + s,  sigma_L' = sqrt(sigma_L^2 + sigma_s^2)  (cm).
inline void Set_FittedValues(DKinematicData& locData, const DKinFitParticle* locFitParticle,
                             const TMatrixDSym* locVXi, bool locPropagate,
                             DKinFitResults_factory& locFitFactory) {
  locData.setMomentum(locFitParticle->Get_Momentum());
  locData.setPosition(locFitParticle->Get_Position());
  locData.setTime(locFitParticle->Get_Time());
  if (const TMatrixDSym* covariance = locFitParticle->Get_CovarianceMatrix())
    locData.setErrorMatrix(*covariance);
  if (!locPropagate) return;
  const double detector_path = locData.pathLength();
  const double detector_path_error = locData.pathLength_err();
  if (locFitFactory.Propagate_TrackInfoToCommonVertex(&locData, locFitParticle, locVXi))
    locData.setPathLength(detector_path + locData.pathLength(),
                          std::hypot(detector_path_error, locData.pathLength_err()));
}

/// Appends to `locData` the copies of the measured objects of type T that
/// `locSelect(combination, list)` gives for each combination of each fit.
template <class T, class Select>
void Make(mota::JEventLoop* loop, std::vector<T*>& locData, Select locSelect, bool locPropagate) {
  std::vector<const DKinFitResults*> fits;
  loop->Get(fits);
  if (fits.empty()) return;
  auto* fit_factory = dynamic_cast<DKinFitResults_factory*>(loop->GetFactory("DKinFitResults"));
  if (fit_factory == nullptr)
    throw mota::JException(std::string("fitted ") + T::static_className() +
                           ": the loop has no DKinFitResults_factory");
  DParticleCombo::Particles measured;
  for (const DKinFitResults* fit : fits) {
    std::map<const DKinematicData*, T*> copies;
    for (const DParticleCombo* combo : fit_factory->Get_ParticleCombos(fit)) {
      locSelect(combo, measured);
      for (const DKinematicData* particle : measured) {
        const auto* source = dynamic_cast<const T*>(particle);
        if (source == nullptr) continue;
        T*& copy = copies[source];
        if (copy == nullptr) {
          const DKinFitParticle* fit_particle = fit_factory->Get_FitParticle(fit, source);
          if (fit_particle == nullptr) continue;
          copy = new T(*source);
          Set_FittedValues(*copy, fit_particle, fit->Get_VXi(), locPropagate, *fit_factory);
          copy->AddAssociatedObject(source);
          locData.push_back(copy);
        }
        copy->AddAssociatedObject(combo);
      }
    }
  }
}

}  // namespace fitted_copies

#endif  // ANALYSIS_HYPOTHESES_FITTEDCOPIES_H
