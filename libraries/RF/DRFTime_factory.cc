#include "DRFTime_factory.h"

#include <DAQ/DRFTDCDigiTime.h>
#include <MOTA/JParameterManager.h>
#include <TTAB/DTTabUtilities.h>

#include <cmath>
#include <string>

namespace {

/// Reads a table of system names into `systems`, entry by entry (earlier runs' entries stay).
void ReadSystemTable(mota::JEventLoop* loop, const char* path,
                     std::map<DetectorSystem_t, double>& systems) {
  std::map<std::string, double> table;
  if (loop->GetCalib(path, table)) jout << "Error loading " << path << " !" << endMsg;
  for (const auto& [name, value] : table)
    systems[NameToSystem(name.c_str())] = value;
}

template <class Map>
double ValueOr0(const Map& map, DetectorSystem_t system) {
  const auto found = map.find(system);
  return found == map.end() ? 0.0 : found->second;
}

}  // namespace

jerror_t DRFTime_factory::init() {
  dOverrideRFSourceSystem = SYS_NULL;
  return NOERROR;
}

jerror_t DRFTime_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  std::vector<double> period;
  loop->GetCalib("PHOTON_BEAM/RF/rf_period", period);
  dRFBunchPeriod = period.empty() ? 0.0 : period.front();
  if (!(dRFBunchPeriod > 0.0) || !std::isfinite(dRFBunchPeriod)) {
    jerr << "DRFTime_factory: no positive RF bunch period (PHOTON_BEAM/RF/rf_period) for run "
         << runnumber << "; no RF time is made" << endMsg;
    dRFBunchPeriod = 0.0;
  }
  ReadSystemTable(loop, "/PHOTON_BEAM/RF/time_offset", dTimeOffsetMap);
  ReadSystemTable(loop, "/PHOTON_BEAM/RF/time_offset_var", dTimeOffsetVarianceMap);
  ReadSystemTable(loop, "/PHOTON_BEAM/RF/time_resolution_sq", dTimeResolutionSqMap);

  std::string locSystemName = "NULL";
  if (gPARMS) gPARMS->SetDefaultParameter("RF:SOURCE_SYSTEM", locSystemName, "");
  dOverrideRFSourceSystem = NameToSystem(locSystemName.c_str());
  return NOERROR;
}

jerror_t DRFTime_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DRFTDCDigiTime*> digitimes;
  loop->Get(digitimes);
  const DTTabUtilities* converter = nullptr;
  loop->GetSingle(converter);
  if (!(dRFBunchPeriod > 0.0)) return NOERROR;

  std::map<DetectorSystem_t, std::vector<double>> locRFTimesMap;
  for (const DRFTDCDigiTime* digitime : digitimes) {
    if (dTimeOffsetMap.count(digitime->dSystem) == 0) continue;
    const double time = Convert_TDCToTime(digitime, converter);
    if (std::isnan(time)) continue;  // a lost module hit must not spoil the mean
    locRFTimesMap[digitime->dSystem].push_back(time);
  }
  if (locRFTimesMap.empty()) return NOERROR;

  DetectorSystem_t source = SYS_NULL;
  if (locRFTimesMap.count(dOverrideRFSourceSystem) != 0) {
    source = dOverrideRFSourceSystem;
  } else {
    double best_resolution_sq = 9.9e9;
    for (const auto& [system, resolution_sq] : dTimeResolutionSqMap) {
      if (locRFTimesMap.count(system) == 0) continue;
      if (resolution_sq < best_resolution_sq) {
        source = system;
        best_resolution_sq = resolution_sq;
      }
    }
  }
  // The RF time always comes from one system alone.
  for (auto it = locRFTimesMap.begin(); it != locRFTimesMap.end();) {
    it = it->first == source ? std::next(it) : locRFTimesMap.erase(it);
  }
  if (locRFTimesMap.empty()) return NOERROR;

  auto* rf_time = new DRFTime;
  rf_time->dTime = Calc_WeightedAverageRFTime(locRFTimesMap, rf_time->dTimeVariance);
  _data.push_back(rf_time);
  return NOERROR;
}

double DRFTime_factory::Step_TimeToNearInputTime(double locTimeToStep, double locTimeToStepTo,
                                                 double locRFPeriod) const {
  if (!(locRFPeriod > 0.0)) return locTimeToStep;
  // n is the whole number of periods nearest d / P, halves away from zero.
  const double d = locTimeToStepTo - locTimeToStep;
  const double x = d / locRFPeriod;
  const double n = std::trunc(d > 0.0 ? x + 0.5 : x - 0.5);
  return n * locRFPeriod + locTimeToStep;
}

double DRFTime_factory::Step_TimeToNearInputTime(double locTimeToStep,
                                                 double locTimeToStepTo) const {
  return Step_TimeToNearInputTime(locTimeToStep, locTimeToStepTo, dRFBunchPeriod);
}

double DRFTime_factory::Convert_TDCToTime(const DRFTDCDigiTime* locRFTDCDigiTime,
                                          const DTTabUtilities* locTTabUtilities) const {
  const double t = locRFTDCDigiTime->dIsCAENTDCFlag
                       ? locTTabUtilities->Convert_DigiTimeToNs_CAEN1290TDC(locRFTDCDigiTime)
                       : locTTabUtilities->Convert_DigiTimeToNs_F1TDC(locRFTDCDigiTime);
  return t - ValueOr0(dTimeOffsetMap, locRFTDCDigiTime->dSystem);
}

double DRFTime_factory::TimeVariance(DetectorSystem_t system) const {
  return ValueOr0(dTimeResolutionSqMap, system) + ValueOr0(dTimeOffsetVarianceMap, system);
}

double DRFTime_factory::Calc_WeightedAverageRFTime(
    const std::map<DetectorSystem_t, std::vector<double>>& locRFTimesMap,
    double& locRFTimeVariance) const {
  const double t_ref = Step_TimeToNearInputTime(locRFTimesMap.begin()->second.front(), 0.0);
  // A system without a positive D (no resolution or variance known) would take an infinite
  // weight: its times alone then give the plain mean, with no spread claimed.
  bool unweighted = false;
  for (const auto& entry : locRFTimesMap)
    unweighted = unweighted || !(TimeVariance(entry.first) > 0.0);
  double sum_weights = 0.0;
  double sum_weighted_times = 0.0;
  for (const auto& [system, times] : locRFTimesMap) {
    const double D = TimeVariance(system);
    if (unweighted && D > 0.0) continue;
    const double weight = unweighted ? 1.0 : 1.0 / D;
    sum_weights += times.size() * weight;
    for (double t : times)
      sum_weighted_times += Step_TimeToNearInputTime(t, t_ref) * weight;
  }
  if (unweighted) {
    locRFTimeVariance = 0.0;
    return sum_weighted_times / sum_weights;
  }
  locRFTimeVariance = 1.0 / sum_weights;
  return locRFTimeVariance * sum_weighted_times;
}
