#include <MOTA/JEventLoop.h>
#include <PID/DBeamPhoton_factory.h>
#include <TAGGER/DTAGHGeometry.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMGeometry.h>
#include <TAGGER/DTAGMHit.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <vector>

namespace {

/// Start-time resolutions, ns.
constexpr double kMicroscopeTimeError = 0.2;
constexpr double kHodoscopeTimeError = 0.35;

/// The run's geometry of one tagger; null when the event loop has none.
template <class Geometry>
const Geometry* TaggerGeometry(mota::JEventLoop* loop) {
  if (!loop->GetFactory(Geometry::static_className(), "")) return nullptr;
  std::vector<const Geometry*> geometries;
  loop->Get(geometries);
  return geometries.empty() ? nullptr : geometries.front();
}

/// The photon of a hit on `channel` of a tagger whose bands `geometry` (may be null) gives.
template <class Hit, class Geometry>
DBeamPhoton* Photon(const Hit& hit, unsigned int channel, const Geometry* geometry, double target_z,
                    double time_error, DetectorSystem_t system, bool truth) {
  auto* photon = new DBeamPhoton;
  photon->setPID(Gamma);
  photon->setMomentum(DVector3(0.0, 0.0, hit.E));
  photon->setPosition(DVector3(0.0, 0.0, target_z));
  photon->setCharge(0.0);
  photon->setMass(0.0);
  photon->setTime(hit.t);
  photon->setT0(hit.t, time_error, system);
  if (truth) photon->setT1(0.0, 0.0, SYS_NULL);
  if (geometry != nullptr)
    photon->setErrorMatrix(
        TaggedPhotonErrorMatrix(geometry->getElow(channel), geometry->getEhigh(channel)));
  photon->AddAssociatedObject(&hit);
  return photon;
}

}  // namespace

DMatrixDSym TaggedPhotonErrorMatrix(double locEnergyLow, double locEnergyHigh) {
  DMatrixDSym covariance(7);
  const double width = locEnergyHigh - locEnergyLow;
  if (std::isfinite(width) && width > 0.0) covariance(2, 2) = width * width / 12.0;
  return covariance;
}

jerror_t DBeamPhoton_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  dTargetCenterZ = 65.0;
  if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication()))
    if (const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(runnumber)))
      geometry->GetTargetZ(dTargetCenterZ);
  return NOERROR;
}

void DBeamPhoton_factory::MakePhotons(mota::JEventLoop* loop, const char* tag, bool truth) {
  std::vector<const DTAGMHit*> microscope;
  std::vector<const DTAGHHit*> hodoscope;
  loop->Get(microscope, tag);
  loop->Get(hodoscope, tag);
  const auto* microscope_geometry =
      microscope.empty() ? nullptr : TaggerGeometry<DTAGMGeometry>(loop);
  const auto* hodoscope_geometry =
      hodoscope.empty() ? nullptr : TaggerGeometry<DTAGHGeometry>(loop);
  for (const DTAGMHit* hit : microscope) {
    if (!truth && !hit->has_fADC) continue;
    _data.push_back(Photon(*hit, static_cast<unsigned int>(hit->column), microscope_geometry,
                           dTargetCenterZ, kMicroscopeTimeError, SYS_TAGM, truth));
  }
  for (const DTAGHHit* hit : hodoscope) {
    if (!truth && !hit->has_fADC) continue;
    _data.push_back(Photon(*hit, static_cast<unsigned int>(hit->counter_id), hodoscope_geometry,
                           dTargetCenterZ, kHodoscopeTimeError, SYS_TAGH, truth));
  }
}

jerror_t DBeamPhoton_factory::evnt(mota::JEventLoop* loop, int) {
  MakePhotons(loop, "", false);
  return NOERROR;
}

jerror_t DBeamPhoton_factory_TRUTH::evnt(mota::JEventLoop* loop, int) {
  MakePhotons(loop, "TRUTH", true);
  return NOERROR;
}
