#ifndef G4PSEUDOSCENE_HH
#define G4PSEUDOSCENE_HH

#include "G4VGraphicsScene.hh"

/// A scene that draws nothing: every solid of a traversal reaches ProcessVolume.
class G4PseudoScene : public G4VGraphicsScene {
 public:
  void PreAddSolid(const G4Transform3D&, const G4VisAttributes&) override {}
  void PostAddSolid() override {}
  void AddSolid(const G4Box&) override;
  void AddSolid(const G4Cons&) override;
  void AddSolid(const G4Tubs&) override;
  void AddSolid(const G4Trap&) override;
  void AddSolid(const G4Sphere&) override;
  void AddSolid(const G4Polycone&) override;
  void AddSolid(const G4Polyhedra&) override;
  void AddSolid(const G4Orb&) override;
  void AddSolid(const G4Trd&) override;
  void AddSolid(const G4Para&) override;
  void AddSolid(const G4VSolid& s) override { ProcessVolume(s); }
  void AddCompound(const G4VTrajectory&) override {}
  void BeginPrimitives(const G4Transform3D&) override {}
  void EndPrimitives() override {}
  void BeginPrimitives2D(const G4Transform3D&) override {}
  void EndPrimitives2D() override {}
  void AddPrimitive(const G4Polyline&) override {}
  void AddPrimitive(const G4Text&) override {}
  void AddPrimitive(const G4Circle&) override {}
  void AddPrimitive(const G4Square&) override {}
  void AddPrimitive(const G4Polymarker&) override {}
  void AddPrimitive(const G4Polyhedron&) override {}

 protected:
  virtual void ProcessVolume(const G4VSolid&) {}
};

#endif
