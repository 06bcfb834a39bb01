// DEventRFBunch: the beam bunch chosen for the event, its time at the target centre (NaN when
// none was found) and where that time comes from.
#ifndef PID_DEVENTRFBUNCH_H
#define PID_DEVENTRFBUNCH_H

#include <DetectorSystem.h>
#include <MOTA/JObject.h>

#include <cstdint>
#include <limits>

class DEventRFBunch : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DEventRFBunch)

  DetectorSystem_t dTimeSource = SYS_NULL;  ///< SYS_RF, SYS_START, or SYS_NULL for none
  double dTime = std::numeric_limits<double>::quiet_NaN();          ///< ns
  double dTimeVariance = std::numeric_limits<double>::quiet_NaN();  ///< ns^2
  uint32_t dNumParticleVotes = 0;  ///< particles whose times voted for this bunch

  void toStrings(Row& rows) const override {
    AddString(rows, "Source System", "%s", SystemName(dTimeSource));
    AddString(rows, "t", "%3.5f", dTime);
    AddString(rows, "var_t", "%3.2f", dTimeVariance);
    AddString(rows, "#tracks", "%i", static_cast<int>(dNumParticleVotes));
  }
};

#endif  // PID_DEVENTRFBUNCH_H
