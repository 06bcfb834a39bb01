#ifndef G4FIXES_BOOLEAN_PROCESSOR_HH
#define G4FIXES_BOOLEAN_PROCESSOR_HH

// The records and the one-shot processor of the polyhedron booleans, shared by the operations
// of the polyhedron and by the operation sequence.

#include <CLHEP/Geometry/Plane3D.h>

#include <vector>

#include "HepPolyhedron.h"

using Plane = HepGeom::Plane3D<double>;

/// A node of the tables; `s` is 0 for an accepted node, else the edge a temporary cut point lies
/// on. The result builder reuses it as a use mark and new number.
struct ExtNode {
  G4Point3D v;
  int s;
  explicit ExtNode(const G4Point3D& p = G4Point3D(), int k = 0) : v(p), s(k) {}
};

/// A directed edge of a face chain; a negative `iface2` = -e names the partner edge e of an
/// edge made by contour merging or triangulation.
struct ExtEdge {
  int i1, i2;
  int iface1, iface2;
  int ivis;
  int inext;
  ExtEdge(int k1 = 0, int k2 = 0, int kface1 = 0, int kface2 = 0, int kvis = 0)
      : i1(k1), i2(k2), iface1(kface1), iface2(kface2), ivis(kvis), inext(0) {}
  void invert() { std::swap(i1, i2); }
};

/// Face states held in `inew` when it is not positive.
enum FaceState { kUntouched = 0, kAccepted = -1, kRebuilt = -2, kRejected = -3, kDefective = -4 };

class ExtFace {
 public:
  std::vector<ExtEdge>* edges;
  int iedges[4];
  Plane plane;
  double rmin[3], rmax[3];
  int iold;
  int inew;
  int iprev, inext;

  ExtFace(std::vector<ExtEdge>* table, int iedge)
      : edges(table),
        iedges{0, 0, 0, 0},
        plane(),
        rmin{0, 0, 0},
        rmax{0, 0, 0},
        iold(iedge),
        inew(0),
        iprev(0),
        inext(0) {}

  /// Reverses both edge chains (each edge inverted, links reversed) and the plane.
  void invert() {
    iold = ReverseChain(iold);
    if (inew > 0) inew = ReverseChain(inew);
    plane = Plane(-plane.a(), -plane.b(), -plane.c(), -plane.d());
  }

 private:
  int ReverseChain(int head) {
    int previous = 0;
    for (int iedge = head; iedge > 0;) {
      ExtEdge& edge = (*edges)[iedge];
      edge.invert();
      const int next = edge.inext;
      edge.inext = previous;
      previous = iedge;
      iedge = next;
    }
    return (head > 0) ? previous : head;
  }
};

/// A doubly linked list of faces threaded through their `iprev` and `inext`.
class FaceList {
 public:
  explicit FaceList(std::vector<ExtFace>& table) : faces(table) {}
  void clean() {
    ihead = 0;
    ilast = 0;
  }
  int front() const { return ihead; }
  void push_back(int i) {
    if (ilast == 0) {
      ihead = i;
    } else {
      faces[ilast].inext = i;
    }
    faces[i].iprev = ilast;
    faces[i].inext = 0;
    ilast = i;
  }
  void remove(int i) {
    ExtFace& face = faces[i];
    if (ihead == i) {
      ihead = face.inext;
    } else {
      faces[face.iprev].inext = face.inext;
    }
    if (ilast == i) {
      ilast = face.iprev;
    } else {
      faces[face.inext].iprev = face.iprev;
    }
    face.iprev = 0;
    face.inext = 0;
  }

 private:
  std::vector<ExtFace>& faces;
  int ihead = 0;
  int ilast = 0;
};

/// The result under construction: the polyhedron with its tables opened to the builder.
class ExtPolyhedron : public HepPolyhedron {
 public:
  ExtPolyhedron() = default;
  ExtPolyhedron& operator=(const HepPolyhedron& from) {
    HepPolyhedron::operator=(from);
    return *this;
  }
  void Allocate(int nv, int nf) { AllocateMemory(nv, nf); }
  void SetVertex(int i, const G4Point3D& p) { pV[i] = p; }
  void SetFacet(int i, const G4Facet& facet) { pF[i] = facet; }
};

enum Operation { kUnion = 0, kIntersection = 1, kSubtraction = 2 };

class BooleanProcessor {
 public:
  BooleanProcessor()
      : result_faces(faces), suitable_faces(faces), unsuitable_faces(faces), unknown_faces(faces) {}

  HepPolyhedron execute(int op, const HepPolyhedron& a, const HepPolyhedron& b, int& err);

  static int get_shift() { return ishift; }
  static void set_shift(int n) { ishift = n; }
  static int get_num_shift() { return kNumShifts; }

  void dump();
  void dump(const FaceList& list);

 private:
  static constexpr int kNumShifts = 8;
  /// Displacements of the second operand, in units of the tolerance.
  static constexpr int kShift[kNumShifts][3] = {{31, 23, 17},   {-31, -23, -17}, {-23, 17, 31},
                                                {23, -17, -31}, {-17, -31, 23},  {17, 31, -23},
                                                {31, -23, 17},  {-31, 23, -17}};
  static thread_local int ishift;

  void reset();
  void takePolyhedron(const HepPolyhedron& p, double dx, double dy, double dz);
  double findMinMax();
  void selectOutsideFaces(int& ifaces, int& iout);
  void testFaceVsFace(int iface1, int iface2);
  int testFaceVsPlane(ExtEdge& edge);
  int testEdgeVsEdge(ExtEdge& edge1, ExtEdge& edge2);
  void renumberNodes(int& i1, int& i2, int& i3, int& i4);
  void divideEdge(int& i1, int& i2);
  void insertEdge(const ExtEdge& edge);
  void caseII(ExtEdge& edge1, ExtEdge& edge2);
  void caseIE(ExtEdge&, ExtEdge&) { processor_error = 1; }
  void caseEE(ExtEdge&, ExtEdge&) { processor_error = 1; }
  void removeJunkNodes();

  void invertNewEdges(int iface);
  void checkDoubleEdges(int) {}
  void assembleFace(int what, int iface);
  void assembleNewFaces(int what, int ihead);
  void initiateLists();
  void assemblePolyhedra();
  bool isInside(const G4Point3D& point, const FaceList& list) const;
  void triangulateFace(int iface);
  void findABC(double x1, double y1, double x2, double y2, double& a, double& b, double& c) const;
  int checkDirection(const double* x, const double* y) const;
  int checkIntersection(int ix, int iy, int i1, int i2) const;
  void mergeContours(int ix, int iy, int kext, int kint);
  int checkTriangle(int iedge1, int iedge2, int ix, int iy) const;
  void triangulateContour(int ix, int iy, int ihead);
  void modifyReference(int iface, int i1, int i2, int iref);
  HepPolyhedron createPolyhedron();

  int NodeCount(const ExtFace& face) const { return (face.iedges[3] == 0) ? 3 : 4; }
  const G4Point3D& StartNode(const ExtFace& face, int k) const {
    return nodes[edges[face.iedges[k]].i1].v;
  }
  int UnlinkEdgeStartingAt(int& head, int node);
  void Classify(FaceList& list, bool keep);

  std::vector<ExtNode> nodes;
  std::vector<ExtEdge> edges;
  std::vector<ExtFace> faces;
  int processor_error = 0;
  int operation = 0;
  int ifaces1 = 0, ifaces2 = 0;
  int iout1 = 0, iout2 = 0;
  int iunk1 = 0, iunk2 = 0;
  double rmin[3] = {0, 0, 0}, rmax[3] = {0, 0, 0};
  double del = 0;
  FaceList result_faces, suitable_faces, unsuitable_faces, unknown_faces;
  std::vector<int> external_contours, internal_contours;
};

#endif
