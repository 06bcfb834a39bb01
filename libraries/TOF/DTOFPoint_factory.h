#ifndef TOF_DTOFPOINT_FACTORY_H
#define TOF_DTOFPOINT_FACTORY_H

#include <MOTA/JFactory.h>
#include <TOF/DTOFPoint.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class DTOFGeometry;
class DTOFPaddleHit;

/// Makes the wall's points from its bar hits. Each bar hit above threshold becomes a space-time
/// record: a vertical bar (plane 0) gives x from its place and, read at both ends, y from its
/// position along the bar; a horizontal bar the other way round. Short paddles sit at the middle
/// of their half of the bar, on the side of their read-out end. Each horizontal record is tried
/// against each vertical one (position within 9 cm along a bar that measures it, time within
/// 10 ns); the pairs with both positions measured go first, then the closest, and every record
/// enters at most one point. Every record left over becomes a point of its own.
///
/// A point's `tErr` is the spread of its time from the calibrated resolutions sigma of the bar
/// ends that measured it: sigma_end for one end (its position along the bar taken as known, as
/// the track's crossing gives it), sqrt(sigma_N^2 + sigma_S^2) / 2 for the mean time of a bar
/// read at both ends, and half the quadratic sum of the two bars' errors for a point that
/// averages both planes. Without the resolution table it is 0: not known.
class DTOFPoint_factory : public mota::JFactory<DTOFPoint> {
 public:
  /// A bar hit as a point in space and time.
  struct tof_spacetimehit_t {
    double x = 0.0;        ///< cm
    double y = 0.0;        ///< cm
    double t = 0.0;        ///< crossing time, ns
    double pos_cut = 0.0;  ///< cut on the coordinate along this record's bar, cm
    double t_cut = 0.0;    ///< ns
    const DTOFPaddleHit* TOFHit = nullptr;
    bool dIsDoubleEndedBar = false;
    bool dPositionWellDefinedFlag = false;
    bool dIsSingleEndedNorthPaddle = false;
  };
  /// A compatible pair of a horizontal and a vertical record.
  struct tof_spacetimehitmatch_t {
    double delta_r = 0.0;  ///< cm
    double delta_t = 0.0;  ///< horizontal minus vertical, ns
    tof_spacetimehit_t* dTOFSpacetimeHit_Horizontal = nullptr;
    tof_spacetimehit_t* dTOFSpacetimeHit_Vertical = nullptr;
    bool dBothPositionsWellDefinedFlag = false;
  };

  DTOFPoint_factory() = default;

  double HALFPADDLE = 0.0;                    ///< cm
  double HALFPADDLE_ONESIDED = 0.0;           ///< cm
  double E_THRESHOLD = 0.0;                   ///< GeV
  double ATTEN_LENGTH = 0.0;                  ///< cm
  double ONESIDED_PADDLE_MIDPOINT_MAG = 0.0;  ///< short paddle's centre from the wall's axis, cm
  std::vector<double> propagation_speed;      ///< cm/ns, plane * 44 + bar - 1
  std::vector<double> time_resolution;        ///< ns, 88 plane + 44 end + bar - 1; empty: unknown
  const DTOFGeometry* dTOFGeometry = nullptr;
  float dPositionMatchCut_DoubleEnded = 0.0f;         ///< cm
  float dTimeMatchCut_PositionWellDefined = 0.0f;     ///< ns
  float dTimeMatchCut_PositionNotWellDefined = 0.0f;  ///< ns

  /// A record for the current event from the pool.
  tof_spacetimehit_t* Get_TOFSpacetimeHitResource();
  tof_spacetimehit_t* Build_TOFSpacetimeHit_Vertical(const DTOFPaddleHit* hit);
  tof_spacetimehit_t* Build_TOFSpacetimeHit_Horizontal(const DTOFPaddleHit* hit);
  /// Whether the two records can be one point; when they can, `match` describes the pair.
  bool Match_Hits(tof_spacetimehit_t* horizontal, tof_spacetimehit_t* vertical,
                  tof_spacetimehitmatch_t& match) const;
  void Create_MatchedTOFPoint(const tof_spacetimehit_t* horizontal,
                              const tof_spacetimehit_t* vertical);
  void Create_UnMatchedTOFPoint(const tof_spacetimehit_t* record);

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t fini() override;

 private:
  /// Records kept from one event to the next; none, so each event frees the records before it.
  static constexpr size_t MAX_TOFSpacetimeHitPoolSize = 0;

  void ResetPool();
  /// The record of a bar hit of one plane, filled in that plane's coordinates.
  tof_spacetimehit_t* BuildRecord(const DTOFPaddleHit* hit, bool horizontal);
  int BarStatus(const DTOFPaddleHit& hit) const;
  /// Variance of a record's time, ns^2; 0 without the resolution table.
  double TimeVariance(const tof_spacetimehit_t& record) const;

  std::deque<std::unique_ptr<tof_spacetimehit_t>> dTOFSpacetimeHitPool_All;
  std::deque<tof_spacetimehit_t*> dTOFSpacetimeHitPool_Available;
};

/// True when `a` is the better match: one with both positions measured beats one without, then
/// the smaller transverse distance wins.
bool Compare_TOFSpacetimeHitMatches_Distance(const DTOFPoint_factory::tof_spacetimehitmatch_t& a,
                                             const DTOFPoint_factory::tof_spacetimehitmatch_t& b);

#endif
