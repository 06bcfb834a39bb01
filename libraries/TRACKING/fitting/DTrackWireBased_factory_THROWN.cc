#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackWireBased_factory_THROWN.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>

#include <TMath.h>

#include <cmath>
#include <limits>

namespace {

/// The time-based track's count of truth-matched hits: its measurements and the five
/// parameters.
constexpr int kParameters = 5;

}  // namespace

template <class Track>
jerror_t DTrackFactory_THROWN<Track>::brun(mota::JEventLoop* loop, int32_t runnumber) {
  const jerror_t found = seeding.FindTools(loop, Messages());
  auto* dapp = dynamic_cast<DApplication*>(loop->GetJApplication());
  geom = dapp ? dapp->GetDGeometry(runnumber) : nullptr;
  bfield = dapp ? dapp->GetBfield(runnumber) : nullptr;
  return found;
}

template <class Track>
jerror_t DTrackFactory_THROWN<Track>::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DMCThrown*> throwns;
  std::vector<const DCDCTrackHit*> cdchits;
  std::vector<const DFDCPseudo*> fdchits;
  loop->Get(throwns);
  loop->Get(cdchits);
  loop->Get(fdchits);
  StartEvent(loop);

  auto& data = this->_data;
  for (const DMCThrown* thrown : throwns) {
    if (std::fabs(thrown->charge()) < 1.0) continue;
    auto* track = new Track;
    DReferenceTrajectory* rt = seeding.Trajectory(data.size(), bfield);
    rt->q = static_cast<float>(thrown->charge());
    rt->SetMass(thrown->mass());
    rt->SetDGeometry(geom);
    rt->SetDRootGeom(RootGeom);
    const bool evaluated =
        seeding.Seed(track, thrown, rt, cdchits, fdchits, FitType(), &track->pulls);
    Finish(track, thrown, evaluated);
    data.push_back(track);
  }
  for (Track* track : data)
    seeding.SetBitPatterns(track);
  return NOERROR;
}

void DTrackWireBased_factory_THROWN::Finish(DTrackWireBased* track, const DMCThrown* thrown,
                                            bool evaluated) {
  track->FOM =
      evaluated ? TMath::Prob(track->chisq, track->Ndof) : std::numeric_limits<double>::quiet_NaN();
  track->candidateid = thrown->id;
}

void DTrackTimeBased_factory_THROWN::StartEvent(mota::JEventLoop* loop) {
  wirebased_thrown.clear();
  loop->Get(wirebased_thrown, "THROWN");
}

void DTrackTimeBased_factory_THROWN::Finish(DTrackTimeBased* track, const DMCThrown* thrown, bool) {
  track->trackid = thrown->id;
  track->candidateid = thrown->id;
  track->FOM = 1.0;
  for (const DTrackWireBased* wirebased : wirebased_thrown) {
    if (wirebased->candidateid != thrown->id) continue;
    track->AddAssociatedObject(wirebased);
    break;
  }
  track->dMCThrownMatchMyID = thrown->myid;
  track->dNumHitsMatchedToThrown = track->Ndof + kParameters;
}

template class DTrackFactory_THROWN<DTrackWireBased>;
template class DTrackFactory_THROWN<DTrackTimeBased>;
