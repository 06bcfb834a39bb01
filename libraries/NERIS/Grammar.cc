#include <NERIS/Grammar.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <NERIS/NerisError.h>
#include <NERIS/Units.h>
#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>

namespace neris {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

/// An attribute: its name, whether it is required, and the kind of its value:
/// 's' text, 'n' number, 'i' integer, 'b' true or false, '2' to '5' that many numbers.
struct Attribute {
  const char* name;
  bool required;
  char kind;
};

struct ElementRule {
  std::vector<Attribute> attributes;
  std::vector<std::string> children;  // tags; "SHAPES" and "PLACEMENTS" stand for groups
};

const std::vector<std::string> kShapes = {"box",  "tubs", "eltu", "trd",
                                          "pcon", "pgon", "cons", "sphere"};
const std::vector<std::string> kPlacements = {"posXYZ", "posRPhiZ", "mposPhi", "mposR",
                                              "mposX",  "mposY",    "mposZ"};

std::vector<Attribute> ShapeAttributes(std::vector<Attribute> own) {
  own.insert(own.begin(), {{"name", true, 's'}, {"material", true, 's'}});
  own.push_back({"sensitive", false, 'b'});
  own.push_back({"comment", false, 's'});
  return own;
}

std::vector<Attribute> PlacementAttributes(std::vector<Attribute> own) {
  own.insert(own.begin(), {"volume", true, 's'});
  for (Attribute extra : std::vector<Attribute>{{"rot", false, '3'},
                                                {"layer", false, 'i'},
                                                {"region", false, 's'},
                                                {"comment", false, 's'}}) {
    own.push_back(extra);
  }
  return own;
}

const std::map<std::string, ElementRule>& Rules() {
  static const std::map<std::string, ElementRule> rules = {
      {"NERIS", {{{"version", false, 's'}}, {"materials", "section", "regions"}}},
      {"materials",
       {{{"version", false, 's'}, {"date", false, 's'}, {"author", false, 's'}},
        {"element", "composite"}}},
      {"element",
       {{{"name", true, 's'},
         {"symbol", true, 's'},
         {"z", true, 'n'},
         {"a", true, 'n'},
         {"density", true, 'n'},
         {"radlen", false, 'n'},
         {"intlen", false, 'n'},
         {"comment", false, 's'}},
        {"optical_properties"}}},
      {"composite",
       {{{"name", true, 's'},
         {"density", true, 'n'},
         {"radlen", false, 'n'},
         {"intlen", false, 'n'},
         {"comment", false, 's'}},
        {"addmaterial", "optical_properties"}}},
      {"addmaterial", {{{"material", true, 's'}}, {"natoms", "fractionmass"}}},
      {"natoms", {{{"n", true, 'i'}}, {}}},
      {"fractionmass", {{{"fraction", true, 'n'}}, {}}},
      {"optical_properties", {{}, {"specify"}}},
      {"specify",
       {{{"E", true, 'n'},
         {"refindex", true, 'n'},
         {"abslen", true, 'n'},
         {"smooth", true, 'n'},
         {"reflect", true, 'n'},
         {"effic", true, 'n'}},
        {}}},
      {"section",
       {{{"name", true, 's'},
         {"version", false, 's'},
         {"date", false, 's'},
         {"author", false, 's'},
         {"top_volume", false, 's'},
         {"comment", false, 's'}},
        {"SHAPES", "composition"}}},
      {"box", {ShapeAttributes({{"X_Y_Z", true, '3'}}), {}}},
      {"tubs", {ShapeAttributes({{"Rio_Z", true, '3'}, {"profile", false, '2'}}), {}}},
      {"eltu", {ShapeAttributes({{"Rxy_Z", true, '3'}}), {}}},
      {"trd", {ShapeAttributes({{"Xmp_Ymp_Z", true, '5'}, {"inclination", false, '2'}}), {}}},
      {"pcon", {ShapeAttributes({{"profile", false, '2'}}), {"polyplane"}}},
      {"pgon",
       {ShapeAttributes({{"segments", true, 'i'}, {"profile", false, '2'}}), {"polyplane"}}},
      {"polyplane", {{{"Rio_Z", true, '3'}, {"comment", false, 's'}}, {}}},
      {"cons", {ShapeAttributes({{"Rio1_Rio2_Z", true, '5'}, {"profile", false, '2'}}), {}}},
      {"sphere",
       {ShapeAttributes(
            {{"Rio", true, '2'}, {"polar_bounds", false, '2'}, {"profile", false, '2'}}),
        {}}},
      {"composition",
       {{{"name", true, 's'}, {"envelope", false, 's'}, {"comment", false, 's'}}, {"PLACEMENTS"}}},
      {"posXYZ", {PlacementAttributes({{"X_Y_Z", false, '3'}}), {}}},
      {"posRPhiZ", {PlacementAttributes({{"R_Phi_Z", true, '3'}, {"impliedRot", false, 'b'}}), {}}},
      {"mposPhi",
       {PlacementAttributes({{"ncopy", true, 'i'},
                             {"Phi0", true, 'n'},
                             {"dPhi", false, 'n'},
                             {"R_Z", false, '2'},
                             {"impliedRot", false, 'b'},
                             {"divide", false, 'b'}}),
        {}}},
      {"mposR",
       {PlacementAttributes({{"ncopy", true, 'i'},
                             {"R0", true, 'n'},
                             {"dR", true, 'n'},
                             {"Z_Phi", false, '2'},
                             {"divide", false, 'b'}}),
        {}}},
      {"mposX",
       {PlacementAttributes({{"ncopy", true, 'i'},
                             {"X0", true, 'n'},
                             {"dX", true, 'n'},
                             {"Y_Z", false, '2'},
                             {"divide", false, 'b'}}),
        {}}},
      {"mposY",
       {PlacementAttributes({{"ncopy", true, 'i'},
                             {"Y0", true, 'n'},
                             {"dY", true, 'n'},
                             {"Z_X", false, '2'},
                             {"divide", false, 'b'}}),
        {}}},
      {"mposZ",
       {PlacementAttributes({{"ncopy", true, 'i'},
                             {"Z0", true, 'n'},
                             {"dZ", true, 'n'},
                             {"X_Y", false, '2'},
                             {"divide", false, 'b'}}),
        {}}},
      {"regions", {{}, {"region"}}},
      {"region",
       {{{"name", true, 's'}, {"comment", false, 's'}},
        {"noBfield", "uniformBfield", "mappedBfield", "computedBfield", "swim"}}},
      {"noBfield", {{}, {}}},
      {"uniformBfield", {{{"Bx_By_Bz", true, '3'}}, {}}},
      {"mappedBfield",
       {{{"maxBfield", true, 'n'}, {"map", true, 's'}, {"encoding", false, 's'}}, {"grid"}}},
      {"grid", {{{"type", true, 's'}}, {"samples"}}},
      {"samples",
       {{{"n", true, 'i'}, {"axis", true, 's'}, {"bounds", true, '2'}, {"sense", false, 's'}}, {}}},
      {"computedBfield", {{{"maxBfield", true, 'n'}, {"function", true, 's'}}, {}}},
      {"swim", {{{"method", false, 's'}, {"maxArcStep", false, 'n'}}, {}}},
  };
  return rules;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const auto& entry : list) {
    if (entry == item) return true;
  }
  return false;
}

/// Integers of the description fit in an int; repeats make at most this many copies.
constexpr long kLargestInteger = 1000000000;
constexpr long kMostCopies = 100000;

/// A finite number, or an integer of at most kLargestInteger in size.
bool IsNumber(const std::string& text, bool integer) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  bool fits = true;
  if (integer) {
    const long value = std::strtol(text.c_str(), &end, 10);
    fits = errno == 0 && value >= -kLargestInteger && value <= kLargestInteger;
  } else {
    fits = std::isfinite(std::strtod(text.c_str(), &end));
  }
  if (end == text.c_str()) return false;  // no digits: blanks alone are no number
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
    ++end;
  return *end == 0 && fits;
}

std::size_t CountNumbers(const std::string& text, bool& allNumbers) {
  std::istringstream in(text);
  std::string word;
  std::size_t count = 0;
  allNumbers = true;
  while (in >> word) {
    ++count;
    if (!IsNumber(word, false)) allNumbers = false;
  }
  return count;
}

void CheckValue(const DOMElement* el, const std::string& tag, const Attribute& attribute,
                const std::string& value) {
  const std::string head =
      where(el) + "<" + tag + "> attribute " + attribute.name + "=\"" + value + "\"";
  switch (attribute.kind) {
    case 'n':
      if (!IsNumber(value, false)) throw NerisError(head + " is not a finite number");
      return;
    case 'i':
      if (!IsNumber(value, true)) throw NerisError(head + " is not an integer of at most 1e9");
      // counts: copies of a repeat, sides of a polygon, samples of a field grid
      if ((std::string(attribute.name) == "ncopy" || std::string(attribute.name) == "segments" ||
           (std::string(attribute.name) == "n" && tag == "samples")) &&
          (std::stol(value) < 1 || std::stol(value) > kMostCopies)) {
        throw NerisError(head + " must be from 1 to " + std::to_string(kMostCopies));
      }
      return;
    case 'b':
      if (value != "true" && value != "false") throw NerisError(head + " is not true or false");
      return;
    case 's':
      return;
    default: {
      bool allNumbers = true;
      const std::size_t want = static_cast<std::size_t>(attribute.kind - '0');
      if (CountNumbers(value, allNumbers) != want || !allNumbers) {
        throw NerisError(head + " must be " + std::to_string(want) + " numbers");
      }
    }
  }
}

void CheckAttributes(const DOMElement* el, const std::string& tag, const ElementRule& rule,
                     bool identifier) {
  const xercesc::DOMNamedNodeMap* attributes = el->getAttributes();
  for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
    const DOMNode* attribute = attributes->item(i);
    const std::string name = XString(attribute->getNodeName());
    const std::string value = XString(attribute->getNodeValue());
    if (name == "unit_length" || name == "unit_angle" || name == "unit_field") continue;
    if (name.rfind("NERIS", 0) == 0) continue;  // identifiers written by an earlier walk
    if (identifier) {
      if (name == "value" || name == "step") {
        CheckValue(el, tag, {name == "value" ? "value" : "step", false, 'i'}, value);
        continue;
      }
      throw NerisError(where(el) + "identifier <" + tag + "> takes only value and step, not " +
                       name);
    }
    const Attribute* known = nullptr;
    for (const auto& entry : rule.attributes) {
      if (name == entry.name) known = &entry;
    }
    if (known == nullptr) {
      throw NerisError(where(el) + "<" + tag + "> has no attribute " + name);
    }
    CheckValue(el, tag, *known, value);
  }
  if (identifier) {
    if (!el->hasAttribute(XString("value").unicode_str())) {
      throw NerisError(where(el) + "identifier <" + tag + "> needs a value");
    }
    return;
  }
  for (const auto& entry : rule.attributes) {
    if (entry.required && !el->hasAttribute(XString(entry.name).unicode_str())) {
      throw NerisError(where(el) + "<" + tag + "> needs the attribute " + entry.name);
    }
  }
}

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;)
    values.push_back(v);
  return values;
}

/// The sizes of a shape that make a solid: what each list of lengths must satisfy (the lists
/// are full lengths, radii inner before outer), and how to say it.
struct SizeRule {
  const char* tag;
  const char* attribute;
  bool (*holds)(const std::vector<double>& v);
  const char* must;
};

const SizeRule kSizeRules[] = {
    {"box", "X_Y_Z", [](const std::vector<double>& v) { return v[0] > 0 && v[1] > 0 && v[2] > 0; },
     "every length must be positive"},
    {"eltu", "Rxy_Z", [](const std::vector<double>& v) { return v[0] > 0 && v[1] > 0 && v[2] > 0; },
     "every length must be positive"},
    {"tubs", "Rio_Z",
     [](const std::vector<double>& v) { return 0 <= v[0] && v[0] < v[1] && v[2] > 0; },
     "the radii must be 0 <= inner < outer and the length positive"},
    {"trd", "Xmp_Ymp_Z",
     [](const std::vector<double>& v) {
       return v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0 && v[4] > 0;
     },
     "the widths must not be negative and the length must be positive"},
    {"cons", "Rio1_Rio2_Z",
     [](const std::vector<double>& v) {
       return 0 <= v[0] && v[0] <= v[1] && 0 <= v[2] && v[2] <= v[3] && (v[1] > 0 || v[3] > 0) &&
              v[4] > 0;
     },
     "the radii at each end must be 0 <= inner <= outer, not all 0, and the length positive"},
    {"sphere", "Rio", [](const std::vector<double>& v) { return 0 <= v[0] && v[0] < v[1]; },
     "the radii must be 0 <= inner < outer"},
    {"polyplane", "Rio_Z", [](const std::vector<double>& v) { return 0 <= v[0] && v[0] <= v[1]; },
     "the radii must be 0 <= inner <= outer"},
};

/// Refuses the sizes of a shape that no solid has (a negative or zero length, an inner radius
/// beyond the outer), with file and line, as the solid itself would without them.
void CheckSizes(const DOMElement* el, const std::string& tag) {
  for (const SizeRule& rule : kSizeRules) {
    if (tag != rule.tag) continue;
    const XString name(rule.attribute);
    if (!el->hasAttribute(name.unicode_str())) return;
    const std::string value = XString(el->getAttribute(name.unicode_str()));
    if (!rule.holds(Numbers(value))) {
      throw NerisError(where(el) + "<" + tag + "> attribute " + rule.attribute + "=\"" + value +
                       "\": " + rule.must);
    }
  }
}

void CheckElement(const DOMElement* el, bool identifier);

void CheckChildren(const DOMElement* el, const std::string& tag, const ElementRule& rule) {
  int placements = 0;
  int divisions = 0;  // placements that divide their mother
  int components = 0;
  int polyplanes = 0;
  const bool placement = isPlacementTag(tag);
  std::vector<const DOMNode*> pending;
  for (const DOMNode* child = el->getFirstChild(); child; child = child->getNextSibling()) {
    pending.push_back(child);
  }
  for (std::size_t k = 0; k < pending.size(); ++k) {
    const DOMNode* child = pending[k];
    if (child->getNodeType() == DOMNode::ENTITY_REFERENCE_NODE) {
      for (const DOMNode* inner = child->getFirstChild(); inner; inner = inner->getNextSibling()) {
        pending.push_back(inner);
      }
      continue;
    }
    if (child->getNodeType() == DOMNode::TEXT_NODE) {
      const std::string text = XString(child->getNodeValue());
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        throw NerisError(where(el) + "<" + tag + "> holds text; values go in attributes");
      }
      continue;
    }
    if (child->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    auto* element = static_cast<const DOMElement*>(child);
    const std::string childTag = XString(element->getTagName());
    if (placement) {
      // Inside a placement every element is an identifier of the copies it makes.
      CheckElement(element, true);
      continue;
    }
    const bool allowed = Contains(rule.children, childTag) ||
                         (isShapeTag(childTag) && Contains(rule.children, "SHAPES")) ||
                         (isPlacementTag(childTag) && Contains(rule.children, "PLACEMENTS"));
    if (!allowed) {
      std::string message = where(element) + "unknown element <" + childTag + "> in <" + tag + ">";
      if (Rules().count(childTag) || isShapeTag(childTag) || isPlacementTag(childTag)) {
        message = where(element) + "<" + childTag + "> does not belong in <" + tag + ">";
      }
      throw NerisError(message);
    }
    if (isPlacementTag(childTag)) ++placements;
    if (isDividingTag(element)) ++divisions;
    if (childTag == "addmaterial") ++components;
    if (childTag == "polyplane") ++polyplanes;
    CheckElement(element, false);
  }
  if (divisions > 0 && placements > 1) {
    throw NerisError(where(el) + "<" + tag +
                     "> holds a placement that divides its mother; it must stand alone");
  }
  if (tag == "composite" && components == 0) {
    throw NerisError(where(el) + "<composite> needs at least one <addmaterial>");
  }
  if ((tag == "pcon" || tag == "pgon") && polyplanes < 2) {
    throw NerisError(where(el) + "<" + tag + "> needs at least two <polyplane> elements");
  }
  if (tag == "addmaterial") {
    int amounts = 0;
    for (const DOMNode* child = el->getFirstChild(); child; child = child->getNextSibling()) {
      if (child->getNodeType() == DOMNode::ELEMENT_NODE) ++amounts;
    }
    if (amounts != 1) {
      throw NerisError(where(el) + "<addmaterial> needs exactly one <natoms> or <fractionmass>");
    }
  }
}

void CheckElement(const DOMElement* el, bool identifier) {
  const std::string tag = XString(el->getTagName());
  if (identifier) {
    static const ElementRule kNone;
    CheckAttributes(el, tag, kNone, true);
    if (el->getFirstElementChild() != nullptr) {
      throw NerisError(where(el) + "identifier <" + tag + "> holds no elements");
    }
    return;
  }
  auto rule = Rules().find(tag);
  if (rule == Rules().end()) throw NerisError(where(el) + "unknown element <" + tag + ">");
  CheckAttributes(el, tag, rule->second, false);
  CheckSizes(el, tag);
  Units units;
  units.getConversions(el);  // rejects unknown units
  CheckChildren(el, tag, rule->second);
}

}  // namespace

bool isShapeTag(const std::string& tag) {
  return Contains(kShapes, tag);
}

bool isPlacementTag(const std::string& tag) {
  return Contains(kPlacements, tag);
}

bool isDividingTag(const DOMElement* el) {
  const std::string tag = XString(el->getTagName());
  return tag.rfind("mpos", 0) == 0 &&
         XString(el->getAttribute(XString("divide").unicode_str())) == "true";
}

void checkGrammar(const DOMElement* root) {
  const std::string tag = XString(root->getTagName());
  if (tag != "NERIS") {
    throw NerisError(where(root) + "the document element is <" + tag + ">, not <NERIS>");
  }
  CheckElement(root, false);
}

}  // namespace neris
