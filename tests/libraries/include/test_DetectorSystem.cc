// Detector systems: the bit values and names that files, histograms and matches rely on.
#include <DetectorSystem.h>

#include <gtest/gtest.h>

extern "C" {
const char* c_SystemName(int sys);
int c_NameToSystem(const char* name);
}

namespace {
const struct {
  DetectorSystem_t system;
  int value;
  const char* name;
} kSystems[] = {
    {SYS_NULL, 0, "NULL_DETECTOR"}, {SYS_CDC, 1, "CDC"},     {SYS_FDC, 2, "FDC"},
    {SYS_BCAL, 4, "BCAL"},          {SYS_TOF, 8, "TOF"},     {SYS_CHERENKOV, 16, "Cherenkov"},
    {SYS_FCAL, 32, "FCAL"},         {SYS_UPV, 64, "UPV"},    {SYS_TAGM, 128, "TAGM"},
    {SYS_START, 256, "ST"},         {SYS_DIRC, 512, "DIRC"}, {SYS_CCAL, 1024, "CCAL"},
    {SYS_TAGH, 2048, "TAGH"},       {SYS_RF, 4096, "RF"},    {SYS_PS, 8192, "PS"},
    {SYS_PSC, 16384, "PSC"},
};
}  // namespace

TEST(DetectorSystem, ValuesNamesAndTheirInverse) {
  for (const auto& s : kSystems) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(static_cast<int>(s.system), s.value);
    EXPECT_STREQ(SystemName(s.system), s.name);
    EXPECT_EQ(NameToSystem(s.name), s.system);
    EXPECT_STREQ(c_SystemName(s.value), s.name);
    EXPECT_EQ(c_NameToSystem(s.name), s.value);
  }
}

TEST(DetectorSystem, ValuesAndNamesOutsideTheTable) {
  for (int value : {3, 48, 12345}) {
    EXPECT_STREQ(SystemName(static_cast<DetectorSystem_t>(value)), "UNKNOWN") << value;
  }
  for (int value : {32768, -1})
    EXPECT_STREQ(c_SystemName(value), "UNKNOWN") << value;
  for (const char* name : {"NULL", "cdc", "START", "", " CDC", "UNKNOWN"}) {
    EXPECT_EQ(NameToSystem(name), SYS_NULL) << '"' << name << '"';
  }
  EXPECT_EQ(NameToSystem(nullptr), SYS_NULL);
}
