#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackCandidate_factory_THROWN.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>

#include <cmath>

jerror_t DTrackCandidate_factory_THROWN::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* dapp = dynamic_cast<DApplication*>(loop->GetJApplication());
  bfield = dapp ? dapp->GetBfield(runnumber) : nullptr;
  return seeding.FindTools(
      loop, {"ERROR: Unable to get a DTrackFitter object! Chisq for DTrackCandidate:THROWN will "
             "NOT be calculated!",
             "ERROR: Unable to get a DTrackHitSelector object! NO DTrackCandidate:THROWN objects "
             "will be created!"});
}

jerror_t DTrackCandidate_factory_THROWN::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DMCThrown*> throwns;
  std::vector<const DCDCTrackHit*> cdchits;
  std::vector<const DFDCPseudo*> fdchits;
  loop->Get(throwns);
  loop->Get(cdchits);
  loop->Get(fdchits);

  for (const DMCThrown* thrown : throwns) {
    if (std::fabs(thrown->charge()) < 1.0) continue;
    auto* candidate = new DTrackCandidate;
    DReferenceTrajectory* rt = seeding.Trajectory(_data.size(), bfield);
    rt->q = static_cast<float>(thrown->charge());
    seeding.Seed(candidate, thrown, rt, cdchits, fdchits, DTrackFitter::kTimeBased, nullptr);
    _data.push_back(candidate);
  }
  for (DTrackCandidate* candidate : _data)
    seeding.SetBitPatterns(candidate);
  return NOERROR;
}
