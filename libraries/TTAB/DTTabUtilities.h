#ifndef TTAB_DTTABUTILITIES_H
#define TTAB_DTTABUTILITIES_H

#include <MOTA/JObject.h>

#include <cstdint>
#include <map>

class DCAEN1290TDCHit;
class DF1TDCConfig;
class DF1TDCHit;
class DMERUROCInfo;

/// The event's TDC converter: turns the counts of an F1 TDC or a CAEN 1290 TDC
/// into nanoseconds. One is made per event (DTTabUtilities_factory); a hit
/// factory asks for it with GetSingle and hands it the digitised hit itself.
///
/// F1 TDC counts run within a rollover window and are referred to the crate's
/// time stamp, folded into that window:
///   t = time * scale - (4 ns * timestamp) mod window,  t += window when t < 0   (ns)
/// with the scale and window from the module's configuration, or from the run's
/// calibration, or, without a crate record, against the event's trigger reference
/// signal. CAEN 1290 counts have a fixed scale and a correction for the phase of
/// the 4 ns trigger clock within its 24 ns cycle:
///   t = time * 0.0234375 + 4 ns * ((phase - timestamp mod 6) mod 6)             (ns)
///
/// Every conversion returns a quiet NaN where it has nothing sound to return:
/// no TDC hit behind the object, no crate record for a CAEN hit, a rollover
/// window or count of 0. The converter refers to the event's objects: it must
/// not be used after its event.
class DTTabUtilities : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTTabUtilities)

  DTTabUtilities() = default;
  ~DTTabUtilities() override { dMERUROCInfoMap.clear(); }

  /// The time of `hit` when it is a DF1TDCHit, else of the first DF1TDCHit among
  /// its associated objects; without one (or for a null object) an error line on
  /// standard output and NaN.
  double Convert_DigiTimeToNs_F1TDC(const mota::JObject* hit) const;
  double Convert_DigiTimeToNs_F1TDC(const DF1TDCHit* hit) const;
  /// As the F1 entry, for the DCAEN1290TDCHit behind `hit`.
  double Convert_DigiTimeToNs_CAEN1290TDC(const mota::JObject* hit) const;
  double Convert_DigiTimeToNs_CAEN1290TDC(const DCAEN1290TDCHit* hit) const;

  /// The crate's time stamp folded into the window, ns: (4 * timestamp) mod window.
  /// Precondition: window > 0.
  uint64_t Calc_ROCRefTimeThisWindow(const DMERUROCInfo* crate, uint64_t window) const;
  /// The calibration's F1 scale, ns per count: window / counts, doubled for the
  /// 48-channel low-resolution module.
  double Calc_TDCToNsScaleFactor_KESTO(bool locIsLowResolutionReadout) const;
  /// The trigger reference signal, ns.
  double Convert_TriggerReferenceSignal() const;

  double Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_ConfigInfo(const DF1TDCHit* hit,
                                                                 const DMERUROCInfo* crate,
                                                                 const DF1TDCConfig* config) const;
  double Convert_DigiTimeToNs_F1TDC_GlobalSystemClock_KESTO(const DF1TDCHit* hit,
                                                            const DMERUROCInfo* crate) const;
  double Convert_DigiTimeToNs_F1TDC_TriggerReferenceSignal(const DF1TDCHit* hit) const;

  bool dHasBadOrNoF1TDCConfigInfoFlag = false;
  std::map<uint32_t, const DMERUROCInfo*> dMERUROCInfoMap;  ///< not owned
  uint64_t dTriggerReferenceSignal = 0;                     ///< TDC counts
  bool dTriggerReferenceSignalIsLowResTDC = false;
  uint64_t dRolloverTimeWindowLength = 0;         ///< ns
  uint64_t dNumTDCTicksInRolloverTimeWindow = 0;  ///< high-resolution counts a window
  int dCAENTIPhaseDifference = 0;                 ///< in 4 ns steps
  double dTScale_CAEN = 0.0234375;                ///< ns per count
};

#endif
