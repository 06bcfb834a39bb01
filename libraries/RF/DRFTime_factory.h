#ifndef RF_DRFTIME_FACTORY_H
#define RF_DRFTIME_FACTORY_H

#include <DetectorSystem.h>
#include <MOTA/JFactory.h>
#include <RF/DRFTime.h>

#include <map>
#include <vector>

class DRFTDCDigiTime;
class DTTabUtilities;

/// The event's RF time from the TDC times of one system: the one forced by "RF:SOURCE_SYSTEM",
/// else the one with the best resolution among those that recorded the RF. Each time, less its
/// system's offset, is folded by whole RF periods onto the bunch of the first one, and
///   t = sum(t_i / D) / sum(1 / D),   var = 1 / sum(1 / D),   D = sigma^2 + var(offset)
/// (ns, ns^2). Times that cannot be converted (NaN) are left out. Without a positive period for
/// the run no time is folded and no RF time is made.
class DRFTime_factory : public mota::JFactory<DRFTime> {
 public:
  DRFTime_factory() = default;

  /// `locTimeToStep` moved by whole periods `locRFPeriod` to lie within half a period of
  /// `locTimeToStepTo` (halves away from it); unchanged when the period is not positive.
  double Step_TimeToNearInputTime(double locTimeToStep, double locTimeToStepTo,
                                  double locRFPeriod) const;
  /// The same with the run's bunch period.
  double Step_TimeToNearInputTime(double locTimeToStep, double locTimeToStepTo) const;
  /// The digitised time in ns, less its system's offset.
  double Convert_TDCToTime(const DRFTDCDigiTime* locRFTDCDigiTime,
                           const DTTabUtilities* locTTabUtilities) const;
  /// The weighted mean of the times of `locRFTimesMap` folded onto the first one's bunch;
  /// writes its variance.
  double Calc_WeightedAverageRFTime(
      const std::map<DetectorSystem_t, std::vector<double>>& locRFTimesMap,
      double& locRFTimeVariance) const;

  DetectorSystem_t dOverrideRFSourceSystem = SYS_NULL;
  double dRFBunchPeriod = 0.0;                                ///< ns; 0 when the run has none
  std::map<DetectorSystem_t, double> dTimeOffsetMap;          ///< ns
  std::map<DetectorSystem_t, double> dTimeOffsetVarianceMap;  ///< ns^2
  std::map<DetectorSystem_t, double> dTimeResolutionSqMap;    ///< ns^2

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

 private:
  /// D of a system: its squared resolution plus its offset variance (a missing entry counts 0).
  double TimeVariance(DetectorSystem_t system) const;
};

#endif
