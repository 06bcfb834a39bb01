// Hostile raw files: any bytes, read as a raw-format file by the raw-data event source, give
// every event the source hands out and its objects of every raw-data type, or an error; never
// a crash, a hang or an allocation that the bytes do not justify. A structure that contradicts
// itself ends the process with status -1, as it would end a job; `tests/fuzz/run` fuzzes this
// target in forked children, so that such an exit ends one child only.
#include <DAQ/DAQDataTypes.h>
#include <DAQ/DAQ_init.h>
#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A small event buffer, so that larger events take the source's enlarging road.
constexpr const char* kBufferOption = "-PTARN:BUFFER_SIZE=4096";
// Files of the fuzzer end their events here; more is a loop that never ends.
constexpr int kMostEvents = 4096;

/// The application whose parameters the source reads.
std::unique_ptr<mota::JApplication> MakeApplication() {
  static char name[] = "fuzz_tarn";
  static char option[64];
  std::snprintf(option, sizeof option, "%s", kBufferOption);
  static char* argv[] = {name, option, nullptr};
  return std::make_unique<mota::JApplication>(2, argv);
}

std::string ScratchFile() {
  char pattern[] = "/tmp/tarn-fuzz-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  return pattern;
}

/// Asks for the objects of every raw-data type of the loop's current event.
void GetEveryType(mota::JEventLoop& loop) {
  DAQDataTypes::ForEach([&loop](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    std::vector<const T*> objects;
    loop.Get(objects);
  });
}

/// Every event of the file at `path`, through a loop of its own with every raw-data factory, so
/// that whatever one input allocates is freed before the next (a leak check compares the two).
void ReadEveryEvent(mota::JApplication& app, const std::string& path) {
  JEventSource_TARN source(path.c_str());
  mota::JEventLoop loop(&app);
  DAQ_init(&loop);
  for (int events = 0; events < kMostEvents; ++events) {
    mota::JEvent event;
    if (source.GetEvent(event) != NOERROR) break;
    mota::JEvent& current = loop.GetJEvent();
    current.SetJEventSource(&source);
    current.SetRef(event.GetRef());
    current.SetRunNumber(event.GetRunNumber());
    current.SetEventNumber(event.GetEventNumber());
    loop.PrepareForEvent();
    try {
      GetEveryType(loop);
    } catch (const mota::JException&) {
      // A decoder's refusal of one event; the next event is read as usual.
    }
    loop.PrepareForEvent();
    source.FreeEvent(current);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchFile();
  static const std::unique_ptr<mota::JApplication> app = MakeApplication();
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  std::cout.setstate(std::ios::badbit);  // the source's reports; libFuzzer's go on
  std::cerr.setstate(std::ios::badbit);
  try {
    ReadEveryEvent(*app, path);
  } catch (const mota::JException&) {
  }
  return 0;
}
