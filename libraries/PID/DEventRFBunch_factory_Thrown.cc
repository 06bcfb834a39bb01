#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DEventRFBunch_factory_Thrown.h>
#include <RF/DRFTime.h>

jerror_t DEventRFBunch_factory_Thrown::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DMCThrown*> thrown;
  loop->Get(thrown);
  if (thrown.empty()) return NOERROR;
  std::vector<const DRFTime*> rf_times;
  loop->Get(rf_times, "TRUTH");
  auto* bunch = new DEventRFBunch;
  if (!rf_times.empty()) {
    bunch->dTime = rf_times.front()->dTime;
    bunch->dTimeVariance = 0.0;
    bunch->dTimeSource = SYS_RF;
  }
  _data.push_back(bunch);
  return NOERROR;
}
