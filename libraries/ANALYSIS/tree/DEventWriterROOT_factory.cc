#include <ANALYSIS/tree/DEventWriterROOT_factory.h>

jerror_t DEventWriterROOT_factory::brun(mota::JEventLoop* locEventLoop, int32_t) {
  SetFactoryFlag(PERSISTANT);
  ClearFactoryFlag(WRITE_TO_OUTPUT);
  _data.push_back(new DEventWriterROOT(locEventLoop));
  return NOERROR;
}
