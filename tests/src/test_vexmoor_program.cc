// The program as a user runs it: its exit statuses, tracks in the three kinds of field, event
// files across threads and the whole detector.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "SimTesting.hh"
#include "ZohmTesting.hh"

namespace {

struct Result {
  int status = -1000;
  std::string output;  // standard output and error together
};

/// Runs the program in `folder` with the arguments; the description, when not empty, is
/// handed over through MOTA_GEOMETRY_URL.
Result RunProgram(const simtest::ScratchFolder& folder, const std::string& arguments,
                  const std::string& description) {
  std::string command = "cd '" + folder.path() + "' && MOTA_CALIB_URL=file://" VEXMOOR_CALIB_DIR;
  if (!description.empty()) command += " MOTA_GEOMETRY_URL=xmlfile://" + description;
  command += " " VEXMOOR_SIMULATION_PROGRAM " " + arguments + " > run.log 2>&1";
  Result result;
  const int raw = std::system(command.c_str());
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.output = simtest::ReadFile(folder.path() + "/run.log");
  return result;
}

/// A world box of side 10 m whose content, a box of side 8 m cut into 40 slabs along x,
/// carries the region; a track crossing the slabs leaves a step point at every boundary.
std::string FieldWorld(const std::string& region) {
  return simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="1000 1000 1000" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="MAGN" X_Y_Z="0 0 0" region="Field"/>
  </composition>
  <box name="MAGN" X_Y_Z="800 800 800" material="Air"/>
  <composition name="Magnet" envelope="MAGN">
    <mposX volume="Slab" ncopy="40" X0="-390" dX="20" divide="true"/>
  </composition>
  <composition name="Slab"><posXYZ volume="DOT" X_Y_Z="0 0 390"/></composition>
  <box name="DOT" X_Y_Z="1 1 1" material="Air"/>
</section>)",
                              "<region name=\"Field\">\n" + region + "</region>\n");
}

/// A length printed by the stepping printout ("12.345 cm") in mm.
double Millimetres(double value, const std::string& unit) {
  static const std::map<std::string, double> kUnits = {
      {"fm", 1e-12}, {"nm", 1e-6}, {"um", 1e-3}, {"mm", 1}, {"cm", 10}, {"m", 1000}, {"km", 1e6}};
  const auto factor = kUnits.find(unit);
  return factor != kUnits.end() ? value * factor->second : std::nan("");
}

/// The (x, y) of every step line of the printout.
std::vector<std::pair<double, double>> StepPoints(const std::string& output) {
  const std::regex line(R"(^\s*\d+\s+(-?[0-9.e+-]+) (\w+)\s+(-?[0-9.e+-]+) (\w+)\s+)");
  std::vector<std::pair<double, double>> points;
  std::istringstream lines(output);
  std::string text;
  std::smatch m;
  while (std::getline(lines, text)) {
    if (std::regex_search(text, m, line)) {
      const double x = Millimetres(std::stod(m[1]), m[2]);
      const double y = Millimetres(std::stod(m[3]), m[4]);
      if (std::isfinite(x) && std::isfinite(y)) points.emplace_back(x, y);
    }
  }
  return points;
}

/// Radius of the circle through the origin tangent to x there, from every step point:
/// x^2 + (y - yc)^2 = yc^2 gives yc = (x^2 + y^2) / 2y; mean over the points well off the axis.
double HelixRadius(const std::vector<std::pair<double, double>>& points) {
  double sum = 0;
  int n = 0;
  for (const auto& [x, y] : points) {
    if (std::abs(y) < 100) continue;
    sum += std::abs((x * x + y * y) / (2 * y));
    ++n;
  }
  return n > 0 ? sum / n : 0;
}

TEST(VexmoorProgram, ExitStatuses) {
  simtest::ScratchFolder folder;
  const std::string world = folder.Write("world.xml", FieldWorld("<noBfield/>\n"));
  folder.Write("run.mac", "/run/beamOn 2\n");
  EXPECT_EQ(RunProgram(folder, "run.mac", world).status, 3);  // no control.in
  folder.Write("control.in", "c nothing but comments\n");
  EXPECT_EQ(RunProgram(folder, "run.mac", world).status, 3);

  folder.Write("control.in", "KINE 1000 1\n");
  const Result ok = RunProgram(folder, "run.mac", world);
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(ok.output.find("Warning - no run number specified in control.in, default value of "
                           "9000 assumed."),
            std::string::npos);
  EXPECT_NE(ok.output.find(">>> Event 1"), std::string::npos);

  const Result usage = RunProgram(folder, "-x run.mac", world);
  EXPECT_EQ(usage.status, 9);
  EXPECT_NE(usage.output.find("Usage: vexmoor [options] [<batch.mac>]"), std::string::npos);
  EXPECT_EQ(RunProgram(folder, "-t", world).status, 9);

  const Result missing = RunProgram(folder, "missing.mac", world);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(
      missing.output.find("Can not open a macro file <missing.mac>: No such file or directory"),
      std::string::npos)
      << missing.output;
  folder.Write("bad.mac", "/run/beamOn 1\n/no/such/command\n");
  EXPECT_NE(RunProgram(folder, "bad.mac", world).status, 0);

  const std::string broken = folder.Write("broken.xml", simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="100 100 100" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="BODY" X_Y_Z="0 0 0"/>
  </composition>
  <eltu name="BODY" Rxy_Z="10 5 10" material="Air"/>
  <composition name="Body" envelope="BODY">
    <mposZ volume="Sl" ncopy="2" Z0="-2.5" dZ="5" divide="true"/>
  </composition>
  <composition name="Sl"><posXYZ volume="DOT" X_Y_Z="0 0 0"/></composition>
  <box name="DOT" X_Y_Z="1 1 1" material="Air"/>
</section>)"));
  EXPECT_EQ(RunProgram(folder, "run.mac", broken).status, 1);
  EXPECT_EQ(RunProgram(folder, "run.mac", folder.path() + "/nonexistent.xml").status, 1);
  // A computed field of a function that no map answers would be no field at all.
  const std::string misspelt =
      folder.Write("misspelt.xml",
                   FieldWorld("<computedBfield maxBfield=\"20\" function=\"gufld_db(r, B)\"/>\n"));
  const Result unknown = RunProgram(folder, "run.mac", misspelt);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("NerisG4Builder error: computedBfield in region Field names "
                                "unknown function gufld_db(r, B)."),
            std::string::npos)
      << unknown.output;

  folder.Write("control.in", "BEAM 12 12\n");
  EXPECT_EQ(RunProgram(folder, "run.mac", world).status, 255);
  folder.Write("control.in", "RUNNO 1\n");
  const Result noSource = RunProgram(folder, "run.mac", world);
  EXPECT_EQ(noSource.status, 255);
  EXPECT_NE(noSource.output.find("No event source selected, cannot continue!"), std::string::npos);
}

/// A run that would hang, or quietly run on something else than what was meant, ends at once
/// with a message naming the card or option, and a status that is not 0; one and four threads.
TEST(VexmoorProgram, RefusesCardsAndOptionsThatNoRunCanUse) {
  struct Case {
    const char* cards;
    const char* arguments;
    const char* cause;
  };
  const Case cases[] = {
      {"KINE 108 nan 90 0\n", "run.mac", "card KINE 108 nan 90 0: value 2 is not a finite number"},
      {"KINE 8 1e300\n", "run.mac", "card KINE 8 1e300: the momentum 1e+300 GeV/c is beyond"},
      {"KINE 8 -1\n", "run.mac", "card KINE 8 -1: the momentum (value 2) must not be negative"},
      {"RUNNO nan\nKINE 1000 1\n", "run.mac", "card RUNNO nan: the run must be a whole number"},
      {"KINE 1000 1\nSCAP 0 inf 65\n", "run.mac", "card SCAP 0 inf 65: value 2 is not"},
      {"KINE 1000 1\n", "-tfour run.mac", "the value four of option -t is not a whole number"},
      {"KINE 1000 1\n", "run.mac other.mac",
       "one macro is run, but run.mac is followed by "
       "other.mac"},
  };
  simtest::ScratchFolder folder;
  const std::string world = folder.Write("world.xml", FieldWorld("<noBfield/>\n"));
  folder.Write("run.mac", "/run/beamOn 2\n");
  for (const Case& c : cases) {
    folder.Write("control.in", c.cards);
    for (const char* threads : {"", "-t4 "}) {
      const Result result = RunProgram(folder, threads + std::string(c.arguments), world);
      EXPECT_NE(result.status, 0) << c.cards << result.output;
      EXPECT_NE(result.output.find(c.cause), std::string::npos) << c.cause << "\n" << result.output;
    }
  }

  // A card that nothing reads is named with the one meant; the run then says what it lacks.
  folder.Write("control.in", "KINEE 1000 1\n");
  const Result typo = RunProgram(folder, "run.mac", world);
  EXPECT_NE(typo.output.find("Warning - card KINEE in control.in is read by nothing and changes "
                             "nothing; did you mean KINE?"),
            std::string::npos)
      << typo.output;
  EXPECT_NE(typo.status, 0);

  // One entity of 50 kB referenced 50,000 times in one attribute would expand to 2.5 GB.
  folder.Write("control.in", "KINE 1000 1\n");
  std::string text = simtest::ReadFile(world);
  std::string references;
  for (int i = 0; i < 50000; ++i)
    references += "&big;";
  text.replace(text.find("<NERIS>"), 7,
               "<!DOCTYPE NERIS [<!ENTITY big \"" + std::string(50000, 'x') +
                   "\">]>\n"
                   "<NERIS>\n<section name=\"" +
                   references + "\"/>");
  const std::string bomb = folder.Write("bomb.xml", text);
  const Result expanded = RunProgram(folder, "run.mac", bomb);
  EXPECT_NE(expanded.status, 0);
  EXPECT_NE(expanded.output.find("bomb.xml: reading it takes more than"), std::string::npos)
      << expanded.output.substr(0, 2000);
}

TEST(VexmoorProgram, ChargedGeantinoHelixInUniformMappedAndComputedFields) {
  simtest::ScratchFolder folder;
  // A field map of a uniform 20 kG on a coarse grid over the magnet.
  std::string map;
  for (int i = 0; i < 27; ++i)
    map += "0 0 20\n";
  const std::string mapFile = folder.Write("uniform.map", map);
  struct Case {
    const char* name;
    std::string region;
    const char* cards;
    double radius;  // mm: p / (0.299792458 B) for 1 GeV/c
  };
  const Case cases[] = {
      {"uniform", "<uniformBfield Bx_By_Bz=\"0 0 20\"/>\n", "", 1000 / (0.299792458 * 2)},
      {"mapped",
       "<mappedBfield maxBfield=\"20\" map=\"file://" + mapFile +
           "\" encoding=\"utf-8\">\n<grid type=\"cartesian\">\n"
           "<samples n=\"3\" axis=\"x\" bounds=\"-400 400\"/>\n"
           "<samples n=\"3\" axis=\"y\" bounds=\"-400 400\"/>\n"
           "<samples n=\"3\" axis=\"z\" bounds=\"-400 400\"/>\n</grid>\n</mappedBfield>\n",
       "", 1000 / (0.299792458 * 2)},
      {"computed", "<computedBfield maxBfield=\"20\" function=\"gufld_db(r,B)\"/>\n",
       "BFIELDTYPE Const\n", 1000 / (0.299792458 * 1.9)},
  };
  folder.Write("helix.mac", "/tracking/verbose 1\n/run/beamOn 1\n");
  for (const Case& c : cases) {
    const std::string world = folder.Write(std::string(c.name) + ".xml", FieldWorld(c.region));
    folder.Write("control.in",
                 std::string("RUNNO 30000\nKINE 1001 1.0 90 0\nSCAP 0 0 0\n") + c.cards);
    const Result r = RunProgram(folder, "helix.mac", world);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output.substr(0, 4000);
    const auto points = StepPoints(r.output);
    ASSERT_GT(points.size(), 20u) << c.name;
    EXPECT_NEAR(HelixRadius(points), c.radius, 0.001 * c.radius) << c.name;
  }
}

TEST(VexmoorProgram, EventFileRecordsArriveOnceAcrossFourThreads) {
  simtest::ScratchFolder folder;
  const std::string world = folder.Write("world.xml", FieldWorld("<noBfield/>\n"));
  std::vector<std::vector<simtest::WrittenVertex>> events;
  const int n = 60;
  for (int i = 1; i <= n; ++i) {
    events.push_back({{i, 0, 0, 65, 0, {{1, 22, 0, 0, 1, 1}}}});
  }
  simtest::WriteEventFile(folder.path() + "/events.zohm", events);
  folder.Write("control.in", "RUNNO 30000\nINFILE events.zohm\n");
  folder.Write("run.mac", "/run/beamOn 60\n");
  const Result r = RunProgram(folder, "-t4 run.mac", world);
  ASSERT_EQ(r.status, 0) << r.output.substr(0, 4000);
  for (int i = 1; i <= n; ++i) {
    const std::string line = ">>> Event " + std::to_string(i) + "\n";
    std::size_t count = 0;
    for (std::size_t at = r.output.find(line); at != std::string::npos;
         at = r.output.find(line, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << "event " << i;
  }
}

// A good run of the shipped gun and of beam photons: no error of any kind in the log, the beam's
// set-up printed once with the card's collimator, and a summary that ends each run. --help is
// no error either.
TEST(VexmoorProgram, AGoodRunLogsNoErrorAndEndsWithItsSummary) {
  const std::string detector = std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml";
  simtest::ScratchFolder folder;
  folder.Write("control.in", simtest::ReadFile(std::string(VEXMOOR_SOURCE_DIR) +
                                               "/examples/simulation/control.in"));
  folder.Write("gun.mac", "/run/beamOn 20\n");
  const Result gun = RunProgram(folder, "-t2 gun.mac", detector);
  ASSERT_EQ(gun.status, 0) << gun.output;
  folder.Write("control.in", "RUNNO 30000\nBEAM 12 9 0.12 76 0.005\n");
  folder.Write("beam.mac", "/run/beamOn 5\n");
  const Result beam = RunProgram(folder, "beam.mac", detector);
  ASSERT_EQ(beam.status, 0) << beam.output;

  for (const Result* log : {&gun, &beam}) {
    for (const char* spurious : {"ERROR", "Unable to open event source", "NO VALID EVENT SOURCES",
                                 "was defined in terms of", "bremsstralung"}) {
      EXPECT_EQ(log->output.find(spurious), std::string::npos) << spurious << "\n" << log->output;
    }
  }
  EXPECT_NE(gun.output.find("### Run 0 end: 20 events in "), std::string::npos) << gun.output;
  EXPECT_NE(gun.output.find("events/s); tracks abandoned: 0 stuck, "), std::string::npos);
  EXPECT_NE(beam.output.find("### Run 0 end: 5 events in "), std::string::npos) << beam.output;
  EXPECT_NE(beam.output.find("Initialization for coherent bremsstrahlung calculation"),
            std::string::npos);
  const std::regex collimator(R"(collimator diameter: ([0-9.]+) cm)");
  std::vector<std::string> diameters;
  for (std::sregex_iterator m(beam.output.begin(), beam.output.end(), collimator), end; m != end;
       ++m)
    diameters.push_back((*m)[1]);
  EXPECT_EQ(diameters, std::vector<std::string>{"0.5"});

  const Result help = RunProgram(folder, "--help", detector);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: vexmoor [options] [<batch.mac>]"), std::string::npos);
}

/// An event file cut in the middle of a record is damage, not an end: the run stops there and
/// says so, on one thread and on four, where a whole file ends its events cleanly.
TEST(VexmoorProgram, AnEventFileCutInARecordEndsTheRun) {
  simtest::ScratchFolder folder;
  const std::string world = folder.Write("world.xml", FieldWorld("<noBfield/>\n"));
  std::vector<std::vector<simtest::WrittenVertex>> events;
  for (int i = 1; i <= 20; ++i)
    events.push_back({{i, 0, 0, 65, 0, {{1, 22, 0, 0, 1, 1}}}});
  simtest::WriteEventFile(folder.path() + "/whole.zohm", events);
  const std::string bytes = simtest::ReadFile(folder.path() + "/whole.zohm");
  folder.Write("cut.zohm", bytes.substr(0, bytes.size() - 7));  // into the last record
  folder.Write("run.mac", "/run/beamOn 20\n");
  for (const char* threads : {"", "-t4 "}) {
    folder.Write("control.in", "RUNNO 30000\nINFILE whole.zohm\n");
    const Result whole = RunProgram(folder, threads + std::string("run.mac"), world);
    EXPECT_EQ(whole.status, 0) << whole.output.substr(0, 4000);
    folder.Write("control.in", "RUNNO 30000\nINFILE cut.zohm\n");
    const Result cut = RunProgram(folder, threads + std::string("run.mac"), world);
    EXPECT_NE(cut.status, 0) << cut.output.substr(0, 4000);
    EXPECT_NE(cut.output.find("Error in GeneratePrimariesZOHM - the event file cannot be read "
                              "after its record "),
              std::string::npos)
        << cut.output.substr(0, 4000);
  }
}

TEST(VexmoorProgram, RandomGeantinosAllLeaveTheWholeDetector) {
  simtest::ScratchFolder folder;
  folder.Write("control.in", "RUNNO 30000\nKINE 1000 1 90 0 0 3.14159265 6.28318531\n");
  folder.Write("run.mac", "/run/beamOn 10000\n");
  const Result r = RunProgram(folder, "-t4 run.mac",
                              std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
  ASSERT_EQ(r.status, 0) << r.output.substr(0, 4000);
  EXPECT_NE(r.output.find(">>> Event 10000"), std::string::npos);
  EXPECT_EQ(r.output.find("Transport0104"), std::string::npos) << "a track was stuck";
  EXPECT_EQ(r.output.find("Transport0103"), std::string::npos) << "a track looped";
}

// Charged pions in the solenoid's field cross the straws at grazing angles and the cells of the
// barrel calorimeter in both senses of azimuth, and, sent every way, the beam pipes' flanges:
// none may stick on a boundary.
TEST(VexmoorProgram, GunPionsAllLeaveTheWholeDetector) {
  const char* const kGuns[] = {
      "108 1.0 60 0 0 0 6.28318531",           // pi+ at 60 degrees, all azimuths
      "109 1.0 60 0 0 0 6.28318531",           // pi- likewise
      "109 1.0 90 0 0 3.14159265 6.28318531",  // pi- every way
  };
  for (const std::string kine : kGuns) {
    simtest::ScratchFolder folder;
    folder.Write("control.in", "RUNNO 30000\nKINE " + kine + "\n");
    folder.Write("run.mac", "/run/beamOn 10000\n");
    const Result r = RunProgram(folder, "-t3 run.mac",
                                std::string(VEXMOOR_SOURCE_DIR) + "/data/detector/main.xml");
    ASSERT_EQ(r.status, 0) << r.output.substr(0, 4000);
    EXPECT_NE(r.output.find(">>> Event 10000"), std::string::npos) << kine;
    EXPECT_EQ(r.output.find("Transport0104"), std::string::npos) << kine << ": a track was stuck";
    EXPECT_EQ(r.output.find("GeomNav1002"), std::string::npos) << kine << ": a track was pushed";
  }
}

}  // namespace
