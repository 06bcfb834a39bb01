#include "HistogramTestKit.h"

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALShower.h>
#include <CDC/DCDCHit.h>
#include <DAQ/DRFDigiTime.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <FCAL/DFCALHit.h>
#include <FCAL/DFCALShower.h>
#include <FDC/DFDCHit.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DDetectorMatches.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <PID/DParticleID_factory.h>
#include <PID/DVertex.h>
#include <START_COUNTER/DSCHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFGeometry_factory.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TFile.h>
#include <TKey.h>
#include <TMemFile.h>
#include <TROOT.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace hist_test {

namespace {

std::unique_ptr<DApplication> application;
TFile* output_file = nullptr;

/// Closes the output file when the tests end, before ROOT's own exit handlers run.
class CloseOutputFile : public ::testing::Environment {
 public:
  void TearDown() override {
    if (output_file == nullptr) return;
    output_file->Close();
    delete output_file;
    output_file = nullptr;
  }
};
const auto* const close_output_file = ::testing::AddGlobalTestEnvironment(new CloseOutputFile);

/// Adds a container factory of T (tag `tag`) whose objects come from the source and belong to
/// the test; the class is supplied empty.
template <class T>
void Container(mota::JEventLoop* loop, ObjectSource& source, const char* tag = "") {
  auto* factory = new mota::JFactory<T>(tag);
  factory->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
  loop->AddFactory(factory);
  std::string key = T::static_className();
  if (*tag != '\0') key += std::string(":") + tag;
  source.Set(key, std::vector<const mota::JObject*>());
}

void Walk(TDirectory* directory, const std::string& path,
          std::vector<std::pair<std::string, TH1*>>& found) {
  for (TObject* object : *directory->GetList()) {
    const std::string name = path + "/" + object->GetName();
    if (auto* subdirectory = dynamic_cast<TDirectory*>(object))
      Walk(subdirectory, name, found);
    else if (auto* hist = dynamic_cast<TH1*>(object))
      found.emplace_back(name, hist);
  }
}

}  // namespace

DApplication& Application() {
  if (!application) {
#ifdef VEXMOOR_CALIB_DIR
    setenv("MOTA_CALIB_URL", "file://" VEXMOOR_CALIB_DIR, 0);
#endif
    ROOT::EnableThreadSafety();
    static char name[] = "test_histograms";
    char* argv[] = {name, nullptr};
    application = std::make_unique<DApplication>(1, argv);
  }
  return *application;
}

TFile& OutputFile() {
  if (output_file == nullptr) {
    Application();
    output_file = new TMemFile("zt_root.root", "RECREATE");
  }
  return *output_file;
}

TH1* Hist(const std::string& path) {
  return dynamic_cast<TH1*>(OutputFile().Get(path.c_str()));
}

double TargetZ() {
  double z = 0.0;
  Application().GetDGeometry(1)->GetTargetZ(z);
  return z;
}

std::vector<std::pair<std::string, TH1*>> HistogramsBelow(const std::string& path) {
  std::vector<std::pair<std::string, TH1*>> found;
  auto* directory = dynamic_cast<TDirectory*>(OutputFile().Get(path.c_str()));
  if (directory != nullptr) Walk(directory, path, found);
  return found;
}

void ResetHistograms() {
  std::vector<std::pair<std::string, TH1*>> found;
  Walk(&OutputFile(), "", found);
  for (const auto& entry : found)
    entry.second->Reset();
}

jerror_t ObjectSource::GetObjects(mota::JEvent&, mota::JFactory_base* factory) {
  std::string key = factory->GetDataClassName();
  const std::string tag = factory->TagText();
  if (!tag.empty()) key += ":" + tag;
  const auto found = objects_.find(key);
  if (found == objects_.end()) return OBJECT_NOT_AVAILABLE;
  std::vector<mota::JObject*> objects;
  for (const mota::JObject* object : found->second)
    objects.push_back(const_cast<mota::JObject*>(object));
  return factory->CopyTo(objects);
}

Loop::Loop(const char* source_class)
    : source(source_class), loop_(std::make_unique<mota::JEventLoop>(&Application())) {
  OutputFile();
  mota::JEventLoop* loop = loop_.get();
  loop->AddFactory(new DAnalysisUtilities_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DFCALGeometry_factory());
  loop->AddFactory(new DTOFGeometry_factory());
  track_finder_ = std::make_unique<DTrackFinder>(loop);
  Container<DTrackFinder>(loop, source);
  source.Set("DTrackFinder", std::vector<const mota::JObject*>{track_finder_.get()});
  Container<DMCThrown>(loop, source);
  Container<DMCThrownMatching>(loop, source);
  Container<DChargedTrack>(loop, source);
  Container<DChargedTrack>(loop, source, "PreSelect");
  Container<DNeutralParticle>(loop, source);
  Container<DNeutralParticle>(loop, source, "PreSelect");
  Container<DNeutralShower>(loop, source);
  Container<DTrackCandidate>(loop, source);
  Container<DTrackWireBased>(loop, source);
  Container<DTrackTimeBased>(loop, source);
  Container<DDetectorMatches>(loop, source);
  Container<DDetectorMatches>(loop, source, "WireBased");
  Container<DBCALShower>(loop, source);
  Container<DFCALShower>(loop, source);
  Container<DTOFPoint>(loop, source);
  Container<DTOFPaddleHit>(loop, source);
  Container<DSCHit>(loop, source);
  Container<DBeamPhoton>(loop, source);
  Container<DVertex>(loop, source);
  Container<DEventRFBunch>(loop, source);
  Container<DCDCHit>(loop, source);
  Container<DFDCHit>(loop, source);
  Container<DTOFHit>(loop, source);
  Container<DBCALHit>(loop, source);
  Container<DFCALHit>(loop, source);
  Container<DTAGHHit>(loop, source);
  Container<DTAGMHit>(loop, source);
  Container<DRFDigiTime>(loop, source);
  Container<DRFTDCDigiTime>(loop, source);
}

Loop::~Loop() = default;

void Loop::Event(uint64_t event) {
  loop_->GetJEvent().SetJEventSource(&source);
  loop_->GetJEvent().SetRunNumber(1);
  loop_->GetJEvent().SetEventNumber(event);
  loop_->PrepareForEvent();
}

void Run(DAnalysisAction& action, mota::JEventLoop* loop,
         const std::vector<const DParticleCombo*>& combos) {
  std::set<const DParticleCombo*> surviving(combos.begin(), combos.end());
  action(loop, surviving);
}

DParticleCombo* World::Combo(const DReaction* reaction,
                             const std::vector<const DKinematicData*>& initial,
                             const std::vector<std::vector<Filled>>& finals,
                             const DEventRFBunch* bunch, const DLorentzVector& vertex) {
  const std::vector<StepTypes>& steps = StepsOf(reaction);
  const bool with_target = !steps.empty() && steps[0].target != Unknown;
  return ReactionKit::Combo(reaction, initial, with_target ? Target() : nullptr, finals, bunch,
                            vertex);
}

const DKinematicData* World::Target() {
  if (target_ == nullptr)
    target_ = Particle(Proton, DVector3(0.0, 0.0, 0.0), DVector3(0.0, 0.0, TargetZ()));
  return target_;
}

const DEventRFBunch* World::Bunch(double time) {
  auto* bunch = Keep<DEventRFBunch>();
  bunch->dTime = time;
  bunch->dTimeSource = SYS_RF;
  return bunch;
}

std::pair<DVector3, DVector3> PhotonPair(double mass, double pz) {
  return {DVector3(0.5 * mass, 0.0, pz), DVector3(-0.5 * mass, 0.0, pz)};
}

}  // namespace hist_test
