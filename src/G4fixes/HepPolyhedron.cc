// Storage, topology, iteration and measures of the polyhedron, and its construction by sweeping
// (r, z) contours round the z axis.

#include "HepPolyhedron.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

constexpr double kWholeCircle = 6.283185307179586;
constexpr double kPerMillion = 1e-6;
constexpr double kPi = 3.14159265358979323846;
/// Radii below this (mm) are the axis: 0.01 nm, one unit in the last place above 1e-8.
constexpr double kSpatialTolerance = 1.0000000000000002e-08;
constexpr int kMinRotationSteps = 3;

}  // namespace

thread_local int HepPolyhedron::fNumberOfRotationSteps = DEFAULT_NUMBER_OF_STEPS;

HepPolyhedron::HepPolyhedron(const HepPolyhedron& from) : HepPolyhedron() {
  AllocateMemory(from.nvert, from.nface);
  for (int i = 1; i <= nvert; ++i)
    pV[i] = from.pV[i];
  for (int i = 1; i <= nface; ++i)
    pF[i] = from.pF[i];
}

HepPolyhedron& HepPolyhedron::operator=(const HepPolyhedron& from) {
  if (this != &from) {
    AllocateMemory(from.nvert, from.nface);
    for (int i = 1; i <= nvert; ++i)
      pV[i] = from.pV[i];
    for (int i = 1; i <= nface; ++i)
      pF[i] = from.pF[i];
  }
  return *this;
}

void HepPolyhedron::AllocateMemory(int Nvert, int Nface) {
  if (nvert == Nvert && nface == Nface) return;
  delete[] pV;
  delete[] pF;
  if (Nvert > 0 && Nface > 0) {
    nvert = Nvert;
    nface = Nface;
    pV = new G4Point3D[nvert + 1];
    pF = new G4Facet[nface + 1];
  } else {
    nvert = 0;
    nface = 0;
    pV = nullptr;
    pF = nullptr;
  }
}

void HepPolyhedron::CreatePrism() {
  pF[1] = G4Facet(1, 2, 4, 3, 3, 4, 2, 5);
  pF[2] = G4Facet(5, 6, 8, 3, 4, 1, 1, 5);
  pF[3] = G4Facet(8, 6, 7, 4, 3, 1, 4, 2);
  pF[4] = G4Facet(7, 6, 6, 5, 2, 1, 3, 3);
  pF[5] = G4Facet(6, 6, 5, 2, 1, 1, 2, 4);
  pF[6] = G4Facet(5, 5, 6, 4, 7, 3, 8, 2);
}

void HepPolyhedron::SetReferences() {
  if (nface <= 0) return;

  // Each edge waits in the list of its lower vertex until the facet across it arrives.
  struct edgeListMember {
    edgeListMember* next;
    int v2;
    int iface;
    int iedge;
  };
  std::vector<edgeListMember> pool(2 * nface);
  std::vector<edgeListMember*> headList(nvert, nullptr);
  edgeListMember* freeList = pool.data();
  for (int i = 0; i < 2 * nface - 1; ++i)
    pool[i].next = &pool[i + 1];
  pool[2 * nface - 1].next = nullptr;

  for (int iface = 1; iface <= nface; ++iface) {
    const int nnode = (pF[iface].edge[3].v == 0) ? 3 : 4;
    for (int iedge = 0; iedge < nnode; ++iedge) {
      int k1 = iedge;
      int k2 = (iedge < nnode - 1) ? iedge + 1 : 0;
      int i1 = std::abs(pF[iface].edge[k1].v);
      int i2 = std::abs(pF[iface].edge[k2].v);
      if (i1 > i2) std::swap(i1, i2);
      k1 = i1;
      k2 = i2;

      edgeListMember*& head = headList[k1 - 1];
      if (head == nullptr) {
        if (freeList == nullptr) {
          std::cerr << "Polyhedron::SetReferences: bad link " << std::endl;
          break;
        }
        head = freeList;
        freeList = freeList->next;
        head->next = nullptr;
        head->v2 = k2;
        head->iface = iface;
        head->iedge = iedge;
        continue;
      }

      edgeListMember* prev = nullptr;
      edgeListMember* cur = head;
      while (cur != nullptr && cur->v2 != k2) {
        prev = cur;
        cur = cur->next;
      }
      if (cur != nullptr) {
        if (prev == nullptr) {
          head = cur->next;
        } else {
          prev->next = cur->next;
        }
        const int otherFace = cur->iface;
        const int otherEdge = cur->iedge;
        pF[iface].edge[iedge].f = otherFace;
        pF[otherFace].edge[otherEdge].f = iface;
        const int vThis = pF[iface].edge[iedge].v;
        const int vOther = pF[otherFace].edge[otherEdge].v;
        if ((vThis > 0) != (vOther > 0)) {
          std::cerr << "Polyhedron::SetReferences: different edge visibility " << iface << "/"
                    << iedge << "/" << vThis << " and " << otherFace << "/" << otherEdge << "/"
                    << vOther << std::endl;
        }
        cur->next = freeList;
        freeList = cur;
      } else {
        if (freeList == nullptr) {
          std::cerr << "Polyhedron::SetReferences: bad link " << std::endl;
          continue;
        }
        edgeListMember* added = freeList;
        freeList = freeList->next;
        added->next = nullptr;
        added->v2 = k2;
        added->iface = iface;
        added->iedge = iedge;
        prev->next = added;
      }
    }
  }

  for (int i = 0; i < nvert; ++i) {
    if (headList[i] != nullptr) {
      std::cerr << "Polyhedron::SetReferences: List " << i << " is not empty" << std::endl;
    }
  }
}

void HepPolyhedron::InvertFacets() {
  if (nface <= 0) return;
  for (int iface = 1; iface <= nface; ++iface) {
    const G4Facet old = pF[iface];
    const int n = (old.edge[3].v == 0) ? 3 : 4;
    for (int k = 0; k < n; ++k) {
      const int next = (k + 1) % n;
      const int sign = (old.edge[k].v < 0) ? -1 : 1;
      pF[iface].edge[n - 1 - k].v = sign * std::abs(old.edge[next].v);
      pF[iface].edge[n - 1 - k].f = old.edge[k].f;
    }
  }
}

HepPolyhedron& HepPolyhedron::Transform(const HepGeom::Transform3D& t) {
  if (nvert <= 0) return *this;
  for (int i = 1; i <= nvert; ++i)
    pV[i] = t * pV[i];

  // Vectors take the rotation part: the images of the unit vectors minus that of the origin.
  const G4Point3D origin = t * G4Point3D(0, 0, 0);
  const G4Vector3D x = t * G4Point3D(1, 0, 0) - origin;
  const G4Vector3D y = t * G4Point3D(0, 1, 0) - origin;
  const G4Vector3D z = t * G4Point3D(0, 0, 1) - origin;
  if (x.cross(y).dot(z) < 0) InvertFacets();
  return *this;
}

bool HepPolyhedron::GetNextVertexIndex(int& index, int& edgeFlag) const {
  static thread_local int iFace = 1;
  static thread_local int iQ = 0;
  if (nface < 1) return false;
  const int vIndex = pF[iFace].edge[iQ].v;
  edgeFlag = (vIndex > 0) ? 1 : 0;
  index = std::abs(vIndex);
  if (iQ < 3 && pF[iFace].edge[iQ + 1].v != 0) {
    ++iQ;
    return true;
  }
  iQ = 0;
  if (++iFace > nface) iFace = 1;
  return false;
}

G4Point3D HepPolyhedron::GetVertex(int index) const {
  if (index <= 0 || index > nvert) {
    std::cerr << "HepPolyhedron::GetVertex: irrelevant index " << index << std::endl;
    return G4Point3D();
  }
  return pV[index];
}

bool HepPolyhedron::GetNextVertex(G4Point3D& vertex, int& edgeFlag) const {
  int index;
  const bool rep = GetNextVertexIndex(index, edgeFlag);
  if (index > 0 && index <= nvert) vertex = pV[index];
  return rep;
}

bool HepPolyhedron::GetNextVertex(G4Point3D& vertex, int& edgeFlag, G4Normal3D& normal) const {
  static thread_local int iFace = 1;
  static thread_local int iNode = 0;
  if (nface == 0) return false;
  const int k = pF[iFace].edge[iNode].v;
  edgeFlag = (k > 0) ? 1 : -1;
  vertex = pV[std::abs(k)];
  normal = FindNodeNormal(iFace, std::abs(k));
  if (iNode >= 3 || pF[iFace].edge[iNode + 1].v == 0) {
    iNode = 0;
    if (++iFace > nface) iFace = 1;
    return false;
  }
  ++iNode;
  return true;
}

bool HepPolyhedron::GetNextEdgeIndeces(int& i1, int& i2, int& edgeFlag, int& iface1,
                                       int& iface2) const {
  static thread_local int iFace = 1;
  static thread_local int iQ = 0;
  static thread_local int iOrder = 1;
  if (nface < 1) return false;

  // Each edge is met twice, once from each side; only the pass in the chosen order reports it.
  // The order is chosen so that the last facet's closing edge is reported.
  if (iFace == 1 && iQ == 0) {
    const int first = std::abs(pF[nface].edge[0].v);
    const int last = std::abs(pF[nface].edge[3].v != 0 ? pF[nface].edge[3].v : pF[nface].edge[2].v);
    if (first < last) iOrder = -1;
  }

  int k1;
  int k2;
  int kflag;
  int kface1;
  int kface2;
  do {
    kflag = pF[iFace].edge[iQ].v;
    k1 = std::abs(kflag);
    kface1 = iFace;
    kface2 = pF[iFace].edge[iQ].f;
    if (iQ >= 3 || pF[iFace].edge[iQ + 1].v == 0) {
      iQ = 0;
      k2 = std::abs(pF[iFace].edge[iQ].v);
      ++iFace;
    } else {
      ++iQ;
      k2 = std::abs(pF[iFace].edge[iQ].v);
    }
  } while (iOrder * k1 > iOrder * k2);

  i1 = k1;
  i2 = k2;
  edgeFlag = (kflag > 0) ? 1 : 0;
  iface1 = kface1;
  iface2 = kface2;

  if (iFace > nface) {
    iFace = 1;
    iOrder = 1;
    return false;
  }
  return true;
}

bool HepPolyhedron::GetNextEdgeIndeces(int& i1, int& i2, int& edgeFlag) const {
  int kface1;
  int kface2;
  return GetNextEdgeIndeces(i1, i2, edgeFlag, kface1, kface2);
}

bool HepPolyhedron::GetNextEdge(G4Point3D& p1, G4Point3D& p2, int& edgeFlag) const {
  int i1 = 0;
  int i2 = 0;
  const bool rep = GetNextEdgeIndeces(i1, i2, edgeFlag);
  if (i1 > 0) p1 = pV[i1];
  if (i2 > 0) p2 = pV[i2];
  return rep;
}

bool HepPolyhedron::GetNextEdge(G4Point3D& p1, G4Point3D& p2, int& edgeFlag, int& iface1,
                                int& iface2) const {
  int i1 = 0;
  int i2 = 0;
  const bool rep = GetNextEdgeIndeces(i1, i2, edgeFlag, iface1, iface2);
  if (i1 > 0) p1 = pV[i1];
  if (i2 > 0) p2 = pV[i2];
  return rep;
}

void HepPolyhedron::GetFacet(int iFace, int& n, int* iNodes, int* edgeFlags, int* iFaces) const {
  if (iFace < 1 || iFace > nface) {
    std::cerr << "HepPolyhedron::GetFacet: irrelevant index " << iFace << std::endl;
    n = 0;
    return;
  }
  int k = 0;
  for (; k < 4; ++k) {
    const int v = pF[iFace].edge[k].v;
    if (v == 0) break;
    if (iFaces != nullptr) iFaces[k] = pF[iFace].edge[k].f;
    iNodes[k] = std::abs(v);
    if (edgeFlags != nullptr) edgeFlags[k] = (v > 0) ? 1 : -1;
  }
  n = k;
}

void HepPolyhedron::GetFacet(int index, int& n, G4Point3D* nodes, int* edgeFlags,
                             G4Normal3D* normals) const {
  int iNodes[4];
  GetFacet(index, n, iNodes, edgeFlags);
  if (n == 0) return;
  for (int k = 0; k < n; ++k) {
    nodes[k] = pV[iNodes[k]];
    if (normals != nullptr) normals[k] = FindNodeNormal(index, iNodes[k]);
  }
}

bool HepPolyhedron::GetNextFacet(int& n, G4Point3D* nodes, int* edgeFlags,
                                 G4Normal3D* normals) const {
  static thread_local int iFace = 1;
  if (nface < 1) return false;
  if (edgeFlags == nullptr) {
    GetFacet(iFace, n, nodes);
  } else {
    GetFacet(iFace, n, nodes, edgeFlags, normals);
  }
  if (++iFace > nface) {
    iFace = 1;
    return false;
  }
  return true;
}

/// Facet normal N = (P2 - P0) x (P3 - P1), with P3 = P0 for a triangle; |N| is twice the area.
G4Normal3D HepPolyhedron::GetNormal(int iFace) const {
  if (iFace < 1 || iFace > nface) {
    std::cerr << "HepPolyhedron::GetNormal: irrelevant index " << iFace << std::endl;
    return G4Normal3D();
  }
  const int i0 = std::abs(pF[iFace].edge[0].v);
  const int i1 = std::abs(pF[iFace].edge[1].v);
  const int i2 = std::abs(pF[iFace].edge[2].v);
  int i3 = std::abs(pF[iFace].edge[3].v);
  if (i3 == 0) i3 = i0;
  return (pV[i2] - pV[i0]).cross(pV[i3] - pV[i1]);
}

G4Normal3D HepPolyhedron::GetUnitNormal(int iFace) const {
  if (iFace < 1 || iFace > nface) {
    std::cerr << "HepPolyhedron::GetUnitNormal: irrelevant index " << iFace << std::endl;
    return G4Normal3D();
  }
  return GetNormal(iFace).unit();
}

bool HepPolyhedron::GetNextNormal(G4Normal3D& normal) const {
  static thread_local int iFace = 1;
  if (nface < 1) return false;
  normal = GetNormal(iFace);
  if (++iFace > nface) {
    iFace = 1;
    return false;
  }
  return true;
}

bool HepPolyhedron::GetNextUnitNormal(G4Normal3D& normal) const {
  const bool rep = GetNextNormal(normal);
  normal = normal.unit();
  return rep;
}

/// Area = (1/2) sum |N_f|.
double HepPolyhedron::GetSurfaceArea() const {
  double sum = 0.;
  for (int iFace = 1; iFace <= nface; ++iFace)
    sum += GetNormal(iFace).mag();
  return sum / 2.;
}

/// Volume by the divergence theorem: V = (1/6) sum N_f . C_f, C_f the facet's vertex centre.
double HepPolyhedron::GetVolume() const {
  double sum = 0.;
  for (int iFace = 1; iFace <= nface; ++iFace) {
    const int i0 = std::abs(pF[iFace].edge[0].v);
    const int i1 = std::abs(pF[iFace].edge[1].v);
    const int i2 = std::abs(pF[iFace].edge[2].v);
    const int i3 = std::abs(pF[iFace].edge[3].v);
    G4Point3D centre;
    G4Vector3D normal;
    if (i3 == 0) {
      centre = (pV[i0] + pV[i1] + pV[i2]) * (1. / 3.);
      normal = (pV[i1] - pV[i0]).cross(pV[i2] - pV[i0]);
    } else {
      centre = (pV[i0] + pV[i1] + pV[i2] + pV[i3]) * 0.25;
      normal = (pV[i2] - pV[i0]).cross(pV[i3] - pV[i1]);
    }
    sum += normal.dot(centre);
  }
  return sum / 6.;
}

int HepPolyhedron::FindNeighbour(int iFace, int iNode, int iOrder) const {
  int k = 0;
  for (; k < 4; ++k) {
    if (std::abs(pF[iFace].edge[k].v) == iNode) break;
  }
  if (k == 4) {
    std::cerr << "HepPolyhedron::FindNeighbour: face " << iFace << " has no node " << iNode
              << std::endl;
    return 0;
  }
  if (iOrder < 0) {
    if (--k < 0) k = 3;
    if (pF[iFace].edge[k].v == 0) k = 2;
  }
  return (pF[iFace].edge[k].v > 0) ? 0 : pF[iFace].edge[k].f;
}

/// Smooth normal at a node: the unit normals of the facets that meet it across invisible edges.
G4Normal3D HepPolyhedron::FindNodeNormal(int iFace, int iNode) const {
  G4Normal3D normal = GetUnitNormal(iFace);
  int k = iFace;
  int iOrder = 1;
  for (;;) {
    k = FindNeighbour(k, iNode, iOrder);
    if (k == iFace) break;
    if (k > 0) {
      normal += GetUnitNormal(k);
    } else {
      if (iOrder < 0) break;
      k = iFace;
      iOrder = -iOrder;
    }
  }
  return normal.unit();
}

int HepPolyhedron::GetNumberOfRotationSteps() {
  return fNumberOfRotationSteps;
}

void HepPolyhedron::SetNumberOfRotationSteps(int n) {
  if (n < kMinRotationSteps) {
    std::cerr << "HepPolyhedron::SetNumberOfRotationSteps: attempt to set the\n"
              << "number of steps per circle < " << kMinRotationSteps << "; forced to "
              << kMinRotationSteps << std::endl;
    fNumberOfRotationSteps = kMinRotationSteps;
  } else {
    fNumberOfRotationSteps = n;
  }
}

void HepPolyhedron::ResetNumberOfRotationSteps() {
  fNumberOfRotationSteps = DEFAULT_NUMBER_OF_STEPS;
}

void HepPolyhedron::RotateEdge(int k1, int k2, double r1, double r2, int v1, int v2, int vEdge,
                               bool ifWholeCircle, int nds, int& kface) {
  if (r1 == 0. && r2 == 0.) return;

  const int i1 = k1;
  const int i2 = k2;
  const int ii1 = ifWholeCircle ? i1 : i1 + nds;
  const int ii2 = ifWholeCircle ? i2 : i2 + nds;
  const int vv = ifWholeCircle ? vEdge : 1;

  if (nds == 1) {
    if (r1 == 0.) {
      pF[kface++] = G4Facet(i1, 0, v2 * i2, 0, (i2 + 1), 0);
    } else if (r2 == 0.) {
      pF[kface++] = G4Facet(i1, 0, i2, 0, v1 * (i1 + 1), 0);
    } else {
      pF[kface++] = G4Facet(i1, 0, v2 * i2, 0, (i2 + 1), 0, v1 * (i1 + 1), 0);
    }
    return;
  }

  if (r1 == 0.) {
    pF[kface++] = G4Facet(vv * i1, 0, v2 * i2, 0, vEdge * (i2 + 1), 0);
    for (int j = 1; j < nds - 1; ++j) {
      pF[kface++] = G4Facet(vEdge * i1, 0, v2 * (i2 + j), 0, vEdge * (i2 + j + 1), 0);
    }
    pF[kface++] = G4Facet(vEdge * i1, 0, v2 * (i2 + nds - 1), 0, vv * ii2, 0);
  } else if (r2 == 0.) {
    pF[kface++] = G4Facet(vv * i1, 0, vEdge * i2, 0, v1 * (i1 + 1), 0);
    for (int j = 1; j < nds - 1; ++j) {
      pF[kface++] = G4Facet(vEdge * (i1 + j), 0, vEdge * i2, 0, v1 * (i1 + j + 1), 0);
    }
    pF[kface++] = G4Facet(vEdge * (i1 + nds - 1), 0, vv * i2, 0, v1 * ii1, 0);
  } else {
    pF[kface++] = G4Facet(vv * i1, 0, v2 * i2, 0, vEdge * (i2 + 1), 0, v1 * (i1 + 1), 0);
    for (int j = 1; j < nds - 1; ++j) {
      pF[kface++] = G4Facet(vEdge * (i1 + j), 0, v2 * (i2 + j), 0, vEdge * (i2 + j + 1), 0,
                            v1 * (i1 + j + 1), 0);
    }
    pF[kface++] =
        G4Facet(vEdge * (i1 + nds - 1), 0, v2 * (i2 + nds - 1), 0, vv * ii2, 0, v1 * ii1, 0);
  }
}

void HepPolyhedron::SetSideFacets(int ii[4], int vv[4], int* kk, double* r, double dphi, int ns,
                                  int& kface) {
  // A half turn puts both cut planes into one plane through the axis: the axis edge is inside it.
  if (std::abs(dphi - kPi) < kPerMillion) {
    for (int k = 0; k < 4; ++k) {
      if (r[ii[k]] == 0. && r[ii[(k + 1) % 4]] == 0.) vv[k] = -1;
    }
  }
  // Vertex of node ii[k] at the start plane, and at the end plane (the same one on the axis).
  auto start = [&](int k) { return kk[ii[k]]; };
  auto end = [&](int k) { return kk[ii[k]] + (r[ii[k]] != 0. ? ns : 0); };

  if (ii[1] == ii[2]) {
    pF[kface++] = G4Facet(vv[0] * start(0), 0, vv[2] * start(2), 0, vv[3] * start(3), 0);
    pF[kface++] = G4Facet(vv[2] * end(3), 0, vv[0] * end(2), 0, vv[3] * end(0), 0);
  } else if (kk[ii[0]] == kk[ii[1]]) {
    pF[kface++] = G4Facet(vv[1] * start(0), 0, vv[2] * start(2), 0, vv[3] * start(3), 0);
    pF[kface++] = G4Facet(vv[2] * end(3), 0, vv[1] * end(2), 0, vv[3] * end(0), 0);
  } else if (kk[ii[2]] == kk[ii[3]]) {
    pF[kface++] = G4Facet(vv[0] * start(0), 0, vv[1] * start(1), 0, vv[3] * start(2), 0);
    pF[kface++] = G4Facet(vv[1] * end(2), 0, vv[0] * end(1), 0, vv[3] * end(0), 0);
  } else {
    pF[kface++] =
        G4Facet(vv[0] * start(0), 0, vv[1] * start(1), 0, vv[2] * start(2), 0, vv[3] * start(3), 0);
    pF[kface++] =
        G4Facet(vv[2] * end(3), 0, vv[1] * end(2), 0, vv[0] * end(1), 0, vv[3] * end(0), 0);
  }
}

void HepPolyhedron::RotateAroundZ(int nstep, double phi, double dphi, int np1, int np2,
                                  const double* z, double* r, int nodeVis, int edgeVis) {
  const bool ifWholeCircle = std::abs(dphi - kWholeCircle) < kPerMillion;
  const double delPhi = ifWholeCircle ? kWholeCircle : dphi;
  int nSphi = (nstep > 0)
                  ? nstep
                  : static_cast<int>(delPhi * GetNumberOfRotationSteps() / kWholeCircle + .5);
  if (nSphi == 0) nSphi = 1;
  const int nVphi = ifWholeCircle ? nSphi : nSphi + 1;
  const bool ifClosed = np1 <= 0;

  const int absNp1 = std::abs(np1);
  const int absNp2 = std::abs(np2);
  const int i1beg = 0;
  const int i1end = absNp1 - 1;
  const int i2beg = absNp1;
  const int i2end = absNp1 + absNp2 - 1;

  for (int i = i1beg; i <= i2end; ++i) {
    if (std::abs(r[i]) < kSpatialTolerance) r[i] = 0.;
  }
  auto ringSize = [&](int i) { return (r[i] == 0.) ? 1 : nVphi; };

  int j = 0;
  for (int i = i1beg; i <= i1end; ++i)
    j += ringSize(i);
  const bool ifSide1 = (z[i2beg] != z[i1beg] || r[i2beg] != r[i1beg]);
  if (ifSide1) j += ringSize(i2beg);
  for (int i = i2beg + 1; i < i2end; ++i)
    j += ringSize(i);
  const bool ifSide2 = (z[i2end] != z[i1end] || r[i2end] != r[i1end]);
  if (ifSide2 && absNp2 > 1) j += ringSize(i2end);

  int k = ifClosed ? absNp1 * nSphi : (absNp1 - 1) * nSphi;
  if (absNp2 > 1) {
    for (int i = i2beg; i < i2end; ++i) {
      if (r[i] > 0. || r[i + 1] > 0.) k += nSphi;
    }
    if (ifClosed && (r[i2end] > 0. || r[i2beg] > 0.)) k += nSphi;
  }
  if (!ifClosed) {
    if (ifSide1 && (r[i1beg] > 0. || r[i2beg] > 0.)) k += nSphi;
    if (ifSide2 && (r[i1end] > 0. || r[i2end] > 0.)) k += nSphi;
  }
  if (!ifWholeCircle) k += ifClosed ? 2 * absNp1 : 2 * (absNp1 - 1);

  AllocateMemory(j, k);
  if (nvert == 0) return;

  // kk[i]: number of the first vertex of node i's ring (its only vertex on the axis).
  std::vector<int> kk(absNp1 + absNp2);
  int next = 1;
  auto number = [&](int i) {
    kk[i] = next;
    if (r[i] == 0.) {
      pV[next++] = G4Point3D(0, 0, z[i]);
    } else {
      next += nVphi;
    }
  };
  for (int i = i1beg; i <= i1end; ++i)
    number(i);
  if (ifSide1) {
    number(i2beg);
  } else {
    kk[i2beg] = kk[i1beg];
  }
  for (int i = i2beg + 1; i < i2end; ++i)
    number(i);
  if (absNp2 > 1) {
    if (ifSide2) {
      number(i2end);
    } else {
      kk[i2end] = kk[i1end];
    }
  }

  for (int jj = 0; jj < nVphi; ++jj) {
    const double a = phi + jj * delPhi / nSphi;
    const double cosPhi = std::cos(a);
    const double sinPhi = std::sin(a);
    for (int i = i1beg; i <= i2end; ++i) {
      if (r[i] != 0.) pV[kk[i] + jj] = G4Point3D(r[i] * cosPhi, r[i] * sinPhi, z[i]);
    }
  }

  // A ring is invisible where the contour runs straight through a cylindrical stretch.
  auto ringVisibility = [&](int i, int ibeg, int iend) {
    if (!ifClosed && i == iend - 1) return 1;
    const int after = (i + 2 > iend) ? ibeg + (i + 2 - iend - 1) : i + 2;
    return (r[i] == r[i + 1] && r[i + 1] == r[after]) ? -1 : nodeVis;
  };

  int kface = 1;
  int v1;
  int v2 = ifClosed ? nodeVis : 1;
  for (int i = i1beg; i < i1end; ++i) {
    v1 = v2;
    v2 = ringVisibility(i, i1beg, i1end);
    RotateEdge(kk[i], kk[i + 1], r[i], r[i + 1], v1, v2, edgeVis, ifWholeCircle, nSphi, kface);
  }
  if (ifClosed) {
    RotateEdge(kk[i1end], kk[i1beg], r[i1end], r[i1beg], nodeVis, nodeVis, edgeVis, ifWholeCircle,
               nSphi, kface);
  }

  if (absNp2 > 1) {
    v2 = ifClosed ? nodeVis : 1;
    for (int i = i2beg; i < i2end; ++i) {
      v1 = v2;
      v2 = ringVisibility(i, i2beg, i2end);
      RotateEdge(kk[i + 1], kk[i], r[i + 1], r[i], v2, v1, edgeVis, ifWholeCircle, nSphi, kface);
    }
    if (ifClosed) {
      RotateEdge(kk[i2beg], kk[i2end], r[i2beg], r[i2end], nodeVis, nodeVis, edgeVis, ifWholeCircle,
                 nSphi, kface);
    }
  }

  if (!ifClosed) {
    if (ifSide1) {
      RotateEdge(kk[i2beg], kk[i1beg], r[i2beg], r[i1beg], 1, 1, -1, ifWholeCircle, nSphi, kface);
    }
    if (ifSide2) {
      RotateEdge(kk[i1end], kk[i2end], r[i1end], r[i2end], 1, 1, -1, ifWholeCircle, nSphi, kface);
    }
  }

  if (!ifWholeCircle) {
    // Node i of the first contour is paired with the second contour's node of the same rank,
    // the last node with the last node. A second contour with fewer nodes (a single node, or
    // the axis line of a paraboloid) lends its last-but-one node to the nodes between: the cut
    // face is then a fan from that node, and the pairing never reads past the profile.
    auto partner = [&](int i) {
      if (absNp2 == 1) return i2beg;
      if (i == i1end) return i2end;
      return i2beg + std::min(i - i1beg, absNp2 - 2);
    };
    int ii[4];
    int vv[4];
    if (ifClosed) {
      for (int i = i1beg; i <= i1end; ++i) {
        ii[0] = i;
        ii[3] = (i == i1end) ? i1beg : i + 1;
        ii[1] = partner(ii[0]);
        ii[2] = partner(ii[3]);
        vv[0] = -1;
        vv[1] = 1;
        vv[2] = -1;
        vv[3] = 1;
        SetSideFacets(ii, vv, kk.data(), r, dphi, nSphi, kface);
      }
    } else {
      for (int i = i1beg; i < i1end; ++i) {
        ii[0] = i;
        ii[3] = i + 1;
        ii[1] = partner(ii[0]);
        ii[2] = partner(ii[3]);
        vv[0] = (i == i1beg) ? 1 : -1;
        vv[1] = 1;
        vv[2] = (i == i1end - 1) ? 1 : -1;
        vv[3] = 1;
        SetSideFacets(ii, vv, kk.data(), r, dphi, nSphi, kface);
      }
    }
  }

  if (kface - 1 != nface) {
    std::cerr << "Polyhedron::RotateAroundZ: number of generated faces (" << kface - 1
              << ") is not equal to the number of allocated faces (" << nface << ")" << std::endl;
  }
}
