#include <TARN/tarnDOMTree.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace tarn {

namespace {

/// One open container during the walk: its node and the words still to read.
struct OpenContainer {
  tarnDOMNode* node;
  uint32_t next;  ///< index of the next child's first word
  uint32_t end;   ///< one past the container's last word
  Structure children;
};

template <class T>
std::vector<T> ValuesOf(const uint32_t* words, uint32_t nwords, uint32_t padding_bytes) {
  const std::size_t bytes = static_cast<std::size_t>(nwords) * 4 - padding_bytes;
  std::vector<T> values(bytes / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), words, values.size() * sizeof(T));
  return values;
}

}  // namespace

tarnDOMTree::tarnDOMTree(const uint32_t* buffer, const std::string& name) : name_(name) {
  if (buffer == nullptr) Refuse(0, "no words");
  Build(buffer, static_cast<std::size_t>(buffer[0]) + 1);
}

tarnDOMTree::tarnDOMTree(const uint32_t* buffer, std::size_t available_words,
                         const std::string& name)
    : name_(name) {
  if (buffer == nullptr || available_words == 0) Refuse(0, "no words");
  Build(buffer, available_words);
}

void tarnDOMTree::Refuse(uint32_t word_index, const std::string& problem) const {
  std::ostringstream text;
  text << "tarnDOMTree \"" << name_ << "\": word " << word_index << ": " << problem;
  throw tarnException(text.str());
}

void tarnDOMTree::Build(const uint32_t* words, std::size_t available_words) {
  const uint64_t event_words = static_cast<uint64_t>(words[0]) + 1;
  if (event_words > available_words) {
    Refuse(0, "event length " + std::to_string(event_words) + " words exceeds the " +
                  std::to_string(available_words) + " words available");
  }
  if (event_words > UINT32_MAX) Refuse(0, "event longer than 2^32 - 1 words");
  const uint32_t event_end = static_cast<uint32_t>(event_words);

  // Makes the node whose header starts at `at`, inside a container ending at `end`,
  // and returns the index one past the structure.
  std::vector<OpenContainer> open;
  auto add_node = [&](Structure kind, uint32_t at, uint32_t end, tarnDOMNode* parent) {
    auto node = std::make_unique<tarnDOMNode>();
    node->structure = kind;
    node->wordIndex = at;
    node->parent_ = parent;
    node->depth = parent ? parent->depth + 1 : 0;
    if (node->depth > kMaxDepth) {
      Refuse(at, "structures nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    const DataSpan data = ReadHeader(words, end, *node);
    const Content content = ContentOf(node->contentType);
    if (IsContainer(content)) {
      open.push_back({node.get(), data.begin, data.begin + data.words, ChildStructure(content)});
    } else {
      ReadPayload(*node, words + data.begin, data.words);
    }
    if (parent) parent->children_.push_back(node.get());
    nodes_.push_back(std::move(node));
    return data.begin + data.words;
  };

  add_node(Structure::kBank, 0, event_end, nullptr);
  while (!open.empty()) {
    OpenContainer& top = open.back();
    if (top.next == top.end) {
      open.pop_back();
      continue;
    }
    const OpenContainer current = top;
    // add_node may push, so the position is advanced through an index, not the reference.
    const std::size_t level = open.size() - 1;
    const uint32_t after = add_node(current.children, current.next, current.end, current.node);
    open[level].next = after;
  }
}

// A bank's header is two words (length, then tag, type and num); a segment's or tag segment's
// is one. Each length counts the words after the length word.
tarnDOMTree::DataSpan tarnDOMTree::ReadHeader(const uint32_t* words, uint32_t end,
                                              tarnDOMNode& node) const {
  const uint32_t at = node.wordIndex;
  const uint32_t room = end - at;
  if (node.structure == Structure::kBank) {
    if (room < 2) Refuse(at, "bank header needs 2 words, " + std::to_string(room) + " left");
    const BankHeader h = DecodeBank(words[at], words[at + 1]);
    if (h.length < 1) Refuse(at, "bank length word 0 leaves no room for its second header word");
    if (static_cast<uint64_t>(h.length) + 1 > room) {
      Refuse(at, "bank of " + std::to_string(static_cast<uint64_t>(h.length) + 1) +
                     " words exceeds the " + std::to_string(room) + " words of its container");
    }
    node.tag = h.tag;
    node.num = h.num;
    node.contentType = h.type;
    return {at + 2, h.length - 1};
  }
  const bool segment = node.structure == Structure::kSegment;
  const SegmentHeader h = segment ? DecodeSegment(words[at]) : DecodeTagSegment(words[at]);
  if (static_cast<uint64_t>(h.length) + 1 > room) {
    Refuse(at, std::string(segment ? "segment" : "tag segment") + " of " +
                   std::to_string(h.length + 1) + " words exceeds the " + std::to_string(room) +
                   " words of its container");
  }
  node.tag = h.tag;
  node.contentType = h.type;
  node.padding = h.padding;
  return {at + 1, h.length};
}

// The values of a leaf, typed by its content type; the padding bytes end its last word.
void tarnDOMTree::ReadPayload(tarnDOMNode& node, const uint32_t* data, uint32_t data_words) const {
  const uint32_t at = node.wordIndex;
  const uint32_t pad = node.padding;
  switch (ContentOf(node.contentType)) {
    case Content::kRefused:
      Refuse(
          at, "unknown content type 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "%x", node.contentType);
            return std::string(hex);
          }());
    case Content::kOpaque32:
      if (node.contentType == 0x6) {
        if (pad > static_cast<uint64_t>(data_words) * 4) Refuse(at, "padding exceeds the data");
        node.payload_ = ValuesOf<char>(data, data_words, pad);
      } else if (node.contentType == 0x7) {
        if (pad > static_cast<uint64_t>(data_words) * 4) Refuse(at, "padding exceeds the data");
        node.payload_ = ValuesOf<unsigned char>(data, data_words, pad);
      } else {
        node.payload_ = ValuesOf<uint32_t>(data, data_words, 0);
      }
      break;
    case Content::kWords32:
      if (node.contentType == 0x1)
        node.payload_ = ValuesOf<uint32_t>(data, data_words, 0);
      else if (node.contentType == 0x2)
        node.payload_ = ValuesOf<float>(data, data_words, 0);
      else
        node.payload_ = ValuesOf<int32_t>(data, data_words, 0);
      break;
    case Content::kHalves16:
      if (pad != 0 && pad != 2)
        Refuse(at, "16-bit data with " + std::to_string(pad) + " padding bytes");
      if (pad > static_cast<uint64_t>(data_words) * 4) Refuse(at, "padding exceeds the data");
      if (node.contentType == 0x5)
        node.payload_ = ValuesOf<uint16_t>(data, data_words, pad);
      else
        node.payload_ = ValuesOf<int16_t>(data, data_words, pad);
      break;
    case Content::kPairs64:
      if (data_words % 2 != 0) Refuse(at, "64-bit data in an odd number of words");
      if (node.contentType == 0xa)
        node.payload_ = ValuesOf<uint64_t>(data, data_words, 0);
      else if (node.contentType == 0x9)
        node.payload_ = ValuesOf<int64_t>(data, data_words, 0);
      else
        node.payload_ = ValuesOf<double>(data, data_words, 0);
      break;
    case Content::kTagSegments:
    case Content::kSegments:
    case Content::kBanks:
      break;  // containers hold structures, read as children
  }
}

tarnDOMNodeListP tarnDOMTree::getNodeList() const {
  auto list = std::make_unique<tarnDOMNodeList>();
  list->reserve(nodes_.size());
  for (const auto& node : nodes_)
    list->push_back(node.get());
  return list;
}

namespace {

template <class T>
void PrintValues(std::ostringstream& out, const std::vector<T>& values,
                 const tarnToStringConfig& config) {
  const std::size_t shown = std::min(values.size(), config.maxValues);
  for (std::size_t i = 0; i < shown; ++i) {
    out << ' ';
    if constexpr (std::is_floating_point_v<T>) {
      out << values[i];
    } else if (config.hexValues) {
      out << "0x" << std::hex
          << static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(values[i])) << std::dec;
    } else {
      out << static_cast<int64_t>(values[i]);
    }
  }
  if (values.size() > shown) out << " ...";
}

const char* StructureName(Structure s) {
  switch (s) {
    case Structure::kBank:
      return "bank";
    case Structure::kSegment:
      return "segment";
    case Structure::kTagSegment:
      return "tagsegment";
  }
  return "";
}

}  // namespace

std::string tarnDOMTree::toString(const tarnToStringConfig& config) const {
  std::ostringstream out;
  for (const auto& node : nodes_) {
    out << std::string(static_cast<std::size_t>(node->depth) * config.indentSize, ' ')
        << StructureName(node->structure) << " tag=0x" << std::hex << node->tag << std::dec
        << " num=" << static_cast<int>(node->num) << " type=0x" << std::hex << node->contentType
        << std::dec;
    std::visit(
        [&](const auto& values) {
          using V = std::decay_t<decltype(values)>;
          if constexpr (!std::is_same_v<V, std::monostate>) {
            out << " n=" << values.size() << " :";
            PrintValues(out, values, config);
          }
        },
        node->payload_);
    out << '\n';
  }
  return out.str();
}

}  // namespace tarn
