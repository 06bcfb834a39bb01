#ifndef G4VGRAPHICSSCENE_HH
#define G4VGRAPHICSSCENE_HH

#include "G4Transform3D.hh"

class G4VSolid;
class G4Box;
class G4Cons;
class G4Tubs;
class G4Trap;
class G4Sphere;
class G4Polycone;
class G4Polyhedra;
class G4Orb;
class G4Trd;
class G4Para;
class G4VisAttributes;
class G4VTrajectory;
class G4Polyline;
class G4Text;
class G4Circle;
class G4Square;
class G4Polymarker;
class G4Polyhedron;

/// What a model describes itself to: solids between PreAddSolid and PostAddSolid (a solid
/// calls back the AddSolid of its own type), trajectories, and primitives between
/// BeginPrimitives and EndPrimitives, placed by the transformation given there.
class G4VGraphicsScene {
 public:
  virtual ~G4VGraphicsScene() = default;
  virtual void PreAddSolid(const G4Transform3D& objectTransformation,
                           const G4VisAttributes& visAttribs) = 0;
  virtual void PostAddSolid() = 0;
  virtual void AddSolid(const G4Box&) = 0;
  virtual void AddSolid(const G4Cons&) = 0;
  virtual void AddSolid(const G4Tubs&) = 0;
  virtual void AddSolid(const G4Trap&) = 0;
  virtual void AddSolid(const G4Sphere&) = 0;
  virtual void AddSolid(const G4Polycone&) = 0;
  virtual void AddSolid(const G4Polyhedra&) = 0;
  virtual void AddSolid(const G4Orb&) = 0;
  virtual void AddSolid(const G4Trd&) = 0;
  virtual void AddSolid(const G4Para&) = 0;
  virtual void AddSolid(const G4VSolid&) = 0;
  virtual void AddCompound(const G4VTrajectory&) = 0;
  virtual void BeginPrimitives(const G4Transform3D& objectTransformation = G4Transform3D()) = 0;
  virtual void EndPrimitives() = 0;
  virtual void BeginPrimitives2D(const G4Transform3D& objectTransformation = G4Transform3D()) = 0;
  virtual void EndPrimitives2D() = 0;
  virtual void AddPrimitive(const G4Polyline&) = 0;
  virtual void AddPrimitive(const G4Text&) = 0;
  virtual void AddPrimitive(const G4Circle&) = 0;
  virtual void AddPrimitive(const G4Square&) = 0;
  virtual void AddPrimitive(const G4Polymarker&) = 0;
  virtual void AddPrimitive(const G4Polyhedron&) = 0;
};

#endif
