#include "DTTabUtilities.h"

#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DMERUROCInfo.h>

#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Every F1 configuration refers to the 4/19 ns period of the TDC chip's clock.
constexpr double kF1ClockPeriodNs = 0.21052631578947367;
/// Length of the F1 window per reference count: (REFCNT + 2) * 32 ns.
constexpr uint64_t kF1WindowNsPerRefCount = 32;
/// The CAEN trigger-interface clock: 4 ns steps within a cycle of six.
constexpr double kTriggerClockStepNs = 4.0;
constexpr int32_t kTriggerClockCycle = 6;

bool IsLowResolution(const DF1TDCHit& hit) {
  return hit.modtype == DModuleType::F1TDC48;
}

/// The window correction is applied once, to a negative result only; NaN passes.
double FoldIntoWindow(double t, double window) {
  return t < 0 ? t + window : t;
}

/// The first T recorded under its own class name in the depth-first walk of JObject::Get over
/// the associations of `hit`. Hits are usually associated with records that have no
/// associations of their own; those are answered here, without the walk's visited set and
/// list, and anything deeper takes the walk itself.
template <class T>
const T* FirstAssociated(const mota::JObject& hit) {
  for (const mota::JObject::Association& association : hit.GetAssociatedObjects()) {
    if (std::strcmp(association.class_name, T::static_className()) == 0) {
      if (const T* found = dynamic_cast<const T*>(association.object)) return found;
    }
    if (!association.object->GetAssociatedObjects().empty()) {
      std::vector<const T*> found;
      hit.Get(found, "", 1000000);
      return found.empty() ? nullptr : found.front();
    }
  }
  return nullptr;
}

/// The module hit of type T behind `hit`: the object itself or its first associated T.
template <class T>
const T* ModuleHitBehind(const mota::JObject* hit) {
  if (!hit) return nullptr;
  if (const T* direct = dynamic_cast<const T*>(hit)) return direct;
  return FirstAssociated<T>(*hit);
}

}  // namespace

double DTTabUtilities::Convert_DigiTimeToNs_F1TDC(const mota::JObject* hit) const {
  const DF1TDCHit* tdc_hit = ModuleHitBehind<DF1TDCHit>(hit);
  if (!tdc_hit) {
    std::cout << "ERROR: INCORRECT INPUT OBJECT TO DTTabUtilities::Convert_DigiTimeToNs_F1TDC(). "
                 "RETURNING NaN."
              << std::endl;
    return kNaN;
  }
  return Convert_DigiTimeToNs_F1TDC(tdc_hit);
}

double DTTabUtilities::Convert_DigiTimeToNs_F1TDC(const DF1TDCHit* hit) const {
  if (!hit) return Convert_DigiTimeToNs_F1TDC(static_cast<const mota::JObject*>(nullptr));
  const DF1TDCConfig* config = FirstAssociated<DF1TDCConfig>(*hit);

  const auto crate = dMERUROCInfoMap.find(hit->rocid);
  if (crate == dMERUROCInfoMap.end() || crate->second == nullptr) {
    return Convert_DigiTimeToNs_F1TDC_TriggerReferenceSignal(hit);
  }
  if (!config || dHasBadOrNoF1TDCConfigInfoFlag) {
    return Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_KESTO(hit, crate->second);
  }
  return Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_ConfigInfo(hit, crate->second, config);
}

double DTTabUtilities::Convert_DigiTimeToNs_CAEN1290TDC(const mota::JObject* hit) const {
  const DCAEN1290TDCHit* tdc_hit = ModuleHitBehind<DCAEN1290TDCHit>(hit);
  if (!tdc_hit) {
    std::cout << "ERROR: INCORRECT INPUT OBJECT TO "
                 "DTTabUtilities::Convert_DigiTimeToNs_CAEN1290TDC(). RETURNING NaN."
              << std::endl;
    return kNaN;
  }
  return Convert_DigiTimeToNs_CAEN1290TDC(tdc_hit);
}

double DTTabUtilities::Convert_DigiTimeToNs_CAEN1290TDC(const DCAEN1290TDCHit* hit) const {
  if (!hit) return Convert_DigiTimeToNs_CAEN1290TDC(static_cast<const mota::JObject*>(nullptr));
  const auto crate = dMERUROCInfoMap.find(hit->rocid);
  if (crate == dMERUROCInfoMap.end() || crate->second == nullptr) return kNaN;
  const auto phase_in_cycle = static_cast<int32_t>(crate->second->timestamp % kTriggerClockCycle);
  int32_t steps = dCAENTIPhaseDifference - phase_in_cycle;
  if (steps < 0) steps += kTriggerClockCycle;
  return hit->time * dTScale_CAEN + kTriggerClockStepNs * steps;
}

uint64_t DTTabUtilities::Calc_ROCRefTimeThisWindow(const DMERUROCInfo* crate,
                                                   uint64_t window) const {
  return (crate->timestamp * 4) % window;
}

double DTTabUtilities::Calc_TDCToNsScaleFactor_KESTO(bool locIsLowResolutionReadout) const {
  const double scale = static_cast<double>(dRolloverTimeWindowLength) /
                       static_cast<double>(dNumTDCTicksInRolloverTimeWindow);
  return locIsLowResolutionReadout ? 2.0 * scale : scale;
}

double DTTabUtilities::Convert_TriggerReferenceSignal() const {
  return Calc_TDCToNsScaleFactor_KESTO(dTriggerReferenceSignalIsLowResTDC) *
         static_cast<double>(dTriggerReferenceSignal);
}

double DTTabUtilities::Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_ConfigInfo(
    const DF1TDCHit* hit, const DMERUROCInfo* crate, const DF1TDCConfig* config) const {
  // A configuration that lacks one of the three settings, or reports a divider
  // of 0, gives no scale: the run's calibration serves instead.
  const bool usable = DDAQConfig::IsReported(config->REFCNT) &&
                      DDAQConfig::IsReported(config->HSDIV) &&
                      DDAQConfig::IsReported(config->REFCLKDIV) && config->HSDIV != 0;
  if (!usable) return Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_KESTO(hit, crate);

  const uint64_t window = (static_cast<uint64_t>(config->REFCNT) + 2) * kF1WindowNsPerRefCount;
  double scale = config->REFCLKDIV * kF1ClockPeriodNs / config->HSDIV;
  if (!IsLowResolution(*hit)) scale /= 2.0;
  const uint64_t reference = Calc_ROCRefTimeThisWindow(crate, window);
  const double t = hit->time * scale - static_cast<double>(reference);
  return FoldIntoWindow(t, static_cast<double>(window));
}

double DTTabUtilities::Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_KESTO(
    const DF1TDCHit* hit, const DMERUROCInfo* crate) const {
  if (dRolloverTimeWindowLength == 0 || dNumTDCTicksInRolloverTimeWindow == 0) return kNaN;
  const double scale = Calc_TDCToNsScaleFactor_KESTO(IsLowResolution(*hit));
  const uint64_t reference = Calc_ROCRefTimeThisWindow(crate, dRolloverTimeWindowLength);
  const double t = hit->time * scale - static_cast<double>(reference);
  return FoldIntoWindow(t, static_cast<double>(dRolloverTimeWindowLength));
}

double DTTabUtilities::Convert_DigiTimeToNs_F1TDC_TriggerReferenceSignal(
    const DF1TDCHit* hit) const {
  if (dRolloverTimeWindowLength == 0 || dNumTDCTicksInRolloverTimeWindow == 0) return kNaN;
  const double t = hit->time * Calc_TDCToNsScaleFactor_KESTO(IsLowResolution(*hit)) -
                   Convert_TriggerReferenceSignal();
  return FoldIntoWindow(t, static_cast<double>(dRolloverTimeWindowLength));
}
