#ifndef DAQ_DWORDCURSOR_H
#define DAQ_DWORDCURSOR_H

#include <cstddef>
#include <cstdint>

/// A read position in the words of one module bank that never leaves the bank.
///
/// The decoders of the hall's modules walk their words with it: a word with
/// bit 31 set defines a data type, and words with bit 31 clear continue the
/// record of the last such word. Every read is checked against the bank's
/// end, so a record cut short by the end of the bank simply ends there.
/// The cursor moves the caller's own pointer, which the bank walk reads back.
///
/// Convention of the decoders: a record's reader leaves the cursor on the last
/// word of its record; the word loop then steps to the next word.
class DWordCursor {
 public:
  static constexpr uint32_t kTypeDefiningBit = 0x80000000u;
  /// Filler words between blocks: top five bits set.
  static constexpr uint32_t kFillerMask = 0xF8000000u;
  /// Block trailer of the hall's modules: top five bits 10001.
  static constexpr uint32_t kTrailerMask = 0xF8000000u;
  static constexpr uint32_t kTrailerPattern = 0x88000000u;

  DWordCursor(const uint32_t*& position, const uint32_t* end) : pos_(position), end_(end) {
    if (pos_ > end_) pos_ = end_;
  }

  bool AtEnd() const { return pos_ >= end_; }
  /// The current word. Precondition: not at the end.
  uint32_t Word() const { return *pos_; }
  const uint32_t* Position() const { return pos_; }
  const uint32_t* End() const { return end_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - pos_); }

  /// One word on; stays at the end once there.
  void Advance() {
    if (pos_ < end_) ++pos_;
  }
  void MoveToEnd() { pos_ = end_; }

  /// True when the word after the current one exists and continues its record.
  bool NextIsContinuation() const { return pos_ + 1 < end_ && (pos_[1] & kTypeDefiningBit) == 0; }
  /// True when the word after the current one exists and defines a type.
  bool NextIsTypeDefining() const { return pos_ + 1 < end_ && (pos_[1] & kTypeDefiningBit) != 0; }
  /// Moves to the next word when it continues the current record and gives it in `word`.
  bool TakeContinuation(uint32_t& word) {
    if (!NextIsContinuation()) return false;
    word = *++pos_;
    return true;
  }

  static bool IsTypeDefining(uint32_t w) { return (w & kTypeDefiningBit) != 0; }
  static bool IsTrailer(uint32_t w) { return (w & kTrailerMask) == kTrailerPattern; }
  static bool IsFiller(uint32_t w) { return (w & kFillerMask) == kFillerMask; }

  /// Past the next block trailer (or to the end) and every filler word after it.
  void SkipPastTrailerAndFillers() {
    while (pos_ < end_ && !IsTrailer(*pos_))
      ++pos_;
    Advance();
    SkipFillers();
  }
  void SkipFillers() {
    while (pos_ < end_ && IsFiller(*pos_))
      ++pos_;
  }

 private:
  const uint32_t*& pos_;
  const uint32_t* end_;
};

#endif
