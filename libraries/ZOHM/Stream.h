#pragma once
// The ZOHM stream runtime, shared by the bindings of every schema.
//
// A stream is the schema's template text as a header, then records back to back:
// a 4-byte length word N and N payload bytes (followed by a CRC-32 word while
// integrity checks are on), or a 16-byte control record that changes compression
// or integrity checks. A record's payload is an element tree: each element's data
// attributes in XDR, then one byte-counted block per child tag.
//
// Each generated binding derives its `istream` and `ostream` from the classes here,
// naming its namespace (which opens every message) and its built-in template. An
// input stream matches the stream's template against the built-in one into a codon
// tree, so that tags only one side knows, or whose lines differ, are stepped over.

#include <ZOHM/Storage.h>
#include <ZOHM/Xdr.h>

#include <cstdint>
#include <istream>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zohm {

class istream;
class ostream;
class RecordEncoder;
class CompressingBuffer;
class DecompressingBuffer;

/// Status word of a stream (carried by every control record).
constexpr int k_default_status = 0x00;
constexpr int k_bits_integrity = 0x0F;
constexpr int k_no_integrity = 0x00;
constexpr int k_crc32_integrity = 0x01;
constexpr int k_bits_compression = 0xF0;
constexpr int k_no_compression = 0x00;
constexpr int k_z_compression = 0x10;
constexpr int k_bz2_compression = 0x20;

/// What a binding tells the runtime about itself.
struct Schema {
  const char* name_space;            ///< "zohm_s", "zohm_r", "zohm_mc_s": opens every message
  const std::string& (*document)();  ///< the built-in template text
};

/// Base of everything a stream reads or writes: elements, views and records.
class streamable {
 public:
  virtual ~streamable() = default;
  virtual void streamer(istream&) {}
  virtual void streamer(ostream&) {}
};

/// Base of every element and record: the enclosing element and attribute lookup.
class Element : public streamable {
 public:
  static void* operator new(std::size_t size) { return TakeStorage(size, 0); }
  static void operator delete(void* storage, std::size_t size) { GiveStorage(storage, size, 0); }
  /// An element owns its subtree: a copy would delete it a second time.
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  /// Address of the stored attribute `name` of this element or of the nearest
  /// enclosing element that stores it; null when none does.
  virtual const void* getAttribute(const std::string& name) const;

 protected:
  Element() = default;
  explicit Element(Element* parent) : m_parent(parent) {}
  /// The value of an attribute stored by an enclosing element, read as V; throws
  /// "<where> error - ..." when no enclosing element stores it.
  template <class V>
  V Inherited(const char* name, const char* where) const {
    const void* address = m_parent->getAttribute(name);
    if (address == nullptr) NoEnclosingAttribute(name, where);
    return *static_cast<const V*>(address);
  }
  [[noreturn]] static void NoEnclosingAttribute(const char* name, const char* where);

  Element* m_parent = nullptr;
};

/// Element base of one schema: adds the record that holds the element (`m_host`).
template <class Record>
class BasicElement : public Element {
 protected:
  BasicElement() = default;
  explicit BasicElement(Element* parent)
      : Element(parent), m_host(static_cast<BasicElement*>(parent)->m_host) {}
  Record* m_host = nullptr;
};

/// One node of the template-matching tree of an input stream.
struct codon {
  int m_order = 0;                ///< 1-based place among the built-in parent's children; 0: skip
  std::string m_tagname;          ///< the tag as the stream's template spells it
  std::vector<codon> m_sequence;  ///< children, in the stream template's order
  /// The views of the element being read: [0] skips, [1..] in built-in child order.
  std::vector<streamable*> m_target;
};
using chromosome = std::vector<codon>;

/// Input stream over a byte stream that the caller opened and keeps.
class istream {
 public:
  istream(std::istream& src, const Schema& schema);
  ~istream();
  istream(const istream&) = delete;
  istream& operator=(const istream&) = delete;

  /// Makes the next reads drop `count` data records first.
  void skip(int count) { m_events_to_skip += count; }
  int getCompression() const { return m_status_bits & k_bits_compression; }
  int getIntegrityChecks() const { return m_status_bits & k_bits_integrity; }

  /// Reads one block into `object`, or in sequencing mode records it as a target.
  istream& operator>>(streamable& object) {
    if (m_sequencing) {
      m_codon->m_target.push_back(&object);
      return *this;
    }
    return ReadBlock(object);
  }
  /// Reads the content of `object` by the codon tree.
  void sequencer(streamable& object);
  /// Checks that `count` elements, each at least `attribute_bytes` plus a block word
  /// per child the stream gives the tag, fit in the rest of the record.
  void CheckCount(int32_t count, std::size_t attribute_bytes) const;

  std::unique_ptr<XdrDecoder> m_xstr;
  int m_sequencing = 0;

 protected:
  /// Reads the next data record into `record`, after `clear_record` has emptied it.
  void ReadRecord(streamable& record, void (*clear_record)(streamable&));
  std::string Where(const char* operation) const;

 private:
  istream& ReadBlock(streamable& object);
  void ReadHeader();
  void configure_streambufs();
  bool Take(unsigned char* dst, std::size_t n);
  uint32_t TakeWord(const char* problem, std::size_t offset);
  void ReadPayload(uint32_t length);
  void ReadAhead();
  chromosome synthesize(const std::string& src, int p_src, const std::string& ref, int p_ref);
  /// The layout of a header that is the schema's own.
  chromosome OwnLayout();
  void collide(const std::string& itag, const std::string& rtag) const;

  const Schema& m_schema;
  codon m_genome;
  codon* m_codon = nullptr;
  std::string m_documentString;
  std::istream& m_istr;
  std::unique_ptr<DecompressingBuffer> m_xcmp;
  std::streambuf* m_xraw = nullptr;
  int m_events_to_skip = 0;
  std::vector<unsigned char> m_event_buffer;
  uint32_t m_next_event_size = 0;
  bool m_length_cut = false;  ///< the read-ahead met 1 to 3 bytes of a length word
  int m_status_bits = k_default_status;
  long long m_bytes_read = 0;
  long long m_records_read = 0;
};

/// Output stream over a byte stream that the caller opened and keeps.
class ostream {
 public:
  ostream(std::ostream& src, const Schema& schema);
  /// Ends the compressed stream, if any. A failure there cannot be thrown: it sets
  /// badbit on the caller's stream and is written to standard error.
  ~ostream();
  ostream(const ostream&) = delete;
  ostream& operator=(const ostream&) = delete;

  void setCompression(int flags);
  void setIntegrityChecks(int flags);
  int getCompression() const { return m_status_bits & k_bits_compression; }
  int getIntegrityChecks() const { return m_status_bits & k_bits_integrity; }
  /// Ends the compressed stream and hands every byte to the caller's stream; throws
  /// when that fails. After it, no record can be written.
  void close();

  /// Writes one block: a byte count and the content that `object` writes.
  ostream& operator<<(streamable& object) {
    const std::size_t start = m_xstr->tellp() + 4;
    *m_xstr << uint32_t{0};
    object.streamer(*this);
    m_xstr->PatchWord(start - 4, static_cast<uint32_t>(m_xstr->tellp() - start));
    return *this;
  }

  /// Writes a record that `encoded` holds: the same bytes as `<<` writes for it. The
  /// integrity word is the stream's, whatever setting the record was encoded with.
  void write(const RecordEncoder& encoded);

  std::unique_ptr<XdrEncoder> m_xstr;

 protected:
  void WriteRecord(streamable& record);
  /// An encoder only: nothing is written to `unused`, not even the template.
  struct EncodeOnly {};
  ostream(std::ostream& unused, const Schema& schema, EncodeOnly);
  /// Encodes `record` into `m_xstr`: byte count, payload and, with `with_crc`, its CRC word.
  void Encode(streamable& record, bool with_crc);

 private:
  void PutRecord(const unsigned char* record, std::size_t n, bool add_crc);
  void configure_streambufs();
  void WriteControlRecord(const char* operation);
  void Put(const unsigned char* data, std::size_t n, const char* operation, const char* problem);
  std::string Where(const char* operation) const;

  const Schema& m_schema;
  std::ostream& m_ostr;
  std::unique_ptr<CompressingBuffer> m_xcmp;
  std::streambuf* m_xraw = nullptr;
  int m_status_bits = k_default_status;
  bool m_closed = false;
  long long m_bytes_written = 0;
  long long m_records_written = 0;
};

namespace detail {
/// The sink that an encoder's stream base is bound to and never writes.
struct NoSink {
  std::ostream m_no_sink{nullptr};
};
}  // namespace detail

/// Encodes records apart from any stream, so that threads sharing one stream can
/// encode without holding its lock, and `ostream::write` then only copies bytes.
/// One encoder serves one thread at a time; it keeps its buffer between records.
class RecordEncoder : private detail::NoSink, private ostream {
 public:
  RecordEncoder();
  /// Encodes `record` as a stream with integrity checks `integrity_checks` writes it.
  void encode(streamable& record, int integrity_checks);
  const unsigned char* data() const { return m_xstr->data(); }
  std::size_t size() const { return m_xstr->tellp(); }
  /// Whether the last word is the record's CRC.
  bool hasCrc() const { return m_with_crc; }

 private:
  bool m_with_crc = false;
};

/// Template-text helpers of the matching (exposed for the tests of the matching).
namespace header {
/// Collects the tag that starts at the first "<" at or after `start`; returns the
/// position past it (and its line feed), or npos when no tag follows.
std::size_t GetTag(const std::string& src, std::size_t start, std::string& tag, int& level,
                   const std::string& where);
/// Position past the end of the element whose tag was found from `start`.
std::size_t GetEndTag(const std::string& src, std::size_t start, const std::string& tag,
                      const std::string& where);
bool TagsMatch(const std::string& a, const std::string& b);
std::string TagName(const std::string& tag);
}  // namespace header

}  // namespace zohm
