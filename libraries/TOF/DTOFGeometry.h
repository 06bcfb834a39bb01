#ifndef TOF_DTOFGEOMETRY_H
#define TOF_DTOFGEOMETRY_H

#include <MOTA/JObject.h>

/// The time-of-flight wall of a run: two planes of bars across the beam (plane 0 vertical bars,
/// plane 1 horizontal bars) that share one bar numbering and one table of bar centres `YPOS`
/// (cm, indexed by bar number 1 to 46). Bars `FirstShortBar` to `LastShortBar` are rows of two
/// short paddles beside the beam hole, one north and one south; hits number bars 1 to 44 and tell
/// the two paddles of a short row apart by the read-out end. Lengths in cm.
class DTOFGeometry : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFGeometry)

  int NLONGBARS = 0;
  int NWIDEBARS = 0;
  int NBARS = 0;
  int NSHORTBARS = 0;
  float LONGBARLENGTH = 0.0f;
  float SHORTBARLENGTH = 0.0f;
  float BARWIDTH = 0.0f;
  float YPOS[50] = {};
  int FirstShortBar = 0;
  int LastShortBar = 0;
  float CenterVPlane = 0.0f;  ///< z of the vertical-bar plane
  float CenterHPlane = 0.0f;  ///< z of the horizontal-bar plane
  float CenterMPlane = 0.0f;  ///< middle of the wall
  int NLAYERS = 0;
  int NENDS = 0;

  /// Centre of a bar across its plane; a short row's south paddle (end 1) lies at -YPOS[bar].
  float bar2y(int bar, int end) const {
    const bool south_paddle = end != 0 && bar >= FirstShortBar && bar <= LastShortBar;
    return south_paddle ? -YPOS[bar] : YPOS[bar];
  }
  /// The bar 1 to 44 whose centre lies nearest `y` (bisection over increasing YPOS[1..44]).
  int y2bar(double y) const;

  void toStrings(Row& rows) const override {
    AddString(rows, "NBARS", "%d", NBARS);
    AddString(rows, "NLONGBARS", "%d", NLONGBARS);
    AddString(rows, "NWIDEBARS", "%d", NWIDEBARS);
    AddString(rows, "NSHORTBARS", "%d", NSHORTBARS);
    AddString(rows, "LONGBARLENGTH", "%6.3f", LONGBARLENGTH);
    AddString(rows, "SHORTBARLENGTH", "%6.3f", SHORTBARLENGTH);
    AddString(rows, "BARWIDTH", "%6.3f", BARWIDTH);
  }
};

#endif
