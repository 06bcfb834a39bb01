#include <TGEO/Azimuth.h>
#include <TGEO/DaughterGrid.h>
#include <TGeoBBox.h>
#include <TGeoManager.h>
#include <TGeoMatrix.h>
#include <TGeoMedium.h>
#include <TGeoNode.h>
#include <TGeoTube.h>
#include <TGeoVolume.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

/// Volumes with at least this many placed daughters search them through a grid.
constexpr int kIndexedDaughters = 8;
/// Margin (cm) added to each daughter's box, so that rounding in the transformation never
/// leaves a surface point outside its own box.
constexpr double kBoxMargin = 1e-7;

constexpr double kMaxPieces = 16;

/// The box in the mother frame of the daughter-frame box `centre` +- `extent`, widened by
/// kBoxMargin.
tgeo_detail::DaughterGrid::Box BoxInMother(const TGeoNode& node, const double* centre,
                                           const double* extent, int daughter) {
  tgeo_detail::DaughterGrid::Box b{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}, daughter};
  for (int corner = 0; corner < 8; ++corner) {
    const double local[3] = {centre[0] + ((corner & 1) ? extent[0] : -extent[0]),
                             centre[1] + ((corner & 2) ? extent[1] : -extent[1]),
                             centre[2] + ((corner & 4) ? extent[2] : -extent[2])};
    double master[3];
    node.LocalToMaster(local, master);
    for (int a = 0; a < 3; ++a) {
      b.lo[a] = std::min(b.lo[a], master[a]);
      b.hi[a] = std::max(b.hi[a], master[a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    const double margin = kBoxMargin * (1 + std::abs(b.lo[a]) + std::abs(b.hi[a]));
    b.lo[a] -= margin;
    b.hi[a] += margin;
  }
  return b;
}

std::string VolumeError(const TGeoVolume& volume, const std::string& what) {
  return std::string("volume ") + volume.GetName() + ": " + what;
}

/// A node's name: its volume's, "_" and the copy number, e.g. "HALL_1".
std::string NodeName(const TGeoVolume& volume, Int_t copy) {
  return std::string(volume.GetName()) + "_" + std::to_string(copy);
}

}  // namespace

TGeoVolume::TGeoVolume(const char* name, const TGeoShape* shape, const TGeoMedium* med)
    : TNamed(name, ""),
      fShape(const_cast<TGeoShape*>(shape)),
      fMedium(const_cast<TGeoMedium*>(med)) {
  if (gGeoManager) {
    if (fShape) gGeoManager->Adopt(fShape);
    gGeoManager->Adopt(this);
  }
}

TGeoVolume::~TGeoVolume() = default;

TGeoMaterial* TGeoVolume::GetMaterial() const {
  return fMedium ? fMedium->GetMaterial() : nullptr;
}

TGeoNode* TGeoVolume::GetNode(Int_t i) const {
  return i >= 0 && i < GetNdaughters() ? fNodes[i].get() : nullptr;
}

Bool_t TGeoVolume::Contains(const Double_t* point) const {
  return fShape && fShape->Contains(point);
}

void TGeoVolume::AddNode(TGeoVolume* vol, Int_t copy_no, TGeoMatrix* mat, Option_t*) {
  if (fDivision) throw std::logic_error(VolumeError(*this, "divided; it takes no placements"));
  if (!vol) throw std::invalid_argument(VolumeError(*this, "placement of no volume"));
  if (!mat) mat = gGeoIdentity;
  if (!mat) throw std::logic_error(VolumeError(*this, "placement without a matrix or manager"));
  auto node = std::make_unique<TGeoNodeMatrix>(vol, mat);
  node->SetMotherVolume(this);
  node->SetName(NodeName(*vol, copy_no).c_str());
  node->SetNumber(copy_no);
  fNodes.push_back(std::move(node));
  fGrid.reset();  // rebuilt when the geometry is closed again
}

TGeoVolume* TGeoVolume::Divide(const char* divname, Int_t iaxis, Int_t ndiv, Double_t start,
                               Double_t step, Int_t numed, Option_t*) {
  if (!gGeoManager) throw std::logic_error(VolumeError(*this, "division without a manager"));
  if (!fNodes.empty()) throw std::logic_error(VolumeError(*this, "divided after placements"));
  if (ndiv < 1 || !(step > 0)) {
    throw std::invalid_argument(VolumeError(*this, "division into " + std::to_string(ndiv) +
                                                       " cells of width " + std::to_string(step)));
  }
  TGeoMedium* medium = fMedium;
  if (numed != 0) {
    medium = gGeoManager->MediumNumbered(numed);
    if (!medium)
      throw std::invalid_argument(VolumeError(*this, "no medium " + std::to_string(numed)));
  }

  // Box cells are centred in their frame; a phi cell spans -step/2 to +step/2 about its own
  // x axis and is turned to the azimuth of its centre.
  const bool isBox = fShape && typeid(*fShape) == typeid(TGeoBBox);
  const bool isTube =
      fShape && (typeid(*fShape) == typeid(TGeoTube) || typeid(*fShape) == typeid(TGeoTubeSeg));
  TGeoShape* cellShape = nullptr;
  Int_t axis = -1;
  if (isBox && (iaxis == 1 || iaxis == 2)) {
    auto* box = static_cast<TGeoBBox*>(fShape);
    axis = iaxis - 1;
    cellShape = new TGeoBBox(axis == 0 ? step / 2 : box->GetDX(),
                             axis == 1 ? step / 2 : box->GetDY(), box->GetDZ());
  } else if (isTube && iaxis == 2) {
    axis = 2;
    auto* tube = static_cast<TGeoTube*>(fShape);
    cellShape =
        new TGeoTubeSeg(tube->GetRmin(), tube->GetRmax(), tube->GetDz(), -step / 2, step / 2);
  } else {
    throw std::invalid_argument(
        VolumeError(*this, "no division along axis " + std::to_string(iaxis) + " of its shape"));
  }
  auto* cells = new TGeoVolume(divname, cellShape, medium);

  for (Int_t i = 0; i < ndiv; ++i) {
    const double centre = start + (i + 0.5) * step;
    TGeoMatrix* matrix = nullptr;
    if (axis == 0) {
      matrix = new TGeoTranslation(centre, 0, 0);
    } else if (axis == 1) {
      matrix = new TGeoTranslation(0, centre, 0);
    } else {
      auto* turn = new TGeoRotation("", 90, centre, 90, centre + 90, 0, 0);
      matrix = new TGeoCombiTrans(0, 0, 0, turn);
    }
    auto node = std::make_unique<TGeoNodeOffset>(cells, i, start + i * step, matrix);
    node->SetMotherVolume(this);
    node->SetName(NodeName(*cells, i + 1).c_str());
    node->SetNumber(i + 1);
    fNodes.push_back(std::move(node));
  }
  fDivision = std::make_unique<Division>(Division{axis, ndiv, start, step});
  return cells;
}

/// The cell index comes straight from the coordinate: i = floor((u - start) / step), with u
/// the x, y or the azimuth (degrees, counted from start into [0, 360)). Points outside the
/// cells stay in this volume.
TGeoNode* TGeoVolume::FindCell(const Double_t* point, Double_t* local) const {
  double offset;
  if (fDivision->axis < 2) {
    offset = point[fDivision->axis] - fDivision->start;
  } else {
    offset = tgeo_detail::AzimuthFrom(point[0], point[1], fDivision->start);
  }
  double cell = std::floor(offset / fDivision->step);
  if (cell == fDivision->ndiv && offset == fDivision->ndiv * fDivision->step) cell -= 1;
  if (!(cell >= 0 && cell < fDivision->ndiv)) return nullptr;
  TGeoNode* node = fNodes[static_cast<size_t>(cell)].get();
  node->MasterToLocal(point, local);
  return node;
}

TGeoNode* TGeoVolume::TryDaughter(Int_t i, const Double_t* point, Double_t* local) const {
  TGeoNode* node = fNodes[i].get();
  node->MasterToLocal(point, local);
  return node->GetVolume()->Contains(local) ? node : nullptr;
}

TGeoNode* TGeoVolume::FindDaughter(const Double_t* point, Double_t* local) const {
  if (fDivision) return FindCell(point, local);
  if (fGrid) {
    const int* first;
    const int* last;
    fGrid->Candidates(point, &first, &last);
    for (const int* d = first; d != last; ++d) {
      if (TGeoNode* node = TryDaughter(*d, point, local)) return node;
    }
    return nullptr;
  }
  for (Int_t i = 0; i < GetNdaughters(); ++i) {
    if (TGeoNode* node = TryDaughter(i, point, local)) return node;
  }
  return nullptr;
}

/// Each daughter's box is cut along its longest side into near-cubic pieces (at most
/// kMaxPieces), and each piece is entered as the box of its eight corners in this frame: a long
/// tilted daughter, such as a stereo straw, then covers only the cells along its axis.
void TGeoVolume::Voxelize() {
  fGrid.reset();
  if (fDivision || GetNdaughters() < kIndexedDaughters) return;
  std::vector<tgeo_detail::DaughterGrid::Box> boxes;
  boxes.reserve(fNodes.size());
  for (Int_t d = 0; d < GetNdaughters(); ++d) {
    const TGeoNode& node = *fNodes[d];
    const auto* box = dynamic_cast<const TGeoBBox*>(node.GetVolume()->GetShape());
    if (!box) return;  // a shape without a box: keep the full search
    double half[3] = {box->GetDX(), box->GetDY(), box->GetDZ()};
    const Double_t* origin = box->GetOrigin();
    int longest = 0;
    for (int a = 1; a < 3; ++a) {
      if (half[a] > half[longest]) longest = a;
    }
    double second = 0;
    for (int a = 0; a < 3; ++a) {
      if (a != longest) second = std::max(second, half[a]);
    }
    const int pieces =
        second > 0
            ? static_cast<int>(std::clamp(std::round(half[longest] / second), 1.0, kMaxPieces))
            : 1;
    const double pieceHalf = half[longest] / pieces;
    for (int piece = 0; piece < pieces; ++piece) {
      double centre[3] = {origin[0], origin[1], origin[2]};
      centre[longest] += -half[longest] + (2 * piece + 1) * pieceHalf;
      double extent[3] = {half[0], half[1], half[2]};
      extent[longest] = pieceHalf;
      boxes.push_back(BoxInMother(node, centre, extent, d));
    }
  }
  fGrid = std::make_unique<tgeo_detail::DaughterGrid>(boxes, GetNdaughters());
}
