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
#include <sstream>
#include <vector>

namespace {

constexpr int kRecords = 40;
constexpr int kRepeats = 5;

/// A record of one event with some 25 000 hits over the chambers and calorimeters.
void FillHitRichEvent(zohm_s::ZOHM& record, int event_no) {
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
    for (auto h = hits.begin(); h != hits.end(); ++h)
      h->setQ(0.5f * s);
    straw.addCdcStrawTruthHits(2, -1);
  }
  zohm_s::ForwardEMcal& fcal = view.addForwardEMcals(1, -1).front();
  for (int b = 0; b < 1000; ++b) {
    zohm_s::FcalBlock& block = fcal.addFcalBlocks(1, -1).front();
    block.setRow(b / 59);
    block.setColumn(b % 59);
    block.addFcalHits(5, -1);
    block.addFcalTruthHits(2, -1);
  }
  zohm_s::BarrelEMcal& bcal = view.addBarrelEMcals(1, -1).front();
  for (int c = 0; c < 500; ++c) {
    zohm_s::BcalCell& cell = bcal.addBcalCells(1, -1).front();
    cell.setModule(c % 48);
    cell.addBcalSiPMUpHits(3, -1);
    cell.addBcalSiPMDownHits(3, -1);
    cell.addBcalTDCHits(2, -1);
  }
}

double BestSeconds(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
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
  std::istringstream in(bytes);
  zohm_s::istream stream(in);
  int hits = 0;
  while (in.good()) {
    zohm_s::ZOHM record;
    stream >> record;
    hits += record.getCdcStrawHits().size();
  }
  return hits;
}

}  // namespace

int main() {
  std::vector<zohm_s::ZOHM*> records;
  for (int i = 0; i < kRecords; ++i) {
    records.push_back(new zohm_s::ZOHM);
    FillHitRichEvent(*records.back(), i);
  }
  const std::string plain = WriteStream(records, 0);
  const double megabytes = static_cast<double>(plain.size()) / 1e6;

  const double write_s = BestSeconds([&] { WriteStream(records, 0); });
  const double read_s = BestSeconds([&] { ReadStream(plain); });

  const std::string compressed = WriteStream(records, zohm_s::k_bz2_compression);
  const std::size_t bzip2_start = zohm_s::ZOHM::DocumentString().size() + 16;
  std::vector<char> decompressed(plain.size() + 1000);
  const double ours_s = BestSeconds([&] { ReadStream(compressed); });
  const double bare_s = BestSeconds([&] {
    unsigned int size = static_cast<unsigned int>(decompressed.size());
    BZ2_bzBuffToBuffDecompress(decompressed.data(), &size,
                               const_cast<char*>(compressed.data() + bzip2_start),
                               static_cast<unsigned int>(compressed.size() - bzip2_start), 0, 0);
  });
  for (zohm_s::ZOHM* record : records)
    delete record;

  std::printf("zohm.read_mb_per_s\t%.1f\n", megabytes / read_s);
  std::printf("zohm.write_mb_per_s\t%.1f\n", megabytes / write_s);
  std::printf("zohm.bzip2_read_ratio\t%.3f\n", ours_s / bare_s);
  return 0;
}
