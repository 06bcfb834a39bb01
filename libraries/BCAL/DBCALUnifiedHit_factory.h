#ifndef BCAL_DBCALUNIFIEDHIT_FACTORY_H
#define BCAL_DBCALUNIFIEDHIT_FACTORY_H

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALUnifiedHit.h>
#include <MOTA/JFactory.h>

#include <map>
#include <vector>

class DBCALHit;
class DBCALTDCHit;

/// Joins every fADC hit of a barrel readout channel with the channel's TDC hit closest in time
/// and chooses the hit time: with "BCAL:USE_TDC" on and a TDC hit present, the TDC time less the
/// time walk of the pulse height h,
///   t = t_TDC - (c0 + c1 / (h / a_thresh)^c2)                                     (ns),
/// else the fADC time. A pulse height of 0 or less (no pedestal record, or a pulse below its
/// pedestal) leaves the TDC time uncorrected. Output ordered by channel (cell, then upstream
/// before downstream), within a channel in fADC-hit order.
class DBCALUnifiedHit_factory : public mota::JFactory<DBCALUnifiedHit> {
 public:
  DBCALUnifiedHit_factory();

  struct readout_channel {
    readout_channel(int cell, DBCALGeometry::End which) : cellId(cell), end(which) {}
    int cellId;
    DBCALGeometry::End end;
    bool operator<(const readout_channel& other) const {
      if (cellId != other.cellId) return cellId < other.cellId;
      return end < other.end;
    }
  };
  struct timewalk_coefficients {
    float a_thresh = 0.0f;
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
  };
  struct cellHits {
    std::vector<const DBCALHit*> hits;
    std::vector<const DBCALTDCHit*> tdc_hits;
  };

  int VERBOSE = 0;
  bool USE_TDC = false;
  std::map<readout_channel, timewalk_coefficients> tdc_timewalk_map;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  /// Index of the TDC hit closest to `t_ADC` (the first on a tie; a NaN never wins).
  size_t ClosestTDCHit(const cellHits& channel, float t_ADC, int eventnumber, int module, int layer,
                       int sector, int end) const;
  float CorrectTimeWalk(const readout_channel& channel, float t_TDC, float pulse_height);
};

#endif
