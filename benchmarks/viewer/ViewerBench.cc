// viewer.first_frame_s: wall time from the viewer's empty window to the first frame of the
//   whole detector (both worlds, surfaces, the view of vis.mac) shown, on a virtual X server
//   with software OpenGL: the program with the drawing commands, less the program that only
//   opens the window (best of three each).
// viewer.section_frame_s: the frame of the same view cut open by a section plane through the
//   beam, after the first frame.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "XvfbDisplay.hh"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kOpen = "/vis/open OGL 900x700\n";
const char* const kFirstFrame =
    "/vis/viewer/set/autoRefresh false\n"
    "/vis/drawVolume worlds\n"
    "/vis/viewer/set/culling density true 0.01 g/cm3\n"
    "/vis/viewer/set/style surface\n"
    "/vis/viewer/set/viewpointThetaPhi 70 160 deg\n"
    "/vis/viewer/set/targetPoint 0 0 3.5 m\n"
    "/vis/viewer/zoomTo 8\n"
    "/vis/viewer/refresh\n";
const char* const kSection = "/vis/viewer/set/sectionPlane on 0 0 0 m 1 0 0\n/vis/viewer/refresh\n";

/// Wall time of `vexmoor -v` on a macro, seconds; negative when it fails.
double RunProgram(const std::string& folder, const std::string& macro) {
  const std::string command =
      "cd '" + folder + "' && " VEXMOOR_SIMULATION_PROGRAM " -v " + macro + " > /dev/null 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return status == 0 ? elapsed : -1;
}

double BestOf(int n, const std::string& folder, const std::string& macro) {
  double best = 1e30;
  for (int i = 0; i < n; ++i) {
    const double t = RunProgram(folder, macro);
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main() {
  viewertest::XvfbDisplay display;
  if (!display.available()) {
    std::fprintf(stderr, "viewer benchmarks: Xvfb is not installed\n");
    return 0;
  }
  const bench_support::ScratchFolder scratch("vexmoor-viewer-bench");
  if (!scratch) return 1;
  const std::string folder = scratch.path().string();
  std::ofstream(folder + "/control.in") << "RUNNO 30000\n";
  std::ofstream(folder + "/open.mac") << kOpen;
  std::ofstream(folder + "/frame.mac") << kOpen << kFirstFrame;
  std::ofstream(folder + "/section.mac") << kOpen << kFirstFrame << kSection;
  const double open = BestOf(3, folder, "open.mac");
  const double frame = BestOf(3, folder, "frame.mac");
  const double section = BestOf(3, folder, "section.mac");
  if (open > 0 && frame > 0) std::printf("viewer.first_frame_s\t%.2f\n", frame - open);
  if (frame > 0 && section > 0) std::printf("viewer.section_frame_s\t%.2f\n", section - frame);
  return 0;
}
