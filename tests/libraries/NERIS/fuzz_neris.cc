// Hostile descriptions: any bytes as the main file of a description in a folder of its own
// must be read and walked by the check every reader shares, or refused with an error, never
// crash, hang or take memory beyond the readers' bound.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <NERIS/CodeWriter.h>
#include <NERIS/NerisError.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/neris-fuzz-XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
  const std::string file = folder + "/main.xml";
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  std::cerr.setstate(std::ios::badbit);  // the parser's own reports; libFuzzer's go on
  try {
    neris::checkDescription(file);
  } catch (const neris::NerisError&) {
  }
  return 0;
}
