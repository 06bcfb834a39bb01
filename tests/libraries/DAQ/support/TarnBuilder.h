#ifndef VEXMOOR_TESTS_TARNBUILDER_H
#define VEXMOOR_TESTS_TARNBUILDER_H

// Builds raw-format structures, events, blocks and files for tests, in either
// byte order. It is written from the format description alone and shares no
// code with the library that reads the format; a block written by hand in hex
// checks both against each other.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tarntest {

enum class Order { kHost, kOpposite };

/// One structure: a bank, segment or tag segment with its data or its children.
struct Node {
  enum Kind { kBank, kSegment, kTagSegment } kind = kBank;
  uint16_t tag = 0;
  uint8_t num = 0;
  uint8_t type = 0;
  int element_bytes = 4;      ///< 1, 2, 4 or 8; 0 for a container
  std::vector<uint8_t> data;  ///< the values, each in host byte order, back to back
  std::vector<Node> children;
};

template <class T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

inline Node Leaf(Node::Kind kind, uint16_t tag, uint8_t num, uint8_t type, int element_bytes,
                 std::vector<uint8_t> data) {
  Node n;
  n.kind = kind;
  n.tag = tag;
  n.num = num;
  n.type = type;
  n.element_bytes = element_bytes;
  n.data = std::move(data);
  return n;
}
inline Node Bank32(uint16_t tag, uint8_t num, const std::vector<uint32_t>& w, uint8_t type = 0x1) {
  return Leaf(Node::kBank, tag, num, type, 4, BytesOf(w));
}
inline Node Bank16(uint16_t tag, uint8_t num, const std::vector<uint16_t>& v) {
  return Leaf(Node::kBank, tag, num, 0x5, 2, BytesOf(v));
}
inline Node Bank64(uint16_t tag, uint8_t num, const std::vector<uint64_t>& v) {
  return Leaf(Node::kBank, tag, num, 0xa, 8, BytesOf(v));
}
inline Node BankText(uint16_t tag, uint8_t num, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return Leaf(Node::kBank, tag, num, 0x7, 1, bytes);
}
inline Node Segment32(uint8_t tag, const std::vector<uint32_t>& w) {
  return Leaf(Node::kSegment, tag, 0, 0x1, 4, BytesOf(w));
}
inline Node Segment16(uint8_t tag, const std::vector<uint16_t>& v) {
  return Leaf(Node::kSegment, tag, 0, 0x5, 2, BytesOf(v));
}
inline Node Segment64(uint8_t tag, const std::vector<uint64_t>& v) {
  return Leaf(Node::kSegment, tag, 0, 0xa, 8, BytesOf(v));
}
inline Node TagSegment32(uint16_t tag, const std::vector<uint32_t>& w) {
  return Leaf(Node::kTagSegment, tag, 0, 0x1, 4, BytesOf(w));
}
inline Node Container(Node::Kind kind, uint16_t tag, uint8_t num, uint8_t type,
                      std::vector<Node> children) {
  Node n;
  n.kind = kind;
  n.tag = tag;
  n.num = num;
  n.type = type;
  n.element_bytes = 0;
  n.children = std::move(children);
  return n;
}
inline Node BankOfBanks(uint16_t tag, uint8_t num, std::vector<Node> children) {
  return Container(Node::kBank, tag, num, 0x10, std::move(children));
}
inline Node BankOfSegments(uint16_t tag, uint8_t num, std::vector<Node> children) {
  return Container(Node::kBank, tag, num, 0x20, std::move(children));
}

inline uint32_t Reversed32(uint32_t w) {
  return ((w & 0xffu) << 24) | ((w & 0xff00u) << 8) | ((w >> 8) & 0xff00u) | (w >> 24);
}

/// Appends `node` to `out`, every word as it lies in a file of byte order `order`.
inline void Write(const Node& node, Order order, std::vector<uint32_t>& out) {
  const auto header = [&](uint32_t w) { out.push_back(order == Order::kHost ? w : Reversed32(w)); };
  std::vector<uint32_t> body;
  uint32_t padding = 0;
  if (node.element_bytes == 0) {
    for (const Node& child : node.children)
      Write(child, order, body);
  } else {
    std::vector<uint8_t> bytes = node.data;
    if (order == Order::kOpposite && node.element_bytes > 1) {
      for (std::size_t i = 0; i + node.element_bytes <= bytes.size(); i += node.element_bytes) {
        for (int a = 0, b = node.element_bytes - 1; a < b; ++a, --b) {
          std::swap(bytes[i + a], bytes[i + b]);
        }
      }
    }
    padding = static_cast<uint32_t>((4 - bytes.size() % 4) % 4);
    bytes.resize(bytes.size() + padding, 0);
    body.resize(bytes.size() / 4);
    if (!body.empty()) std::memcpy(body.data(), bytes.data(), bytes.size());
  }
  const uint32_t n = static_cast<uint32_t>(body.size());
  switch (node.kind) {
    case Node::kBank:
      header(n + 1);
      header((uint32_t(node.tag) << 16) | (uint32_t(node.type) << 8) | node.num);
      break;
    case Node::kSegment:
      // Banks carry no padding; segments record it in bits 23-22.
      header((uint32_t(node.tag & 0xff) << 24) | (padding << 22) | (uint32_t(node.type) << 16) | n);
      break;
    case Node::kTagSegment:
      header((uint32_t(node.tag & 0xfff) << 20) | (uint32_t(node.type & 0xf) << 16) | n);
      break;
  }
  out.insert(out.end(), body.begin(), body.end());
}

inline std::vector<uint32_t> Words(const Node& node, Order order = Order::kHost) {
  std::vector<uint32_t> out;
  Write(node, order, out);
  return out;
}

/// A block of already written events (words in file order).
inline std::vector<uint32_t> Block(const std::vector<std::vector<uint32_t>>& events, Order order,
                                   uint32_t block_number = 1) {
  std::vector<uint32_t> words;
  uint32_t length = 8;
  for (const auto& e : events)
    length += static_cast<uint32_t>(e.size());
  const uint32_t header[8] = {length, block_number, 8, static_cast<uint32_t>(events.size()), 0, 4,
                              0,      0xb5e30100};
  for (uint32_t w : header)
    words.push_back(order == Order::kHost ? w : Reversed32(w));
  for (const auto& e : events)
    words.insert(words.end(), e.begin(), e.end());
  return words;
}

inline std::vector<uint32_t> EndBlock(Order order, uint32_t block_number) {
  return Block({}, order, block_number);
}

inline void WriteFile(const std::string& path, const std::vector<uint32_t>& words) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(words.data()),
            static_cast<std::streamsize>(words.size() * 4));
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarntest

#endif
