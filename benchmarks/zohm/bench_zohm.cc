// Throughput of the ZOHM streams on hit-rich simulated-event records.
//
//   zohm.read_mb_per_s    uncompressed stream bytes read into records per second
//   zohm.write_mb_per_s   uncompressed stream bytes written from records per second
//   zohm.bzip2_read_ratio time to read a bzip2 stream over the time the bare library
//                         takes to decompress the same bytes

#include <bzlib.h>
#include <ZOHM/zohm_s.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <streambuf>
#include <vector>

namespace {

constexpr int kRecords = 40;
constexpr int kRepeats = 5;

/// Hit times, charges and energies as a detector gives them: no two alike.
class Measurements {
 public:
  float Time() { return std::uniform_real_distribution<float>(-50.0f, 400.0f)(m_engine); }
  float Charge() { return std::exponential_distribution<float>(2.0f)(m_engine); }

 private:
  std::mt19937 m_engine{20261228};
};

/// Gives every element of `view` an energy (or charge) and a time.
template <class View>
void Measure(View view, Measurements& m) {
  for (auto hit = view.begin(); hit != view.end(); ++hit) {
    hit->setE(m.Charge());
    hit->setT(m.Time());
  }
}

/// A record of one event with some 25 000 hits over the chambers and calorimeters.
void FillHitRichEvent(zohm_s::ZOHM& record, int event_no, Measurements& m) {
  zohm_s::PhysicsEvent& event = record.addPhysicsEvents(1, -1).front();
  event.setEventNo(event_no);
  event.setRunNo(9000);
  zohm_s::HitView& view = event.addHitViews(1, -1).front();
  zohm_s::CentralDC& cdc = view.addCentralDCs(1, -1).front();
  for (int s = 0; s < 1500; ++s) {
    zohm_s::CdcStraw& straw = cdc.addCdcStraws(1, -1).front();
    straw.setRing(s / 100);
    straw.setStraw(s % 100);
    zohm_s::CdcStrawHitList hits = straw.addCdcStrawHits(6, -1);
    for (auto h = hits.begin(); h != hits.end(); ++h) {
      h->setQ(m.Charge());
      h->setT(m.Time());
    }
    zohm_s::CdcStrawTruthHitList truth = straw.addCdcStrawTruthHits(2, -1);
    for (auto h = truth.begin(); h != truth.end(); ++h) {
      h->setD(m.Charge());
      h->setItrack(s % 7);
      h->setPtype(8);
      h->setQ(m.Charge());
      h->setT(m.Time());
    }
  }
  zohm_s::ForwardEMcal& fcal = view.addForwardEMcals(1, -1).front();
  for (int b = 0; b < 1000; ++b) {
    zohm_s::FcalBlock& block = fcal.addFcalBlocks(1, -1).front();
    block.setRow(b / 59);
    block.setColumn(b % 59);
    Measure(block.addFcalHits(5, -1), m);
    Measure(block.addFcalTruthHits(2, -1), m);
  }
  zohm_s::BarrelEMcal& bcal = view.addBarrelEMcals(1, -1).front();
  for (int c = 0; c < 500; ++c) {
    zohm_s::BcalCell& cell = bcal.addBcalCells(1, -1).front();
    cell.setModule(c % 48);
    cell.setLayer(c % 4);
    cell.setSector(c % 4);
    Measure(cell.addBcalSiPMUpHits(3, -1), m);
    Measure(cell.addBcalSiPMDownHits(3, -1), m);
    zohm_s::BcalTDCHitList tdc = cell.addBcalTDCHits(2, -1);
    for (auto h = tdc.begin(); h != tdc.end(); ++h) {
      h->setEnd(c % 2);
      h->setT(m.Time());
    }
  }
}

/// A stream buffer over bytes in memory, so that the figures time the stream
/// classes and not the copies of a string stream.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(const std::string& bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
  explicit MemoryBuffer(std::string& room) { setp(&room[0], &room[0] + room.size()); }
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BestSeconds(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRepeats; ++i)
    best = std::min(best, Seconds(work));
  return best;
}

std::string WriteStream(const std::vector<zohm_s::ZOHM*>& records, int compression) {
  std::ostringstream out;
  {
    zohm_s::ostream stream(out);
    if (compression) stream.setCompression(compression);
    for (zohm_s::ZOHM* record : records)
      stream << *record;
  }
  return out.str();
}

int ReadStream(const std::string& bytes) {
  MemoryBuffer buffer(bytes);
  std::istream in(&buffer);
  zohm_s::istream stream(in);
  int events = 0;
  while (in.good()) {
    zohm_s::ZOHM record;
    stream >> record;
    events += record.getPhysicsEvents().size();
  }
  return events;
}

}  // namespace

int main() {
  std::vector<zohm_s::ZOHM*> records;
  Measurements measurements;
  for (int i = 0; i < kRecords; ++i) {
    records.push_back(new zohm_s::ZOHM);
    FillHitRichEvent(*records.back(), i, measurements);
  }
  const std::string plain = WriteStream(records, 0);
  const double megabytes = static_cast<double>(plain.size()) / 1e6;

  std::string room(plain.size(), '\0');
  const double write_s = BestSeconds([&] {
    MemoryBuffer buffer(room);
    std::ostream out(&buffer);
    zohm_s::ostream stream(out);
    for (zohm_s::ZOHM* record : records)
      stream << *record;
  });
  const double read_s = BestSeconds([&] { ReadStream(plain); });

  const std::string compressed = WriteStream(records, zohm_s::k_bz2_compression);
  const std::size_t bzip2_start = zohm_s::ZOHM::DocumentString().size() + 16;
  std::vector<char> decompressed(plain.size() + 1000);
  auto bare = [&] {
    unsigned int size = static_cast<unsigned int>(decompressed.size());
    BZ2_bzBuffToBuffDecompress(decompressed.data(), &size,
                               const_cast<char*>(compressed.data() + bzip2_start),
                               static_cast<unsigned int>(compressed.size() - bzip2_start), 0, 0);
  };
  // Taken in turns, so that both see the same load of the machine.
  double ours_s = 1e30, bare_s = 1e30;
  for (int i = 0; i < kRepeats; ++i) {
    ours_s = std::min(ours_s, Seconds([&] { ReadStream(compressed); }));
    bare_s = std::min(bare_s, Seconds(bare));
  }
  for (zohm_s::ZOHM* record : records)
    delete record;

  std::printf("zohm.read_mb_per_s\t%.1f\n", megabytes / read_s);
  std::printf("zohm.write_mb_per_s\t%.1f\n", megabytes / write_s);
  std::printf("zohm.bzip2_read_ratio\t%.3f\n", ours_s / bare_s);
  return 0;
}
