#ifndef TESTS_SRC_SIMTESTING_HH
#define TESTS_SRC_SIMTESTING_HH

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace simtest {

/// Removes, when the process ends, the scratch folders it made that are still there: a test
/// that ends its process with exit (a death test's child) leaves its folders' destructors unrun.
inline void RemoveAtExit(const std::string& path) {
  struct Folders {
    std::mutex mutex;
    std::set<std::string> paths;
    ~Folders() {
      for (const std::string& folder : paths) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    }
  };
  static Folders folders;
  std::lock_guard<std::mutex> lock(folders.mutex);
  folders.paths.insert(path);
}

/// A scratch folder of its own for each test that writes files; removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/vexmoor-sim-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
    RemoveAtExit(path_);
  }
  ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The materials every test description uses.
inline const char* kMaterials = R"(
<materials>
  <element name="Hydrogen" symbol="H" z="1" a="1.00797" density="8.38e-05"/>
  <element name="Nitrogen" symbol="N" z="7" a="14.0067" density="0.00116"/>
  <element name="Oxygen" symbol="O" z="8" a="15.9995" density="0.00133"/>
  <element name="Aluminum" symbol="Al" z="13" a="26.9815" density="2.7"/>
  <element name="Water1" symbol="W" z="8" a="16" density="1.0"/>
  <composite name="Air" density="0.001214">
    <addmaterial material="Nitrogen"><fractionmass fraction="0.76"/></addmaterial>
    <addmaterial material="Oxygen"><fractionmass fraction="0.24"/></addmaterial>
  </composite>
  <composite name="Water" density="1.0">
    <addmaterial material="Hydrogen"><natoms n="2"/></addmaterial>
    <addmaterial material="Oxygen"><natoms n="1"/></addmaterial>
  </composite>
</materials>
)";

/// A NERIS document of the test materials, the given sections and regions.
inline std::string Description(const std::string& sections, const std::string& regions = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NERIS>\n") + kMaterials +
         sections + (regions.empty() ? "" : "<regions>\n" + regions + "</regions>\n") +
         "</NERIS>\n";
}

}  // namespace simtest

#endif
