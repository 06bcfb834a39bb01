#include <MOTA/JXmlMemoryBound.h>

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace mota {
namespace {

thread_local JXmlMemoryBound* tCurrentBound = nullptr;

/// Forwards to the global heap, as Xerces' own manager does, after charging the bound.
class BoundedManager : public xercesc::MemoryManager {
 public:
  xercesc::MemoryManager* getExceptionMemoryManager() override { return this; }

  void* allocate(XMLSize_t size) override {
    if (!JXmlMemoryBound::Charge(size)) throw xercesc::OutOfMemoryException();
    return ::operator new(size);
  }

  void deallocate(void* p) override { ::operator delete(p); }
};

}  // namespace

JXmlMemoryBound::JXmlMemoryBound(std::size_t most_bytes)
    : most_bytes_(most_bytes), outer_(tCurrentBound) {
  tCurrentBound = this;
}

JXmlMemoryBound::~JXmlMemoryBound() {
  tCurrentBound = outer_;
}

xercesc::MemoryManager* JXmlMemoryBound::XmlMemoryManager() {
  static BoundedManager* const manager = new BoundedManager;  // never destroyed: documents outlive
  return manager;
}

bool JXmlMemoryBound::Charge(std::size_t bytes) {
  JXmlMemoryBound* bound = tCurrentBound;
  if (bound == nullptr) return true;
  if (bound->exceeded_) return true;  // the parse is being abandoned: let its unwinding work
  if (bytes > bound->most_bytes_ - bound->used_) {
    bound->exceeded_ = true;
    return false;
  }
  bound->used_ += bytes;
  return true;
}

}  // namespace mota
