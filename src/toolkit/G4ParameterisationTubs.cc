#include "G4ParameterisationTubs.hh"

#include "G4Cons.hh"
#include "G4Tubs.hh"
#include "G4VPhysicalVolume.hh"

namespace {

/// The mother's shape in the terms both tubes and cones share.
struct MotherShape {
  G4double rmin1, rmax1, rmin2, rmax2, dz, sphi, dphi;
};

MotherShape ShapeOf(const G4VSolid* solid) {
  if (solid->GetEntityType() == "G4Cons") {
    const auto* c = static_cast<const G4Cons*>(solid);
    return {c->GetInnerRadiusMinusZ(), c->GetOuterRadiusMinusZ(), c->GetInnerRadiusPlusZ(),
            c->GetOuterRadiusPlusZ(),  c->GetZHalfLength(),       c->GetStartPhiAngle(),
            c->GetDeltaPhiAngle()};
  }
  const auto* t = static_cast<const G4Tubs*>(solid);
  return {t->GetInnerRadius(), t->GetOuterRadius(),   t->GetInnerRadius(),  t->GetOuterRadius(),
          t->GetZHalfLength(), t->GetStartPhiAngle(), t->GetDeltaPhiAngle()};
}

}  // namespace

G4VParameterisationTubs::G4VParameterisationTubs(EAxis axis, G4int nCopies, G4double offset,
                                                 G4double step, G4VSolid* msolid,
                                                 DivisionType divType)
    : G4VDivisionParameterisation(axis, nCopies, step, offset, divType, msolid) {
  const G4bool cone = msolid->GetEntityType() == "G4Cons";
  const char* axisName = axis == kRho ? "Rho" : axis == kPhi ? "Phi" : "Z";
  SetType(G4String(cone ? "DivisionCons" : "DivisionTubs") + axisName);
  if (axis != kRho && axis != kPhi && axis != kZAxis) {
    std::ostringstream message;
    message << "Axis not supported for divisions of " << msolid->GetEntityType() << " "
            << msolid->GetName() << ": only rho, phi and z.";
    G4Exception("G4VParameterisationTubs::G4VParameterisationTubs()", "GeomDiv0001", FatalException,
                message);
  }
  if (divType == DivWIDTH) {
    fnDiv = CalculateNDiv(MotherDimension(), step, offset);
  } else if (divType == DivNDIV) {
    fwidth = CalculateWidth(MotherDimension(), nCopies, offset);
  }
}

G4double G4VParameterisationTubs::MotherDimension() const {
  const MotherShape m = ShapeOf(fmotherSolid);
  if (faxis == kRho) return m.rmax1 - m.rmin1;  // cones: measured on the -z face
  if (faxis == kPhi) return m.dphi;
  return 2 * m.dz;
}

G4double G4VParameterisationTubs::GetMaxParameter() const {
  return MotherDimension();
}

// Shells and wedges sit at the mother's origin; wedge n is wedge 0 turned by
// n widths (a frame rotation of -n widths). Slices are centred on their z.
void G4VParameterisationTubs::ComputeTransformation(const G4int copyNo,
                                                    G4VPhysicalVolume* physVol) const {
  const MotherShape m = ShapeOf(fmotherSolid);
  G4ThreeVector origin(0, 0, 0);
  if (faxis == kZAxis) origin.setZ(-m.dz + OffsetZ() + (copyNo + 0.5) * fwidth);
  physVol->SetTranslation(origin);
  ChangeRotMatrix(physVol, faxis == kPhi ? -copyNo * fwidth : 0.0);
}

void G4VParameterisationTubs::ComputeDimensions(G4Tubs& tubs, const G4int copyNo,
                                                const G4VPhysicalVolume*) const {
  const MotherShape m = ShapeOf(fmotherSolid);
  G4double rmin = m.rmin1, rmax = m.rmax1, dz = m.dz, sphi = m.sphi, dphi = m.dphi;
  if (faxis == kRho) {
    rmin = m.rmin1 + foffset + fwidth * copyNo + fhgap;
    rmax = m.rmin1 + foffset + fwidth * (copyNo + 1) - fhgap;
  } else if (faxis == kPhi) {
    sphi = m.sphi + foffset + fhgap;
    dphi = fwidth - 2 * fhgap;
  } else {
    dz = 0.5 * fwidth - fhgap;
  }
  tubs.SetZHalfLength(dz);
  tubs.SetOuterRadius(rmax);
  tubs.SetInnerRadius(rmin);
  tubs.SetStartPhiAngle(sphi, false);
  tubs.SetDeltaPhiAngle(dphi);
}

// Shells split both faces of the cone in the same proportion; slices take the
// radii of the cone at their two ends.
void G4VParameterisationTubs::ComputeDimensions(G4Cons& cons, const G4int copyNo,
                                                const G4VPhysicalVolume*) const {
  const MotherShape m = ShapeOf(fmotherSolid);
  G4double rmin1 = m.rmin1, rmax1 = m.rmax1, rmin2 = m.rmin2, rmax2 = m.rmax2;
  G4double dz = m.dz, sphi = m.sphi, dphi = m.dphi;
  if (faxis == kRho) {
    const G4double scale = (m.rmax2 - m.rmin2) / (m.rmax1 - m.rmin1);
    rmin1 = m.rmin1 + foffset + fwidth * copyNo + fhgap;
    rmax1 = m.rmin1 + foffset + fwidth * (copyNo + 1) - fhgap;
    rmin2 = m.rmin2 + scale * (foffset + fwidth * copyNo) + fhgap;
    rmax2 = m.rmin2 + scale * (foffset + fwidth * (copyNo + 1)) - fhgap;
  } else if (faxis == kPhi) {
    sphi = m.sphi + foffset + fhgap;
    dphi = fwidth - 2 * fhgap;
  } else {
    const G4double z1 = -m.dz + OffsetZ() + fwidth * copyNo + fhgap;
    const G4double z2 = -m.dz + OffsetZ() + fwidth * (copyNo + 1) - fhgap;
    auto at = [&](G4double r1, G4double r2, G4double z) {
      return r1 + (r2 - r1) * (z + m.dz) / (2 * m.dz);
    };
    rmin1 = at(m.rmin1, m.rmin2, z1);
    rmax1 = at(m.rmax1, m.rmax2, z1);
    rmin2 = at(m.rmin1, m.rmin2, z2);
    rmax2 = at(m.rmax1, m.rmax2, z2);
    dz = 0.5 * (z2 - z1);
  }
  cons.SetInnerRadiusMinusZ(rmin1);
  cons.SetOuterRadiusMinusZ(rmax1);
  cons.SetInnerRadiusPlusZ(rmin2);
  cons.SetOuterRadiusPlusZ(rmax2);
  cons.SetZHalfLength(dz);
  cons.SetStartPhiAngle(sphi);
  cons.SetDeltaPhiAngle(dphi);
}
