#include <ZOHM/CompressionBuffers.h>

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace zohm {
namespace {

constexpr std::size_t kChunkBytes = 1 << 18;
// Chunks that may wait for the coding thread: 1 MiB, several bzip2 blocks of input.
constexpr std::size_t kQueuedChunks = 4;
// Decompressed bytes are made ahead in long runs: the decoder's tables (some 4 MB
// for bzip2) stay in the cache while it runs, instead of alternating with the reader.
constexpr std::size_t kPlainBytes = std::size_t{1} << 22;
// bzip2 block size 9 (900 000 bytes) and work factor 30, as the stream format fixes.
constexpr int kBzip2BlockSize = 9;
constexpr int kBzip2WorkFactor = 30;

[[noreturn]] void Fail(const char* where, const std::string& problem) {
  throw std::runtime_error(std::string("zohm::") + where + " error - " + problem);
}

// zlib and bzip2 count their buffers in unsigned int.
unsigned int Clamp(std::size_t n) {
  return static_cast<unsigned int>(std::min<std::size_t>(n, std::numeric_limits<unsigned>::max()));
}

class ZlibOutputBuffer final : public CompressingBuffer {
 public:
  explicit ZlibOutputBuffer(std::streambuf* sink) : CompressingBuffer(sink) {
    std::memset(&m_z, 0, sizeof m_z);
    if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK)
      Fail("ZlibOutputBuffer", "deflateInit failed");
  }
  ~ZlibOutputBuffer() override {
    try {
      Finish();
    } catch (...) {
      // A failing sink was reported to the owner through Finish; nothing more here.
    }
    deflateEnd(&m_z);
  }

 private:
  void Code(const char* data, std::size_t n, Flush mode) override {
    const int flush = mode == Flush::kNone   ? Z_NO_FLUSH
                      : mode == Flush::kSync ? Z_SYNC_FLUSH
                                             : Z_FINISH;
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_z.avail_in = Clamp(n);
    for (;;) {
      m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
      m_z.avail_out = Clamp(m_out.size());
      const int rc = deflate(&m_z, flush);
      if (rc == Z_STREAM_ERROR) Fail("ZlibOutputBuffer", "deflate failed");
      Emit(m_out.data(), m_out.size() - m_z.avail_out);
      if (mode == Flush::kFinish ? rc == Z_STREAM_END : m_z.avail_out != 0) break;
    }
  }
  z_stream m_z;
};

class Bzip2OutputBuffer final : public CompressingBuffer {
 public:
  explicit Bzip2OutputBuffer(std::streambuf* sink) : CompressingBuffer(sink) {
    std::memset(&m_bz, 0, sizeof m_bz);
    if (BZ2_bzCompressInit(&m_bz, kBzip2BlockSize, 0, kBzip2WorkFactor) != BZ_OK) {
      Fail("Bzip2OutputBuffer", "BZ2_bzCompressInit failed");
    }
  }
  ~Bzip2OutputBuffer() override {
    try {
      Finish();
    } catch (...) {
      // Reported to the owner through Finish.
    }
    BZ2_bzCompressEnd(&m_bz);
  }

 private:
  void Code(const char* data, std::size_t n, Flush mode) override {
    const int action = mode == Flush::kNone ? BZ_RUN : mode == Flush::kSync ? BZ_FLUSH : BZ_FINISH;
    m_bz.next_in = const_cast<char*>(data);
    m_bz.avail_in = Clamp(n);
    for (;;) {
      m_bz.next_out = m_out.data();
      m_bz.avail_out = Clamp(m_out.size());
      const int rc = BZ2_bzCompress(&m_bz, action);
      if (rc < 0)
        Fail("Bzip2OutputBuffer", "BZ2_bzCompress failed with code " + std::to_string(rc));
      Emit(m_out.data(), m_out.size() - m_bz.avail_out);
      if (mode == Flush::kNone ? m_bz.avail_in == 0
                               : rc == (mode == Flush::kSync ? BZ_RUN_OK : BZ_STREAM_END)) {
        break;
      }
    }
  }
  bz_stream m_bz;
};

class ZlibInputBuffer final : public DecompressingBuffer {
 public:
  explicit ZlibInputBuffer(std::streambuf* source)
      : DecompressingBuffer(source, "ZlibInputBuffer") {
    std::memset(&m_z, 0, sizeof m_z);
    if (inflateInit(&m_z) != Z_OK) Fail("ZlibInputBuffer", "inflateInit failed");
  }
  ~ZlibInputBuffer() override { inflateEnd(&m_z); }

 private:
  std::size_t Decode(char* dst, std::size_t room) override {
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_rawBegin));
    m_z.avail_in = Clamp(static_cast<std::size_t>(m_rawEnd - m_rawBegin));
    m_z.next_out = reinterpret_cast<Bytef*>(dst);
    m_z.avail_out = Clamp(room);
    const int rc = inflate(&m_z, Z_NO_FLUSH);
    m_rawBegin = reinterpret_cast<const char*>(m_z.next_in);
    if (rc == Z_STREAM_END) m_ended = true;
    if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) {
      Fail("ZlibInputBuffer",
           std::string("damaged compressed stream: ") + (m_z.msg ? m_z.msg : "inflate failed"));
    }
    return Clamp(room) - m_z.avail_out;
  }
  z_stream m_z;
};

class Bzip2InputBuffer final : public DecompressingBuffer {
 public:
  explicit Bzip2InputBuffer(std::streambuf* source)
      : DecompressingBuffer(source, "Bzip2InputBuffer") {
    std::memset(&m_bz, 0, sizeof m_bz);
    if (BZ2_bzDecompressInit(&m_bz, 0, 0) != BZ_OK) {
      Fail("Bzip2InputBuffer", "BZ2_bzDecompressInit failed");
    }
  }
  ~Bzip2InputBuffer() override { BZ2_bzDecompressEnd(&m_bz); }

 private:
  std::size_t Decode(char* dst, std::size_t room) override {
    m_bz.next_in = const_cast<char*>(m_rawBegin);
    m_bz.avail_in = Clamp(static_cast<std::size_t>(m_rawEnd - m_rawBegin));
    m_bz.next_out = dst;
    m_bz.avail_out = Clamp(room);
    const int rc = BZ2_bzDecompress(&m_bz);
    m_rawBegin = m_bz.next_in;
    if (rc == BZ_STREAM_END) m_ended = true;
    if (rc != BZ_OK && rc != BZ_STREAM_END) {
      Fail("Bzip2InputBuffer", "damaged compressed stream (code " + std::to_string(rc) + ")");
    }
    return Clamp(room) - m_bz.avail_out;
  }
  bz_stream m_bz;
};

}  // namespace

/// The chunks waiting for the coding thread and its state; under `mutex`.
struct CompressingBuffer::Coder {
  struct Chunk {
    std::vector<char> bytes;
    std::size_t size;
  };
  std::mutex mutex;
  std::condition_variable changed;  // a chunk queued or coded, or the thread asked to end
  std::deque<Chunk> queued;
  std::vector<std::vector<char>> spare;  // coded chunks, for reuse
  bool busy = false;                     // a chunk is being coded
  bool stopping = false;
  std::string failure;  // the first failure of the coding thread
  std::thread thread;
};

CompressingBuffer::CompressingBuffer(std::streambuf* sink)
    : m_out(kChunkBytes), m_sink(sink), m_in(kChunkBytes) {
  setp(m_in.data(), m_in.data() + m_in.size());
}

CompressingBuffer::~CompressingBuffer() {
  StopCoding();
}

void CompressingBuffer::Hand(std::size_t pending) {
  if (!m_coder) {
    m_coder = std::make_unique<Coder>();
    m_coder->thread = std::thread([this] { CodeQueued(); });
  }
  Coder& coder = *m_coder;
  std::vector<char> next;
  {
    std::unique_lock<std::mutex> lock(coder.mutex);
    coder.changed.wait(
        lock, [&] { return coder.queued.size() < kQueuedChunks || !coder.failure.empty(); });
    if (!coder.failure.empty()) {
      setp(m_in.data(), m_in.data() + m_in.size());
      throw std::runtime_error(coder.failure);
    }
    coder.queued.push_back({std::move(m_in), pending});
    if (!coder.spare.empty()) {
      next = std::move(coder.spare.back());
      coder.spare.pop_back();
    }
  }
  coder.changed.notify_all();
  if (next.empty()) next.resize(kChunkBytes);
  m_in = std::move(next);
  setp(m_in.data(), m_in.data() + m_in.size());
}

void CompressingBuffer::CodeQueued() {
  Coder& coder = *m_coder;
  std::unique_lock<std::mutex> lock(coder.mutex);
  for (;;) {
    coder.changed.wait(lock, [&] { return coder.stopping || !coder.queued.empty(); });
    if (coder.queued.empty()) return;
    Coder::Chunk chunk = std::move(coder.queued.front());
    coder.queued.pop_front();
    // After a failure the stream is lost: the rest is dropped, not coded.
    const bool code = coder.failure.empty();
    coder.busy = true;
    lock.unlock();
    std::string failure;
    try {
      if (code) Code(chunk.bytes.data(), chunk.size, Flush::kNone);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    lock.lock();
    coder.busy = false;
    if (coder.failure.empty()) coder.failure = failure;
    coder.spare.push_back(std::move(chunk.bytes));
    coder.changed.notify_all();
  }
}

void CompressingBuffer::Settle() {
  if (!m_coder) return;
  Coder& coder = *m_coder;
  std::unique_lock<std::mutex> lock(coder.mutex);
  coder.changed.wait(lock, [&] { return coder.queued.empty() && !coder.busy; });
  if (!coder.failure.empty()) throw std::runtime_error(coder.failure);
}

void CompressingBuffer::StopCoding() {
  if (!m_coder || !m_coder->thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_coder->mutex);
    m_coder->stopping = true;
  }
  m_coder->changed.notify_all();
  m_coder->thread.join();
}

void CompressingBuffer::Emit(const char* data, std::size_t n) {
  if (n != 0 &&
      m_sink->sputn(data, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n)) {
    Fail("CompressingBuffer", "write error on the underlying stream");
  }
}

void CompressingBuffer::Drain(Flush mode) {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  if (mode == Flush::kNone) {
    if (pending != 0) {
      Hand(pending);
    } else {
      setp(m_in.data(), m_in.data() + m_in.size());  // bzip2 calls an empty run an error
    }
    return;
  }
  setp(m_in.data(), m_in.data() + m_in.size());
  Settle();
  Code(m_in.data(), pending, mode);
}

void CompressingBuffer::Finish() {
  if (m_finished) return;
  m_finished = true;
  // The coding thread ends whatever the outcome, before the derived codec does.
  struct StopAtEnd {
    CompressingBuffer* buffer;
    ~StopAtEnd() { buffer->StopCoding(); }
  } stop_at_end{this};
  Drain(Flush::kFinish);
  if (m_sink->pubsync() != 0) Fail("CompressingBuffer", "flush error on the underlying stream");
}

CompressingBuffer::int_type CompressingBuffer::overflow(int_type c) {
  if (m_finished) return traits_type::eof();
  Drain(Flush::kNone);
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize CompressingBuffer::xsputn(const char* s, std::streamsize n) {
  if (m_finished) return 0;
  // The bytes fill the chunk in hand, and each full chunk goes to the coding thread, so
  // that the writer waits only while the queue is full, never for the codec itself.
  std::size_t left = static_cast<std::size_t>(n);
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    const std::size_t taken = std::min(left, room);
    std::memcpy(pptr(), s, taken);
    pbump(static_cast<int>(taken));
    left -= taken;
    if (left == 0) return n;
    s += taken;
    Drain(Flush::kNone);
  }
}

int CompressingBuffer::sync() {
  if (m_finished) return 0;
  Drain(Flush::kSync);
  return m_sink->pubsync();
}

DecompressingBuffer::DecompressingBuffer(std::streambuf* source, const char* name)
    : m_source(source), m_raw(kChunkBytes), m_name(name), m_plain(kPlainBytes) {
  setg(m_plain.data(), m_plain.data(), m_plain.data());
}

std::size_t DecompressingBuffer::Produce(char* dst, std::size_t capacity) {
  if (!m_failure.empty()) throw std::runtime_error(m_failure);
  std::size_t produced = 0;
  try {
    while (produced < capacity && !m_ended) {
      if (m_rawBegin == m_rawEnd && !Refill()) Fail(m_name, "compressed stream is truncated");
      produced += Decode(dst + produced, capacity - produced);
    }
  } catch (const std::exception& failure) {
    if (produced == 0) throw;
    m_failure = failure.what();  // reported at the next read, after these bytes
  }
  return produced;
}

bool DecompressingBuffer::Refill() {
  const std::streamsize got =
      m_source->sgetn(m_raw.data(), static_cast<std::streamsize>(m_raw.size()));
  m_rawBegin = m_raw.data();
  m_rawEnd = m_raw.data() + (got > 0 ? got : 0);
  return got > 0;
}

DecompressingBuffer::int_type DecompressingBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t produced = Produce(m_plain.data(), m_plain.size());
  setg(m_plain.data(), m_plain.data(), m_plain.data() + produced);
  return produced == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize DecompressingBuffer::xsgetn(char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (gptr() < egptr()) {
      const std::streamsize take = std::min<std::streamsize>(n - done, egptr() - gptr());
      std::memcpy(s + done, gptr(), static_cast<std::size_t>(take));
      gbump(static_cast<int>(take));
      done += take;
      continue;
    }
    // A request longer than the run is decompressed straight into the caller's memory.
    if (static_cast<std::size_t>(n - done) >= m_plain.size()) {
      const std::size_t produced = Produce(s + done, static_cast<std::size_t>(n - done));
      if (produced == 0) break;
      done += static_cast<std::streamsize>(produced);
    } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
      break;
    }
  }
  return done;
}

Crc32Digest::int_type Crc32Digest::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

std::streamsize Crc32Digest::xsputn(const char* s, std::streamsize n) {
  uLong crc = m_crc;
  for (std::streamsize left = n; left > 0;) {
    const uInt piece = Clamp(static_cast<std::size_t>(left));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(s), piece);
    s += piece;
    left -= piece;
  }
  m_crc = static_cast<uint32_t>(crc);
  return n;
}

std::unique_ptr<CompressingBuffer> MakeZlibOutputBuffer(std::streambuf* sink) {
  return std::make_unique<ZlibOutputBuffer>(sink);
}
std::unique_ptr<CompressingBuffer> MakeBzip2OutputBuffer(std::streambuf* sink) {
  return std::make_unique<Bzip2OutputBuffer>(sink);
}
std::unique_ptr<DecompressingBuffer> MakeZlibInputBuffer(std::streambuf* source) {
  return std::make_unique<ZlibInputBuffer>(source);
}
std::unique_ptr<DecompressingBuffer> MakeBzip2InputBuffer(std::streambuf* source) {
  return std::make_unique<Bzip2InputBuffer>(source);
}

}  // namespace zohm
