#ifndef HEP_POLYHEDRON_PROCESSOR_HH
#define HEP_POLYHEDRON_PROCESSOR_HH

// An ordered list of boolean operations, each with its own operand, applied to a polyhedron.
// A boolean can fail for one configuration, so every order of the operations is tried, each
// under every shift row of the boolean processor, and the first combination in which all
// succeed is kept; without one the polyhedron is left as it was.

#include <utility>
#include <vector>

#include "HepPolyhedron.h"

class HepPolyhedronProcessor {
 public:
  enum Operation { UNION = 0, INTERSECTION = 1, SUBTRACTION = 2 };

  HepPolyhedronProcessor() = default;
  virtual ~HepPolyhedronProcessor() = default;

 private:
  HepPolyhedronProcessor(const HepPolyhedronProcessor&) {}
  HepPolyhedronProcessor& operator=(const HepPolyhedronProcessor&) { return *this; }

 public:
  void push_back(Operation op, const HepPolyhedron& polyhedron) {
    m_ops.emplace_back(op, polyhedron);
  }
  void clear() { m_ops.clear(); }
  bool is_same_op() const;

  bool execute(HepPolyhedron& polyhedron);
  bool execute1(HepPolyhedron& polyhedron, const std::vector<unsigned int>& order);

 private:
  using op_t = std::pair<Operation, HepPolyhedron>;
  std::vector<op_t> m_ops;
};

#endif
