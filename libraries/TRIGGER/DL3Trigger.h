#ifndef TRIGGER_DL3TRIGGER_H
#define TRIGGER_DL3TRIGGER_H

#include <MOTA/JObject.h>

#include <cinttypes>
#include <cstdint>

/// The level-3 decision of an event: keep it or discard it, with the deciding algorithm and its
/// status word.
class DL3Trigger : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DL3Trigger)

  enum L3_decision_t : int32_t {
    kNO_DECISION = 0,
    kKEEP_EVENT = 1,
    kDISCARD_EVENT = 2,
  };

  DL3Trigger(L3_decision_t L3_decision, uint64_t status, uint32_t algorithm)
      : L3_decision(L3_decision), status(status), algorithm(algorithm) {}

  L3_decision_t L3_decision;
  uint64_t status;
  uint32_t algorithm;

  void toStrings(Row& rows) const override {
    AddString(rows, "L3_decision", "%d", L3_decision);
    AddString(rows, "status", "0x%16" PRIx64, status);
    AddString(rows, "algorithm", "0x%8x", algorithm);
  }
};

#endif
