// SampleRecord: one generated event as a simulated-event record (schema "s").
#ifndef TESTS_SUPPORT_SAMPLERECORD_H
#define TESTS_SUPPORT_SAMPLERECORD_H

#include "SampleEvent.h"

namespace zohm_s {
class ZOHM;
}

namespace sample {

/// Fills `record` (empty) with the reaction, the truth and the hits of `event`.
void FillRecord(const SampleEvent& event, zohm_s::ZOHM& record);

}  // namespace sample

#endif
