#ifndef G4POLYHEDRON_HH
#define G4POLYHEDRON_HH

// The toolkit's polyhedra: the shapes of the polyhedron core, remembering the number of steps
// per circle they were made with so that a cached one can tell when it is out of date, and
// the vis attributes they are drawn with.

#include <memory>

#include "G4Visible.hh"
#include "HepPolyhedron.h"

class G4Polyhedron : public HepPolyhedron, public G4Visible {
 public:
  G4Polyhedron();
  G4Polyhedron(const HepPolyhedron& from);
  ~G4Polyhedron() override = default;

  int GetNumberOfRotationStepsAtTimeOfCreation() const {
    return fNumberOfRotationStepsAtTimeOfCreation;
  }

 private:
  int fNumberOfRotationStepsAtTimeOfCreation;
};

/// A solid's polyhedron, made on first use and made again when the number of steps per circle
/// has changed or the solid has said its shape changed. A copied solid starts without one.
class G4PolyhedronCache {
 public:
  G4PolyhedronCache() = default;
  G4PolyhedronCache(const G4PolyhedronCache&) {}
  G4PolyhedronCache& operator=(const G4PolyhedronCache&) {
    Invalidate();
    return *this;
  }
  /// `make` returns a new polyhedron (or null), owned by the cache from then on.
  template <class Make>
  G4Polyhedron* Get(Make make) {
    if (!fPolyhedron || fStale ||
        fPolyhedron->GetNumberOfRotationStepsAtTimeOfCreation() !=
            HepPolyhedron::GetNumberOfRotationSteps()) {
      fPolyhedron.reset(make());
      fStale = false;
    }
    return fPolyhedron.get();
  }
  void Invalidate() { fStale = true; }

 private:
  std::unique_ptr<G4Polyhedron> fPolyhedron;
  bool fStale = false;
};

/// One wrapper per core shape, with the core's constructor parameters.
#define G4_POLYHEDRON_SHAPE(Name, Params)          \
  class G4Polyhedron##Name : public G4Polyhedron { \
   public:                                         \
    G4Polyhedron##Name Params;                     \
    ~G4Polyhedron##Name() override = default;      \
  };

G4_POLYHEDRON_SHAPE(Box, (double dx, double dy, double dz))
G4_POLYHEDRON_SHAPE(Trd2, (double dx1, double dx2, double dy1, double dy2, double dz))
G4_POLYHEDRON_SHAPE(Trap, (double dz, double theta, double phi, double dy1, double dx1, double dx2,
                           double alp1, double dy2, double dx3, double dx4, double alp2))
G4_POLYHEDRON_SHAPE(Para, (double dx, double dy, double dz, double alpha, double theta, double phi))
G4_POLYHEDRON_SHAPE(Cons, (double rmin1, double rmax1, double rmin2, double rmax2, double dz,
                           double phi1, double dphi))
G4_POLYHEDRON_SHAPE(Tubs, (double rmin, double rmax, double dz, double phi1, double dphi))
G4_POLYHEDRON_SHAPE(Tube, (double rmin, double rmax, double dz))
G4_POLYHEDRON_SHAPE(Pcon, (double phi, double dphi, int nz, const double* z, const double* rmin,
                           const double* rmax))
G4_POLYHEDRON_SHAPE(Pgon, (double phi, double dphi, int npdv, int nz, const double* z,
                           const double* rmin, const double* rmax))
G4_POLYHEDRON_SHAPE(Sphere,
                    (double rmin, double rmax, double phi, double dphi, double the, double dthe))
G4_POLYHEDRON_SHAPE(Hype, (double r1, double r2, double tan1, double tan2, double halfZ))
G4_POLYHEDRON_SHAPE(Ellipsoid, (double ax, double by, double cz, double zCut1, double zCut2))

#undef G4_POLYHEDRON_SHAPE

#endif
