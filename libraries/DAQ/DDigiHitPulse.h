#ifndef DAQ_DDIGIHITPULSE_H
#define DAQ_DDIGIHITPULSE_H

#include <MOTA/JObject.h>

#include <cstdint>

/// The six pulse fields of every flash-ADC digitised hit, in this order, as
/// the flash ADC reports them: `pulse_integral` (ADC counts, pedestal not
/// subtracted), `pulse_time` (the module's fine-time counts; 0 when the module
/// reported no time), `pedestal` (summed over `nsamples_pedestal` samples),
/// `QF` (quality factor), `nsamples_integral`, `nsamples_pedestal`.
#define DDIGIHIT_PULSE_FIELDS     \
  uint32_t pulse_integral = 0;    \
  uint32_t pulse_time = 0;        \
  uint32_t pedestal = 0;          \
  uint32_t QF = 0;                \
  uint32_t nsamples_integral = 0; \
  uint32_t nsamples_pedestal = 0;

/// Appends the six pulse columns of `hit`, each "%d".
template <class Hit>
void AddPulseColumns(const Hit& hit, mota::JObject::Row& rows) {
  hit.AddString(rows, "pulse_integral", "%d", hit.pulse_integral);
  hit.AddString(rows, "pulse_time", "%d", hit.pulse_time);
  hit.AddString(rows, "pedestal", "%d", hit.pedestal);
  hit.AddString(rows, "QF", "%d", hit.QF);
  hit.AddString(rows, "nsamples_integral", "%d", hit.nsamples_integral);
  hit.AddString(rows, "nsamples_pedestal", "%d", hit.nsamples_pedestal);
}

#endif
