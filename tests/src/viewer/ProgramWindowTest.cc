// The program's window as a new user meets it: the shipped cards and vis.mac in a folder of
// their own, `vexmoor -v` on a virtual X server, a real click on the solenoid's yoke, a
// section, a picture and a PostScript file; and without a display, a clear refusal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "XClick.hh"
#include "XvfbDisplay.hh"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A folder holding the shipped control.in and vis.mac, removed afterwards.
class RunFolder {
 public:
  RunFolder() {
    char pattern[] = "/tmp/vexmoor-window-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
    for (const char* file : {"control.in", "vis.mac"}) {
      std::ofstream(path_ + "/" + file)
          << ReadFile(std::string(VEXMOOR_SOURCE_DIR "/examples/simulation/") + file);
    }
  }
  ~RunFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string log() const { return ReadFile(path_ + "/run.log"); }

 private:
  std::string path_;
};

/// Waits until the program's log holds `text`; false after `seconds`.
bool WaitForLog(const RunFolder& folder, const std::string& text, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (folder.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

/// A file's size in bytes; 0 when there is none.
std::size_t FileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? std::size_t(info.st_size) : 0;
}

TEST(ProgramWindow, AClickOnTheYokeReportsItAndASectionIsExported) {
  viewertest::XvfbDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed: no display to draw on";
  RunFolder folder;
  const std::string input = folder.path() + "/commands";
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  const pid_t program = ::fork();
  if (program == 0) {
    const std::string command = "cd '" + folder.path() +
                                "' && exec " VEXMOOR_SIMULATION_PROGRAM
                                " -v < commands > run.log 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int commands = ::open(input.c_str(), O_WRONLY);
  ASSERT_GE(commands, 0);
  const auto send = [commands](const std::string& line) {
    const std::string text = line + "\n";
    return ::write(commands, text.data(), text.size()) == ssize_t(text.size());
  };

  // vis.mac draws the detector and ten events of the particle gun, by software rendering: well
  // under a minute alone, longer on a busy machine.
  ASSERT_TRUE(WaitForLog(folder, "10 events have been kept", 300.)) << folder.log();
  // The upper edge of the solenoid in the shipped view: its iron yoke, in the parallel layer.
  ASSERT_TRUE(viewertest::ClickAt(display.name(), 300, 250));
  ASSERT_TRUE(WaitForLog(folder, "   layer 1 material: Iron", 30.)) << folder.log();
  const std::string log = folder.log();
  EXPECT_NE(log.find("found in IYOK copy 1 of IYOK with"), std::string::npos) << log;
  EXPECT_NE(log.find("   complete path: /Parallel World 1:0/HALL:1/LASS:1/IYOK:1"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("   magnetic field (Tesla): "), std::string::npos) << log;

  ASSERT_TRUE(send("/vis/ogl/export whole.png"));
  ASSERT_TRUE(send("/vis/viewer/set/sectionPlane on 0 0 0 m 1 0 0"));
  ASSERT_TRUE(send("/vis/ogl/export section.png"));
  ASSERT_TRUE(send("/vis/ogl/export section.ps"));
  ASSERT_TRUE(send("exit"));
  ::close(commands);
  int status = -1;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.log();

  // Both pictures hold the detector (a blank window compresses to well under a kilobyte), and
  // the section differs from the whole; the PostScript holds its triangles.
  const std::size_t whole = FileSize(folder.path() + "/whole_0.png");
  const std::size_t section = FileSize(folder.path() + "/section_0.png");
  EXPECT_GT(whole, 10000u) << folder.log();
  EXPECT_GT(section, 10000u) << folder.log();
  EXPECT_NE(ReadFile(folder.path() + "/whole_0.png"), ReadFile(folder.path() + "/section_0.png"));
  const std::string ps = ReadFile(folder.path() + "/section_0.ps");
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
  std::size_t triangles = 0;
  for (std::size_t at = ps.find(" T\n"); at != std::string::npos; at = ps.find(" T\n", at + 1))
    ++triangles;
  EXPECT_GT(triangles, 1000u);
}

TEST(ProgramWindow, WithoutADisplayTheWindowIsRefusedAndBatchRunsNeedNone) {
  RunFolder folder;
  std::ofstream(folder.path() + "/empty.mac") << "# nothing\n";
  const auto run = [&folder](const std::string& arguments) {
    const std::string command = "cd '" + folder.path() + "' && env -u DISPLAY " +
                                VEXMOOR_SIMULATION_PROGRAM " " + arguments +
                                " < /dev/null > run.log 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_NE(run("-v"), 0);
  const std::string log = folder.log();
  EXPECT_NE(log.find("cannot open a window: DISPLAY is not set"), std::string::npos) << log;
  EXPECT_NE(log.find("vexmoor - -v asks for a graphics window, but none could be opened"),
            std::string::npos)
      << log;
  EXPECT_EQ(run("empty.mac"), 0) << folder.log();
}

}  // namespace
