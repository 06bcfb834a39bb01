#include "DBCALGeometry.h"

#include <MOTA/JFatalError.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

std::atomic<float> DBCALGeometry::BCAL_PHI_SHIFT{0.0f};

namespace {

// Widths held in single precision, as the cell arithmetic uses them (radians).
constexpr float kModuleWidth = 0.1308997f;    // 2 pi / 48
constexpr float kSectorWidth = 0.032724924f;  // 2 pi / 192
constexpr double kTwoPi = 6.28318530716;

bool GroupingsDivideCells() {
  if (DBCALGeometry::NSUMSECSIN <= 0 || DBCALGeometry::NSUMSECSOUT <= 0) return false;
  if (4 % DBCALGeometry::NSUMSECSIN != 0 || 4 % DBCALGeometry::NSUMSECSOUT != 0) return false;
  int inner_layers = 0;
  for (int group : DBCALGeometry::NSUMLAYSIN) {
    if (group <= 0) return false;
    inner_layers += group;
  }
  return inner_layers == 6 && DBCALGeometry::NSUMLAYSOUT[0] == 4;
}

}  // namespace

DBCALGeometry::DBCALGeometry() {
  // The groupings are compiled in, so a failure here is a fault of the build: no run can go on.
  if (!GroupingsDivideCells()) {
    throw mota::JFatalError("ERROR: Bad BCAL fADC groupings, do not evenly divide cells");
  }
  // The shift comes from the detector description; an application without geometry service
  // (another application class) leaves it at 0.
  double shift_degrees = 0.0;
  if (auto* app = dynamic_cast<DApplication*>(japp)) {
    app->GetDGeometry(9999)->GetBCALPhiShift(shift_degrees);
  }
  BCAL_PHI_SHIFT.store(static_cast<float>(M_PI * shift_degrees / 180.0));
}

int DBCALGeometry::fADC_layer(int SiPM_cellId) {
  const int sipm_layer = layer(SiPM_cellId);
  if (sipm_layer < BCALMID) {
    int depth = 0;
    for (int k = 0; k < NBCALLAYSIN; ++k) {
      depth += NSUMLAYSIN[k];
      if (sipm_layer <= depth) return k + 1;
    }
    return 0;
  }
  return sipm_layer <= BCALMID - 1 + NSUMLAYSOUT[0] ? NBCALLAYSIN + 1 : 0;
}

int DBCALGeometry::fADC_sector(int SiPM_cellId) {
  const int sipm_sector = sector(SiPM_cellId);
  const int summed = layer(SiPM_cellId) < BCALMID ? NSUMSECSIN : NSUMSECSOUT;
  return (sipm_sector - 1) / summed + 1;
}

int DBCALGeometry::fADCId(int module, int SiPM_layer, int SiPM_sector) {
  const int sipm = cellId(module, SiPM_layer, SiPM_sector);
  return cellId(module, fADC_layer(sipm), fADC_sector(sipm));
}

int DBCALGeometry::NSiPMs(int fADCId) {
  const int fadc_layer = layer(fADCId);
  if (fadc_layer >= 1 && fadc_layer <= NBCALLAYSIN) return NSUMLAYSIN[fadc_layer - 1] * NSUMSECSIN;
  if (fadc_layer == NBCALLAYSIN + 1) return NSUMLAYSOUT[0] * NSUMSECSOUT;
  return 0;
}

void DBCALGeometry::RadialEdges(int fadc_layer, float& inner, float& outer) {
  if (fadc_layer <= NBCALLAYSIN) {
    int edge = 0;
    inner = outer = m_radius[0];
    for (int k = 1; k <= fadc_layer; ++k) {
      inner = outer;
      edge += NSUMLAYSIN[k - 1];
      outer = m_radius[edge];
    }
    return;
  }
  int edge = BCALMID - 1;
  inner = outer = m_radius[edge];
  for (int k = 1; k <= fadc_layer - NBCALLAYSIN; ++k) {
    inner = outer;
    edge += NSUMLAYSOUT[k - 1];
    outer = m_radius[edge];
  }
}

float DBCALGeometry::r(int fADC_cellId) {
  float inner = 0.0f;
  float outer = 0.0f;
  RadialEdges(layer(fADC_cellId), inner, outer);
  return (inner + outer) * 0.5f;
}

float DBCALGeometry::rSize(int fADC_cellId) {
  float inner = 0.0f;
  float outer = 0.0f;
  RadialEdges(layer(fADC_cellId), inner, outer);
  return outer - inner;
}

float DBCALGeometry::phi(int fADC_cellId) {
  const int global_sector = getglobalsector(module(fADC_cellId), sector(fADC_cellId));
  float azimuth = static_cast<float>((global_sector - 2.5) * static_cast<double>(kSectorWidth));
  if (azimuth < 0) azimuth = static_cast<float>(azimuth + kTwoPi);
  return azimuth;
}

float DBCALGeometry::phiSize(int) {
  return kSectorWidth;
}

int DBCALGeometry::fADCcellId_rphi(float radius, float azimuth) {
  if (radius < BCALINNERRAD || radius > BCALOUTERRAD) return 0;
  // Module 1 is centred on phi = 0: count azimuth from half a module below it.
  const float shifted = static_cast<float>(azimuth + 0.5 * static_cast<double>(kModuleWidth));
  if (shifted < 0 || static_cast<double>(shifted) > kTwoPi) return 0;
  int sipm_layer = 10;
  for (int i = 1; i <= 9; ++i) {
    if (radius < m_radius[i]) {
      sipm_layer = i;
      break;
    }
  }
  const int mod = static_cast<int>(shifted / kModuleWidth + 1);
  const int sec =
      static_cast<int>((shifted - static_cast<float>(mod - 1) * kModuleWidth) / kSectorWidth + 1);
  return fADCId(mod, sipm_layer, sec);
}

int DBCALGeometry::getglobalsector(int module, int sector) {
  if (module == 0 || sector == 0) return 0;
  return 4 * (module - 1) + sector;
}

int DBCALGeometry::getsector(int globalsector) {
  return globalsector <= 0 ? 0 : ((globalsector - 1) % 4) + 1;
}

int DBCALGeometry::getmodule(int globalsector) {
  return globalsector <= 0 ? 0 : (globalsector - 1) / 4 + 1;
}
