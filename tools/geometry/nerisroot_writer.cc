// Writes nerisroot.h, the compiled-in geometry of a NERIS description: the two functions
// nerisroot() and md5geom() over a record of the builder's calls (see
// ZTGEOMETRY/DGeometryScript.h), made by one walk of the description with the same walker as
// every other reader.
//
// Usage: nerisroot_writer <main description file> <output header>
//
// The checksum is the MD5 of the bytes of the description's files, the main file first and
// then every file it includes in the order its elements first appear, so that changing one
// number anywhere changes it.
#include <NERIS/CodeWriter.h>
#include <NERIS/NerisError.h>
#include <NERIS/Units.h>
#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>

#include <TMD5.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using neris::Refsys;
using neris::Substance;
using neris::XString;
using xercesc::DOMElement;

constexpr double kDegreesPerRadian = 180 / M_PI;

std::string Attr(const DOMElement* el, const char* name) {
  return XString(el->getAttribute(XString(name).unicode_str()));
}

bool Has(const DOMElement* el, const char* name) {
  return el->hasAttribute(XString(name).unicode_str());
}

std::vector<double> Numbers(const DOMElement* el, const char* name,
                            std::vector<double> fallback = {}) {
  if (!Has(el, name)) return fallback;
  std::istringstream in(Attr(el, name));
  std::vector<double> values;
  for (double v; in >> v;)
    values.push_back(v);
  return values;
}

/// A value as the builder stores it: six significant digits.
std::string G(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct MixtureRow {
  std::string name;
  double density;
  int id;
  std::vector<std::array<double, 3>> entries;  // A, Z, weight
};

/// Records the builder's calls during the walk and writes them out.
class RootWriter : public neris::CodeWriter {
 public:
  std::vector<std::string> steps;
  std::ostringstream materials, mixtures, entries, media, volumes, sections, divisions, placements;
  int entry_count = 0;

  int createMaterial(DOMElement* el) override {
    const int id = CodeWriter::createMaterial(el);
    const Substance& s = fSubst;
    if (s.isElement()) {
      steps.push_back("kMaterial");
      const bool given = s.getRadLength() > 0;
      materials << "    {" << Quoted(s.getName()) << ", " << G(s.getAtomicWeight()) << ", "
                << G(s.getAtomicNumber()) << ", " << G(s.getDensity()) << ", " << id << ", "
                << (given ? "true" : "false") << ", " << G(s.getRadLength()) << ", "
                << G(s.getIntLength()) << "},\n";
      return id;
    }
    steps.push_back("kMixture");
    std::vector<std::array<double, 3>> list;
    Expand(s, 1.0, list);
    mixtures << "    {" << Quoted(s.getName()) << ", " << list.size() << ", " << G(s.getDensity())
             << ", " << id << ", " << entry_count << "},\n";
    for (const auto& e : list) {
      entries << "    {" << G(e[0]) << ", " << G(e[1]) << ", " << G(e[2]) << "},\n";
    }
    entry_count += static_cast<int>(list.size());
    return id;
  }

  int createSolid(DOMElement* el, Refsys& ref) override {
    const int id = CodeWriter::createSolid(el, ref);
    const std::string name = Attr(el, "name");
    ++medium_count_;
    Medium(el, ref, name + " " + fSubst.getName());
    Shape(el, name);
    index_[el] = volume_count_++;
    return id;
  }

  int createVolume(DOMElement* el, Refsys& ref) override {
    const int copy = CodeWriter::createVolume(el, ref);
    fPendingPlacement = false;
    if (!top_set_) {
      steps.push_back("kTopVolume");
      top_set_ = true;
    }
    steps.push_back("kPlacement");
    const char* matrix = "kRotation";
    if (!ref.fRotated) {
      const bool zero = ref.fOrigin[0] == 0 && ref.fOrigin[1] == 0 && ref.fOrigin[2] == 0;
      matrix = zero ? "kIdentity" : "kTranslation";
    }
    placements << "    {" << index_.at(ref.fMother) << ", " << index_.at(el) << ", " << copy << ", "
               << matrix << ", {" << G(ref.fOrigin[0]) << ", " << G(ref.fOrigin[1]) << ", "
               << G(ref.fOrigin[2]) << "}, {";
    if (ref.fRotated) {
      // GEANT3 angles: polar angle and azimuth of each daughter axis (a column of R).
      for (int axis = 0; axis < 3; ++axis) {
        const double theta = std::acos(std::max(-1.0, std::min(1.0, ref.fRmatrix[2][axis])));
        const double phi = std::atan2(ref.fRmatrix[1][axis], ref.fRmatrix[0][axis]);
        placements << (axis ? ", " : "") << G(theta * kDegreesPerRadian) << ", "
                   << G(phi * kDegreesPerRadian);
      }
    } else {
      placements << "0, 0, 0, 0, 0, 0";
    }
    placements << "}},\n";
    return copy;
  }

  int createDivision(XString& name, Refsys& ref) override {
    const int ncells = CodeWriter::createDivision(name, ref);
    const Refsys::Partition& cells = ref.fPartition;
    const DOMElement* divided = ref.fMother;
    const std::string shape = ShapeOf(divided);
    int axis = 0;
    if (shape == "box" && cells.axis == "x") axis = 1;
    if (shape == "box" && cells.axis == "y") axis = 2;
    if (shape == "tubs" && cells.axis == "phi") axis = 2;
    if (axis == 0) {
      throw neris::NerisError(neris::where(cells.divEl) + "the compiled geometry divides boxes " +
                              "along x or y and tubes along phi only, not a " + shape + " along " +
                              cells.axis);
    }
    steps.push_back("kDivision");
    divisions << "    {" << index_.at(divided) << ", " << Quoted(name) << ", " << axis << ", "
              << ncells << ", " << G(cells.start) << ", " << G(cells.step) << "},\n";
    shape_of_[cells.divEl] = shape;
    index_[cells.divEl] = volume_count_++;
    return ncells;
  }

  void createTrailer() override { steps.push_back("kClose"); }

 private:
  /// The entries of a material: elements as themselves, compounds by the mass of their atoms,
  /// mixtures by mass fraction, each component's entries in turn; repeats are kept.
  static void Expand(const Substance& s, double scale, std::vector<std::array<double, 3>>& out) {
    if (s.isElement()) {
      out.push_back({s.getAtomicWeight(), s.getAtomicNumber(), scale});
      return;
    }
    double atoms_mass = 0;
    for (const auto& brew : s.fBrewList) {
      if (brew.natoms > 0) atoms_mass += brew.natoms * MolarMass(*brew.sub);
    }
    for (const auto& brew : s.fBrewList) {
      const double fraction =
          brew.natoms > 0 ? brew.natoms * MolarMass(*brew.sub) / atoms_mass : brew.wfact;
      Expand(*brew.sub, scale * fraction, out);
    }
  }

  /// g/mol of an element or of a compound given by atom counts.
  static double MolarMass(const Substance& s) {
    if (s.isElement()) return s.getAtomicWeight();
    double mass = 0;
    for (const auto& brew : s.fBrewList) {
      if (brew.natoms <= 0) {
        throw neris::NerisError(neris::where(s.fElement) + "material " + s.getName() +
                                " is counted by atoms but has no molar mass");
      }
      mass += brew.natoms * MolarMass(*brew.sub);
    }
    return mass;
  }

  void Medium(const DOMElement* el, const Refsys& ref, const std::string& name) {
    int ifield = 0;
    double fieldm = 0, tmaxfd = 0;
    if (const DOMElement* field = UniformField(ref.fRegion)) {
      neris::Units units;
      units.getConversions(field);
      const auto b = Numbers(field, "Bx_By_Bz", {0, 0, 0});
      ifield = 2;
      fieldm = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) / units.kG;
      tmaxfd = 1;
    }
    const int isvol = Attr(el, "sensitive") == "true" ? 1 : 0;
    steps.push_back("kMedium");
    media << "    {" << Quoted(name) << ", " << medium_count_ << ", " << fSubst.fUniqueID << ", "
          << isvol << ", " << ifield << ", " << G(fieldm) << ", " << G(tmaxfd)
          << ", -1, -1, 0.001, -1},\n";
  }

  /// The field of a region when it is uniform (the first field kind decides), else null.
  static const DOMElement* UniformField(const DOMElement* region) {
    if (region == nullptr) return nullptr;
    for (auto* child = region->getFirstElementChild(); child;
         child = child->getNextElementSibling()) {
      const std::string tag = XString(child->getTagName());
      if (tag == "uniformBfield") return child;
      if (tag == "noBfield" || tag == "mappedBfield" || tag == "computedBfield") return nullptr;
    }
    return nullptr;
  }

  std::string ShapeOf(const DOMElement* el) const {
    auto it = shape_of_.find(el);
    if (it != shape_of_.end()) return it->second;
    return XString(el->getTagName());
  }

  void Shape(const DOMElement* el, const std::string& name) {
    const std::string tag = XString(el->getTagName());
    neris::Units units;
    units.getConversions(el);
    const double cm = 1 / units.cm, deg = 1 / units.deg;
    std::vector<double> p;
    std::string kind;
    bool sectioned = false;
    if (tag == "box") {
      const auto s = Numbers(el, "X_Y_Z");
      kind = "kBox";
      p = {s[0] / 2 * cm, s[1] / 2 * cm, s[2] / 2 * cm};
    } else if (tag == "tubs") {
      const auto s = Numbers(el, "Rio_Z");
      const auto profile = Numbers(el, "profile", {0, 360 * units.deg});
      if (profile[1] * deg >= 360) {
        kind = "kTube";
        p = {s[0] * cm, s[1] * cm, s[2] / 2 * cm};
      } else {
        kind = "kTubs";
        p = {s[0] * cm, s[1] * cm, s[2] / 2 * cm, profile[0] * deg,
             (profile[0] + profile[1]) * deg};
      }
    } else if (tag == "eltu") {
      const auto s = Numbers(el, "Rxy_Z");
      kind = "kEltu";
      p = {s[0] * cm, s[1] * cm, s[2] / 2 * cm};
    } else if (tag == "pcon" || tag == "pgon") {
      const auto profile = Numbers(el, "profile", {0, 360 * units.deg});
      int nz = 0;
      for (auto* c = el->getFirstElementChild(); c; c = c->getNextElementSibling())
        ++nz;
      kind = tag == "pcon" ? "kPcon" : "kPgon";
      p = {profile[0] * deg, profile[1] * deg};
      if (tag == "pgon") p.push_back(std::stoi(Attr(el, "segments")));
      p.push_back(nz);
      sectioned = true;
    } else if (tag == "trd") {
      const auto s = Numbers(el, "Xmp_Ymp_Z");
      const auto tilt = Numbers(el, "inclination", {0, 0});
      const double tx = std::tan(tilt[0] * deg / kDegreesPerRadian);
      const double ty = std::tan(tilt[1] * deg / kDegreesPerRadian);
      kind = "kTrap";
      p = {s[4] / 2 * cm,
           std::atan(std::hypot(tx, ty)) * kDegreesPerRadian,
           std::atan2(ty, tx) * kDegreesPerRadian,
           s[2] / 2 * cm,
           s[0] / 2 * cm,
           s[0] / 2 * cm,
           0,
           s[3] / 2 * cm,
           s[1] / 2 * cm,
           s[1] / 2 * cm,
           0};
    } else {
      throw neris::NerisError(neris::where(el) + "the compiled geometry has no <" + tag +
                              "> shape");
    }
    steps.push_back("kVolume");
    volumes << "    {" << Quoted(name) << ", " << kind << ", " << medium_count_ << ", {";
    for (std::size_t i = 0; i < p.size(); ++i)
      volumes << (i ? ", " : "") << G(p[i]);
    volumes << "}},\n";
    if (!sectioned) return;
    for (auto* plane = el->getFirstElementChild(); plane; plane = plane->getNextElementSibling()) {
      neris::Units u;
      u.getConversions(plane);
      const auto rz = Numbers(plane, "Rio_Z");
      steps.push_back("kSection");
      sections << "    {" << G(rz[2] / u.cm) << ", " << G(rz[0] / u.cm) << ", " << G(rz[1] / u.cm)
               << "},\n";
    }
  }

  std::map<const DOMElement*, int> index_;  // shape or dividing placement to volume index
  std::map<const DOMElement*, std::string> shape_of_;  // division to the shape it divides
  int volume_count_ = 0;
  int medium_count_ = 0;
  bool top_set_ = false;
};

/// The description's files in the order their elements first appear, the main file first.
std::vector<std::string> DescriptionFiles(const DOMElement* root, const std::string& main) {
  std::vector<std::string> files{main};
  std::set<std::string> seen{main};
  const std::string folder = main.substr(0, main.find_last_of('/') + 1);
  std::function<void(const DOMElement*)> visit = [&](const DOMElement* el) {
    neris::SourcePosition at;
    if (neris::sourcePosition(el, at) && !at.file.empty()) {
      std::string file = at.file;
      if (file.rfind("file:", 0) == 0) file = file.substr(5);
      if (file.front() != '/') file = folder + file;
      if (seen.insert(file).second && file != main) files.push_back(file);
    }
    for (auto* c = el->getFirstElementChild(); c; c = c->getNextElementSibling())
      visit(c);
  };
  visit(root);
  return files;
}

std::string Checksum(const std::vector<std::string>& files) {
  TMD5 md5;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    md5.Update(reinterpret_cast<const UChar_t*>(bytes.data()), static_cast<UInt_t>(bytes.size()));
  }
  md5.Final();
  return md5.AsString();
}

void Table(std::ostream& out, const char* type, const char* name, const std::ostringstream& rows) {
  // an empty table keeps one blank row, since C++ has no arrays of no elements
  const std::string body = rows.str().empty() ? "    {},\n" : rows.str();
  out << "const " << type << " " << name << "[] = {\n" << body << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: nerisroot_writer <description.xml> <nerisroot.h>\n";
    return 2;
  }
  const std::string main_file = argv[1], output = argv[2];
  xercesc::DOMDocument* doc = neris::buildDOMDocument(main_file, false);
  if (doc == nullptr) {
    std::cerr << "nerisroot_writer: cannot read the description " << main_file << "\n";
    return 1;
  }
  RootWriter writer;
  std::string md5;
  try {
    const auto files = DescriptionFiles(doc->getDocumentElement(), main_file);
    md5 = Checksum(files);
    writer.translate(doc->getElementById(XString("everything").unicode_str()));
  } catch (const std::exception& e) {
    std::cerr << "nerisroot_writer: " << e.what() << "\n";
    doc->release();
    return 1;
  }
  doc->release();

  std::ostringstream out;
  // The text names no folder, so that every clone of the sources writes the same header.
  const std::string main_name = main_file.substr(main_file.find_last_of('/') + 1);
  out << "// The compiled-in geometry of the description " << main_name << ",\n"
      << "// written at build time by nerisroot_writer from the description.\n"
      << "#include <ZTGEOMETRY/DGeometryScript.h>\n\n"
      << "class TGeoManager;\n\n"
      << "namespace {\n"
      << "namespace nerisroot_record {\n"
      << "using namespace geometry_script;\n\n"
      << "const Step kSteps[] = {\n";
  for (std::size_t i = 0; i < writer.steps.size(); ++i) {
    out << (i % 8 ? " " : "    ") << writer.steps[i] << ","
        << (i % 8 == 7 || i + 1 == writer.steps.size() ? "\n" : "");
  }
  out << "};\n\n";
  Table(out, "Material", "kMaterials", writer.materials);
  Table(out, "Mixture", "kMixtures", writer.mixtures);
  Table(out, "Entry", "kEntries", writer.entries);
  Table(out, "Medium", "kMedia", writer.media);
  Table(out, "Volume", "kVolumes", writer.volumes);
  Table(out, "Section", "kSections", writer.sections);
  Table(out, "Division", "kDivisions", writer.divisions);
  Table(out, "Placement", "kPlacements", writer.placements);
  out << "}  // namespace nerisroot_record\n"
      << "}  // namespace\n\n"
      << "/// Builds the detector in the current geometry manager and returns the manager.\n"
      << "TGeoManager* nerisroot() {\n"
      << "  using namespace nerisroot_record;\n"
      << "  const Script script{kSteps,     sizeof kSteps / sizeof kSteps[0], kMaterials,\n"
      << "                      kMixtures,  kEntries,  kMedia,     kVolumes,\n"
      << "                      kSections,  kDivisions, kPlacements};\n"
      << "  return Replay(script);\n"
      << "}\n\n"
      << "/// MD5 of the description this geometry was written from.\n"
      << "const char* md5geom() { return \"" << md5 << "\"; }\n";

  const std::string temporary = output + ".tmp";
  {
    std::ofstream file(temporary);
    file << out.str();
    if (!file) {
      std::cerr << "nerisroot_writer: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << "nerisroot_writer: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
