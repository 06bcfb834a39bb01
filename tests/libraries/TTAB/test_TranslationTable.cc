// The channel map read from its XML document, the crate-renaming file, the look-ups both ways,
// and the digitised hits made from an event's module objects. The map is process-wide and read
// once a process: each test runs in a process of its own (as CTest runs them).
#include <MOTA/JFatalError.h>
#include "TTabTestKit.h"

#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TTAB/DDigiHitTypes.h>
#include <TTAB/DTranslationTable.h>
#include <TTAB/DTranslationTable_factory.h>
#include <TTAB/TTAB_init.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "TarnBuilder.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using TT = DTranslationTable;
using ttab_test::kEventTable;
using ttab_test::Loop;
using ttab_test::Objects;
using ttab_test::Wrap;

/// A document in a scratch folder, named as the table's local file by "TT:XML_FILENAME".
struct Document {
  explicit Document(const std::string& text, bool name_it = true) {
    path = (dir.path() / "tt_test.xml").string();
    std::ofstream(path) << text;
    if (name_it) gPARMS->SetParameter("TT:XML_FILENAME", path);
  }
  mota::test_support::TempDir dir;
  std::string path;
};

const TT::DChannelInfo& At(uint32_t crate, uint32_t slot, uint32_t channel) {
  return TT::Get_TT().at(TT::csc_t{crate, slot, channel});
}

TEST(TranslationTable, TheDocumentsChannelsAsTheGrammarReadsThem) {
  Loop loop;
  const std::string long_gap(5000, ' ');
  Document doc(Wrap(R"(<crate Number="5"><slot number="3" type="FADC250">
  <channel number="0" detector="BCAL" module="3" layer="2" sector="4" end="D"/>
  <channel number="1" detector="fdc_cathodes" package="1" chamber="2" end="U" strip="7" strip_type="A"/>
  <channel number="2" detector="rf" system="TOF"/>
  <channel number="3" detector="RF"/>
  <channel number="4" detector="st" sector="9"/>
  <channel number="5" detector="tpol" sector=" +3x"/>
  <channel number="6" detector="laser" row="4"/>
  <channel number="7" detector="TAGM" col="12" row="3"/>
  <channel number="8" detector="TOF" plane="1" bar="7" end="S"/>
  <channel number="9" detector="PS" side="B" id="42" chan="99"/>
  <channel number="10"
      detector="CDC" ring="2" straw="7"/>
  <channel number="11" detector="FCAL" row="1" column="2"/>
  <channel number="11" detector="FCAL" row="8"/>
</slot></crate>
<crate number="8"><slot number="4" type="DiSc"><channel number="0" detector="TOF"/></slot>
<slot number="5"><channel number="1" detector="TOF"/></slot></crate>
<crate number="6"><slot number="2" type="f1tdcv3"><channel number="1")" +
                    long_gap + R"(detector="TAGH" id="5"/></slot></crate>
<laser_box/>
)"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  TT table(loop.loop.get());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_THAT(out, HasSubstr("Will try reading TT from local file: " + doc.path));
  EXPECT_THAT(out, Not(HasSubstr("Unable to get translation table from KESTO.")));
  EXPECT_THAT(out, HasSubstr("13 channels defined in translation table"));
  EXPECT_THAT(err, HasSubstr("?startElement...unknown xml tag laser_box\n"));
  ASSERT_EQ(TT::Get_TT().size(), 13u);
  EXPECT_TRUE(TT::Get_TT_Initialized());

  const TT::DChannelInfo& bcal = At(5, 3, 0);
  EXPECT_EQ(bcal.det_sys, TT::BCAL);
  EXPECT_EQ(bcal.bcal, (TT::BCALIndex_t{3, 2, 4, 1}));
  EXPECT_EQ(bcal.CSC, (TT::csc_t{5, 3, 0}));
  EXPECT_EQ(At(5, 3, 1).fdc_cathodes, (TT::FDC_CathodesIndex_t{1, 2, 1, 7, 2}));
  EXPECT_EQ(At(5, 3, 2).rf.dSystem, SYS_TOF);
  EXPECT_EQ(At(5, 3, 3).rf.dSystem, SYS_NULL);
  EXPECT_EQ(At(5, 3, 4).det_sys, TT::SC);
  EXPECT_EQ(At(5, 3, 5).det_sys, TT::TPOLSECTOR);
  EXPECT_EQ(At(5, 3, 5).tpolsector.sector, 3u);
  EXPECT_EQ(At(5, 3, 6).det_sys, TT::UNKNOWN_DETECTOR);
  EXPECT_EQ(At(5, 3, 6).fdc_cathodes, (TT::FDC_CathodesIndex_t{0, 0, 0, 0, 0}));
  EXPECT_EQ(table.Channel2Str(At(5, 3, 6)), "Unknown detector type\n");
  EXPECT_EQ(At(5, 3, 7).tagm, (TT::TAGMIndex_t{12, 3}));
  EXPECT_EQ(At(5, 3, 8).tof, (TT::TOFIndex_t{1, 7, 1}));
  EXPECT_EQ(At(5, 3, 9).ps, (TT::PSIndex_t{1, 42}));
  EXPECT_EQ(At(5, 3, 10).cdc, (TT::CDCIndex_t{2, 7}));    // a tag over two lines
  EXPECT_EQ(At(5, 3, 11).fcal, (TT::FCALIndex_t{8, 0}));  // redefined: the later one
  EXPECT_EQ(At(6, 2, 1).tagh.id, 5u);                     // a line of more than 4095 characters
  EXPECT_EQ(TT::Get_TT().count(TT::csc_t{8, 4, 0}), 0u);  // slot of type disc
  EXPECT_EQ(TT::Get_TT().count(TT::csc_t{8, 5, 1}), 0u);  // the slot type stays
  EXPECT_EQ(TT::Get_ROCID_By_System().count(TT::TOF), 1u);
  EXPECT_EQ(TT::Get_ROCID_By_System().at(TT::TOF), (std::set<uint32_t>{5}));
  EXPECT_EQ(TT::Get_ROCID_By_System().at(TT::UNKNOWN_DETECTOR), (std::set<uint32_t>{5}));
  EXPECT_EQ(TT::DetectorName(TT::SC), "SC");
  EXPECT_EQ(TT::DetectorName(TT::TPOLSECTOR), "TPOL");
  EXPECT_EQ(TT::DetectorName(TT::NUM_DETECTOR_TYPES), "UNKNOWN");

  // A second construction reads nothing again.
  testing::internal::CaptureStdout();
  TT second(loop.loop.get());
  EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("translation table")));
  EXPECT_EQ(TT::Get_TT().size(), 13u);
}

TEST(TranslationTable, WithoutADocumentTheTableStaysEmptyUntilALaterConstructionFindsOne) {
  ttab_test::Calibration calib;  // an empty calibration directory
  Loop loop;
  loop.Event(1, 1);
  Document doc("", false);
  std::filesystem::remove(doc.path);
  gPARMS->SetParameter("TT:NO_KESTO", true);
  gPARMS->SetParameter("TT:XML_FILENAME", std::string("tt.xml"));
  std::filesystem::current_path(doc.dir.path());

  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  { TT table(loop.loop.get()); }
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr(" Error: Cannot open file! Translation table unavailable."));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(TT::Get_TT().empty());
  EXPECT_FALSE(TT::Get_TT_Initialized());

  std::ofstream(doc.dir.path() / "tt.xml")
      << Wrap(R"(<crate number="2"><slot number="3"><channel number="4" detector="ST" sector="1"/>
</slot></crate>)");
  testing::internal::CaptureStdout();
  TT later(loop.loop.get());
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("1 channels defined in translation table"));
  EXPECT_EQ(At(2, 3, 4).sc.sector, 1u);
}

TEST(TranslationTable, TheCalibrationEntryServesUnlessAnotherFileIsNamed) {
  ttab_test::Calibration calib;
  calib.Write(
      "Translation/DAQ2detector",
      "%keyvalue\ntt <<XML\n" +
          Wrap(
              R"(<crate number="9"><slot number="3"><channel number="1" detector="cdc" ring="1" straw="2"/>
</slot></crate>)") +
          "XML\n");
  Loop loop;
  loop.Event(1, 1);
  testing::internal::CaptureStdout();
  TT table(loop.loop.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out,
              HasSubstr("Reading translation table from calib DB: Translation/DAQ2detector ..."));
  EXPECT_THAT(out, Not(HasSubstr("Will try reading TT from local file")));
  EXPECT_EQ(At(9, 3, 1).cdc, (TT::CDCIndex_t{1, 2}));
}

TEST(TranslationTable, ANamedFileIsReadWithoutAskingTheCalibration) {
  ttab_test::Calibration calib;
  calib.Write("Translation/DAQ2detector", "%keyvalue\ntt \"<a/>\"\n");
  Loop loop;
  Document doc(
      Wrap(R"(<crate number="4"><slot number="3"><channel number="0" detector="psc" id="2"/>
</slot></crate>)"));
  loop.Event(1, 1);
  testing::internal::CaptureStdout();
  TT table(loop.loop.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(table.NO_KESTO);
  EXPECT_THAT(out, Not(HasSubstr("calib DB")));
  EXPECT_THAT(out, Not(HasSubstr("Unable to get translation table from KESTO.")));
  EXPECT_EQ(At(4, 3, 0).psc.id, 2u);
}

/// A document cut short is refused whole, naming where it came from: a part of it would drop
/// the channels it lost without a word.
TEST(TranslationTable, ADamagedDocumentIsRefusedWithItsSource) {
  const std::string whole = Wrap(kEventTable);
  const std::string cut = whole.substr(0, whole.size() / 2);
  struct Case {
    bool from_calibration;
    const char* source;
  };
  for (const Case& c : {Case{true, "parse error for calibration table Translation/DAQ2detector, "
                                   "line "},
                        Case{false, "tt_test.xml, line "}}) {
    ttab_test::Calibration calib;
    calib.Write("Translation/DAQ2detector", "%keyvalue\ntt <<XML\n" + cut + "\nXML\n");
    Loop loop;
    loop.Event(1, 1);
    std::unique_ptr<Document> doc;
    if (!c.from_calibration) doc = std::make_unique<Document>(cut);
    testing::internal::CaptureStdout();
    try {
      TT table(loop.loop.get());
      ADD_FAILURE() << "a table cut short was used";
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.source));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, Not(HasSubstr("channels defined in translation table")));
    EXPECT_FALSE(TT::Get_TT_Initialized());
  }
}

TEST(TranslationTable, LookUpsBothWaysAndTheirFailures) {
  Loop loop;
  Document doc(Wrap(R"(<crate number="5"><slot number="3">
  <channel number="0" detector="BCAL" module="3" layer="2" sector="4" end="D"/>
  <channel number="1" detector="BCAL" module="3" layer="2" sector="4" end="U"/>
  <channel number="2" detector="TOF" plane="0" bar="44" end="N"/>
</slot></crate>)"));
  testing::internal::CaptureStdout();
  TT table(loop.loop.get());
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(table.GetDetectorIndex(TT::csc_t{5, 3, 1}).bcal, (TT::BCALIndex_t{3, 2, 4, 0}));
  TT::DChannelInfo wanted;
  wanted.det_sys = TT::TOF;
  wanted.tof = {0, 44, 0};
  EXPECT_EQ(table.GetDAQIndex(wanted), (TT::csc_t{5, 3, 2}));

  try {
    table.GetDetectorIndex(TT::csc_t{1, 2, 3});
    ADD_FAILURE();
  } catch (const mota::JException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not find detector channel in Translaton Table: rocid = 1slot = 2channel = 3");
  }
  wanted.tof.bar = 43;
  try {
    table.GetDAQIndex(wanted);
    ADD_FAILURE();
  } catch (const mota::JException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not find DAQ channel in Translaton Table:  plane = 0 bar = 43 end = 0\n");
  }

  struct Case {
    TT::Detector_t det;
    uint32_t words[5];
    const char* text;
  };
  const Case cases[] = {
      {TT::BCAL, {1, 2, 3, 1}, "module = 1 layer = 2 sector = 3 end = 1"},
      {TT::CDC, {4, 5}, "ring = 4 straw = 5"},
      {TT::FCAL, {6, 7}, "row = 6 column = 7"},
      {TT::FDC_CATHODES,
       {1, 2, 3, 4, 1},
       "package = 1 chamber = 2 view = 3 strip = 4 strip type = 1"},
      {TT::FDC_WIRES, {1, 2, 3}, "package = 1 chamber = 2 wire = 3"},
      {TT::PS, {1, 9}, "side = 1 id = 9"},
      {TT::PSC, {9}, "id = 9"},
      {TT::TAGH, {9}, "id = 9"},
      {TT::RF, {SYS_TAGH}, "system = TAGH"},
      {TT::SC, {9}, "sector = 9"},
      {TT::TPOLSECTOR, {9}, "sector = 9"},
      {TT::TAGM, {8, 2}, "row = 2 column = 8"},
      {TT::TOF, {1, 2, 0}, "plane = 1 bar = 2 end = 0"},
  };
  for (const Case& c : cases) {
    TT::DChannelInfo info;
    info.det_sys = c.det;
    std::copy(std::begin(c.words), std::end(c.words), &info.fdc_cathodes.package);
    EXPECT_EQ(table.Channel2Str(info), c.text);
  }
}

TEST(TranslationTable, TheCrateRenamingFileWithItsCommentsAndHalfLines) {
  Loop loop;
  Document doc(Wrap(""));
  const std::string map = (doc.dir.path() / "rocid.map").string();
  std::ofstream(map) << "# data crate, table crate\n31 32\n33\n\n";
  gPARMS->SetParameter("TT:ROCID_MAP_FILENAME", map);
  testing::internal::CaptureStdout();
  TT table(loop.loop.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("Opened ROC id translation map: " + map + "\n"));
  EXPECT_THAT(out, HasSubstr("unable to convert line:\n  33\n"));
  EXPECT_THAT(out, HasSubstr("   Read 1 entries\n   rocid 31 -> rocid 32\n"));
  EXPECT_EQ(TT::Get_ROCID_Map(), (TT::rocid_map_t{{31, 32}}));
  EXPECT_EQ(TT::Get_ROCID_Inv_Map(), (TT::rocid_map_t{{32, 31}}));
}

TEST(TranslationTable, TablesMadeAtOnceReadTheDocumentOnceAndKeepTheFirstRenaming) {
  Loop loop;
  Document doc(Wrap(kEventTable));
  const std::string map = (doc.dir.path() / "rocid.map").string();
  std::ofstream(map) << "71 31\n";
  gPARMS->SetParameter("TT:ROCID_MAP_FILENAME", map);
  testing::internal::CaptureStdout();
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&] { TT table(loop.loop.get()); });
    for (std::thread& thread : threads)
      thread.join();
  }
  // A later construction that finds another renaming changes nothing others may be reading.
  std::ofstream(map) << "72 31\n";
  TT later(loop.loop.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ttab_test::Count(out, "channels defined in translation table"), 1u);
  EXPECT_EQ(ttab_test::Count(out, "Opened ROC id translation map"), 9u);
  EXPECT_EQ(TT::Get_ROCID_Map(), (TT::rocid_map_t{{71, 31}}));
}

TEST(TranslationTable, ACrateRenamedTwiceEndsTheProcess) {
  Loop loop;
  Document doc(Wrap(""));
  const std::string map = (doc.dir.path() / "rocid.map").string();
  std::ofstream(map) << "1 5\n2 5\n";
  gPARMS->SetParameter("TT:ROCID_MAP_FILENAME", map);
  EXPECT_THAT([&loop] { TT table(loop.loop.get()); },
              testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr("rocid.map")));
}

// ---------------------------------------------------------------------------------------------
// One event's digitised hits.

/// A loop with the twenty digitised-hit containers and the table's factory.
struct EventLoop : Loop {
  EventLoop() {
    DDigiHitTypes::ForEach([this](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      loop->AddFactory(new mota::JFactory<T>());
    });
  }
  const TT& Table() {
    std::vector<const TT*> tables;
    loop->Get(tables);
    return *tables.at(0);
  }
  /// What the raw-data source does once it has handed the event's module objects over.
  void Apply() { Table().ApplyTranslationTable(loop.get()); }
};

template <class T>
const T* Associated(const mota::JObject& hit) {
  const T* found = nullptr;
  hit.GetSingle(found);
  return found;
}

TEST(TranslationTable, EveryModuleKindMakesTheDigitisedHitsOfItsChannelsDetector) {
  EventLoop ev;
  Document doc(Wrap(kEventTable));
  ev.loop->AddFactory(new DTranslationTable_factory());
  std::vector<const mota::JObject*> module_objects;
  ev.Event(1, 1, [&](Objects& o) {
    for (uint32_t ch = 0; ch < 10; ++ch) {
      auto* pi = o.Add(new Df250PulseIntegral(31, 3, ch, 0, 0, 2, 1000 + ch, 50, 20, 4));
      auto* pt = o.Add(new Df250PulseTime(31, 3, ch, 0, 0, 0, 300 + ch));
      auto* pp = o.Add(new Df250PulsePedestal(31, 3, ch, 0, 0, 12, 400));
      pi->AddAssociatedObject(pt);
      pi->AddAssociatedObject(pp);
      module_objects.push_back(pi);
    }
    o.Add(new Df250PulseIntegral(31, 3, 10, 0, 0, 0, 7, 1, 1, 1));  // CDC on a flash-250: none
    o.Add(new Df250PulseIntegral(31, 3, 12, 0, 0, 0, 7, 1, 1, 1));  // not in the table
    for (uint32_t ch = 0; ch < 3; ++ch) {
      auto* pi = o.Add(new Df125PulseIntegral(32, 4, ch, 0, 0, 1, 2000 + ch, 60, 10, 5));
      auto* pt = o.Add(new Df125PulseTime(32, 4, ch, 0, 0, 0, 500 + ch));
      pi->AddAssociatedObject(pt);
    }
    for (uint32_t ch = 0; ch < 8; ++ch)
      o.Add(new DF1TDCHit(33, 7, ch, 0, 0, 700 + ch, 0, DModuleType::F1TDC48));
    for (uint32_t ch = 0; ch < 3; ++ch)
      o.Add(new DCAEN1290TDCHit(34, 8, ch, 0, 0, 0, 0, 0, 900 + ch));
  });
  ev.Apply();

  const auto bcal = ev.Get<DBCALDigiHit>();
  ASSERT_EQ(bcal.size(), 1u);
  EXPECT_EQ(std::make_tuple(bcal[0]->module, bcal[0]->layer, bcal[0]->sector, bcal[0]->end),
            std::make_tuple(2, 3, 4, DBCALEnds::kDownstream));
  EXPECT_EQ(std::make_tuple(bcal[0]->pulse_integral, bcal[0]->pulse_time, bcal[0]->pedestal,
                            bcal[0]->QF, bcal[0]->nsamples_integral, bcal[0]->nsamples_pedestal),
            std::make_tuple(1000u, 300u, 50u, 2u, 20u, 4u));
  ASSERT_EQ(bcal[0]->GetAssociatedObjects().size(), 3u);
  EXPECT_EQ(bcal[0]->GetAssociatedObjects()[0].object, module_objects[0]);
  EXPECT_NE(Associated<Df250PulseTime>(*bcal[0]), nullptr);
  EXPECT_NE(Associated<Df250PulsePedestal>(*bcal[0]), nullptr);

  const auto fcal = ev.Get<DFCALDigiHit>();
  ASSERT_EQ(fcal.size(), 1u);
  EXPECT_EQ(std::make_pair(fcal[0]->row, fcal[0]->column), std::make_pair(10, 20));
  EXPECT_EQ(fcal[0]->pulse_integral, 1001u);
  EXPECT_EQ(ev.Get<DSCDigiHit>().at(0)->sector, 5);
  const auto tof = ev.Get<DTOFDigiHit>().at(0);
  EXPECT_EQ(std::make_tuple(tof->plane, tof->bar, tof->end), std::make_tuple(1, 7, 1));
  const auto tagm = ev.Get<DTAGMDigiHit>().at(0);
  EXPECT_EQ(std::make_pair(tagm->row, tagm->column), std::make_pair(2, 9));
  EXPECT_EQ(ev.Get<DTAGHDigiHit>().at(0)->counter_id, 100);
  const auto ps = ev.Get<DPSDigiHit>().at(0);
  EXPECT_EQ(std::make_pair(ps->arm, ps->column), std::make_pair(DPSArms::kSouth, 42));
  EXPECT_EQ(ev.Get<DPSCDigiHit>().at(0)->counter_id, 3);
  EXPECT_EQ(ev.Get<DTPOLSectorDigiHit>().at(0)->sector, 12);
  const auto rf = ev.Get<DRFDigiTime>();
  ASSERT_EQ(rf.size(), 1u);
  EXPECT_EQ(std::make_pair(rf[0]->dSystem, rf[0]->time), std::make_pair(SYS_TAGH, 309u));
  EXPECT_TRUE(rf[0]->GetAssociatedObjects().empty());

  const auto cdc = ev.Get<DCDCDigiHit>();
  ASSERT_EQ(cdc.size(), 1u);
  EXPECT_EQ(std::make_tuple(cdc[0]->ring, cdc[0]->straw, cdc[0]->pulse_integral, cdc[0]->pulse_time,
                            cdc[0]->pedestal),
            std::make_tuple(2, 7, 2000u, 500u, 60u));
  EXPECT_EQ(cdc[0]->GetAssociatedObjects().size(), 2u);  // integral and time
  const auto cathode = ev.Get<DFDCCathodeDigiHit>().at(0);
  EXPECT_EQ(std::make_tuple(cathode->package, cathode->chamber, cathode->view, cathode->strip,
                            cathode->strip_type),
            std::make_tuple(1u, 2u, 3u, 100u, 1u));

  const auto bcaltdc = ev.Get<DBCALTDCDigiHit>();
  ASSERT_EQ(bcaltdc.size(), 1u);  // the CAEN hit on a barrel channel makes none
  EXPECT_EQ(std::make_tuple(bcaltdc[0]->module, bcaltdc[0]->end, bcaltdc[0]->time),
            std::make_tuple(2u, DBCALEnds::kDownstream, 700u));
  EXPECT_EQ(Associated<DF1TDCHit>(*bcaltdc[0])->channel, 0u);
  const auto wire = ev.Get<DFDCWireDigiHit>().at(0);
  EXPECT_EQ(std::make_tuple(wire->package, wire->chamber, wire->wire, wire->time),
            std::make_tuple(2u, 3u, 50u, 701u));
  EXPECT_EQ(ev.Get<DSCTDCDigiHit>().at(0)->time, 702u);
  EXPECT_EQ(ev.Get<DTAGMTDCDigiHit>().at(0)->column, 9);
  EXPECT_EQ(ev.Get<DTAGHTDCDigiHit>().at(0)->counter_id, 100);
  EXPECT_EQ(ev.Get<DPSCTDCDigiHit>().at(0)->time, 705u);
  const auto rftdc = ev.Get<DRFTDCDigiTime>();
  ASSERT_EQ(rftdc.size(), 2u);
  EXPECT_EQ(std::make_tuple(rftdc[0]->dSystem, rftdc[0]->dIsCAENTDCFlag, rftdc[0]->time),
            std::make_tuple(SYS_PSC, false, 706u));
  EXPECT_EQ(std::make_tuple(rftdc[1]->dSystem, rftdc[1]->dIsCAENTDCFlag, rftdc[1]->time),
            std::make_tuple(SYS_TOF, true, 901u));
  const auto toftdc = ev.Get<DTOFTDCDigiHit>();
  ASSERT_EQ(toftdc.size(), 1u);  // the F1 hit on a time-of-flight channel makes none
  EXPECT_EQ(std::make_tuple(toftdc[0]->plane, toftdc[0]->bar, toftdc[0]->end, toftdc[0]->time),
            std::make_tuple(1, 7, 1, 900u));
  EXPECT_NE(Associated<DCAEN1290TDCHit>(*toftdc[0]), nullptr);
  EXPECT_TRUE(ev.Table().IsSuppliedType("DTOFDigiHit"));
  EXPECT_FALSE(ev.Table().IsSuppliedType("DRFTDCDigiTime"));
}

TEST(TranslationTable, BarrelHitsAreSortedAndAPulseWithoutTimeKeepsItsOtherFields) {
  EventLoop ev;
  Document doc(Wrap(kEventTable));
  ev.loop->AddFactory(new DTranslationTable_factory());
  ev.Event(1, 1, [&](Objects& o) {
    // Channel 0 is module 2, channel 11 module 1; two pulses of module 2 in falling time.
    auto* late = o.Add(new Df250PulseIntegral(31, 3, 0, 0, 0, 0, 10, 5, 1, 1));
    late->AddAssociatedObject(o.Add(new Df250PulseTime(31, 3, 0, 0, 0, 0, 90)));
    auto* early = o.Add(new Df250PulseIntegral(31, 3, 0, 0, 1, 0, 11, 5, 1, 1));
    early->AddAssociatedObject(o.Add(new Df250PulseTime(31, 3, 0, 0, 1, 0, 20)));
    auto* untimed = o.Add(new Df250PulseIntegral(31, 3, 11, 0, 0, 3, 12, 6, 7, 8));
    untimed->AddAssociatedObject(o.Add(new Df250PulsePedestal(31, 3, 11, 0, 0, 6, 40)));
  });
  ev.Apply();
  const auto bcal = ev.Get<DBCALDigiHit>();
  ASSERT_EQ(bcal.size(), 3u);
  EXPECT_EQ(std::make_pair(bcal[0]->module, bcal[0]->pulse_time), std::make_pair(1, 0u));
  EXPECT_EQ(std::make_tuple(bcal[0]->pulse_integral, bcal[0]->pedestal, bcal[0]->QF,
                            bcal[0]->nsamples_integral, bcal[0]->nsamples_pedestal),
            std::make_tuple(12u, 6u, 3u, 7u, 8u));
  EXPECT_EQ(bcal[0]->GetAssociatedObjects().size(), 2u);  // integral and pedestal
  EXPECT_EQ(std::make_pair(bcal[1]->module, bcal[1]->pulse_time), std::make_pair(2, 20u));
  EXPECT_EQ(std::make_pair(bcal[2]->module, bcal[2]->pulse_time), std::make_pair(2, 90u));
}

TEST(TranslationTable, ARenamedCrateIsTranslatedWithTheTablesCrate) {
  EventLoop ev;
  Document doc(Wrap(kEventTable));
  const std::string map = (doc.dir.path() / "rocid.map").string();
  std::ofstream(map) << "71 31\n73 33\n";
  gPARMS->SetParameter("TT:ROCID_MAP_FILENAME", map);
  ev.loop->AddFactory(new DTranslationTable_factory());
  testing::internal::CaptureStdout();
  ev.Event(1, 1, [&](Objects& o) {
    o.Add(new Df250PulseIntegral(71, 3, 2, 0, 0, 0, 10, 5, 1, 1));
    o.Add(new Df250PulseIntegral(31, 3, 5, 0, 0, 0, 10, 5, 1, 1));  // not renamed: crate 31
    o.Add(new DF1TDCHit(73, 7, 2, 0, 0, 5, 0, DModuleType::F1TDC48));
  });
  ev.Apply();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ev.Get<DSCDigiHit>().size(), 1u);
  EXPECT_EQ(ev.Get<DSCTDCDigiHit>().size(), 1u);
  // Crate 31 of the data is not renamed, so it is the table's crate 31 too.
  EXPECT_EQ(ev.Get<DTAGHDigiHit>().size(), 1u);
}

TEST(TranslationTable, AnEmptyEventRunsEveryDigitisedHitFactoryAndTheCallGraphIsRecorded) {
  EventLoop ev;
  Document doc(Wrap(kEventTable));
  testing::internal::CaptureStdout();
  TT table(ev.loop.get());
  testing::internal::GetCapturedStdout();
  ev.Event(1, 1);
  table.ApplyTranslationTable(ev.loop.get());
  size_t run = 0;
  DDigiHitTypes::ForEach([&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    mota::JFactory_base* factory = ev.loop->GetFactory(T::static_className());
    run += factory->Get_evnt_called() != 0 && factory->GetNrows() == 0;
  });
  EXPECT_EQ(run, 20u);
  EXPECT_TRUE(ev.loop->call_stack.empty());

  ev.Event(1, 2);
  ev.loop->record_call_stack = true;
  table.ApplyTranslationTable(ev.loop.get());
  EXPECT_TRUE(ev.loop->record_call_stack);
  ASSERT_EQ(ev.loop->call_stack.size(), 72u);
  EXPECT_EQ(ev.loop->call_stack[0].caller_name, "DBCALDigiHit");
  EXPECT_EQ(ev.loop->call_stack[0].callee_name, "Df250Config");
  EXPECT_EQ(ev.loop->call_stack[1].caller_name, "<ignore>");
  EXPECT_EQ(ev.loop->call_stack[1].callee_name, "DBCALDigiHit");
  EXPECT_EQ(ev.loop->call_stack.back().callee_name, "DTOFTDCDigiHit");
}

// ---------------------------------------------------------------------------------------------
// Restricting the decoding.

struct RawSource {
  RawSource() {
    path = (dir.path() / "empty.tarn").string();
    tarntest::WriteFile(path, tarntest::EndBlock(tarntest::Order::kHost, 1));
    source = std::make_unique<JEventSource_TARN>(path.c_str());
  }
  mota::test_support::TempDir dir;
  std::string path;
  std::unique_ptr<JEventSource_TARN> source;
};

TEST(TranslationTable, SystemsToParseAddTheirCratesAsTheDataNamesThem) {
  Loop loop;
  Document doc(Wrap(kEventTable + std::string(R"(
<crate number="40"><slot number="3"><channel number="0" detector="FDC_CATHODES"/></slot></crate>
<crate number="41"><slot number="3"><channel number="0" detector="FDC_WIRES"/></slot></crate>
<crate number="42"><slot number="3"><channel number="0" detector="mystery"/></slot></crate>
)")));
  const std::string map = (doc.dir.path() / "rocid.map").string();
  std::ofstream(map) << "71 31\n";
  gPARMS->SetParameter("TT:ROCID_MAP_FILENAME", map);
  RawSource raw;
  testing::internal::CaptureStdout();
  TT table(loop.loop.get());
  testing::internal::GetCapturedStdout();

  table.SetSystemsToParse("", raw.source.get());
  EXPECT_TRUE(ROCIDS_TO_PARSE.Snapshot().empty());
  testing::internal::CaptureStderr();
  table.SetSystemsToParse("BCAL", &loop.source);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("eventsource not a JEventSource_TARN object! Cannot restrict parsing "
                        "list!"));
  EXPECT_TRUE(ROCIDS_TO_PARSE.Snapshot().empty());

  // The microscope's crates 31 and 33; 31 is read in the data as 71, and a crate 31 of the data
  // that is not renamed reads the table's crate 31 too.
  table.SetSystemsToParse("TAGM", raw.source.get());
  EXPECT_EQ(ROCIDS_TO_PARSE.Snapshot(), (std::set<uint32_t>{31, 33, 71}));
  table.SetSystemsToParse("TAGM, CDC", raw.source.get());  // " CDC" is no name: the unknown crate
  EXPECT_EQ(ROCIDS_TO_PARSE.Snapshot(), (std::set<uint32_t>{31, 33, 42, 71}));
  // The barrel's crates 31, 33 and 34; "FDC" adds both chamber kinds (32, 40, 41).
  table.SetSystemsToParse("BCAL,FDC", raw.source.get());
  EXPECT_EQ(ROCIDS_TO_PARSE.Snapshot(), (std::set<uint32_t>{31, 32, 33, 34, 40, 41, 42, 71}));
}

// ---------------------------------------------------------------------------------------------
// The factories.

TEST(TranslationTableFactory, OneTablePerLoopForEveryEventAndRunAfterTheFirst) {
  mota::JApplication app;
  mota::JEventLoop loop(&app);
  Document doc(Wrap(kEventTable));
  EXPECT_EQ(TTAB_init(&loop), NOERROR);
  const auto factories = loop.GetFactories();
  ASSERT_EQ(factories.size(), 2u);
  EXPECT_STREQ(factories[0]->GetDataClassName(), "DTranslationTable");
  EXPECT_STREQ(factories[1]->GetDataClassName(), "DTTabUtilities");

  ttab_test::Source source;
  const DTranslationTable* first = nullptr;
  testing::internal::CaptureStdout();
  for (int32_t run : {5, 5, 6}) {
    loop.GetJEvent().SetJEventSource(&source);
    loop.GetJEvent().SetRunNumber(run);
    loop.PrepareForEvent();
    std::vector<const DTranslationTable*> tables;
    loop.Get(tables);
    ASSERT_EQ(tables.size(), 1u);
    if (!first) first = tables[0];
    EXPECT_EQ(tables[0], first);
  }
  testing::internal::GetCapturedStdout();
  auto* factory = dynamic_cast<DTranslationTable_factory*>(factories[0]);
  EXPECT_EQ(factory->tt, first);
  EXPECT_EQ(factory->Ncalls_to_evnt, 1u);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table shipped with the default calibrations.

TEST(TranslationTable, TheShippedTableHoldsEveryChannelOfEveryDetectorOnce) {
  setenv("MOTA_CALIB_URL", "file://" VEXMOOR_CALIB_DIR, 1);
  Loop loop;
  loop.Event(1, 1);
  testing::internal::CaptureStdout();
  TT table(loop.loop.get());
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("22090 channels defined in translation table"));

  // Barrel: 48 modules x 4 layers x 4 sectors x 2 ends on flash ADCs, 3 layers on TDCs; the
  // forward calorimeter's 2800 active blocks; 24 chambers of 2 x 192 strips and 96 wires;
  // 2 x 44 time-of-flight bars with two ends on both readouts; start counter, hodoscope,
  // microscope (102 summed columns and 5 single fibres of 4 columns) and coarse counters on
  // both readouts; the fine pair spectrometer's 2 x 145 tiles; 32 polarimeter sectors; RF twice.
  const std::map<TT::Detector_t, size_t> expected = {{TT::BCAL, 1536 + 1152},
                                                     {TT::CDC, 3522},
                                                     {TT::FCAL, 2800},
                                                     {TT::FDC_CATHODES, 9216},
                                                     {TT::FDC_WIRES, 2304},
                                                     {TT::TOF, 2 * 176},
                                                     {TT::SC, 2 * 30},
                                                     {TT::TAGH, 2 * 274},
                                                     {TT::TAGM, 2 * 122},
                                                     {TT::PS, 290},
                                                     {TT::PSC, 2 * 16},
                                                     {TT::TPOLSECTOR, 32},
                                                     {TT::RF, 2}};
  // The same detector channels again on the TDCs: every ADC channel is distinct.
  const std::map<TT::Detector_t, size_t> distinct = {{TT::BCAL, 1536},
                                                     {TT::CDC, 3522},
                                                     {TT::FCAL, 2800},
                                                     {TT::FDC_CATHODES, 9216},
                                                     {TT::FDC_WIRES, 2304},
                                                     {TT::TOF, 176},
                                                     {TT::SC, 30},
                                                     {TT::TAGH, 274},
                                                     {TT::TAGM, 122},
                                                     {TT::PS, 290},
                                                     {TT::PSC, 16},
                                                     {TT::TPOLSECTOR, 32},
                                                     {TT::RF, 2}};
  std::map<TT::Detector_t, size_t> counted;
  std::map<TT::Detector_t, std::set<std::string>> channels;
  for (const auto& [key, info] : TT::Get_TT()) {
    ++counted[info.det_sys];
    channels[info.det_sys].insert(table.Channel2Str(info));
  }
  EXPECT_EQ(counted, expected);
  std::map<TT::Detector_t, size_t> counted_distinct;
  for (const auto& [det, names] : channels)
    counted_distinct[det] = names.size();
  EXPECT_EQ(counted_distinct, distinct);
  EXPECT_EQ(TT::Get_TT().count(TT::csc_t{51, 17, 8}), 0u);  // the trigger reference signal

  const TT::DChannelInfo& first = At(31, 3, 0);
  EXPECT_EQ(first.det_sys, TT::BCAL);
  EXPECT_EQ(first.bcal, (TT::BCALIndex_t{1, 1, 1, 0}));
  EXPECT_EQ(table.GetDAQIndex(first), (TT::csc_t{31, 3, 0}));
}
