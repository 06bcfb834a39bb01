#ifndef TESTS_NERIS_NERISTESTING_H
#define TESTS_NERIS_NERISTESTING_H

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>

#include <NERIS/buildDOMDocument.h>

namespace neris::testing {

inline std::string FixtureDir() {
  return std::string(VEXMOOR_TEST_DATA_DIR) + "/neris";
}

struct ReleaseDocument {
  void operator()(xercesc::DOMDocument* doc) const {
    if (doc) doc->release();
  }
};
using Document = std::unique_ptr<xercesc::DOMDocument, ReleaseDocument>;

inline Document Read(const std::string& file, bool keepEntities = false) {
  return Document(buildDOMDocument(file, keepEntities));
}

/// A scratch folder of its own for each test that writes descriptions.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/neris-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file) << text;
    return file;
  }

 private:
  std::string path_;
};

}  // namespace neris::testing

#endif  // TESTS_NERIS_NERISTESTING_H
