#include <gtest/gtest.h>

#include <map>
#include <string>

#include "QuorlUserOptions.hh"
#include "SimTesting.hh"

namespace {

/// Reads one card file and answers Find in the three forms.
class Cards {
 public:
  explicit Cards(const std::string& text) {
    counted = options.ReadControl_in(folder.Write("control.in", text).c_str());
  }
  std::map<int, double> Doubles(const char* key) const {
    std::map<int, double> v;
    EXPECT_EQ(options.Find(key, v), 1) << key;
    return v;
  }
  std::map<int, int> Ints(const char* key) const {
    std::map<int, int> v;
    EXPECT_EQ(options.Find(key, v), 1) << key;
    return v;
  }
  std::map<int, std::string> Strings(const char* key) const {
    std::map<int, std::string> v;
    EXPECT_EQ(options.Find(key, v), 1) << key;
    return v;
  }
  bool Has(const char* key) const {
    std::map<int, std::string> v;
    return options.Find(key, v) == 1;
  }
  simtest::ScratchFolder folder;
  QuorlUserOptions options;
  int counted = 0;
};

TEST(QuorlUserOptions, ArgumentGrammarOfTheThreeForms) {
  struct Case {
    const char* line;
    std::map<int, double> doubles;
  };
  const Case cases[] = {
      {"BEAM 12. 9.", {{1, 12.0}, {2, 9.0}}},
      {"BEAM 3=5. 2*1.5", {{3, 5.0}, {4, 1.5}, {5, 1.5}}},
      {"BEAM 1. 4=2.", {{1, 1.0}, {4, 2.0}}},
      {"BEAM 1 abc 2", {{1, 1.0}, {2, 2.0}}},
      {"BEAM 2=3*7", {{2, 7.0}, {3, 7.0}, {4, 7.0}}},
      {"BEAM  -1e3   0x10", {{1, -1000.0}, {2, 16.0}}},
  };
  for (const Case& c : cases) {
    Cards cards(std::string(c.line) + "\n");
    EXPECT_EQ(cards.Doubles("BEAM"), c.doubles) << c.line;
  }

  Cards ints("RUNNO 010 0x10 1.5 7\n");
  EXPECT_EQ(ints.Ints("RUNNO"), (std::map<int, int>{{1, 8}, {2, 16}, {3, 1}, {4, 7}}));

  Cards strings("INFILE 'my events' next 'abc' 'def' 'open end\n");
  EXPECT_EQ(strings.Strings("INFILE"),
            (std::map<int, std::string>{
                {1, "my events"}, {2, "next"}, {3, "abc"}, {4, "def"}, {5, "open end"}}));
}

TEST(QuorlUserOptions, CountsTheCardCannotHoldEndItsValuesWithAMessage) {
  struct Case {
    const char* line;
    std::map<int, double> doubles;
  };
  const Case cases[] = {
      {"BEAM 1. 99999999999999999999*2. 3.", {{1, 1.0}}},
      {"BEAM 1. 100001*2.", {{1, 1.0}}},
      {"BEAM 2147483647=4. 5.", {{2147483647, 4.0}}},
      {"BEAM 2147483646=2*4. 5.", {{2147483646, 4.0}, {2147483647, 4.0}}},
      {"BEAM 1. 99999999999999999999=4.", {{1, 1.0}}},
  };
  for (const Case& c : cases) {
    Cards cards(std::string(c.line) + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(cards.Doubles("BEAM"), c.doubles) << c.line;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("card BEAM: "), std::string::npos)
        << c.line;
  }
  Cards most("BEAM 99999*1. 2.\n");
  EXPECT_EQ(most.Doubles("BEAM").size(), 100000u);
}

TEST(QuorlUserOptions, FileFormatKeysCommentsAndCounting) {
  Cards cards(
      "  RUNNO 9001\n"
      "c a comment\n"
      "   C another\n"
      "CUTS 1 2\n"
      "\n"
      "    \n"
      "tgtwidth 1.0 30\n"
      "BGRATE\n"
      "SCAP   \n"
      "KINE 1\n"
      "KINE 2 3\n"
      "RUNG\t11366\n"
      "INFI a.zohm\r\n"
      "TREFSIGMA 2.5");  // the last line has no newline
  EXPECT_EQ(cards.Ints("RUNNO"), (std::map<int, int>{{1, 9001}}));
  EXPECT_FALSE(cards.Has("CUTS"));
  EXPECT_EQ(cards.Doubles("TGTWIDTH"), (std::map<int, double>{{1, 1.0}, {2, 30.0}}));
  EXPECT_EQ(cards.Doubles("tgtwidth"), cards.Doubles("TGTWIDTH"));
  EXPECT_TRUE(cards.Doubles("BGRATE").empty());  // a bare key: found, nothing in it
  EXPECT_TRUE(cards.Doubles("SCAP").empty());
  EXPECT_EQ(cards.Doubles("KINE"), (std::map<int, double>{{1, 2.0}, {2, 3.0}}));  // last wins
  EXPECT_TRUE(cards.Has("RUNG\t11366"));  // a tab is no blank
  EXPECT_FALSE(cards.Has("RUNG"));
  EXPECT_EQ(cards.Strings("INFI"), (std::map<int, std::string>{{1, "a.zohm\r"}}));
  EXPECT_EQ(cards.Doubles("INFI").size(), 0u);
  EXPECT_EQ(cards.Doubles("trefsigma"), (std::map<int, double>{{1, 2.5}}));
  // Counted: RUNNO, tgtwidth, SCAP (blanks only), KINE twice, INFI, TREFSIGMA; not the bare
  // keys BGRATE and the tab line.
  EXPECT_EQ(cards.counted, 7);

  std::map<int, double> untouched{{1, 42.0}};
  EXPECT_EQ(cards.options.Find("ABSENT", untouched), 0);
  EXPECT_EQ(untouched, (std::map<int, double>{{1, 42.0}}));
}

TEST(QuorlUserOptions, LongLinesAndTheirSuccessorsAreRead) {
  const std::string longValue(20000, '7');
  Cards cards("RUNNO 1\nINFILE " + longValue + "\nBEAM 12 9\n");
  EXPECT_EQ(cards.Strings("INFILE").at(1).size(), longValue.size());
  EXPECT_EQ(cards.Doubles("BEAM"), (std::map<int, double>{{1, 12.0}, {2, 9.0}}));
  EXPECT_EQ(cards.counted, 3);
}

TEST(QuorlUserOptions, FilesWithoutCardsAndUnopenableFiles) {
  EXPECT_EQ(Cards("c only\nC comments\n").counted, 0);
  EXPECT_EQ(Cards("").counted, 0);
  QuorlUserOptions options;
  testing::internal::CaptureStderr();
  EXPECT_EQ(options.ReadControl_in("/nonexistent/control.in"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error in QuorlUserOptions::ReadControl_in: unable to open file "
            "/nonexistent/control.in\n");
}

TEST(QuorlUserOptions, OldestLiveInstanceAnswers) {
  EXPECT_EQ(QuorlUserOptions::GetInstance(), nullptr);
  auto* first = new QuorlUserOptions;
  {
    QuorlUserOptions second;
    EXPECT_EQ(QuorlUserOptions::GetInstance(), first);
    delete first;
    EXPECT_EQ(QuorlUserOptions::GetInstance(), &second);
  }
  EXPECT_EQ(QuorlUserOptions::GetInstance(), nullptr);
}

}  // namespace
