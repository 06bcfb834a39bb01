#ifndef PAIR_SPECTROMETER_DPSHIT_FACTORY_H
#define PAIR_SPECTROMETER_DPSHIT_FACTORY_H

#include <DAQ/DPSDigiHit.h>
#include <PAIR_SPECTROMETER/DPSHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <vector>

/// Calibrates the fine pair-spectrometer columns' pulses (ADC only):
///   A = pulse_integral - P,  kept when A >= ADC_THRESHOLD                     (ADC counts)
///   npix_fadc = A * a_scale * gain[arm][column]
///   t = pulse_time * t_scale - time_offset[arm][column] + t_base                     (ns)
///   E = (Elow + Ehigh) / 2 of the column's range in the run's geometry               (GeV)
/// with P from the pulse's integral record, or the column's table pedestal without one. The
/// tables hold 145 rows (column 1 first) of 2 values (north first); a table of another shape
/// stops the run, and a pulse outside the arms or columns stops the event.
class DPSHit_factory : public DCalibratedHitFactory<DPSHit_factory, DPSHit, DPSDigiHit> {
 public:
  using ps_digi_constants_t = std::vector<std::vector<double>>;

  DPSHit_factory() : DCalibratedHitFactory("DPSHit_factory") {}

  ps_digi_constants_t adc_gains;
  ps_digi_constants_t adc_pedestals;     ///< ADC counts over the integration window
  ps_digi_constants_t adc_time_offsets;  ///< ns

  /// Reads the 145 x 2 table `name` into `table`; the geometry is not consulted.
  void FillCalibTable(ps_digi_constants_t& table, const std::string& name,
                      const DPSGeometry& geometry);
  /// The table's entry of an arm and column; an arm outside 0-1 or a column outside 1-145 is
  /// reported and thrown. The geometry is not consulted.
  double GetConstant(const ps_digi_constants_t& the_table, const DPSDigiHit* the_digihit,
                     const DPSGeometry& geometry) const;
  double GetConstant(const ps_digi_constants_t& the_table, const DPSHit* the_hit,
                     const DPSGeometry& geometry) const;
  double GetConstant(const ps_digi_constants_t& the_table, DPSGeometry::Arm in_arm, int in_column,
                     const DPSGeometry& geometry) const;

  // Hooks of the calibrated-hit shape.
  void DefineParameters();
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  void OrderADCHits(std::vector<const DPSDigiHit*>& digihits) const;
  std::optional<double> PedestalWithoutIntegralRecord(const DPSDigiHit& digihit) const;
  DPSHit* MakeADCHit(const DPSDigiHit& digihit, const DADCPulse& pulse);

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  const DPSGeometry* Geometry() const;
  const DPSGeometry* geometry_ = nullptr;  // the event's, while evnt runs
};

#endif
