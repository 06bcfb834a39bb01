#include "DBCALShower_factory_MORVANE.h"

#include <BCAL/DBCALClump.h>
#include <BCAL/DBCALHit.h>

#include <cmath>

namespace {
constexpr double kRadius = 65.0;     // cm
constexpr float kUpstreamZ = 17.0f;  // cm: the barrel's upstream end, hall frame
constexpr float kXYError = 0.5f;     // cm
constexpr float kZError = 2.5f;      // cm
constexpr float kTimeError = 0.2f;   // ns
}  // namespace

jerror_t DBCALShower_factory_MORVANE::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DBCALClump*> clumps;
  loop->Get(clumps);
  for (size_t i = 0; i < clumps.size(); ++i) {
    const DBCALClump& clump = *clumps[i];
    if (clump.ClumpE.empty() || clump.ClumpPhi.empty() || clump.ClumpPos.empty() ||
        clump.ClumpMT.empty()) {
      continue;  // not analysed: nothing to place
    }
    auto* shower = new DBCALShower;
    shower->id = i;
    shower->E_raw = shower->E = clump.ClumpE[0];
    shower->x = static_cast<float>(kRadius * std::cos(clump.ClumpPhi[0]));
    shower->y = static_cast<float>(kRadius * std::sin(clump.ClumpPhi[0]));
    shower->z = kUpstreamZ + clump.ClumpPos[0];
    shower->t = clump.ClumpMT[0];
    shower->N_cell = static_cast<int>(clump.HitsD.size() + clump.HitsU.size());
    shower->xErr = shower->yErr = kXYError;
    shower->zErr = kZError;
    shower->tErr = kTimeError;
    shower->xyzCovariance.ResizeTo(3, 3);
    shower->xyzCovariance.Zero();
    shower->xyzCovariance(0, 0) = kXYError * kXYError;
    shower->xyzCovariance(1, 1) = kXYError * kXYError;
    shower->xyzCovariance(2, 2) = kZError * kZError;
    for (const DBCALHit* hit : clump.HitsU)
      shower->AddAssociatedObject(hit);
    for (const DBCALHit* hit : clump.HitsD)
      shower->AddAssociatedObject(hit);
    _data.push_back(shower);
  }
  return NOERROR;
}
