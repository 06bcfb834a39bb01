#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>

#include "NerisTesting.h"

namespace neris {
namespace {

using testing::Document;
using testing::FixtureDir;
using testing::Read;
using testing::ScratchFolder;

TEST(BuildDOMDocument, JoinsTheFilesOfADescriptionAndKnowsWhereEachElementStands) {
  Document doc = Read(FixtureDir() + "/main.xml");
  ASSERT_TRUE(doc);
  xercesc::DOMElement* everything = doc->getElementById(XString("everything").unicode_str());
  ASSERT_NE(everything, nullptr);
  EXPECT_EQ(XString(everything->getAttribute(XString("envelope").unicode_str())), "WRLD");
  EXPECT_EQ(where(everything), FixtureDir() + "/main.xml:13: ");

  // An element of an included file is reported in that file, at its own line.
  xercesc::DOMElement* plate = doc->getElementById(XString("PLAT").unicode_str());
  ASSERT_NE(plate, nullptr);
  SourcePosition position;
  ASSERT_TRUE(sourcePosition(plate, position));
  EXPECT_EQ(position.file, FixtureDir() + "/box.xml");
  EXPECT_EQ(position.line, 9);
}

TEST(BuildDOMDocument, ReadsDescriptionsInSeveralThreadsAtOnce) {
  std::vector<std::string> found(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < found.size(); ++t) {
    threads.emplace_back([&found, t] {
      for (int i = 0; i < 5; ++i) {
        Document doc = Read(FixtureDir() + "/main.xml");
        if (!doc) return;
        found[t] = where(doc->getElementById(XString("PLAT").unicode_str()));
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (const auto& position : found)
    EXPECT_EQ(position, FixtureDir() + "/box.xml:9: ");
}

TEST(BuildDOMDocument, KeepsEntityReferencesOnRequest) {
  Document kept = Read(FixtureDir() + "/main.xml", true);
  ASSERT_TRUE(kept);
  auto count = [](const xercesc::DOMNode* root) {
    int references = 0;
    for (auto* n = root->getFirstChild(); n; n = n->getNextSibling()) {
      if (n->getNodeType() == xercesc::DOMNode::ENTITY_REFERENCE_NODE) ++references;
    }
    return references;
  };
  EXPECT_EQ(count(kept->getDocumentElement()), 2);
  Document expanded = Read(FixtureDir() + "/main.xml", false);
  ASSERT_TRUE(expanded);
  EXPECT_EQ(count(expanded->getDocumentElement()), 0);
  // Both forms hold the same elements.
  auto elements = [](xercesc::DOMDocument* doc) {
    return doc->getElementsByTagName(XString("*").unicode_str())->getLength();
  };
  EXPECT_EQ(elements(kept.get()), elements(expanded.get()));
}

struct Refused {
  const char* what;
  std::string systemId;
  const char* reason;
};

TEST(BuildDOMDocument, RefusesEntitiesOutsideTheDescriptionsFolder) {
  ScratchFolder scratch;
  ScratchFolder elsewhere;
  elsewhere.Write("secret.xml", "<materials/>");
  ::mkdir((scratch.path() + "/parts").c_str(), 0755);
  scratch.Write("parts/inside.xml", "<materials/>");
  ASSERT_EQ(
      ::symlink((elsewhere.path() + "/secret.xml").c_str(), (scratch.path() + "/link.xml").c_str()),
      0);
  const Refused cases[] = {
      {"parent folder", "../" + elsewhere.path().substr(5) + "/secret.xml", "outside"},
      {"absolute path", elsewhere.path() + "/secret.xml", "outside"},
      {"link leading out", "link.xml", "outside"},
      {"network", "http://localhost/materials.xml", "network address"},
      {"file URL outside", "file://" + elsewhere.path() + "/secret.xml", "outside"},
      {"missing file", "absent.xml", "cannot be opened"},
  };
  for (const auto& c : cases) {
    const std::string main = scratch.Write(
        "main.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE NERIS [ <!ENTITY part SYSTEM \"" +
                        c.systemId + "\"> ]>\n<NERIS>&part;</NERIS>\n");
    ::testing::internal::CaptureStderr();
    Document doc = Read(main);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(doc) << c.what;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
  }
  // A file in a subfolder is inside, also as a file URL.
  for (const std::string& inside :
       {std::string("parts/inside.xml"), "file://" + scratch.path() + "/parts/inside.xml"}) {
    const std::string main =
        scratch.Write("main.xml", "<!DOCTYPE NERIS [ <!ENTITY part SYSTEM \"" + inside +
                                      "\"> ]>\n<NERIS>&part;</NERIS>\n");
    EXPECT_TRUE(Read(main)) << inside;
  }
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Read(FixtureDir() + "/outside/escape.xml"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside"), std::string::npos);
}

TEST(BuildDOMDocument, ReportsMalformedFilesWithTheirLine) {
  ScratchFolder scratch;
  scratch.Write("part.xml", "<materials>\n<element name=\"x\">\n</materials>\n");
  const std::string main = scratch.Write(
      "main.xml",
      "<!DOCTYPE NERIS [ <!ENTITY part SYSTEM \"part.xml\"> ]>\n<NERIS>&part;</NERIS>\n");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Read(main));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(scratch.path() + "/part.xml:3:"), std::string::npos) << err;

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Read(scratch.path() + "/none.xml"));
  EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
}

TEST(BuildDOMDocument, BoundsEntityExpansion) {
  ScratchFolder scratch;
  std::string doctype = "<!DOCTYPE NERIS [\n<!ENTITY a0 \"xxxxxxxxxx\">\n";
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k)
      refs += "&a" + std::to_string(i - 1) + ";";
    doctype += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">\n";
  }
  const std::string main =
      scratch.Write("main.xml", doctype + "]>\n<NERIS><section name=\"&a9;\"/></NERIS>\n");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Read(main));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace neris
