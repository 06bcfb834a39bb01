// What every extractor of the simulated-event source shares: the list of objects made for one
// request, handed to the factory whole, and the small readers of optional children.
#ifndef ZOHM_SOURCES_EXTRACTORSUPPORT_H
#define ZOHM_SOURCES_EXTRACTORSUPPORT_H

#include <MOTA/JFactory.h>
#include <MOTA/jerror.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zohm_sources {

/// The objects of one request, in the order made. They belong to the list until HandTo gives
/// them to the factory, so a request that ends early leaks nothing.
template <class T>
class Made {
 public:
  template <class... Args>
  T& Add(Args&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return *items_.back();
  }
  size_t size() const { return items_.size(); }
  T& operator[](size_t i) { return *items_[i]; }
  std::vector<std::unique_ptr<T>>& items() { return items_; }

  /// Makes the objects the factory's objects for this event (also none); NOERROR.
  jerror_t HandTo(mota::JFactory<T>* factory) {
    std::vector<T*> objects;
    objects.reserve(items_.size());
    for (auto& item : items_)
      objects.push_back(item.release());
    items_.clear();
    factory->CopyTo(objects);
    return NOERROR;
  }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

/// True when `tag` is one of `accepted`.
inline bool Accepts(const std::string& tag, std::initializer_list<const char*> accepted) {
  for (const char* a : accepted) {
    if (tag == a) return true;
  }
  return false;
}

/// The thrown-track index of a truth element: its trackID child's, else 0.
template <class Element>
int ITrack(Element& element) {
  return element.getTrackIDs().empty() ? 0 : element.getTrackID().getItrack();
}

}  // namespace zohm_sources

#endif
