#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include <MOTA/JException.h>
#include <MOTA/JGeometryQuery.h>
#include <MOTA/JGeometryXML.h>

#include "JCalibrationTempDir.h"

using mota::JGeometryXML;

namespace {

const std::string kGeometry = std::string(VEXMOOR_TEST_DATA_DIR) + "/geometry";
const std::string kDetectorUrl = "xmlfile://" + kGeometry + "/detector/main.xml";

/// The text of the constructor's exception, or "" when it constructs.
std::string ConstructionError(const std::string& file) {
  try {
    JGeometryXML geometry("xmlfile://" + kGeometry + "/" + file, 1);
  } catch (const mota::JException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(JGeometryXML, AnswersEveryQueryForm) {
  JGeometryXML geometry(kDetectorUrl, 1);
  const std::pair<const char*, const char*> cases[] = {
      // descendants, child steps, a predicate, a final attribute
      {"//section/composition/posXYZ[@volume='ForwardTOF']/@X_Y_Z", "0.0 0.0 605.0"},
      {"//composition[@name='forwardTOF_bottom1']/mposY/@Y0", "-54.0"},
      // the attribute of the element that has the child
      {"//composition[@name='ForwardTOF']/posXYZ[@volume='forwardTOF']/@X_Y_Z/plane[@value='0']",
       "0.0 0.0 -1.27"},
      {"//composition[@name='ForwardTOF']/posXYZ[@volume='forwardTOF']/@X_Y_Z/plane[@value='1']",
       "0.0 0.0 +1.27"},
      {"//posXYZ/@X_Y_Z//plane[@value='1']", "0.0 0.0 +1.27"},
      // from the root, with or without the leading slash
      {"/QDDS/section[@name='Detector']/composition/posXYZ[@volume='CentralDC']/@X_Y_Z",
       "0.0 0.0 17.0"},
      {"QDDS/section/composition/posXYZ[@volume='CentralDC']/@X_Y_Z", "0.0 0.0 17.0"},
      // "//" inside the path, several predicates, presence, double quotes, any element
      {"//section[@name='ForwardTOF']//mposY[@volume='FTOH']/@Y0", "-3.0"},
      {"//posXYZ[@volume='forwardTOF'][@rot='0 0 90']/@X_Y_Z", "0.0 0.0 +1.27"},
      {"//posXYZ[@volume='forwardTOF' and @rot='0 0 90']/@X_Y_Z", "0.0 0.0 +1.27"},
      {"//posXYZ[@rot]/@X_Y_Z", "0.0 0.0 +1.27"},
      {"//composition[@name=\"forwardTOF_north\"]/mposY/@dY", "6.0"},
      {"//composition[@name='forwardTOF_north']/*/@ncopy", "2"},
      // from a file included from a subfolder
      {"//posXYZ[@volume='CDPU']/@X_Y_Z", "0 0 -10"},
      {"//tubs[@name='CDPU']/@Rio_Z", "9.5 59.0 150.0"},
      // an included file is a step named after its entity
      {"//TimeOfFlight/section/@version", "4.0"},
      {"/QDDS/TimeOfFlight/section/composition[@name='forwardTOF']/posXYZ/@X_Y_Z", "0.0 -69.0 0.0"},
      // the first match in document order
      {"//posXYZ/@X_Y_Z", "0.0 0.0 17.0"},
  };
  for (const auto& [xpath, expected] : cases) {
    std::string value = "unchanged";
    EXPECT_TRUE(geometry.Get(xpath, value)) << xpath;
    EXPECT_EQ(value, expected) << xpath;
  }
  for (const char* xpath : {"//posXYZ[@volume='nothing']/@X_Y_Z", "//mposY/@nothing",
                            "//composition[@name='ForwardTOF']/posXYZ/@X_Y_Z/plane[@value='2']",
                            "/section/composition/@name", "//QDDS/section/posXYZ/@X_Y_Z"}) {
    std::string value = "unchanged";
    EXPECT_FALSE(geometry.Get(xpath, value)) << xpath;
    EXPECT_EQ(value, "unchanged") << xpath;
  }
}

TEST(JGeometryXML, MalformedQueriesFail) {
  JGeometryXML geometry(kDetectorUrl, 1);
  testing::internal::CaptureStderr();
  for (const char* xpath :
       {"", "//", "//a[", "//a[@b='c'", "//a[b='c']", "//a/@b/@c", "//a/@", "//a]", "//a/@b/",
        "//a/", "a b", "//a[@b='c' or @d='e']", "//composition"}) {
    std::string value = "unchanged";
    std::vector<std::string> values{"stale"};
    EXPECT_FALSE(geometry.Get(xpath, value)) << xpath;
    EXPECT_FALSE(geometry.GetMultiple(xpath, values)) << xpath;
    EXPECT_EQ(value, "unchanged");
    EXPECT_TRUE(values.empty());
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("']' expected at position 11 of \"//a[@b='c'\""), std::string::npos) << err;
  EXPECT_NE(err.find("//composition selects elements; a text needs a final /@attribute"),
            std::string::npos);
}

TEST(JGeometryXML, TypedForms) {
  JGeometryXML geometry(kDetectorUrl, 1);
  double y0 = 0;
  EXPECT_TRUE(geometry.Get("//composition[@name='forwardTOF_bottom1']/mposY/@Y0", y0));
  EXPECT_EQ(y0, -54.0);
  int ncopy = 0;
  EXPECT_TRUE(geometry.Get("//mposY[@volume='FTOC']/@ncopy", ncopy));
  EXPECT_EQ(ncopy, 19);

  std::vector<double> xyz{99};
  EXPECT_TRUE(geometry.Get(
      "//composition[@name='ForwardTOF']/posXYZ[@volume='forwardTOF']/@X_Y_Z/plane[@value='1']",
      xyz, " "));
  EXPECT_EQ(xyz, (std::vector<double>{0.0, 0.0, 1.27}));
  std::vector<double> gaps;
  EXPECT_TRUE(geometry.Get("//mposY[@volume='FTOH']/@gaps", gaps, ", "));
  EXPECT_EQ(gaps, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_FALSE(geometry.Get("//mposY[@volume='none']/@gaps", gaps, ", "));
  EXPECT_TRUE(gaps.empty());

  testing::internal::CaptureStderr();
  double unchanged = 7;
  EXPECT_FALSE(geometry.Get("//mposY[@volume='FTOC']/@volume", unchanged));
  EXPECT_EQ(unchanged, 7);
  EXPECT_FALSE(geometry.Get("//mposY[@volume='FTOH']/@gaps", gaps, " "));  // "1.5," is no number
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Geometry query //mposY[@volume='FTOC']/@volume: \"FTOC\" does not convert"),
            std::string::npos)
      << err;

  std::vector<double> all_y0;
  EXPECT_TRUE(geometry.GetMultiple("//mposY/@Y0", all_y0));
  EXPECT_EQ(all_y0, (std::vector<double>{-54.0, -3.0}));
  std::map<std::string, double> mpos;
  EXPECT_TRUE(geometry.Get("//mposY[@volume='FTOC']/@dY", mpos));
  EXPECT_EQ(mpos, (std::map<std::string, double>{{"dY", 6.0}}));
}

TEST(JGeometryXML, AttributesAndEveryMatch) {
  JGeometryXML geometry(kDetectorUrl, 1);
  std::map<std::string, std::string> tubs;
  EXPECT_TRUE(geometry.Get("//tubs[@name='CDPU']", tubs));
  EXPECT_EQ(tubs, (std::map<std::string, std::string>{
                      {"name", "CDPU"}, {"Rio_Z", "9.5 59.0 150.0"}, {"material", "Air"}}));

  std::vector<std::string> volumes;
  EXPECT_TRUE(geometry.GetMultiple("//composition//posXYZ/@volume", volumes));
  EXPECT_EQ(volumes,
            (std::vector<std::string>{"CentralDC", "ForwardTOF", "forwardTOF", "forwardTOF",
                                      "forwardTOF_bottom1", "forwardTOF_north", "CDPU"}));
  EXPECT_TRUE(geometry.GetMultiple("//section//section/@name", volumes));  // no match: no fault
  EXPECT_TRUE(volumes.empty());

  std::vector<std::map<std::string, std::string>> planes;
  EXPECT_TRUE(geometry.GetMultiple("//posXYZ[@volume='forwardTOF']", planes));
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[1].at("rot"), "0 0 90");
  EXPECT_EQ(planes[0].count("rot"), 0u);

  EXPECT_EQ(geometry.GetRunMin(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(geometry.GetRunMax(), std::numeric_limits<int32_t>::max());
}

TEST(JGeometryXML, EntitiesOnlyFromTheMainFilesFolder) {
  EXPECT_EQ(ConstructionError("detector/main.xml"), "");
  std::string outside = ConstructionError("escape/outside.xml");
  EXPECT_NE(outside.find("entity \"../detector/ForwardTOF.xml\""), std::string::npos) << outside;
  EXPECT_NE(outside.find("is outside the folder " + kGeometry + "/escape of the main file"),
            std::string::npos)
      << outside;
  std::string network = ConstructionError("escape/network.xml");
  EXPECT_NE(network.find("never a network address"), std::string::npos) << network;
}

TEST(JGeometryXML, EntityLinksAndAbsolutePathsAreJudgedByWhereTheyLead) {
  mota::test_support::TempDir temp;
  const std::string part = "<section name=\"Part\"><tubs name=\"T\" Rio_Z=\"1 2 3\"/></section>\n";
  temp.Write("outside/part.xml", part);
  temp.Write("geometry/inside/part.xml", part);
  std::filesystem::create_symlink(temp.path() / "outside/part.xml",
                                  temp.path() / "geometry/link.xml");
  auto main_with = [&](const std::string& system_id) {
    temp.Write("geometry/main.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE D [\n<!ENTITY P SYSTEM \"" +
                                        system_id + "\">\n]>\n<D>&P;</D>\n");
    return "xmlfile://" + (temp.path() / "geometry/main.xml").string();
  };
  for (const std::string& id :
       {std::string("inside/part.xml"), (temp.path() / "geometry/inside/part.xml").string(),
        "file://" + (temp.path() / "geometry/inside/part.xml").string()}) {
    JGeometryXML geometry(main_with(id), 1);
    std::string rio;
    EXPECT_TRUE(geometry.Get("/D/P/section/tubs/@Rio_Z", rio)) << id;
    EXPECT_EQ(rio, "1 2 3");
  }
  for (const std::string& id :
       {std::string("link.xml"), (temp.path() / "outside/part.xml").string(),
        std::string("ftp://127.0.0.1/part.xml")}) {
    EXPECT_THROW(JGeometryXML(main_with(id), 1), mota::JException) << id;
  }
}

TEST(JGeometryXML, TextsComeBackAsUtf8) {
  mota::test_support::TempDir temp;
  const std::string text = "Z\xc3\xa9l\xc3\xa9 \xe2\x82\xac \xf0\x9d\x94\xb8";  // 2, 3 and 4 bytes
  temp.Write("g.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<D m=\"" + text + "\"/>\n");
  JGeometryXML geometry("xmlfile://" + (temp.path() / "g.xml").string(), 1);
  std::string value;
  EXPECT_TRUE(geometry.Get("/D/@m", value));
  EXPECT_EQ(value, text);
}

TEST(JGeometryXML, MalformedFileNamesFileLineAndColumn) {
  EXPECT_EQ(ConstructionError("malformed/main.xml"),
            "Error reading the XML geometry " + kGeometry + "/malformed/main.xml: " + kGeometry +
                "/malformed/main.xml, line 5, column 5: expected end of tag 'composition'");
  std::string part = ConstructionError("malformed/includes_broken.xml");
  EXPECT_NE(part.find(kGeometry + "/malformed/broken_part.xml, line 3, column 1: "),
            std::string::npos)
      << part;
  EXPECT_NE(ConstructionError("no_such_file.xml").find("does not exist"), std::string::npos);
  EXPECT_THROW(JGeometryXML("file://" + kGeometry + "/detector/main.xml", 1), mota::JException);
}

TEST(JGeometryXML, SharedByManyThreads) {
  JGeometryXML geometry(kDetectorUrl, 1);
  const std::string xpath = "//composition//posXYZ/@volume";
  std::vector<std::string> expected;
  ASSERT_TRUE(geometry.GetMultiple(xpath, expected));
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&, n] {
      for (int k = 0; k < 200; ++k) {
        std::vector<std::string> values;
        if (!geometry.GetMultiple(xpath, values) || values != expected) ++mismatches[n];
      }
    });
  }
  // Descriptions are also read side by side: the parser's set-up is shared by the process.
  std::vector<int> own_mismatches(4, 0);
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      JGeometryXML own(kDetectorUrl, n);
      std::vector<std::string> values;
      if (!own.GetMultiple(xpath, values) || values != expected) ++own_mismatches[n];
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
  EXPECT_EQ(own_mismatches, std::vector<int>(4, 0));
}

TEST(JGeometryQuery, ParsesTheConditionForm) {
  std::string error;
  auto query = mota::JGeometryQuery::Parse(
      "//composition[@name='ForwardTOF']/posXYZ[@volume='forwardTOF']/@X_Y_Z/plane[@value='0']",
      error);
  ASSERT_TRUE(query) << error;
  ASSERT_EQ(query->path.size(), 2u);
  EXPECT_TRUE(query->path[0].descendant);
  EXPECT_FALSE(query->path[1].descendant);
  EXPECT_EQ(query->path[1].predicates[0].attribute, "volume");
  EXPECT_EQ(query->path[1].predicates[0].value, "forwardTOF");
  EXPECT_EQ(query->attribute, "X_Y_Z");
  ASSERT_EQ(query->condition.size(), 1u);
  EXPECT_EQ(query->condition[0].name, "plane");
  EXPECT_EQ(query->condition[0].predicates[0].value, "0");
}
