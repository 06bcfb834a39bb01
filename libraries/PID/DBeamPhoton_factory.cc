#include <MOTA/JEventLoop.h>
#include <PID/DBeamPhoton_factory.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

namespace {

/// Start-time resolutions, ns.
constexpr double kMicroscopeTimeError = 0.2;
constexpr double kHodoscopeTimeError = 0.35;

template <class Hit>
DBeamPhoton* Photon(const Hit& hit, double target_z, double time_error, DetectorSystem_t system,
                    bool truth) {
  auto* photon = new DBeamPhoton;
  photon->setPID(Gamma);
  photon->setMomentum(DVector3(0.0, 0.0, hit.E));
  photon->setPosition(DVector3(0.0, 0.0, target_z));
  photon->setCharge(0.0);
  photon->setMass(0.0);
  photon->setTime(hit.t);
  photon->setT0(hit.t, time_error, system);
  if (truth) photon->setT1(0.0, 0.0, SYS_NULL);
  photon->AddAssociatedObject(&hit);
  return photon;
}

}  // namespace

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
  for (const DTAGMHit* hit : microscope) {
    if (!truth && !hit->has_fADC) continue;
    _data.push_back(Photon(*hit, dTargetCenterZ, kMicroscopeTimeError, SYS_TAGM, truth));
  }
  for (const DTAGHHit* hit : hodoscope) {
    if (!truth && !hit->has_fADC) continue;
    _data.push_back(Photon(*hit, dTargetCenterZ, kHodoscopeTimeError, SYS_TAGH, truth));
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
