// An output file takes its target's place only when its run has results; links keep pointing
// where they did, and what is no regular file (a device, a pipe) is written in place, never
// replaced.
#include "MotaTestKit.h"

#include <MOTA/JOutputFile.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("output-file-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  /// Writes `text` where `output` writes, closes it and finishes it: whether it was kept.
  static bool Write(mota::JOutputFile& output, const std::string& text) {
    std::ofstream(output.Path(), std::ios::binary) << text;
    return output.Finish();
  }
  /// Only the files named are in the folder: no temporary is left.
  void ExpectOnly(std::initializer_list<const char*> names) const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      ++count;
      EXPECT_NE(std::find_if(names.begin(), names.end(),
                             [&](const char* name) { return entry.path().filename() == name; }),
                names.end())
          << entry.path();
    }
    EXPECT_EQ(count, names.size());
  }

  fs::path folder_;
};

TEST_F(OutputFile, ReplacesTheTargetOnlyWhenFinishedWithResults) {
  const fs::path target = folder_ / "out.root";
  std::ofstream(target) << "earlier";
  {
    mota::JOutputFile output(target.string());
    EXPECT_NE(output.Path(), target.string());
    std::ofstream(output.Path()) << "abandoned";
  }  // never finished
  EXPECT_EQ(Bytes(target), "earlier");
  {
    mota::JOutputFile output(target.string());
    std::ofstream(output.Path()) << "failed";
    output.Discard();
  }
  EXPECT_EQ(Bytes(target), "earlier");
  {
    auto app = motatest::MakeApplication({});
    app->SetExitCode(1);  // a run that failed
    mota::JOutputFile output(target.string());
    EXPECT_FALSE(Write(output, "from a failed run"));
  }
  EXPECT_EQ(Bytes(target), "earlier");
  mota::JOutputFile output(target.string());
  EXPECT_TRUE(Write(output, "new"));
  EXPECT_EQ(Bytes(target), "new");
  ExpectOnly({"out.root"});
}

TEST_F(OutputFile, ALinkKeepsPointingAtTheNewFile) {
  std::ofstream(folder_ / "real.root") << "earlier";
  fs::create_symlink("real.root", folder_ / "link.root");
  mota::JOutputFile output((folder_ / "link.root").string());
  EXPECT_TRUE(Write(output, "new"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.root"));
  EXPECT_EQ(Bytes(folder_ / "real.root"), "new");
  ExpectOnly({"real.root", "link.root"});
}

TEST_F(OutputFile, WhatIsNoRegularFileIsWrittenInPlace) {
  const fs::path pipe = folder_ / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  mota::JOutputFile output(pipe.string());
  EXPECT_EQ(output.Path(), pipe.string());
  EXPECT_TRUE(output.Finish());
  EXPECT_TRUE(fs::is_fifo(pipe));
  ExpectOnly({"pipe"});
}

}  // namespace
