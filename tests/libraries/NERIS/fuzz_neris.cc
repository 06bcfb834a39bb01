// Hostile descriptions: any bytes as the main file of a description in a folder of its own
// must be read and walked, or refused with an error, never crash or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <NERIS/CodeWriter.h>
#include <NERIS/NerisError.h>
#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>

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
  xercesc::DOMDocument* doc = neris::buildDOMDocument(file, false);
  if (doc == nullptr) return 0;
  try {
    if (auto* top = doc->getElementById(neris::XString("everything").unicode_str())) {
      neris::CodeWriter walker;
      walker.translate(top);
    }
  } catch (const neris::NerisError&) {
  }
  doc->release();
  return 0;
}
