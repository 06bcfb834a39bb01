/* Detector systems: one bit each, so that a set of systems fits in one word. They label where a
 * time or a hit was measured. Plain C, like particleType.h.
 *
 * One table drives the enumeration and both name functions: enumerator, value, name.
 */
#ifndef VEXMOOR_DETECTOR_SYSTEM_H
#define VEXMOOR_DETECTOR_SYSTEM_H

#include <string.h>

/* clang-format off */
#define VEXMOOR_DETECTOR_SYSTEM_TABLE(ROW) \
  ROW(SYS_NULL,      0x0000, "NULL_DETECTOR") \
  ROW(SYS_CDC,       0x0001, "CDC")           \
  ROW(SYS_FDC,       0x0002, "FDC")           \
  ROW(SYS_BCAL,      0x0004, "BCAL")          \
  ROW(SYS_TOF,       0x0008, "TOF")           \
  ROW(SYS_CHERENKOV, 0x0010, "Cherenkov")     \
  ROW(SYS_FCAL,      0x0020, "FCAL")          \
  ROW(SYS_UPV,       0x0040, "UPV")           \
  ROW(SYS_TAGM,      0x0080, "TAGM")          \
  ROW(SYS_START,     0x0100, "ST")            \
  ROW(SYS_DIRC,      0x0200, "DIRC")          \
  ROW(SYS_CCAL,      0x0400, "CCAL")          \
  ROW(SYS_TAGH,      0x0800, "TAGH")          \
  ROW(SYS_RF,        0x1000, "RF")            \
  ROW(SYS_PS,        0x2000, "PS")            \
  ROW(SYS_PSC,       0x4000, "PSC")
/* clang-format on */

#define VEXMOOR_DETECTOR_SYSTEM_ENUMERATOR(name, value, text) name = value,
typedef enum { VEXMOOR_DETECTOR_SYSTEM_TABLE(VEXMOOR_DETECTOR_SYSTEM_ENUMERATOR) } DetectorSystem_t;
#undef VEXMOOR_DETECTOR_SYSTEM_ENUMERATOR

/* The name of a system ("CDC", "ST", ...); "NULL_DETECTOR" for SYS_NULL and "UNKNOWN" for a value
 * that is not exactly one system. */
static inline const char* SystemName(DetectorSystem_t sys) {
#define VEXMOOR_DETECTOR_SYSTEM_CASE(name, value, text) \
  case name:                                            \
    return text;
  switch ((int)sys) {
    VEXMOOR_DETECTOR_SYSTEM_TABLE(VEXMOOR_DETECTOR_SYSTEM_CASE)
    default:
      return "UNKNOWN";
  }
#undef VEXMOOR_DETECTOR_SYSTEM_CASE
}

/* The system of a name, compared exactly (case matters); SYS_NULL for any other text. */
static inline DetectorSystem_t NameToSystem(const char* name) {
  if (name == NULL) return SYS_NULL;
#define VEXMOOR_DETECTOR_SYSTEM_MATCH(sys, value, text) \
  if (strcmp(name, text) == 0) return sys;
  VEXMOOR_DETECTOR_SYSTEM_TABLE(VEXMOOR_DETECTOR_SYSTEM_MATCH)
#undef VEXMOOR_DETECTOR_SYSTEM_MATCH
  return SYS_NULL;
}

#endif /* VEXMOOR_DETECTOR_SYSTEM_H */
