#include <TRACKING/fitting/DTrackWireBased.h>

#include <cstdint>

void DTrackWireBased::toStrings(Row& rows) const {
  DKinematicData::toStrings(rows);
  AddString(rows, "candidate", "%d", static_cast<int32_t>(candidateid));
  AddString(rows, "chisq", "%f", chisq);
  AddString(rows, "Ndof", "%d", Ndof);
}
