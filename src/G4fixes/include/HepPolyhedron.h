#ifndef HEP_POLYHEDRON_HH
#define HEP_POLYHEDRON_HH

// The drawable and combinable representation of a solid: vertices numbered from 1 and facets
// numbered from 1, each facet a triangle or quadrilateral whose edges carry a visibility sign
// and the number of the facet across them. A facet's vertices run so that its normal points
// out of the solid. The object owns both tables; iterator positions and the number of steps
// per circle are kept once per thread.

#include <CLHEP/Geometry/Normal3D.h>
#include <CLHEP/Geometry/Point3D.h>
#include <CLHEP/Geometry/Transform3D.h>
#include <CLHEP/Geometry/Vector3D.h>

#include <iosfwd>

using G4Point3D = HepGeom::Point3D<double>;
using G4Vector3D = HepGeom::Vector3D<double>;
using G4Normal3D = HepGeom::Normal3D<double>;

#ifndef DEFAULT_NUMBER_OF_STEPS
#define DEFAULT_NUMBER_OF_STEPS 24
#endif

/// One facet: four (vertex, neighbour) slots; v < 0 marks an invisible edge starting there and
/// v = 0 in the fourth slot a triangle.
class G4Facet {
  friend class HepPolyhedron;
  friend std::ostream& operator<<(std::ostream&, const G4Facet& facet);

 private:
  struct G4Edge {
    int v, f;
  };
  G4Edge edge[4];

 public:
  G4Facet(int v1 = 0, int f1 = 0, int v2 = 0, int f2 = 0, int v3 = 0, int f3 = 0, int v4 = 0,
          int f4 = 0) {
    edge[0].v = v1;
    edge[0].f = f1;
    edge[1].v = v2;
    edge[1].f = f2;
    edge[2].v = v3;
    edge[2].f = f3;
    edge[3].v = v4;
    edge[3].f = f4;
  }
};

class HepPolyhedron {
  friend std::ostream& operator<<(std::ostream&, const HepPolyhedron& ph);

 protected:
  static thread_local int fNumberOfRotationSteps;
  int nvert, nface;
  G4Point3D* pV;
  G4Facet* pF;

  void AllocateMemory(int Nvert, int Nface);
  int FindNeighbour(int iFace, int iNode, int iOrder) const;
  G4Normal3D FindNodeNormal(int iFace, int iNode) const;
  void CreatePrism();
  void RotateEdge(int k1, int k2, double r1, double r2, int v1, int v2, int vEdge,
                  bool ifWholeCircle, int ns, int& kface);
  void SetSideFacets(int ii[4], int vv[4], int* kk, double* r, double dphi, int ns, int& kface);
  void RotateAroundZ(int nstep, double phi, double dphi, int np1, int np2, const double* z,
                     double* r, int nodeVis, int edgeVis);
  void SetReferences();
  void InvertFacets();

 public:
  HepPolyhedron() : nvert(0), nface(0), pV(nullptr), pF(nullptr) {}
  HepPolyhedron(const HepPolyhedron& from);
  virtual ~HepPolyhedron() {
    delete[] pV;
    delete[] pF;
  }
  HepPolyhedron& operator=(const HepPolyhedron& from);

  int GetNoVertices() const { return nvert; }
  int GetNoFacets() const { return nface; }

  HepPolyhedron& Transform(const HepGeom::Transform3D& t);

  bool GetNextVertexIndex(int& index, int& edgeFlag) const;
  G4Point3D GetVertex(int index) const;
  bool GetNextVertex(G4Point3D& vertex, int& edgeFlag) const;
  bool GetNextVertex(G4Point3D& vertex, int& edgeFlag, G4Normal3D& normal) const;
  bool GetNextEdgeIndeces(int& i1, int& i2, int& edgeFlag, int& iface1, int& iface2) const;
  bool GetNextEdgeIndeces(int& i1, int& i2, int& edgeFlag) const;
  bool GetNextEdge(G4Point3D& p1, G4Point3D& p2, int& edgeFlag) const;
  bool GetNextEdge(G4Point3D& p1, G4Point3D& p2, int& edgeFlag, int& iface1, int& iface2) const;
  void GetFacet(int iFace, int& n, int* iNodes, int* edgeFlags = nullptr,
                int* iFaces = nullptr) const;
  void GetFacet(int iFace, int& n, G4Point3D* nodes, int* edgeFlags = nullptr,
                G4Normal3D* normals = nullptr) const;
  bool GetNextFacet(int& n, G4Point3D* nodes, int* edgeFlags = nullptr,
                    G4Normal3D* normals = nullptr) const;
  G4Normal3D GetNormal(int iFace) const;
  G4Normal3D GetUnitNormal(int iFace) const;
  bool GetNextNormal(G4Normal3D& normal) const;
  bool GetNextUnitNormal(G4Normal3D& normal) const;

  double GetSurfaceArea() const;
  double GetVolume() const;

  static int GetNumberOfRotationSteps();
  static void SetNumberOfRotationSteps(int n);
  static void ResetNumberOfRotationSteps();

  /// Union, intersection and difference (this minus p); see the boolean processor.
  HepPolyhedron add(const HepPolyhedron& p) const;
  HepPolyhedron intersect(const HepPolyhedron& p) const;
  HepPolyhedron subtract(const HepPolyhedron& p) const;

  int createTwistedTrap(double Dz, const double xy1[][2], const double xy2[][2]);
  int createPolyhedron(int Nnodes, int Nfaces, const double xyz[][3], const int faces[][4]);
};

class HepPolyhedronTrd2 : public HepPolyhedron {
 public:
  HepPolyhedronTrd2(double Dx1, double Dx2, double Dy1, double Dy2, double Dz);
  ~HepPolyhedronTrd2() override = default;
};

class HepPolyhedronTrd1 : public HepPolyhedronTrd2 {
 public:
  HepPolyhedronTrd1(double Dx1, double Dx2, double Dy, double Dz);
  ~HepPolyhedronTrd1() override = default;
};

class HepPolyhedronBox : public HepPolyhedronTrd2 {
 public:
  HepPolyhedronBox(double Dx, double Dy, double Dz);
  ~HepPolyhedronBox() override = default;
};

class HepPolyhedronTrap : public HepPolyhedron {
 public:
  HepPolyhedronTrap(double Dz, double Theta, double Phi, double Dy1, double Dx1, double Dx2,
                    double Alp1, double Dy2, double Dx3, double Dx4, double Alp2);
  ~HepPolyhedronTrap() override = default;
};

class HepPolyhedronPara : public HepPolyhedronTrap {
 public:
  HepPolyhedronPara(double Dx, double Dy, double Dz, double Alpha, double Theta, double Phi);
  ~HepPolyhedronPara() override = default;
};

class HepPolyhedronParaboloid : public HepPolyhedron {
 public:
  HepPolyhedronParaboloid(double r1, double r2, double dz, double Phi1, double Dphi);
  ~HepPolyhedronParaboloid() override = default;
};

class HepPolyhedronHype : public HepPolyhedron {
 public:
  HepPolyhedronHype(double r1, double r2, double tan1, double tan2, double halfZ);
  ~HepPolyhedronHype() override = default;
};

class HepPolyhedronCons : public HepPolyhedron {
 public:
  HepPolyhedronCons(double Rmn1, double Rmx1, double Rmn2, double Rmx2, double Dz, double Phi1,
                    double Dphi);
  ~HepPolyhedronCons() override = default;
};

class HepPolyhedronCone : public HepPolyhedronCons {
 public:
  HepPolyhedronCone(double Rmn1, double Rmx1, double Rmn2, double Rmx2, double Dz);
  ~HepPolyhedronCone() override = default;
};

class HepPolyhedronTubs : public HepPolyhedronCons {
 public:
  HepPolyhedronTubs(double Rmin, double Rmax, double Dz, double Phi1, double Dphi);
  ~HepPolyhedronTubs() override = default;
};

class HepPolyhedronTube : public HepPolyhedronCons {
 public:
  HepPolyhedronTube(double Rmin, double Rmax, double Dz);
  ~HepPolyhedronTube() override = default;
};

class HepPolyhedronPgon : public HepPolyhedron {
 public:
  HepPolyhedronPgon(double phi, double dphi, int npdv, int nz, const double* z, const double* rmin,
                    const double* rmax);
  ~HepPolyhedronPgon() override = default;
};

class HepPolyhedronPcon : public HepPolyhedronPgon {
 public:
  HepPolyhedronPcon(double phi, double dphi, int nz, const double* z, const double* rmin,
                    const double* rmax);
  ~HepPolyhedronPcon() override = default;
};

class HepPolyhedronSphere : public HepPolyhedron {
 public:
  HepPolyhedronSphere(double rmin, double rmax, double phi, double dphi, double the, double dthe);
  ~HepPolyhedronSphere() override = default;
};

class HepPolyhedronTorus : public HepPolyhedron {
 public:
  HepPolyhedronTorus(double rmin, double rmax, double rtor, double phi, double dphi);
  ~HepPolyhedronTorus() override = default;
};

class HepPolyhedronEllipsoid : public HepPolyhedron {
 public:
  HepPolyhedronEllipsoid(double dx, double dy, double dz, double zcut1, double zcut2);
  ~HepPolyhedronEllipsoid() override = default;
};

class HepPolyhedronEllipticalCone : public HepPolyhedron {
 public:
  HepPolyhedronEllipticalCone(double dx, double dy, double z, double zcut1);
  ~HepPolyhedronEllipticalCone() override = default;
};

std::ostream& operator<<(std::ostream&, const G4Facet& facet);
std::ostream& operator<<(std::ostream&, const HepPolyhedron& ph);

#endif
