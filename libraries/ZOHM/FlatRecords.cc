// The one implementation of the flat record interface: allocators, packer,
// unpacker, template matching and streams, driven by a schema's description.
//
// On the stream a record is its length word N and N bytes: one block per child of
// the root, each block a length word and its content (a list: a count and the
// elements back to back; an element: its attributes, then its child blocks). This
// interface writes neither control records, compression nor CRC words. A fatal
// condition throws zohm::FlatRecordError with the interface's message and status 9,
// after releasing whatever it leaves half made.

#include <ZOHM/zohm_flat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kFatalStatus = 9;
constexpr int kInputMode = -91;
constexpr int kOutputMode = -92;
constexpr uint32_t kControlToken = 1;
constexpr uint32_t kLargestLength = 0x7FFFFFFF;
// The header is collected in pieces of at most this many characters.
constexpr std::size_t kHeaderPiece = 999;
// A payload is read in pieces of at most this many bytes beyond what has arrived,
// so that a false length word cannot make the reader allocate more than the input holds.
constexpr std::size_t kPayloadStepBytes = std::size_t{1} << 20;

/// `format` filled in as printf fills it.
std::string Format(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// The interface's C callers are compiled to let the exception pass through their frames; the
// program's main catches it, prints the message and returns the status.
[[noreturn]] void Fatal(const std::string& message) {
  throw zohm::FlatRecordError(message, kFatalStatus);
}

[[noreturn]] void XDRerror() {
  Fatal(
      "zohm xdr library error - data buffering has failed for some reason, probably buffer "
      "overflow.\nTry increasing the size of the zohm i/o buffers or maximum string size.\n");
}

[[noreturn]] void RecordOverrun() {
  Fatal(
      "zohm error - record content runs past its length on input zohm stream, cannot continue.\n");
}

// ------------------------------------------------------------------------ coder

void PutWord(zohm_xdr_t* x, uint32_t w) {
  if (x->size - x->position < 4) XDRerror();
  unsigned char* p = x->base + x->position;
  p[0] = static_cast<unsigned char>(w >> 24);
  p[1] = static_cast<unsigned char>(w >> 16);
  p[2] = static_cast<unsigned char>(w >> 8);
  p[3] = static_cast<unsigned char>(w);
  x->position += 4;
}

void PatchWord(zohm_xdr_t* x, std::size_t at, uint32_t w) {
  const std::size_t here = x->position;
  x->position = at;
  PutWord(x, w);
  x->position = here;
}

/// Reads a word inside the record; false at its end.
bool GetWord(zohm_xdr_t* x, uint32_t& w) {
  if (x->end < x->position || x->end - x->position < 4) return false;
  const unsigned char* p = x->base + x->position;
  w = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  x->position += 4;
  return true;
}

uint32_t NeedWord(zohm_xdr_t* x) {
  uint32_t w;
  if (!GetWord(x, w)) RecordOverrun();
  return w;
}

std::size_t Left(const zohm_xdr_t* x) {
  return x->end > x->position ? x->end - x->position : 0;
}

// ------------------------------------------------------------------- elements

char* Marker(const zohm_flat_schema* s) {
  return reinterpret_cast<char*>(s->null_target);
}

void** ChildPointer(const zohm_flat_tag& t, char* element, int i) {
  return reinterpret_cast<void**>(element + t.first_child) + i;
}

void InitElement(const zohm_flat_schema* s, const zohm_flat_tag& t, char* element) {
  for (int a = 0; a < t.attribute_count; ++a) {
    if (t.attributes[a].type == ZOHM_FLAT_STRING) {
      *reinterpret_cast<char**>(element + t.attributes[a].offset) = Marker(s);
    }
  }
  for (int i = 0; i < t.child_count; ++i)
    *ChildPointer(t, element, i) = Marker(s);
}

uint32_t& Mult(void* list) {
  return *static_cast<uint32_t*>(list);
}

char* ListElement(const zohm_flat_tag& t, void* list, uint32_t m) {
  return static_cast<char*>(list) + t.list_header + m * t.element_size;
}

void FreeTag(const zohm_flat_schema* s, int tag, void* block);

void FreeElement(const zohm_flat_schema* s, const zohm_flat_tag& t, char* element) {
  for (int a = 0; a < t.attribute_count; ++a) {
    if (t.attributes[a].type != ZOHM_FLAT_STRING) continue;
    char* text = *reinterpret_cast<char**>(element + t.attributes[a].offset);
    if (text != Marker(s)) std::free(text);
  }
  for (int i = 0; i < t.child_count; ++i) {
    void* child = *ChildPointer(t, element, i);
    if (child != Marker(s)) FreeTag(s, t.children[i], child);
  }
}

void FreeTag(const zohm_flat_schema* s, int tag, void* block) {
  const zohm_flat_tag& t = s->tags[tag];
  if (t.repeated) {
    for (uint32_t m = 0; m < Mult(block); ++m)
      FreeElement(s, t, ListElement(t, block, m));
  } else {
    FreeElement(s, t, static_cast<char*>(block));
  }
  std::free(block);
}

/// Releases a block of the tag `tag` (-1: a record) and everything below it.
struct BlockRelease {
  const zohm_flat_schema* schema;
  int tag;
  void operator()(void* block) const {
    if (tag < 0) {
      zohm_flat_free(schema, block);
    } else {
      FreeTag(schema, tag, block);
    }
  }
};
/// A block being read or written, released with everything below it unless handed on.
using HeldBlock = std::unique_ptr<void, BlockRelease>;

// -------------------------------------------------------------------- packing

void PackTag(const zohm_flat_schema* s, zohm_xdr_t* x, int tag, void* block);

void PackAttributes(const zohm_flat_schema* s, zohm_xdr_t* x, const zohm_flat_tag& t, char* e) {
  for (int a = 0; a < t.attribute_count; ++a) {
    char* field = e + t.attributes[a].offset;
    switch (t.attributes[a].type) {
      case ZOHM_FLAT_INT:
      case ZOHM_FLAT_PARTICLE: {
        int32_t v;
        std::memcpy(&v, field, 4);
        PutWord(x, static_cast<uint32_t>(v));
        break;
      }
      case ZOHM_FLAT_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, field, 4);
        PutWord(x, bits);
        break;
      }
      case ZOHM_FLAT_BOOLEAN:
        PutWord(x, *reinterpret_cast<bool_t*>(field) != 0 ? 1 : 0);
        break;
      case ZOHM_FLAT_STRING: {
        char* text = *reinterpret_cast<char**>(field);
        const bool unset = text == Marker(s);
        const std::size_t length = unset ? 0 : std::strlen(text);
        if (length > static_cast<std::size_t>(*s->stringsize)) XDRerror();
        PutWord(x, static_cast<uint32_t>(length));
        const std::size_t padded = (length + 3) & ~std::size_t{3};
        if (x->size - x->position < padded) XDRerror();
        std::memcpy(x->base + x->position, unset ? "" : text, length);
        std::memset(x->base + x->position + length, 0, padded - length);
        x->position += padded;
        if (!unset) std::free(text);
        *reinterpret_cast<char**>(field) = Marker(s);
        break;
      }
    }
  }
}

void PackChildren(const zohm_flat_schema* s, zohm_xdr_t* x, const zohm_flat_tag& t, char* e) {
  for (int i = 0; i < t.child_count; ++i) {
    void*& child = *ChildPointer(t, e, i);
    if (child == Marker(s)) {
      PutWord(x, 0);
    } else {
      PackTag(s, x, t.children[i], child);
      child = Marker(s);
    }
  }
}

/// Writes the block of one tag and releases it: a back-patched length, then the
/// content (a list: its count and every element).
void PackTag(const zohm_flat_schema* s, zohm_xdr_t* x, int tag, void* block) {
  const zohm_flat_tag& t = s->tags[tag];
  const std::size_t base = x->position;
  PutWord(x, 0);
  if (t.repeated) {
    PutWord(x, Mult(block));
    for (uint32_t m = 0; m < Mult(block); ++m) {
      PackAttributes(s, x, t, ListElement(t, block, m));
      PackChildren(s, x, t, ListElement(t, block, m));
    }
  } else {
    PackAttributes(s, x, t, static_cast<char*>(block));
    PackChildren(s, x, t, static_cast<char*>(block));
  }
  PatchWord(x, base, static_cast<uint32_t>(x->position - base - 4));
  std::free(block);
}

/// Writes one record at the start of the coder and releases it; the payload length. What is
/// written is released as it goes and its pointer set to the marker, so that after a fatal
/// error the record holds exactly what is left to release.
int PackRecord(const zohm_flat_schema* s, zohm_xdr_t* x, void* record) {
  x->position = 0;
  PutWord(x, 0);
  for (int i = 0; i < s->root_child_count; ++i) {
    void*& child = static_cast<void**>(record)[i];
    if (child == Marker(s)) {
      PutWord(x, 0);
    } else {
      PackTag(s, x, s->root_children[i], child);
      child = Marker(s);
    }
  }
  const uint32_t size = static_cast<uint32_t>(x->position - 4);
  if (size + 4u > static_cast<uint32_t>(*s->buffersize)) {
    Fatal(std::string("zohm error - output buffer overflow on zohm stream, cannot continue.\n") +
          "Please increase buffer size using set_" + s->name + "_ZOHM_buffersize(s) with s > " +
          std::to_string(*s->buffersize) + ".");
  }
  PatchWord(x, 0, size);
  std::free(record);
  return static_cast<int>(size);
}

// ------------------------------------------------------------------ unpacking

void* Unpack(zohm_xdr_t* x, popNode* pop);

/// Reads the attributes of one element; every length is checked against the record.
void UnpackAttributes(const zohm_flat_schema* s, zohm_xdr_t* x, const zohm_flat_tag& t, char* e) {
  for (int a = 0; a < t.attribute_count; ++a) {
    char* field = e + t.attributes[a].offset;
    const uint32_t w = NeedWord(x);
    switch (t.attributes[a].type) {
      case ZOHM_FLAT_INT:
      case ZOHM_FLAT_PARTICLE:
      case ZOHM_FLAT_FLOAT:
        std::memcpy(field, &w, 4);
        break;
      case ZOHM_FLAT_BOOLEAN:
        *reinterpret_cast<bool_t*>(field) = w != 0 ? 1 : 0;
        break;
      case ZOHM_FLAT_STRING: {
        if (w > static_cast<uint32_t>(*s->stringsize)) XDRerror();
        const std::size_t padded = (std::size_t{w} + 3) & ~std::size_t{3};
        if (padded > Left(x)) RecordOverrun();
        char* text = static_cast<char*>(std::malloc(std::size_t{w} + 1));
        std::memcpy(text, x->base + x->position, w);
        text[w] = '\0';
        x->position += padded;
        *reinterpret_cast<char**>(field) = text;
        break;
      }
    }
  }
}

/// Reads the child blocks of one element in the file's order; blocks of children
/// that the compiled template lacks are stepped over, leaves included.
void UnpackChildren(zohm_xdr_t* x, popNode* pop, const zohm_flat_tag* t, char* e) {
  for (int p = 0; p < pop->popListLength; ++p) {
    popNode* child = pop->popList[p];
    if (child != nullptr && t != nullptr) {
      *ChildPointer(*t, e, child->inParent) = child->unpacker(x, child);
    } else if (child != nullptr) {
      static_cast<void**>(static_cast<void*>(e))[child->inParent] = child->unpacker(x, child);
    } else {
      const uint32_t skip = NeedWord(x);
      if (skip > Left(x)) RecordOverrun();
      x->position += skip;
    }
  }
}

void* Unpack(zohm_xdr_t* x, popNode* pop) {
  const zohm_flat_schema* s = pop->schema;
  uint32_t size;
  if (!GetWord(x, size) || size == 0) return Marker(s);
  if (size > Left(x)) RecordOverrun();
  const std::size_t start = x->position;
  const std::size_t outer_end = x->end;
  x->end = start + size;  // the block bounds every read inside it
  HeldBlock result(nullptr, BlockRelease{s, pop->tag});
  if (pop->tag < 0) {
    result.reset(zohm_flat_make_record(s));
    UnpackChildren(x, pop, nullptr, static_cast<char*>(result.get()));
  } else {
    const zohm_flat_tag& t = s->tags[pop->tag];
    if (t.repeated) {
      const uint32_t mult = NeedWord(x);
      // Checked against the bytes left before anything is allocated.
      const std::size_t least =
          4 * (std::size_t(t.attribute_count) + std::size_t(pop->popListLength));
      if (mult > kLargestLength || (least > 0 && mult > Left(x) / least) ||
          (least == 0 && mult > Left(x))) {
        RecordOverrun();
      }
      // Every element is set before the first is read, so that a list cut short by an error
      // is released whole.
      result.reset(zohm_flat_make(s, pop->tag, static_cast<int>(mult)));
      Mult(result.get()) = mult;
      for (uint32_t m = 0; m < mult; ++m) {
        UnpackAttributes(s, x, t, ListElement(t, result.get(), m));
        UnpackChildren(x, pop, &t, ListElement(t, result.get(), m));
      }
    } else {
      result.reset(zohm_flat_make(s, pop->tag, -1));
      UnpackAttributes(s, x, t, static_cast<char*>(result.get()));
      UnpackChildren(x, pop, &t, static_cast<char*>(result.get()));
    }
  }
  x->end = outer_end;
  x->position = start + size;
  return result.release();
}

// ------------------------------------------------------------------- matching

/// Level and tag of the line at `at` (a template's start or the newline before it).
int LineTag(const std::string& text, std::size_t at, std::string& tag) {
  tag.clear();
  const std::size_t open = text.find('<', at);
  if (open == std::string::npos || open - at >= 499 || open + 1 >= text.size()) return -1;
  const std::size_t stop = text.find_first_of(" >", open + 1);
  tag = text.substr(open + 1, (stop == std::string::npos ? text.size() : stop) - open - 1);
  return static_cast<int>((open - at) / 2);
}

/// The newline after the end of the element whose line is at `at`.
std::size_t NextLine(const std::string& text, std::size_t at, const std::string& tag) {
  std::size_t line = at;
  while (line < text.size() && text[line] == '\n')
    ++line;
  const std::size_t line_end = text.find('\n', line);
  const std::string first =
      text.substr(line, line_end == std::string::npos ? std::string::npos : line_end - line);
  const std::string marker = first.find("/>") != std::string::npos ? "/>" : "</" + tag + ">";
  const std::size_t found = text.find(marker, at);
  if (found == std::string::npos) return text.size();
  const std::size_t newline = text.find('\n', found);
  return newline == std::string::npos ? text.size() : newline;
}

std::string Line(const std::string& text, std::size_t at) {
  const std::size_t open = text.find('<', at);
  const std::size_t end = text.find('\n', open);
  return text.substr(open, end == std::string::npos ? std::string::npos : end - open);
}

/// The two lines, each with its indentation, differ at most by blanks and slashes
/// at one place.
bool SameLine(const std::string& file_line, const std::string& compiled_line) {
  if (file_line == compiled_line) return true;
  std::size_t i = 0;
  while (i < file_line.size() && i < compiled_line.size() && file_line[i] == compiled_line[i])
    ++i;
  auto rest = [i](const std::string& line) {
    std::size_t j = i;
    while (j < line.size() && line[j] == ' ')
      ++j;
    while (j < line.size() && line[j] == '/')
      ++j;
    return line.substr(j);
  };
  return rest(file_line) == rest(compiled_line);
}

void popaway(popNode* node) {
  if (node == nullptr) return;
  for (int i = 0; i < node->popListLength; ++i)
    popaway(node->popList[i]);
  std::free(node);
}

/// A matching node under construction, released with its children unless handed on.
using HeldNode = std::unique_ptr<popNode, decltype(&popaway)>;

void* UnpackNode(zohm_xdr_t* x, popNode* pop) {
  return Unpack(x, pop);
}

popNode* Matches(const zohm_flat_schema* s, const std::string& file, std::size_t b,
                 const std::string& compiled, std::size_t c, int parent_tag) {
  std::string tag, sibling;
  const int level = LineTag(file, b, tag);
  int count = 0;
  for (;;) {
    const int sibling_level = LineTag(compiled, c, sibling);
    if (sibling_level != level) return nullptr;
    if (sibling == tag) break;
    ++count;
    c = NextLine(compiled, c, sibling);
  }
  const std::size_t compiled_end = compiled.find('\n', c + (c == 0 ? 0 : 1));
  const std::string compiled_line = compiled.substr(c, compiled_end - c);
  std::size_t file_end = file.find('\n', b + (b == 0 ? 0 : 1));
  if (file_end == std::string::npos) file_end = file.size();
  if (!SameLine(file.substr(b, file_end - b), compiled_line)) {
    std::fprintf(stderr, "ZOHM warning: ");
    std::fprintf(stderr, "tag %s in input file ", tag.c_str());
    std::fprintf(stderr, "does not match c header zohm_%s\n", s->name);
    std::fprintf(stderr, "  input file: %s\n  c header: %s\n", Line(file, b).c_str(),
                 Line(compiled, c).c_str());
    std::fprintf(stderr, "  === Tag %s will be ignored, rebuild to cure the problem ===\n",
                 tag.c_str());
    return nullptr;
  }
  HeldNode node(static_cast<popNode*>(std::calloc(1, sizeof(popNode))), popaway);
  node->unpacker = UnpackNode;
  node->inParent = count;
  node->schema = s;
  node->tag = -1;
  if (parent_tag != -2) {
    const int* children = parent_tag < 0 ? s->root_children : s->tags[parent_tag].children;
    node->tag = children[count];
  }
  std::size_t p = file_end;
  std::string child;
  while (p < file.size() && LineTag(file, p, child) > level) {
    if (node->popListLength == MAX_POPLIST_LENGTH) {
      Fatal("zohm error - popList overflow.\nIncrease MAX_POPLIST_LENGTH and recompile.\n");
    }
    node->popList[node->popListLength++] = Matches(s, file, p, compiled, compiled_end, node->tag);
    p = NextLine(file, p, child);
  }
  return node.release();
}

// --------------------------------------------------------------------- streams

/// A stream being opened: closed, its file with it, unless handed to the caller.
using HeldStream = std::unique_ptr<zohm_iostream_t, decltype(&zohm_flat_close)>;

HeldStream NewStream(FILE* fd, const char* filename, int mode) {
  HeldStream stream(static_cast<zohm_iostream_t*>(std::calloc(1, sizeof(zohm_iostream_t))),
                    zohm_flat_close);
  stream->fd = fd;
  stream->iomode = mode;
  stream->filename = strdup(filename != nullptr ? filename : "");
  stream->xdrs = static_cast<zohm_xdr_t*>(std::calloc(1, sizeof(zohm_xdr_t)));
  return stream;
}

void SetBuffer(zohm_iostream_t* stream, int size) {
  stream->iobuffer_size = size > 4 ? size : 4;
  stream->iobuffer =
      static_cast<char*>(std::malloc(static_cast<std::size_t>(stream->iobuffer_size)));
}

void Bind(zohm_iostream_t* stream) {
  stream->xdrs->base = reinterpret_cast<unsigned char*>(stream->iobuffer);
  stream->xdrs->size = static_cast<std::size_t>(stream->iobuffer_size);
  stream->xdrs->position = 0;
  stream->xdrs->end = 4;
}

/// Loads the next record into the stream's buffer; false at the end of the stream.
bool LoadRecord(zohm_iostream_t* stream) {
  unsigned char word[4];
  if (std::fread(word, 1, 4, stream->fd) != 4) return false;
  const uint32_t length =
      (uint32_t{word[0]} << 24) | (uint32_t{word[1]} << 16) | (uint32_t{word[2]} << 8) | word[3];
  if (length == kControlToken) {
    Fatal(
        "zohm error - stream compression and/or integrity checks found in input stream.\nThese "
        "features are not supported by the zohm c i/o interface.\nYou must use the c++ interface "
        "to read this file.\n");
  }
  if (length > kLargestLength) {
    Fatal(
        "zohm error - record length of 2^31 bytes or more on input zohm stream, cannot "
        "continue.\n");
  }
  std::size_t have = 0;
  while (have < length) {
    const std::size_t target = std::min<std::size_t>(length, std::max(have * 2, kPayloadStepBytes));
    if (static_cast<std::size_t>(stream->iobuffer_size) < target + 4) {
      std::size_t size = static_cast<std::size_t>(stream->iobuffer_size);
      while (size < target + 4)
        size *= 2;
      stream->iobuffer = static_cast<char*>(std::realloc(stream->iobuffer, size));
      stream->iobuffer_size = static_cast<int>(std::min<std::size_t>(size, kLargestLength));
    }
    if (std::fread(stream->iobuffer + 4 + have, 1, target - have, stream->fd) != target - have) {
      Fatal("zohm error - read failed on input zohm stream, cannot continue.\n");
    }
    have = target;
  }
  std::memcpy(stream->iobuffer, word, 4);
  Bind(stream);
  stream->xdrs->end = 4 + std::size_t{length};
  return true;
}

}  // namespace

extern "C" {

void* zohm_flat_make(const zohm_flat_schema* s, int tag, int count) {
  const zohm_flat_tag& t = s->tags[tag];
  if (!t.repeated) {
    char* element = static_cast<char*>(std::calloc(1, t.element_size));
    InitElement(s, t, element);
    return element;
  }
  const std::size_t room = count > 1 ? static_cast<std::size_t>(count) : 1;
  void* list = std::calloc(1, t.list_header + room * t.element_size);
  for (int m = 0; m < count; ++m)
    InitElement(s, t, ListElement(t, list, static_cast<uint32_t>(m)));
  return list;
}

void* zohm_flat_make_record(const zohm_flat_schema* s) {
  void** record = static_cast<void**>(std::calloc(1, s->record_size));
  for (int i = 0; i < s->root_child_count; ++i)
    record[i] = Marker(s);
  return record;
}

void zohm_flat_free(const zohm_flat_schema* s, void* record) {
  if (record == nullptr || record == Marker(s)) return;
  for (int i = 0; i < s->root_child_count; ++i) {
    void* child = static_cast<void**>(record)[i];
    if (child != Marker(s)) FreeTag(s, s->root_children[i], child);
  }
  std::free(record);
}

zohm_iostream_t* zohm_flat_init(const zohm_flat_schema* s, const char* filename) {
  FILE* fd = filename != nullptr ? std::fopen(filename, "w") : fdopen(1, "w");
  if (fd == nullptr) return nullptr;
  HeldStream stream = NewStream(fd, filename, kOutputMode);
  const std::size_t length = std::strlen(s->document);
  if (std::fwrite(s->document, 1, length, fd) != length) {
    Fatal(std::string("ZOHM Error: error writing to ") +
          Format("output file %s\n", stream->filename));
  }
  SetBuffer(stream.get(), *s->buffersize);
  return stream.release();
}

zohm_iostream_t* zohm_flat_open(const zohm_flat_schema* s, const char* filename) {
  FILE* fd = filename != nullptr ? std::fopen(filename, "r") : fdopen(0, "r");
  if (fd == nullptr) return nullptr;
  HeldStream stream = NewStream(fd, filename, kInputMode);
  char first[7] = {0};
  if (std::fread(first, 1, 6, fd) != 6 || std::strcmp(first, "<ZOHM ") != 0) {
    Fatal(std::string("ZOHM Error: input file ") + "file does not have a " + "valid ZOHM header." +
          "  Please check.\n");
  }
  std::string header = first;
  char piece[kHeaderPiece + 1];
  while (header.find("</ZOHM>") == std::string::npos) {
    if (header.size() + 10 > static_cast<std::size_t>(*s->headersize)) {
      Fatal(std::string("ZOHM Error: input template model overflows the zohm header input buffer, "
                        "cannot continue.\n") +
            "Please increase header buffer size using set_" + s->name +
            "_ZOHM_headersize(s) with s > " + std::to_string(*s->headersize) + ".\n");
    }
    if (std::fgets(piece, sizeof piece, fd) == nullptr) break;
    header += piece;
  }
  const std::string compiled = s->document;
  stream->popTop = Matches(s, header, 0, compiled, 0, -2);
  if (stream->popTop == nullptr || stream->popTop->popListLength == 0) {
    Fatal(std::string("ZOHM Error: ") + "input template model " + "does not match c header." +
          "  Please recompile.\n");
  }
  SetBuffer(stream.get(), *s->buffersize);
  return stream.release();
}

void* zohm_flat_read(const zohm_flat_schema* s, zohm_iostream_t* stream) {
  if (!LoadRecord(stream)) return nullptr;
  void* record = Unpack(stream->xdrs, stream->popTop);
  return record == Marker(s) ? nullptr : record;
}

int zohm_flat_skip(const zohm_flat_schema*, zohm_iostream_t* stream, int count) {
  int skipped = 0;
  while (skipped < count && LoadRecord(stream))
    ++skipped;
  return skipped;
}

int zohm_flat_flush(const zohm_flat_schema* s, void* record, zohm_iostream_t* stream) {
  if (record == nullptr) return 0;
  if (stream == nullptr) {
    // Releasing needs no buffer: a record of any size goes.
    zohm_flat_free(s, record);
    return 0;
  }
  if (stream->iomode != kOutputMode) return 0;
  Bind(stream);
  HeldBlock unwritten(record, BlockRelease{s, -1});
  const int size = PackRecord(s, stream->xdrs, record);
  unwritten.release();  // the packer released it
  if (size < 0) {
    stream->lerrno = errno;
    return -1;
  }
  const std::size_t bytes = static_cast<std::size_t>(size) + 4;
  const std::size_t written = std::fwrite(stream->iobuffer, 1, bytes, stream->fd);
  if (written != bytes) {
    Fatal("ZOHM Error: error writing to output zohm file.\n" + std::to_string(written) +
          " bytes of " + std::to_string(bytes) + " actually written.\n");
  }
  return 0;
}

void zohm_flat_close(zohm_iostream_t* stream) {
  if (stream == nullptr) return;
  std::free(stream->xdrs);
  std::free(stream->iobuffer);
  if (stream->fd != nullptr) std::fclose(stream->fd);
  std::free(stream->filename);
  popaway(stream->popTop);
  std::free(stream);
}

}  // extern "C"

zohm::FlatRecordError::~FlatRecordError() = default;
