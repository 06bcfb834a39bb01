#pragma once
// Hand-made stream bytes for the tests: an XDR writer independent of the runtime,
// with blocks whose byte counts are filled in when they close.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zohm_test {

class Bytes {
 public:
  Bytes& word(uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8)
      m_bytes.push_back(static_cast<char>(w >> shift));
    return *this;
  }
  Bytes& f(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return word(bits);
  }
  Bytes& str(const std::string& s) {
    word(static_cast<uint32_t>(s.size()));
    m_bytes += s;
    while (m_bytes.size() % 4 != 0)
      m_bytes.push_back('\0');
    return *this;
  }
  /// A block: its byte count, then what `content` writes.
  Bytes& block(const std::function<void(Bytes&)>& content) {
    const std::size_t at = m_bytes.size();
    word(0);
    content(*this);
    const uint32_t n = static_cast<uint32_t>(m_bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i)
      m_bytes[at + i] = static_cast<char>(n >> (24 - 8 * i));
    return *this;
  }
  Bytes& empty_blocks(int n) {
    for (int i = 0; i < n; ++i)
      word(0);
    return *this;
  }
  Bytes& raw(const std::string& s) {
    m_bytes += s;
    return *this;
  }
  const std::string& str() const { return m_bytes; }

 private:
  std::string m_bytes;
};

/// The words of `bytes` from `offset` on, as 8-digit hexadecimal groups.
inline std::vector<std::string> HexWords(const std::string& bytes, std::size_t offset = 0) {
  std::vector<std::string> words;
  static const char* digits = "0123456789ABCDEF";
  for (std::size_t i = offset; i + 4 <= bytes.size(); i += 4) {
    std::string w;
    for (std::size_t j = i; j < i + 4; ++j) {
      const auto b = static_cast<unsigned char>(bytes[j]);
      w += digits[b >> 4];
      w += digits[b & 15];
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace zohm_test
