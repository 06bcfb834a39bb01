#include "DMCTrigger_factory.h"

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALHit.h>
#include <FCAL/DFCALHit.h>
#include <START_COUNTER/DSCHit.h>

#include <cmath>
#include <vector>

namespace {

// The trigger's thresholds, GeV.
constexpr double kForwardWeight = 4.0;
constexpr double kEnergySumThreshold = 2.0;
constexpr double kL1aBarrelThreshold = 0.2;
constexpr double kForwardThreshold = 0.03;
constexpr double kL1bBarrelThreshold = 0.03;
constexpr double kL1cForwardThreshold = 0.25;

}  // namespace

jerror_t DMCTrigger_factory::brun(mota::JEventLoop*, int32_t) {
  // Light from the middle of a module reaches either end attenuated over half a fibre length.
  const double fibre_length = DBCALGeometry::BCALFIBERLENGTH;
  const double attenuation_length = DBCALGeometry::ATTEN_LENGTH;
  unattenuate_to_center = std::exp(fibre_length * 0.5 / attenuation_length);
  return NOERROR;
}

jerror_t DMCTrigger_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DBCALHit*> bcalhits;
  std::vector<const DFCALHit*> fcalhits;
  std::vector<const DSCHit*> schits;
  loop->Get(bcalhits);
  loop->Get(fcalhits);
  loop->Get(schits);

  double BCAL_Eupstream = 0.0;
  double BCAL_Edownstream = 0.0;
  for (const DBCALHit* hit : bcalhits) {
    (hit->end == DBCALGeometry::kUpstream ? BCAL_Eupstream : BCAL_Edownstream) += hit->E;
  }
  const double Ebcal = (BCAL_Eupstream + BCAL_Edownstream) * unattenuate_to_center * 0.5;
  double Efcal = 0.0;
  for (const DFCALHit* hit : fcalhits)
    Efcal += hit->E;
  const auto Nschits = static_cast<uint32_t>(schits.size());

  auto* trigger = new DMCTrigger;
  const bool sum_cut = kForwardWeight * Efcal + Ebcal >= kEnergySumThreshold;
  trigger->L1a_fired = sum_cut && Ebcal > kL1aBarrelThreshold && Efcal > kForwardThreshold;
  trigger->L1b_fired =
      sum_cut && Ebcal > kL1bBarrelThreshold && Efcal > kForwardThreshold && Nschits > 0;
  trigger->L1c_fired = Efcal >= kL1cForwardThreshold;
  trigger->Ebcal = Ebcal;
  trigger->Efcal = Efcal;
  trigger->Nschits = Nschits;
  _data.push_back(trigger);
  return NOERROR;
}
