#pragma once
// Compressing and decompressing stream buffers of the ZOHM streams (zlib and bzip2),
// and the CRC-32 digest of their record integrity words.
//
// Each buffer stands over another stream buffer that it does not own. An output
// buffer compresses what is written into it and passes the compressed bytes on;
// `pubsync` makes a sync flush, `Finish` ends the compressed stream. A full chunk of
// input is compressed on a coding thread of the buffer's own, so that a writer (and
// any lock it holds) waits only while chunks queue up, never for a bzip2 block to be
// sorted; the codec sees the same bytes and flushes in the same order, so the stream is
// the one that coding in the writer's thread would make. A failure of the coding
// thread is thrown by the next write, flush or Finish. An input buffer delivers the
// decompressed bytes and reports end of file at the end of the compressed stream.
// Damaged or truncated data and a sink that refuses bytes throw std::runtime_error;
// the streams let it reach their caller.

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace zohm {

/// Base of the compressing output buffers: collects bytes and hands them to the codec.
/// One thread at a time writes into a buffer; the coding thread is the buffer's own.
class CompressingBuffer : public std::streambuf {
 public:
  /// Ends the compressed stream (zlib trailer, bzip2 end of stream) and passes every
  /// byte on to the sink; throws when the sink refuses them. Idempotent. Afterwards
  /// the coding thread has ended. A derived codec calls it before its state ends.
  void Finish();
  ~CompressingBuffer() override;

 protected:
  enum class Flush { kNone, kSync, kFinish };
  explicit CompressingBuffer(std::streambuf* sink);
  /// Compresses `n` bytes (none for a flush) and emits the result through Emit.
  virtual void Code(const char* data, std::size_t n, Flush mode) = 0;
  /// Passes compressed bytes to the sink.
  void Emit(const char* data, std::size_t n);
  std::vector<char> m_out;
  bool m_finished = false;

 private:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
  void Drain(Flush mode);
  /// Queues the first `pending` bytes of the input chunk for the coding thread and
  /// takes a fresh chunk; waits while the queue is full.
  void Hand(std::size_t pending);
  /// Waits until every queued chunk is coded; throws the coding thread's failure.
  void Settle();
  /// The coding thread: codes queued chunks in order until it is stopped.
  void CodeQueued();
  void StopCoding();

  std::streambuf* m_sink;
  std::vector<char> m_in;
  struct Coder;
  std::unique_ptr<Coder> m_coder;  ///< started at the first full chunk
};

/// Base of the decompressing input buffers.
class DecompressingBuffer : public std::streambuf {
 public:
  ~DecompressingBuffer() override = default;

 protected:
  DecompressingBuffer(std::streambuf* source, const char* name);
  /// One call of the decoder on the raw bytes in hand, into [dst, dst + room);
  /// returns the bytes made, sets m_ended at the end of the compressed stream and
  /// throws on damaged data.
  virtual std::size_t Decode(char* dst, std::size_t room) = 0;
  const char* m_rawBegin = nullptr;
  const char* m_rawEnd = nullptr;
  bool m_ended = false;

 private:
  /// Fills [dst, dst + capacity) up to the end of the compressed stream; returns the
  /// bytes made, 0 only at that end. A failure after some bytes is thrown by the
  /// next call, so that what came before it is delivered first.
  std::size_t Produce(char* dst, std::size_t capacity);
  /// Refills the raw input from the source; returns false at the source's end.
  bool Refill();
  std::streambuf* m_source;
  std::vector<char> m_raw;
  const char* m_name;
  std::string m_failure;
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  std::vector<char> m_plain;
};

/// An output buffer that keeps only the CRC-32 of what is written into it: zlib's
/// crc32 started from 0 (ISO-HDLC, as in zlib and gzip).
class Crc32Digest : public std::streambuf {
 public:
  uint32_t digest() const { return m_crc; }

 private:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  uint32_t m_crc = 0;
};

/// The compression codes of the status word and a factory for each direction.
std::unique_ptr<CompressingBuffer> MakeZlibOutputBuffer(std::streambuf* sink);
std::unique_ptr<CompressingBuffer> MakeBzip2OutputBuffer(std::streambuf* sink);
std::unique_ptr<DecompressingBuffer> MakeZlibInputBuffer(std::streambuf* source);
std::unique_ptr<DecompressingBuffer> MakeBzip2InputBuffer(std::streambuf* source);

}  // namespace zohm
