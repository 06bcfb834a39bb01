#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <DAQ/DCDCDigiHit.h>
#include <DAQ/DFCALDigiHit.h>
#include <DAQ/DFDCCathodeDigiHit.h>
#include <DAQ/DFDCWireDigiHit.h>
#include <DAQ/DPSCDigiHit.h>
#include <DAQ/DPSCTDCDigiHit.h>
#include <DAQ/DPSDigiHit.h>
#include <DAQ/DRFDigiTime.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <DAQ/DSCDigiHit.h>
#include <DAQ/DSCTDCDigiHit.h>
#include <DAQ/DTAGHDigiHit.h>
#include <DAQ/DTAGHTDCDigiHit.h>
#include <DAQ/DTAGMDigiHit.h>
#include <DAQ/DTAGMTDCDigiHit.h>
#include <DAQ/DTOFDigiHit.h>
#include <DAQ/DTOFTDCDigiHit.h>
#include <DAQ/DTPOLSectorDigiHit.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Row = mota::JObject::Row;

std::vector<std::string> Names(const Row& row) {
  std::vector<std::string> names;
  for (const auto& column : row)
    names.push_back(column.first);
  return names;
}

const std::vector<std::string> kPulse = {"pulse_integral",    "pulse_time",       "pedestal", "QF",
                                         "nsamples_integral", "nsamples_pedestal"};
std::vector<std::string> WithPulse(std::vector<std::string> channel) {
  channel.insert(channel.end(), kPulse.begin(), kPulse.end());
  return channel;
}

struct TypeCase {
  const char* name;
  std::function<std::unique_ptr<mota::JObject>()> make;
  std::vector<std::string> columns;
};

template <class T>
std::function<std::unique_ptr<mota::JObject>()> Maker() {
  return [] { return std::unique_ptr<mota::JObject>(new T); };
}

TEST(DigiHits, EachTypeNamesItselfAndPrintsItsColumnsInOrder) {
  const TypeCase cases[] = {
      {"DCDCDigiHit", Maker<DCDCDigiHit>(), WithPulse({"ring", "straw"})},
      {"DFDCCathodeDigiHit", Maker<DFDCCathodeDigiHit>(),
       WithPulse({"package", "chamber", "view", "strip", "strip_type"})},
      {"DFDCWireDigiHit", Maker<DFDCWireDigiHit>(), {"package", "chamber", "wire", "time"}},
      {"DBCALDigiHit", Maker<DBCALDigiHit>(), WithPulse({"module", "layer", "sector", "end"})},
      {"DBCALTDCDigiHit", Maker<DBCALTDCDigiHit>(), {"module", "layer", "sector", "end", "time"}},
      {"DFCALDigiHit", Maker<DFCALDigiHit>(), WithPulse({"row", "column"})},
      {"DTOFDigiHit", Maker<DTOFDigiHit>(), WithPulse({"bar", "plane", "end"})},
      {"DTOFTDCDigiHit", Maker<DTOFTDCDigiHit>(), {"bar", "plane", "end", "time"}},
      {"DSCDigiHit", Maker<DSCDigiHit>(), WithPulse({"sector"})},
      {"DSCTDCDigiHit", Maker<DSCTDCDigiHit>(), {"sector", "time"}},
      {"DTAGHDigiHit", Maker<DTAGHDigiHit>(), WithPulse({"counter_id"})},
      {"DTAGHTDCDigiHit", Maker<DTAGHTDCDigiHit>(), {"counter_id", "time"}},
      {"DTAGMDigiHit", Maker<DTAGMDigiHit>(), WithPulse({"row", "column"})},
      {"DTAGMTDCDigiHit", Maker<DTAGMTDCDigiHit>(), {"row", "column", "time"}},
      {"DPSDigiHit", Maker<DPSDigiHit>(), WithPulse({"arm", "column"})},
      {"DPSCDigiHit", Maker<DPSCDigiHit>(), WithPulse({"counter_id"})},
      {"DPSCTDCDigiHit", Maker<DPSCTDCDigiHit>(), {"counter_id", "time"}},
      {"DTPOLSectorDigiHit", Maker<DTPOLSectorDigiHit>(), WithPulse({"sector"})},
      {"DRFDigiTime", Maker<DRFDigiTime>(), {"System", "time"}},
      {"DRFTDCDigiTime", Maker<DRFTDCDigiTime>(), {"System", "time"}},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = c.make();
    EXPECT_STREQ(hit->className(), c.name);
    Row row;
    hit->toStrings(row);
    EXPECT_EQ(Names(row), c.columns);
    // A new hit is all zero: every numeric column prints 0.
    for (const auto& [column, text] : row) {
      const bool barrel = std::string(c.name).rfind("DBCAL", 0) == 0;
      if (column == "end" && barrel)
        EXPECT_EQ(text, "upstream");
      else if (column == "System")
        EXPECT_EQ(text, "NULL_DETECTOR");
      else if (column == "row" || column == "column" || column == "counter_id")
        EXPECT_EQ(text.back(), '0') << column;  // some columns are "%4d"
      else
        EXPECT_EQ(text, "0") << column;
    }
  }
  EXPECT_STREQ(DCDCDigiHit::static_className(), "DCDCDigiHit");
  EXPECT_STREQ(DRFTDCDigiTime::static_className(), "DRFTDCDigiTime");
}

std::string Column(const mota::JObject& obj, const std::string& name) {
  Row row;
  obj.toStrings(row);
  for (const auto& [column, text] : row) {
    if (column == name) return text;
  }
  return "<missing>";
}

TEST(DigiHits, PrintsValuesWithTheirFormats) {
  DFCALDigiHit fcal;
  fcal.row = 7;
  fcal.column = -12;
  fcal.pulse_integral = 0x80000000u;  // "%d" shows the 32-bit pattern as signed
  EXPECT_EQ(Column(fcal, "row"), "   7");
  EXPECT_EQ(Column(fcal, "column"), " -12");
  EXPECT_EQ(Column(fcal, "pulse_integral"), "-2147483648");

  DRFTDCDigiTime rf;
  rf.dSystem = SYS_TAGH;
  rf.time = 0x80000000u;  // "%u" keeps it positive
  EXPECT_EQ(Column(rf, "System"), "TAGH");
  EXPECT_EQ(Column(rf, "time"), "2147483648");
  rf.dSystem = static_cast<DetectorSystem_t>(SYS_TAGH | SYS_PS);
  EXPECT_EQ(Column(rf, "System"), "UNKNOWN");

  DBCALTDCDigiHit bcal;
  bcal.end = DBCALEnds::kDownstream;
  EXPECT_EQ(Column(bcal, "end"), "downstream");
  bcal.end = static_cast<DBCALEnds::End>(5);
  EXPECT_EQ(Column(bcal, "end"), "downstream");

  DPSDigiHit ps;
  ps.arm = DPSArms::kSouth;
  EXPECT_EQ(Column(ps, "arm"), "1");

  DTOFDigiHit tof;
  tof.plane = 1;
  tof.bar = 22;
  EXPECT_EQ(Column(tof, "bar"), "22");
  EXPECT_EQ(Column(tof, "plane"), "1");
}

}  // namespace
