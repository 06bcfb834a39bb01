// The stored OpenGL viewer on a virtual X server: picking with a real click, the report of the
// picked point, sections and cutaways, display-list sharing and its limit, and export.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <zlib.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "G4Box.hh"
#include "G4FieldManager.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4OpenGLStoredSceneHandler.hh"
#include "G4OpenGLStoredX.hh"
#include "G4OpenGLStoredXViewer.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeModel.hh"
#include "G4Scene.hh"
#include "G4SystemOfUnits.hh"
#include "G4TransportationManager.hh"
#include "G4UImanager.hh"
#include "G4UniformMagField.hh"
#include "G4VisExecutive.hh"
#include "G4ios.hh"
#include "XClick.hh"
#include "XvfbDisplay.hh"

namespace {

constexpr int kWindow = 400;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The RGB rows of an 8-bit PNG written by the viewer, top row first.
std::vector<unsigned char> PngPixels(const std::string& path, unsigned& width, unsigned& height) {
  const std::string png = ReadFile(path);
  std::string packed;
  width = height = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&png](std::size_t i) { return static_cast<unsigned char>(png[i]); };
    const unsigned length =
        (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      width = (byte(at + 8) << 24) | (byte(at + 9) << 16) | (byte(at + 10) << 8) | byte(at + 11);
      height = (byte(at + 12) << 24) | (byte(at + 13) << 16) | (byte(at + 14) << 8) | byte(at + 15);
    }
    if (type == "IDAT") packed += png.substr(at + 8, length);
    at += 12 + length;
  }
  std::vector<unsigned char> raw(std::size_t(height) * (3 * width + 1));
  uLongf size = uLongf(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 uLong(packed.size())) != Z_OK) {
    return {};
  }
  std::vector<unsigned char> rgb;
  for (unsigned row = 0; row < height; ++row) {
    const unsigned char* line = raw.data() + std::size_t(row) * (3 * width + 1) + 1;
    rgb.insert(rgb.end(), line, line + 3 * width);
  }
  return rgb;
}

/// The share of a picture's pixels that are not background black.
double LitFraction(const std::vector<unsigned char>& rgb) {
  std::size_t lit = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 30) ++lit;
  }
  return rgb.empty() ? 0. : double(lit) / double(rgb.size() / 3);
}

/// While it lives, files cannot grow beyond a few bytes: a write fails as on a full disk.
class TinyFileLimit {
 public:
  TinyFileLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~TinyFileLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_;
  void (*previous_)(int);
};

/// The layer's output of a block of code.
class CapturedOutput {
 public:
  CapturedOutput() { G4iosSetDestination(&out_, &err_); }
  ~CapturedOutput() { G4iosSetDestination(nullptr, nullptr); }
  std::string out() {
    G4cout.flush();
    return out_.str();
  }
  std::string err() {
    G4cerr.flush();
    return err_.str();
  }

 private:
  std::ostringstream out_, err_;
};

/// A world of air under 1 T along z, holding a lead block at the origin (60 x 40 x 20 cm) and a
/// second placement of it 60 cm along +x, seen along -z in a 400 x 400 window.
class Viewer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = new viewertest::XvfbDisplay;
    if (!display->available()) return;
    auto* air = new G4Material("viewerAir", 7, 14 * g / mole, 1.2 * mg / cm3);
    auto* lead = new G4Material("viewerLead", 82, 207.2 * g / mole, 11.35 * g / cm3);
    auto* worldLogical = new G4LogicalVolume(new G4Box("World", 1 * m, 1 * m, 1 * m), air, "World");
    worldLogical->SetVisAttributes(G4VisAttributes(false));
    auto* world =
        new G4PVPlacement(nullptr, G4ThreeVector(), worldLogical, "World", nullptr, false, 0);
    worldLogical->SetFieldManager(
        new G4FieldManager(new G4UniformMagField(G4ThreeVector(0, 0, 1 * tesla))), true);
    blockLogical =
        new G4LogicalVolume(new G4Box("Block", 30 * cm, 20 * cm, 10 * cm), lead, "Block");
    blockLogical->SetVisAttributes(G4VisAttributes(G4Colour(1, 0, 0)));
    new G4PVPlacement(nullptr, G4ThreeVector(), blockLogical, "Block", worldLogical, false, 0);
    new G4PVPlacement(nullptr, G4ThreeVector(60 * cm, 0, 0), blockLogical, "Twin", worldLogical,
                      false, 0);
    G4TransportationManager::GetTransportationManager()->SetWorldForTracking(world);

    vis = new G4VisExecutive("quiet");
    vis->Initialize();
    Apply({"/vis/open OGL 400x400", "/vis/drawVolume", "/vis/viewer/set/style surface",
           "/vis/viewer/set/picking true"});
  }
  static void TearDownTestSuite() {
    delete vis;
    vis = nullptr;
    delete display;
  }
  void SetUp() override {
    if (!display->available()) GTEST_SKIP() << "Xvfb is not installed: no display to draw on";
    ASSERT_NE(vis->GetCurrentViewer(), nullptr);
    Apply({"/vis/viewer/set/sectionPlane off", "/vis/viewer/clearCutawayPlanes",
           "/vis/viewer/set/viewpointVector 0 0 1", "/vis/viewer/set/upVector 0 1 0",
           "/vis/viewer/zoomTo 1"});
  }
  static void Apply(const std::vector<std::string>& commands) {
    for (const std::string& command : commands)
      G4UImanager::GetUIpointer()->ApplyCommand(command);
  }
  static G4OpenGLStoredXViewer& viewer() {
    return *dynamic_cast<G4OpenGLStoredXViewer*>(vis->GetCurrentViewer());
  }
  /// A picture of the current view.
  std::vector<unsigned char> Picture(const std::string& stem) {
    const std::string name = folder + "/" + stem;
    viewer().exportImage(name + ".png");
    unsigned width, height;
    std::vector<unsigned char> rgb = PngPixels(name + "_0.png", width, height);
    EXPECT_EQ(width, unsigned(kWindow));
    EXPECT_EQ(height, unsigned(kWindow));
    return rgb;
  }

  static viewertest::XvfbDisplay* display;
  static G4VisManager* vis;
  static G4LogicalVolume* blockLogical;
  std::string folder = [] {
    char pattern[] = "/tmp/vexmoor-viewer-test-XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
  ~Viewer() override { std::system(("rm -rf '" + folder + "'").c_str()); }
};

viewertest::XvfbDisplay* Viewer::display = nullptr;
G4VisManager* Viewer::vis = nullptr;
G4LogicalVolume* Viewer::blockLogical = nullptr;

// The scene is the two blocks, x from -30 to 90 cm, centred at x = 30 cm with a radius of
// 64 cm: the 400-pixel window spans 128 cm, the first block covering pixels 12 to 200.
TEST_F(Viewer, AClickOnTheBlockPrintsItsPathMaterialAndField) {
  viewer().RefreshView();
  CapturedOutput output;
  // The window stands at the root's origin: no window manager moves it.
  ASSERT_TRUE(viewertest::ClickAt(display->name(), kWindow / 2 - 50, kWindow / 2));
  // The click reaches the window when the X server gets to it: up to 10 s on a busy machine.
  for (int i = 0; i < 500 && output.out().find("found in") == std::string::npos; ++i) {
    vis->ProcessViewerEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string report = output.out();
  EXPECT_NE(report.find("found in Block copy 0 of Block with"), std::string::npos) << report;
  EXPECT_NE(report.find("   complete path: /World:0/Block:0"), std::string::npos) << report;
  EXPECT_NE(report.find("   layer 0 material: viewerLead"), std::string::npos) << report;
  EXPECT_NE(report.find("   magnetic field (Tesla): 0,0,1"), std::string::npos) << report;
}

TEST_F(Viewer, PickingEmptySpaceReportsTooManyHits) {
  viewer().RefreshView();
  CapturedOutput output;
  EXPECT_EQ(viewer().PickAt(5, 5), "Too many hits.  Zoom in to reduce overlaps.");
}

// One block lies under the pixel: one report, for the twin placement.
TEST_F(Viewer, APickReportsTheVolumeUnderThePointOnce) {
  viewer().RefreshView();
  CapturedOutput output;
  const G4String report = viewer().PickAt(kWindow / 2 + 120, kWindow / 2);
  EXPECT_NE(report.find("complete path: /World:0/Twin:0"), std::string::npos) << report;
  EXPECT_EQ(report.find("found in"), report.rfind("found in")) << report;
}

// Seen along (1, 1, 1): the section x = 0 leaves the cut face of the first block alone (the
// twin lies apart from the plane), a tenth of what both blocks cover.
TEST_F(Viewer, ASectionCutsTheBlocksOpenAndACutawayOverridesIt) {
  Apply({"/vis/viewer/set/viewpointVector 1 1 1"});
  const double whole = LitFraction(Picture("whole"));
  Apply({"/vis/viewer/set/sectionPlane on 0 0 0 m 1 0 0"});
  const double section = LitFraction(Picture("section"));
  EXPECT_GT(whole, 0.1);
  EXPECT_GT(section, 0.02 * whole);
  EXPECT_LT(section, 0.3 * whole);
  // The cutaway removes x < 0 of both blocks; with the section still on, the cutaway alone
  // decides what is drawn.
  Apply({"/vis/viewer/addCutawayPlane 0 0 0 m 1 0 0"});
  const double cutaway = LitFraction(Picture("cutaway"));
  Apply({"/vis/viewer/set/sectionPlane off"});
  const double cutawayAlone = LitFraction(Picture("cutawayAlone"));
  EXPECT_NEAR(cutaway, cutawayAlone, 0.005);
  EXPECT_GT(cutaway, 0.6 * whole);
  EXPECT_LT(cutaway, 0.9 * whole);
}

TEST_F(Viewer, ExportsHoldTheSceneAndFailedWritesFail) {
  const std::vector<unsigned char> rgb = Picture("picture");
  EXPECT_GT(LitFraction(rgb), 0.1);
  // The window's corner is background, its centre-left the red block.
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  const std::size_t centre = (std::size_t(kWindow / 2) * kWindow + kWindow / 2 - 50) * 3;
  EXPECT_GT(rgb[centre], 100);
  EXPECT_LT(rgb[centre + 1], 30);

  CapturedOutput output;
  ASSERT_TRUE(viewer().exportImage(folder + "/vector.eps"));
  const std::string eps = ReadFile(folder + "/vector_0.eps");
  EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  EXPECT_NE(eps.find(" T\n"), std::string::npos) << "no triangle in the vector file";
  ASSERT_TRUE(viewer().exportImage(folder + "/vector.ps"));
  EXPECT_EQ(ReadFile(folder + "/vector_0.ps").rfind("%!PS-Adobe-3.0", 0), 0u);
  ASSERT_TRUE(viewer().exportImage(folder + "/vector.pdf"));
  EXPECT_EQ(ReadFile(folder + "/vector_0.pdf").rfind("%PDF", 0), 0u);

  // Writes that fail on the way, and a folder that does not exist.
  {
    TinyFileLimit fullDisk;
    EXPECT_FALSE(viewer().exportImage(folder + "/full.eps"));
    EXPECT_FALSE(viewer().exportImage(folder + "/full.png"));
    Apply({"/vis/ogl/set/printMode pixmap"});
    EXPECT_FALSE(viewer().exportImage(folder + "/full.ps"));
    Apply({"/vis/ogl/set/printMode vectored"});
  }
  EXPECT_FALSE(viewer().exportImage(folder + "/missing/picture.png"));
  EXPECT_NE(output.err().find("Error saving file... " + folder + "/missing/picture_0.png"),
            std::string::npos);
}

TEST_F(Viewer, APixelDumpIsEncapsulatedPostScriptOfTheWindow) {
  Apply({"/vis/ogl/set/printMode pixmap"});
  CapturedOutput output;
  const bool written = viewer().exportImage(folder + "/pixels.eps");
  Apply({"/vis/ogl/set/printMode vectored"});
  ASSERT_TRUE(written);
  const std::string eps = ReadFile(folder + "/pixels_0.eps");
  EXPECT_EQ(eps.rfind("%!PS-Adobe-2.0 EPSF-1.2\n%%Title: " + folder + "/pixels_0.eps\n", 0), 0u);
  EXPECT_NE(eps.find("%%BoundingBox: 0 0 400 400\n"), std::string::npos);
  EXPECT_NE(eps.find("/picstr 1200 string def\n400 400 scale\n400 400 8\n[400 0 0 400 0 0]\n"),
            std::string::npos);
  const std::size_t data = eps.find("colorimage\n") + 11;
  const std::size_t end = eps.find("grestore\nshowpage\n");
  ASSERT_NE(end, std::string::npos);
  // 400 x 400 x 3 bytes, 32 to a line of "xx " each.
  const std::string hex = eps.substr(data, end - data);
  EXPECT_EQ(hex.size(), 400u * 400u * 3u * 3u + 400u * 400u * 3u / 32u);
  EXPECT_EQ(hex.substr(0, 96).find('\n'), std::string::npos);
  EXPECT_EQ(hex[96], '\n');
}

// Pixels are read as gapless rows whatever pixel-pack state the program left, and that state
// is given back: a row length or skip left by another reader would otherwise shift the rows
// or write them past the end of the picture.
TEST_F(Viewer, APictureIsReadAsGaplessRowsWhateverPackStateItFinds) {
  const std::vector<unsigned char> plain = Picture("plain");
  const GLenum parameters[4] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                                GL_PACK_ALIGNMENT};
  const GLint left[4] = {kWindow + 7, 3, 5, 8};
  for (int i = 0; i < 4; ++i)
    glPixelStorei(parameters[i], left[i]);
  const std::vector<unsigned char> packed = Picture("packed");
  for (int i = 0; i < 4; ++i) {
    GLint value = 0;
    glGetIntegerv(parameters[i], &value);
    EXPECT_EQ(value, left[i]) << "pack parameter " << i;
    glPixelStorei(parameters[i], i == 3 ? 4 : 0);
  }
  EXPECT_GT(LitFraction(plain), 0.1);
  EXPECT_TRUE(packed == plain);
}

/// A viewer whose export names and sizes the test may set and read.
struct ExportViewer : G4OpenGLStoredXViewer {
  ExportViewer(G4OpenGLStoredSceneHandler& handler, const G4String& name)
      : G4VViewer(handler, handler.IncrementViewCount(), name),
        G4OpenGLStoredXViewer(handler, name) {}
  using G4OpenGLViewer::getRealExportHeight;
  using G4OpenGLViewer::getRealExportWidth;
  using G4OpenGLViewer::getRealPrintFilename;
  using G4OpenGLViewer::getWinWidth;
  using G4OpenGLViewer::setExportFilename;
  using G4OpenGLViewer::setExportSize;
};

// The file name is the stem, "_" and the running index unless it is switched off, and the
// format; an extension must be a format of the viewer, else nothing changes. A size of -1
// follows the window, one below -1 is 0, one above the viewport limit is the limit.
TEST_F(Viewer, ExportNamesAndSizesFollowTheirRules) {
  G4OpenGLStoredX system;
  G4OpenGLStoredSceneHandler handler(system, "exports");
  auto* own = new ExportViewer(handler, "exports");
  handler.AddViewerToList(own);
  own->Initialise();
  ASSERT_TRUE(own->IsValid());
  EXPECT_EQ(own->getRealPrintFilename(), "G4OpenGL_exports_0.pdf");

  CapturedOutput output;
  const struct {
    const char* name;
    bool inc;
    bool accepted;
    const char* file;
  } names[] = {
      {"!", true, true, "G4OpenGL_exports_0.pdf"}, {"shot", true, true, "shot_0.pdf"},
      {"shot.tiff", true, false, "shot_0.pdf"},    {"run.v2/shot", true, false, "shot_0.pdf"},
      {"final", false, true, "final.pdf"},         {"", false, true, "final.pdf"},
      {"again.eps", true, true, "again_0.eps"},
  };
  for (const auto& c : names) {
    EXPECT_EQ(own->setExportFilename(c.name, c.inc), c.accepted) << c.name;
    EXPECT_EQ(own->getRealPrintFilename(), c.file) << c.name;
  }
  EXPECT_NE(output.err().find(" Format \"tiff\" is not available for the selected viewer. "
                              "Current formats availables are : eps ps pdf svg "),
            std::string::npos)
      << output.err();

  GLint limits[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limits);
  own->setExportSize(-1, -2);
  EXPECT_EQ(own->getRealExportWidth(), G4int(own->getWinWidth()));
  EXPECT_EQ(own->getRealExportHeight(), 0);
  own->setExportSize(limits[0] + 1, 300);
  EXPECT_EQ(own->getRealExportWidth(), limits[0]);
  EXPECT_EQ(own->getRealExportHeight(), 300);
}

/// The viewer's report of its pick records.
struct PickReports : G4OpenGLStoredXViewer {
  using G4OpenGLViewer::ReportPicks;
};

// Records are reported unless near the last reported point; the first always is, even at the
// origin, where a nearness test against a starting point of (0, 0, 0) would drop it.
TEST_F(Viewer, TheFirstPickIsReportedEvenAtTheOriginAndNearOnesOnce) {
  const auto record = [](double x) {
    auto* pick = new G4OpenGLViewerPickMap;
    pick->setPickCoordinates3D(G4ThreeVector(x, 0, 0));
    return pick;
  };
  const G4String report = PickReports::ReportPicks({record(0), record(100), record(100.5)});
  std::size_t reports = 0;
  for (std::size_t at = report.find("found in"); at != std::string::npos;
       at = report.find("found in", at + 1))
    ++reports;
  EXPECT_EQ(reports, 2u) << report;
  EXPECT_EQ(report.rfind("(0,0,0) found in Block copy 0", 0), 0u) << report;
  EXPECT_EQ(PickReports::ReportPicks({}), "Too many hits.  Zoom in to reduce overlaps.");
}

/// A stored scene handler whose lists the test may read.
class InspectedHandler : public G4OpenGLStoredSceneHandler {
 public:
  using G4OpenGLStoredSceneHandler::G4OpenGLStoredSceneHandler;
  std::size_t persistentObjects() const { return fPOList.size(); }
  G4int listOf(std::size_t i) const { return fPOList[i].fDisplayListId; }
  bool holdsListFor(const G4VSolid* solid) const { return fSolidMap.count(solid) > 0; }
};

// Both placements share the block's list; once the list limit is passed the handler draws
// straight away, and no list that was never made is kept for the solid.
TEST_F(Viewer, PlacementsShareAListAndAnExhaustedStoreKeepsNoStaleList) {
  G4OpenGLStoredX system;
  InspectedHandler handler(system, "inspected");
  auto* own = new G4OpenGLStoredXViewer(handler, "inspected-viewer");
  handler.AddViewerToList(own);
  handler.SetCurrentViewer(own);
  own->Initialise();
  ASSERT_TRUE(own->IsValid());
  G4Scene scene;
  scene.AddRunDurationModel(
      new G4PhysicalVolumeModel(G4TransportationManager::GetTransportationManager()
                                    ->GetNavigatorForTracking()
                                    ->GetWorldVolume()));
  handler.SetScene(&scene);
  own->RefreshView();
  ASSERT_EQ(handler.persistentObjects(), 2u);
  EXPECT_EQ(handler.listOf(0), handler.listOf(1));

  const G4int savedLimit = G4OpenGLStoredSceneHandler::GetDisplayListLimit();
  CapturedOutput output;
  G4OpenGLStoredSceneHandler::SetDisplayListLimit(0);
  own->NeedKernelVisit();
  own->RefreshView();
  G4OpenGLStoredSceneHandler::SetDisplayListLimit(savedLimit);
  const std::string warning = output.out();
  EXPECT_NE(warning.find("*  Display list limit reached in OpenGL.\n"), std::string::npos);
  EXPECT_EQ(warning.find("Display list limit"), warning.rfind("Display list limit"));
  EXPECT_FALSE(handler.holdsListFor(blockLogical->GetSolid()));
}

}  // namespace
