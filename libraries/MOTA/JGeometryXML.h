#ifndef MOTA_JGEOMETRYXML_H
#define MOTA_JGEOMETRYXML_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <MOTA/JGeometry.h>

namespace mota {

/// The "xmlfile://<path>" geometry: an XML detector description read once into a DOM and
/// queried from it. A caller may rely on:
///  - the description may be split into files joined by XML external entities; only files inside
///    the main file's folder are read (an entity outside it, or on the network, is refused);
///  - a file that is not well-formed makes the constructor throw, naming the file, line and
///    column; so does a missing file;
///  - the description serves every run;
///  - queries are thread-safe.
class JGeometryXML : public JGeometry {
 public:
  JGeometryXML(std::string url, int32_t run, std::string context = "default");
  ~JGeometryXML() override;

  const char* className() override { return "JGeometryXML"; }

  bool Get(std::string xpath, std::string& sval) override;
  bool Get(std::string xpath, std::map<std::string, std::string>& svals) override;
  bool GetMultiple(std::string xpath, std::vector<std::string>& vsval) override;
  bool GetMultiple(std::string xpath,
                   std::vector<std::map<std::string, std::string>>& vsvals) override;
  using JGeometry::Get;
  using JGeometry::GetMultiple;

  /// The main file of the description, absolute.
  const std::string& GetFilename() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mota

#endif  // MOTA_JGEOMETRYXML_H
