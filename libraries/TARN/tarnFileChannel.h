#ifndef TARN_TARNFILECHANNEL_H
#define TARN_TARNFILECHANNEL_H

#include <TARN/tarnException.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tarn {

/// A raw-format file opened for reading. `open` accepts the file only when it
/// begins with a block header whose magic word reads correctly in either byte
/// order and whose block length is at least the header's eight words;
/// otherwise it throws `tarnException` naming the file and the fault.
class tarnFileChannel {
 public:
  /// `mode` "r" (the only mode this library provides); `bufferSize` in bytes.
  tarnFileChannel(std::string fileName, std::string mode, int bufferSize);
  virtual ~tarnFileChannel();
  tarnFileChannel(const tarnFileChannel&) = delete;
  tarnFileChannel& operator=(const tarnFileChannel&) = delete;

  void open();
  void close();

  bool isOpen() const { return stream_.is_open(); }
  /// True when the file's byte order is the opposite of the host's (known after `open`).
  bool swapNeeded() const { return swap_; }
  const std::string& getFileName() const { return fileName_; }
  int getBufferSize() const { return bufferSize_; }

 private:
  std::string fileName_;
  std::string mode_;
  int bufferSize_;
  std::ifstream stream_;
  bool swap_ = false;
};

}  // namespace tarn

#endif
