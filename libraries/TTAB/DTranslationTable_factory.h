#ifndef TTAB_DTRANSLATIONTABLE_FACTORY_H
#define TTAB_DTRANSLATIONTABLE_FACTORY_H

#include <DAQ/DTranslationTableInterface.h>
#include <TTAB/DTranslationTable.h>

/// Makes the event loop's one translation table at the loop's first request
/// and keeps it (PERSISTANT) for every later event and run of the loop; making
/// it restricts the raw-data source to the crates of "TT:SYSTEMS_TO_PARSE".
class DTranslationTable_factory : public DTranslationTableFactoryT<DTranslationTable> {
 public:
  DTranslationTable_factory() : DTranslationTableFactoryT<DTranslationTable>("") {}
  ~DTranslationTable_factory() override = default;

  DTranslationTable* tt = nullptr;  ///< the table made by the last brun; in `_data`

 protected:
  jerror_t init() override { return NOERROR; }
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop*, int) override { return NOERROR; }
  jerror_t erun() override;
  jerror_t fini() override { return NOERROR; }
};

#endif
