// Raw-data files through vexmoor_reco, as a user runs it: a file of ten blocks of four triggers,
// each trigger with pulses on sixteen channels of the forward calorimeter's first crate, is
// decoded, translated and calibrated into the calorimeter's hits and showers, which the summary
// file keeps; damaged copies of it are
// reported by file and block, end with a non-zero status, and keep in the ROOT file every event
// read before the damage. The sample generator's events written as raw data come back through
// the same program as the hits of every detector, the showers of both calorimeters, the start
// counter's, time-of-flight wall's and RF times, the beam photons of the tagger and the central
// and forward tracks of their simulated-event file, and their omega events are fitted as those
// of the simulated-event file are.
#include "ProgramProcess.h"

#include <TFile.h>
#include <TH1.h>
#include <TTree.h>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TarnBuilder.h"

namespace {

namespace fs = std::filesystem;
using tarntest::Order;

constexpr double kProgramSeconds = 300;
constexpr uint32_t kBlocks = 10;
constexpr uint32_t kTriggers = 4;
constexpr uint32_t kRun = 1234;
constexpr uint16_t kForwardCalorimeterCrate = 11;  // the nominal table's first crate of blocks
constexpr uint32_t kChannels = 16;
constexpr const char* kFileName = "data_001234_000.tarn";

/// Slot 3 of a flash-250: per trigger a pulse integral, time and pedestal on every channel.
std::vector<uint32_t> SlotWords(uint32_t first_event) {
  std::vector<uint32_t> w = {0x80000000u | 3u << 22 | 1u << 18};
  for (uint32_t t = 0; t < kTriggers; ++t) {
    w.push_back(0x90000000u | (first_event + t));
    w.push_back(0x98000000u | 10);
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
      w.push_back(0xB8000000u | ch << 23 | (2000 + 100 * ch));  // integral
      w.push_back(0xC0000000u | ch << 23 | (64 * 20));          // time
      w.push_back(0xD0000000u | ch << 23 | 100u << 12 | 900);   // pedestal, peak
    }
  }
  w.push_back(0x88000000u);
  return w;
}

/// One block: a built event of four triggers with its trigger bank and the crate's bank.
/// `event_types` is the trigger bank's count of event types, kTriggers when it agrees.
std::vector<uint32_t> BlockWords(uint32_t block, std::size_t event_types = kTriggers) {
  using namespace tarntest;
  const uint32_t first = 1 + kTriggers * (block - 1);
  std::vector<uint64_t> longs = {first};
  for (uint32_t t = 0; t < kTriggers; ++t)
    longs.push_back(1000 * (first + t));
  longs.push_back(uint64_t{kRun} << 32 | 1);
  std::vector<uint32_t> stamps;
  for (uint32_t t = 0; t < kTriggers; ++t)
    stamps.insert(stamps.end(), {first + t, 0});
  const Node trigger_bank =
      Container(Node::kBank, 0xFF23, 1, 0x20,
                {Segment64(0, longs), Segment16(0, std::vector<uint16_t>(event_types, 1)),
                 Segment32(static_cast<uint8_t>(kForwardCalorimeterCrate), stamps)});
  const Node crate =
      BankOfBanks(kForwardCalorimeterCrate, kTriggers, {Bank32(1, 1, SlotWords(first))});
  return Block({Words(BankOfBanks(0xFF50, kTriggers, {trigger_bank, crate}))}, Order::kHost, block);
}

/// The file: its blocks, each as `block_words` makes it, and the end-of-file block; `cut` words
/// of the end are left off.
std::vector<uint32_t> FileWords(
    const std::function<std::vector<uint32_t>(uint32_t)>& block_words = {}, std::size_t cut = 0) {
  std::vector<uint32_t> words;
  for (uint32_t b = 1; b <= kBlocks; ++b) {
    const std::vector<uint32_t> block = block_words ? block_words(b) : BlockWords(b);
    words.insert(words.end(), block.begin(), block.end());
  }
  const auto end = tarntest::EndBlock(Order::kHost, kBlocks + 1);
  words.insert(words.end(), end.begin(), end.end());
  words.resize(words.size() - cut);
  return words;
}

constexpr std::size_t kHeaderWords = 8;

class RawPrograms : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("raw-programs-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  /// Writes `words` as the raw file and runs the hits plugin over it on one thread.
  sample::ProgramResult Reconstruct(const std::vector<uint32_t>& words) const {
    tarntest::WriteFile((folder_ / kFileName).string(), words);
    return sample::RunProgram({std::string(VEXMOOR_BIN_DIR) + "/vexmoor_reco", "--plugin=hits",
                               "-POUTPUT_FILENAME=hits.root", kFileName},
                              folder_.string(), kProgramSeconds);
  }

  /// Events in the ROOT file: the entries of the forward calorimeter's occupancy, and the blocks
  /// that saw a hit.
  std::pair<double, double> EventsAndBlockEnergies() const {
    std::unique_ptr<TFile> file(TFile::Open((folder_ / "hits.root").c_str()));
    if (!file || file->IsZombie()) return {-1, -1};
    const TH1* occupancy = file->Get<TH1>("hits/fcal");
    const TH1* energies = file->Get<TH1>("hits/fcal_E");
    if (occupancy == nullptr || energies == nullptr) return {-1, -1};
    return {occupancy->GetEntries(), energies->GetEntries()};
  }

  fs::path folder_;
};

TEST_F(RawPrograms, ARawFileGivesTheForwardShowersOfEveryTriggerInTheSummaryFile) {
  tarntest::WriteFile((folder_ / kFileName).string(), FileWords());
  const sample::ProgramResult result = sample::RunProgram(
      {std::string(VEXMOOR_BIN_DIR) + "/vexmoor_reco", "--plugin=summary", "--nthreads=2",
       "-POUTPUT_FILENAME=summary.root", "-Prest:FILENAME=raw_rest", kFileName},
      folder_.string(), kProgramSeconds);
  ASSERT_EQ(result.status, 0) << result.output;
  long events = 0;
  long with_shower = 0;
  double energy = 0;
  const sample::StreamReading reading =
      sample::ReadSummaries((folder_ / "raw_rest.zohm").string(), [&](zohm_r::ZOHM& record) {
        for (zohm_r::ReconstructedPhysicsEvent& event : record.getReconstructedPhysicsEvents()) {
          if (event.getEventNo() == 0) continue;  // the marker that opens the file
          ++events;
          const auto showers = event.getFcalShowers();
          with_shower += showers.size() > 0;
          for (zohm_r::FcalShower& shower : showers)
            energy += shower.getE();
        }
      });
  ASSERT_EQ(reading.error, "") << result.output;
  EXPECT_EQ(events, kBlocks * kTriggers);
  EXPECT_EQ(with_shower, kBlocks * kTriggers);
  // The showers hold at most what the blocks measured: 0.0002 GeV a count (the nominal scale) of
  // each integral less its pedestal, summed over the sixteen blocks.
  double deposited = 0;
  for (uint32_t ch = 0; ch < kChannels; ++ch)
    deposited += 0.0002 * ((2000.0 + 100 * ch) - 100);
  EXPECT_GT(energy / events, 0.5 * deposited);
  EXPECT_LE(energy / events, deposited * 1.0001);
}

TEST_F(RawPrograms, ARawFileGivesTheCalorimeterHitsOfEveryTrigger) {
  const sample::ProgramResult result = Reconstruct(FileWords());
  ASSERT_TRUE(result.exited) << result.output;
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("of type: TARN"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(std::to_string(kBlocks * kTriggers) + " events processed"),
            std::string::npos)
      << result.output;
  const auto [events, blocks] = EventsAndBlockEnergies();
  EXPECT_EQ(events, kBlocks * kTriggers);
  EXPECT_EQ(blocks, kBlocks * kTriggers * kChannels);
}

TEST_F(RawPrograms, DamageIsNamedByFileAndBlockAndTheEventsBeforeItAreKept) {
  constexpr uint32_t kDamaged = 6;
  const uint32_t before = (kDamaged - 1) * kTriggers;
  const struct Case {
    const char* what;
    std::vector<uint32_t> words;
    uint32_t block;
    double events_kept;
  } cases[] = {
      // An event longer than its block: the block's triggers are lost, the file read on.
      {"an event longer than its block", FileWords([](uint32_t b) {
         std::vector<uint32_t> w = BlockWords(b);
         if (b == kDamaged) w[kHeaderWords] += 1000;
         return w;
       }),
       kDamaged, (kBlocks - 1) * kTriggers},
      {"a block without its magic word", FileWords([](uint32_t b) {
         std::vector<uint32_t> w = BlockWords(b);
         if (b == kDamaged) w[7] = 0x12345678;
         return w;
       }),
       kDamaged, before},
      {"a file cut inside a block", FileWords({}, 8 + BlockWords(kBlocks).size() * 9 / 2), kDamaged,
       before},
      // The last block's trigger bank counts three event types for four triggers.
      {"a last block that contradicts itself", FileWords([](uint32_t b) {
         return b == kBlocks ? BlockWords(b, kTriggers - 1) : BlockWords(b);
       }),
       kBlocks, (kBlocks - 1) * kTriggers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sample::ProgramResult result = Reconstruct(c.words);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_NE(result.status, 0) << result.output;
    const std::string where = std::string(kFileName) + ", block " + std::to_string(c.block);
    EXPECT_NE(result.output.find("Damaged raw data in " + where), std::string::npos)
        << result.output;
    // The hits of every trigger kept; the first trigger of a dropped block is an empty event.
    EXPECT_EQ(EventsAndBlockEnergies().second, c.events_kept * kChannels) << result.output;
  }
}

/// A track of a summary file: momentum (GeV/c), central dE/dx (GeV/cm), forward planes used.
struct Track {
  double p = 0, dedx = 0;
  int fdc_planes = 0;
};
/// A start-counter hit, a time-of-flight point, a shower or a beam photon: its time (ns) and
/// energy (GeV), with the paddle's sector for the start counter and for a beam photon its
/// tagger, 0 the microscope and 1 the hodoscope.
struct Timed {
  int sector = 0;
  double t = 0, E = 0;
};

/// Per event of a summary file: its distinct tracks, its forward showers' energies (GeV), its
/// barrel showers, time-of-flight points and start-counter hits.
struct Reconstructed {
  std::map<int, Track> tracks;  ///< by candidate
  std::vector<double> showers;
  std::vector<Timed> barrel_showers, tof_points, start_hits, beam_photons;
  std::vector<double> rf_times;  ///< ns
};

std::map<int, Reconstructed> ReadReconstructed(const std::string& path) {
  std::map<int, Reconstructed> events;
  const sample::StreamReading reading = sample::ReadSummaries(path, [&](zohm_r::ZOHM& record) {
    for (zohm_r::ReconstructedPhysicsEvent& event : record.getReconstructedPhysicsEvents()) {
      if (event.getEventNo() == 0) continue;  // the marker that opens the file
      Reconstructed& r = events[event.getEventNo()];
      for (zohm_r::ChargedTrack& track : event.getChargedTracks()) {
        zohm_r::TrackFit& fit = track.getTrackFit();
        Track t;
        t.p = std::hypot(fit.getPx(), fit.getPy(), fit.getPz());
        for (zohm_r::DEdxDC& loss : track.getDEdxDCs())
          t.dedx = loss.getDEdxCDC();
        t.fdc_planes = track.getHitlayers().getFDCplanes();
        r.tracks.emplace(track.getCandidateId(), t);
      }
      for (zohm_r::FcalShower& shower : event.getFcalShowers())
        r.showers.push_back(shower.getE());
      for (zohm_r::BcalShower& shower : event.getBcalShowers())
        r.barrel_showers.push_back({0, shower.getT(), shower.getE()});
      for (zohm_r::TofPoint& point : event.getTofPoints())
        r.tof_points.push_back({0, point.getT(), point.getDE()});
      for (zohm_r::StartHit& hit : event.getStartHits())
        r.start_hits.push_back({hit.getSector(), hit.getT(), hit.getDE()});
      for (zohm_r::TagmBeamPhoton& photon : event.getTagmBeamPhotons())
        r.beam_photons.push_back({0, photon.getT(), photon.getE()});
      for (zohm_r::TaghBeamPhoton& photon : event.getTaghBeamPhotons())
        r.beam_photons.push_back({1, photon.getT(), photon.getE()});
      for (zohm_r::RFtime& rf : event.getRFtimes())
        r.rf_times.push_back(rf.getTsync());
    }
  });
  EXPECT_EQ(reading.error, "") << path;
  return events;
}

/// Each of `raw` has a twin in `simulated` of the same sector, time and energy, to within
/// `dt` (ns) and `dE` (GeV), and no twin is taken twice.
void ExpectTwins(const char* what, const std::vector<Timed>& raw,
                 const std::vector<Timed>& simulated, double dt, double dE) {
  SCOPED_TRACE(what);
  EXPECT_EQ(raw.size(), simulated.size());
  std::vector<bool> taken(simulated.size(), false);
  for (const Timed& r : raw) {
    bool found = false;
    for (std::size_t i = 0; i < simulated.size() && !found; ++i) {
      const Timed& s = simulated[i];
      found = !taken[i] && r.sector == s.sector && std::fabs(r.t - s.t) <= dt &&
              std::fabs(r.E - s.E) <= dE;
      if (found) taken[i] = true;
    }
    EXPECT_TRUE(found) << "t " << r.t << " ns, E " << r.E << " GeV, sector " << r.sector;
  }
}

/// Histogram `name` of a hits plugin's file: entries and mean.
std::pair<double, double> EntriesAndMean(const fs::path& file_path, const char* name) {
  std::unique_ptr<TFile> file(TFile::Open(file_path.c_str()));
  const TH1* h = file && !file->IsZombie() ? file->Get<TH1>(name) : nullptr;
  if (h == nullptr) return {-1, 0};
  return {h->GetEntries(), h->GetMean()};
}

/// The reconstructions of a sample written both as simulated events and as raw data.
struct Twins {
  std::map<int, Reconstructed> raw, simulated;
};

/// Writes `events` events of `channel` both ways and reconstructs both files through
/// vexmoor_reco, each into the hits plugin's histograms (raw_hits.root, simulated_hits.root)
/// and a summary file.
Twins WriteAndReconstruct(const fs::path& folder, const char* channel, int events) {
  const std::string bin = VEXMOOR_BIN_DIR;
  const sample::ProgramResult written = sample::RunProgram(
      {bin + "/vexmoor_sample", "--seed", "11", "--events", std::to_string(events), "--channel",
       channel, "--noise", "0", "--raw", "sample.tarn", "sample.zohm"},
      folder.string(), kProgramSeconds);
  EXPECT_EQ(written.status, 0) << written.output;
  for (const char* input : {"sample.tarn", "sample.zohm"}) {
    const std::string stem = fs::path(input).extension() == ".tarn" ? "raw" : "simulated";
    const sample::ProgramResult result = sample::RunProgram(
        {bin + "/vexmoor_reco", "--plugin=hits", "--plugin=summary", "--nthreads=2",
         "-POUTPUT_FILENAME=" + stem + "_hits.root", "-Prest:FILENAME=" + stem + "_rest", input},
        folder.string(), kProgramSeconds);
    EXPECT_EQ(result.status, 0) << result.output;
  }
  return {ReadReconstructed((folder / "raw_rest.zohm").string()),
          ReadReconstructed((folder / "simulated_rest.zohm").string())};
}

/// The events of the summary file `summary` (in `folder`) whose omega combination the
/// analysis selected after its kinematic fit, with the fit's chi-square per degree of freedom.
std::map<unsigned, double> FittedEvents(const fs::path& folder, const std::string& summary) {
  const sample::ProgramResult result =
      sample::RunProgram({std::string(VEXMOOR_BIN_DIR) + "/vexmoor_reco", "--plugin=omega",
                          "--nthreads=2", "-POUTPUT_FILENAME=" + summary + ".root", summary},
                         folder.string(), kProgramSeconds);
  EXPECT_EQ(result.status, 0) << result.output;
  std::map<unsigned, double> fits;
  std::unique_ptr<TFile> file(TFile::Open((folder / "tree_omega.root").c_str()));
  TTree* tree = file && !file->IsZombie() ? file->Get<TTree>("omega_Tree") : nullptr;
  EXPECT_NE(tree, nullptr) << summary;
  if (tree == nullptr) return fits;
  UInt_t event = 0, ndf = 0;
  Float_t chi2 = 0;
  tree->SetBranchAddress("EventNumber", &event);
  tree->SetBranchAddress("NDF_KinFit", &ndf);
  tree->SetBranchAddress("ChiSq_KinFit", &chi2);
  for (Long64_t entry = 0; entry < tree->GetEntries(); ++entry) {
    tree->GetEntry(entry);
    if (ndf > 0) fits[event] = chi2 / ndf;
  }
  return fits;
}

/// Twins differ in momentum by less than this share of the simulated file's.
constexpr double kTwinMomentumTolerance = 0.01;

/// The twins of one event's tracks in two files: a raw track and the simulated one nearest to
/// it in momentum, the nearest pairs taken first and each track at most once, so that a track
/// found twice in one file pairs with the right twin however close in momentum the wrong one
/// lies. A pair further apart than the tolerance is no pair.
struct TwinTracks {
  std::vector<std::pair<Track, Track>> pairs;  ///< raw, simulated
  std::size_t raw_left = 0, simulated_left = 0;
};

TwinTracks PairTracks(const Reconstructed& raw, const Reconstructed& simulated) {
  struct Gap {
    double share;
    int raw, simulated;  ///< candidates
  };
  std::vector<Gap> gaps;
  for (const auto& [r, track] : raw.tracks) {
    for (const auto& [s, twin] : simulated.tracks) {
      const double share = std::fabs(track.p - twin.p) / twin.p;
      if (share < kTwinMomentumTolerance) gaps.push_back({share, r, s});
    }
  }
  std::stable_sort(gaps.begin(), gaps.end(),
                   [](const Gap& a, const Gap& b) { return a.share < b.share; });
  TwinTracks twins;
  std::set<int> raw_taken, simulated_taken;
  for (const Gap& gap : gaps) {
    if (raw_taken.count(gap.raw) || simulated_taken.count(gap.simulated)) continue;
    raw_taken.insert(gap.raw);
    simulated_taken.insert(gap.simulated);
    twins.pairs.emplace_back(raw.tracks.at(gap.raw), simulated.tracks.at(gap.simulated));
  }
  twins.raw_left = raw.tracks.size() - raw_taken.size();
  twins.simulated_left = simulated.tracks.size() - simulated_taken.size();
  return twins;
}

/// Whether every track of either file has its twin in the other, on the same forward planes.
bool SameTracks(const Reconstructed& raw, const Reconstructed& simulated) {
  const TwinTracks twins = PairTracks(raw, simulated);
  return twins.raw_left == 0 && twins.simulated_left == 0 &&
         std::all_of(twins.pairs.begin(), twins.pairs.end(), [](const auto& pair) {
           return pair.first.fdc_planes == pair.second.fdc_planes;
         });
}

/// Event `number` of `events`; events with nothing reconstructed are not written.
const Reconstructed& EventOf(const std::map<int, Reconstructed>& events, int number) {
  static const Reconstructed nothing;
  const auto found = events.find(number);
  return found == events.end() ? nothing : found->second;
}

TEST_F(RawPrograms, ASampleWrittenAsRawDataGivesTheHitsShowersAndTracksOfItsSimulation) {
  constexpr int kEvents = 30;
  constexpr int kStrawsOfATrack = 10;  // a particle that crossed this many straws makes a track
  // The straws' window opens 100 ns before time zero (the run's base time); a pulse is read
  // from half a 0.8 ns count after that on.
  constexpr double kStrawWindowStart = -100 + 0.4, kStrawHistogramEnd = 1000;  // ns
  constexpr double kRfPeriod = 4.008016;  // ns, the run's bunch period
  const Twins twins = WriteAndReconstruct(folder_, "omega", kEvents);
  if (HasFailure()) return;

  // From the simulation: the events whose charged particles crossed the central chamber, the
  // straw times that the readout holds (each straw's first pulse, within the histogram's
  // range), and the forward chambers' hits that it holds: every wire hit, and a pulse a struck
  // strip, which sums the avalanches of the tracks that share it. A paddle or bar end struck
  // twice holds one pulse of both, and a strip struck twice makes the layer's points another
  // reconstruction's: those events' counters and layers are not compared.
  std::set<int> charged_in_chamber, counters_struck_twice;
  std::map<int, unsigned> layers_sharing_a_strip;  ///< bit layer - 1, by event
  double straw_hits = 0, straw_time_sum = 0, forward_hits = 0;
  sample::ReadSimulatedEvents((folder_ / "sample.zohm").string(), [&](zohm_s::ZOHM& record) {
    const int number = record.getPhysicsEvents().front().getEventNo();
    for (zohm_s::FdcChamber& chamber : record.getFdcChambers()) {
      const int layer = 3 * (chamber.getModule() - 1) + chamber.getLayer();
      for (zohm_s::FdcCathodeStrip& strip : chamber.getFdcCathodeStrips()) {
        if (strip.getFdcCathodeHits().size() > 1)
          layers_sharing_a_strip[number] |= 1u << (layer - 1);
      }
    }
    for (zohm_s::FtofCounter& counter : record.getFtofCounters()) {
      int ends[2] = {0, 0};
      for (zohm_s::FtofHit& hit : counter.getFtofHits())
        ++ends[hit.getEnd() == 0 ? 0 : 1];
      if (ends[0] > 1 || ends[1] > 1) counters_struck_twice.insert(number);
    }
    for (zohm_s::StcPaddle& paddle : record.getStcPaddles()) {
      if (paddle.getStcHits().size() > 1) counters_struck_twice.insert(number);
    }
    std::map<int, int> straws_of_track;
    for (zohm_s::CdcStrawTruthHit& hit : record.getCdcStrawTruthHits())
      ++straws_of_track[hit.getItrack()];
    for (const auto& [track, straws] : straws_of_track) {
      if (track > 0 && straws >= kStrawsOfATrack) charged_in_chamber.insert(number);
    }
    for (zohm_s::CdcStraw& straw : record.getCdcStraws()) {
      double first = 1e30;
      for (zohm_s::CdcStrawHit& hit : straw.getCdcStrawHits())
        first = std::min<double>(first, hit.getT());
      if (first >= kStrawWindowStart && first < kStrawHistogramEnd) {
        ++straw_hits;
        straw_time_sum += first;
      }
    }
    forward_hits += static_cast<double>(record.getFdcAnodeHits().size());
    for (zohm_s::FdcCathodeStrip& strip : record.getFdcCathodeStrips())
      forward_hits += strip.getFdcCathodeHits().size() > 0 ? 1 : 0;
  });
  ASSERT_GT(charged_in_chamber.size(), kEvents / 2u);

  // The straws and blocks come back with the simulation's times and energies: the straw times
  // to within their 0.8 ns count, the block energies to within their 0.2 MeV count.
  const auto raw_times = EntriesAndMean(folder_ / "raw_hits.root", "hits/cdc_t");
  EXPECT_EQ(raw_times.first, straw_hits);
  EXPECT_NEAR(raw_times.second, straw_time_sum / straw_hits, 0.05);
  const auto raw_blocks = EntriesAndMean(folder_ / "raw_hits.root", "hits/fcal_E");
  const auto simulated_blocks = EntriesAndMean(folder_ / "simulated_hits.root", "hits/fcal_E");
  EXPECT_EQ(raw_blocks.first, simulated_blocks.first);
  EXPECT_NEAR(raw_blocks.second, simulated_blocks.second, 1e-4);
  const auto raw_forward = EntriesAndMean(folder_ / "raw_hits.root", "hits/fdc");
  EXPECT_NEAR(raw_forward.first * raw_forward.second, forward_hits, 1e-6);

  long showers = 0, barrel_showers = 0, tof_points = 0, start_hits = 0, forward_tracks = 0;
  long forward_tracks_from_other_points = 0;
  long rf_times = 0;
  long beam_photons[2] = {0, 0};  ///< from the microscope, the hodoscope
  std::vector<double> dedx_ratios;
  for (int number = 1; number <= kEvents; ++number) {
    SCOPED_TRACE("event " + std::to_string(number));
    const Reconstructed& event = EventOf(twins.raw, number);
    const Reconstructed& twin_event = EventOf(twins.simulated, number);
    showers += static_cast<long>(event.showers.size());
    barrel_showers += static_cast<long>(event.barrel_showers.size());
    tof_points += static_cast<long>(event.tof_points.size());
    start_hits += static_cast<long>(event.start_hits.size());
    EXPECT_EQ(event.showers.size(), twin_event.showers.size());
    // The start counter's times to within its TDC's 58 ps count, its energies to within half
    // a 0.1 MeV count; the bar ends' times likewise, their energies to within their counts;
    // the barrel's pulses are the simulation's own counts.
    if (!counters_struck_twice.count(number)) {
      ExpectTwins("start counter", event.start_hits, twin_event.start_hits, 0.05, 0.6e-4);
      ExpectTwins("time of flight", event.tof_points, twin_event.tof_points, 0.05, 1e-5);
    }
    ExpectTwins("barrel showers", event.barrel_showers, twin_event.barrel_showers, 1e-3, 1e-4);
    // A beam photon has its channel's energy and its TDC's time, to within the F1 TDC's 58 ps
    // count.
    ExpectTwins("beam photons", event.beam_photons, twin_event.beam_photons, 0.05, 1e-5);
    for (const Timed& photon : event.beam_photons)
      ++beam_photons[photon.sector];
    // The RF time of the raw file is the bunch's, whole periods later, to within the CAEN
    // TDC's 23 ps count.
    ASSERT_EQ(event.rf_times.size(), twin_event.rf_times.size());
    rf_times += static_cast<long>(event.rf_times.size());
    for (std::size_t i = 0; i < event.rf_times.size(); ++i) {
      const double periods = (event.rf_times[i] - twin_event.rf_times[i]) / kRfPeriod;
      EXPECT_NEAR(periods, std::round(periods), 0.02 / kRfPeriod);
    }
    if (charged_in_chamber.count(number)) {
      EXPECT_GE(event.tracks.size(), 1u);
    }
    // A track of both files is one of the same momentum, its twin the nearest (see PairTracks);
    // its central dE/dx comes from the straw charges, its forward planes from the wires and
    // strips. Outside the layers where a strip was shared, one layer may differ: the strips'
    // heights come back in whole ADC counts, so the two strips at the top of an avalanche
    // centred between them can read the same height, and the centroid fit, which asks for a
    // strip higher than both neighbours, finds no peak in that plane and the layer no point.
    // Where the twins differ in a layer whose strip was shared, their wire-based fits began from
    // other points, and the time-based fit's one search for hits along each may find other hits at
    // the edge of its window in later layers: such twins need only agree in momentum.
    for (const auto& [track, twin] : PairTracks(event, twin_event).pairs) {
      if (twin.dedx > 0) dedx_ratios.push_back(track.dedx / twin.dedx);
      forward_tracks += twin.fdc_planes != 0;
      const auto differ = static_cast<unsigned>(track.fdc_planes ^ twin.fdc_planes);
      if (differ & layers_sharing_a_strip[number]) {
        ++forward_tracks_from_other_points;
        continue;
      }
      EXPECT_LE(__builtin_popcount(differ), 1) << "p " << twin.p << " GeV/c";
    }
  }
  // The charges agree to within their 40-unit counts; a track whose fit took other straws (a
  // pulse before the window) may differ more.
  ASSERT_GE(dedx_ratios.size(), static_cast<size_t>(kEvents / 2));
  std::sort(dedx_ratios.begin(), dedx_ratios.end());
  EXPECT_NEAR(dedx_ratios[dedx_ratios.size() / 2], 1.0, 0.01);
  const auto close = std::count_if(dedx_ratios.begin(), dedx_ratios.end(),
                                   [](double r) { return std::fabs(r - 1.0) < 0.02; });
  EXPECT_GT(static_cast<double>(close), 0.75 * static_cast<double>(dedx_ratios.size()));
  EXPECT_GT(showers, 0);
  EXPECT_GT(barrel_showers, 0);
  EXPECT_GT(tof_points, 0);
  EXPECT_GT(start_hits, 0);
  EXPECT_GT(forward_tracks, 0);
  EXPECT_LE(2 * forward_tracks_from_other_points, forward_tracks);  // most compare by plane
  EXPECT_GT(rf_times, kEvents / 2);
  EXPECT_GT(beam_photons[0], 0);
  EXPECT_GT(beam_photons[1], 0);

  // The analysis of both summary files: each event whose omega combination the simulated
  // file's kinematic fit selects, and whose twins made the same tracks, is fitted and selected
  // from the raw file too. Twins whose forward track took other strips or lost a plane (see
  // above) are not compared: a forward pion fitted without one of its planes moves the fit's
  // pulls even where its momentum stays within 1%.
  const std::map<unsigned, double> raw_fits = FittedEvents(folder_, "raw_rest.zohm");
  const std::map<unsigned, double> simulated_fits = FittedEvents(folder_, "simulated_rest.zohm");
  ASSERT_GT(simulated_fits.size(), 0u);
  size_t compared = 0;
  for (const auto& [number, chi2] : simulated_fits) {
    const int event = static_cast<int>(number);
    if (!SameTracks(EventOf(twins.raw, event), EventOf(twins.simulated, event))) continue;
    ++compared;
    EXPECT_EQ(raw_fits.count(number), 1u) << "event " << number << ", chi2/ndf " << chi2;
  }
  // Over 120 such events about two in five of the selected ones have twins of the same tracks.
  EXPECT_GE(3 * compared, simulated_fits.size());
}

TEST_F(RawPrograms, ASingleTrackWrittenAsRawDataKeepsItsForwardPlanes) {
  // One single pion in twenty to thirty leaves a track with forward planes.
  constexpr int kEvents = 300;
  const Twins twins = WriteAndReconstruct(folder_, "pi+", kEvents);
  if (HasFailure()) return;
  long forward_tracks = 0;
  for (int number = 1; number <= kEvents; ++number) {
    SCOPED_TRACE("event " + std::to_string(number));
    const Reconstructed& event = EventOf(twins.raw, number);
    for (const auto& [candidate, twin] : EventOf(twins.simulated, number).tracks) {
      if (twin.fdc_planes == 0) continue;
      ++forward_tracks;
      // One layer may differ, as in the sample above, where the strips' heights come back in
      // whole ADC counts.
      const auto same = std::find_if(event.tracks.begin(), event.tracks.end(), [&](const auto& t) {
        const auto differ = static_cast<unsigned>(t.second.fdc_planes ^ twin.fdc_planes);
        return std::fabs(t.second.p - twin.p) < kTwinMomentumTolerance * twin.p &&
               __builtin_popcount(differ) <= 1;
      });
      EXPECT_NE(same, event.tracks.end())
          << "p " << twin.p << " GeV/c, planes " << std::hex << twin.fdc_planes;
    }
  }
  EXPECT_GT(forward_tracks, kEvents / 60);
}

}  // namespace
