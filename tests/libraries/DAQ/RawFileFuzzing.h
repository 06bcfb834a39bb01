// Hostile raw files: any bytes, read as a raw-format file by the raw-data event source, give
// every event the source hands out and the objects of every factory of the loop, or an error;
// never a crash, a hang or an allocation that the bytes do not justify. A structure that
// contradicts itself throws the framework's exception, as it would end a job.
#ifndef TESTS_DAQ_RAWFILEFUZZING_H
#define TESTS_DAQ_RAWFILEFUZZING_H

#include "../MOTA/LoadEvent.h"

#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace raw_fuzzing {

// Inputs of the fuzzer end their events well before this; more is a loop that never ends.
constexpr int kMostEvents = 4096;
// A small event buffer, so that larger events take the source's enlarging road.
constexpr const char* kBufferOption = "-PTARN:BUFFER_SIZE=4096";

/// A file of its own in the system's temporary folder, for the bytes of each input.
inline std::string ScratchFile(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) ::close(fd);
  return pattern;
}

/// The application whose parameters the source and the factories read: the buffer option and
/// `options`.
inline std::unique_ptr<mota::JApplication> MakeApplication(
    const std::vector<std::string>& options) {
  static std::vector<std::string> args;
  args = {"fuzz_raw_file", kBufferOption};
  args.insert(args.end(), options.begin(), options.end());
  static std::vector<char*> argv;
  argv.clear();
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return std::make_unique<mota::JApplication>(static_cast<int>(args.size()), argv.data());
}

/// Every event of the file at `path`, read by a source of its own into `loop`, as a job reads
/// each of its files. Each factory of the loop is asked for its objects, and the last event's
/// objects are released before the source closes, so that an input leaves nothing behind.
inline void ReadEveryEvent(mota::JEventLoop& loop, const std::string& path) {
  JEventSource_TARN source(path.c_str());
  for (int events = 0; events < kMostEvents; ++events) {
    mota::JEvent event;
    if (source.GetEvent(event) != NOERROR) break;
    mota::test_support::LoadEvent(loop, source, event);
    try {
      for (mota::JFactory_base* factory : loop.GetFactories())
        factory->GetNrows(true);
    } catch (const mota::JException&) {
      // A decoder's refusal of one event; the next event is read as usual.
    }
    loop.PrepareForEvent();
    source.FreeEvent(loop.GetJEvent());
  }
}

/// The body of a raw-file fuzzer: the bytes as a file, read with the application's `options`
/// into a loop whose factories `add_factories` makes. The application and the loop are made
/// once, as a job makes them, and every input is a file of its own: what a file costs a job is
/// what an input costs here.
template <class AddFactories>
int FuzzRawFile(const uint8_t* data, size_t size, const std::vector<std::string>& options,
                AddFactories add_factories) {
  static const std::string path = ScratchFile("raw-fuzz");
  static const std::unique_ptr<mota::JApplication> app = MakeApplication(options);
  static const std::unique_ptr<mota::JEventLoop> loop = [&] {
    auto made = std::make_unique<mota::JEventLoop>(app.get());
    add_factories(*made);
    return made;
  }();
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  std::cout.setstate(std::ios::badbit);  // the source's reports; libFuzzer's go on
  std::cerr.setstate(std::ios::badbit);
  try {
    ReadEveryEvent(*loop, path);
  } catch (const mota::JException&) {
  }
  return 0;
}

}  // namespace raw_fuzzing

#endif  // TESTS_DAQ_RAWFILEFUZZING_H
