#ifndef NERIS_NERISERROR_H
#define NERIS_NERISERROR_H

#include <stdexcept>
#include <string>

namespace neris {

/// A fault of a description: an unknown element or attribute, a bad value, a dangling name,
/// a cycle. The message begins with the file and line of the element at fault,
/// "file:line: ", when the document was read by buildDOMDocument.
class NerisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace neris

#endif  // NERIS_NERISERROR_H
