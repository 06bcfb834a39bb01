#include "DTTabUtilities_factory.h"

#include <DAQ/DF1TDCHit.h>
#include <DAQ/DMERUROCInfo.h>
#include <MOTA/JStreamLog.h>

#include <map>
#include <string>
#include <vector>

namespace {

/// Runs up to this one have no trustworthy F1 configuration banks.
constexpr int32_t kLastRunWithoutF1Config = 2965;
/// Window and count of the F1 rollover used for run 0 (simulation).
constexpr uint64_t kRunZeroRolloverNs = 3744;
constexpr uint64_t kRunZeroRolloverCounts = 64466;
/// The channel that records the trigger reference signal.
constexpr uint32_t kReferenceRocid = 51;
constexpr uint32_t kReferenceSlot = 17;
constexpr uint32_t kReferenceChannel = 8;

/// A value of a key/value table read as an integer; 0 when the key is absent.
/// A negative value keeps its 64-bit two's-complement pattern.
uint64_t IntegerOrZero(const std::map<std::string, int>& table, const char* key) {
  const auto found = table.find(key);
  return found == table.end() ? 0 : static_cast<uint64_t>(static_cast<int64_t>(found->second));
}

}  // namespace

jerror_t DTTabUtilities_factory::brun(mota::JEventLoop* loop, int32_t) {
  std::map<std::string, int> rollover;
  if (loop->GetCalib("/F1TDC/rollover", rollover)) {
    jout << "Error loading /F1TDC/rollover !" << endMsg;
  }
  dRolloverTimeWindowLength = IntegerOrZero(rollover, "tframe");
  dNumTDCTicksInRolloverTimeWindow = IntegerOrZero(rollover, "count");
  if (loop->GetJEvent().GetRunNumber() == 0) {
    dRolloverTimeWindowLength = kRunZeroRolloverNs;
    dNumTDCTicksInRolloverTimeWindow = kRunZeroRolloverCounts;
  }

  dCAENTIPhaseDifference = 1;
  std::map<std::string, double> tdc_shift;
  if (!loop->GetCalib("/TOF/tdc_shift", tdc_shift)) {
    const auto found = tdc_shift.find("TOF_TDC_SHIFT");
    dCAENTIPhaseDifference = found == tdc_shift.end() ? 0 : static_cast<int>(found->second);
  }
  return NOERROR;
}

bool DTTabUtilities_factory::IsSimulatedEvent(mota::JEventLoop* loop) {
  // The thrown particles live above this library: asked for by class name. A job
  // without their factory reads no simulated events.
  mota::JFactory_base* thrown = loop->GetFactory("DMCThrown", "", true);
  return thrown != nullptr && thrown->GetNrows() > 0;
}

jerror_t DTTabUtilities_factory::evnt(mota::JEventLoop* loop, int) {
  const bool simulated = IsSimulatedEvent(loop);

  auto* converter = new DTTabUtilities;
  converter->dRolloverTimeWindowLength = dRolloverTimeWindowLength;
  converter->dNumTDCTicksInRolloverTimeWindow = dNumTDCTicksInRolloverTimeWindow;
  converter->dCAENTIPhaseDifference = dCAENTIPhaseDifference;
  converter->dHasBadOrNoF1TDCConfigInfoFlag =
      loop->GetJEvent().GetRunNumber() <= kLastRunWithoutF1Config || simulated;

  std::vector<const DMERUROCInfo*> crates;
  loop->Get(crates);
  for (const DMERUROCInfo* crate : crates)
    converter->dMERUROCInfoMap[crate->rocid] = crate;

  std::vector<const DF1TDCHit*> f1_hits;
  loop->Get(f1_hits);
  for (const DF1TDCHit* hit : f1_hits) {
    if (hit->rocid == kReferenceRocid && hit->slot == kReferenceSlot &&
        hit->channel == kReferenceChannel) {
      converter->dTriggerReferenceSignal = hit->time;
      converter->dTriggerReferenceSignalIsLowResTDC = hit->modtype == DModuleType::F1TDC48;
      break;
    }
  }

  _data.push_back(converter);
  return NOERROR;
}
