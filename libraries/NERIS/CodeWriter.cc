#include <NERIS/CodeWriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <NERIS/Grammar.h>
#include <NERIS/NerisError.h>
#include <NERIS/Units.h>
#include <NERIS/buildDOMDocument.h>

namespace neris {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

constexpr double kRadiansPerDegree = M_PI / 180;
constexpr double kLargestIdentifier = 1e9;
/// A walk that makes more placements than this is refused: nested repeats multiply.
constexpr long kMostPlacements = 20000000;

std::string Attr(const DOMElement* el, const char* name) {
  return XString(el->getAttribute(XString(name).unicode_str()));
}

bool Has(const DOMElement* el, const char* name) {
  return el->hasAttribute(XString(name).unicode_str());
}

std::string Tag(const DOMElement* el) {
  return XString(el->getTagName());
}

/// The numbers of a list attribute, read word by word as the grammar checked them.
std::vector<double> Numbers(const DOMElement* el, const char* name) {
  std::istringstream in(Attr(el, name));
  std::vector<double> values;
  for (std::string word; in >> word;)
    values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

/// The numbers of an attribute, or `fallback` when the element does not have it.
std::vector<double> NumbersOr(const DOMElement* el, const char* name,
                              std::vector<double> fallback) {
  return Has(el, name) ? Numbers(el, name) : fallback;
}

double Number(const DOMElement* el, const char* name, double fallback = 0) {
  auto values = Numbers(el, name);
  return values.empty() ? fallback : values[0];
}

/// Element children in document order, looking through entity references.
std::vector<DOMElement*> Children(const DOMNode* parent) {
  std::vector<DOMElement*> children;
  std::function<void(const DOMNode*)> collect = [&](const DOMNode* node) {
    for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
      if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
        children.push_back(static_cast<DOMElement*>(child));
      } else if (child->getNodeType() == DOMNode::ENTITY_REFERENCE_NODE) {
        collect(child);
      }
    }
  };
  collect(parent);
  return children;
}

void SetAttr(DOMElement* el, const char* name, int value) {
  el->setAttribute(XString(name).unicode_str(), XString(std::to_string(value)).unicode_str());
}

/// 3x3 product c = a b.
void Multiply(const double a[3][3], const double b[3][3], double c[3][3]) {
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      c[i][j] = r[i][j];
  }
}

/// y = t + R x.
void Transform(const double t[3], const double r[3][3], const double x[3], double y[3]) {
  double out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = t[i] + r[i][0] * x[0] + r[i][1] * x[1] + r[i][2] * x[2];
  for (int i = 0; i < 3; ++i)
    y[i] = out[i];
}

char AxisLetter(const std::string& axis) {
  if (axis == "rho") return 'r';
  if (axis == "phi") return 's';
  return axis.empty() ? 'u' : axis[0];
}

}  // namespace

/// The frame in which a content is walked: the mother (a shape or a division element), its
/// global position and the region in force.
struct CodeWriter::Frame {
  DOMElement* mother = nullptr;
  double origin[3] = {0, 0, 0};
  double rmatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  DOMElement* region = nullptr;
  int regionID = 0;
  /// The shape whose content is walked, then the dividing placements that cut it into the
  /// cells at hand, outermost first.
  std::vector<const DOMElement*> chain;
};

/// Names of the description and what refers to them, checked once before the walk.
struct CodeWriter::Index {
  std::map<std::string, DOMElement*> definitions;    // materials, shapes, compositions, regions
  std::map<const DOMElement*, DOMElement*> content;  // shape to the composition it envelopes
  DOMElement* regions = nullptr;

  DOMElement* Find(const std::string& name) const {
    auto it = definitions.find(name);
    return it == definitions.end() ? nullptr : it->second;
  }

  static bool IsMaterial(const DOMElement* el) {
    const std::string tag = Tag(el);
    return tag == "element" || tag == "composite";
  }

  /// What a placement of `name` puts into its mother: a shape, or an assembly composition.
  DOMElement* Target(const DOMElement* placement) const {
    DOMElement* target = Find(Attr(placement, "volume"));
    if (target && Tag(target) == "composition" && Has(target, "envelope")) {
      return Find(Attr(target, "envelope"));
    }
    return target;
  }

  void Build(DOMElement* root) {
    std::vector<DOMElement*> all;
    std::function<void(DOMElement*)> collect = [&](DOMElement* el) {
      all.push_back(el);
      for (DOMElement* child : Children(el))
        collect(child);
    };
    collect(root);
    for (DOMElement* el : all) {
      const std::string tag = Tag(el);
      const bool definition = tag == "element" || tag == "composite" || isShapeTag(tag) ||
                              tag == "composition" || tag == "region";
      if (tag == "regions") {
        if (regions) throw NerisError(where(el) + "a description has one <regions> element");
        regions = el;
      }
      if (!definition) continue;
      const std::string name = Attr(el, "name");
      auto [it, fresh] = definitions.emplace(name, el);
      if (!fresh) {
        throw NerisError(where(el) + "the name " + name + " is already used by <" +
                         Tag(it->second) + "> at " +
                         where(it->second).substr(0, where(it->second).size() - 2));
      }
    }
    for (DOMElement* el : all) {
      if (isPlacementTag(Tag(el))) users.emplace(Attr(el, "volume"), el);
    }
    for (DOMElement* el : all)
      CheckReferences(el);
    CheckCycles();
  }

  void Require(const DOMElement* el, const char* attribute, const char* what,
               const std::function<bool(const DOMElement*)>& accepts) const {
    if (!Has(el, attribute)) return;
    const std::string name = Attr(el, attribute);
    const DOMElement* target = Find(name);
    if (target == nullptr) {
      throw NerisError(where(el) + "<" + Tag(el) + "> " + attribute + "=\"" + name +
                       "\" names nothing in the description");
    }
    if (!accepts(target)) {
      throw NerisError(where(el) + "<" + Tag(el) + "> " + attribute + "=\"" + name +
                       "\" names a <" + Tag(target) + ">, not " + what);
    }
  }

  void CheckReferences(DOMElement* el) {
    const std::string tag = Tag(el);
    if (isShapeTag(tag)) Require(el, "material", "a material", IsMaterial);
    if (tag == "addmaterial") Require(el, "material", "a material", IsMaterial);
    if (isPlacementTag(tag)) {
      Require(el, "volume", "a shape or a composition",
              [](const DOMElement* t) { return isShapeTag(Tag(t)) || Tag(t) == "composition"; });
      Require(el, "region", "a region", [](const DOMElement* t) { return Tag(t) == "region"; });
      if (Has(el, "layer") && Number(el, "layer") < 0) {
        throw NerisError(where(el) + "<" + tag + "> layer must not be negative");
      }
    }
    if (tag == "composition") {
      Require(el, "envelope", "a shape", [](const DOMElement* t) { return isShapeTag(Tag(t)); });
      if (Has(el, "envelope")) {
        DOMElement* shape = Find(Attr(el, "envelope"));
        auto [it, fresh] = content.emplace(shape, el);
        if (!fresh) {
          throw NerisError(where(el) + "composition " + Attr(el, "name") + " fills " +
                           Attr(el, "envelope") + ", which composition " +
                           Attr(it->second, "name") + " fills already");
        }
      }
    }
    if (isDividingTag(el)) CheckDivision(el);
  }

  /// A dividing placement stands alone in the composition that fills the volume it divides,
  /// or in an assembly that another dividing placement puts into its cells; its cells have a
  /// positive width.
  void CheckDivision(DOMElement* el) const {
    const DOMNode* parent = el->getParentNode();
    while (parent && parent->getNodeType() == DOMNode::ENTITY_REFERENCE_NODE) {
      parent = parent->getParentNode();
    }
    auto* composition = static_cast<const DOMElement*>(parent);
    static const std::map<std::string, const char*> kStep = {
        {"mposX", "dX"}, {"mposY", "dY"}, {"mposZ", "dZ"}, {"mposPhi", "dPhi"}, {"mposR", "dR"}};
    const char* step = kStep.at(Tag(el));
    if (Has(el, step) && Number(el, step) <= 0) {
      throw NerisError(where(el) + "the cells of a division need a positive " + step);
    }
    if (Has(composition, "envelope")) return;
    const std::string name = Attr(composition, "name");
    int dividers = 0;
    for (auto [it, end] = users.equal_range(name); it != end; ++it) {
      if (!isDividingTag(it->second)) {
        throw NerisError(where(it->second) + "composition " + name +
                         " divides its mother; only a dividing placement may place it");
      }
      // each division is one element of the description, so its cells have one parent
      if (++dividers > 1) {
        throw NerisError(where(it->second) + "composition " + name +
                         " already divides the cells of another division; give each its own");
      }
    }
  }

  /// The placements of each assembly, by the assembly's name.
  std::multimap<std::string, DOMElement*> users;

  /// The placements of a composition.
  static void Placements(DOMElement* contentEl, std::vector<DOMElement*>& out) {
    for (DOMElement* child : Children(contentEl)) {
      if (isPlacementTag(Tag(child))) out.push_back(child);
    }
  }

  /// What a node of the containment graph holds: a shape holds its content's targets, a
  /// material its components, an assembly its targets.
  std::vector<std::pair<DOMElement*, DOMElement*>> Edges(DOMElement* node) const {
    std::vector<std::pair<DOMElement*, DOMElement*>> edges;  // (via element, target)
    if (IsMaterial(node)) {
      for (DOMElement* child : Children(node)) {
        if (Tag(child) == "addmaterial") edges.emplace_back(child, Find(Attr(child, "material")));
      }
      return edges;
    }
    DOMElement* contentEl = node;
    if (isShapeTag(Tag(node))) {
      auto it = content.find(node);
      if (it == content.end()) return edges;
      contentEl = it->second;
    }
    std::vector<DOMElement*> placements;
    Placements(contentEl, placements);
    for (DOMElement* placement : placements)
      edges.emplace_back(placement, Target(placement));
    return edges;
  }

  void CheckCycles() const {
    enum State { kOpen, kDone };
    std::map<const DOMElement*, State> state;
    std::vector<DOMElement*> path;
    std::function<void(DOMElement*)> visit = [&](DOMElement* node) {
      state[node] = kOpen;
      path.push_back(node);
      for (auto [via, target] : Edges(node)) {
        auto it = state.find(target);
        if (it != state.end() && it->second == kOpen) {
          std::string loop;
          bool on = false;
          for (DOMElement* step : path) {
            if (step == target) on = true;
            if (on) loop += Attr(step, "name") + " > ";
          }
          throw NerisError(where(via) + "cycle: " + loop + Attr(target, "name"));
        }
        if (it == state.end()) visit(target);
      }
      path.pop_back();
      state[node] = kDone;
    };
    for (const auto& [name, el] : definitions) {
      if (!state.count(el)) visit(el);
    }
  }
};

CodeWriter::CodeWriter() = default;
CodeWriter::~CodeWriter() = default;
CodeWriter::CodeWriter(const CodeWriter&) : CodeWriter() {}

void CodeWriter::createHeader() {}
void CodeWriter::createTrailer() {}

Substance& CodeWriter::SubstanceOf(DOMElement* el) {
  auto& slot = fSubstances[el];
  if (slot) return *slot;
  slot = std::make_unique<Substance>();
  Substance& s = *slot;
  s.fElement = el;
  s.fName = Attr(el, "name");
  s.fDensity = Number(el, "density");
  s.fRadLength = Number(el, "radlen");
  s.fIntLength = Number(el, "intlen");
  if (Tag(el) == "element") {
    s.fSymbol = Attr(el, "symbol");
    s.fAtomicWeight = Number(el, "a");
    s.fAtomicNumber = Number(el, "z");
    return s;
  }
  for (DOMElement* child : Children(el)) {
    if (Tag(child) != "addmaterial") continue;
    Substance::Brew brew;
    brew.sub = &SubstanceOf(fIndex->Find(Attr(child, "material")));
    for (DOMElement* amount : Children(child)) {
      if (Tag(amount) == "natoms") brew.natoms = static_cast<int>(Number(amount, "n"));
      if (Tag(amount) == "fractionmass") brew.wfact = Number(amount, "fraction");
    }
    s.fBrewList.push_back(brew);
  }
  return s;
}

int CodeWriter::createMaterial(DOMElement* el) {
  fSubst = SubstanceOf(el);
  return fSubst.fUniqueID;
}

int CodeWriter::createSolid(DOMElement* el, Refsys&) {
  const int id = ++Refsys::fVolumes;
  SetAttr(el, "NERISvolu", id);
  fSubst = SubstanceOf(fIndex->Find(Attr(el, "material")));
  return id;
}

int CodeWriter::createRotation(Refsys& ref) {
  return ref.fRotated ? ++fRotationCount : 0;
}

int CodeWriter::createRegion(DOMElement* el, Refsys&) {
  const int id = ++fRegionCount;
  SetAttr(el, "NERISregion", id);
  return id;
}

int CodeWriter::createVolume(DOMElement* el, Refsys& ref) {
  if (++fPlacementCount > kMostPlacements) {
    throw NerisError(where(ref.fPlacement) + "the description makes more than " +
                     std::to_string(kMostPlacements) + " placements");
  }
  const int id = std::atoi(Attr(el, "NERISvolu").c_str());
  const int copy = ++fCopies[id];
  auto& lists = Refsys::fIdentifierTable[id];
  lists["copy counter"].push_back(copy);
  for (const auto& [name, value] : ref.fIdentifiers)
    lists[name].push_back(value);
  fPendingPlacement = true;
  return copy;
}

int CodeWriter::createDivision(XString&, Refsys& ref) {
  const int id = ++Refsys::fVolumes;
  SetAttr(const_cast<DOMElement*>(ref.fPartition.divEl), "NERISvolu", id);
  return ref.fPartition.ncopy;
}

void CodeWriter::createSetFunctions(DOMElement*, const XString&) {}
void CodeWriter::createGetFunctions(DOMElement*, const XString&) {}
void CodeWriter::createMapFunctions(DOMElement*, const XString&) {}
void CodeWriter::createUtilityFunctions(DOMElement*, const XString&) {}

void CodeWriter::translate(DOMElement* topel) {
  if (topel == nullptr) throw NerisError("no top composition to translate");
  // The class-wide tables of Refsys serve one walk at a time.
  static std::mutex walking;
  std::lock_guard<std::mutex> one_walk(walking);
  Refsys::fVolumes = 0;
  Refsys::fIdentifierTable.clear();
  fSubstances.clear();
  fMade.clear();
  fCopies.clear();
  fDivisionCount.clear();
  fIdentifierNames.clear();
  fMaterialCount = fRotationCount = fRegionCount = 0;
  fPlacementCount = 0;
  DOMElement* root = topel->getOwnerDocument()->getDocumentElement();
  checkGrammar(root);
  fIndex = std::make_shared<Index>();
  fIndex->Build(root);
  if (Tag(topel) != "composition" || !Has(topel, "envelope")) {
    throw NerisError(where(topel) + "the top of the walk must be a composition with an envelope");
  }
  createHeader();
  try {
    Walk(topel);
  } catch (const xercesc::DOMException& e) {
    throw NerisError(where(topel) + "the walk cannot write its identifiers into this document (" +
                     XString(e.getMessage()) + "); read it without keeping entity references");
  }
  for (const std::string& ident : fIdentifierNames) {
    createSetFunctions(topel, ident);
    createGetFunctions(topel, ident);
  }
  createMapFunctions(topel, "");
  createUtilityFunctions(topel, "");
  createTrailer();
}

void CodeWriter::Walk(DOMElement* topel) {
  DOMElement* world = fIndex->Find(Attr(topel, "envelope"));
  NeedMaterial(fIndex->Find(Attr(world, "material")));
  Refsys ref;
  fRef = ref;
  createSolid(world, fRef);
  fMade.insert(world);
  Frame frame;
  frame.mother = world;
  frame.chain.push_back(world);
  WalkContent(topel, frame);
}

void CodeWriter::WalkContent(DOMElement* contentEl, const Frame& frame) {
  Refsys outer;  // an empty offset: the content's own frame
  for (DOMElement* child : Children(contentEl)) {
    if (isDividingTag(child)) {
      Divide(child, frame, {});
    } else if (isPlacementTag(Tag(child))) {
      Expand(child, frame, outer);
    }
  }
}

namespace {

/// Where one copy of a placement lies, in the element's length unit, and the azimuth (degrees
/// of the element) of the implied rotation that turns it about z when `turn` is set.
struct CopyPosition {
  double xyz[3] = {0, 0, 0};
  double phi = 0;
  bool turn = false;
};

/// Copy k of `ncopy` of a placement: a point, a point in (R, phi, z), or the k-th step of a
/// series along phi, R, x, y or z.
CopyPosition PositionOfCopy(const DOMElement* placement, const std::string& tag, int k, int ncopy,
                            const Units& units) {
  const double toRad = kRadiansPerDegree / units.deg;
  CopyPosition copy;
  double* position = copy.xyz;
  if (tag == "posXYZ") {
    auto xyz = NumbersOr(placement, "X_Y_Z", {0, 0, 0});
    for (int i = 0; i < 3; ++i)
      position[i] = xyz[i];
  } else if (tag == "posRPhiZ" || tag == "mposPhi") {
    double r = 0, z = 0;
    if (tag == "posRPhiZ") {
      auto rpz = Numbers(placement, "R_Phi_Z");
      r = rpz[0];
      copy.phi = rpz[1];
      z = rpz[2];
      copy.turn = Attr(placement, "impliedRot") == "true";
    } else {
      auto rz = NumbersOr(placement, "R_Z", {0, 0});
      const double dphi =
          Has(placement, "dPhi") ? Number(placement, "dPhi") : 360.0 * units.deg / ncopy;
      r = rz[0];
      z = rz[1];
      copy.phi = Number(placement, "Phi0") + k * dphi;
      copy.turn = Attr(placement, "impliedRot") != "false";
    }
    position[0] = r * std::cos(copy.phi * toRad);
    position[1] = r * std::sin(copy.phi * toRad);
    position[2] = z;
  } else if (tag == "mposR") {
    auto zphi = NumbersOr(placement, "Z_Phi", {0, 0});
    const double r = Number(placement, "R0") + k * Number(placement, "dR");
    position[0] = r * std::cos(zphi[1] * toRad);
    position[1] = r * std::sin(zphi[1] * toRad);
    position[2] = zphi[0];
  } else if (tag == "mposX") {
    auto yz = NumbersOr(placement, "Y_Z", {0, 0});
    position[0] = Number(placement, "X0") + k * Number(placement, "dX");
    position[1] = yz[0];
    position[2] = yz[1];
  } else if (tag == "mposY") {
    auto zx = NumbersOr(placement, "Z_X", {0, 0});
    position[0] = zx[1];
    position[1] = Number(placement, "Y0") + k * Number(placement, "dY");
    position[2] = zx[0];
  } else if (tag == "mposZ") {
    auto xy = NumbersOr(placement, "X_Y", {0, 0});
    position[0] = xy[0];
    position[1] = xy[1];
    position[2] = Number(placement, "Z0") + k * Number(placement, "dZ");
  }
  return copy;
}

}  // namespace

/// The copies of one placement element, each turned into a reference system relative to
/// the mother of `frame`; `outer` carries the offset, rotation, layer and identifiers of
/// the assemblies it lies in.
void CodeWriter::Expand(DOMElement* placement, const Frame& frame, const Refsys& outer) {
  const std::string tag = Tag(placement);
  Units units;
  units.getConversions(placement);
  const double toCm = 1 / units.cm;
  const double toRad = kRadiansPerDegree / units.deg;
  const std::vector<double> rot = NumbersOr(placement, "rot", {0, 0, 0});

  int ncopy = 1;
  if (Has(placement, "ncopy")) ncopy = static_cast<int>(Number(placement, "ncopy"));
  std::vector<DOMElement*> identifiers;
  for (DOMElement* child : Children(placement)) {
    identifiers.push_back(child);
    fIdentifierNames.insert(Tag(child));
  }

  for (int k = 0; k < ncopy; ++k) {
    CopyPosition copy = PositionOfCopy(placement, tag, k, ncopy, units);
    for (double& p : copy.xyz)
      p *= toCm;

    Refsys local;
    local.setRotation(rot[0] * toRad, rot[1] * toRad, rot[2] * toRad);
    local.fRotated = rot[0] != 0 || rot[1] != 0 || rot[2] != 0;
    if (copy.turn && copy.phi != 0) {
      Refsys spin;
      spin.setRotation(0, 0, copy.phi * toRad);
      Multiply(spin.fRmatrix, local.fRmatrix, local.fRmatrix);
      local.fRotated = true;
    }

    Refsys ref = outer;
    Transform(outer.fOrigin, outer.fRmatrix, copy.xyz, ref.fOrigin);
    Multiply(outer.fRmatrix, local.fRmatrix, ref.fRmatrix);
    ref.fRotated = outer.fRotated || local.fRotated;
    ref.fRelativeLayer = outer.fRelativeLayer + static_cast<int>(Number(placement, "layer"));
    ref.fPlacement = placement;
    if (Has(placement, "region")) ref.fRegion = fIndex->Find(Attr(placement, "region"));
    Add_CopyIdentifiers(identifiers, k, ref);

    DOMElement* named = fIndex->Find(Attr(placement, "volume"));
    if (Tag(named) == "composition" && !Has(named, "envelope")) {
      for (DOMElement* child : Children(named)) {
        if (isPlacementTag(Tag(child))) Expand(child, frame, ref);
      }
      continue;
    }
    Place(fIndex->Target(placement), frame, ref);
  }
}

/// Identifier i of copy k counts value_i + k step_i.
void CodeWriter::Add_CopyIdentifiers(const std::vector<DOMElement*>& identifiers, int k,
                                     Refsys& ref) const {
  for (DOMElement* identifier : identifiers) {
    const double value = Number(identifier, "value") + k * Number(identifier, "step");
    if (std::fabs(value) > kLargestIdentifier) {
      throw NerisError(where(identifier) + "identifier <" + Tag(identifier) +
                       "> runs past 1e9 on copy " + std::to_string(k + 1));
    }
    ref.fIdentifiers.emplace_back(Tag(identifier), static_cast<int>(value));
  }
}

void CodeWriter::Place(DOMElement* target, const Frame& frame, Refsys& ref) {
  DOMElement* region = ref.fRegion ? const_cast<DOMElement*>(ref.fRegion) : frame.region;
  ref.fMother = frame.mother;
  ref.fRegion = region;
  ref.fRegionID = frame.regionID;
  for (int i = 0; i < 3; ++i)
    ref.fMOrigin[i] = frame.origin[i];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      ref.fMRmatrix[i][j] = frame.rmatrix[i][j];
  }

  Frame inner;
  inner.mother = target;
  inner.region = region;
  Transform(frame.origin, frame.rmatrix, ref.fOrigin, inner.origin);
  Multiply(frame.rmatrix, ref.fRmatrix, inner.rmatrix);
  inner.chain.push_back(target);

  if (region != nullptr) {
    if (!fMade.count(region)) {
      // The region's frame is that of the volume it is first applied to.
      Refsys regionRef = ref;
      regionRef.fMother = target;
      for (int i = 0; i < 3; ++i)
        regionRef.fMOrigin[i] = inner.origin[i];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          regionRef.fMRmatrix[i][j] = inner.rmatrix[i][j];
      }
      fRef = regionRef;
      createRegion(region, fRef);
      fMade.insert(region);
    }
    ref.fRegionID = std::atoi(Attr(region, "NERISregion").c_str());
  }
  inner.regionID = ref.fRegionID;

  const bool first = !fMade.count(target);
  if (first) {
    NeedMaterial(fIndex->Find(Attr(target, "material")));
    fRef = ref;
    createSolid(target, fRef);
    fMade.insert(target);
  }
  fRef = ref;
  fRef.fRotation = createRotation(fRef);
  createVolume(target, fRef);
  if (!first) return;
  auto content = fIndex->content.find(target);
  if (content != fIndex->content.end()) WalkContent(content->second, inner);
}

namespace {

/// What a dividing placement says about its cells: the axis, the number of cells, the centre
/// of the first cell and the width (cm or degrees), and where the content stands in a cell.
struct Cells {
  std::string axis;
  int ncopy = 0;
  double first = 0;
  double step = 0;
  double offset[3] = {0, 0, 0};
};

Cells CellsOf(const DOMElement* el) {
  Units units;
  units.getConversions(el);
  const double cm = 1 / units.cm;
  const double deg = 1 / units.deg;
  const std::string tag = Tag(el);
  Cells cells;
  cells.ncopy = static_cast<int>(Number(el, "ncopy"));
  if (tag == "mposX" || tag == "mposY" || tag == "mposZ") {
    static const std::map<std::string, std::array<const char*, 4>> kNames = {
        {"mposX", {"x", "X0", "dX", "Y_Z"}},
        {"mposY", {"y", "Y0", "dY", "Z_X"}},
        {"mposZ", {"z", "Z0", "dZ", "X_Y"}}};
    const auto& names = kNames.at(tag);
    cells.axis = names[0];
    cells.first = Number(el, names[1]) * cm;
    cells.step = Number(el, names[2]) * cm;
    auto rest = NumbersOr(el, names[3], {0, 0});
    const int along = cells.axis[0] - 'x';
    // the two other coordinates in the order the attribute gives them: y z, z x, x y
    cells.offset[(along + 1) % 3] = rest[0] * cm;
    cells.offset[(along + 2) % 3] = rest[1] * cm;
  } else if (tag == "mposPhi") {
    cells.axis = "phi";
    cells.first = Number(el, "Phi0") * deg;
    cells.step = (Has(el, "dPhi") ? Number(el, "dPhi") * deg : 360.0 / cells.ncopy);
    auto rz = NumbersOr(el, "R_Z", {0, 0});
    cells.offset[0] = rz[0] * cm;  // a cell's x axis points at its centre
    cells.offset[2] = rz[1] * cm;
  } else {
    cells.axis = "rho";
    cells.first = Number(el, "R0") * cm;
    cells.step = Number(el, "dR") * cm;
    cells.offset[2] = NumbersOr(el, "Z_Phi", {0, 0})[0] * cm;
  }
  return cells;
}

}  // namespace

/// A dividing placement: the mother of `frame` (a volume, or the cell of an outer division)
/// is cut into cells, and the placement's volume fills every cell, once.
void CodeWriter::Divide(DOMElement* divEl, const Frame& frame, const Identifiers& outer) {
  const Cells cells = CellsOf(divEl);
  Refsys ref;
  ref.fMother = frame.mother;
  ref.fRegion = frame.region;
  ref.fRegionID = frame.regionID;
  for (int i = 0; i < 3; ++i)
    ref.fMOrigin[i] = frame.origin[i];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      ref.fMRmatrix[i][j] = frame.rmatrix[i][j];
  }
  ref.fPlacement = divEl;
  ref.fPartition.divEl = divEl;
  ref.fPartition.axis = cells.axis;
  ref.fPartition.ncopy = cells.ncopy;
  ref.fPartition.step = cells.step;
  ref.fPartition.start = cells.first - cells.step / 2;
  ref.fPartition.offset = ref.fPartition.start - LowerEdge(frame.chain, cells.axis);

  const char letter = AxisLetter(cells.axis);
  char name[16];
  std::snprintf(name, sizeof name, "%cd%02x", letter, ++fDivisionCount[letter]);
  XString divStr(name);
  fRef = ref;
  createDivision(divStr, fRef);
  fMade.insert(divEl);

  Frame inner = frame;
  inner.mother = divEl;
  inner.chain.push_back(divEl);

  // The content of a cell: the placement's volume at the cell's centre, turned by its rot.
  Units units;
  units.getConversions(divEl);
  const double toRad = kRadiansPerDegree / units.deg;
  const std::vector<double> rot = NumbersOr(divEl, "rot", {0, 0, 0});
  Refsys local;
  for (int i = 0; i < 3; ++i)
    local.fOrigin[i] = cells.offset[i];
  local.setRotation(rot[0] * toRad, rot[1] * toRad, rot[2] * toRad);
  local.fRotated = rot[0] != 0 || rot[1] != 0 || rot[2] != 0;
  local.fRelativeLayer = static_cast<int>(Number(divEl, "layer"));
  local.fPlacement = divEl;
  if (Has(divEl, "region")) local.fRegion = fIndex->Find(Attr(divEl, "region"));
  local.fIdentifiers = outer;  // those of the division whose cells this one divides
  for (DOMElement* identifier : Children(divEl)) {
    fIdentifierNames.insert(Tag(identifier));
    local.fIdentifiers.emplace_back(Tag(identifier), static_cast<int>(Number(identifier, "value")));
  }

  DOMElement* named = fIndex->Find(Attr(divEl, "volume"));
  if (Tag(named) == "composition" && !Has(named, "envelope")) {
    for (DOMElement* child : Children(named)) {
      if (isDividingTag(child)) {
        Divide(child, inner, local.fIdentifiers);  // the cell is divided again
      } else if (isPlacementTag(Tag(child))) {
        Expand(child, inner, local);
      }
    }
    return;
  }
  Place(fIndex->Target(divEl), inner, local);
}

/// Lower edge (cm or degrees) along `axis` of the last volume of `chain`, or of copy 0 of
/// the cells of its last division; 0 where the shape has none along that axis.
double CodeWriter::LowerEdge(std::vector<const DOMElement*> chain, const std::string& axis) const {
  const DOMElement* mother = chain.back();
  if (isDividingTag(mother)) {
    const Cells cells = CellsOf(mother);
    chain.pop_back();
    if (cells.axis != axis) return LowerEdge(chain, axis);
    if (axis == "x" || axis == "y" || axis == "z") return -cells.step / 2;  // cells are centred
    return cells.first - cells.step / 2;
  }
  const std::string tag = Tag(mother);
  Units units;
  units.getConversions(mother);
  const double cm = 1 / units.cm;
  const double deg = 1 / units.deg;
  auto half = [&](const char* attribute, std::size_t i) {
    return -Numbers(mother, attribute)[i] / 2 * cm;
  };
  if (axis == "phi") return NumbersOr(mother, "profile", {0, 360})[0] * deg;
  if (tag == "box") {
    if (axis == "x") return half("X_Y_Z", 0);
    if (axis == "y") return half("X_Y_Z", 1);
    if (axis == "z") return half("X_Y_Z", 2);
  } else if (tag == "tubs") {
    if (axis == "rho") return Numbers(mother, "Rio_Z")[0] * cm;
    if (axis == "z") return half("Rio_Z", 2);
  } else if (tag == "cons") {
    if (axis == "rho") return Numbers(mother, "Rio1_Rio2_Z")[0] * cm;
    if (axis == "z") return half("Rio1_Rio2_Z", 4);
  } else if (tag == "eltu") {
    if (axis == "x") return -Numbers(mother, "Rxy_Z")[0] * cm;
    if (axis == "y") return -Numbers(mother, "Rxy_Z")[1] * cm;
    if (axis == "z") return half("Rxy_Z", 2);
  } else if (tag == "trd") {
    auto v = Numbers(mother, "Xmp_Ymp_Z");
    if (axis == "x") return -std::max(v[0], v[1]) / 2 * cm;
    if (axis == "y") return -std::max(v[2], v[3]) / 2 * cm;
    if (axis == "z") return -v[4] / 2 * cm;
  } else if (tag == "pcon" || tag == "pgon") {
    auto planes = Children(mother);
    if (axis == "z") return Numbers(planes.front(), "Rio_Z")[2] * cm;
    if (axis == "rho") {
      double rmin = Numbers(planes.front(), "Rio_Z")[0];
      for (DOMElement* plane : planes)
        rmin = std::min(rmin, Numbers(plane, "Rio_Z")[0]);
      return rmin * cm;
    }
  } else if (tag == "sphere") {
    if (axis == "rho") return Numbers(mother, "Rio")[0] * cm;
  }
  return 0;
}

void CodeWriter::NeedMaterial(DOMElement* material) {
  NumberMaterial(material);
  MakeMaterial(material);
}

std::vector<DOMElement*> CodeWriter::ComponentOrder(DOMElement* material) {
  std::vector<std::pair<DOMElement*, double>> compounds;
  std::vector<DOMElement*> elements;
  for (DOMElement* child : Children(material)) {
    if (Tag(child) != "addmaterial") continue;
    DOMElement* component = fIndex->Find(Attr(child, "material"));
    double fraction = 0;
    for (DOMElement* amount : Children(child)) {
      if (Tag(amount) == "fractionmass") fraction = Number(amount, "fraction");
    }
    if (Tag(component) == "element") {
      elements.push_back(component);
    } else {
      compounds.emplace_back(component, fraction);
    }
  }
  std::stable_sort(compounds.begin(), compounds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<DOMElement*> order;
  for (const auto& entry : compounds)
    order.push_back(entry.first);
  order.insert(order.end(), elements.begin(), elements.end());
  return order;
}

void CodeWriter::NumberMaterial(DOMElement* material) {
  Substance& s = SubstanceOf(material);
  if (s.fUniqueID != 0) return;
  s.fUniqueID = ++fMaterialCount;
  for (DOMElement* component : ComponentOrder(material))
    NumberMaterial(component);
}

void CodeWriter::MakeMaterial(DOMElement* material) {
  if (fMade.count(material)) return;
  for (DOMElement* component : ComponentOrder(material))
    MakeMaterial(component);
  fMade.insert(material);
  createMaterial(material);
}

void checkDescription(const std::string& file) {
  std::string fault;
  xercesc::DOMDocument* doc = buildDOMDocument(file, false, fault);
  if (doc == nullptr) throw NerisError(fault);
  std::unique_ptr<xercesc::DOMDocument, void (*)(xercesc::DOMDocument*)> owned(
      doc, [](xercesc::DOMDocument* d) { d->release(); });
  xercesc::DOMElement* everything = doc->getElementById(XString("everything").unicode_str());
  if (everything == nullptr) {
    throw NerisError(file + ": no composition named \"everything\", the top of the detector");
  }
  CodeWriter walker;
  walker.translate(everything);
}

}  // namespace neris
