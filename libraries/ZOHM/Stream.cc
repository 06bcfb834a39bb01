#include <ZOHM/CompressionBuffers.h>
#include <ZOHM/Stream.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace zohm {
namespace {

constexpr std::size_t kFirstBufferBytes = 100000;
// A payload is read in pieces of at most this many bytes beyond what has arrived,
// so that a false length word cannot make the reader allocate more than the input holds.
constexpr std::size_t kPayloadStepBytes = std::size_t{1} << 20;
// Bit of the reader's status word that marks "CRC warning already printed".
constexpr int kCrcWarnedMark = 0x02;
constexpr uint32_t kControlRecordWord = 1;
constexpr uint32_t kControlRecordBytes = 8;
constexpr uint32_t kLargestLength = 0x7FFFFFFF;

uint32_t LoadWord(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreWord(unsigned char* p, uint32_t value) {
  p[0] = static_cast<unsigned char>(value >> 24);
  p[1] = static_cast<unsigned char>(value >> 16);
  p[2] = static_cast<unsigned char>(value >> 8);
  p[3] = static_cast<unsigned char>(value);
}

/// CRC-32 over a record's length word and payload.
uint32_t RecordCrc(const unsigned char* data, std::size_t n) {
  Crc32Digest digest;
  digest.sputn(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
  return digest.digest();
}

[[noreturn]] void Throw(const std::string& where, const std::string& problem) {
  throw std::runtime_error(where + " error - " + problem);
}

}  // namespace

// ---------------------------------------------------------------- coders, elements

XdrEncoder& XdrEncoder::operator<<(const std::string& value) {
  const std::size_t bytes = XdrStringBytes(value.size());
  if (m_size + bytes > m_bytes.size()) Grow(bytes);
  StoreWord(&m_bytes[m_size], static_cast<uint32_t>(value.size()));
  std::memcpy(&m_bytes[m_size + 4], value.data(), value.size());
  std::memset(&m_bytes[m_size + 4 + value.size()], 0, bytes - 4 - value.size());
  m_size += bytes;
  return *this;
}

void XdrEncoder::Grow(std::size_t extra) {
  std::size_t size = m_bytes.size();
  while (size < m_size + extra)
    size *= 2;
  m_bytes.resize(size);
}

XdrDecoder& XdrDecoder::operator>>(std::string& value) {
  const uint32_t length = Word();
  // Checked against the bytes left before anything is allocated.
  if (length > remaining() || XdrStringBytes(length) - 4 > remaining()) {
    Fail("string length " + std::to_string(length) + " runs past the end of the record!");
  }
  value.assign(reinterpret_cast<const char*>(m_cursor), length);
  m_cursor += XdrStringBytes(length) - 4;
  return *this;
}

void XdrDecoder::Fail(const std::string& problem) const {
  Throw(m_context, problem);
}

const void* Element::getAttribute(const std::string&) const {
  return nullptr;
}

void Element::NoEnclosingAttribute(const char* name, const char* where) {
  Throw(where, std::string("no enclosing element stores the attribute \"") + name + "\"");
}

// ------------------------------------------------------------------- header text

namespace header {

std::string TagName(const std::string& tag) {
  const std::size_t blank = tag.find(' ');
  return tag.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
}

std::size_t GetTag(const std::string& src, std::size_t start, std::string& tag, int& level,
                   const std::string& where) {
  tag.clear();
  const std::size_t open = src.find('<', start);
  if (open == std::string::npos) {
    level = -1;
    return std::string::npos;
  }
  const std::size_t line_start = src.rfind('\n', open);
  level = static_cast<int>((line_start == std::string::npos ? open : open - line_start - 1) / 2);
  bool quoted = false;
  bool in_space = false;
  for (std::size_t i = open; i < src.size(); ++i) {
    const char c = src[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (!in_space) tag += ' ';
      in_space = true;
      continue;
    } else if (!quoted && c == '>') {
      tag += c;
      return i + 1 < src.size() && src[i + 1] == '\n' ? i + 2 : i + 1;
    }
    in_space = false;
    tag += c;
  }
  Throw(where + "::getTag",
        "bad header format\n   tag " + tag + " at position " + std::to_string(start) + "\n");
}

std::size_t GetEndTag(const std::string& src, std::size_t start, const std::string& tag,
                      const std::string& where) {
  if (tag.size() >= 2 && tag.compare(tag.size() - 2, 2, "/>") == 0) {
    // The tag is its own end: the position past it is where it was found.
    std::string again;
    int level;
    return GetTag(src, start, again, level, where);
  }
  const std::string end_tag = "</" + TagName(tag) + ">";
  std::size_t from = start;
  std::size_t quotes = start;
  for (;;) {
    const std::size_t found = src.find(end_tag, from);
    if (found == std::string::npos) {
      Throw(where + "::getEndTag", "bad header format\n   tag " + tag + " at position " +
                                       std::to_string(start) + "\n   end tag " + end_tag +
                                       " not found.\n");
    }
    // Step over quoted values that enclose the end tag found.
    bool inside_quotes = false;
    for (;;) {
      const std::size_t open = src.find('"', quotes);
      if (open == std::string::npos || open > found) break;
      const std::size_t close = src.find('"', open + 1);
      if (close == std::string::npos) break;
      quotes = close + 1;
      if (close > found) {
        inside_quotes = true;
        break;
      }
    }
    if (!inside_quotes) {
      const std::size_t past = found + end_tag.size();
      return past < src.size() && src[past] == '\n' ? past + 1 : past;
    }
    from = quotes;
  }
}

bool TagsMatch(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  auto rest = [](const std::string& s, std::string::const_iterator i) {
    while (i != s.end() && *i == ' ')
      ++i;
    while (i != s.end() && *i == '/')
      ++i;
    return std::string(i, s.end());
  };
  return rest(a, differ.first) == rest(b, differ.second);
}

}  // namespace header

// ------------------------------------------------------------------ input stream

istream::istream(std::istream& src, const Schema& schema) : m_schema(schema), m_istr(src) {
  ReadHeader();
  m_genome.m_tagname = "ZOHM";
  m_genome.m_order = 0;
  m_genome.m_sequence = m_documentString == m_schema.document()
                            ? OwnLayout()
                            : synthesize(m_documentString, 0, m_schema.document(), 0);
  m_event_buffer.resize(kFirstBufferBytes);
  m_xstr = std::make_unique<XdrDecoder>(Where("operator>>"));
  configure_streambufs();
}

istream::~istream() {
  if (!m_xcmp) return;
  const std::ios::iostate state = m_istr.rdstate();
  m_istr.rdbuf(m_xraw);  // which clears the state flags
  m_istr.setstate(state);
}

std::string istream::Where(const char* operation) const {
  return std::string(m_schema.name_space) + "::istream::" + operation;
}

void istream::ReadHeader() {
  std::streambuf* in = m_istr.rdbuf();
  auto invalid = [this] { Throw(Where("istream"), "invalid zohm header"); };
  if (in == nullptr || !m_istr.good()) invalid();
  std::string first;
  while (first.size() < 6) {
    const auto c = in->sbumpc();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    first += static_cast<char>(c);
  }
  if (first != "<ZOHM ") invalid();
  m_documentString = first;
  std::string line;
  for (;;) {
    line.clear();
    auto c = in->sbumpc();
    while (c != std::char_traits<char>::eof() && c != '\n') {
      line += static_cast<char>(c);
      c = in->sbumpc();
    }
    // A header must end with its closing line; input that ends first is no header.
    if (c == std::char_traits<char>::eof()) {
      m_istr.setstate(std::ios::eofbit);
      invalid();
    }
    m_documentString += line;
    m_documentString += '\n';
    if (line == "</ZOHM>") return;
  }
}

void istream::collide(const std::string& itag, const std::string& rtag) const {
  const std::string name = header::TagName(itag);
  const std::string message =
      Where("collide") + " warning:\ntag " + name + " in input file does not match c++ header " +
      m_schema.name_space + "\n  input file: " + itag + "\n  c++ header: " + rtag + "\n  === Tag " +
      name + " will be ignored, rebuild to cure the problem ===";
  if (name == "ZOHM") throw std::runtime_error(message);
  std::cerr << message << std::endl;
}

chromosome istream::OwnLayout() {
  // Every file that this build writes carries its schema's own header, and a job opens many:
  // the layout of that header is derived once per schema. Never destroyed: streams may be
  // opened by destructors of static objects.
  static std::mutex& mutex = *new std::mutex;
  static auto& layouts = *new std::map<const std::string& (*)(), chromosome>;
  std::lock_guard<std::mutex> lock(mutex);
  auto known = layouts.find(m_schema.document);
  if (known == layouts.end()) {
    known =
        layouts
            .emplace(m_schema.document, synthesize(m_schema.document(), 0, m_schema.document(), 0))
            .first;
  }
  return known->second;
}

chromosome istream::synthesize(const std::string& src, int p_src, const std::string& ref,
                               int p_ref) {
  const std::string where = std::string(m_schema.name_space) + "::istream";
  chromosome result;
  std::string stag, rtag;
  int slevel, rlevel;
  const std::size_t children = header::GetTag(src, p_src, stag, slevel, where);
  const std::size_t rchildren = header::GetTag(ref, p_ref, rtag, rlevel, where);
  if (header::TagName(stag) != header::TagName(rtag)) {
    Throw(where + "::synthesize", "matching algorithm error #2");
  }
  if (!header::TagsMatch(stag, rtag)) {
    collide(stag, rtag);
    return result;
  }
  std::string child;
  int clevel;
  std::size_t child_at = children;
  header::GetTag(src, child_at, child, clevel, where);
  while (clevel > slevel) {
    codon gene;
    gene.m_tagname = header::TagName(child);
    // Walk the built-in children, counted from 1, for the one of the same name.
    std::size_t rpos = rchildren;
    std::string rchild;
    int rclevel;
    header::GetTag(ref, rpos, rchild, rclevel, where);
    for (int count = 1; rclevel == clevel; ++count) {
      if (header::TagName(rchild) == gene.m_tagname) {
        if (header::TagsMatch(child, rchild)) {
          gene.m_order = count;
          gene.m_sequence =
              synthesize(src, static_cast<int>(child_at), ref, static_cast<int>(rpos));
        } else {
          collide(child, rchild);
        }
        break;
      }
      rpos = header::GetEndTag(ref, rpos, rchild, where);
      header::GetTag(ref, rpos, rchild, rclevel, where);
    }
    result.push_back(std::move(gene));
    child_at = header::GetEndTag(src, child_at, child, where);
    header::GetTag(src, child_at, child, clevel, where);
  }
  return result;
}

void istream::configure_streambufs() {
  if (m_xcmp) {
    if (m_bytes_read != 0) {
      Throw(Where("configure_streambufs"), "cannot reconfigure compression in mid-stream!");
    }
    m_istr.rdbuf(m_xraw);
    m_xcmp.reset();
    m_xraw = nullptr;
  }
  if (m_status_bits & k_z_compression) {
    m_xraw = m_istr.rdbuf();
    m_xcmp = MakeZlibInputBuffer(m_xraw);
    m_istr.rdbuf(m_xcmp.get());
  } else if (m_status_bits & k_bz2_compression) {
    m_xraw = m_istr.rdbuf();
    m_xcmp = MakeBzip2InputBuffer(m_xraw);
    m_istr.rdbuf(m_xcmp.get());
  } else if (m_status_bits & k_bits_compression) {
    Throw(Where("configure_streambufs"), "unrecognized compression flag requested.");
  }
}

bool istream::Take(unsigned char* dst, std::size_t n) {
  // Straight from the stream buffer: std::istream::read would turn a decompressor's
  // exception into a state flag.
  const std::streamsize got =
      m_istr.rdbuf()->sgetn(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
  m_bytes_read += got > 0 ? got : 0;
  return got == static_cast<std::streamsize>(n);
}

uint32_t istream::TakeWord(const char* problem, std::size_t offset) {
  if (!Take(&m_event_buffer[offset], 4)) Throw(Where("operator>>"), problem);
  return LoadWord(&m_event_buffer[offset]);
}

void istream::ReadPayload(uint32_t length) {
  std::size_t have = 0;
  while (have < length) {
    const std::size_t target = std::min<std::size_t>(length, std::max(have * 2, kPayloadStepBytes));
    if (m_event_buffer.size() < 4 + target) {
      m_event_buffer.resize(std::max<std::size_t>(4 + target, m_event_buffer.size() * 2));
    }
    if (!Take(&m_event_buffer[4 + have], target - have)) {
      Throw(Where("operator>>"), "read error in mid-record!");
    }
    have = target;
  }
}

void istream::ReadAhead() {
  const std::streamsize got =
      m_istr.rdbuf()->sgetn(reinterpret_cast<char*>(m_event_buffer.data()), 4);
  m_bytes_read += got > 0 ? got : 0;
  if (got == 4) {
    m_next_event_size = LoadWord(m_event_buffer.data());
  } else if (got <= 0) {
    m_istr.setstate(std::ios::eofbit);
  } else {
    // A cut-off length word: the next read reports the truncation.
    m_length_cut = true;
  }
}

void istream::ReadRecord(streamable& record, void (*clear_record)(streamable&)) {
  for (;;) {
    if (m_next_event_size == 0) {
      if (m_length_cut) Throw(Where("operator>>"), "read error on event size!");
      const std::streamsize got =
          m_istr.rdbuf()->sgetn(reinterpret_cast<char*>(m_event_buffer.data()), 4);
      m_bytes_read += got > 0 ? got : 0;
      if (got <= 0) {
        m_istr.setstate(std::ios::eofbit);
        Throw(Where("operator>>"), "attempt to read past end of file!");
      }
      if (got < 4) Throw(Where("operator>>"), "read error on event size!");
      m_next_event_size = LoadWord(m_event_buffer.data());
      continue;
    }
    const uint32_t length = m_next_event_size;
    m_next_event_size = 0;
    if (length == kControlRecordWord) {
      const uint32_t bytes = TakeWord("read error on token input!", 4);
      if (bytes != kControlRecordBytes) {
        Throw(Where("operator>>"),
              "control record byte count " + std::to_string(bytes) + " is not 8!");
      }
      const uint32_t format = TakeWord("read error on token input!", 8);
      const int status = static_cast<int>(TakeWord("read error on token input!", 12));
      if (format != 0) Throw(Where("operator>>"), "unsupported compression format!");
      if (status != m_status_bits) {
        const bool compression_changed = ((status ^ m_status_bits) & k_bits_compression) != 0;
        m_status_bits = status;
        if (compression_changed) configure_streambufs();
      }
      continue;
    }
    if (length > kLargestLength) {
      Throw(Where("operator>>"), "record length " + std::to_string(length) + " is 2^31 or more!");
    }
    ReadPayload(length);
    ++m_records_read;
    if (m_status_bits & k_crc32_integrity) {
      unsigned char word[4];
      if (!Take(word, 4)) Throw(Where("operator>>"), "read error in mid-record!");
      if (LoadWord(word) != RecordCrc(m_event_buffer.data(), 4 + std::size_t{length}) &&
          !(m_status_bits & kCrcWarnedMark)) {
        std::cerr
            << "WARNING: crc data integrity check failed on " << m_schema.name_space
            << " input stream!\nThis may be the result of a bug in the stream-buffer library "
               "if you are analyzing a datafile that was generated by an older version of the "
               "code.\nIf this concerns you, regenerate using a newer build of the quarry "
               "tools and it should go away.\n"
            << std::endl;
        m_status_bits |= kCrcWarnedMark;
      }
    }
    if (m_events_to_skip > 0) {
      --m_events_to_skip;
      continue;
    }
    clear_record(record);
    m_xstr->Bind(m_event_buffer.data(), m_event_buffer.data() + 4 + length);
    m_sequencing = 0;
    m_codon = &m_genome;
    ReadBlock(record);
    ReadAhead();
    return;
  }
}

istream& istream::ReadBlock(streamable& object) {
  int32_t bytes;
  *m_xstr >> bytes;
  if (bytes <= 0) return *this;
  if (static_cast<std::size_t>(bytes) > m_xstr->remaining()) {
    m_xstr->Fail("block of " + std::to_string(bytes) + " bytes runs past the end of the record!");
  }
  const std::size_t start = m_xstr->tellg();
  sequencer(object);
  m_xstr->seekg(start + static_cast<std::size_t>(bytes));
  return *this;
}

namespace {
/// The target of blocks whose tag the built-in template has no place for.
streamable g_skip_target;
}  // namespace

void istream::sequencer(streamable& object) {
  streamable& skip = g_skip_target;
  codon* gene = m_codon;
  m_sequencing = 1;
  gene->m_target.clear();
  gene->m_target.push_back(&skip);
  object.streamer(*this);
  if (m_sequencing == 0) return;
  m_sequencing = 0;
  for (codon& child : gene->m_sequence) {
    m_codon = &child;
    streamable* target = static_cast<std::size_t>(child.m_order) < gene->m_target.size()
                             ? gene->m_target[static_cast<std::size_t>(child.m_order)]
                             : &skip;
    ReadBlock(*target);
  }
  m_codon = gene;
}

void istream::CheckCount(int32_t count, std::size_t attribute_bytes) const {
  const std::size_t element_bytes =
      std::max<std::size_t>(1, attribute_bytes + 4 * m_codon->m_sequence.size());
  if (count < 0 || static_cast<std::size_t>(count) > m_xstr->remaining() / element_bytes) {
    m_xstr->Fail("element count " + std::to_string(count) + " runs past the end of the record!");
  }
}

// ----------------------------------------------------------------- output stream

ostream::ostream(std::ostream& src, const Schema& schema)
    : m_xstr(std::make_unique<XdrEncoder>()), m_schema(schema), m_ostr(src) {
  const std::string& text = m_schema.document();
  Put(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "ostream(ostream)",
      "write error on header output!");
  configure_streambufs();
}

ostream::ostream(std::ostream& unused, const Schema& schema, EncodeOnly)
    : m_xstr(std::make_unique<XdrEncoder>()), m_schema(schema), m_ostr(unused) {}

ostream::~ostream() {
  if (!m_xcmp) return;
  try {
    close();
    m_ostr.rdbuf(m_xraw);
  } catch (const std::exception& failure) {
    m_ostr.rdbuf(m_xraw);  // which clears the state flags
    m_ostr.setstate(std::ios::badbit);
    std::cerr << Where("~ostream")
              << " error - the end of the compressed stream was not written: " << failure.what()
              << std::endl;
  }
}

std::string ostream::Where(const char* operation) const {
  return std::string(m_schema.name_space) + "::ostream::" + operation;
}

void ostream::Put(const unsigned char* data, std::size_t n, const char* operation,
                  const char* problem) {
  std::streambuf* out = m_ostr.rdbuf();
  if (!m_ostr.good() || out == nullptr ||
      out->sputn(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n)) !=
          static_cast<std::streamsize>(n)) {
    m_ostr.setstate(std::ios::badbit);
    Throw(Where(operation), problem);
  }
}

void ostream::configure_streambufs() {
  if (m_xcmp) {
    if (m_bytes_written != 0) {
      Throw(Where("configure_streambufs"), "cannot reconfigure compression in mid-stream!");
    }
    m_ostr.rdbuf(m_xraw);
    m_xcmp.reset();
    m_xraw = nullptr;
  }
  if (m_status_bits & k_z_compression) {
    m_xraw = m_ostr.rdbuf();
    m_xcmp = MakeZlibOutputBuffer(m_xraw);
    m_ostr.rdbuf(m_xcmp.get());
  } else if (m_status_bits & k_bz2_compression) {
    m_xraw = m_ostr.rdbuf();
    m_xcmp = MakeBzip2OutputBuffer(m_xraw);
    m_ostr.rdbuf(m_xcmp.get());
  } else if (m_status_bits & k_bits_compression) {
    Throw(Where("configure_streambufs"), "unrecognized compression flag requested.");
  }
}

void ostream::WriteControlRecord(const char* operation) {
  unsigned char record[16];
  StoreWord(record, kControlRecordWord);
  StoreWord(record + 4, kControlRecordBytes);
  StoreWord(record + 8, 0);
  StoreWord(record + 12, static_cast<uint32_t>(m_status_bits));
  Put(record, sizeof record, operation, "write error on token output!");
}

void ostream::setCompression(int flags) {
  if (((flags ^ m_status_bits) & k_bits_compression) == 0) return;
  if (m_status_bits & k_bits_compression) {
    std::cerr << Where("setCompression") << " warning - compression already enabled, cannot change."
              << std::endl;
    return;
  }
  const int code = flags & k_bits_compression;
  if (code != k_z_compression && code != k_bz2_compression) {
    Throw(Where("configure_streambufs"), "unrecognized compression flag requested.");
  }
  m_status_bits |= flags;
  WriteControlRecord("setCompression");
  configure_streambufs();
}

void ostream::setIntegrityChecks(int flags) {
  if (((flags ^ m_status_bits) & k_bits_integrity) == 0) return;
  m_status_bits = flags | (m_status_bits & ~k_bits_integrity);
  WriteControlRecord("setIntegrityChecks");
}

void ostream::Encode(streamable& record, bool with_crc) {
  m_xstr->reset();
  *this << record;
  if (with_crc) *m_xstr << RecordCrc(m_xstr->data(), m_xstr->tellp());
}

void ostream::PutRecord(const unsigned char* record, std::size_t n, bool add_crc) {
  ++m_records_written;
  m_bytes_written += static_cast<long long>(n + (add_crc ? 4 : 0));
  Put(record, n, "operator<<", "write error on event output!");
  if (add_crc) {
    unsigned char crc[4];
    StoreWord(crc, RecordCrc(record, n));
    Put(crc, sizeof crc, "operator<<", "write error on event output!");
  }
}

void ostream::WriteRecord(streamable& record) {
  Encode(record, m_status_bits & k_crc32_integrity);
  PutRecord(m_xstr->data(), m_xstr->tellp(), false);
}

void ostream::write(const RecordEncoder& encoded) {
  const bool stream_crc = m_status_bits & k_crc32_integrity;
  const std::size_t payload = encoded.size() - (encoded.hasCrc() ? 4 : 0);
  PutRecord(encoded.data(), stream_crc && encoded.hasCrc() ? encoded.size() : payload,
            stream_crc && !encoded.hasCrc());
}

namespace {
const std::string& NoDocument() {
  static const std::string none;
  return none;
}
const Schema kEncoderSchema{"zohm", NoDocument};
}  // namespace

RecordEncoder::RecordEncoder() : ostream(m_no_sink, kEncoderSchema, EncodeOnly{}) {}

void RecordEncoder::encode(streamable& record, int integrity_checks) {
  m_with_crc = integrity_checks & k_crc32_integrity;
  Encode(record, m_with_crc);
}

void ostream::close() {
  if (m_closed) return;
  m_closed = true;
  if (m_xcmp) {
    // A sync flush, then the end of the compressed stream, as every writer ends it.
    if (m_xcmp->pubsync() != 0) {
      m_ostr.setstate(std::ios::badbit);
      Throw(Where("close"), "write error on stream end!");
    }
    m_xcmp->Finish();
  }
  std::streambuf* sink = m_xraw ? m_xraw : m_ostr.rdbuf();
  if (sink != nullptr && sink->pubsync() != 0) {
    m_ostr.setstate(std::ios::badbit);
    Throw(Where("close"), "write error on stream end!");
  }
}

}  // namespace zohm
