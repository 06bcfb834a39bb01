// Union, intersection and difference of two polyhedra. Both operands are copied into extended
// node, edge and face tables; every pair of crossing faces is cut along their common segment,
// the cut faces are re-assembled from the part on the kept side, all faces are sorted into kept
// and dropped by flooding across shared edges, the re-assembled faces are split into triangles
// and the result is built from the kept faces. Degenerate coincidences (shared planes, edges or
// vertices) are escaped by retrying with the second operand displaced by a tiny shift from a
// fixed table; the displacement stays in the result.

#include "BooleanProcessor.hh"

#include <cmath>

#include "G4ios.hh"

constexpr int BooleanProcessor::kShift[kNumShifts][3];
thread_local int BooleanProcessor::ishift = 0;

namespace {
/// Placeholder node far from any detector, so that index 0 never looks like a real point.
constexpr double kPlaceholderCoordinate = -1e7;
/// The tolerance is this fraction of the smaller operand's largest extent.
constexpr double kRelativeTolerance = 1e-9;
}  // namespace

void BooleanProcessor::reset() {
  processor_error = 0;
  nodes.clear();
  edges.clear();
  faces.clear();
  nodes.emplace_back(
      G4Point3D(kPlaceholderCoordinate, kPlaceholderCoordinate, kPlaceholderCoordinate), 0);
  edges.emplace_back(0, 0, 0, 0, 0);
  faces.emplace_back(&edges, 0);
  result_faces.clean();
  suitable_faces.clean();
  unsuitable_faces.clean();
  unknown_faces.clean();
}

HepPolyhedron BooleanProcessor::execute(int op, const HepPolyhedron& a, const HepPolyhedron& b,
                                        int& err) {
  reset();
  operation = op;
  ifaces1 = static_cast<int>(faces.size());
  takePolyhedron(a, 0, 0, 0);
  ifaces2 = static_cast<int>(faces.size());
  takePolyhedron(b, 0, 0, 0);

  if (processor_error != 0) {
    G4cerr << "BooleanProcessor: corrupted input polyhedron" << G4endl;
    err = 1;
    return HepPolyhedron();
  }
  if (ifaces1 == ifaces2) {
    err = 0;
    if (operation == kIntersection) {
      G4cerr << "BooleanProcessor: intersection with empty polyhedron" << G4endl;
      return HepPolyhedron();
    }
    if (operation == kSubtraction) {
      G4cerr << "BooleanProcessor: subtraction from empty polyhedron" << G4endl;
      return HepPolyhedron();
    }
    return b;
  }
  if (ifaces2 == static_cast<int>(faces.size())) {
    err = 0;
    if (operation == kIntersection) {
      G4cerr << "BooleanProcessor: intersection with empty polyhedron" << G4endl;
      return HepPolyhedron();
    }
    return a;
  }

  del = findMinMax();
  for (int attempt = 1;; ++attempt) {
    const double dx = del * kShift[ishift][0];
    const double dy = del * kShift[ishift][1];
    const double dz = del * kShift[ishift][2];
    if (++ishift == kNumShifts) ishift = 0;

    reset();
    ifaces1 = static_cast<int>(faces.size());
    takePolyhedron(a, 0, 0, 0);
    ifaces2 = static_cast<int>(faces.size());
    takePolyhedron(b, dx, dy, dz);
    del = findMinMax();

    iout1 = 0;
    iout2 = 0;
    selectOutsideFaces(ifaces1, iout1);
    selectOutsideFaces(ifaces2, iout2);

    // Shrink the common box until no more faces fall outside it.
    iunk1 = 0;
    iunk2 = 0;
    if (iout1 != 0 || iout2 != 0) {
      for (;;) {
        const int before1 = iunk1;
        const int before2 = iunk2;
        selectOutsideFaces(ifaces1, iunk1);
        selectOutsideFaces(ifaces2, iunk2);
        if (before1 == iunk1 && before2 == iunk2) break;
        findMinMax();
      }
    }

    if (ifaces1 != 0 && ifaces2 != 0) {
      for (int ifa1 = ifaces1; ifa1 > 0; ifa1 = faces[ifa1].inext) {
        for (int ifa2 = ifaces2; ifa2 > 0; ifa2 = faces[ifa2].inext)
          testFaceVsFace(ifa1, ifa2);
      }
    }

    assembleNewFaces(operation == kIntersection ? 1 : 0, ifaces1);
    assembleNewFaces(operation == kUnion ? 0 : 1, ifaces2);
    initiateLists();
    assemblePolyhedra();
    if (unknown_faces.front() != 0) processor_error = 1;

    for (int iface = result_faces.front(); iface != 0 && processor_error == 0;) {
      const int next = faces[iface].inext;
      if (faces[iface].inew == kRebuilt) triangulateFace(iface);
      iface = next;
    }

    if (processor_error == 0) {
      err = 0;
      return createPolyhedron();
    }
    if (attempt > kNumShifts) {
      err = 1;
      return a;
    }
  }
}

void BooleanProcessor::takePolyhedron(const HepPolyhedron& p, double dx, double dy, double dz) {
  const int dnode = static_cast<int>(nodes.size()) - 1;
  const int dface = static_cast<int>(faces.size()) - 1;
  const int nvert = p.GetNoVertices();
  const int nface = p.GetNoFacets();
  const G4Vector3D shift(dx, dy, dz);

  for (int i = 1; i <= nvert; ++i)
    nodes.emplace_back(p.GetVertex(i) + shift, 0);

  for (int iface = 1; iface <= nface; ++iface) {
    const int firstEdge = static_cast<int>(edges.size());
    faces.emplace_back(&edges, firstEdge);
    const int me = static_cast<int>(faces.size()) - 1;

    int n = 0;
    int iNodes[4];
    int iVis[4];
    int iFaces[4];
    p.GetFacet(iface, n, iNodes, iVis, iFaces);
    bool sound = n >= 3;
    for (int k = 0; k < n; ++k) {
      if (iNodes[k] < 1 || iNodes[k] > nvert || iFaces[k] < 1 || iFaces[k] > nface) sound = false;
      iNodes[k] += dnode;
      iFaces[k] += dface;
    }
    if (!sound) {
      processor_error = 1;
      faces[me].inext = static_cast<int>(faces.size());
      continue;
    }

    ExtFace& face = faces[me];
    face.iedges[3] = 0;
    for (int k = 0; k < n; ++k) {
      face.iedges[k] = static_cast<int>(edges.size());
      edges.emplace_back(iNodes[k], iNodes[(k + 1) % n], iface + dface, iFaces[k], iVis[k]);
      edges.back().inext = static_cast<int>(edges.size());
    }
    edges.back().inext = 0;

    for (int i = 0; i < 3; ++i) {
      face.rmin[i] = nodes[iNodes[0]].v[i];
      face.rmax[i] = nodes[iNodes[0]].v[i];
    }
    G4Point3D centre(0, 0, 0);
    for (int k = 0; k < n; ++k) {
      const G4Point3D& node = nodes[iNodes[k]].v;
      for (int i = 0; i < 3; ++i) {
        face.rmin[i] = std::min(face.rmin[i], node[i]);
        face.rmax[i] = std::max(face.rmax[i], node[i]);
      }
      centre = G4Point3D(centre.x() + node.x(), centre.y() + node.y(), centre.z() + node.z());
    }
    centre = G4Point3D(centre.x() / n, centre.y() / n, centre.z() / n);

    // N = (P2 - P0) x (P3 - P1), with P3 = P0 for a triangle.
    const int i3 = (n == 3) ? iNodes[0] : iNodes[3];
    const G4Normal3D normal =
        (nodes[iNodes[2]].v - nodes[iNodes[0]].v).cross(nodes[i3].v - nodes[iNodes[1]].v);
    face.plane = Plane(normal.unit(), centre);
    face.inext = static_cast<int>(faces.size());
  }
  if (nface > 0) faces.back().inext = 0;
}

double BooleanProcessor::findMinMax() {
  if (ifaces1 == 0 || ifaces2 == 0) return 0;

  double box[2][2][3];
  const int heads[2] = {ifaces1, ifaces2};
  for (int op = 0; op < 2; ++op) {
    for (int i = 0; i < 3; ++i) {
      box[op][0][i] = faces[heads[op]].rmin[i];
      box[op][1][i] = faces[heads[op]].rmax[i];
    }
    for (int iface = heads[op]; iface > 0; iface = faces[iface].inext) {
      for (int i = 0; i < 3; ++i) {
        box[op][0][i] = std::min(box[op][0][i], faces[iface].rmin[i]);
        box[op][1][i] = std::max(box[op][1][i], faces[iface].rmax[i]);
      }
    }
  }
  double extent[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    rmin[i] = std::max(box[0][0][i], box[1][0][i]);
    rmax[i] = std::min(box[0][1][i], box[1][1][i]);
    for (int op = 0; op < 2; ++op)
      extent[op] = std::max(extent[op], box[op][1][i] - box[op][0][i]);
  }
  return std::min(extent[0], extent[1]) * kRelativeTolerance;
}

void BooleanProcessor::selectOutsideFaces(int& ifaces, int& iout) {
  G4Point3D corners[8];
  for (int k = 0; k < 8; ++k) {
    corners[k] = G4Point3D((k & 1) ? rmax[0] : rmin[0], (k & 2) ? rmax[1] : rmin[1],
                           (k & 4) ? rmax[2] : rmin[2]);
  }

  int previous = 0;
  for (int iface = ifaces; iface > 0;) {
    ExtFace& face = faces[iface];
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
      if (face.rmin[i] > rmax[i] + del || face.rmax[i] < rmin[i] - del) outside = true;
    }
    if (!outside) {
      int above = 0;
      int below = 0;
      for (const auto& corner : corners) {
        const double d = face.plane.distance(corner);
        if (d > del) ++above;
        if (d < -del) ++below;
      }
      outside = (above == 8 || below == 8);
    }
    const int next = face.inext;
    if (outside) {
      if (previous == 0) {
        ifaces = next;
      } else {
        faces[previous].inext = next;
      }
      face.inext = iout;
      iout = iface;
    } else {
      previous = iface;
    }
    iface = next;
  }
}

void BooleanProcessor::testFaceVsFace(int iface1, int iface2) {
  for (int i = 0; i < 3; ++i) {
    if (faces[iface1].rmin[i] > faces[iface2].rmax[i] + del) return;
    if (faces[iface1].rmax[i] < faces[iface2].rmin[i] - del) return;
  }

  ExtEdge edge1(0, 0, iface1, iface2, 0);
  const int irep1 = testFaceVsPlane(edge1);
  if (irep1 == 0 || irep1 == 1) {
    removeJunkNodes();
    return;
  }
  ExtEdge edge2(0, 0, iface2, iface1, 0);
  const int irep2 = testFaceVsPlane(edge2);
  if (irep2 == 0 || irep2 == 1) {
    removeJunkNodes();
    return;
  }
  if (irep1 == 4 || irep2 == 4) {
    removeJunkNodes();
    return;
  }
  if (testEdgeVsEdge(edge1, edge2) == 0) return;

  if (irep1 == 2 && irep2 == 2) {
    caseII(edge1, edge2);
  } else if (irep1 == 2 && irep2 == 3) {
    caseIE(edge1, edge2);
  } else if (irep1 == 3 && irep2 == 2) {
    caseIE(edge2, edge1);
  } else {
    caseEE(edge1, edge2);
  }
  removeJunkNodes();
}

int BooleanProcessor::testFaceVsPlane(ExtEdge& edge) {
  const ExtFace& face = faces[edge.iface1];
  const Plane& plane = faces[edge.iface2].plane;
  const int n = NodeCount(face);

  double dd[5];
  int npos = 0;
  int nneg = 0;
  int nzer = 0;
  for (int k = 0; k < n; ++k) {
    dd[k] = plane.distance(StartNode(face, k));
    if (dd[k] > del) {
      ++npos;
    } else if (dd[k] < -del) {
      ++nneg;
    } else {
      ++nzer;
      dd[k] = 0;
    }
  }
  if (npos == n || nneg == n) return 0;
  if (nzer == 1 && (nneg == 0 || npos == 0)) return 0;
  if (nzer == n) return 1;
  if (nzer == 3) return 4;

  // Status of a crossing: 0 from + to -, 1 from - to +, 2 an edge in the plane, 3 and 4 a node
  // in the plane followed by + or -.
  dd[n] = dd[0];
  int ie[2] = {0, 0};
  int st[2] = {0, 0};
  int nint = 0;
  for (int k = 0; k < n; ++k) {
    int status;
    if (dd[k] > 0) {
      if (dd[k + 1] >= 0) continue;
      status = 0;
    } else if (dd[k] < 0) {
      if (dd[k + 1] <= 0) continue;
      status = 1;
    } else {
      status = 2;
      if (dd[k + 1] > 0) status = 3;
      if (dd[k + 1] < 0) status = 4;
    }
    if (nint == 2) return 4;
    ie[nint] = k;
    st[nint] = status;
    ++nint;
  }
  if (nint != 2) return 4;

  if (st[0] == 2 || st[1] == 2) {
    if (npos == nneg) return 4;
    edge.inext = ((st[0] == 2) ? ie[0] : ie[1]) + 1;
    const int start1 = edges[face.iedges[ie[0]]].i1;
    const int start2 = edges[face.iedges[ie[1]]].i1;
    if (st[0] == 3 || st[1] == 4) {
      edge.i1 = start2;
      edge.i2 = start1;
    } else {
      edge.i1 = start1;
      edge.i2 = start2;
    }
    return 3;
  }
  if (st[0] == st[1]) return 4;

  // The cut points on the two crossed edges, which may already be divided into pieces.
  int cut[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    for (int iedge = face.iedges[ie[i]]; iedge > 0; iedge = edges[iedge].inext) {
      const int i1 = edges[iedge].i1;
      const int i2 = edges[iedge].i2;
      const double d1 = plane.distance(nodes[i1].v);
      const double d2 = plane.distance(nodes[i2].v);
      if (std::abs(d1) <= del) {
        cut[i] = i1;
        break;
      }
      if ((d1 > del && d2 < -del) || (d1 < -del && d2 > del)) {
        // The point of the piece where the distance is zero: (d2 P1 - d1 P2) / (d2 - d1).
        const G4Point3D& p1 = nodes[i1].v;
        const G4Point3D& p2 = nodes[i2].v;
        const double w = 1. / (d2 - d1);
        nodes.emplace_back(
            G4Point3D((d2 * p1.x() - d1 * p2.x()) * w, (d2 * p1.y() - d1 * p2.y()) * w,
                      (d2 * p1.z() - d1 * p2.z()) * w),
            iedge);
        cut[i] = static_cast<int>(nodes.size()) - 1;
        break;
      }
    }
    if (cut[i] == 0) return 4;
  }

  edge.inext = 0;
  if (st[0] == 1 || st[0] == 3) {
    edge.i1 = cut[1];
    edge.i2 = cut[0];
  } else {
    edge.i1 = cut[0];
    edge.i2 = cut[1];
  }
  return 2;
}

int BooleanProcessor::testEdgeVsEdge(ExtEdge& edge1, ExtEdge& edge2) {
  int axis = 0;
  double dmax = 0;
  for (int i = 0; i < 3; ++i) {
    const double d = std::abs(nodes[edge1.i1].v[i] - nodes[edge1.i2].v[i]);
    if (d > dmax) {
      dmax = d;
      axis = i;
    }
  }
  double t1 = nodes[edge1.i1].v[axis];
  double t2 = nodes[edge1.i2].v[axis];
  double t3 = nodes[edge2.i1].v[axis];
  double t4 = nodes[edge2.i2].v[axis];
  if (t2 < t1) {
    t1 = -t1;
    t2 = -t2;
    t3 = -t3;
    t4 = -t4;
  }

  if (t3 <= t1 + del || t4 >= t2 - del) return 0;
  if (t3 > t2 + del) {
    renumberNodes(edge2.i1, edge1.i2, edge1.i1, edge2.i2);
  } else if (t3 < t2 - del) {
    renumberNodes(edge1.i2, edge2.i1, edge1.i1, edge2.i2);
  }
  if (t4 < t1 - del) {
    renumberNodes(edge2.i2, edge1.i1, edge1.i2, edge2.i1);
  } else if (t4 > t1 + del) {
    renumberNodes(edge1.i1, edge2.i2, edge1.i2, edge2.i1);
  }
  return 1;
}

void BooleanProcessor::renumberNodes(int& i1, int& i2, int& i3, int& i4) {
  if (i1 == i2) return;
  const int last = static_cast<int>(nodes.size()) - 1;
  if (nodes[i1].s == 0 || nodes[last].s == 0) {
    i1 = i2;
    return;
  }
  if (i1 == last) {
    i1 = i2;
    nodes.pop_back();
    return;
  }
  if (i2 == last) i2 = i1;
  if (i3 == last) i3 = i1;
  if (i4 == last) i4 = i1;
  nodes[i1] = nodes.back();
  i1 = i2;
  nodes.pop_back();
}

void BooleanProcessor::divideEdge(int& i1, int& i2) {
  int e[2] = {nodes[i1].s, nodes[i2].s};
  if (i1 < i2) {
    i2 = i1;
  } else if (i1 > i2) {
    i1 = i2;
  } else {
    e[1] = 0;
  }
  if (e[0] == e[1]) return;

  const int kept = i1;
  nodes[kept].s = 0;
  for (const int iedge : e) {
    if (iedge == 0) continue;
    // The same edge seen from the face on its other side runs the other way.
    int partner = 0;
    for (int j = faces[edges[iedge].iface2].iold; j > 0; j = edges[j].inext) {
      if (edges[j].i1 == edges[iedge].i2 && edges[j].i2 == edges[iedge].i1) {
        partner = j;
        break;
      }
    }
    for (const int split : {iedge, partner}) {
      if (split == 0) continue;
      const ExtEdge copy = edges[split];
      edges.push_back(copy);
      const int icopy = static_cast<int>(edges.size()) - 1;
      edges[icopy].inext = edges[split].inext;
      edges[split].inext = icopy;
      edges[split].i2 = kept;
      edges[icopy].i1 = kept;
    }
  }
}

void BooleanProcessor::insertEdge(const ExtEdge& edge) {
  const int iface = edge.iface1;
  edges.push_back(edge);
  const int iedge = static_cast<int>(edges.size()) - 1;
  edges[iedge].inext = faces[iface].inew;
  faces[iface].inew = iedge;
}

void BooleanProcessor::caseII(ExtEdge& edge1, ExtEdge& edge2) {
  divideEdge(edge1.i1, edge2.i2);
  divideEdge(edge1.i2, edge2.i1);
  edge1.ivis = 1;
  edge2.ivis = 1;
  insertEdge(edge1);
  insertEdge(edge2);
}

void BooleanProcessor::removeJunkNodes() {
  while (nodes.back().s != 0)
    nodes.pop_back();
}

void BooleanProcessor::invertNewEdges(int iface) {
  for (int iedge = faces[iface].inew; iedge > 0; iedge = edges[iedge].inext) {
    edges[iedge].invert();
  }
}

void BooleanProcessor::assembleNewFaces(int what, int ihead) {
  for (int iface = ihead; iface > 0; iface = faces[iface].inext) {
    if (faces[iface].inew > 0) {
      if (what != 0) invertNewEdges(iface);
      checkDoubleEdges(iface);
      assembleFace(what, iface);
      faces[iface].inew = (faces[iface].iold == 0) ? kRejected : kRebuilt;
    }
  }
}

int BooleanProcessor::UnlinkEdgeStartingAt(int& head, int node) {
  int previous = 0;
  for (int iedge = head; iedge > 0; iedge = edges[iedge].inext) {
    if (edges[iedge].i1 == node) {
      if (previous == 0) {
        head = edges[iedge].inext;
      } else {
        edges[previous].inext = edges[iedge].inext;
      }
      edges[iedge].inext = 0;
      return iedge;
    }
    previous = iedge;
  }
  return 0;
}

void BooleanProcessor::assembleFace(int what, int iface) {
  int ihead = 0;
  int ilast = 0;
  bool oldEdgeUsed = false;
  auto append = [&](int iedge) {
    edges[iedge].inext = 0;
    if (ilast == 0) {
      ihead = iedge;
    } else {
      edges[ilast].inext = iedge;
    }
    ilast = iedge;
  };

  while (faces[iface].inew > 0) {
    const int first = faces[iface].inew;
    faces[iface].inew = edges[first].inext;
    append(first);
    const int contourStart = edges[first].i1;
    while (edges[ilast].i2 != contourStart) {
      const int node = edges[ilast].i2;
      int found = 0;
      if (faces[iface].inew > 0) found = UnlinkEdgeStartingAt(faces[iface].inew, node);
      if (found == 0) {
        found = UnlinkEdgeStartingAt(faces[iface].iold, node);
        if (found != 0) oldEdgeUsed = true;
      }
      if (found == 0) {
        processor_error = 1;
        faces[iface].inew = kDefective;
        return;
      }
      append(found);
    }
  }

  // Loops that touch no old edge lie wholly inside the face: kept as extra contours.
  if (what == 0 && !oldEdgeUsed && faces[iface].iold > 0) {
    int iedge = faces[iface].iold;
    bool closed = true;
    while (edges[iedge].inext > 0) {
      if (edges[iedge].i2 != edges[edges[iedge].inext].i1) closed = false;
      iedge = edges[iedge].inext;
    }
    if (closed && edges[iedge].i2 == edges[faces[iface].iold].i1) {
      edges[iedge].inext = ihead;
      return;
    }
  }

  for (int iedge = faces[iface].iold; iedge > 0; iedge = edges[iedge].inext) {
    const int across = edges[iedge].iface2;
    if (across > 0 && faces[across].inew == kUntouched) faces[across].inew = kRejected;
  }
  faces[iface].iold = ihead;
}

void BooleanProcessor::initiateLists() {
  result_faces.clean();
  suitable_faces.clean();
  unsuitable_faces.clean();
  unknown_faces.clean();

  auto each = [&](int head, const auto& visit) {
    for (int iface = head; iface > 0;) {
      const int next = faces[iface].inext;
      visit(iface);
      iface = next;
    }
  };
  auto into = [&](FaceList& list, int state) {
    return [&list, state, this](int iface) {
      faces[iface].inew = state;
      list.push_back(iface);
    };
  };
  auto unknown = [&](int iface) { unknown_faces.push_back(iface); };
  auto byState = [&](int iface) {
    switch (faces[iface].inew) {
      case kUntouched:
        unknown_faces.push_back(iface);
        break;
      case kAccepted:
      case kRebuilt:
        suitable_faces.push_back(iface);
        break;
      case kRejected:
        unsuitable_faces.push_back(iface);
        break;
      default:
        faces[iface].iprev = 0;
        faces[iface].inext = 0;
    }
  };
  auto inverted = [&](const auto& visit) {
    return [&](int iface) {
      faces[iface].invert();
      visit(iface);
    };
  };

  // Faces outside the common box: kept for a union, dropped for an intersection; for a
  // difference the first operand's are kept and the second's dropped. The second operand's
  // faces of a difference are turned inside out.
  const bool keepOutside1 = operation != kIntersection;
  const bool keepOutside2 = operation == kUnion;
  const bool invertSecond = operation == kSubtraction;
  each(iout1, keepOutside1 ? into(suitable_faces, kAccepted) : into(unsuitable_faces, kRejected));
  each(iout2, keepOutside2 ? into(suitable_faces, kAccepted) : into(unsuitable_faces, kRejected));
  each(iunk1, unknown);
  if (invertSecond) {
    each(iunk2, inverted(unknown));
  } else {
    each(iunk2, unknown);
  }
  each(ifaces1, byState);
  if (invertSecond) {
    each(ifaces2, inverted(byState));
  } else {
    each(ifaces2, byState);
  }
  ifaces1 = ifaces2 = iout1 = iout2 = iunk1 = iunk2 = 0;
}

void BooleanProcessor::Classify(FaceList& list, bool keep) {
  while (list.front() != 0) {
    const int iface = list.front();
    list.remove(iface);
    if (keep) {
      faces[iface].inew = kAccepted;
      result_faces.push_back(iface);
    } else {
      faces[iface].inew = kRejected;
    }
  }
}

void BooleanProcessor::assemblePolyhedra() {
  while (suitable_faces.front() != 0) {
    const int iface = suitable_faces.front();
    for (int iedge = faces[iface].iold; iedge > 0; iedge = edges[iedge].inext) {
      const int across = edges[iedge].iface2;
      if (across > 0 && faces[across].inew == kUntouched) {
        unknown_faces.remove(across);
        suitable_faces.push_back(across);
        faces[across].inew = kAccepted;
      }
    }
    suitable_faces.remove(iface);
    result_faces.push_back(iface);
  }
  if (unknown_faces.front() == 0) return;

  for (int iface = unsuitable_faces.front(); iface != 0; iface = faces[iface].inext) {
    for (int iedge = faces[iface].iold; iedge > 0; iedge = edges[iedge].inext) {
      const int across = edges[iedge].iface2;
      if (across > 0 && faces[across].inew == kUntouched) {
        unknown_faces.remove(across);
        unsuitable_faces.push_back(across);
        faces[across].inew = kRejected;
      }
    }
  }
  if (unknown_faces.front() == 0) return;

  // Shells that touch nothing classified: decided by a point-in-solid test.
  auto testPoint = [&](int iface) -> const G4Point3D& {
    return nodes[edges[faces[iface].iedges[0]].i1].v;
  };
  const int candidate = unknown_faces.front();
  const int left =
      (unsuitable_faces.front() != 0) ? unsuitable_faces.front() : result_faces.front();
  int icase;
  if (isInside(testPoint(left), unknown_faces)) {
    icase = 0;
  } else if (isInside(testPoint(candidate), unsuitable_faces)) {
    icase = 1;
  } else if (isInside(testPoint(candidate), result_faces)) {
    icase = 2;
  } else {
    icase = 3;
  }
  // keep[operation][case] = {candidates kept, left kept}
  static constexpr bool keep[3][4][2] = {
      {{true, false}, {false, true}, {false, false}, {true, true}},
      {{false, true}, {true, false}, {true, false}, {false, false}},
      {{true, true}, {false, false}, {true, false}, {true, false}}};
  const int op = std::min(std::max(operation, 0), 2);
  Classify(unknown_faces, keep[op][icase][0]);
  Classify(unsuitable_faces, keep[op][icase][1]);
}

bool BooleanProcessor::isInside(const G4Point3D& point, const FaceList& list) const {
  // A ray from the point along +z: inside when the nearest face it meets faces upwards.
  constexpr double kHalfTurn = 3.14159265358979;
  constexpr double kTurn = 6.28318530717959;
  int inout = 0;
  double nearest = 1e200;
  for (int iface = list.front(); iface != 0; iface = faces[iface].inext) {
    const ExtFace& face = faces[iface];
    const G4Normal3D normal = face.plane.normal();
    if (std::abs(normal.z()) <= 1e-6) continue;

    const int n = NodeCount(face);
    double angle[4];
    G4Point3D lastNode;
    for (int k = 0; k < n; ++k) {
      lastNode = StartNode(face, k);
      angle[k] = std::atan2(lastNode.y() - point.y(), lastNode.x() - point.x());
    }
    if (n == 3) angle[3] = angle[2];

    double turn[4] = {angle[0] - angle[3], angle[1] - angle[0], angle[2] - angle[1],
                      angle[3] - angle[2]};
    int sign = 0;
    for (double& t : turn) {
      if (t < -kHalfTurn) t += kTurn;
      if (t > kHalfTurn) t -= kTurn;
    }
    for (const double t : turn) {
      if (t != 0) {
        sign = (t > 0) ? 1 : -1;
        break;
      }
    }
    if (sign == 0 || sign * turn[1] < 0 || sign * turn[2] < 0 || sign * turn[3] < 0) continue;

    const double z0 = normal.dot(lastNode - point) / normal.z();
    if (z0 >= 0 && z0 < nearest) {
      nearest = z0;
      inout = (normal.z() > 0) ? 1 : -1;
    }
  }
  return inout == 1;
}

void BooleanProcessor::triangulateFace(int iface) {
  // Project along the normal's largest axis, so that the face runs counter-clockwise in (ix, iy).
  const G4Normal3D normal = faces[iface].plane.normal();
  int iz = 0;
  if (std::abs(normal.y()) > std::abs(normal.x())) iz = 1;
  if (std::abs(normal.z()) > std::abs(normal[iz])) iz = 2;
  int ix;
  int iy;
  if (normal[iz] > 0) {
    ix = (iz + 1) % 3;
    iy = (ix + 1) % 3;
  } else {
    iy = (iz + 1) % 3;
    ix = (iy + 1) % 3;
  }

  external_contours.clear();
  internal_contours.clear();
  for (int head = faces[iface].iold; head > 0;) {
    const int start = edges[head].i1;
    double area2 = 0;  // twice the signed projected area
    int iedge = head;
    for (;;) {
      const G4Point3D& p1 = nodes[edges[iedge].i1].v;
      const G4Point3D& p2 = nodes[edges[iedge].i2].v;
      area2 += p1[ix] * p2[iy] - p1[iy] * p2[ix];
      if (edges[iedge].i2 == start) break;
      iedge = edges[iedge].inext;
      if (iedge == 0) {
        processor_error = 1;
        return;
      }
    }
    const int next = edges[iedge].inext;
    edges[iedge].inext = 0;
    if (area2 > del * del) {
      external_contours.push_back(head);
    } else if (area2 < -del * del) {
      internal_contours.push_back(head);
    } else {
      processor_error = 1;
    }
    head = next;
  }
  if (processor_error != 0) return;

  for (size_t i = 0; i < internal_contours.size(); ++i) {
    for (size_t j = 0; j < external_contours.size() && internal_contours[i] != 0; ++j) {
      mergeContours(ix, iy, static_cast<int>(j), static_cast<int>(i));
    }
    if (internal_contours[i] != 0) {
      processor_error = 1;
      return;
    }
  }

  const int firstNewFace = static_cast<int>(faces.size());
  for (const int head : external_contours) {
    if (head == 0) continue;
    triangulateContour(ix, iy, head);
    if (processor_error != 0) return;
  }
  faces[iface].inew = kRejected;

  for (int ifa = firstNewFace; ifa < static_cast<int>(faces.size()); ++ifa) {
    for (int iedge = faces[ifa].iold; iedge > 0; iedge = edges[iedge].inext) {
      if (edges[iedge].iface1 != ifa) {
        processor_error = 1;
      } else if (edges[iedge].iface2 > 0) {
        modifyReference(edges[iedge].iface2, edges[iedge].i1, edges[iedge].i2, ifa);
      } else if (edges[iedge].iface2 < 0) {
        edges[iedge].iface2 = edges[-edges[iedge].iface2].iface1;
      }
    }
  }
}

/// The line a x + b y + c = 0 through two points, |a| + |b| = 1; positive to the left of 1 -> 2.
void BooleanProcessor::findABC(double x1, double y1, double x2, double y2, double& a, double& b,
                               double& c) const {
  a = y1 - y2;
  b = x2 - x1;
  const double norm = std::abs(a) + std::abs(b);
  a /= norm;
  b /= norm;
  c = -(a * x2 + b * y2);
}

int BooleanProcessor::checkDirection(const double* x, const double* y) const {
  double a1, b1, c1, a2, b2, c2;
  findABC(x[0], y[0], x[1], y[1], a1, b1, c1);
  findABC(x[1], y[1], x[2], y[2], a2, b2, c2);
  double d1 = a1 * x[4] + b1 * y[4] + c1;
  double d2 = a2 * x[4] + b2 * y[4] + c2;
  if (d1 <= del && d2 <= del) return 1;
  if (!(d1 > del && d2 > del) && !(a1 * x[2] + b1 * y[2] + c1 < -del)) return 1;

  findABC(x[3], y[3], x[4], y[4], a1, b1, c1);
  findABC(x[4], y[4], x[5], y[5], a2, b2, c2);
  d1 = a1 * x[1] + b1 * y[1] + c1;
  d2 = a2 * x[1] + b2 * y[1] + c2;
  if (d1 <= del && d2 <= del) return 1;
  if ((d1 > del && d2 > del) || a1 * x[5] + b1 * y[5] + c1 < -del) return 0;
  return 1;
}

int BooleanProcessor::checkIntersection(int ix, int iy, int i1, int i2) const {
  const double x1 = nodes[i1].v[ix];
  const double y1 = nodes[i1].v[iy];
  const double x2 = nodes[i2].v[ix];
  const double y2 = nodes[i2].v[iy];
  double a1, b1, c1;
  findABC(x1, y1, x2, y2, a1, b1, c1);

  auto apart = [this](double da, double db) {
    return (da > del && db > del) || (da < -del && db < -del);
  };
  for (const auto* contours : {&external_contours, &internal_contours}) {
    for (const int head : *contours) {
      for (int iedge = head; iedge > 0; iedge = edges[iedge].inext) {
        const int j1 = edges[iedge].i1;
        const int j2 = edges[iedge].i2;
        if (j1 == i1 || j1 == i2 || j2 == i1 || j2 == i2) continue;
        const double xj1 = nodes[j1].v[ix];
        const double yj1 = nodes[j1].v[iy];
        const double xj2 = nodes[j2].v[ix];
        const double yj2 = nodes[j2].v[iy];
        if (apart(a1 * xj1 + b1 * yj1 + c1, a1 * xj2 + b1 * yj2 + c1)) continue;
        double a2, b2, c2;
        findABC(xj1, yj1, xj2, yj2, a2, b2, c2);
        if (apart(a2 * x1 + b2 * y1 + c2, a2 * x2 + b2 * y2 + c2)) continue;
        return 1;
      }
    }
  }
  return 0;
}

void BooleanProcessor::mergeContours(int ix, int iy, int kext, int kint) {
  const int headExt = external_contours[kext];
  const int headInt = internal_contours[kint];
  auto successor = [this](int iedge, int head) {
    const int next = edges[iedge].inext;
    return (next > 0) ? next : head;
  };

  for (int i1ext = headExt; i1ext > 0; i1ext = edges[i1ext].inext) {
    const int i2ext = successor(i1ext, headExt);
    int k[6];
    k[0] = edges[i1ext].i1;
    k[1] = edges[i1ext].i2;
    k[2] = edges[i2ext].i2;
    for (int i1int = headInt; i1int > 0; i1int = edges[i1int].inext) {
      const int i2int = successor(i1int, headInt);
      k[3] = edges[i1int].i1;
      k[4] = edges[i1int].i2;
      k[5] = edges[i2int].i2;
      double x[6];
      double y[6];
      for (int i = 0; i < 6; ++i) {
        x[i] = nodes[k[i]].v[ix];
        y[i] = nodes[k[i]].v[iy];
      }
      if (checkDirection(x, y) != 0) continue;
      if (checkIntersection(ix, iy, k[1], k[4]) != 0) continue;

      // Bridge the hole to the outline by two invisible edges, partners of each other.
      int lastInt = headInt;
      while (edges[lastInt].inext > 0)
        lastInt = edges[lastInt].inext;
      edges[lastInt].inext = headInt;
      internal_contours[kint] = 0;

      const int iface = edges[i1int].iface1;
      const int there = static_cast<int>(edges.size());
      edges.emplace_back(k[1], k[4], iface, -(there + 1), -1);
      const int back = static_cast<int>(edges.size());
      edges.emplace_back(k[4], k[1], iface, -there, -1);
      const int formerSuccessor = edges[i1ext].inext;
      edges[i1ext].inext = there;
      edges[there].inext = i2int;
      edges[i1int].inext = back;
      edges[back].inext = formerSuccessor;
      return;
    }
  }
}

int BooleanProcessor::checkTriangle(int iedge1, int iedge2, int ix, int iy) const {
  const int k0 = edges[iedge1].i1;
  const int k1 = edges[iedge1].i2;
  const int k2 = edges[iedge2].i2;
  const double x0 = nodes[k0].v[ix], y0 = nodes[k0].v[iy];
  const double x1 = nodes[k1].v[ix], y1 = nodes[k1].v[iy];
  const double x2 = nodes[k2].v[ix], y2 = nodes[k2].v[iy];

  double a20, b20, c20;
  findABC(x2, y2, x0, y0, a20, b20, c20);
  if (a20 * x1 + b20 * y1 + c20 <= 0.1 * del) return 1;

  double a01, b01, c01, a12, b12, c12;
  findABC(x0, y0, x1, y1, a01, b01, c01);
  findABC(x1, y1, x2, y2, a12, b12, c12);

  const double margin = -0.1 * del;
  for (int iedge = edges[iedge2].inext; edges[iedge].inext != iedge1; iedge = edges[iedge].inext) {
    const int node = edges[iedge].i2;
    if (node == k0 || node == k1 || node == k2) continue;
    const double x = nodes[node].v[ix];
    const double y = nodes[node].v[iy];
    if (a20 * x + b20 * y + c20 < margin) continue;
    if (a01 * x + b01 * y + c01 < margin) continue;
    if (a12 * x + b12 * y + c12 < margin) continue;
    return 1;
  }
  return 0;
}

void BooleanProcessor::triangulateContour(int ix, int iy, int ihead) {
  int n = 1;
  int last = ihead;
  while (edges[last].inext > 0) {
    last = edges[last].inext;
    ++n;
  }
  edges[last].inext = ihead;

  int previous = last;
  int start = 0;
  for (;;) {
    const int e1 = edges[previous].inext;
    const int e2 = edges[e1].inext;
    if (start == 0) {
      start = e1;
      if (n <= 3) {
        const int e3 = edges[e2].inext;
        const int iface = static_cast<int>(faces.size());
        faces.emplace_back(&edges, e1);
        faces[iface].inew = kAccepted;
        edges[e3].inext = 0;
        edges[e1].iface1 = iface;
        edges[e2].iface1 = iface;
        edges[e3].iface1 = iface;
        return;
      }
    } else if (start == e1) {
      processor_error = 1;
      return;
    }

    if (checkTriangle(e1, e2, ix, iy) == 0) {
      // Cut off the ear e1, e2 by the chord i1 -> i3, one copy in each direction.
      const int i1 = edges[e1].i1;
      const int i3 = edges[e2].i2;
      const int chord = static_cast<int>(edges.size());
      const int iface = static_cast<int>(faces.size());
      edges.emplace_back(i1, i3, edges[e1].iface1, -(chord + 1), -1);
      edges.emplace_back(i3, i1, iface, -chord, -1);
      const int closing = chord + 1;
      edges[chord].inext = edges[e2].inext;
      edges[previous].inext = chord;
      edges[e2].inext = closing;
      edges[closing].inext = 0;
      faces.emplace_back(&edges, e1);
      faces[iface].inew = kAccepted;
      edges[e1].iface1 = iface;
      edges[e2].iface1 = iface;
      previous = chord;
      start = 0;
      --n;
    } else {
      previous = edges[previous].inext;
    }
  }
}

void BooleanProcessor::modifyReference(int iface, int i1, int i2, int iref) {
  for (int iedge = faces[iface].iold; iedge > 0; iedge = edges[iedge].inext) {
    if (edges[iedge].i1 == i2 && edges[iedge].i2 == i1) {
      edges[iedge].iface2 = iref;
      return;
    }
  }
  processor_error = 1;
}

HepPolyhedron BooleanProcessor::createPolyhedron() {
  for (auto& node : nodes)
    node.s = 0;
  int nface = 0;
  for (size_t iface = 1; iface < faces.size(); ++iface) {
    if (faces[iface].inew == kAccepted) {
      faces[iface].inew = ++nface;
      for (int iedge = faces[iface].iold; iedge > 0; iedge = edges[iedge].inext) {
        nodes[edges[iedge].i1].s = 1;
      }
    } else {
      faces[iface].inew = 0;
    }
  }
  int nnode = 0;
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].s != 0) nodes[i].s = ++nnode;
  }
  if (nface == 0) return HepPolyhedron();

  ExtPolyhedron polyhedron;
  polyhedron.Allocate(nnode, nface);
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].s != 0) polyhedron.SetVertex(nodes[i].s, nodes[i].v);
  }
  for (size_t iface = 1; iface < faces.size(); ++iface) {
    if (faces[iface].inew <= 0) continue;
    int v[4] = {0, 0, 0, 0};
    int f[4] = {0, 0, 0, 0};
    int k = 0;
    for (int iedge = faces[iface].iold; iedge > 0; iedge = edges[iedge].inext) {
      if (k == 4) {
        G4cerr << "BooleanProcessor::createPolyhedron : too many edges" << G4endl;
        break;
      }
      const ExtEdge& edge = edges[iedge];
      v[k] = (edge.ivis < 0) ? -nodes[edge.i1].s : nodes[edge.i1].s;
      f[k] = (edge.iface2 > 0) ? faces[edge.iface2].inew : 0;
      ++k;
    }
    if (k < 3) {
      G4cerr << "BooleanProcessor::createPolyhedron : "
             << "face has only " << k << " edges" << G4endl;
    }
    polyhedron.SetFacet(faces[iface].inew, G4Facet(v[0], f[0], v[1], f[1], v[2], f[2], v[3], f[3]));
  }
  return polyhedron;
}

void BooleanProcessor::dump() {
  G4cout << "nodes : " << nodes.size() << G4endl;
  for (size_t i = 0; i < nodes.size(); ++i) {
    G4cout << " " << i << " x = " << nodes[i].v.x() << " y = " << nodes[i].v.y()
           << " z = " << nodes[i].v.z() << G4endl;
  }
}

void BooleanProcessor::dump(const FaceList& list) {
  int count = 0;
  for (int iface = list.front(); iface != 0; iface = faces[iface].inext)
    ++count;
  G4cout << "FaceList has " << count << " elements in chain: ";
  for (int iface = list.front(); iface != 0; iface = faces[iface].inext) {
    G4cout << iface;
    if (faces[iface].inext != 0) G4cout << ",";
  }
  G4cout << "." << G4endl;
}

HepPolyhedron HepPolyhedron::add(const HepPolyhedron& p) const {
  int ierr;
  BooleanProcessor processor;
  return processor.execute(kUnion, *this, p, ierr);
}

HepPolyhedron HepPolyhedron::intersect(const HepPolyhedron& p) const {
  int ierr;
  BooleanProcessor processor;
  return processor.execute(kIntersection, *this, p, ierr);
}

HepPolyhedron HepPolyhedron::subtract(const HepPolyhedron& p) const {
  int ierr;
  BooleanProcessor processor;
  return processor.execute(kSubtraction, *this, p, ierr);
}
