#ifndef NERIS_UNITS_H
#define NERIS_UNITS_H

#include <xercesc/dom/DOMElement.hpp>

namespace neris {

/// The units in which an element's values are written. An element takes the attributes
/// "unit_length" (mm, cm, m, in; default cm), "unit_angle" (deg, rad, mrad; default deg) and
/// "unit_field" (G, kG, T; default kG) from itself or else from its nearest ancestor that has
/// them. After getConversions each member is the size of that unit in the element's units, so
/// a length L of the element is L / cm centimetres and an angle A is A / deg degrees.
class Units {
 public:
  double cm = 1;
  double deg = 1;
  double rad = 57.29577951308232;
  double kG = 1;

  /// Throws NerisError for a unit it does not know.
  void getConversions(const xercesc::DOMElement* el);
};

}  // namespace neris

#endif  // NERIS_UNITS_H
