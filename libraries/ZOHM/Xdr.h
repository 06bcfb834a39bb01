#pragma once
// XDR coders (RFC 4506) over the record buffers of the ZOHM streams.
//
// Every value is big-endian; a 32-bit integer and a float take 4 bytes; a string is
// its 4-byte length, its bytes and zero bytes up to the next multiple of four.
// The encoder appends to a growing byte buffer; the decoder is a pointer cursor that
// never reads past the end it was given and throws when a value would run past it.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zohm {

/// Bytes that a string of `length` characters takes in XDR: 4 + length rounded up to 4.
inline std::size_t XdrStringBytes(std::size_t length) {
  return 4 + ((length + 3) & ~std::size_t{3});
}

/// Appends XDR values to a byte buffer that it owns and grows on demand.
class XdrEncoder {
 public:
  XdrEncoder& operator<<(int32_t value) { return PutWord(static_cast<uint32_t>(value)); }
  XdrEncoder& operator<<(uint32_t value) { return PutWord(value); }
  XdrEncoder& operator<<(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return PutWord(bits);
  }
  XdrEncoder& operator<<(const std::string& value);

  /// Position of the next byte written, counted from the start of the buffer.
  std::size_t tellp() const { return m_size; }
  /// Overwrites the word at `position` (a back-patched byte count).
  void PatchWord(std::size_t position, uint32_t value) { StoreWord(&m_bytes[position], value); }
  void reset() { m_size = 0; }
  const unsigned char* data() const { return m_bytes.data(); }

 private:
  XdrEncoder& PutWord(uint32_t value) {
    if (m_size + 4 > m_bytes.size()) Grow(4);
    StoreWord(&m_bytes[m_size], value);
    m_size += 4;
    return *this;
  }
  static void StoreWord(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
  }
  void Grow(std::size_t extra);

  std::vector<unsigned char> m_bytes = std::vector<unsigned char>(100000);
  std::size_t m_size = 0;
};

/// Reads XDR values from [begin, end) of a buffer it does not own. A value that would
/// run past `end` throws std::runtime_error with `m_context` (the stream operation) first.
class XdrDecoder {
 public:
  explicit XdrDecoder(std::string context) : m_context(std::move(context)) {}

  void Bind(const unsigned char* begin, const unsigned char* end) {
    m_begin = m_cursor = begin;
    m_end = end;
  }

  XdrDecoder& operator>>(int32_t& value) {
    value = static_cast<int32_t>(Word());
    return *this;
  }
  XdrDecoder& operator>>(uint32_t& value) {
    value = Word();
    return *this;
  }
  XdrDecoder& operator>>(float& value) {
    uint32_t bits = Word();
    std::memcpy(&value, &bits, 4);
    return *this;
  }
  XdrDecoder& operator>>(std::string& value);

  std::size_t tellg() const { return static_cast<std::size_t>(m_cursor - m_begin); }
  void seekg(std::size_t position) { m_cursor = m_begin + position; }
  /// Bytes between the read position and the end of the record.
  std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_cursor); }
  [[noreturn]] void Fail(const std::string& problem) const;

 private:
  [[gnu::always_inline]] uint32_t Word() {
    if (m_end - m_cursor < 4) Fail("read past the end of the record!");
    const unsigned char* p = m_cursor;
    m_cursor += 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }

  std::string m_context;
  const unsigned char* m_begin = nullptr;
  const unsigned char* m_cursor = nullptr;
  const unsigned char* m_end = nullptr;
};

}  // namespace zohm
