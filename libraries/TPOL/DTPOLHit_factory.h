#ifndef TPOL_DTPOLHIT_FACTORY_H
#define TPOL_DTPOLHIT_FACTORY_H

#include <DAQ/DTPOLSectorDigiHit.h>
#include <TPOL/DTPOLHit.h>
#include <TPOL/DTPOLRingDigiHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <vector>

/// Calibrates the triplet polarimeter's sector pulses, sector s using entry s - 1 of every
/// table: dE is the pulse integral less its pedestal (from the pulse's integral record, else
/// the table), in ADC counts, with no gain and no threshold applied;
///   t = t_fADC = pulse_time * t_scale - adc_offset + t_base                            (ns)
/// A pulse without a measured time gives no hit. Hits come out by sector, then pulse time.
class DTPOLHit_factory
    : public DCalibratedHitFactory<DTPOLHit_factory, DTPOLHit, DTPOLSectorDigiHit> {
 public:
  static const int NSECTORS = 32;
  static const int NRINGS = 24;
  static constexpr double SECTOR_DIVISION = 11.25;  ///< degrees
  static constexpr double INNER_RADIUS = 11.0;      ///< cm
  static constexpr double OUTER_RADIUS = 35.0;      ///< cm
  static constexpr double RING_DIVISION = 1.0;      ///< cm

  DTPOLHit_factory() : DCalibratedHitFactory("DTPOLHit_factory") {}

  std::vector<double> a_gains;
  std::vector<double> a_pedestals;       ///< ADC counts
  std::vector<double> adc_time_offsets;  ///< ns

  /// Entry sector - 1 of `table`; throws for a sector outside 1 to 32.
  double GetConstant(const std::vector<double>& table, int sector) const;
  double GetConstant(const std::vector<double>& table, const DTPOLHit* hit) const;
  double GetConstant(const std::vector<double>& table, const DTPOLSectorDigiHit* digihit) const;

  // The pattern's hooks.
  void DefineParameters();
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  void OrderADCHits(std::vector<const DTPOLSectorDigiHit*>& digihits) const;
  std::optional<double> PedestalWithoutIntegralRecord(const DTPOLSectorDigiHit& digihit) const;
  DTPOLHit* MakeADCHit(const DTPOLSectorDigiHit& digihit, const DADCPulse& pulse);
  void FinishEvent(mota::JEventLoop* loop);

 protected:
  /// Announces every load: each loop's factory at each run.
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override;

 private:
  /// The range test of a digitised hit's sector, before anything is read for it.
  void CheckSector(int sector) const;
};

/// Sector digitised hits by sector, then pulse time.
bool DTPOLSectorHit_fadc_cmp(const DTPOLSectorDigiHit* a, const DTPOLSectorDigiHit* b);
/// Ring digitised hits by ring, then pulse time.
bool DTPOLRingHit_fadc_cmp(const DTPOLRingDigiHit* a, const DTPOLRingDigiHit* b);

#endif
