#include <TARN/tarnFileChannel.h>
#include <TARN/tarnFormat.h>

#include <cstdio>

namespace tarn {

tarnFileChannel::tarnFileChannel(std::string fileName, std::string mode, int bufferSize)
    : fileName_(std::move(fileName)), mode_(std::move(mode)), bufferSize_(bufferSize) {}

tarnFileChannel::~tarnFileChannel() {
  close();
}

void tarnFileChannel::open() {
  const std::string where = "tarnFileChannel \"" + fileName_ + "\": ";
  if (mode_ != "r")
    throw tarnException(where + "mode \"" + mode_ + "\" is not supported (only \"r\")");
  if (stream_.is_open()) return;
  stream_.open(fileName_, std::ios::binary);
  if (!stream_.is_open()) throw tarnException(where + "cannot be opened for reading");

  uint32_t header[kBlockHeaderWords] = {};
  stream_.read(reinterpret_cast<char*>(header), sizeof(header));
  const std::streamsize got = stream_.gcount();
  if (got != static_cast<std::streamsize>(sizeof(header))) {
    stream_.close();
    throw tarnException(where + "only " + std::to_string(got) +
                        " bytes, shorter than a block header (32 bytes)");
  }
  const uint32_t magic = header[kBlockMagicWord];
  if (magic != kMagic && magic != kMagicSwapped) {
    stream_.close();
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08x", magic);
    throw tarnException(where + "word 7 of the first block header is " + hex +
                        ", not the magic word");
  }
  swap_ = magic == kMagicSwapped;
  const uint32_t length =
      swap_ ? ByteReversed32(header[kBlockLengthWord]) : header[kBlockLengthWord];
  if (length < kBlockHeaderWords) {
    stream_.close();
    throw tarnException(where + "first block length " + std::to_string(length) +
                        " words is shorter than its 8-word header");
  }
  stream_.clear();
  stream_.seekg(0);
}

void tarnFileChannel::close() {
  if (stream_.is_open()) stream_.close();
}

}  // namespace tarn
