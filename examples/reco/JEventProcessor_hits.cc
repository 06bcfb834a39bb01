// The "hits" plugin: per event, the number of hits of every detector, the straw hit times, the
// block energies of the forward calorimeter and the thrown particles' momenta, as histograms
// in the directory "hits" of the output file.
//
// It reads the hits the event source supplies (the simulated hits of a .zohm file). A loop that
// has no factory of a type it reads gets a plain one, which the source fills.
#include <BCAL/DBCALSiPMHit.h>
#include <CDC/DCDCHit.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <FCAL/DFCALHit.h>
#include <FDC/DFDCHit.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JFactory.h>
#include <MOTA/JFactoryGenerator.h>
#include <START_COUNTER/DSCHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFHit.h>

#include <TDirectory.h>
#include <TH1D.h>
#include <TH1I.h>

#include <functional>
#include <vector>

namespace {

template <class T>
size_t Count(mota::JEventLoop* loop) {
  std::vector<const T*> objects;
  loop->Get(objects);
  return objects.size();
}

/// One histogram of hits per event: its name, title, range and how to count.
struct Occupancy {
  const char* name;
  const char* title;
  int max;
  size_t (*count)(mota::JEventLoop*);
};
const Occupancy kOccupancies[] = {
    {"cdc", "Central-chamber straw hits per event;hits;events", 200, Count<DCDCHit>},
    {"fdc", "Forward-chamber wire and strip hits per event;hits;events", 1000, Count<DFDCHit>},
    {"bcal", "Barrel-calorimeter SiPM hits per event;hits;events", 100, Count<DBCALSiPMHit>},
    {"fcal", "Forward-calorimeter block hits per event;hits;events", 100, Count<DFCALHit>},
    {"sc", "Start-counter hits per event;hits;events", 20, Count<DSCHit>},
    {"tof", "Time-of-flight bar-end hits per event;hits;events", 40, Count<DTOFHit>},
    {"tagm", "Tagger-microscope hits per event;hits;events", 10, Count<DTAGMHit>},
    {"tagh", "Tagger-hodoscope hits per event;hits;events", 10, Count<DTAGHHit>},
    {"thrown", "Thrown particles per event;particles;events", 20, Count<DMCThrown>},
};

/// Adds the plain factories the plugin reads where the loop has none.
class HitFactories : public mota::JFactoryGenerator {
 public:
  const char* className() override { return "HitFactories"; }
  jerror_t GenerateFactories(mota::JEventLoop* loop) override {
    AddIfMissing<DCDCHit>(loop, "");
    AddIfMissing<DCDCHit>(loop, "TRUTH");
    AddIfMissing<DFDCHit>(loop, "");
    AddIfMissing<DBCALSiPMHit>(loop, "");
    AddIfMissing<DFCALHit>(loop, "");
    AddIfMissing<DSCHit>(loop, "");
    AddIfMissing<DTOFHit>(loop, "");
    AddIfMissing<DTAGMHit>(loop, "");
    AddIfMissing<DTAGHHit>(loop, "");
    AddIfMissing<DMCThrown>(loop, "");
    if (!loop->GetFactory("DFCALGeometry")) loop->AddFactory(new DFCALGeometry_factory());
    return NOERROR;
  }

 private:
  template <class T>
  static void AddIfMissing(mota::JEventLoop* loop, const char* tag) {
    if (!loop->GetFactory(T::static_className(), tag)) loop->AddFactory(new mota::JFactory<T>(tag));
  }
};

class JEventProcessor_hits : public mota::JEventProcessor {
 public:
  const char* className() override { return "JEventProcessor_hits"; }

  jerror_t init() override {
    mota::JLockGuard lock(*japp, "root");
    TDirectory* home = gDirectory;
    TDirectory* dir = home->mkdir("hits");
    dir->cd();
    for (const Occupancy& o : kOccupancies)
      occupancy_.push_back(new TH1I(o.name, o.title, o.max, 0, o.max));
    straw_times_ = new TH1D("cdc_t", "Straw hit times;t (ns);hits", 200, -200, 1000);
    block_energies_ =
        new TH1D("fcal_E", "Forward-calorimeter block energies;E (GeV);blocks", 200, 0, 4);
    thrown_p_ = new TH1D("thrown_p", "Thrown particles' momenta;p (GeV/c);particles", 120, 0, 12);
    home->cd();
    return NOERROR;
  }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<size_t> counts;
    for (const Occupancy& o : kOccupancies)
      counts.push_back(o.count(loop));
    std::vector<const DCDCHit*> straws;
    loop->Get(straws);
    std::vector<const DFCALHit*> blocks;
    loop->Get(blocks);
    std::vector<const DMCThrown*> thrown;
    loop->Get(thrown);

    mota::JLockGuard lock(*japp, "root");
    for (size_t i = 0; i < counts.size(); ++i)
      occupancy_[i]->Fill(static_cast<double>(counts[i]));
    for (const DCDCHit* straw : straws)
      straw_times_->Fill(straw->t);
    for (const DFCALHit* block : blocks)
      block_energies_->Fill(block->E);
    for (const DMCThrown* particle : thrown)
      thrown_p_->Fill(particle->momentum().Mag());
    return NOERROR;
  }

 private:
  // Owned by their directory in the output file.
  std::vector<TH1I*> occupancy_;
  TH1D* straw_times_ = nullptr;
  TH1D* block_energies_ = nullptr;
  TH1D* thrown_p_ = nullptr;
};

}  // namespace

extern "C" void InitPlugin(mota::JApplication* app) {
  app->AddFactoryGenerator(new HitFactories);
  app->AddProcessor(new JEventProcessor_hits, true);
}
