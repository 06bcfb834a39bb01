#include <MOTA/JFatalError.h>
#include <ZTGEOMETRY/DApplication.h>

#include <MOTA/JCalibration.h>
#include <MOTA/JException.h>
#include <MOTA/JGeometry.h>
#include <MOTA/JGeometryXML.h>
#include <MOTA/JParameterManager.h>
#include <NERIS/CodeWriter.h>
#include <NERIS/NerisError.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DLorentzDeflections.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapFineMesh.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <ZTGEOMETRY/DMagneticFieldMapPS2DMap.h>
#include <ZTGEOMETRY/DMagneticFieldMapPSConst.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <TError.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace {

std::mutex& InstallerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<DApplicationInstaller>& Installers() {
  static std::vector<DApplicationInstaller> installers;
  return installers;
}

/// ROOT messages below this level are dropped ("ROOT_ERROR_LEVEL_SUPRESS").
std::atomic<int> root_error_level_suppress{10000};

void FilterRootMessages(int level, Bool_t abort, const char* location, const char* message) {
  if (level < root_error_level_suppress.load() && !abort) return;
  DefaultErrorHandler(level, abort, location, message);
}

/// Prefix of a map name that asks for a uniform field: "Const:<tesla>".
constexpr const char* kConstPrefix = "Const:";

bool ParseConstField(const std::string& name, double& value) {
  const std::string prefix = kConstPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  return mota::ParseCalibrationValue(name.substr(prefix.size()), value);
}

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// The folder of the shared object or program that holds this code.
std::filesystem::path OwnFolder() {
  static const char anchor = 0;
  Dl_info info{};
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const auto file = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::filesystem::path() : file.parent_path();
}

/// Where an installed library stands, the folders of its data and plugins beside it; empty
/// in the build tree, whose defaults are compiled in.
struct InstalledTree {
  std::string calib_dir;
  std::string geometry;
  std::string plugin_dir;
};

InstalledTree FindInstalledTree() {
  const std::filesystem::path libdir = OwnFolder();
  if (libdir.empty()) return {};
  const std::filesystem::path data = libdir / VEXMOOR_DATA_FROM_LIBDIR;
  std::error_code error;
  if (!std::filesystem::is_directory(data / "calib", error)) return {};
  const auto normal = [](const std::filesystem::path& p) { return p.lexically_normal().string(); };
  return {normal(data / "calib"), normal(data / "detector" / "main.xml"),
          normal(libdir / VEXMOOR_PLUGINS_FROM_LIBDIR)};
}

/// The reconstruction reads the description through queries, which pass over whatever they do
/// not ask for; it is first checked as the simulation's builder checks it, so that the two
/// programs refuse the same descriptions, with the same file and line.
void CheckDescription(mota::JGeometry& geometry) {
  auto* xml = dynamic_cast<mota::JGeometryXML*>(&geometry);
  if (xml == nullptr) return;
  try {
    neris::checkDescription(xml->GetFilename());
  } catch (const neris::NerisError& e) {
    throw mota::JException(std::string("Detector description refused: ") + e.what());
  }
}

}  // namespace

bool RegisterApplicationInstaller(DApplicationInstaller installer) {
  std::lock_guard<std::mutex> guard(InstallerMutex());
  Installers().push_back(std::move(installer));
  return true;
}

std::vector<DApplicationInstaller> GetApplicationInstallers() {
  std::vector<DApplicationInstaller> installers;
  {
    std::lock_guard<std::mutex> guard(InstallerMutex());
    installers = Installers();
  }
  std::stable_sort(installers.begin(), installers.end(), [](const auto& a, const auto& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.order < b.order;
  });
  return installers;
}

struct DApplication::GeometryEntry {
  std::unique_ptr<DGeometry> geometry;
  GeometryEntry* next = nullptr;
};

DApplication::DApplication(int narg, char* argv[]) : mota::JApplication(narg, argv) {
  // Without a choice of the user, the default calibrations and the shipped detector: those
  // installed beside the library, or else the build tree's.
  const InstalledTree installed = FindInstalledTree();
  const bool is_installed = !installed.calib_dir.empty();
  const std::string calib_dir = is_installed ? installed.calib_dir : VEXMOOR_DEFAULT_CALIB_DIR;
  const std::string geometry = is_installed ? installed.geometry : VEXMOOR_DEFAULT_GEOMETRY;
  setenv("MOTA_CALIB_URL", ("file://" + calib_dir).c_str(), 0);
  setenv("MOTA_GEOMETRY_URL", ("xmlfile://" + geometry).c_str(), 0);
  std::istringstream pela_path(Getenv("PELA_PLUGIN_PATH"));
  for (std::string dir; std::getline(pela_path, dir, ':');) {
    if (!dir.empty()) AddPluginPath(dir);
  }
  if (is_installed) AddPluginPath(installed.plugin_dir);
  const std::string os = Getenv("VRK_OSNAME");
  for (const char* home : {"ZENTA_MY", "ZENTA_HOME"}) {
    const std::string dir = Getenv(home);
    if (!dir.empty()) AddPluginPath(dir + (os.empty() ? "" : "/" + os) + "/plugins");
  }

  mota::JParameterManager* parms = GetJParameterManager();
  if (!parms->Exists("THREAD_TIMEOUT")) parms->SetParameter("THREAD_TIMEOUT", "30 seconds");
  bool zohm_enable = true;
  parms->SetDefaultParameter("ZOHM:ENABLE", zohm_enable,
                             "Enable the ZOHM source readers. If set to 0, input files are "
                             "assumed to never be of an ZOHM format.");
  for (const auto& installer : GetApplicationInstallers()) {
    if (installer.kind == kEventSources && !zohm_enable) continue;
    installer.install(*this);
  }
}

DApplication::~DApplication() {
  GeometryEntry* entry = geometries_.exchange(nullptr);
  while (entry) {
    GeometryEntry* next = entry->next;
    delete entry;
    entry = next;
  }
}

jerror_t DApplication::Init() {
  mota::JApplication::Init();
  int level = 10000;
  GetJParameterManager()->SetDefaultParameter(
      "ROOT_ERROR_LEVEL_SUPRESS", level,
      "ROOT messages below this level (kInfo 1000, kWarning 2000, kError 3000) are dropped.");
  root_error_level_suppress = level;
  SetErrorHandler(FilterRootMessages);
  return NOERROR;
}

DGeometry* DApplication::GetDGeometry(unsigned int run) {
  auto find = [this, run]() -> DGeometry* {
    for (GeometryEntry* e = geometries_.load(std::memory_order_acquire); e; e = e->next) {
      // Runs are numbered as the descriptions' ranges are: a damaged file's run of 2^31 or more
      // reads as the negative number the description has already been made for.
      const auto r = static_cast<int32_t>(run);
      if (r >= e->geometry->GetRunMin() && r <= e->geometry->GetRunMax()) {
        return e->geometry.get();
      }
    }
    return nullptr;
  };
  if (DGeometry* found = find()) return found;
  std::lock_guard<std::mutex> guard(geometry_mutex_);
  if (DGeometry* found = find()) return found;
  mota::JGeometry* jgeom = GetJGeometry(run);
  if (!jgeom) {
    throw mota::JFatalError("DApplication::GetDGeometry: no geometry for run " +
                            std::to_string(run) + " (MOTA_GEOMETRY_URL=\"" +
                            Getenv("MOTA_GEOMETRY_URL") + "\")!");
  }
  CheckDescription(*jgeom);
  auto* entry = new GeometryEntry;
  entry->geometry = std::make_unique<DGeometry>(jgeom, this, run);
  entry->next = geometries_.load(std::memory_order_relaxed);
  geometries_.store(entry, std::memory_order_release);
  return entry->geometry.get();
}

std::string DApplication::MapName(unsigned run, const char* parameter, const char* table) {
  std::string name;
  GetJParameterManager()->SetDefaultParameter(parameter, name,
                                              std::string("Field map name; empty: from ") + table);
  if (!name.empty()) return name;
  mota::JCalibration* calib = GetJCalibration(run);
  std::map<std::string, std::string> entries;
  if (!calib || calib->Get(table, entries) || entries.count("map_name") == 0) {
    throw mota::JFatalError(std::string("Error loading ") + table + " !");
  }
  return entries["map_name"];
}

DMagneticFieldMap* DApplication::GetBfield(unsigned int run) {
  if (DMagneticFieldMap* map = bfield_.load(std::memory_order_acquire)) return map;
  std::lock_guard<std::mutex> guard(bfield_mutex_);
  if (DMagneticFieldMap* map = bfield_.load(std::memory_order_relaxed)) return map;
  const std::string name = MapName(run, "BFIELD_MAP", "/Magnets/Solenoid/solenoid_map");
  double Bz = 0;
  if (name == "NoField") {
    bfield_owner_ = std::make_unique<DMagneticFieldMapNoField>(this, "");
  } else if (ParseConstField(name, Bz)) {
    bfield_owner_ = std::make_unique<DMagneticFieldMapConst>(0.0, 0.0, Bz);
  } else {
    bfield_owner_ = std::make_unique<DMagneticFieldMapFineMesh>(this, run, name);
  }
  bfield_.store(bfield_owner_.get(), std::memory_order_release);
  return bfield_owner_.get();
}

DMagneticFieldMapPS* DApplication::GetPSBfield(unsigned int run) {
  if (DMagneticFieldMapPS* map = psbfield_.load(std::memory_order_acquire)) return map;
  std::lock_guard<std::mutex> guard(psbfield_mutex_);
  if (DMagneticFieldMapPS* map = psbfield_.load(std::memory_order_relaxed)) return map;
  const std::string name = MapName(run, "PSBFIELD_MAP", "/Magnets/PairSpectrometer/ps_magnet_map");
  double By = 0;
  if (ParseConstField(name, By)) {
    psbfield_owner_ = std::make_unique<DMagneticFieldMapPSConst>(0.0, By, 0.0);
  } else {
    psbfield_owner_ = std::make_unique<DMagneticFieldMapPS2DMap>(this, run, name);
  }
  psbfield_.store(psbfield_owner_.get(), std::memory_order_release);
  return psbfield_owner_.get();
}

DLorentzDeflections* DApplication::GetLorentzDeflections(unsigned int run) {
  if (DLorentzDeflections* table = lorentz_.load(std::memory_order_acquire)) return table;
  DMagneticFieldMap* bfield = GetBfield(run);  // before our own lock: it takes its own
  std::lock_guard<std::mutex> guard(lorentz_mutex_);
  if (DLorentzDeflections* table = lorentz_.load(std::memory_order_relaxed)) return table;
  lorentz_owner_ = std::make_unique<DLorentzDeflections>(bfield, GetJCalibration(run));
  lorentz_.store(lorentz_owner_.get(), std::memory_order_release);
  return lorentz_owner_.get();
}

const std::vector<std::unique_ptr<DMaterialMap>>& DApplication::GetMaterialMap(unsigned int run) {
  return GetDGeometry(run)->GetMaterialMapVector();
}

DRootGeom* DApplication::GetRootGeom(unsigned int) {
  if (DRootGeom* service = rootgeom_.load(std::memory_order_acquire)) return service;
  std::lock_guard<std::mutex> guard(rootgeom_mutex_);
  if (DRootGeom* service = rootgeom_.load(std::memory_order_relaxed)) return service;
  rootgeom_owner_ = std::make_unique<DRootGeom>();
  rootgeom_.store(rootgeom_owner_.get(), std::memory_order_release);
  return rootgeom_owner_.get();
}
