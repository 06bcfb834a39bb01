// Hostile event files for the framework's file sources: any bytes, read by a source, give every
// event it hands out and its objects of every type and tag it serves, or an exception that names
// the file; never a crash, a hang or an allocation that the bytes do not justify.
#ifndef TESTS_ZOHM_SOURCES_SOURCEFUZZING_H
#define TESTS_ZOHM_SOURCES_SOURCEFUZZING_H

#include "SourceTestKit.h"

#include <MOTA/JException.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace source_fuzzing {

// Inputs of the fuzzer end their events well before this; more is a loop that never ends.
constexpr int kMostEvents = 4096;

/// The calibrations, the application and one loop with every factory the sources fill, made
/// once for all inputs.
struct Framework {
  Framework() {
    static char name[] = "fuzz_source";
    static char field[] = "-PBFIELD_MAP=Const:2";  // tracks are swum through a uniform field
    static char* argv[] = {name, field, nullptr};
    app = std::make_unique<DApplication>(2, argv);
    loop = std::make_unique<mota::JEventLoop>(app.get());
    source_test::AddSourceFactories(*loop);
  }
  source_test::Calibration calibration;
  std::unique_ptr<DApplication> app;
  std::unique_ptr<mota::JEventLoop> loop;
};

/// Asks every factory of the loop for its objects and writes them out as rows.
inline void GetEveryFactory(mota::JEventLoop& loop) {
  for (mota::JFactory_base* factory : loop.GetFactories()) {
    factory->GetNrows(true);
    std::vector<mota::JFactory_base::Row> rows;
    factory->toStrings(rows);
  }
}

/// Every event of the file at `path`. A file whose events change run would end the process, as
/// the source announces: only the events of the first run that is asked for are opened.
template <class Source>
void ReadEveryEvent(mota::JEventLoop& loop, const std::string& path) {
  std::unique_ptr<Source> source;
  try {
    source = std::make_unique<Source>(path.c_str());
  } catch (const std::runtime_error&) {
    return;  // a header of another schema
  }
  bool asked = false;
  int32_t run = 0;
  for (int events = 0; events < kMostEvents; ++events) {
    mota::JEvent event;
    if (source->GetEvent(event) != NOERROR) break;
    source_test::LoadEvent(loop, *source, event);
    if (!asked || event.GetRunNumber() == run) {
      asked = true;
      run = event.GetRunNumber();
      GetEveryFactory(loop);
    }
    loop.PrepareForEvent();
    source->FreeEvent(loop.GetJEvent());
  }
}

/// The body of a source's fuzzer: the bytes as the records of a file behind the schema's own
/// header `header`, read by a `Source`. Damaged headers are the record streams' own fuzzer's.
template <class Source>
int FuzzOneFile(const std::string& header, const uint8_t* data, size_t size) {
  static Framework framework;
  static const std::string path = (framework.calibration.dir.path() / "fuzz.zohm").string();
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(header.data(), 1, header.size(), out);
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  std::cout.setstate(std::ios::badbit);  // the source's reports; libFuzzer's go on
  std::cerr.setstate(std::ios::badbit);
  try {
    ReadEveryEvent<Source>(*framework.loop, path);
  } catch (const mota::JException&) {
    // A damaged file ends the job with this exception, which names the file.
  }
  return 0;
}

}  // namespace source_fuzzing

#endif  // TESTS_ZOHM_SOURCES_SOURCEFUZZING_H
