// DApplication: the collaboration's application object over mota::JApplication, and the
// detector services it hands out.
//
// Services. GetDGeometry (one per run range), GetBfield (the solenoid map), GetPSBfield (the
// pair-spectrometer map), GetLorentzDeflections, GetMaterialMap and GetRootGeom are each made
// on the first request, under a lock of their own, and then read without a lock by every
// thread; the application owns them until it is destroyed. The field map and the Lorentz table
// are made once, for the first run asked for.
//
// Layering. The application sits low in the build: it knows nothing of the event sources and
// factories of the libraries above it. Those libraries register "application installers"
// (RegisterApplicationInstaller), which the constructor runs in ascending order: event-source
// installers (kind kEventSources) only while the parameter "ZOHM:ENABLE" is on, then the
// factory installers (kind kFactories), of which the top of the build registers the one that
// adds DFactoryGenerator, last (order kDFactoryGeneratorOrder). Register from a static object in a
// translation unit that the program links (for a static library, the one holding the library's
// registration function):
//
//   static const bool registered = RegisterApplicationInstaller(
//       {"ZOHM sources", kEventSources, 10, [](DApplication& app) { ... }});
#ifndef ZTGEOMETRY_DAPPLICATION_H
#define ZTGEOMETRY_DAPPLICATION_H

#include <MOTA/JApplication.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mota {
class JEventSourceGenerator;
}
class DGeometry;
class DLorentzDeflections;
class DMagneticFieldMap;
class DMagneticFieldMapPS;
class DMaterialMap;
class DRootGeom;
class DApplication;

/// When an installer runs: event sources only while "ZOHM:ENABLE" is on; factories always,
/// after every event-source installer.
enum DApplicationInstallerKind { kEventSources = 0, kFactories = 1 };

/// The order of the installer that adds DFactoryGenerator: after every other factory installer.
constexpr int kDFactoryGeneratorOrder = std::numeric_limits<int>::max();

struct DApplicationInstaller {
  std::string name;
  DApplicationInstallerKind kind = kFactories;
  /// Ascending order within the kind; equal orders run in the order of registration.
  int order = 0;
  std::function<void(DApplication&)> install;
};

/// Adds an installer for every DApplication made afterwards. Returns true (for static use).
bool RegisterApplicationInstaller(DApplicationInstaller installer);
/// The installers registered so far, in the order the constructor runs them.
std::vector<DApplicationInstaller> GetApplicationInstallers();

class DApplication : public mota::JApplication {
 public:
  /// Builds the framework application from the command line; sets MOTA_CALIB_URL and
  /// MOTA_GEOMETRY_URL, when they are not set, to this build's default calibration directory
  /// (build/calib) and the shipped detector description (data/detector/main.xml); adds the
  /// plugin search paths of
  /// PELA_PLUGIN_PATH, ZENTA_MY and ZENTA_HOME (with VRK_OSNAME), sets "THREAD_TIMEOUT" to
  /// "30 seconds" unless it is set, and runs the installers.
  DApplication(int narg = 0, char* argv[] = nullptr);
  DApplication(const DApplication&) = delete;
  DApplication& operator=(const DApplication&) = delete;
  ~DApplication() override;

  static const char* static_className() { return "DApplication"; }
  const char* className() override { return static_className(); }

  /// The framework's Init, then "ROOT_ERROR_LEVEL_SUPRESS" (default 10000): ROOT's messages
  /// below that level are dropped.
  jerror_t Init() override;

  /// The geometry of the run range holding `run`. Without a geometry for the run the process
  /// ends (status -1) after naming the missing geometry location.
  DGeometry* GetDGeometry(unsigned int run);
  /// The solenoid map: "BFIELD_MAP", or when that is empty the entry "map_name" of the
  /// calibration table "/Magnets/Solenoid/solenoid_map". "NoField" gives a zero field,
  /// "Const:<Bz>" a uniform field of Bz tesla (either sign), any other name the fine-mesh map
  /// of that name.
  DMagneticFieldMap* GetBfield(unsigned int run = 1);
  /// The pair-spectrometer map: "PSBFIELD_MAP", or the entry "map_name" of
  /// "/Magnets/PairSpectrometer/ps_magnet_map"; "Const:<By>" gives a uniform field along y.
  DMagneticFieldMapPS* GetPSBfield(unsigned int run = 1);
  DLorentzDeflections* GetLorentzDeflections(unsigned int run = 1);
  /// The material maps of the run's geometry, in the order they are asked.
  const std::vector<std::unique_ptr<DMaterialMap>>& GetMaterialMap(unsigned int run = 1);
  /// The ROOT-geometry material service; one for the process, whatever the run. Its geometry
  /// is built on its first look-up.
  DRootGeom* GetRootGeom(unsigned int run = 1);

  /// The simulated-event source generator, when its installer sets it.
  mota::JEventSourceGenerator* event_source_generator = nullptr;

 private:
  struct GeometryEntry;
  std::string MapName(unsigned run, const char* parameter, const char* table);

  std::mutex geometry_mutex_;
  std::atomic<GeometryEntry*> geometries_{nullptr};  // newest first; never shortened

  std::mutex bfield_mutex_;
  std::atomic<DMagneticFieldMap*> bfield_{nullptr};
  std::unique_ptr<DMagneticFieldMap> bfield_owner_;

  std::mutex psbfield_mutex_;
  std::atomic<DMagneticFieldMapPS*> psbfield_{nullptr};
  std::unique_ptr<DMagneticFieldMapPS> psbfield_owner_;

  std::mutex lorentz_mutex_;
  std::atomic<DLorentzDeflections*> lorentz_{nullptr};
  std::unique_ptr<DLorentzDeflections> lorentz_owner_;

  std::mutex rootgeom_mutex_;
  std::atomic<DRootGeom*> rootgeom_{nullptr};
  std::unique_ptr<DRootGeom> rootgeom_owner_;
};

#endif  // ZTGEOMETRY_DAPPLICATION_H
