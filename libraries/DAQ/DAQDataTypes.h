#ifndef DAQ_DAQDATATYPES_H
#define DAQ_DAQDATATYPES_H

#include <DAQ/DCAEN1290TDCConfig.h>
#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DEPICSvalue.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DF1TDCTriggerTime.h>
#include <DAQ/DMERUEventInfo.h>
#include <DAQ/DMERUROCInfo.h>
#include <DAQ/Df125Config.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseRawData.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df125TriggerTime.h>
#include <DAQ/Df125WindowRawData.h>
#include <DAQ/Df250Config.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseRawData.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250StreamingRawData.h>
#include <DAQ/Df250TriggerTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <DAQ/Df250WindowSum.h>

/// The data types that only the raw-data source supplies, in their
/// registration order: one list drives the factories an event loop gets and
/// the types the source answers for.
template <class... T>
struct DAQTypeList {
  /// Calls `f(static_cast<Type*>(nullptr))` for each type, in order.
  template <class F>
  static void ForEach(F&& f) {
    (f(static_cast<T*>(nullptr)), ...);
  }
  static constexpr std::size_t size = sizeof...(T);
};

using DAQDataTypes =
    DAQTypeList<Df250Config, Df250PulseIntegral, Df250StreamingRawData, Df250WindowSum,
                Df250PulseRawData, Df250TriggerTime, Df250PulseTime, Df250PulsePedestal,
                Df250WindowRawData, Df125Config, Df125TriggerTime, Df125PulseIntegral,
                Df125PulseTime, Df125PulsePedestal, Df125PulseRawData, Df125WindowRawData,
                DF1TDCHit, DF1TDCConfig, DF1TDCTriggerTime, DCAEN1290TDCConfig, DCAEN1290TDCHit,
                DMERUEventInfo, DMERUROCInfo, DEPICSvalue>;

#endif
