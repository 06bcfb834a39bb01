#include "G4ParameterisationPolycone.hh"

#include <algorithm>

#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4VPhysicalVolume.hh"

G4VParameterisationPolycone::G4VParameterisationPolycone(EAxis axis, G4int nCopies, G4double offset,
                                                         G4double step, G4VSolid* msolid,
                                                         DivisionType divType)
    : G4VDivisionParameterisation(axis, nCopies, step, offset, divType, msolid) {
  const G4bool phedra = msolid->GetEntityType() == "G4Polyhedra";
  const char* axisName = axis == kRho ? "Rho" : axis == kPhi ? "Phi" : "Z";
  SetType(G4String(phedra ? "DivisionPolyhedra" : "DivisionPolycone") + axisName);
  if (axis != kRho && axis != kPhi && axis != kZAxis) {
    std::ostringstream message;
    message << "Axis not supported for divisions of " << msolid->GetEntityType() << " "
            << msolid->GetName() << ": only rho, phi and z.";
    G4Exception("G4VParameterisationPolycone::G4VParameterisationPolycone()", "GeomDiv0001",
                FatalException, message);
  }
  const G4double motherDim = GetMaxParameter();
  if (divType == DivWIDTH) {
    fnDiv = CalculateNDiv(motherDim, step, offset);
  } else if (divType == DivNDIV) {
    fwidth = CalculateWidth(motherDim, nCopies, offset);
  }
  const Planes m = MotherPlanes();
  if (axis == kPhi && phedra && (fnDiv <= 0 || m.sides % fnDiv != 0)) {
    std::ostringstream message;
    message << "Configuration not supported." << G4endl << "Division along phi of "
            << msolid->GetName() << " into " << fnDiv << " cells must share its " << m.sides
            << " sides evenly.";
    G4Exception("G4VParameterisationPolycone::G4VParameterisationPolycone()", "GeomDiv0001",
                FatalException, message);
  }
}

G4VParameterisationPolycone::Planes G4VParameterisationPolycone::MotherPlanes() const {
  Planes planes;
  if (fmotherSolid->GetEntityType() == "G4Polyhedra") {
    const G4PolyhedraHistorical* h =
        static_cast<const G4Polyhedra*>(fmotherSolid)->GetOriginalParameters();
    planes = {h->Z_values, h->Rmin, h->Rmax, h->Start_angle, h->Opening_angle, h->numSide};
  } else {
    const G4PolyconeHistorical* h =
        static_cast<const G4Polycone*>(fmotherSolid)->GetOriginalParameters();
    planes = {h->Z_values, h->Rmin, h->Rmax, h->Start_angle, h->Opening_angle, 0};
  }
  return planes;
}

G4double G4VParameterisationPolycone::GetMaxParameter() const {
  const Planes m = MotherPlanes();
  if (faxis == kRho) return m.rmax.front() - m.rmin.front();
  if (faxis == kPhi) return m.opening;
  return m.z.back() - m.z.front();
}

G4VParameterisationPolycone::Planes G4VParameterisationPolycone::CellPlanes(G4int copyNo) const {
  const Planes m = MotherPlanes();
  Planes cell = m;
  if (faxis == kPhi) {
    cell.start = m.start + foffset + fhgap;
    cell.opening = fwidth - 2 * fhgap;
    if (m.sides > 0) cell.sides = m.sides / std::max(fnDiv, 1);
    return cell;
  }
  if (faxis == kRho) {
    const G4double span0 = m.rmax.front() - m.rmin.front();
    for (std::size_t i = 0; i < m.z.size(); ++i) {
      const G4double span = m.rmax[i] - m.rmin[i];
      cell.rmin[i] = m.rmin[i] + span * (foffset + fwidth * copyNo) / span0 + fhgap;
      cell.rmax[i] = m.rmin[i] + span * (foffset + fwidth * (copyNo + 1)) / span0 - fhgap;
    }
    return cell;
  }
  // z: the planes inside [z1, z2] and the cuts, relative to the slice's centre
  const G4double z1 = m.z.front() + foffset + fwidth * copyNo + fhgap;
  const G4double z2 = m.z.front() + foffset + fwidth * (copyNo + 1) - fhgap;
  const G4double zc = 0.5 * (z1 + z2);
  auto radiusAt = [&](const std::vector<G4double>& r, G4double z) {
    for (std::size_t i = 0; i + 1 < m.z.size(); ++i) {
      if (z >= m.z[i] && z <= m.z[i + 1]) {
        if (m.z[i + 1] == m.z[i]) return r[i + 1];
        return r[i] + (r[i + 1] - r[i]) * (z - m.z[i]) / (m.z[i + 1] - m.z[i]);
      }
    }
    return z < m.z.front() ? r.front() : r.back();
  };
  cell.z.clear();
  cell.rmin.clear();
  cell.rmax.clear();
  auto add = [&](G4double z, G4double rmin, G4double rmax) {
    cell.z.push_back(z - zc);
    cell.rmin.push_back(rmin);
    cell.rmax.push_back(rmax);
  };
  add(z1, radiusAt(m.rmin, z1), radiusAt(m.rmax, z1));
  for (std::size_t i = 0; i < m.z.size(); ++i) {
    if (m.z[i] > z1 && m.z[i] < z2) add(m.z[i], m.rmin[i], m.rmax[i]);
  }
  add(z2, radiusAt(m.rmin, z2), radiusAt(m.rmax, z2));
  return cell;
}

void G4VParameterisationPolycone::ComputeTransformation(const G4int copyNo,
                                                        G4VPhysicalVolume* physVol) const {
  G4ThreeVector origin(0, 0, 0);
  if (faxis == kZAxis) {
    const Planes m = MotherPlanes();
    origin.setZ(m.z.front() + OffsetZ() + (copyNo + 0.5) * fwidth);
  }
  physVol->SetTranslation(origin);
  ChangeRotMatrix(physVol, faxis == kPhi ? -copyNo * fwidth : 0.0);
}

namespace {
/// Gives a polycone or polyhedra the planes of a cell.
template <class Solid, class Historical>
void Rebuild(Solid& solid, G4double start, G4double opening, const std::vector<G4double>& z,
             const std::vector<G4double>& rmin, const std::vector<G4double>& rmax, Historical& h) {
  h.Start_angle = start;
  h.Opening_angle = opening;
  h.Num_z_planes = G4int(z.size());
  h.Z_values = z;
  h.Rmin = rmin;
  h.Rmax = rmax;
  solid.SetOriginalParameters(&h);
  solid.Reset();
}
}  // namespace

void G4VParameterisationPolycone::ComputeDimensions(G4Polycone& pcone, const G4int copyNo,
                                                    const G4VPhysicalVolume*) const {
  const Planes cell = CellPlanes(copyNo);
  G4PolyconeHistorical h;
  Rebuild(pcone, cell.start, cell.opening, cell.z, cell.rmin, cell.rmax, h);
}

void G4VParameterisationPolycone::ComputeDimensions(G4Polyhedra& phedra, const G4int copyNo,
                                                    const G4VPhysicalVolume*) const {
  const Planes cell = CellPlanes(copyNo);
  G4PolyhedraHistorical h;
  h.numSide = cell.sides;
  Rebuild(phedra, cell.start, cell.opening, cell.z, cell.rmin, cell.rmax, h);
}
