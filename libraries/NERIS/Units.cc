#include <NERIS/Units.h>

#include <cmath>
#include <string>

#include <NERIS/NerisError.h>
#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>

namespace neris {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

constexpr double kDegreesPerRadian = 180 / M_PI;

struct UnitSize {
  const char* name;
  double size;  // size of the reference unit (cm, deg, kG) in this unit
};

// 1 cm = 10 mm = 0.01 m = 1/2.54 in.
const UnitSize kLengths[] = {{"mm", 10}, {"cm", 1}, {"m", 0.01}, {"in", 1 / 2.54}};
// 1 deg = pi/180 rad = 1000 pi/180 mrad.
const UnitSize kAngles[] = {
    {"deg", 1}, {"rad", 1 / kDegreesPerRadian}, {"mrad", 1000 / kDegreesPerRadian}};
// 1 kG = 1000 G = 0.1 T.
const UnitSize kFields[] = {{"G", 1000}, {"kG", 1}, {"T", 0.1}};

/// The unit text of the attribute on el or its nearest element ancestor; empty if none.
std::string InheritedUnit(const DOMElement* el, const XString& attribute) {
  for (const DOMNode* node = el; node != nullptr; node = node->getParentNode()) {
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    auto* element = static_cast<const DOMElement*>(node);
    if (element->hasAttribute(attribute.unicode_str())) {
      return XString(element->getAttribute(attribute.unicode_str()));
    }
  }
  return "";
}

template <std::size_t N>
double SizeOf(const DOMElement* el, const char* attribute, const UnitSize (&table)[N],
              double fallback) {
  const std::string unit = InheritedUnit(el, attribute);
  if (unit.empty()) return fallback;
  for (const auto& entry : table) {
    if (unit == entry.name) return entry.size;
  }
  std::string known;
  for (const auto& entry : table)
    known += std::string(known.empty() ? "" : ", ") + entry.name;
  throw NerisError(where(el) + attribute + " \"" + unit + "\" is not one of " + known);
}

}  // namespace

void Units::getConversions(const DOMElement* el) {
  cm = SizeOf(el, "unit_length", kLengths, 1);
  deg = SizeOf(el, "unit_angle", kAngles, 1);
  rad = deg * kDegreesPerRadian;
  kG = SizeOf(el, "unit_field", kFields, 1);
}

}  // namespace neris
