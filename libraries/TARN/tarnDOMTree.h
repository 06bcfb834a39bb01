#ifndef TARN_TARNDOMTREE_H
#define TARN_TARNDOMTREE_H

#include <TARN/tarnException.h>
#include <TARN/tarnFormat.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tarn {

class tarnDOMNode;
using tarnDOMNodeList = std::vector<tarnDOMNode*>;
/// A list handed to the caller, who owns the list (never the nodes).
using tarnDOMNodeListP = std::unique_ptr<tarnDOMNodeList>;

/// One structure of an event: a bank, segment or tag segment, with its payload
/// when it is a leaf and its children when it is a container. Nodes belong to
/// their tree and live as long as it does.
class tarnDOMNode {
 public:
  uint16_t tag = 0;
  uint8_t num = 0;      ///< banks only; 0 for segments and tag segments
  int contentType = 0;  ///< the content type as the header gives it
  Structure structure = Structure::kBank;
  uint8_t padding = 0;     ///< unused bytes at the end of an 8- or 16-bit segment
  uint32_t wordIndex = 0;  ///< position of the header's first word within the event
  uint32_t depth = 0;      ///< 0 for the root

  tarnDOMNode* getParent() const { return parent_; }
  /// A new list of the direct children, in buffer order.
  tarnDOMNodeListP getChildren() const { return std::make_unique<tarnDOMNodeList>(children_); }
  /// The direct children, in buffer order, without a copy.
  const tarnDOMNodeList& children() const { return children_; }
  bool isContainer() const { return IsContainer(ContentOf(contentType)); }

  /// The leaf's payload as values of T, owned by the node; null when the
  /// node's content type does not hold values of T (test `contentType` first).
  /// T is uint32_t (types 0x0 and 0x1), int32_t, float, uint16_t, int16_t,
  /// uint64_t, int64_t, double, unsigned char or char.
  template <class T>
  const std::vector<T>* getVector() const {
    return std::get_if<std::vector<T>>(&payload_);
  }

 private:
  friend class tarnDOMTree;
  using Payload = std::variant<std::monostate, std::vector<uint32_t>, std::vector<int32_t>,
                               std::vector<float>, std::vector<uint16_t>, std::vector<int16_t>,
                               std::vector<uint64_t>, std::vector<int64_t>, std::vector<double>,
                               std::vector<unsigned char>, std::vector<char>>;
  tarnDOMNode* parent_ = nullptr;
  tarnDOMNodeList children_;
  Payload payload_;
};

/// The content type that holds values of T, for `typeIs`.
template <class T>
constexpr int contentTypeOf();
template <>
constexpr int contentTypeOf<uint32_t>() {
  return 0x1;
}
template <>
constexpr int contentTypeOf<float>() {
  return 0x2;
}
template <>
constexpr int contentTypeOf<int16_t>() {
  return 0x4;
}
template <>
constexpr int contentTypeOf<uint16_t>() {
  return 0x5;
}
template <>
constexpr int contentTypeOf<char>() {
  return 0x6;
}
template <>
constexpr int contentTypeOf<unsigned char>() {
  return 0x7;
}
template <>
constexpr int contentTypeOf<double>() {
  return 0x8;
}
template <>
constexpr int contentTypeOf<int64_t>() {
  return 0x9;
}
template <>
constexpr int contentTypeOf<uint64_t>() {
  return 0xa;
}
template <>
constexpr int contentTypeOf<int32_t>() {
  return 0xb;
}

/// Node filter: leaves whose content type holds values of T.
template <class T>
struct typeIs {
  bool operator()(const tarnDOMNode* node) const { return node->contentType == contentTypeOf<T>(); }
};

/// Options of `tarnDOMTree::toString`.
struct tarnToStringConfig {
  int indentSize = 3;         ///< blanks per nesting level
  std::size_t maxValues = 8;  ///< payload values printed per leaf, then "..."
  bool hexValues = true;      ///< integers in hexadecimal
};
inline const tarnToStringConfig defaultToStringConfig{};
/// Element name of a dictionary entry in an XML bank dictionary.
inline const std::string dictEntryTag = "dictentry";

/// The bank tree of one event, built from its words in host byte order.
///
/// The words are read once and the tree keeps its own copy of every payload,
/// so the buffer may be released after construction. Construction walks the
/// structures with an explicit stack, never by recursion, so that no nesting
/// can exhaust the call stack; a nest deeper than `kMaxDepth` is refused.
/// Every length is checked against the words of its container before it is
/// used; malformed words throw `tarnException` naming the tree and the word.
class tarnDOMTree {
 public:
  /// Deepest nesting accepted (root = 0). Built events nest four deep.
  static constexpr uint32_t kMaxDepth = 1000;

  /// `buffer` starts with the event's length word L; the caller guarantees L + 1 readable words.
  tarnDOMTree(const uint32_t* buffer, const std::string& name);
  /// As above, with at most `available_words` readable at `buffer`: an event
  /// that claims more is refused.
  tarnDOMTree(const uint32_t* buffer, std::size_t available_words, const std::string& name);
  virtual ~tarnDOMTree() = default;
  tarnDOMTree(const tarnDOMTree&) = delete;
  tarnDOMTree& operator=(const tarnDOMTree&) = delete;

  const std::string& getName() const { return name_; }
  tarnDOMNode* getRoot() const { return nodes_.empty() ? nullptr : nodes_.front().get(); }
  std::size_t size() const { return nodes_.size(); }

  /// A new list of every node: the root first, each node before its
  /// descendants, siblings in buffer order.
  tarnDOMNodeListP getNodeList() const;
  /// The same, restricted to the nodes that `accept` accepts (e.g. `typeIs<uint64_t>()`).
  template <class Predicate>
  tarnDOMNodeListP getNodeList(Predicate accept) const {
    auto list = std::make_unique<tarnDOMNodeList>();
    for (const auto& node : nodes_) {
      if (accept(static_cast<const tarnDOMNode*>(node.get()))) list->push_back(node.get());
    }
    return list;
  }

  /// One line per node, indented by depth, with tag, num, type and the first payload values.
  std::string toString(const tarnToStringConfig& config = defaultToStringConfig) const;

 private:
  /// The data words of a structure: the index of the first and their count.
  struct DataSpan {
    uint32_t begin;
    uint32_t words;
  };

  void Build(const uint32_t* buffer, std::size_t available_words);
  /// Reads the header of `node`'s structure (kind and first word set) inside a container that
  /// ends at `end`; refuses a header or length that the container cannot hold.
  DataSpan ReadHeader(const uint32_t* words, uint32_t end, tarnDOMNode& node) const;
  /// Copies a leaf's data into its payload; refuses an unknown type or impossible padding.
  void ReadPayload(tarnDOMNode& node, const uint32_t* data, uint32_t data_words) const;
  [[noreturn]] void Refuse(uint32_t word_index, const std::string& problem) const;

  std::string name_;
  std::vector<std::unique_ptr<tarnDOMNode>> nodes_;
};

}  // namespace tarn

#endif
