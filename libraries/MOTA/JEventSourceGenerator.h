#ifndef MOTA_JEVENTSOURCEGENERATOR_H
#define MOTA_JEVENTSOURCEGENERATOR_H

#include <string>

namespace mota {

class JEventSource;

/// Makes the event sources of one kind. For each source name the application
/// asks every generator, in the order they were added, how likely it can open
/// the name, and the most likely one (strictly above 0; the earlier on a tie)
/// makes the source.
class JEventSourceGenerator {
 public:
  virtual ~JEventSourceGenerator() = default;
  virtual const char* className() { return "JEventSourceGenerator"; }
  /// The kind of source, e.g. "ZOHM simulated events"; may select the generator by
  /// EVENT_SOURCE_TYPE.
  virtual const char* Description() = 0;
  /// Likelihood between 0 ("not mine") and 1 that MakeJEventSource opens `source`.
  virtual double CheckOpenable(std::string source) = 0;
  /// A new source that the caller owns. May throw when the source cannot be opened.
  virtual JEventSource* MakeJEventSource(std::string source) = 0;
};

}  // namespace mota

#endif
