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
    static_cast<DKinematicData&>(*candidate) = *thrown;
    candidate->chisq = 0.0f;
    candidate->Ndof = 0;
    candidate->AddAssociatedObject(thrown);

    DReferenceTrajectory* rt = seeding.Trajectory(_data.size(), bfield);
    rt->q = static_cast<float>(thrown->charge());
    candidate->rt = rt;
    rt->Swim(thrown->position(), thrown->momentum(), thrown->charge(), nullptr, 2000.0, nullptr);

    std::vector<const DCDCTrackHit*> cdc;
    std::vector<const DFDCPseudo*> fdc;
    seeding.SelectAndAttach(candidate, rt, cdchits, fdchits, cdc, fdc);

    double chisq = 0.0;
    int Ndof = 0;
    if (seeding.Evaluate(DTrackFitter::kTimeBased, rt, cdc, fdc, chisq, Ndof, nullptr)) {
      candidate->chisq = static_cast<float>(chisq);
      candidate->Ndof = Ndof;
    }
    _data.push_back(candidate);
  }
  for (DTrackCandidate* candidate : _data)
    seeding.SetBitPatterns(candidate);
  return NOERROR;
}
