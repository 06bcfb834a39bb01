// What every extractor of the simulated-event source shares: the list of objects made for one
// request, handed to the factory whole, and the small readers of optional children.
#ifndef ZOHM_SOURCES_EXTRACTORSUPPORT_H
#define ZOHM_SOURCES_EXTRACTORSUPPORT_H

#include <MOTA/JFactory.h>
#include <MOTA/jerror.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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
  /// Takes back the object made last (a hit refused after it was filled).
  void DropLast() { items_.pop_back(); }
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

/// Most refused hits of one detector named on jerr by one process; a file damaged throughout
/// would otherwise print a line for every hit it holds.
constexpr long kMostNamedHits = 100;

/// A hit's channel, by its numbers and their names, that a message spells out: every hit has one,
/// and few are ever named.
class ChannelNumbers {
 public:
  static constexpr size_t kMostNumbers = 4;
  explicit ChannelNumbers(std::initializer_list<std::pair<const char*, long>> numbers) {
    for (const auto& number : numbers) {
      if (count_ == kMostNumbers) break;
      numbers_[count_++] = number;
    }
  }
  /// "name1 v1 name2 v2 ...".
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < count_; ++i)
      text += (text.empty() ? "" : " ") + std::string(numbers_[i].first) + " " +
              std::to_string(numbers_[i].second);
    return text;
  }

 private:
  std::array<std::pair<const char*, long>, kMostNumbers> numbers_{};
  size_t count_ = 0;
};

/// Whether every value that a record gave one hit is finite. Otherwise the first kMostNamedHits
/// such hits of each detector are named on jerr, by detector, channel and field, and the caller
/// drops the hit: a NaN or an infinity would reach every quantity made from it (start times, dE/dx,
/// showers).
bool AllFinite(const char* detector, const ChannelNumbers& channel,
               std::initializer_list<std::pair<const char*, double>> fields);

/// As AllFinite, dropping the hit `made` made last when a value is not finite.
template <class T>
bool KeepIfFinite(Made<T>& made, const char* detector, const ChannelNumbers& channel,
                  std::initializer_list<std::pair<const char*, double>> fields) {
  if (AllFinite(detector, channel, fields)) return true;
  made.DropLast();
  return false;
}

/// A channel of the numbers named, for the messages.
inline ChannelNumbers Channel(std::initializer_list<std::pair<const char*, long>> numbers) {
  return ChannelNumbers(numbers);
}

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

/// The record reader's own message at the normal end of its input.
inline bool IsEndOfInput(const std::runtime_error& e) {
  return std::string(e.what()).find("attempt to read past end of file") != std::string::npos;
}

/// Folds `time` (ns) into the RF bunch of period P (ns): t - trunc(t / P) P, brought within half
/// a period of 0 (a time exactly half a period away stays). fmod is that remainder, exact for
/// every size of t. False, leaving `time`, when P is not positive or either is not finite.
inline bool FoldIntoBunch(double P, double& time) {
  if (!(P > 0.0) || !std::isfinite(P) || !std::isfinite(time)) return false;
  double folded = std::fmod(time, P);
  if (folded > P / 2) folded -= P;
  if (folded < -P / 2) folded += P;
  time = folded;
  return true;
}

}  // namespace zohm_sources

#endif
