#ifndef DAQ_DTARNPARSESETTINGS_H
#define DAQ_DTARNPARSESETTINGS_H

#include <cstdint>

/// The settings that steer decoding, named after their parameter keys
/// ("TARN:VERBOSE" is `VERBOSE`), with their defaults. The raw-data source
/// fills them from its parameters once, at construction; decoding only reads them.
struct DTARNParseSettings {
  /// A 32-bit number: a value other than the three (set by the user) stays as it is.
  enum EmulationModeType : uint32_t {
    kEmulationNone = 0,
    kEmulationAlways = 1,
    kEmulationAuto = 2
  };

  int32_t VERBOSE = 0;
  bool PARSE_F250 = true;
  bool PARSE_F125 = true;
  bool PARSE_F1TDC = true;
  bool PARSE_CAEN1290TDC = true;
  bool ENABLE_DISENTANGLING = true;
  uint32_t F250PULSE_NUMBER_FILTER = 1000;
  uint32_t F125PULSE_NUMBER_FILTER = 1000;
  EmulationModeType F250_PI_EMULATION_MODE = kEmulationAuto;
  EmulationModeType F250_PT_EMULATION_MODE = kEmulationAuto;
  EmulationModeType F250_PP_EMULATION_MODE = kEmulationAuto;
  EmulationModeType F125_PI_EMULATION_MODE = kEmulationAuto;
  EmulationModeType F125_PT_EMULATION_MODE = kEmulationAuto;
  EmulationModeType F125_PP_EMULATION_MODE = kEmulationAuto;
  uint32_t F250_EMULATION_MIN_SWING = 20;
  uint32_t F250_THRESHOLD = 120;
  uint32_t F250_SPARSIFICATION_THRESHOLD = 0;
  uint32_t F250_NSA = 50;
  uint32_t F250_NSB = 5;
  uint32_t F250_NSPED = 4;
  uint32_t F125_TIME_UPSAMPLE = 1;
  uint32_t F125_EMULATION_MIN_SWING = 20;
  uint32_t F125_THRESHOLD = 80;
  uint32_t F125_SPARSIFICATION_THRESHOLD = 0;
  uint32_t F125_NSA = 40;
  uint32_t F125_NSB = 3;
  uint32_t F125_NSA_CDC = 80;
  uint32_t F125_NSB_CDC = 5;
};

#endif
