#ifndef MOTA_JXMLMEMORYBOUND_H
#define MOTA_JXMLMEMORYBOUND_H

#include <cstddef>

#include <xercesc/framework/MemoryManager.hpp>

namespace mota {

/// The memory manager of the XML readers, and the bound on what one parse may allocate.
///
/// Xerces-C bounds the number of entity expansions of a document, not their size: one large
/// entity referenced many times (inside a single attribute value, where no handler sees the
/// references) expands under that count to gigabytes of text. The readers therefore give their
/// parser `XmlMemoryManager()` and parse inside a `JXmlMemoryBound`: while the bound lives, the
/// calling thread's allocations through the manager are added up, and the one that passes the
/// bound throws Xerces' `OutOfMemoryException`, which ends the parse. `Exceeded()` then tells
/// the caller that the document, not the machine, was at fault. Outside a bound the manager
/// serves every request, so documents built under it live on after the parse.
class JXmlMemoryBound {
 public:
  /// Most bytes a parse may allocate in all, freed ones included: a description of some
  /// megabytes takes a few tens of them.
  static constexpr std::size_t kMostBytes = std::size_t{512} << 20;

  explicit JXmlMemoryBound(std::size_t most_bytes = kMostBytes);
  ~JXmlMemoryBound();
  JXmlMemoryBound(const JXmlMemoryBound&) = delete;
  JXmlMemoryBound& operator=(const JXmlMemoryBound&) = delete;

  bool Exceeded() const { return exceeded_; }
  std::size_t MostBytes() const { return most_bytes_; }

  /// The process-wide manager to hand to parsers (it lives as long as the process).
  static xercesc::MemoryManager* XmlMemoryManager();

  /// Adds `bytes` to the calling thread's bound, if it has one; false when that passes it.
  static bool Charge(std::size_t bytes);

 private:
  std::size_t most_bytes_;
  std::size_t used_ = 0;
  bool exceeded_ = false;
  JXmlMemoryBound* outer_;
};

}  // namespace mota

#endif  // MOTA_JXMLMEMORYBOUND_H
