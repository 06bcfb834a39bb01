// Fixtures of the histogram-action tests: the process's application and its in-memory output
// file "zt_root.root", event loops with the services the actions ask for, and hand-made
// reactions and combinations whose particles the test places. The kit owns everything it makes.
#ifndef TESTS_ANALYSIS_HISTOGRAMS_HISTOGRAMTESTKIT_H
#define TESTS_ANALYSIS_HISTOGRAMS_HISTOGRAMTESTKIT_H

#include "../ReactionKit.h"

#include <DKinematicData.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <PID/DEventRFBunch.h>

#include <TH1.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DAnalysisAction;
class DApplication;
class TFile;

namespace hist_test {

using reaction_kit::Filled;
using reaction_kit::Final;
using reaction_kit::kDetected;
using reaction_kit::kMissing;
using reaction_kit::SetKinematics;
using reaction_kit::StepTypes;

constexpr double kC = 29.9792458;  // cm/ns

/// The process's application (shipped detector, this build's calibrations), ROOT made
/// thread-safe, and the open output file; made on first use.
DApplication& Application();
TFile& OutputFile();
/// The histogram at `path` of the output file, null when there is none.
TH1* Hist(const std::string& path);
/// z of the target centre of the shipped detector, cm.
double TargetZ();
/// Empties every histogram of the output file (the directories stay).
void ResetHistograms();
/// Every histogram below `path`, with its path.
std::vector<std::pair<std::string, TH1*>> HistogramsBelow(const std::string& path);

/// Hands each factory the objects the test set for its class (and tag, as "Class:tag"); the
/// test keeps owning them. A class without an entry is not supplied.
class ObjectSource : public mota::JEventSource {
 public:
  /// `class_name` is what the source answers to className ("DEventSourceREST" for a summary
  /// file).
  explicit ObjectSource(const char* class_name)
      : JEventSource("histogram-test"), class_name_(class_name) {}
  const char* className() override { return class_name_; }
  jerror_t GetEvent(mota::JEvent&) override { return NO_MORE_EVENTS_IN_SOURCE; }
  jerror_t GetObjects(mota::JEvent&, mota::JFactory_base* factory) override;
  void Set(const std::string& key, std::vector<const mota::JObject*> objects) {
    objects_[key] = std::move(objects);
  }
  template <class T>
  void Set(const std::string& key, const std::vector<T*>& objects) {
    Set(key, std::vector<const mota::JObject*>(objects.begin(), objects.end()));
  }

 private:
  const char* class_name_;
  std::map<std::string, std::vector<const mota::JObject*>> objects_;
};

/// One event loop of the application with the analysis utilities, the particle-identification
/// service, and containers (not owning) of every detector and particle class the actions read,
/// all supplied empty until the test sets them.
class Loop {
 public:
  explicit Loop(const char* source_class = "HistogramTestSource");
  ~Loop();
  /// Readies event `event` of run 1.
  void Event(uint64_t event);
  mota::JEventLoop* get() const { return loop_.get(); }

  ObjectSource source;

 private:
  std::unique_ptr<mota::JEventLoop> loop_;
  std::unique_ptr<mota::JObject> track_finder_;
};

/// Runs `action` on `combos` as the results factory does: one call per event.
void Run(DAnalysisAction& action, mota::JEventLoop* loop,
         const std::vector<const DParticleCombo*>& combos);

/// The reaction kit with the shipped detector's target: step 0 of a combination gets the one
/// target proton of the world, as the factories share it, when its reaction has a target.
class World : public reaction_kit::ReactionKit {
 public:
  /// A combination of `reaction` (made by Reaction): per step the initial particle (null for
  /// a decaying one before the fit) and the final particles in the reaction's order; every
  /// step's vertex is `vertex`.
  DParticleCombo* Combo(const DReaction* reaction,
                        const std::vector<const DKinematicData*>& initial,
                        const std::vector<std::vector<Filled>>& finals,
                        const DEventRFBunch* bunch = nullptr,
                        const DLorentzVector& vertex = DLorentzVector());
  /// The target proton at the target centre, one object for all combinations.
  const DKinematicData* Target();
  const DEventRFBunch* Bunch(double time);

 private:
  const DKinematicData* target_ = nullptr;
};

/// The two photons of a decay at rest in the transverse plane boosted along z: momenta
/// (+m/2, 0, pz) and (-m/2, 0, pz), whose invariant mass is exactly m.
std::pair<DVector3, DVector3> PhotonPair(double mass, double pz);

}  // namespace hist_test

#endif  // TESTS_ANALYSIS_HISTOGRAMS_HISTOGRAMTESTKIT_H
