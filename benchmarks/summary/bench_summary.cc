// The summary source on one thread: records of a typical event (4 tracks, 12 showers, 3
// time-of-flight points, 2 start-counter hits, 5 tagger hits, the RF time, the trigger and the
// generated truth) read from a file and turned into objects by one event loop.
//   summary.read_events_per_s  events read and extracted per second
#include "LoadEvent.h"

#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRIGGER/DMCTrigger.h>
#include <ZOHM/sources/DEventSourceREST.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_r.hpp>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kEvents = 20000;
constexpr int kRun = 30000;

void Fill(zohm_r::ZOHM& record, int n) {
  zohm_r::ReconstructedPhysicsEvent& event = record.addReconstructedPhysicsEvents(1, -1).front();
  event.setEventNo(n + 1);
  event.setRunNo(kRun);
  zohm_r::Reaction& reaction = event.addReactions(1, -1).front();
  reaction.setEbeam(8.5f);
  reaction.setTargetType(Proton);
  zohm_r::Vertex& vertex = reaction.addVertices(1, -1).front();
  vertex.addOrigins(1, -1).front().setVz(65.0f);
  for (int p = 0; p < 3; ++p) {
    zohm_r::Product& product = vertex.addProducts(1, -1).front();
    product.setPdgtype(211);
    product.setId(p + 1);
    zohm_r::Momentum& m = product.addMomenta(1, -1).front();
    m.setE(1.0f + p);
    m.setPz(0.9f + p);
  }
  for (int t = 0; t < 4; ++t) {
    zohm_r::ChargedTrack& track = event.addChargedTracks(1, -1).front();
    track.setPtype(t % 2 ? PiMinus : PiPlus);
    zohm_r::TrackFit& fit = track.addTrackFits(1, -1).front();
    fit.setPx(0.3f + 0.1f * t);
    fit.setPy(0.2f);
    fit.setPz(1.5f);
    fit.setZ0(65.0f);
    fit.setNdof(20);
    fit.setChisq(22.0f);
    fit.setE11(1e-4f), fit.setE22(1e-5f), fit.setE33(1e-4f), fit.setE44(0.01f), fit.setE55(0.1f);
    track.addHitlayerses(1, -1).front().setCDCrings(0xFFF);
    track.addDEdxDCs(1, -1).front().setNsampleCDC(20);
  }
  for (int s = 0; s < 6; ++s) {
    event.addBcalShowers(1, -1).front().addBcalClusters(1, -1).front().setNcell(5);
    event.addFcalShowers(1, -1).front().setE(0.5f + s);
  }
  for (int h = 0; h < 3; ++h)
    event.addTofPoints(1, -1).front().addTofStatuses(1, -1).front().setStatus(12476);
  for (int h = 0; h < 2; ++h)
    event.addStartHits(1, -1).front().setSector(h + 1);
  for (int h = 0; h < 5; ++h)
    event.addTaggerHits(1, -1).front().setE(8.0f + 0.1f * h);
  event.addRFtimes(1, -1).front().setTsync(1.0f);
  event.addTriggers(1, -1).front().setL1a(1);
}

template <class T>
size_t Count(mota::JEventLoop& loop) {
  std::vector<const T*> objects;
  loop.Get(objects);
  return objects.size();
}

}  // namespace

int main() {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_summary_" + std::to_string(getpid()) + "_rest.zohm"))
                               .string();
  {
    std::ofstream file(path, std::ios::binary);
    zohm_r::ostream stream(file);
    for (int n = 0; n < kEvents; ++n) {
      zohm_r::ZOHM record;
      Fill(record, n);
      stream << record;
    }
    stream.close();
  }

  DApplication app;
  mota::JEventLoop loop(&app);
  loop.AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop.AddFactory(new mota::JFactory<DBCALShower>());
  loop.AddFactory(new mota::JFactory<DFCALShower>());
  loop.AddFactory(new mota::JFactory<DTOFPoint>());
  loop.AddFactory(new mota::JFactory<DSCHit>());
  loop.AddFactory(new mota::JFactory<DRFTime>());
  loop.AddFactory(new mota::JFactory<DMCTrigger>());
  loop.AddFactory(new mota::JFactory<DMCReaction>());
  loop.AddFactory(new mota::JFactory<DMCThrown>());

  DEventSourceREST source(path.c_str());
  size_t objects = 0;
  int events = 0;
  const auto start = std::chrono::steady_clock::now();
  mota::JEvent event;
  while (source.GetEvent(event) == NOERROR) {
    mota::test_support::LoadEvent(loop, source, event);
    objects += Count<DTrackTimeBased>(loop) + Count<DBCALShower>(loop) + Count<DFCALShower>(loop) +
               Count<DTOFPoint>(loop) + Count<DSCHit>(loop) + Count<DRFTime>(loop) +
               Count<DMCTrigger>(loop) + Count<DMCReaction>(loop) + Count<DMCThrown>(loop);
    loop.PrepareForEvent();
    source.FreeEvent(loop.GetJEvent());
    ++events;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(path);
  if (events != kEvents || objects != static_cast<size_t>(kEvents) * 27) {
    std::fprintf(stderr, "bench_summary: read %d events and %zu objects, expected %d and %d\n",
                 events, objects, kEvents, kEvents * 27);
    return 1;
  }
  std::printf("summary.read_events_per_s\t%.0f\n", events / seconds);
  return 0;
}
