#include <TRACKING/finding/DFinderServices.h>

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JCalibration.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TH2F.h>
#include <TROOT.h>

#include <map>
#include <string>
#include <vector>

namespace finder_services {

double ReadTargetZ(DApplication& app, unsigned int run) {
  double target_z = 0.0;
  std::map<std::string, double> target;
  mota::JCalibration* calibration = app.GetJCalibration(run);
  if (!calibration || calibration->Get("TARGET/target_parms", target)) {
    app.GetDGeometry(run)->GetTargetZ(target_z);
    return target_z;
  }
  auto entry = target.find("TARGET_Z_POSITION");
  return entry == target.end() ? 0.0 : entry->second;
}

TH2F* FindOrMakeHistogram(const char* name, const char* title, int nx, double x1, double x2, int ny,
                          double y1, double y2, const char* xtitle, const char* ytitle) {
  if (auto* existing = dynamic_cast<TH2F*>(gROOT->FindObject(name))) return existing;
  auto* histogram = new TH2F(name, title, nx, x1, x2, ny, y1, y2);
  if (xtitle) histogram->SetXTitle(xtitle);
  if (ytitle) histogram->SetYTitle(ytitle);
  return histogram;
}

void SetHitPatterns(DTrackCandidate* can) {
  std::vector<const DCDCTrackHit*> cdchits;
  can->Get(cdchits, "DCDCTrackHit", 1000000);
  std::vector<const DFDCPseudo*> fdchits;
  can->Get(fdchits, "DFDCPseudo", 1000000);
  unsigned int rings = 0;
  for (const DCDCTrackHit* hit : cdchits) {
    const int ring = hit->wire->ring;
    if (ring >= 1 && ring <= 28) rings |= 1u << (ring - 1);
  }
  unsigned int planes = 0;
  for (const DFDCPseudo* hit : fdchits) {
    const int layer = hit->wire->layer;
    if (layer >= 1 && layer <= 24) planes |= 1u << (layer - 1);
  }
  can->dCDCRings = rings;
  can->dFDCPlanes = planes;
}

}  // namespace finder_services
