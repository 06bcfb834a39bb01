#ifndef G4VGRAPHICSSCENE_HH
#define G4VGRAPHICSSCENE_HH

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

/// What a solid describes itself to when it is drawn.
class G4VGraphicsScene {
 public:
  virtual ~G4VGraphicsScene() = default;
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
};

#endif
