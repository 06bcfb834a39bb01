#include "support/ScratchPath.h"

#include <DAQ/DCAEN1290TDCConfig.h>
#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DEPICSvalue.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DF1TDCTriggerTime.h>
#include <DAQ/DMERUEventInfo.h>
#include <DAQ/DMERUROCInfo.h>
#include <DAQ/DModuleType.h>
#include <DAQ/DModuleTypeMap.h>
#include <DAQ/Df125Config.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseRawData.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df125TriggerTime.h>
#include <DAQ/Df125WindowRawData.h>
#include <DAQ/Df250Config.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseRawData.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250StreamingRawData.h>
#include <DAQ/Df250TriggerTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <DAQ/Df250WindowSum.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using Row = mota::JObject::Row;

Row RowsOf(const mota::JObject& obj) {
  Row row;
  obj.toStrings(row);
  return row;
}

std::string Rendered(const Row& row) {
  std::string text;
  for (const auto& [name, value] : row)
    text += name + "=" + value + " ";
  return text;
}

TEST(DAQObjects, DumpRowsFollowTheTypesTables) {
  struct Case {
    std::unique_ptr<mota::JObject> obj;
    const char* name;
    const char* rows;
  };
  Df250PulseRawData raw(1, 2, 3, 4, 5, 6);
  raw.samples = {10, 20, 30};
  DMERUROCInfo roc;
  roc.rocid = 31;
  roc.timestamp = 1ull << 40;
  roc.misc = {1, 2};
  Case cases[] = {
      {std::make_unique<Df250Config>(7, 0x3), "Df250Config",
       "rocid=7 slot_mask=0x000003 NSA=65535 NSB=65535 NSA_NSB=65535 NPED=65535 "},
      {std::make_unique<Df125Config>(7, 0x100), "Df125Config",
       "rocid=7 slot_mask=0x000100 NSA=65535 NSB=65535 NSA_NSB=65535 NPED=65535 WINWIDTH=65535 "},
      {std::make_unique<DF1TDCConfig>(7, 1), "DF1TDCConfig",
       "rocid=7 slot_mask=0x000001 REFCNT=65535 TRIGWIN=65535 TRIGLAT=65535 HSDIV=65535 "
       "BINSIZE(ps)=65535 REFCLKDIV=65535 "},
      {std::make_unique<DCAEN1290TDCConfig>(7, 1), "DCAEN1290TDCConfig",
       "rocid=7 slot_mask=0x000001 WINWIDTH=65535 WINOFFSET=65535 "},
      {std::make_unique<Df250PulseIntegral>(), "Df250PulseIntegral",
       "rocid=0 slot=0 channel=0 itrigger=0 pulse_number=0 quality_factor=0 integral=0 "
       "pedestal=0 nsamples_integral=1 nsamples_pedestal=1 emulated=0 "},
      {std::make_unique<Df125PulseIntegral>(1, 2, 3, 0xFFFFFFFFu, 1, 2, 300, 40, 5, 6, true),
       "Df125PulseIntegral",
       "rocid=1 slot=2 channel=3 itrigger=-1 pulse_number=1 quality_factor=2 integral=300 "
       "pedestal=40 nsamples_integral=5 nsamples_pedestal=6 emulated=1 "},
      {std::make_unique<Df250PulseTime>(1, 2, 3, 4, 0, 1, 640, false), "Df250PulseTime",
       "rocid=1 slot=2 channel=3 itrigger=4 pulse_number=0 quality_factor=1 time=640 emulated=0 "},
      {std::make_unique<Df125PulseTime>(1, 2, 3, 4, 0, 1, 640, 9, true), "Df125PulseTime",
       "rocid=1 slot=2 channel=3 itrigger=4 pulse_number=0 quality_factor=1 time=640 emulated=1 "},
      {std::make_unique<Df125PulsePedestal>(1, 2, 3, 4, 0, 100, 900, false), "Df125PulsePedestal",
       "rocid=1 slot=2 channel=3 itrigger=4 pulse_number=0 pedestal=100 pulse_peak=900 "
       "emulated=0 "},
      {std::make_unique<Df250WindowSum>(1, 2, 3, 4, 5000, true), "Df250WindowSum",
       "rocid=1 slot=2 channel=3 itrigger=4 sum=5000 overflow=1 "},
      {std::make_unique<Df250PulseRawData>(raw), "Df250PulseRawData",
       "rocid=1 slot=2 channel=3 itrigger=4 pulse_number=5 first_sample_number=6 Nsamples=3 "
       "invalid_samples=0 overflow=0 "},
      {std::make_unique<Df125WindowRawData>(1, 2, 3, 4), "Df125WindowRawData",
       "rocid=1 slot=2 channel=3 itrigger=4 Nsamples=0 invalid_samples=0 overflow=0 "},
      {std::make_unique<Df250TriggerTime>(1, 2, 4, 1ull << 33), "Df250TriggerTime",
       "rocid=1 slot=2 channel=0 itrigger=4 time=8589934592 "},
      {std::make_unique<DF1TDCTriggerTime>(1, 2, 4, 9), "DF1TDCTriggerTime",
       "rocid=1 slot=2 channel=0 itrigger=4 time=9 "},
      {std::make_unique<DF1TDCHit>(1, 2, 3, 4, 50, 60, 0x00ab, DModuleType::F1TDC48), "DF1TDCHit",
       "rocid=1 slot=2 channel=3 itrigger=4 trig_time=50 time=60 data_word=0x000000ab "},
      {std::make_unique<DCAEN1290TDCHit>(1, 2, 3, 4, 1, 2, 3, 4, 5), "DCAEN1290TDCHit",
       "rocid=1 slot=2 channel=3 itrigger=4 edge=1 tdc_num=2 event_id=3 bunch_id=4 time=5 "},
      {std::make_unique<DMERUROCInfo>(roc), "DMERUROCInfo",
       "rocid=31 timestamp=1099511627776 Nmisc=2 "},
      {std::make_unique<DMERUEventInfo>(), "DMERUEventInfo",
       "run_number=0 run_type=0 event_number=0 event_type=0 avg_timestamp=0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.obj->className(), c.name);
    EXPECT_EQ(Rendered(RowsOf(*c.obj)), c.rows);
  }
  EXPECT_STREQ(Df250StreamingRawData::static_className(), "Df250StreamingRawData");
}

TEST(DAQObjects, AddressesCompareOnTheirFourFieldsOnly) {
  Df250PulseIntegral a(1, 2, 3, 4, 0);
  Df250PulseIntegral b(1, 2, 3, 4, 7);
  Df250PulseIntegral c(1, 2, 3, 5, 0);
  Df250PulseTime t(1, 2, 3, 4, 9);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a == t);
}

TEST(DAQObjects, SlowControlsTextsSplitAtTheFirstEqualsSign) {
  struct Case {
    const char* text;
    const char* name;
    const char* sval;
    int32_t ival;
    uint32_t uval;
    double fval;
  };
  const Case cases[] = {
      {"IBCAD00CRCUR6=12", "IBCAD00CRCUR6", "12", 12, 12, 12.0},
      {"HALL:p=3.75", "HALL:p", "3.75", 3, 3, 3.75},
      {"a=b=c", "a", "b=c", 0, 0, 0.0},
      {"no equals sign", "", "", 0, 0, 0.0},
      {"x= -5e2", "x", " -5e2", -5, static_cast<uint32_t>(-5), -500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DEPICSvalue v(1000, c.text);
    EXPECT_EQ(v.nameval, c.text);
    EXPECT_EQ(v.name, c.name);
    EXPECT_EQ(v.sval, c.sval);
    EXPECT_EQ(v.ival, c.ival);
    EXPECT_EQ(v.uval, c.uval);
    EXPECT_DOUBLE_EQ(v.fval, c.fval);
  }
}

TEST(DAQObjects, SlowControlsRowsCutLongValuesAndGiveTheCalendarTime) {
  const std::string value(300, '7');
  const time_t when = 1700000000;
  DEPICSvalue v(when, "PV=" + value);
  Row row = RowsOf(v);
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[0], (std::pair<std::string, std::string>("timestamp", "1700000000")));
  EXPECT_EQ(row[2].second, value.substr(0, 255));
  EXPECT_EQ(v.sval.size(), 300u);
  EXPECT_EQ(row[4].first, "fval");
  char calendar[32];
  ctime_r(&when, calendar);
  EXPECT_EQ(row[5].second + "\n", calendar);
}

TEST(DAQObjects, ModuleTypesAnswerFromTheirTable) {
  EXPECT_EQ(DModuleType::GetModule(DModuleType::F1TDC48).name, "F1TDC48");
  EXPECT_EQ(DModuleType::GetModule(DModuleType::F1TDC48).description, "Morvane F1 TDC (48 chan)");
  for (int id : {12, 16, 20, 25}) {
    const DModuleType m = DModuleType::GetModule(static_cast<DModuleType::type_id_t>(id));
    EXPECT_EQ(m.type, DModuleType::UNKNOWN) << id;
    EXPECT_EQ(m.name, "UNKNOWN");
  }
  EXPECT_EQ(DModuleType::GetModule("CAEN1290").type, DModuleType::CAEN1290);
  std::vector<DModuleType> all;
  DModuleType::GetModuleList(all);
  EXPECT_EQ(all.size(), 13u);
}

}  // namespace

namespace {

TEST(DModuleTypeMap, ReadsEntriesAndReportsLinesWithOneNumber) {
  const std::string path = ScratchPath("modtype.map");
  {
    std::ofstream file(path);
    file << "# comment 1 2\n9 1\n9 2\n\n3 4 5\n7\n5 10000\n";
  }
  DModuleTypeMap map;
  std::ostringstream out;
  ReadModuleTypeMap(path, map, out);
  EXPECT_EQ(map, (DModuleTypeMap{{DModuleType::F1TDC32, DModuleType::F1TDC48},
                                 {DModuleType::MODULE_TYPE_RES1, DModuleType::FADC125}}));
  EXPECT_EQ(out.str(),
            "Opened Morvane module type translation map: \n   " + path +
                "\nunable to convert line:\n  7unable to convert line:\n  5 10000   Read 2 "
                "entries\n   type 3 -> type 4\n   type 9 -> type 2\n");

  DModuleTypeMap untouched{{DModuleType::TID, DModuleType::SSP}};
  std::ostringstream silent;
  ReadModuleTypeMap(path + ".absent", untouched, silent);
  EXPECT_EQ(untouched.size(), 1u);
  EXPECT_EQ(silent.str(), "");
}

TEST(DModuleTypeMap, ALineOverTheLimitIsCutAndEndsTheReading) {
  const std::string path = ScratchPath("modtype_long.map");
  {
    std::ofstream file(path);
    file << "1 5" << std::string(300, ' ') << "\n2 6\n";
  }
  DModuleTypeMap map;
  std::ostringstream out;
  ReadModuleTypeMap(path, map, out);
  EXPECT_EQ(map, (DModuleTypeMap{{DModuleType::FADC250, DModuleType::MORVANE_TS}}));
}

}  // namespace
