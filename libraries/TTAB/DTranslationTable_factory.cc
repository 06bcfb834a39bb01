#include "DTranslationTable_factory.h"

#include <MOTA/JEventLoop.h>

jerror_t DTranslationTable_factory::brun(mota::JEventLoop* loop, int32_t) {
  tt = new DTranslationTable(loop);
  _data.push_back(tt);
  SetFactoryFlag(PERSISTANT);
  tt->SetSystemsToParse(tt->SYSTEMS_TO_PARSE, loop->GetJEvent().GetJEventSource());
  return NOERROR;
}

jerror_t DTranslationTable_factory::erun() {
  for (DTranslationTable* table : _data)
    delete table;
  _data.clear();
  tt = nullptr;
  return NOERROR;
}
