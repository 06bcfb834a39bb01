// Hostile simulated events through the programs: omega events whose hits, in every detector
// the reconstruction reads, carry NaN, infinite, huge and negative values, and hits on channels
// beyond the detector, go through the reconstruction to the summary file and through the omega
// analysis. Both runs must end cleanly with every event counted, the channels beyond the
// detector named as they are dropped, and the summary must hold showers, tracks and
// time-of-flight points of finite coordinates, and matches that point at objects of their own
// event.
#include "ProgramProcess.h"
#include "SampleDetector.h"
#include "SampleKinematics.h"
#include "SampleRecord.h"

#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <TFile.h>
#include <TH1.h>
#include <TTree.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEvents = 120;
constexpr int kRun = 30000;
constexpr double kProgramSeconds = 600;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

/// The hostile values, one kind an event in turn, and the counts of the barrel's digitisers
/// and the tagger's photo-electrons, which the record holds as integers.
const double kHostileValues[] = {kNaN, kInf, -kInf, 1e30, -1e30, -7.5};
const double kHostileCounts[] = {-1.0, double(INT_MAX), double(INT_MIN), 0.0};

/// Channels beyond each detector, in its own numbering (see SampleEvent): rings 1-28, forward
/// layers 1-24 with wires 1-96 and strips 1-192 on planes 1-3, barrel modules 1-48 of 4 layers
/// and 4 sectors, forward blocks 0-58 squared, 30 paddles, 2 planes of 44 bars, 102 microscope
/// columns and 274 hodoscope counters.
const sample::Key kBeyondCentral[] = {{0, 1, 0}, {29, 1, 0}, {1, 0, 0}, {1, 10000, 0}, {-3, 5, 0}};
const sample::Key kBeyondForward[] = {{0, 2, 5}, {25, 2, 5},   {1, 2, 0},   {1, 2, 97},
                                      {1, 4, 3}, {1, 1, 1000}, {1, 3, 193}, {-2, 1, 1}};
const sample::Key kBeyondBarrel[] = {{0, 1, 1}, {49, 1, 1}, {1, 0, 1},   {1, 5, 1},
                                     {1, 1, 0}, {1, 1, 5},  {-1, -1, -1}};
const sample::Key kBeyondBlocks[] = {{-1, 0, 0}, {59, 0, 0}, {0, 59, 0}, {1000, 1000, 0}};
const sample::Key kBeyondPaddles[] = {{0, 0, 0}, {31, 0, 0}, {-1, 0, 0}, {100000, 0, 0}};
const sample::Key kBeyondBars[] = {{2, 1, 0}, {-1, 1, 0}, {0, 0, 0}, {0, 45, 0}, {1, 1000, 0}};
const sample::Key kBeyondColumns[] = {{0, 0, 0}, {103, 0, 0}, {-1, 0, 0}};
const sample::Key kBeyondCounters[] = {{0, 0, 0}, {275, 0, 0}, {1000, 0, 0}};

/// A plausible hit, to be sure that only its channel is wrong.
sample::Hit PlausibleHit(int end) {
  sample::Hit hit;
  hit.t = 20.0;
  hit.q = 1e-3;
  hit.d = 0.2;
  hit.end = end;
  hit.dist = 100.0;
  return hit;
}

/// Hits on each of `keys`, at both ends and at ends that do not exist; the barrel's also as
/// digitised pulses of plausible counts.
template <size_t N>
void AddBeyond(sample::Channels& channels, const sample::Key (&keys)[N], double energy = 0) {
  for (const sample::Key& key : keys) {
    sample::Channel& channel = channels[key];
    channel.energy = energy;
    for (int end : {0, 1, 2, -1}) {
      channel.hits.push_back(PlausibleHit(end));
      channel.truth.push_back(PlausibleHit(end));
      sample::Hit pulse = PlausibleHit(end);
      pulse.q = 2000;  // integral counts
      pulse.t = 1600;  // pulse-time counts
      channel.adc.push_back(pulse);
      channel.tdc.push_back(pulse);
    }
  }
}

/// Three neighbouring strips of a peaked charge from `first` on: a cluster whose centroid the
/// forward chambers compute, beyond the plane when `first` is.
void AddStripPeak(sample::Channels& fdc, int layer, int plane, int first) {
  const double charges[] = {0.5, 1.0, 0.5};
  for (int i = 0; i < 3; ++i) {
    sample::Hit hit = PlausibleHit(0);
    hit.q = charges[i];
    fdc[{layer, plane, first + i}].hits.push_back(hit);
  }
}

/// Makes every third hit (every hit when `everywhere`) of every channel hostile: its time, its
/// charge or energy, or both in turn; the truth hits alike, with their drift distances.
void Spoil(sample::Channels& channels, double value, double count, bool everywhere) {
  int n = 0;
  for (auto& [key, channel] : channels) {
    for (std::vector<sample::Hit>* hits : {&channel.hits, &channel.truth}) {
      for (sample::Hit& hit : *hits) {
        const int turn = n++ % 3;
        if (!everywhere && turn != 0) continue;
        if (turn != 1) hit.t = value;
        if (turn != 2) hit.q = value;
        hit.d = value;
        hit.dist = value;
      }
    }
    for (sample::Hit& hit : channel.adc) {
      hit.q = count;
      if (n++ % 2 == 0) hit.t = count;
    }
    for (sample::Hit& hit : channel.tdc)
      hit.t = value;
    if (everywhere || n % 3 == 0) channel.energy = value;
  }
}

/// The event's hits made hostile with the event's kind of value, and hits added beyond every
/// detector; each seventh event is hostile in every hit, each second in its RF time, each fifth
/// in its truth (beam energy, vertex, a thrown momentum). The tagger's photo-electron counts
/// are integers in the record: they take the hostile counts.
void MakeHostile(sample::SampleEvent& event) {
  const int n = event.event_number;
  const double value = kHostileValues[n % std::size(kHostileValues)];
  const double count = kHostileCounts[n % std::size(kHostileCounts)];
  const bool everywhere = n % 7 == 0;
  for (sample::Channels* channels : {&event.cdc, &event.fdc, &event.bcal, &event.fcal, &event.sc,
                                     &event.tof, &event.tagm, &event.tagh}) {
    Spoil(*channels, value, count, everywhere);
  }
  for (sample::Channels* tagger : {&event.tagm, &event.tagh}) {
    for (auto& [key, channel] : *tagger)
      for (sample::Hit& hit : channel.hits)
        hit.q = count;
  }
  AddBeyond(event.cdc, kBeyondCentral);
  AddBeyond(event.fdc, kBeyondForward);
  AddStripPeak(event.fdc, 1, 1, 191);
  AddStripPeak(event.fdc, 2, 3, 1000);
  AddStripPeak(event.fdc, 25, 1, 50);
  AddStripPeak(event.fdc, 3, 4, 50);
  AddBeyond(event.bcal, kBeyondBarrel);
  AddBeyond(event.fcal, kBeyondBlocks);
  AddBeyond(event.sc, kBeyondPaddles);
  AddBeyond(event.tof, kBeyondBars);
  AddBeyond(event.tagm, kBeyondColumns, 8.0);
  AddBeyond(event.tagh, kBeyondCounters, 9.0);
  if (n % 2 == 0) event.bunch_time = value;
  if (n % 5 == 0) {
    event.beam_energy = value;
    event.vertex[2] = value;
    event.thrown.back().p.px = value;
  }
}

/// Writes the hostile sample to `file`.
void WriteHostileSample(const std::string& file) {
  std::string program = "test_hostile_chain";
  char* argv[] = {program.data(), nullptr};
  DApplication app(1, argv);
  const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), {});
  std::ofstream out(file, std::ios::binary);
  zohm_s::ostream stream(out);
  sample::Random random(16);
  for (int n = 1; n <= kEvents; ++n) {
    sample::SampleEvent event;
    event.event_number = n;
    event.run_number = kRun;
    sample::GenerateReaction("omega", random, event);
    detector.Simulate(random, event);
    MakeHostile(event);
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    stream << record;
  }
  stream.close();
}

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

/// The faults of a summary file: for each kind, the events that show it.
using Faults = std::map<std::string, std::vector<int>>;

std::string Describe(const Faults& faults) {
  std::string text;
  for (const auto& [what, events] : faults)
    text += what + ": " + std::to_string(events.size()) + " times, first in event " +
            std::to_string(events.front()) + "\n";
  return text;
}

/// A run that ended cleanly and, in a sanitised build, without a report of the sanitisers
/// (which go on after undefined behaviour).
void ExpectCleanEnd(const sample::ProgramResult& run) {
  ASSERT_FALSE(run.hung) << run.output;
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* report : {"runtime error:", "AddressSanitizer"}) {
    const size_t at = run.output.find(report);
    EXPECT_EQ(at, std::string::npos) << run.output.substr(at == std::string::npos ? 0 : at, 2000);
  }
}

/// What a summary record may not hold: an object that the reconstruction made (a shower, a
/// track, a time-of-flight point) at a place or of an energy or momentum that is not finite,
/// or a match whose indices lie outside the event's lists. A time may be NaN: it then was not
/// measured. Hits and beam photons are the input's own values, carried as they came.
void CheckSummary(zohm_r::ZOHM& record, Faults& faults) {
  for (zohm_r::ReconstructedPhysicsEvent& event : record.getReconstructedPhysicsEvents()) {
    const int number = event.getEventNo();
    auto fault = [&](const std::string& what) { faults[what].push_back(number); };
    for (zohm_r::FcalShower& s : event.getFcalShowers())
      if (!Finite({s.getE(), s.getX(), s.getY(), s.getZ()})) fault("forward shower");
    for (zohm_r::BcalShower& s : event.getBcalShowers())
      if (!Finite({s.getE(), s.getX(), s.getY(), s.getZ()})) fault("barrel shower");
    for (zohm_r::ChargedTrack& track : event.getChargedTracks())
      for (zohm_r::TrackFit& f : track.getTrackFits())
        if (!Finite({f.getPx(), f.getPy(), f.getPz(), f.getX0(), f.getY0(), f.getZ0()}))
          fault("track");
    for (zohm_r::TofPoint& p : event.getTofPoints())
      if (!Finite({p.getX(), p.getY(), p.getZ()})) fault("time-of-flight point");
    const int tracks = event.getChargedTracks().size();
    const int bcal = event.getBcalShowers().size(), fcal = event.getFcalShowers().size();
    const int tof = event.getTofPoints().size(), sc = event.getStartHits().size();
    auto check = [&](auto& matches, auto other, int others, const char* what) {
      for (auto& m : matches) {
        if (m.getTrack() < 0 || m.getTrack() >= tracks || (m.*other)() < 0 ||
            (m.*other)() >= others)
          fault(std::string(what) + " match index");
      }
    };
    for (zohm_r::DetectorMatches& m : event.getDetectorMatcheses()) {
      check(m.getBcalMatchParamses(), &zohm_r::BcalMatchParams::getShower, bcal, "barrel");
      check(m.getBcalMatchParams_v2s(), &zohm_r::BcalMatchParams_v2::getShower, bcal, "barrel");
      check(m.getFcalMatchParamses(), &zohm_r::FcalMatchParams::getShower, fcal, "forward");
      check(m.getTofMatchParamses(), &zohm_r::TofMatchParams::getHit, tof, "time-of-flight");
      check(m.getTofMatchParams_v2s(), &zohm_r::TofMatchParams_v2::getHit, tof, "time-of-flight");
      check(m.getScMatchParamses(), &zohm_r::ScMatchParams::getHit, sc, "start-counter");
    }
  }
}

std::string Program(const char* name) {
  return std::string(VEXMOOR_BIN_DIR) + "/" + name;
}

/// A scratch folder of the test's own, removed at its end whatever the outcome.
struct ScratchFolder {
  ScratchFolder() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchFolder() { fs::remove_all(path); }
  const fs::path path = fs::temp_directory_path() / ("hostile-" + std::to_string(getpid()));
};

TEST(HostileHits, SurviveTheReconstructionAndTheAnalysisAndWhatIsBeyondTheDetectorIsNamed) {
  const ScratchFolder scratch;
  const fs::path& folder = scratch.path;
  WriteHostileSample((folder / "hostile.zohm").string());

  const sample::ProgramResult reco = sample::RunProgram(
      {Program("vexmoor_reco"), "--plugin=summary", "--plugin=hits", "--nthreads=2",
       "-POUTPUT_FILENAME=hits.root", "-Prest:FILENAME=hostile_rest", "hostile.zohm"},
      folder.string(), kProgramSeconds);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(reco));
  EXPECT_NE(reco.output.find(std::to_string(kEvents) + " events processed"), std::string::npos)
      << reco.output;
  // The detectors that look their channels up name those beyond them as they drop them.
  for (const char* dropped : {"Ring or straw out of range! ring=29", "plane 0 bar 0 lies outside",
                              "strip 193 of strip plane 1", "barrel cell module 49 layer 1"}) {
    EXPECT_NE(reco.output.find(dropped), std::string::npos) << dropped;
  }
  // A value that is not finite is named where it enters, by detector and channel, with its hit.
  for (const char* dropped :
       {"CDC hit of ring ", "start counter hit of sector ", "TOF hit of plane ",
        "dropped: its t is nan", "dropped: its q is inf"}) {
    EXPECT_NE(reco.output.find(dropped), std::string::npos) << dropped;
  }

  Faults faults;
  const sample::StreamReading summaries =
      sample::ReadSummaries((folder / "hostile_rest.zohm").string(),
                            [&](zohm_r::ZOHM& record) { CheckSummary(record, faults); });
  EXPECT_EQ(summaries.error, "");
  EXPECT_EQ(summaries.records, kEvents + 1);  // and the marker
  EXPECT_TRUE(faults.empty()) << Describe(faults);

  const sample::ProgramResult analysis =
      sample::RunProgram({Program("vexmoor_reco"), "--plugin=omega", "--nthreads=2",
                          "-POUTPUT_FILENAME=zt_root.root", "hostile_rest.zohm"},
                         folder.string(), kProgramSeconds);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(analysis));

  std::unique_ptr<TFile> histograms(TFile::Open((folder / "zt_root.root").c_str()));
  ASSERT_TRUE(histograms && !histograms->IsZombie());
  auto* events = histograms->Get<TH1>("omega/NumEvents");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->GetBinContent(1), kEvents);
  std::unique_ptr<TFile> trees(TFile::Open((folder / "tree_omega.root").c_str()));
  ASSERT_TRUE(trees && !trees->IsZombie());
  auto* tree = trees->Get<TTree>("omega_Tree");
  ASSERT_NE(tree, nullptr);
  for (Long64_t entry = 0; entry < tree->GetEntries(); ++entry)
    ASSERT_GT(tree->GetEntry(entry), 0) << "entry " << entry;
}

}  // namespace
