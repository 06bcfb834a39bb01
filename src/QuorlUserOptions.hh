#ifndef QUORLUSEROPTIONS_HH
#define QUORLUSEROPTIONS_HH

#include <list>
#include <map>
#include <string>

#include "G4Threading.hh"

/// The card file of the simulation, "control.in": one card a line, a key word and free-form
/// arguments. The table keeps, per upper-cased key, the argument text of its last card; `Find`
/// parses one card's arguments on request as strings, doubles or ints, indexed from 1.
///
/// Every live instance is registered class-wide, so that the generators and fields reach the
/// cards with `GetInstance` (the oldest live instance). A table is filled before any worker
/// thread exists and only read afterwards: `Find` takes no lock.
class QuorlUserOptions {
 public:
  QuorlUserOptions();
  QuorlUserOptions(const QuorlUserOptions& src);
  QuorlUserOptions& operator=(const QuorlUserOptions& src);
  ~QuorlUserOptions();

  static QuorlUserOptions* GetInstance();

  /// Reads a card file into the table; returns the number of counted cards, 0 when the file
  /// cannot be opened.
  int ReadControl_in(const char* filename = "control.in");

  /// 0 when no card has this key (map untouched); else clears the map, fills it from the
  /// card's arguments and returns 1.
  int Find(const char* name, std::map<int, std::string>& value) const;
  int Find(const char* name, std::map<int, double>& value) const;
  int Find(const char* name, std::map<int, int>& value) const;

  std::string askey(std::string name) const;

  /// Looks over the table before a run. A card that no reader asks for is named in a warning,
  /// with the nearest card that one does; a value that no run can use (a number that is not
  /// finite, a negative width or momentum, a gun momentum beyond reason, a run that is not a
  /// whole number) throws mota::JException naming the card, the value and the file.
  void CheckCards(const char* filename = "control.in") const;

 protected:
  std::map<std::string, std::string> fKeyValue;

 private:
  static G4Mutex fMutex;
  static std::list<QuorlUserOptions*> fInstance;
};

#endif
