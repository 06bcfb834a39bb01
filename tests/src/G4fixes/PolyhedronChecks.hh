#ifndef VEXMOOR_TESTS_POLYHEDRON_CHECKS_HH
#define VEXMOOR_TESTS_POLYHEDRON_CHECKS_HH

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "HepPolyhedron.h"

/// Reads the facet table through the public interface: every used edge must name a neighbour
/// that has the same edge running the other way, with the same visibility.
inline ::testing::AssertionResult IsClosed(const HepPolyhedron& ph) {
  if (ph.GetNoFacets() == 0) return ::testing::AssertionFailure() << "no facets";
  std::map<std::pair<int, int>, std::pair<int, int>> directed;  // (from, to) -> (face, flag)
  for (int iface = 1; iface <= ph.GetNoFacets(); ++iface) {
    int n = 0;
    int nodes[4];
    int flags[4];
    int neighbours[4];
    ph.GetFacet(iface, n, nodes, flags, neighbours);
    if (n < 3) return ::testing::AssertionFailure() << "facet " << iface << " has " << n;
    for (int k = 0; k < n; ++k) {
      const auto edge = std::make_pair(nodes[k], nodes[(k + 1) % n]);
      if (edge.first == edge.second) {
        return ::testing::AssertionFailure() << "facet " << iface << " repeats a vertex";
      }
      if (!directed.emplace(edge, std::make_pair(iface, flags[k])).second) {
        return ::testing::AssertionFailure()
               << "edge " << edge.first << "-" << edge.second << " used twice in one direction";
      }
      if (neighbours[k] < 1) {
        return ::testing::AssertionFailure() << "facet " << iface << " edge " << k << " open";
      }
    }
  }
  for (const auto& [edge, faceFlag] : directed) {
    const auto partner = directed.find({edge.second, edge.first});
    if (partner == directed.end()) {
      return ::testing::AssertionFailure()
             << "edge " << edge.first << "-" << edge.second << " has no partner";
    }
    if (partner->second.second != faceFlag.second) {
      return ::testing::AssertionFailure() << "visibility differs across an edge";
    }
  }
  return ::testing::AssertionSuccess();
}

/// A box whose facets were never linked to their neighbours.
class UnlinkedBox : public HepPolyhedron {
 public:
  UnlinkedBox() {
    const HepPolyhedronBox box(1, 1, 1);
    AllocateMemory(8, 6);
    for (int i = 1; i <= 8; ++i)
      pV[i] = box.GetVertex(i);
    for (int iface = 1; iface <= 6; ++iface) {
      int n;
      int v[4];
      box.GetFacet(iface, n, v);
      pF[iface] = G4Facet(v[0], 0, v[1], 0, v[2], 0, v[3], 0);
    }
  }
};

#endif
