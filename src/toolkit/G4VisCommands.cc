// The "/vis/" commands, each a small handler over the visualisation manager's current scene,
// scene handler and viewer.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Normal3D.hh"
#include "G4OpenGLStoredSceneHandler.hh"
#include "G4OpenGLViewer.hh"
#include "G4PhysicalVolumeModel.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4Scene.hh"
#include "G4TrajectoriesModel.hh"
#include "G4TransportationManager.hh"
#include "G4UIcommand.hh"
#include "G4UIdirectory.hh"
#include "G4UnitsTable.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSceneHandler.hh"
#include "G4VViewer.hh"
#include "G4VisCommandsMessenger.hh"
#include "G4VisManager.hh"
#include "G4ios.hh"

namespace {

using Words = G4VisCommandsMessenger::Words;

/// A number, or false with a message naming the command and the word.
G4bool ReadNumber(const G4String& command, const Words& words, std::size_t i, G4double& value) {
  if (i >= words.size()) {
    G4cerr << "ERROR: " << command << ": a number is missing (word " << i + 1 << ")." << G4endl;
    return false;
  }
  char* end = nullptr;
  value = std::strtod(words[i].c_str(), &end);
  if (end == words[i].c_str() || *end != '\0' || !std::isfinite(value)) {
    G4cerr << "ERROR: " << command << ": \"" << words[i] << "\" is not a number." << G4endl;
    return false;
  }
  return true;
}

/// A unit's value, or false with a message for a unit the table does not know.
/// Three numbers from word `first` on.
G4bool ReadTriple(const G4String& command, const Words& words, std::size_t first, G4double& a,
                  G4double& b, G4double& c) {
  return ReadNumber(command, words, first, a) && ReadNumber(command, words, first + 1, b) &&
         ReadNumber(command, words, first + 2, c);
}

G4bool ReadUnit(const G4String& command, const Words& words, std::size_t i, const char* fallback,
                G4double& value) {
  const G4String unit = i < words.size() ? words[i] : G4String(fallback);
  if (!G4UnitDefinition::IsUnitDefined(unit)) {
    G4cerr << "ERROR: " << command << ": unknown unit \"" << unit << "\"." << G4endl;
    return false;
  }
  value = G4UnitDefinition::GetValueOf(unit);
  return true;
}

G4bool ReadBool(const Words& words, std::size_t i, G4bool fallback) {
  if (i >= words.size()) return fallback;
  return G4UIcommand::ConvertToBool(words[i].c_str());
}

/// A plane through a point (x y z unit) with a normal (nx ny nz), from word `first` on.
G4bool ReadPlane(const G4String& command, const Words& words, std::size_t first, G4Plane3D& plane) {
  G4double x, y, z, unit, nx, ny, nz;
  if (!ReadTriple(command, words, first, x, y, z) ||
      !ReadUnit(command, words, first + 3, "m", unit) ||
      !ReadTriple(command, words, first + 4, nx, ny, nz)) {
    return false;
  }
  if (nx == 0. && ny == 0. && nz == 0.) {
    G4cerr << "ERROR: " << command << ": the normal of a plane cannot be zero." << G4endl;
    return false;
  }
  plane = G4Plane3D(G4Normal3D(nx, ny, nz).unit(), G4Point3D(x * unit, y * unit, z * unit));
  return true;
}

G4VPhysicalVolume* FindPhysicalVolume(const G4String& name) {
  for (G4VPhysicalVolume* pv : *G4PhysicalVolumeStore::GetInstance()) {
    if (pv->GetName() == name) return pv;
  }
  return nullptr;
}

}  // namespace

G4VisCommandsMessenger::G4VisCommandsMessenger(G4VisManager& manager) : fManager(manager) {
  for (const char* directory :
       {"/vis/", "/vis/scene/", "/vis/scene/add/", "/vis/sceneHandler/", "/vis/viewer/",
        "/vis/viewer/set/", "/vis/ogl/", "/vis/ogl/set/", "/vis/geometry/", "/vis/geometry/set/"}) {
    fDirectories.push_back(std::make_unique<G4UIdirectory>(directory, false));
  }
  G4VisManager& vm = fManager;

  // The current viewer, or null with a message.
  const auto viewer = [&vm](const G4String& command) -> G4VViewer* {
    G4VViewer* current = vm.GetCurrentViewer();
    if (current == nullptr) {
      G4cerr << "ERROR: " << command << ": no current viewer; open one with /vis/open." << G4endl;
    }
    return current;
  };
  // New view parameters for the current viewer, redrawn when it refreshes itself.
  const auto apply = [](G4VViewer* v, const G4ViewParameters& vp) {
    v->SetViewParameters(vp);
    if (vp.IsAutoRefresh()) {
      v->RefreshView();
      v->ShowView();
    }
  };
  const auto openGLViewer = [viewer](const G4String& command) -> G4OpenGLViewer* {
    G4VViewer* current = viewer(command);
    if (current == nullptr) return nullptr;
    auto* ogl = dynamic_cast<G4OpenGLViewer*>(current);
    if (ogl == nullptr) {
      G4cerr << "ERROR: " << command << ": the current viewer is not an OpenGL viewer." << G4endl;
    }
    return ogl;
  };
  // A volume by name, "world" (the mass world) or "worlds" (the mass world and every
  // parallel world, each a model of its own).
  const auto addVolume = [&vm](const G4String& command, const Words& w) {
    G4Scene* scene = vm.GetCurrentScene() != nullptr ? vm.GetCurrentScene() : vm.CreateScene();
    G4TransportationManager* transport = G4TransportationManager::GetTransportationManager();
    std::vector<G4VPhysicalVolume*> volumes;
    const G4String name = w.empty() ? G4String("world") : w[0];
    if (name == "world" || name == "worlds") {
      const std::size_t nWorlds = name == "world"
                                      ? std::min<std::size_t>(1, transport->GetNoWorlds())
                                      : transport->GetNoWorlds();
      for (std::size_t i = 0; i < nWorlds; ++i) {
        if (G4VPhysicalVolume* world = *(transport->GetWorldsIterator() + i))
          volumes.push_back(world);
      }
      if (volumes.empty()) {
        G4cerr << "ERROR: " << command << ": the geometry is not built yet." << G4endl;
        return;
      }
    } else if (G4VPhysicalVolume* volume = FindPhysicalVolume(name)) {
      volumes.push_back(volume);
    } else {
      G4cerr << "ERROR: " << command << ": no physical volume \"" << name << "\"." << G4endl;
      return;
    }
    const G4int depth = w.size() > 2 ? G4UIcommand::ConvertToInt(w[2].c_str())
                                     : G4int(G4PhysicalVolumeModel::UNLIMITED);
    for (G4VPhysicalVolume* volume : volumes)
      scene->AddRunDurationModel(new G4PhysicalVolumeModel(volume, depth), true);
    vm.AttachCurrentScene();
  };

  Add("/vis/open", "Opens a viewer: /vis/open [OGL|OGLSX] [window size, e.g. 800x600].",
      [&vm](const Words& w) {
        const G4String system = w.empty() ? G4String("OGL") : w[0];
        G4int x = 0, y = 0;
        if (w.size() > 1) std::sscanf(w[1].c_str(), "%dx%d", &x, &y);
        vm.OpenViewer(system, x, y);
      });
  Add("/vis/scene/create", "Makes a new empty scene, the current one.", [&vm](const Words&) {
    vm.CreateScene();
    vm.AttachCurrentScene();
  });
  Add("/vis/scene/add/volume",
      "Adds a physical volume to the scene: [name|world|worlds] [copy number] [depth].",
      [addVolume](const Words& w) { addVolume("/vis/scene/add/volume", w); });
  Add("/vis/drawVolume", "Draws a physical volume in a new scene: [name|world|worlds].",
      [&vm, addVolume](const Words& w) {
        vm.CreateScene();
        addVolume("/vis/drawVolume", w);
        if (G4VViewer* v = vm.GetCurrentViewer()) {
          v->RefreshView();
          v->ShowView();
        }
      });
  Add("/vis/sceneHandler/attach", "Attaches the current scene to the current scene handler.",
      [&vm](const Words&) { vm.AttachCurrentScene(); });
  Add("/vis/scene/add/trajectories",
      "Draws the trajectories of the events of a run: [smooth|rich] (both drawn as stored).",
      [&vm](const Words&) {
        G4Scene* scene = vm.GetCurrentScene() != nullptr ? vm.GetCurrentScene() : vm.CreateScene();
        scene->AddEndOfEventModel(new G4TrajectoriesModel, false);
        vm.AttachCurrentScene();
      });
  Add("/vis/scene/endOfEventAction",
      "accumulate [N]: keeps the trajectories of up to N events of a run (100); "
      "refresh: keeps the last only.",
      [&vm](const Words& w) {
        G4Scene* scene = vm.GetCurrentScene();
        if (scene == nullptr) {
          G4cerr << "ERROR: /vis/scene/endOfEventAction: no current scene." << G4endl;
          return;
        }
        const G4String action = w.empty() ? G4String("refresh") : w[0];
        if (action == "accumulate") {
          G4double n = 100.;
          if (w.size() > 1 && !ReadNumber("/vis/scene/endOfEventAction", w, 1, n)) return;
          scene->SetRefreshAtEndOfEvent(false);
          scene->SetMaxNumberOfKeptEvents(n < 0 ? 1000000000 : G4int(n));
        } else if (action == "refresh") {
          scene->SetRefreshAtEndOfEvent(true);
          scene->SetMaxNumberOfKeptEvents(1);
        } else {
          G4cerr << "ERROR: /vis/scene/endOfEventAction: \"" << action
                 << "\" is neither accumulate nor refresh." << G4endl;
        }
      });
  Add("/vis/viewer/set/viewpointThetaPhi",
      "Viewpoint direction by polar and azimuthal angles: theta phi [unit, deg].",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/viewpointThetaPhi";
        G4VViewer* v = viewer(c);
        G4double theta, phi, unit;
        if (v == nullptr || !ReadNumber(c, w, 0, theta) || !ReadNumber(c, w, 1, phi) ||
            !ReadUnit(c, w, 2, "deg", unit)) {
          return;
        }
        theta *= unit;
        phi *= unit;
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetViewAndLights(G4Vector3D(std::sin(theta) * std::cos(phi),
                                       std::sin(theta) * std::sin(phi), std::cos(theta)));
        apply(v, vp);
      });
  Add("/vis/viewer/set/viewpointVector", "Viewpoint direction: x y z.",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/viewpointVector";
        G4VViewer* v = viewer(c);
        G4double x, y, z;
        if (v == nullptr || !ReadTriple(c, w, 0, x, y, z)) {
          return;
        }
        if (x == 0. && y == 0. && z == 0.) {
          G4cerr << "ERROR: " << c << ": the viewpoint direction cannot be zero." << G4endl;
          return;
        }
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetViewAndLights(G4Vector3D(x, y, z));
        apply(v, vp);
      });
  Add("/vis/viewer/set/upVector", "Up direction on the screen: x y z.",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/upVector";
        G4VViewer* v = viewer(c);
        G4double x, y, z;
        if (v == nullptr || !ReadTriple(c, w, 0, x, y, z)) {
          return;
        }
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetUpVector(G4Vector3D(x, y, z));
        vp.SetViewAndLights(vp.GetViewpointDirection());
        apply(v, vp);
      });
  Add("/vis/viewer/set/targetPoint", "The point looked at: x y z [unit, m].",
      [&vm, viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/targetPoint";
        G4VViewer* v = viewer(c);
        G4double x, y, z, unit;
        if (v == nullptr || !ReadTriple(c, w, 0, x, y, z) || !ReadUnit(c, w, 3, "m", unit)) {
          return;
        }
        G4ViewParameters vp = v->GetViewParameters();
        const G4Point3D standard = vm.GetCurrentScene() != nullptr
                                       ? vm.GetCurrentScene()->GetStandardTargetPoint()
                                       : G4Point3D();
        vp.SetCurrentTargetPoint(G4Point3D(x * unit, y * unit, z * unit) - standard);
        apply(v, vp);
      });
  Add("/vis/viewer/set/projection", "o[rthogonal] or p[erspective] [field half-angle] [unit, deg].",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/projection";
        G4VViewer* v = viewer(c);
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        const G4String kind = w.empty() ? G4String("o") : w[0];
        if (kind[0] == 'o') {
          vp.SetFieldHalfAngle(0.);
        } else if (kind[0] == 'p') {
          G4double angle = 30., unit;
          if (w.size() > 1 && !ReadNumber(c, w, 1, angle)) return;
          if (!ReadUnit(c, w, 2, "deg", unit)) return;
          vp.SetFieldHalfAngle(angle * unit);
        } else {
          G4cerr << "ERROR: " << c << ": \"" << kind << "\" is neither o nor p." << G4endl;
          return;
        }
        apply(v, vp);
      });
  Add("/vis/viewer/zoom", "Multiplies the magnification by a factor.",
      [viewer, apply](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/zoom");
        G4double factor;
        if (v == nullptr || !ReadNumber("/vis/viewer/zoom", w, 0, factor)) return;
        if (factor <= 0.) {
          G4cerr << "ERROR: /vis/viewer/zoom: the factor must be positive." << G4endl;
          return;
        }
        G4ViewParameters vp = v->GetViewParameters();
        vp.MultiplyZoomFactor(factor);
        apply(v, vp);
      });
  Add("/vis/viewer/zoomTo", "Sets the magnification.", [viewer, apply](const Words& w) {
    G4VViewer* v = viewer("/vis/viewer/zoomTo");
    G4double factor;
    if (v == nullptr || !ReadNumber("/vis/viewer/zoomTo", w, 0, factor)) return;
    if (factor <= 0.) {
      G4cerr << "ERROR: /vis/viewer/zoomTo: the factor must be positive." << G4endl;
      return;
    }
    G4ViewParameters vp = v->GetViewParameters();
    vp.SetZoomFactor(factor);
    apply(v, vp);
  });
  Add("/vis/viewer/set/style", "w[ireframe] or s[urface].", [viewer, apply](const Words& w) {
    G4VViewer* v = viewer("/vis/viewer/set/style");
    if (v == nullptr || w.empty()) return;
    G4ViewParameters vp = v->GetViewParameters();
    const G4bool hiddenEdges = vp.GetDrawingStyle() == G4ViewParameters::hlr ||
                               vp.GetDrawingStyle() == G4ViewParameters::hlhsr;
    if (w[0][0] == 'w') {
      vp.SetDrawingStyle(hiddenEdges ? G4ViewParameters::hlr : G4ViewParameters::wireframe);
    } else if (w[0][0] == 's') {
      vp.SetDrawingStyle(hiddenEdges ? G4ViewParameters::hlhsr : G4ViewParameters::hsr);
    } else {
      G4cerr << "ERROR: /vis/viewer/set/style: \"" << w[0] << "\" is neither wireframe nor "
             << "surface." << G4endl;
      return;
    }
    apply(v, vp);
  });
  Add("/vis/viewer/set/hiddenEdge", "true: edges hidden by surfaces are not drawn.",
      [viewer, apply](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/hiddenEdge");
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        const G4bool surface = vp.GetDrawingStyle() == G4ViewParameters::hsr ||
                               vp.GetDrawingStyle() == G4ViewParameters::hlhsr;
        if (ReadBool(w, 0, true)) {
          vp.SetDrawingStyle(surface ? G4ViewParameters::hlhsr : G4ViewParameters::hlr);
        } else {
          vp.SetDrawingStyle(surface ? G4ViewParameters::hsr : G4ViewParameters::wireframe);
        }
        apply(v, vp);
      });
  Add("/vis/viewer/set/hiddenMarker", "true: surfaces hide markers and trajectories.",
      [viewer, apply](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/hiddenMarker");
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        if (ReadBool(w, 0, true)) {
          vp.SetMarkerHidden();
        } else {
          vp.SetMarkerNotHidden();
        }
        apply(v, vp);
      });
  Add("/vis/viewer/set/sectionPlane",
      "on x y z unit nx ny nz: shows the slice through the plane; off: whole volumes.",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/sectionPlane";
        G4VViewer* v = viewer(c);
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        if (!w.empty() && w[0] == "off") {
          vp.UnsetSectionPlane();
        } else {
          G4Plane3D plane;
          if (w.empty() || w[0] != "on" || !ReadPlane(c, w, 1, plane)) {
            if (w.empty() || w[0] != "on") G4cerr << "ERROR: " << c << ": on or off." << G4endl;
            return;
          }
          vp.SetSectionPlane(plane);
        }
        apply(v, vp);
      });
  Add("/vis/viewer/set/cutawayMode",
      "union (add): each plane's side is shown; intersection (multiply): only what all "
      "planes keep.",
      [viewer, apply](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/cutawayMode");
        if (v == nullptr || w.empty()) return;
        G4ViewParameters vp = v->GetViewParameters();
        if (w[0] == "union" || w[0] == "add") {
          vp.SetCutawayMode(G4ViewParameters::cutawayUnion);
        } else if (w[0] == "intersection" || w[0] == "multiply") {
          vp.SetCutawayMode(G4ViewParameters::cutawayIntersection);
        } else {
          G4cerr << "ERROR: /vis/viewer/set/cutawayMode: \"" << w[0]
                 << "\" is neither union nor intersection." << G4endl;
          return;
        }
        apply(v, vp);
      });
  Add("/vis/viewer/addCutawayPlane",
      "x y z unit nx ny nz: cuts away what lies behind the plane (against its normal).",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/addCutawayPlane";
        G4VViewer* v = viewer(c);
        G4Plane3D plane;
        if (v == nullptr || !ReadPlane(c, w, 0, plane)) return;
        G4ViewParameters vp = v->GetViewParameters();
        vp.AddCutawayPlane(plane);
        apply(v, vp);
      });
  Add("/vis/viewer/clearCutawayPlanes", "Removes every cutaway plane.",
      [viewer, apply](const Words&) {
        G4VViewer* v = viewer("/vis/viewer/clearCutawayPlanes");
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        vp.ClearCutawayPlanes();
        apply(v, vp);
      });
  Add("/vis/viewer/set/picking",
      "true: a click in the window prints the volume path, layer, material and field there.",
      [viewer, apply](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/picking");
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetPicking(ReadBool(w, 0, true));
        apply(v, vp);
      });
  Add("/vis/viewer/set/background", "Background colour: red green blue (0 to 1).",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/background";
        G4VViewer* v = viewer(c);
        G4double r, g, b;
        if (v == nullptr || !ReadTriple(c, w, 0, r, g, b)) {
          return;
        }
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetBackgroundColour(G4Colour(r, g, b));
        apply(v, vp);
      });
  Add("/vis/viewer/set/autoRefresh", "true: every change of view redraws at once.",
      [viewer](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/autoRefresh");
        if (v == nullptr) return;
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetAutoRefresh(ReadBool(w, 0, true));
        v->SetViewParameters(vp);
      });
  Add("/vis/viewer/set/culling",
      "global|invisible|density|coveredDaughters true|false [density unit, g/cm3].",
      [viewer, apply](const Words& w) {
        const G4String c = "/vis/viewer/set/culling";
        G4VViewer* v = viewer(c);
        if (v == nullptr || w.empty()) return;
        G4ViewParameters vp = v->GetViewParameters();
        const G4bool on = ReadBool(w, 1, true);
        if (w[0] == "global") {
          vp.SetCulling(on);
        } else if (w[0] == "invisible") {
          vp.SetCullingInvisible(on);
        } else if (w[0] == "coveredDaughters") {
          vp.SetCullingCovered(on);
        } else if (w[0] == "density") {
          vp.SetDensityCulling(on);
          if (w.size() > 2) {
            G4double density;
            if (!ReadNumber(c, w, 2, density)) return;
            const G4double unit =
                w.size() > 3 ? G4UnitDefinition::GetValueOf(w[3]) : CLHEP::g / CLHEP::cm3;
            vp.SetVisibleDensity(density * unit);
          }
        } else {
          G4cerr << "ERROR: " << c << ": unknown culling option \"" << w[0] << "\"." << G4endl;
          return;
        }
        apply(v, vp);
      });
  Add("/vis/viewer/set/lineSegmentsPerCircle", "Sides of a circle's polygon.",
      [viewer, apply](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/lineSegmentsPerCircle");
        G4double n;
        if (v == nullptr || !ReadNumber("/vis/viewer/set/lineSegmentsPerCircle", w, 0, n)) return;
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetNoOfSides(G4int(n));
        apply(v, vp);
      });
  Add("/vis/viewer/set/rotationStyle", "constrainUpDirection or freeRotation.",
      [viewer](const Words& w) {
        G4VViewer* v = viewer("/vis/viewer/set/rotationStyle");
        if (v == nullptr || w.empty()) return;
        G4ViewParameters vp = v->GetViewParameters();
        vp.SetRotationStyle(w[0] == "freeRotation" ? G4ViewParameters::freeRotation
                                                   : G4ViewParameters::constrainUpDirection);
        v->SetViewParameters(vp);
      });
  Add("/vis/viewer/reset", "Back to the default view.", [viewer](const Words&) {
    if (G4VViewer* v = viewer("/vis/viewer/reset")) {
      v->ResetView();
      v->RefreshView();
      v->ShowView();
    }
  });
  const auto redraw = [viewer](const Words&) {
    if (G4VViewer* v = viewer("/vis/viewer/refresh")) {
      v->RefreshView();
      v->ShowView();
    }
  };
  Add("/vis/viewer/refresh", "Redraws the view.", redraw);
  Add("/vis/viewer/update", "Redraws the view.", redraw);
  Add("/vis/viewer/flush", "Redraws the view.", redraw);
  Add("/vis/viewer/rebuild", "Traverses the scene again and redraws.", [viewer](const Words&) {
    if (G4VViewer* v = viewer("/vis/viewer/rebuild")) {
      v->NeedKernelVisit();
      v->RefreshView();
      v->ShowView();
    }
  });
  Add("/vis/ogl/export",
      "Writes the view to a file: [name[.eps|.ps|.pdf|.svg|.png]] [width height]; without an "
      "extension the current format (/vis/ogl/set/exportFormat) is used.",
      [openGLViewer](const Words& w) {
        G4OpenGLViewer* v = openGLViewer("/vis/ogl/export");
        if (v == nullptr) return;
        int width = -1, height = -1;
        if (w.size() > 2) {
          width = G4UIcommand::ConvertToInt(w[1].c_str());
          height = G4UIcommand::ConvertToInt(w[2].c_str());
        }
        v->exportImage(w.empty() ? std::string() : std::string(w[0]), width, height);
      });
  Add("/vis/ogl/set/exportFormat", "eps, ps, pdf, svg or png; without a value lists them.",
      [openGLViewer](const Words& w) {
        if (G4OpenGLViewer* v = openGLViewer("/vis/ogl/set/exportFormat")) {
          v->setExportImageFormat(w.empty() ? std::string() : std::string(w[0]));
        }
      });
  Add("/vis/ogl/set/printMode", "vectored: eps and ps through gl2ps; pixmap: a pixel dump.",
      [openGLViewer](const Words& w) {
        if (G4OpenGLViewer* v = openGLViewer("/vis/ogl/set/printMode")) {
          v->fVectoredPs = w.empty() || w[0] != "pixmap";
        }
      });
  Add("/vis/ogl/set/displayListLimit", "The number of display lists before drawing goes direct.",
      [](const Words& w) {
        G4double n;
        if (!ReadNumber("/vis/ogl/set/displayListLimit", w, 0, n)) return;
        G4OpenGLStoredSceneHandler::SetDisplayListLimit(G4int(n));
      });
  Add("/vis/geometry/set/visibility",
      "logical-volume-name|all depth true|false: shows or hides the volume and, to the "
      "depth, its daughters.",
      [&vm](const Words& w) {
        if (w.size() < 3) {
          G4cerr << "ERROR: /vis/geometry/set/visibility: name depth true|false." << G4endl;
          return;
        }
        const G4int depth = G4UIcommand::ConvertToInt(w[1].c_str());
        const G4bool visible = ReadBool(w, 2, true);
        std::function<void(G4LogicalVolume*, G4int)> set = [&](G4LogicalVolume* lv, G4int d) {
          G4VisAttributes attributes =
              lv->GetVisAttributes() != nullptr ? *lv->GetVisAttributes() : G4VisAttributes();
          attributes.SetVisibility(visible);
          lv->SetVisAttributes(attributes);
          if (d == 0) return;
          for (std::size_t i = 0; i < lv->GetNoDaughters(); ++i)
            set(lv->GetDaughter(i)->GetLogicalVolume(), d - 1);
        };
        G4bool found = false;
        for (G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance()) {
          if (w[0] != "all" && lv->GetName() != w[0]) continue;
          set(lv, depth);
          found = true;
        }
        if (!found) {
          G4cerr << "ERROR: /vis/geometry/set/visibility: no logical volume \"" << w[0] << "\"."
                 << G4endl;
          return;
        }
        if (G4VViewer* v = vm.GetCurrentViewer()) {
          v->NeedKernelVisit();
          if (v->GetViewParameters().IsAutoRefresh()) v->RefreshView();
        }
      });
  Add("/vis/enable", "Draws events again.", [&vm](const Words&) { vm.Enable(); });
  Add("/vis/disable", "Stops drawing events.", [&vm](const Words&) { vm.Disable(); });
}

G4VisCommandsMessenger::~G4VisCommandsMessenger() = default;

void G4VisCommandsMessenger::Add(const char* path, const char* guidance, Handler handler) {
  Entry entry{std::make_unique<G4UIcommand>(path, this, false), std::move(handler)};
  entry.command->SetGuidance(guidance);
  fEntries.push_back(std::move(entry));
}

void G4VisCommandsMessenger::SetNewValue(G4UIcommand* command, G4String newValues) {
  Words words;
  std::istringstream stream(newValues);
  for (G4String word; stream >> word;)
    words.push_back(word);
  for (const Entry& entry : fEntries) {
    if (entry.command.get() == command) entry.handler(words);
  }
}
