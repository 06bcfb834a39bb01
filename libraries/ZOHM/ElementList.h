#pragma once
// Child views of the ZOHM element trees.
//
// A record keeps every element of one tag in one host list (a std::list of element
// pointers); the children that one parent has of that tag are a contiguous run of
// it, and the parent holds a view of the run. A view is five small fields and owns
// nothing: elements are made only by `add` and destroyed only by `del`, which also
// deletes each element's subtree through its destructor. A view without parent (the
// record's whole-host-list views) is immutable.
//
// Positions: a view of n elements numbers them 0 to n-1. For insertion, start 0..n
// is that index (n: after the last), -1 is n, and -n..-2 is n + start; an empty
// view ignores start. For removal, start 0..n or -n..-1 (counted from the end)
// names the first element and a negative count runs to the end of the view. An
// empty view inserts at the end of the host list, so that its next elements never
// land inside another parent's run.

#include <ZOHM/Stream.h>

#include <iterator>
#include <list>
#include <stdexcept>

namespace zohm {

template <class T>
class ElementList : public streamable {
 public:
  using host_list = zohm::host_list<T>;

  /// A host-list position that gives the element, not the entry.
  class iterator : public host_list::iterator {
   public:
    iterator() = default;
    iterator(typename host_list::iterator position) : host_list::iterator(position) {}
    T& operator*() const { return *host_list::iterator::operator*(); }
    T* operator->() const { return host_list::iterator::operator*(); }
    iterator operator+=(int n) {
      std::advance(static_cast<typename host_list::iterator&>(*this), n);
      return *this;
    }
    iterator operator-=(int n) { return *this += -n; }
    iterator operator+(int n) const {
      iterator moved(*this);
      return moved += n;
    }
    iterator operator-(int n) const { return *this + -n; }
    /// Steps from `other` to this position (only meaningful within one host list).
    int operator-(iterator other) const {
      return static_cast<int>(
          std::distance(typename host_list::iterator(other), typename host_list::iterator(*this)));
    }
  };

  /// The view of [first, end) of `plist`, with `parent` as the elements' parent.
  ElementList(host_list* plist, iterator first, iterator end, Element* parent)
      : m_host_plist(plist), m_first_iter(first), m_last_iter(first), m_parent(parent) {
    for (iterator i = first; i != end; ++i)
      ++m_size;
    if (m_size > 0) m_last_iter = std::prev(typename host_list::iterator(end));
  }
  ElementList(const ElementList&) = default;
  ElementList& operator=(const ElementList&) = default;
  ~ElementList() override = default;

  bool empty() const { return m_size == 0; }
  int size() const { return m_size; }
  iterator begin() const { return m_first_iter; }
  iterator end() const {
    return m_size > 0 ? iterator(std::next(typename host_list::iterator(m_last_iter)))
                      : m_last_iter;
  }
  /// The first and the last element; an empty view refuses, since its position is
  /// another parent's entry or the end of the host list.
  T& front() const {
    if (m_size == 0) OutOfRange("front");
    return *m_first_iter;
  }
  T& back() const {
    if (m_size == 0) OutOfRange("back");
    return *m_last_iter;
  }
  /// The element `index` places after the first; 0 <= index < size().
  T& operator()(int index) const {
    if (index < 0 || index >= m_size) OutOfRange("operator()");
    return *(m_first_iter + index);
  }
  T& operator()() const { return front(); }

  /// Makes `count` new elements at position `start`; returns a view of just them.
  ElementList add(int count, int start);
  /// Deletes `count` elements from position `start`, each with its subtree.
  void del(int count, int start);
  void clear() { del(-1, 0); }

  void streamer(istream& s) override;
  void streamer(ostream& s) override;

 protected:
  ElementList() = default;
  [[noreturn]] static void OutOfRange(const char* operation) {
    throw std::runtime_error(std::string("ZOHM_ElementList error - ") + operation +
                             " position outside the list");
  }

  host_list* m_host_plist = nullptr;
  iterator m_first_iter;
  iterator m_last_iter;
  Element* m_parent = nullptr;
  int m_size = 0;

 private:
  /// Opens `count` empty slots at insertion position `start`; the first slot.
  iterator insert(int start, int count);
  /// Removes `count` entries from position `start` without deleting elements; the
  /// position after them.
  iterator erase(int start, int count);
  /// The elements [first, first + count) that a removal from `start` concerns.
  bool RemovalRange(int count, int start, int& first, int& taken) const;
};

/// The view of a child that occurs at most once; every list operation applies.
template <class T>
class ElementLink : public ElementList<T> {
 public:
  using typename ElementList<T>::iterator;
  ElementLink(typename ElementList<T>::host_list* plist, iterator first, iterator end,
              Element* parent)
      : ElementList<T>(plist, first, end, parent) {}
  ElementLink(const ElementList<T>& list) : ElementList<T>(list) {}
  ~ElementLink() override = default;

  void streamer(istream& s) override;
  void streamer(ostream& s) override;

 protected:
  ElementLink() = default;
};

// ------------------------------------------------------------------ definitions

template <class T>
typename ElementList<T>::iterator ElementList<T>::insert(int start, int count) {
  if (m_size == 0) {
    if (count < 1) return m_first_iter;
    iterator first = m_host_plist->insert(m_first_iter, static_cast<std::size_t>(count), nullptr);
    m_first_iter = first;
    m_last_iter = first + (count - 1);
    m_size = count;
    return first;
  }
  int index;
  if (start >= 0 && start <= m_size) {
    index = start;
  } else if (start == -1) {
    index = m_size;
  } else if (start < -1 && start >= -m_size) {
    index = m_size + start;
  } else {
    OutOfRange("add");
  }
  iterator before = index == m_size ? end() : m_first_iter + index;
  if (count < 1) return before;
  iterator first = m_host_plist->insert(before, static_cast<std::size_t>(count), nullptr);
  if (index == 0) m_first_iter = first;
  if (index == m_size) m_last_iter = first + (count - 1);
  m_size += count;
  return first;
}

template <class T>
ElementList<T> ElementList<T>::add(int count, int start) {
  if (m_parent == nullptr) {
    throw std::runtime_error("ZOHM_ElementList error - attempt to add to immutable list");
  }
  if (count < 1) return ElementList(m_host_plist, m_first_iter, m_first_iter, m_parent);
  iterator first = insert(start, count);
  iterator slot = first;
  for (int i = 0; i < count; ++i, ++slot)
    *static_cast<typename host_list::iterator&>(slot) = new T(m_parent);
  return ElementList(m_host_plist, first, slot, m_parent);
}

template <class T>
bool ElementList<T>::RemovalRange(int count, int start, int& first, int& taken) const {
  if (m_size == 0) return false;
  if ((count >= m_size || count == -1) && (start == 0 || start <= -m_size)) {
    first = 0;
    taken = m_size;
    return true;
  }
  if (start >= 0 && start <= m_size) {
    first = start;
  } else if (start < 0 && start >= -m_size) {
    first = m_size + start;
  } else {
    return false;
  }
  // A count past the end of the view is cut to it.
  taken = count < 0 ? m_size - first : std::min(count, m_size - first);
  return taken > 0;
}

template <class T>
typename ElementList<T>::iterator ElementList<T>::erase(int start, int count) {
  int first, taken;
  if (!RemovalRange(count, start, first, taken)) return end();
  iterator from = m_first_iter + first;
  iterator past = from + taken;
  const bool at_front = first == 0;
  const bool at_back = first + taken == m_size;
  m_host_plist->erase(from, past);
  m_size -= taken;
  if (m_size == 0) {
    // The entry that followed the run belongs to another parent, which may later
    // insert in front of it or delete it: the emptied view appends from now on.
    m_first_iter = m_last_iter = iterator(m_host_plist->end());
  } else {
    if (at_front) m_first_iter = past;
    if (at_back) m_last_iter = std::prev(typename host_list::iterator(past));
  }
  return past;
}

template <class T>
void ElementList<T>::del(int count, int start) {
  if (m_parent == nullptr) {
    throw std::runtime_error("ZOHM_ElementList error - attempt to delete from immutable list");
  }
  int first, taken;
  if (!RemovalRange(count, start, first, taken)) return;
  iterator element = m_first_iter + first;
  for (int i = 0; i < taken; ++i, ++element) {
    delete *static_cast<typename host_list::iterator&>(element);
  }
  erase(start, count);
}

template <class T>
void ElementList<T>::streamer(ostream& s) {
  if (m_size == 0) return;
  *s.m_xstr << static_cast<int32_t>(m_size);
  iterator element = m_first_iter;
  for (int i = 0; i < m_size; ++i, ++element)
    static_cast<streamable&>(*element).streamer(s);
}

template <class T>
void ElementList<T>::streamer(istream& s) {
  del(-1, 0);
  int32_t count;
  *s.m_xstr >> count;
  if (count > 0) {
    s.CheckCount(count, T::kAttributeBytes);
    ElementList fresh = add(count, -1);
    iterator element = fresh.begin();
    for (int i = 0; i < count; ++i, ++element)
      s.sequencer(*element);
  }
  s.m_sequencing = 0;
}

template <class T>
void ElementLink<T>::streamer(ostream& s) {
  if (this->m_size == 0) return;
  static_cast<streamable&>(*this->m_first_iter).streamer(s);
}

template <class T>
void ElementLink<T>::streamer(istream& s) {
  this->del(-1, 0);
  this->add(1, -1);
  static_cast<streamable&>(*this->m_first_iter).streamer(s);
}

}  // namespace zohm
