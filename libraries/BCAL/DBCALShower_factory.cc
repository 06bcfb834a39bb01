#include "DBCALShower_factory.h"

jerror_t DBCALShower_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DBCALShower*> showers;
  loop->Get(showers, "RQ");
  for (const DBCALShower* shower : showers)
    _data.push_back(const_cast<DBCALShower*>(shower));
  SetFactoryFlag(NOT_OBJECT_OWNER);
  return NOERROR;
}
