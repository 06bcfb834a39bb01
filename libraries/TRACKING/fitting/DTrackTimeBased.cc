#include <TRACKING/fitting/DTrackTimeBased.h>

#include <cstdint>

void DTrackTimeBased::toStrings(Row& rows) const {
  DKinematicData::toStrings(rows);
  AddString(rows, "candidate", "%d", static_cast<int32_t>(candidateid));
  AddString(rows, "wirebased", "%d", static_cast<int32_t>(trackid));
  AddString(rows, "chisq", "%f", chisq);
  AddString(rows, "Ndof", "%d", Ndof);
  AddString(rows, "FOM", "%f", static_cast<float>(FOM));
  AddString(rows, "MCMatchID", "%d", dMCThrownMatchMyID);
  AddString(rows, "#HitsMCMatched", "%d", dNumHitsMatchedToThrown);
}
