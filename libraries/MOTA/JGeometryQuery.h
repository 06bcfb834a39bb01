#ifndef MOTA_JGEOMETRYQUERY_H
#define MOTA_JGEOMETRYQUERY_H

#include <optional>
#include <string>
#include <vector>

namespace mota {

/// One geometry query (docs/geometry-queries.md), parsed:
///   "//composition[@name='forwardTOF']/posXYZ[@volume='forwardTOF_north']/@X_Y_Z"
///   "//posXYZ[@volume='forwardTOF']/@X_Y_Z/plane[@value='0']"
/// `path` selects elements; `attribute`, when not empty, the attribute of each selected element
/// that has it; `condition`, steps that must lead from a selected element to at least one
/// element (the "element that has that child" form). Parse accepts only what it can represent.
struct JGeometryQuery {
  struct Predicate {
    std::string attribute;
    std::optional<std::string> value;  // none: the attribute must only be present
  };
  struct Step {
    bool descendant = false;  // reached with "//" (any depth) rather than "/" (a child)
    std::string name;         // element name, or "*" for any element
    std::vector<Predicate> predicates;
  };

  /// The first step matches any element of the document when it is reached with "//", else
  /// only the root element ("/a" and "a" alike).
  std::vector<Step> path;
  std::string attribute;
  std::vector<Step> condition;

  /// Parses `text`; on failure returns nothing and sets `error` to the reason and position.
  static std::optional<JGeometryQuery> Parse(const std::string& text, std::string& error);
};

}  // namespace mota

#endif  // MOTA_JGEOMETRYQUERY_H
