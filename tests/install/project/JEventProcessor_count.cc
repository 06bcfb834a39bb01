// The "count" plugin: the number of charged tracks and neutral showers of every event, as
// histograms in the directory "count" of the output file; at the end, the totals and the
// calibrations and detector description the run used.
#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralShower.h>

#include <TDirectory.h>
#include <TH1I.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

class JEventProcessor_count : public mota::JEventProcessor {
 public:
  const char* className() override { return "JEventProcessor_count"; }

  jerror_t init() override {
    mota::JLockGuard lock(*japp, "root");
    TDirectory* home = gDirectory;
    home->mkdir("count")->cd();
    tracks_per_event_ = new TH1I("tracks", "Charged tracks per event;tracks;events", 10, 0, 10);
    showers_per_event_ = new TH1I("showers", "Neutral showers per event;showers;events", 10, 0, 10);
    home->cd();
    return NOERROR;
  }

  jerror_t brun(mota::JEventLoop* loop, int32_t) override {
    const mota::JCalibration* calibration = loop->GetJCalibration();
    calibrations_ = calibration ? calibration->GetURL() : "none";
    return NOERROR;
  }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const DChargedTrack*> tracks;
    loop->Get(tracks);
    std::vector<const DNeutralShower*> showers;
    loop->Get(showers);

    mota::JLockGuard lock(*japp, "root");
    tracks_per_event_->Fill(static_cast<double>(tracks.size()));
    showers_per_event_->Fill(static_cast<double>(showers.size()));
    ++events_;
    tracks_ += tracks.size();
    showers_ += showers.size();
    return NOERROR;
  }

  jerror_t fini() override {
    const char* detector = std::getenv("MOTA_GEOMETRY_URL");
    std::cout << "count: " << events_ << " events, " << tracks_ << " charged tracks, " << showers_
              << " neutral showers\n"
              << "count: calibrations " << calibrations_ << "\n"
              << "count: detector " << (detector ? detector : "none") << std::endl;
    return NOERROR;
  }

 private:
  TH1I* tracks_per_event_ = nullptr;
  TH1I* showers_per_event_ = nullptr;
  std::string calibrations_ = "none";
  size_t events_ = 0;
  size_t tracks_ = 0;
  size_t showers_ = 0;
};

}  // namespace

extern "C" void InitPlugin(mota::JApplication* app) {
  app->AddProcessor(new JEventProcessor_count, true);
}
