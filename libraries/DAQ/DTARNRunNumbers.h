#ifndef DAQ_DTARNRUNNUMBERS_H
#define DAQ_DTARNRUNNUMBERS_H

#include <cstdint>
#include <iosfwd>
#include <mutex>

namespace tarn {
class tarnDOMTree;
}

/// Run and event numbers of raw events, read from the run word of their built
/// trigger bank. A run number set by the user ("TARN:RUN_NUMBER", not 0) wins;
/// without a run word the number from the file name (or the last one found)
/// stands. Every look-up stays within the event's words.
class DTARNRunNumbers {
 public:
  DTARNRunNumbers(uint32_t user_run_number, int32_t filename_run_number, int32_t verbose,
                  std::ostream& tarnout)
      : USER_RUN_NUMBER(user_run_number),
        filename_run_number(filename_run_number),
        VERBOSE(verbose),
        tarnout(tarnout) {}

  /// From an event's raw words (word 0 its length): scans the first 256 words
  /// for the built trigger bank's header.
  int32_t FindRunNumber(const uint32_t* iptr) const;
  /// The first trigger's number from a built trigger bank of 64-bit segments,
  /// else `Nevents_read` + 1.
  uint64_t FindEventNumber(const uint32_t* iptr, int32_t Nevents_read) const;
  /// From a bank tree: the run word of the trigger bank, remembered as the
  /// last run number; without one (or without a tree) the last run number.
  int32_t GetRunNumber(const tarn::tarnDOMTree* evt);
  int32_t last_run_number() const;

 private:
  const uint32_t USER_RUN_NUMBER;
  const int32_t filename_run_number;
  const int32_t VERBOSE;
  std::ostream& tarnout;
  mutable std::mutex last_run_number_mutex_;  // trees are parsed on several threads
  int32_t last_run_number_ = 0;
};

#endif
