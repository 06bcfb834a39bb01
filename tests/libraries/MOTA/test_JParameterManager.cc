#include <MOTA/JParameterManager.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using mota::JException;
using mota::JParameterManager;

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const JException& e) {
    return e.what();
  }
  return "";
}

// A configuration file in the test's working directory, removed afterwards.
class ConfigFile {
 public:
  ConfigFile(const std::string& name, const std::string& content) : name_(name) {
    std::ofstream(name_) << content;
  }
  ~ConfigFile() { std::remove(name_.c_str()); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

TEST(JParameterManager, UserValueWinsOverDefaultAndIsSharedByLaterRegistrations) {
  JParameterManager parms;
  parms.SetUserParameter("BCAL:THRESHOLD", "2.5", "-P command line");
  double threshold = 1.0;
  parms.SetDefaultParameter("BCAL:THRESHOLD", threshold, "hit threshold, GeV");
  EXPECT_EQ(threshold, 2.5);

  int level = 3;
  const mota::JParameter* par = parms.SetDefaultParameter("TRKFIND:DEBUG_LEVEL", level);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(par->default_value, "3");
  int other = 9;  // a second component: the first default stays in force
  parms.SetDefaultParameter("TRKFIND:DEBUG_LEVEL", other);
  EXPECT_EQ(other, 3);

  std::string name;
  parms.SetParameter("OUTPUT_FILENAME", "hists.root");
  parms.GetParameter("OUTPUT_FILENAME", name);
  EXPECT_EQ(name, "hists.root");
  EXPECT_TRUE(parms.Exists("BCAL:THRESHOLD"));
  EXPECT_FALSE(parms.Exists("BCAL:THRESHOLD2"));
  EXPECT_THROW(parms.GetParameter("NOPE", name), JException);
}

TEST(JParameterManager, FloatingDefaultsKeepEveryDigit) {
  JParameterManager parms;
  double c = 29.9792458;
  parms.SetDefaultParameter("C_EFFECTIVE", c);
  double back = 0;
  parms.GetParameter("C_EFFECTIVE", back);
  EXPECT_EQ(back, 29.9792458);
}

TEST(JParameterManager, ConversionsReadTheWholeTextOrFail) {
  struct Case {
    const char* text;
    bool int_ok, unsigned_ok, double_ok, bool_ok;
  };
  const Case cases[] = {
      {"12", true, true, true, false},       {"-3", true, false, true, false},
      {"12abc", false, false, false, false}, {"1e3", false, false, true, false},
      {"1", true, true, true, true},         {"true", false, false, false, true},
      {" 7 ", true, true, true, false},      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    int i = 0;
    unsigned u = 0;
    double d = 0;
    bool b = false;
    EXPECT_EQ(mota::parameter_text::Parse(c.text, i), c.int_ok) << c.text;
    EXPECT_EQ(mota::parameter_text::Parse(c.text, u), c.unsigned_ok) << c.text;
    EXPECT_EQ(mota::parameter_text::Parse(c.text, d), c.double_ok) << c.text;
    EXPECT_EQ(mota::parameter_text::Parse(c.text, b), c.bool_ok) << c.text;
  }
  std::string text;
  EXPECT_TRUE(mota::parameter_text::Parse("two words", text));
  EXPECT_EQ(text, "two words");
}

TEST(JParameterManager, BadValueNamesKeyValueAndWhereItWasGiven) {
  JParameterManager parms;
  parms.SetUserParameter("NTHREADS", "four", "-P command line");
  int nthreads = 1;
  const std::string message = ErrorOf([&] { parms.SetDefaultParameter("NTHREADS", nthreads); });
  EXPECT_NE(message.find("\"four\""), std::string::npos) << message;
  EXPECT_NE(message.find("\"NTHREADS\""), std::string::npos) << message;
  EXPECT_NE(message.find("-P command line"), std::string::npos) << message;
  EXPECT_EQ(nthreads, 1);
}

TEST(JParameterManager, ConfigFileValuesCarryFileAndLine) {
  ConfigFile file("test_parms.config",
                  "# comment\n\nBCAL:USE_TDC 1   # trailing comment\n"
                  "OUTPUT_FILENAME  my file.root \nTOF:NBARS fourty\n");
  JParameterManager parms;
  parms.ReadConfigFile(file.name());
  bool use_tdc = false;
  std::string output;
  parms.SetDefaultParameter("BCAL:USE_TDC", use_tdc);
  parms.SetDefaultParameter("OUTPUT_FILENAME", output);
  EXPECT_TRUE(use_tdc);
  EXPECT_EQ(output, "my file.root");
  int nbars = 44;
  const std::string message = ErrorOf([&] { parms.SetDefaultParameter("TOF:NBARS", nbars); });
  EXPECT_NE(message.find("test_parms.config:5"), std::string::npos) << message;
  EXPECT_NE(message.find("\"fourty\""), std::string::npos) << message;
}

TEST(JParameterManager, BadConfigLineNamesFileAndLine) {
  for (const char* bad_line : {"LONELY_KEY", "KEY \"unclosed"}) {
    ConfigFile file("test_bad.config", std::string("A 1\n") + bad_line + "\n");
    JParameterManager parms;
    const std::string message = ErrorOf([&] { parms.ReadConfigFile(file.name()); });
    EXPECT_NE(message.find("test_bad.config:2"), std::string::npos) << message;
  }
  JParameterManager parms;
  EXPECT_NE(
      ErrorOf([&] { parms.ReadConfigFile("no/such/file.config"); }).find("no/such/file.config"),
      std::string::npos);
}

TEST(JParameterManager, ConfigurationLinesReadAsTheirGrammarSays) {
  const std::pair<const char*, const char*> good[] = {
      {"KEY value # comment", "value"},
      {"KEY  two words\t", "two words"},
      {"KEY \"a # b\"  # c", "a # b"},
      {"KEY \"say \\\"hi\\\"\"", "say \"hi\""},
      {"KEY x\"y", "x\"y"},
      {"KEY \"\"", ""},
      {"KEY \"back\\\\slash\"", "back\\slash"},
      {"KEY 1\r", "1"},
  };
  for (const auto& [line, value] : good) {
    JParameterManager parms;
    std::istringstream in(line);
    parms.ReadConfig(in, "text");
    std::string read;
    parms.GetParameter("KEY", read);
    EXPECT_EQ(read, value) << line;
  }
  for (const char* line : {"KEY", "KEY # no value", "KEY \"open", "KEY \"a\" b"}) {
    JParameterManager parms;
    std::istringstream in(std::string("# first\n") + line);
    EXPECT_NE(ErrorOf([&] { parms.ReadConfig(in, "text"); }).find("text:2"), std::string::npos)
        << line;
  }
}

TEST(JParameterManager, WrittenConfigurationReadsBack) {
  JParameterManager parms;
  double x = 0.125;
  std::string label = "a b";
  std::string empty;
  std::string odd = " #1 ";
  std::string quotes = "\"x\"y#z\\";
  parms.SetDefaultParameter("QUOTES", quotes, "two lines\nof description");
  parms.SetDefaultParameter("X", x, "a number");
  parms.SetDefaultParameter("LABEL", label);
  parms.SetDefaultParameter("EMPTY", empty);
  parms.SetDefaultParameter("ODD", odd);
  parms.WriteConfigFile("test_written.config");
  JParameterManager again;
  again.ReadConfigFile("test_written.config");
  std::remove("test_written.config");
  double x_back = 0;
  std::string label_back;
  again.GetParameter("X", x_back);
  again.GetParameter("LABEL", label_back);
  EXPECT_EQ(x_back, 0.125);
  EXPECT_EQ(label_back, "a b");
  std::string empty_back = "x";
  std::string odd_back;
  again.GetParameter("EMPTY", empty_back);
  again.GetParameter("ODD", odd_back);
  EXPECT_EQ(empty_back, "");
  EXPECT_EQ(odd_back, " #1 ");
  std::string quotes_back;
  again.GetParameter("QUOTES", quotes_back);
  EXPECT_EQ(quotes_back, quotes);
}

TEST(JParameterManager, ConcurrentRegistrationsAgreeOnOneValue) {
  JParameterManager parms;
  std::vector<std::thread> threads;
  std::vector<int> seen(8, -1);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&parms, &seen, t] {
      for (int k = 0; k < 200; ++k) {
        int value = t;
        parms.SetDefaultParameter("SHARED:" + std::to_string(k % 10), value);
        if (k == 199) seen[t] = value;
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (int value : seen)
    EXPECT_EQ(value, seen[0]);
  EXPECT_EQ(parms.GetParameters("SHARED:").size(), 10u);
}

}  // namespace
