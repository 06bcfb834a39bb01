#ifndef CDC_DCDCTRACKHIT_FACTORY_H
#define CDC_DCDCTRACKHIT_FACTORY_H

#include <CDC/DCDCTrackHit.h>
#include <MOTA/JFactory.h>

#include <array>
#include <vector>

class DGeometry;

/// Turns calibrated straw hits into track hits: the straw of the run's geometry, the drift time,
/// the drift distance from the run's drift table and the energy deposit
///   dE = q * 2.95e-8 / 16.022   (GeV).
/// The drift time is first scaled, t = tdrift - (bscale_par1 + 2 bscale_par2) tdrift, then
/// looked up in the table of drift times at 0, 0.01, 0.02, ... cm. Hits outside the chamber are
/// reported and skipped. With "CDC:MATCH_TRUTH_HITS" the matching truth hit is attached as well.
class DCDCTrackHit_factory : public mota::JFactory<DCDCTrackHit> {
 public:
  static constexpr int kNrings = 28;

  DCDCTrackHit_factory() = default;
  ~DCDCTrackHit_factory() override;

  /// The interval of the monotonic table `xx` holding `x` (see cdc_drift::locate).
  unsigned int locate(const std::vector<double>& xx, double x) const;

  DGeometry* dgeom = nullptr;
  std::vector<std::vector<DCDCWire*>> cdcwires;  ///< owned; ring r at r - 1, straw s at s - 1
  std::array<int, kNrings> Nstraws{};
  bool MATCH_TRUTH_HITS = false;
  double CDC_DRIFT_BSCALE_PAR1 = 0.0;
  double CDC_DRIFT_BSCALE_PAR2 = 0.0;
  std::vector<double> cdc_drift_table;  ///< ns at 0, 0.01, 0.02, ... cm
  double cdc_drift_table_min = 0.0;
  double cdc_drift_table_max = 0.0;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override;

 private:
  void TakeWires(mota::JEventLoop* loop, int32_t runnumber);
  void LoadDriftTable(mota::JEventLoop* loop);
  void DeleteWires();
};

#endif
