#ifndef G4REFERENCECOUNTEDHANDLE_HH
#define G4REFERENCECOUNTEDHANDLE_HH

#include <memory>

/// Shared ownership of an object: the last handle deletes it.
template <class T>
class G4ReferenceCountedHandle {
 public:
  G4ReferenceCountedHandle(T* rep = nullptr) : fRep(rep) {}
  /// Takes over an object made with its count, as std::make_shared makes it, in one allocation.
  template <class U>
  explicit G4ReferenceCountedHandle(std::shared_ptr<U> rep) : fRep(std::move(rep)) {}
  T* operator->() const { return fRep.get(); }
  T* operator()() const { return fRep.get(); }
  G4ReferenceCountedHandle& operator=(T* rep) {
    fRep.reset(rep);
    return *this;
  }
  explicit operator bool() const { return fRep != nullptr; }
  bool operator!() const { return fRep == nullptr; }
  bool operator==(const T* rep) const { return fRep.get() == rep; }
  bool operator!=(const T* rep) const { return fRep.get() != rep; }
  unsigned int GetCount() const { return static_cast<unsigned int>(fRep.use_count()); }

 private:
  std::shared_ptr<T> fRep;
};

#endif
