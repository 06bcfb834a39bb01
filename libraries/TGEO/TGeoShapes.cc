// Containment of the seven shapes. Every test is a closed form in the shape's own frame;
// boundaries count as inside.
#include <TError.h>
#include <TGEO/Azimuth.h>
#include <TGeoArb8.h>
#include <TGeoBBox.h>
#include <TGeoEltu.h>
#include <TGeoPcon.h>
#include <TGeoPgon.h>
#include <TGeoTube.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using tgeo_detail::kDegree;

/// True when the azimuth of (x, y) lies in [phi1, phi1 + dphi], degrees; always for a full turn.
bool InPhiRange(double x, double y, double phi1, double dphi) {
  if (dphi >= 360) return true;
  return tgeo_detail::AzimuthFrom(x, y, phi1) <= dphi;
}

}  // namespace

TGeoShape::TGeoShape(const char* name) : TNamed(name, "") {}

// ---- box -----------------------------------------------------------------------------------

TGeoBBox::TGeoBBox(Double_t dx, Double_t dy, Double_t dz, Double_t* origin)
    : TGeoBBox("", dx, dy, dz, origin) {}

TGeoBBox::TGeoBBox(const char* name, Double_t dx, Double_t dy, Double_t dz, Double_t* origin)
    : TGeoShape(name) {
  SetBoxDimensions(dx, dy, dz, origin);
}

void TGeoBBox::SetBoxDimensions(Double_t dx, Double_t dy, Double_t dz, Double_t* origin) {
  fDX = dx;
  fDY = dy;
  fDZ = dz;
  for (int i = 0; i < 3; ++i)
    fOrigin[i] = origin ? origin[i] : 0;
}

Bool_t TGeoBBox::Contains(const Double_t* point) const {
  return std::abs(point[0] - fOrigin[0]) <= fDX && std::abs(point[1] - fOrigin[1]) <= fDY &&
         std::abs(point[2] - fOrigin[2]) <= fDZ;
}

// ---- tube and tube segment -----------------------------------------------------------------

TGeoTube::TGeoTube(Double_t rmin, Double_t rmax, Double_t dz) : TGeoTube("", rmin, rmax, dz) {}

TGeoTube::TGeoTube(const char* name, Double_t rmin, Double_t rmax, Double_t dz)
    : TGeoBBox(name, rmax, rmax, dz), fRmin(rmin), fRmax(rmax), fDz(dz) {}

/// rmin^2 <= x^2 + y^2 <= rmax^2 and |z| <= dz.
Bool_t TGeoTube::Contains(const Double_t* point) const {
  if (std::abs(point[2]) > fDz) return false;
  const double rho2 = point[0] * point[0] + point[1] * point[1];
  return rho2 >= fRmin * fRmin && rho2 <= fRmax * fRmax;
}

void TGeoTube::ComputeBBox() {
  SetBoxDimensions(fRmax, fRmax, fDz);
}

TGeoTubeSeg::TGeoTubeSeg(Double_t rmin, Double_t rmax, Double_t dz, Double_t phi1, Double_t phi2)
    : TGeoTubeSeg("", rmin, rmax, dz, phi1, phi2) {}

TGeoTubeSeg::TGeoTubeSeg(const char* name, Double_t rmin, Double_t rmax, Double_t dz, Double_t phi1,
                         Double_t phi2)
    : TGeoTube(name, rmin, rmax, dz), fPhi1(phi1), fPhi2(phi2) {
  while (fPhi2 <= fPhi1)
    fPhi2 += 360;  // the segment runs counter-clockwise from phi1
  ComputeBBox();
}

Bool_t TGeoTubeSeg::Contains(const Double_t* point) const {
  return TGeoTube::Contains(point) && InPhiRange(point[0], point[1], fPhi1, fPhi2 - fPhi1);
}

/// The box of the segment's corner points and of the axis crossings within its range.
void TGeoTubeSeg::ComputeBBox() {
  double lo[2] = {1e300, 1e300};
  double hi[2] = {-1e300, -1e300};
  auto take = [&](double phi, double r) {
    const double x = r * std::cos(phi * kDegree);
    const double y = r * std::sin(phi * kDegree);
    lo[0] = std::min(lo[0], x);
    lo[1] = std::min(lo[1], y);
    hi[0] = std::max(hi[0], x);
    hi[1] = std::max(hi[1], y);
  };
  for (double r : {fRmin, fRmax}) {
    take(fPhi1, r);
    take(fPhi2, r);
  }
  for (double axis = 90 * std::ceil(fPhi1 / 90); axis < fPhi2; axis += 90)
    take(axis, fRmax);
  double origin[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0};
  SetBoxDimensions((hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, fDz, origin);
}

// ---- elliptical tube -----------------------------------------------------------------------

TGeoEltu::TGeoEltu(Double_t a, Double_t b, Double_t dz) : TGeoEltu("", a, b, dz) {}

TGeoEltu::TGeoEltu(const char* name, Double_t a, Double_t b, Double_t dz)
    : TGeoTube(name, a, b, dz) {
  ComputeBBox();
}

/// (x/a)^2 + (y/b)^2 <= 1 and |z| <= dz.
Bool_t TGeoEltu::Contains(const Double_t* point) const {
  if (std::abs(point[2]) > fDz) return false;
  const double u = point[0] / fRmin;
  const double v = point[1] / fRmax;
  return u * u + v * v <= 1;
}

void TGeoEltu::ComputeBBox() {
  SetBoxDimensions(fRmin, fRmax, fDz);
}

// ---- polycone and polygon ------------------------------------------------------------------

TGeoPcon::TGeoPcon(Double_t phi, Double_t dphi, Int_t nz) : TGeoPcon("", phi, dphi, nz) {}

TGeoPcon::TGeoPcon(const char* name, Double_t phi, Double_t dphi, Int_t nz)
    : TGeoBBox(name, 0, 0, 0), fPhi1(phi), fDphi(dphi) {
  if (nz < 2) {
    throw std::invalid_argument(std::string("polycone ") + name + ": " + std::to_string(nz) +
                                " sections; at least 2 are needed");
  }
  fZ.assign(nz, 0);
  fRmin.assign(nz, 0);
  fRmax.assign(nz, 0);
  fDefined.assign(nz, false);
}

void TGeoPcon::DefineSection(Int_t snum, Double_t z, Double_t rmin, Double_t rmax) {
  if (snum < 0 || snum >= GetNz()) {
    ::Error("TGeoPcon::DefineSection", "%s: no section %d, only 0 to %d", GetName(), snum,
            GetNz() - 1);
    return;
  }
  fZ[snum] = z;
  fRmin[snum] = rmin;
  fRmax[snum] = rmax;
  fDefined[snum] = true;
  if (!std::all_of(fDefined.begin(), fDefined.end(), [](bool d) { return d; })) return;
  if (fZ.front() > fZ.back()) {
    std::reverse(fZ.begin(), fZ.end());
    std::reverse(fRmin.begin(), fRmin.end());
    std::reverse(fRmax.begin(), fRmax.end());
  }
  ComputeBBox();
}

Double_t TGeoPcon::RadialMeasure(const Double_t* point) const {
  return std::hypot(point[0], point[1]);
}

/// Inside a segment z_i < z_i+1 when rmin(z) <= radius <= rmax(z), both linear in z; at a step
/// (z_i = z_i+1) when the radius is within either section's range.
Bool_t TGeoPcon::ContainsRadially(Double_t z, Double_t radius) const {
  for (Int_t i = 0; i + 1 < GetNz(); ++i) {
    if (z < fZ[i] || z > fZ[i + 1]) continue;
    if (fZ[i + 1] == fZ[i]) {
      for (Int_t j : {i, i + 1}) {
        if (radius >= fRmin[j] && radius <= fRmax[j]) return true;
      }
      continue;
    }
    const double f = (z - fZ[i]) / (fZ[i + 1] - fZ[i]);
    const double rmin = fRmin[i] + f * (fRmin[i + 1] - fRmin[i]);
    const double rmax = fRmax[i] + f * (fRmax[i + 1] - fRmax[i]);
    if (radius >= rmin && radius <= rmax) return true;
  }
  return false;
}

Bool_t TGeoPcon::Contains(const Double_t* point) const {
  if (!InPhiRange(point[0], point[1], fPhi1, fDphi)) return false;
  return ContainsRadially(point[2], RadialMeasure(point));
}

/// Box of the largest outer radius over the z range: a cylinder's box, enough for indexing.
void TGeoPcon::ComputeBBox() {
  const auto undefined = std::find(fDefined.begin(), fDefined.end(), false);
  if (undefined != fDefined.end()) {
    throw std::logic_error(std::string("polycone ") + GetName() + ": section " +
                           std::to_string(undefined - fDefined.begin()) + " is not defined");
  }
  const double rmax = *std::max_element(fRmax.begin(), fRmax.end());
  const double zlo = fZ.front();
  const double zhi = fZ.back();
  double origin[3] = {0, 0, (zlo + zhi) / 2};
  SetBoxDimensions(rmax, rmax, (zhi - zlo) / 2, origin);
}

TGeoPgon::TGeoPgon(Double_t phi, Double_t dphi, Int_t nedges, Int_t nz)
    : TGeoPgon("", phi, dphi, nedges, nz) {}

TGeoPgon::TGeoPgon(const char* name, Double_t phi, Double_t dphi, Int_t nedges, Int_t nz)
    : TGeoPcon(name, phi, dphi, nz), fNedges(nedges) {
  if (nedges < 1) {
    throw std::invalid_argument(std::string("polygon ") + name + ": " + std::to_string(nedges) +
                                " edges");
  }
}

/// rho cos(phi - phi_c): the distance from the axis along the normal of the flat side of the
/// point's sector, whose centre is at azimuth phi_c.
Double_t TGeoPgon::RadialMeasure(const Double_t* point) const {
  const double sector = fDphi / fNedges;
  const double offset = tgeo_detail::AzimuthFrom(point[0], point[1], fPhi1);
  const double k = std::min(std::floor(offset / sector), fNedges - 1.0);
  const double centre = (k + 0.5) * sector;
  return std::hypot(point[0], point[1]) * std::cos((offset - centre) * kDegree);
}

/// The corners reach rmax / cos(half a sector) from the axis.
void TGeoPgon::ComputeBBox() {
  TGeoPcon::ComputeBBox();
  const double stretch = 1 / std::cos(fDphi / fNedges / 2 * kDegree);
  SetBoxDimensions(fDX * stretch, fDY * stretch, fDZ, fOrigin);
}

// ---- general trapezoid ---------------------------------------------------------------------

TGeoTrap::TGeoTrap(Double_t dz, Double_t theta, Double_t phi, Double_t h1, Double_t bl1,
                   Double_t tl1, Double_t alpha1, Double_t h2, Double_t bl2, Double_t tl2,
                   Double_t alpha2)
    : TGeoTrap("", dz, theta, phi, h1, bl1, tl1, alpha1, h2, bl2, tl2, alpha2) {}

TGeoTrap::TGeoTrap(const char* name, Double_t dz, Double_t theta, Double_t phi, Double_t h1,
                   Double_t bl1, Double_t tl1, Double_t alpha1, Double_t h2, Double_t bl2,
                   Double_t tl2, Double_t alpha2)
    : TGeoBBox(name, 0, 0, 0),
      fDz(dz),
      fTheta(theta),
      fPhi(phi),
      fH1(h1),
      fBl1(bl1),
      fTl1(tl1),
      fAlpha1(alpha1),
      fH2(h2),
      fBl2(bl2),
      fTl2(tl2),
      fAlpha2(alpha2) {
  // Face centre at z = -+dz: -+dz tan(theta) (cos phi, sin phi); x shifts by y tan(alpha).
  const double tx = std::tan(theta * kDegree) * std::cos(phi * kDegree);
  const double ty = std::tan(theta * kDegree) * std::sin(phi * kDegree);
  const double sign[2] = {-1, 1};
  const double h[2] = {h1, h2};
  const double bl[2] = {bl1, bl2};
  const double tl[2] = {tl1, tl2};
  const double shear[2] = {std::tan(alpha1 * kDegree), std::tan(alpha2 * kDegree)};
  for (int f = 0; f < 2; ++f) {
    const double cx = sign[f] * dz * tx;
    const double cy = sign[f] * dz * ty;
    const double y[4] = {-h[f], -h[f], h[f], h[f]};
    const double x[4] = {-bl[f], bl[f], tl[f], -tl[f]};
    for (int v = 0; v < 4; ++v) {
      fXY[f][v][0] = cx + x[v] + y[v] * shear[f];
      fXY[f][v][1] = cy + y[v];
    }
  }
  ComputeBBox();
}

/// At z the vertices are interpolated between the faces; the point must lie between the lower
/// and upper edges in y and, at its y, between the left and right sides in x.
Bool_t TGeoTrap::Contains(const Double_t* point) const {
  if (std::abs(point[2]) > fDz) return false;
  const double f = fDz > 0 ? (point[2] + fDz) / (2 * fDz) : 0;
  double v[4][2];
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 2; ++c)
      v[k][c] = fXY[0][k][c] + f * (fXY[1][k][c] - fXY[0][k][c]);
  }
  const double ylo = v[0][1];
  const double yhi = v[2][1];
  if (point[1] < ylo || point[1] > yhi) return false;
  const double g = yhi > ylo ? (point[1] - ylo) / (yhi - ylo) : 0;
  const double xleft = v[0][0] + g * (v[3][0] - v[0][0]);
  const double xright = v[1][0] + g * (v[2][0] - v[1][0]);
  return point[0] >= xleft && point[0] <= xright;
}

void TGeoTrap::ComputeBBox() {
  double lo[3] = {1e300, 1e300, -fDz};
  double hi[3] = {-1e300, -1e300, fDz};
  for (const auto& face : fXY) {
    for (const auto& vertex : face) {
      for (int c = 0; c < 2; ++c) {
        lo[c] = std::min(lo[c], vertex[c]);
        hi[c] = std::max(hi[c], vertex[c]);
      }
    }
  }
  double origin[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0};
  SetBoxDimensions((hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, fDz, origin);
}
