#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <string>

namespace {

/// The user's value of a text parameter, else `fallback`; registers nothing.
std::string TagParameter(const char* key, const std::string& fallback) {
  std::string value = fallback;
  if (gPARMS && gPARMS->Exists(key)) gPARMS->GetParameter(key, value);
  return value;
}

}  // namespace

// PERSISTANT: this runs once per event loop, and the object serves every later event and run.
jerror_t DAnalysisUtilities_factory::evnt(mota::JEventLoop* locEventLoop, int) {
  SetFactoryFlag(PERSISTANT);
  ClearFactoryFlag(WRITE_TO_OUTPUT);
  auto* utilities = new DAnalysisUtilities;
  if (auto* app = dynamic_cast<DApplication*>(locEventLoop->GetJApplication())) {
    const int32_t run = locEventLoop->GetJEvent().GetRunNumber();
    if (const DGeometry* geometry = app->GetDGeometry(static_cast<unsigned int>(run)))
      geometry->GetTargetZ(utilities->dTargetZCenter);
  }
  utilities->dTrackSelectionTag = TagParameter("COMBO:TRACK_SELECT_TAG", "PreSelect");
  utilities->dShowerSelectionTag = TagParameter("COMBO:SHOWER_SELECT_TAG", "PreSelect");
  _data.push_back(utilities);
  return NOERROR;
}
