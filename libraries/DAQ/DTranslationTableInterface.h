#ifndef DAQ_DTRANSLATIONTABLEINTERFACE_H
#define DAQ_DTRANSLATIONTABLEINTERFACE_H

#include <MOTA/JFactory.h>
#include <MOTA/JObject.h>

#include <string>
#include <vector>

namespace mota {
class JEventLoop;
}

/// What the raw-data source needs of a channel translation table: the table
/// turns the module objects that the source has handed to the factories into
/// digitised hits, and names the hit types it makes. The table itself lives
/// above the source; it derives from this class, so the source can run it
/// without depending on it.
class DTranslationTableInterface : public mota::JObject {
 public:
  /// Reads the loop's module objects from their factories and hands the
  /// digitised hits of every detector to theirs.
  virtual void ApplyTranslationTable(mota::JEventLoop* loop) const = 0;
  /// Whether `dataClassName` is one of the digitised-hit types the table makes.
  virtual bool IsSuppliedType(const std::string& dataClassName) const = 0;
};

/// The face of a translation table's factory that the source asks for the
/// loop's tables (made when needed, so that the factory's run set-up, which may
/// restrict the crates to decode, has happened before the event is decoded).
class DTranslationTableFactoryInterface {
 public:
  virtual ~DTranslationTableFactoryInterface() = default;
  virtual std::vector<const DTranslationTableInterface*> GetTranslationTables() = 0;
};

/// Base of the factory of a table type T derived from DTranslationTableInterface.
template <class T>
class DTranslationTableFactoryT : public mota::JFactory<T>,
                                  public DTranslationTableFactoryInterface {
 public:
  using mota::JFactory<T>::JFactory;
  std::vector<const DTranslationTableInterface*> GetTranslationTables() override {
    std::vector<const T*> tables;
    this->Get(tables);
    return {tables.begin(), tables.end()};
  }
};

#endif
