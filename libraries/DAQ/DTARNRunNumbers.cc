#include <DAQ/DTARNRunNumbers.h>
#include <TARN/tarnDOMTree.h>

#include <algorithm>
#include <ostream>

namespace {

/// Words of an event scanned for the trigger bank.
constexpr uint32_t kScanWords = 256;
/// The 64-bit segment with zero padding that leads a trigger bank, as bits 23-16 of its header.
constexpr uint32_t kSegmentTypeMask = 0x00FF0000;
constexpr uint32_t kUInt64Segment = 0x000A0000;

bool IsRunWordTag(uint32_t tag) {
  return tag == 0xFF22 || tag == 0xFF23 || tag == 0xFF26 || tag == 0xFF27;
}
bool HasTimestamps(uint32_t tag) {
  return tag == 0xFF23 || tag == 0xFF27;
}
bool IsTagWithoutRunWord(uint32_t tag) {
  switch (tag) {
    case 0xFF10:
    case 0xFF11:
    case 0xFF20:
    case 0xFF21:
    case 0xFF24:
    case 0xFF25:
    case 0xFF30:
      return true;
  }
  return false;
}

}  // namespace

int32_t DTARNRunNumbers::FindRunNumber(const uint32_t* iptr) const {
  if (VERBOSE > 1) tarnout << " .. Searching for run number ..." << std::endl;
  if (USER_RUN_NUMBER != 0) {
    if (VERBOSE > 1) {
      tarnout << "  returning user-spplied run number: " << USER_RUN_NUMBER << std::endl;
    }
    return static_cast<int32_t>(USER_RUN_NUMBER);
  }
  const uint32_t L = iptr[0];  // the event holds words 0 to L
  if (L < 2) return filename_run_number;
  bool has_timestamps = false;
  const uint32_t last = std::min(L - 1, kScanWords);
  for (uint32_t i = 1; i <= last; ++i) {
    const uint32_t tag = iptr[i] >> 16;
    if (IsTagWithoutRunWord(tag)) {
      if (VERBOSE > 2) {
        tarnout << " ... Trigger bank tag (0x" << std::hex << tag << std::dec
                << ") does not contain run number" << std::endl;
      }
      return filename_run_number;
    }
    if (!IsRunWordTag(tag)) continue;
    if (HasTimestamps(tag)) has_timestamps = true;
    if (VERBOSE > 2) {
      tarnout << " ... Trigger bank tag (0x" << std::hex << tag << std::dec
              << ") does contain run number" << std::endl;
    }
    if ((iptr[i + 1] & kSegmentTypeMask) != kUInt64Segment) continue;  // i + 1 <= L
    // The event's own header, two words before the trigger bank's, gives M.
    if (i < 2) return filename_run_number;
    const uint32_t M = iptr[i - 2] & 0xFF;
    if (VERBOSE > 2) {
      tarnout << " ... Trigger bank " << (has_timestamps ? "does" : "doesn't")
              << " have timestamps. Nevents in block M=" << M << std::endl;
    }
    const uint64_t run_index = static_cast<uint64_t>(i) + 5 + (has_timestamps ? 2ull * M : 0);
    if (run_index > L) return filename_run_number;  // an event too short for its run word
    if (VERBOSE > 3) {
      const uint64_t event_num = iptr[i + 2] | static_cast<uint64_t>(iptr[i + 3]) << 32;
      tarnout << " .... Event num: " << event_num << std::endl;
    }
    const int32_t run = static_cast<int32_t>(iptr[run_index]);
    if (VERBOSE > 1) tarnout << " .. Found run number: " << run << std::endl;
    return run;
  }
  return filename_run_number;
}

uint64_t DTARNRunNumbers::FindEventNumber(const uint32_t* iptr, int32_t Nevents_read) const {
  constexpr uint32_t kSegmentedTriggerBank = 0xFF202000;
  if (iptr[0] > 5 && (iptr[3] & kSegmentedTriggerBank) == kSegmentedTriggerBank) {
    return iptr[5] | static_cast<uint64_t>(iptr[6]) << 32;
  }
  return static_cast<uint64_t>(Nevents_read) + 1;
}

int32_t DTARNRunNumbers::GetRunNumber(const tarn::tarnDOMTree* evt) {
  if (USER_RUN_NUMBER != 0) return static_cast<int32_t>(USER_RUN_NUMBER);
  if (evt == nullptr) return last_run_number();
  const tarn::tarnDOMNodeListP longs = evt->getNodeList(tarn::typeIs<uint64_t>());
  for (const tarn::tarnDOMNode* node : *longs) {
    const tarn::tarnDOMNode* parent = node->getParent();
    const std::vector<uint64_t>* values = node->getVector<uint64_t>();
    if (!parent || !IsRunWordTag(parent->tag) || node->contentType != tarn::kTypeUInt64 ||
        !values || values->empty()) {
      continue;
    }
    const int32_t run = static_cast<int32_t>(values->back() >> 32);
    std::lock_guard<std::mutex> lock(last_run_number_mutex_);
    last_run_number_ = run;
    return run;
  }
  return last_run_number();
}

int32_t DTARNRunNumbers::last_run_number() const {
  std::lock_guard<std::mutex> lock(last_run_number_mutex_);
  return last_run_number_;
}
