#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <MOTA/JCalibrationFile.h>
#include <MOTA/JCalibrationNamepath.h>
#include <MOTA/JCalibrationTableText.h>
#include <MOTA/JException.h>

#include "JCalibrationTempDir.h"

namespace fs = std::filesystem;
using mota::JCalibrationFile;
using mota::JCalibrationTable;
using mota::test_support::TempDir;
using namespace std::string_literals;

namespace {

const std::string kShipped = std::string(VEXMOOR_TEST_DATA_DIR) + "/calib";
const std::string kShippedUrl = "file://" + kShipped;

/// Everything a table gives in its four shapes, as texts.
struct AllShapes {
  bool map_failed, list_failed, rows_failed, keyed_failed;
  std::map<std::string, std::string> map;
  std::vector<std::string> list;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::map<std::string, std::string>> keyed;
  bool operator==(const AllShapes& o) const {
    return map_failed == o.map_failed && list_failed == o.list_failed &&
           rows_failed == o.rows_failed && keyed_failed == o.keyed_failed && map == o.map &&
           list == o.list && rows == o.rows && keyed == o.keyed;
  }
};

AllShapes ReadAllShapes(mota::JCalibration& calib, const std::string& namepath) {
  AllShapes s;
  s.map_failed = calib.GetCalib(namepath, s.map);
  s.list_failed = calib.GetCalib(namepath, s.list);
  s.rows_failed = calib.GetCalib(namepath, s.rows);
  s.keyed_failed = calib.GetCalib(namepath, s.keyed);
  return s;
}

}  // namespace

TEST(JCalibrationFile, ServesATableInEveryShape) {
  JCalibrationFile calib(kShippedUrl, 1000);

  std::map<std::string, double> period_map;
  std::vector<double> period_list;
  EXPECT_FALSE(calib.Get("PHOTON_BEAM/RF/rf_period", period_map));
  EXPECT_FALSE(calib.Get("PHOTON_BEAM/RF/rf_period", period_list));
  EXPECT_EQ(period_map, (std::map<std::string, double>{{"rf_period", 4.008016}}));
  EXPECT_EQ(period_list, std::vector<double>{4.008016});

  std::vector<std::vector<double>> rows;
  EXPECT_FALSE(calib.Get("PHOTON_BEAM/hodoscope/scaled_energy_range", rows));
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{
                      {1, 0.9350, 0.9400}, {2, 0.9290, 0.9350}, {3, 0.9230, 0.9290}}));

  std::vector<std::map<std::string, float>> keyed;
  EXPECT_FALSE(calib.Get("PHOTON_BEAM/hodoscope/scaled_energy_range", keyed));
  ASSERT_EQ(keyed.size(), 3u);
  EXPECT_EQ(keyed[2], (std::map<std::string, float>{
                          {"counter", 3.0f}, {"xlow", 0.9230f}, {"xhigh", 0.9290f}}));

  std::map<std::string, double> offsets;
  EXPECT_FALSE(calib.Get("/PHOTON_BEAM/hodoscope/base_time_offset", offsets));
  EXPECT_EQ(offsets, (std::map<std::string, double>{{"TAGH_BASE_TIME_OFFSET", -12.5},
                                                    {"TAGH_TDC_BASE_TIME_OFFSET", -30.25}}));

  // The list of a key/value table is its values in file order.
  std::vector<std::string> parms;
  EXPECT_FALSE(calib.Get("TOF/tof_parms", parms));
  EXPECT_EQ(parms, (std::vector<std::string>{"15.2", "126", "0.0005", "400"}));

  std::vector<double> gains;
  EXPECT_FALSE(calib.Get("CDC/wire_gains", gains));
  ASSERT_EQ(gains.size(), 4u);
  EXPECT_TRUE(std::isnan(gains[3]));
}

TEST(JCalibrationFile, LeadingSlashNamesTheSameTable) {
  JCalibrationFile calib(kShippedUrl, 1000);
  for (const char* table : {"PHOTON_BEAM/RF/rf_period", "PHOTON_BEAM/hodoscope/scaled_energy_range",
                            "Translation/DAQ2detector"}) {
    AllShapes plain = ReadAllShapes(calib, table);
    EXPECT_FALSE(plain.list_failed) << table;
    EXPECT_TRUE(plain == ReadAllShapes(calib, std::string("/") + table)) << table;
  }
}

TEST(JCalibrationFile, HoldsAWholeXmlDocumentAsOneValue) {
  JCalibrationFile calib(kShippedUrl, 1000);
  std::map<std::string, std::string> tt;
  ASSERT_FALSE(calib.GetCalib("Translation/DAQ2detector", tt));
  EXPECT_EQ(tt.at("tt"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<translation_table>\n"
            "  <crate number=\"11\" type=\"VXS\">\n"
            "    <slot number=\"3\" type=\"FADC250\">\n"
            "      <channel number=\"0\" detector=\"TOF\" plane=\"1\" bar=\"7\" end=\"0\"/>\n"
            "    </slot>\n"
            "  </crate>\n"
            "</translation_table>");
}

TEST(JCalibrationFile, RunAndTagSelectTheValidTable) {
  struct Case {
    int32_t run;
    const char* context;
    const char* namepath;
    double endpoint;
  };
  const std::string table = "/PHOTON_BEAM/endpoint_energy";
  const Case cases[] = {
      {20000, "default", "", 12.0},           // no override holds the run
      {35000, "default", "", 11.6},           // run override
      {29999, "default", "", 12.0},           // just outside the range
      {20000, "default", ":39999", 11.6},     // run from the suffix
      {35000, "default", ":20000", 12.0},     // the suffix wins over the object's run
      {20000, "default", ":30500:mc", 11.0},  // tag and run from the suffix, narrowest range
      {20000, "default", ":35000:mc", 12.1},  // a tagged table wins over an untagged range
      {30500, "default", "::mc", 11.0},       // tag alone, object's run
      {30500, "mc", "", 11.0},                // tag from the context
      {30500, "variation=mc", "", 11.0},
      {30500, "mc", "::default", 11.6},        // "default" asks for the untagged tables
      {20000, "default", "::NoBField", 12.0},  // a tag without tables falls back
      {35000, "default", ":35000:", 11.6},     // empty tag
  };
  for (const auto& c : cases) {
    JCalibrationFile calib(kShippedUrl, c.run, c.context);
    std::map<std::string, double> values;
    std::string namepath = table + c.namepath;
    EXPECT_FALSE(calib.Get(namepath, values)) << namepath;
    EXPECT_EQ(values["PHOTON_BEAM_ENDPOINT_ENERGY"], c.endpoint)
        << namepath << " run " << c.run << " context " << c.context;
  }

  JCalibrationFile calib(kShippedUrl, 1000);
  std::vector<std::map<std::string, double>> drift;
  ASSERT_FALSE(calib.Get("CDC/cdc_drift_table::NoBField", drift));
  ASSERT_EQ(drift.size(), 4u);
  EXPECT_EQ(drift[3]["t"], 0.049);
  ASSERT_FALSE(calib.Get("CDC/cdc_drift_table", drift));
  EXPECT_EQ(drift[3]["t"], 0.057);
}

TEST(JCalibrationFile, RefusesBadSuffixesAndContexts) {
  JCalibrationFile calib(kShippedUrl, 1000);
  std::map<std::string, std::string> values;
  for (const char* namepath :
       {"PHOTON_BEAM/endpoint_energy:", "PHOTON_BEAM/endpoint_energy:12x",
        "PHOTON_BEAM/endpoint_energy:1:mc:extra", "PHOTON_BEAM/endpoint_energy::m/c",
        "PHOTON_BEAM/endpoint_energy:99999999999"}) {
    values["stale"] = "x";
    EXPECT_TRUE(calib.GetCalib(namepath, values)) << namepath;
    EXPECT_TRUE(values.empty()) << namepath;
  }
  EXPECT_THROW(JCalibrationFile(kShippedUrl, 1, "variation=mc calibtime=2020"), mota::JException);
  EXPECT_THROW(JCalibrationFile("file://" + kShipped + "/no_such_dir", 1), mota::JException);
  EXPECT_THROW(JCalibrationFile("kesto://" + kShipped, 1), mota::JException);
}

TEST(JCalibrationFile, NamePathsNeverLeaveTheDirectory) {
  TempDir temp;
  const std::string table = "%columns value\n42\n";
  temp.Write("outside/secret", table);
  temp.Write("calib/A/inside", table);
  fs::create_directory_symlink(temp.path() / "outside", temp.path() / "calib/escape_dir");
  fs::create_symlink(temp.path() / "outside/secret", temp.path() / "calib/A/escape_file");
  fs::create_symlink(temp.path() / "calib/A/inside", temp.path() / "calib/A/alias");
  JCalibrationFile calib("file://" + (temp.path() / "calib").string(), 1);

  std::vector<int> values;
  EXPECT_FALSE(calib.Get("A/alias", values));  // a link that stays inside is served
  EXPECT_EQ(values, std::vector<int>{42});
  for (const char* namepath :
       {"../outside/secret", "/../outside/secret", "A/../../outside/secret", "A/./inside",
        "escape_dir/secret", "A/escape_file", "//outside/secret", "A//inside", "A/inside/", "/",
        "A/inside@runs=1-2"}) {
    EXPECT_TRUE(calib.Get(namepath, values)) << namepath;
    EXPECT_TRUE(values.empty()) << namepath;
  }
  std::vector<std::string> listed;
  calib.GetListOfNamepaths(listed);
  EXPECT_EQ(listed, (std::vector<std::string>{"A/alias", "A/inside"}));
}

TEST(JCalibrationFile, MalformedTableNamesFileAndLine) {
  TempDir temp;
  temp.Write("T/bad", "# a table\n%columns a b\n1 2\n3\n");
  JCalibrationFile calib("file://" + temp.path().string(), 1);
  std::vector<std::vector<double>> rows;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(calib.Get("T/bad", rows));
  EXPECT_TRUE(calib.Get("T/bad", rows));  // the fault is kept, and told again
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find((temp.path() / "T/bad").string() + ", line 4: row has 1 values, the header "
                                                        "names 2 columns"),
            std::string::npos)
      << err;
  EXPECT_TRUE(rows.empty());
}

TEST(JCalibrationTableText, FaultsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "f, line 0: no header line"},
      {"# only a comment\n\n", "f, line 2: no header line"},
      {"1 2\n", "f, line 1: expected a header line"},
      {"%columns\n", "f, line 1: \"%columns\" must name at least one column"},
      {"%columns a a\n", "f, line 1: column \"a\" named twice"},
      {"%columns a \"b\"\n", "f, line 1: a column name must be a plain word"},
      {"%columns a %b\n", "f, line 1: a column name must be a plain word"},
      {"%rows a\n", "f, line 1: unknown header \"%rows\""},
      {"%columns a\n1\n%columns b\n", "f, line 3: a second header line"},
      {"%columns a\n\"open\n", "f, line 2: quoted value not closed"},
      {"%columns a\n\"x\"y\n", "f, line 2: a quoted value or \"<<WORD\" must be followed"},
      {"%columns a\n\"\\q\"\n", "f, line 2: unknown escape \\q"},
      {"%columns a\n\"\\x4\"\n", "f, line 2: \\x must be followed by two hexadecimal digits"},
      {"%columns a\n<<\n", "f, line 2: \"<<\" must be followed by a closing word"},
      {"%columns a\n<<EOT\nbody\n", "f, line 2: value <<EOT is not closed by a line \"EOT\""},
      {"%columns a\nx\x01y\n", "f, line 2: control character in a value"},
      {"%keyvalue extra\n", "f, line 1: \"%keyvalue\" takes nothing after it"},
      {"%keyvalue\nk 1 2\n", "f, line 2: a key/value line must hold a name and one value"},
      {"%keyvalue\nk 1\nk 2\n", "f, line 3: column \"k\" named twice"},
      {"%keyvalue\n# nothing\n", "f, line 2: the key/value table holds no entry"},
  };
  for (const auto& c : cases) {
    try {
      mota::ParseCalibrationTableText(c.text, "f");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const mota::JCalibrationFormatError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // Line numbers count here-document bodies and CR-LF line ends as lines.
  try {
    mota::ParseCalibrationTableText("%columns a b\r\n<<X 1\r\nx\r\ny\r\nX\r\n2\r\n", "f");
    ADD_FAILURE();
  } catch (const mota::JCalibrationFormatError& e) {
    EXPECT_STREQ(e.what(), "f, line 6: row has 1 values, the header names 2 columns");
  }
}

TEST(JCalibrationTableText, FormatThenParseGivesTheTableBack) {
  const std::vector<std::string> awkward = {"plain",   "two words",
                                            "",        "\"",
                                            "\\",      "#x",
                                            "%y",      "<<z",
                                            "a\tb",    "cr\r",
                                            "nul\0x"s, "multi\nline",
                                            "ends\n",  "\n",
                                            "END",     "END\nEND_1\nx",
                                            "\x7f",    "\xc3\xa9t\xc3\xa9"};
  JCalibrationTable many{{"id", "text"}, {}};
  for (std::size_t i = 0; i < awkward.size(); ++i) {
    many.rows.push_back({std::to_string(i), awkward[i]});
  }
  JCalibrationTable one{{"a", "b", "c"}, {{"<<doc", "x\ny", "z"}}};
  JCalibrationTable none{{"a"}, {}};
  for (const auto& table : {many, one, none}) {
    std::string text = mota::FormatCalibrationTableText(table);
    JCalibrationTable back = mota::ParseCalibrationTableText(text, "dump");
    EXPECT_EQ(back.columns, table.columns) << text;
    EXPECT_EQ(back.rows, table.rows) << text;
  }
  EXPECT_THROW(mota::FormatCalibrationTableText({{"two words"}, {{"1"}}}), std::invalid_argument);
  EXPECT_THROW(mota::FormatCalibrationTableText({{"a", "a"}, {}}), std::invalid_argument);
  EXPECT_THROW(mota::FormatCalibrationTableText({{"a"}, {{"1", "2"}}}), std::invalid_argument);
}

TEST(JCalibrationFile, ShippedAwkwardValuesReadAsWritten) {
  JCalibrationFile calib(kShippedUrl, 1);
  std::vector<std::map<std::string, std::string>> rows;
  ASSERT_FALSE(calib.GetCalib("TEST/awkward_values", rows));
  std::map<std::string, std::string> text;
  for (auto& row : rows)
    text[row["name"]] = row["text"];
  EXPECT_EQ(text,
            (std::map<std::string, std::string>{{"plain", "word"},
                                                {"blanks", "two words"},
                                                {"quotes", "say \"hi\""},
                                                {"backslash", "a\\b"},
                                                {"hash", "#not-a-comment"},
                                                {"percent", "%not-a-header"},
                                                {"angle", "<<not-a-document"},
                                                {"empty", ""},
                                                {"tab", "a\tb"},
                                                {"cr", "line\r"},
                                                {"lines", "first line\n  second, indented"}}));
}

TEST(JCalibration, ValueThatDoesNotConvertNamesTableRowAndColumn) {
  TempDir temp;
  temp.Write("T/gains", "%columns id gain\n1 1.5\n2 x1\n");
  JCalibrationFile calib("file://" + temp.path().string(), 1);
  std::vector<std::map<std::string, double>> keyed{{{"stale", 1}}};
  std::vector<std::vector<double>> rows;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(calib.Get("T/gains", keyed));
  EXPECT_TRUE(calib.Get("T/gains", rows));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(keyed.empty());
  EXPECT_TRUE(rows.empty());
  EXPECT_NE(err.find("Calibration table T/gains, row 2, column \"gain\": \"x1\" does not convert"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Calibration table T/gains, row 2, column 2: \"x1\""), std::string::npos);
  // The same texts read as text succeed.
  std::vector<std::vector<std::string>> texts;
  EXPECT_FALSE(calib.Get("T/gains", texts));
}

TEST(JCalibration, ConversionTakesTheWholeText) {
  double d = 0;
  int i = 0;
  unsigned u = 0;
  float f = 0;
  std::string s;
  EXPECT_TRUE(mota::ParseCalibrationValue(" 1.5e3 ", d));
  EXPECT_EQ(d, 1500.0);
  EXPECT_FALSE(mota::ParseCalibrationValue("1.5abc", d));
  EXPECT_FALSE(mota::ParseCalibrationValue("", d));
  EXPECT_TRUE(mota::ParseCalibrationValue("-inf", d));
  EXPECT_EQ(d, -HUGE_VAL);
  EXPECT_TRUE(mota::ParseCalibrationValue("NaN", f));
  EXPECT_TRUE(std::isnan(f));
  EXPECT_FALSE(mota::ParseCalibrationValue("nan", i));
  EXPECT_FALSE(mota::ParseCalibrationValue("3.7", i));
  EXPECT_TRUE(mota::ParseCalibrationValue("-37", i));
  EXPECT_EQ(i, -37);
  EXPECT_FALSE(mota::ParseCalibrationValue("-1", u));
  EXPECT_FALSE(mota::ParseCalibrationValue("99999999999", i));
  EXPECT_TRUE(mota::ParseCalibrationValue(" two words ", s));
  EXPECT_EQ(s, " two words ");
}

TEST(JCalibrationFile, OverlappingOrMisnamedOverridesFailTheRead) {
  TempDir temp;
  temp.Write("T/a", "%columns v\n0\n");
  temp.Write("T/a@runs=100-199", "%columns v\n1\n");
  temp.Write("T/a@runs=150-249", "%columns v\n2\n");
  temp.Write("T/a@runs=150-", "%columns v\n3\n");
  temp.Write("T/b", "%columns v\n0\n");
  temp.Write("T/b@run=5", "%columns v\n1\n");
  temp.Write("T/c", "%columns v\n1\n2\n");
  JCalibrationFile calib("file://" + temp.path().string(), 1);
  std::vector<int> v;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(calib.Get("T/a:120", v));
  EXPECT_EQ(v, std::vector<int>{1});
  EXPECT_FALSE(calib.Get("T/a:99999", v));
  EXPECT_EQ(v, std::vector<int>{3});
  EXPECT_TRUE(calib.Get("T/a:170", v));
  EXPECT_TRUE(calib.Get("T/b", v));
  std::map<std::string, int> m;
  EXPECT_TRUE(calib.Get("T/c", m));  // a key/value read needs one row
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("files a@runs=100-199 and a@runs=150-249 both hold run 170"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("b@run=5: \"@run=5\" is not one of @tag=TAG and @runs=FIRST-LAST"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("a key/value read needs a table of one row; it has 2"), std::string::npos);
}

TEST(JCalibration, DumpServesTheSameTablesAgain) {
  TempDir temp;
  const std::vector<std::string> namepaths = {"/PHOTON_BEAM/RF/rf_period",
                                              "PHOTON_BEAM/RF/rf_period",
                                              "PHOTON_BEAM/endpoint_energy",
                                              "/PHOTON_BEAM/endpoint_energy:30500:mc",
                                              "PHOTON_BEAM/endpoint_energy:35000",
                                              "CDC/cdc_drift_table::NoBField",
                                              "CDC/cdc_drift_table",
                                              "PHOTON_BEAM/hodoscope/scaled_energy_range",
                                              "Translation/DAQ2detector",
                                              "TEST/awkward_values",
                                              "CDC/wire_gains",
                                              "NO/such_table",
                                              "PHOTON_BEAM/endpoint_energy::mc",
                                              "PHOTON_BEAM/endpoint_energy::default"};
  // Run 30500 under "mc": the plain read and "::mc" take the narrow mc table, ":35000" the
  // wide one; the dump must keep them apart.
  JCalibrationFile original(kShippedUrl, 30500, "mc");
  std::map<std::string, AllShapes> before;
  testing::internal::CaptureStderr();  // the key/value reads of many-row tables complain
  for (const auto& namepath : namepaths)
    before[namepath] = ReadAllShapes(original, namepath);
  std::vector<std::string> accessed;
  original.GetAccessedNamepaths(accessed);
  EXPECT_EQ(accessed, namepaths);

  original.DumpCalibrationsToFiles((temp.path() / "dump").string());
  JCalibrationFile dumped("file://" + (temp.path() / "dump").string(), 30500, "mc");
  for (const auto& namepath : namepaths) {
    EXPECT_TRUE(before[namepath] == ReadAllShapes(dumped, namepath)) << namepath;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(before["NO/such_table"].list_failed);
  EXPECT_FALSE(before["TEST/awkward_values"].rows_failed);
}

TEST(JCalibrationFile, SharedByManyThreads) {
  JCalibrationFile calib(kShippedUrl, 30500, "mc");
  const std::vector<std::string> tables = {"PHOTON_BEAM/RF/rf_period",
                                           "PHOTON_BEAM/endpoint_energy", "CDC/cdc_drift_table",
                                           "PHOTON_BEAM/hodoscope/scaled_energy_range"};
  std::vector<std::vector<double>> expected(tables.size());
  {
    JCalibrationFile alone(kShippedUrl, 30500, "mc");
    for (std::size_t t = 0; t < tables.size(); ++t)
      alone.Get(tables[t], expected[t]);
  }
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&, n] {
      for (int k = 0; k < 200; ++k) {
        std::size_t t = (n + k) % tables.size();
        std::vector<double> values;
        if (calib.Get(tables[t], values) || values != expected[t]) ++mismatches[n];
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
  std::vector<std::string> accessed;
  calib.GetAccessedNamepaths(accessed);
  EXPECT_EQ(accessed.size(), tables.size());
}
