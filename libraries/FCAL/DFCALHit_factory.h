#ifndef FCAL_DFCALHIT_FACTORY_H
#define FCAL_DFCALHIT_FACTORY_H

#include <DAQ/DFCALDigiHit.h>
#include <FCAL/DFCALHit.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <vector>

class DFCALGeometry;

/// Calibrates the forward calorimeter's block pulses (ADC only):
///   E = a_scale * gain[block] * (pulse_integral - P)                              (GeV)
///   t = pulse_time * t_scale - time_offset[block] + t_base                       (ns)
///   intOverPeak = (pulse_integral - P) / (pulse_peak - p)
/// with p the block's per-sample pedestal from its table, or, where the table holds 0, the
/// pulse's own pedestal sum over its pedestal samples; P = p * nsamples_integral. A pulse
/// without an integral record is not pedestal-subtracted, one without a pedestal record has no
/// peak (each is warned about at most 20 times in the process). Blocks flagged bad or noisy
/// give no hit, and a hit is kept only with E > 0 and a pulse time. The per-block tables are
/// lists in channel order laid out by row and column through the geometry; a list of the wrong
/// length, or a pulse on an inactive block, throws.
class DFCALHit_factory : public DCalibratedHitFactory<DFCALHit_factory, DFCALHit, DFCALDigiHit> {
 public:
  enum fcal_quality_state { GOOD = 0, BAD = 1, NOISY = 2 };
  static constexpr int FCAL_MAX_CHANNELS = 2800;
  using fcal_digi_constants_t = std::vector<std::vector<double>>;

  DFCALHit_factory() : DCalibratedHitFactory("DFCALHit_factory") {}

  fcal_digi_constants_t gains;
  fcal_digi_constants_t pedestals;     ///< per sample, ADC counts
  fcal_digi_constants_t time_offsets;  ///< ns
  fcal_digi_constants_t block_qualities;

  /// Lays `raw`, in channel order, out as the 59 x 59 `table` of the geometry's blocks.
  void FillCalibTable(fcal_digi_constants_t& table, const std::vector<double>& raw,
                      const DFCALGeometry& fcalGeom);
  /// The table's entry of a block; a row or column outside 0 to 58 is reported and thrown.
  double GetConstant(const fcal_digi_constants_t& the_table, const DFCALDigiHit* the_digihit) const;
  double GetConstant(const fcal_digi_constants_t& the_table, const DFCALHit* the_hit) const;
  double GetConstant(const fcal_digi_constants_t& the_table, int in_row, int in_column) const;

  // Hooks of the calibrated-hit shape.
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t run);
  DFCALHit* MakeADCHit(const DFCALDigiHit& digihit, const DADCPulse& pulse);

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  const DFCALGeometry* Geometry(mota::JEventLoop* loop) const;
  const DFCALGeometry* geometry_ = nullptr;  // the event's, while evnt runs
};

#endif
