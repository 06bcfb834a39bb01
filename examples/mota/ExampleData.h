// The data of the example: digitised pulses as a source supplies them, and
// the calibrated hits a factory makes of them.
#ifndef EXAMPLES_MOTA_EXAMPLEDATA_H
#define EXAMPLES_MOTA_EXAMPLEDATA_H

#include <MOTA/JObject.h>

#include <cstdint>

class DExampleDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DExampleDigiHit)
  DExampleDigiHit(int channel_number, uint32_t adc_counts)
      : channel(channel_number), pulse_integral(adc_counts) {}

  void toStrings(Row& row) const override {
    AddString(row, "channel", "%d", channel);
    AddString(row, "pulse_integral", "%u", pulse_integral);
  }

  int channel;
  uint32_t pulse_integral;  // ADC counts
};

class DExampleHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DExampleHit)
  DExampleHit(int channel_number, double energy_GeV) : channel(channel_number), E(energy_GeV) {}

  void toStrings(Row& row) const override {
    AddString(row, "channel", "%d", channel);
    AddString(row, "E(GeV)", "%.4f", E);
  }

  int channel;
  double E;  // GeV
};

#endif
