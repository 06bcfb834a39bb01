#include "TTAB_init.h"

#include <MOTA/JEventLoop.h>
#include <TTAB/DTTabUtilities_factory.h>
#include <TTAB/DTranslationTable_factory.h>

jerror_t TTAB_init(mota::JEventLoop* loop) {
  loop->AddFactory(new DTranslationTable_factory());
  loop->AddFactory(new DTTabUtilities_factory());
  return NOERROR;
}
