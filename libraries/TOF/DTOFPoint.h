#ifndef TOF_DTOFPOINT_H
#define TOF_DTOFPOINT_H

#include <DVector3.h>
#include <MOTA/JObject.h>

/// Where a particle crossed the time-of-flight wall: from a horizontal and a vertical bar, or from
/// one bar alone. A bar status says which ends of that plane's bar were above threshold: 0 no bar,
/// 1 the north end only, 2 the south end only, 3 both. The point carries its bar hits as
/// associated objects.
class DTOFPoint : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFPoint)

  DVector3 pos;            ///< cm
  float t = 0.0f;          ///< ns
  float dE = 0.0f;         ///< GeV
  float tErr = 0.0f;       ///< ns
  int dHorizontalBar = 0;  ///< 0 when no horizontal bar contributed
  int dVerticalBar = 0;    ///< 0 when no vertical bar contributed
  int dHorizontalBarStatus = 0;
  int dVerticalBarStatus = 0;

  /// x is known from a vertical bar's place, or from a horizontal bar read at both ends.
  bool Is_XPositionWellDefined() const { return dVerticalBar != 0 || dHorizontalBarStatus == 3; }
  /// y is known from a horizontal bar's place, or from a vertical bar read at both ends.
  bool Is_YPositionWellDefined() const { return dHorizontalBar != 0 || dVerticalBarStatus == 3; }

  void toStrings(Row& rows) const override {
    AddString(rows, "H-Bar", "%d", dHorizontalBar);
    AddString(rows, "V-Bar", "%d", dVerticalBar);
    AddString(rows, "x", "%1.3f", pos.X());
    AddString(rows, "y", "%1.3f", pos.Y());
    AddString(rows, "z", "%1.3f", pos.Z());
    AddString(rows, "t", "%1.3f", t);
    AddString(rows, "dE", "%1.6f", dE);
    AddString(rows, "H-Status", "%d", dHorizontalBarStatus);
    AddString(rows, "V-Status", "%d", dVerticalBarStatus);
  }
};

#endif
