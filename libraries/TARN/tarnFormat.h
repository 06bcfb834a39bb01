#ifndef TARN_TARNFORMAT_H
#define TARN_TARNFORMAT_H

#include <cstdint>

/// The word layout of raw-format files: block headers, banks, segments and tag
/// segments, and what each content type holds. docs/tarn.md describes the
/// format; everything that reads or converts structures takes its layout from here.
namespace tarn {

/// Block header: eight words, the magic word last.
constexpr uint32_t kBlockHeaderWords = 8;
constexpr uint32_t kBlockLengthWord = 0;
constexpr uint32_t kBlockNumberWord = 1;
constexpr uint32_t kBlockHeaderLengthWord = 2;
constexpr uint32_t kBlockEventCountWord = 3;
constexpr uint32_t kBlockVersionWord = 5;
constexpr uint32_t kBlockMagicWord = 7;
constexpr uint32_t kMagic = 0xb5e30100;
/// The magic word of a file written in the opposite byte order, as read on this host.
constexpr uint32_t kMagicSwapped = 0x0001e3b5;

constexpr uint32_t ByteReversed32(uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0x0000ff00u) | ((w << 8) & 0x00ff0000u) | (w << 24);
}
constexpr uint16_t ByteReversed16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}
constexpr uint64_t ByteReversed64(uint64_t v) {
  return (static_cast<uint64_t>(ByteReversed32(static_cast<uint32_t>(v))) << 32) |
         ByteReversed32(static_cast<uint32_t>(v >> 32));
}

/// The three kinds of structure. A bank has two header words, the others one.
enum class Structure { kBank, kSegment, kTagSegment };

/// Bank: word 0 = number of words that follow it; word 1 = tag (bits 31-16),
/// content type (bits 15-8, the whole byte), num (bits 7-0). Banks carry no padding.
struct BankHeader {
  uint32_t length;  ///< words after the length word
  uint16_t tag;
  uint8_t type;
  uint8_t num;
};
constexpr BankHeader DecodeBank(uint32_t length_word, uint32_t second_word) {
  return {length_word, static_cast<uint16_t>(second_word >> 16),
          static_cast<uint8_t>((second_word >> 8) & 0xff),
          static_cast<uint8_t>(second_word & 0xff)};
}

/// Segment: tag (bits 31-24), padding bytes (bits 23-22), content type (bits
/// 21-16), length (bits 15-0, words after the header word).
/// Tag segment: tag (bits 31-20), content type (bits 19-16), length (bits 15-0); no padding.
struct SegmentHeader {
  uint32_t length;  ///< words after the header word
  uint16_t tag;
  uint8_t type;
  uint8_t padding;  ///< unused bytes at the end of 8- and 16-bit data
};
constexpr SegmentHeader DecodeSegment(uint32_t w) {
  return {w & 0xffff, static_cast<uint16_t>(w >> 24), static_cast<uint8_t>((w >> 16) & 0x3f),
          static_cast<uint8_t>((w >> 22) & 0x3)};
}
constexpr SegmentHeader DecodeTagSegment(uint32_t w) {
  return {w & 0xffff, static_cast<uint16_t>(w >> 20), static_cast<uint8_t>((w >> 16) & 0xf), 0};
}

/// What a content type holds, and so how a change of byte order treats its words.
enum class Content {
  kOpaque32,     ///< 0x0 (unknown 32-bit), 0x6, 0x7 (8-bit characters): words kept as they lie
  kWords32,      ///< 0x1, 0x2, 0xB: 32-bit values
  kHalves16,     ///< 0x4, 0x5: 16-bit values, two a word in memory order
  kPairs64,      ///< 0x8, 0x9, 0xA: 64-bit values, two words each
  kTagSegments,  ///< 0xC: container of tag segments
  kSegments,     ///< 0xD, 0x20: container of segments
  kBanks,        ///< 0xE, 0x10: container of banks
  kRefused       ///< 0x3, 0xF, 0x11 to 0x1F, above 0x20
};

constexpr Content ContentOf(uint32_t type) {
  switch (type) {
    case 0x0:
    case 0x6:
    case 0x7:
      return Content::kOpaque32;
    case 0x1:
    case 0x2:
    case 0xB:
      return Content::kWords32;
    case 0x4:
    case 0x5:
      return Content::kHalves16;
    case 0x8:
    case 0x9:
    case 0xA:
      return Content::kPairs64;
    case 0xC:
      return Content::kTagSegments;
    case 0xD:
    case 0x20:
      return Content::kSegments;
    case 0xE:
    case 0x10:
      return Content::kBanks;
    default:
      return Content::kRefused;
  }
}

constexpr bool IsContainer(Content c) {
  return c == Content::kTagSegments || c == Content::kSegments || c == Content::kBanks;
}

/// The structure kind that a container holds.
constexpr Structure ChildStructure(Content c) {
  return c == Content::kBanks
             ? Structure::kBank
             : (c == Content::kSegments ? Structure::kSegment : Structure::kTagSegment);
}

/// Content types that the decoders test.
constexpr int kTypeUInt32 = 0x1;
constexpr int kTypeUInt16 = 0x5;
constexpr int kTypeUChar8 = 0x7;
constexpr int kTypeUInt64 = 0xa;

}  // namespace tarn

#endif
