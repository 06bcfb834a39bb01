#include "HepPolyhedronProcessor.h"

#include <algorithm>

#include "BooleanProcessor.hh"
#include "G4ios.hh"

namespace HEPVis {

/// Visits every permutation of 0 .. n-1 in lexicographic order, the identity first, until
/// `visit` asks to stop.
class bijection_visitor {
 public:
  using is_t = std::vector<unsigned int>;
  explicit bijection_visitor(unsigned int number) : m_number(number) {}
  virtual bool visit(const is_t& is) = 0;

  /// True when every permutation was visited, false when `visit` stopped the enumeration.
  bool visitx() {
    m_is.assign(m_number, 0);
    is_t used;
    return visit(0, used);
  }

 private:
  bool visit(unsigned int level, is_t& used) {
    for (unsigned int i = 0; i < m_number; ++i) {
      if (std::find(used.begin(), used.end(), i) != used.end()) continue;
      used.push_back(i);
      m_is[level] = i;
      if (level == m_number - 1) {
        if (!visit(m_is)) return false;
      } else {
        if (!visit(level + 1, used)) return false;
      }
      used.pop_back();
    }
    return true;
  }

  unsigned int m_number;
  is_t m_is;
};

}  // namespace HEPVis

namespace {

/// Writes an order of operations to the console, for diagnosis.
[[maybe_unused]] void dump(const std::vector<unsigned int>& order) {
  for (const unsigned int i : order)
    G4cout << " " << i;
  G4cout << G4endl;
}

class HepPolyhedron_exec : public HEPVis::bijection_visitor {
 public:
  HepPolyhedron_exec(unsigned int number, HepPolyhedronProcessor& proc, HepPolyhedron& poly)
      : bijection_visitor(number), m_proc(proc), m_poly(poly) {}
  bool visit(const is_t& is) override { return !m_proc.execute1(m_poly, is); }

 private:
  HepPolyhedronProcessor& m_proc;
  HepPolyhedron& m_poly;
};

}  // namespace

bool HepPolyhedronProcessor::is_same_op() const {
  for (const auto& op : m_ops) {
    if (op.first != m_ops.front().first) return false;
  }
  return true;
}

bool HepPolyhedronProcessor::execute(HepPolyhedron& polyhedron) {
  // With no operations there is no permutation to succeed with.
  if (m_ops.empty()) return false;
  HepPolyhedron_exec exec(static_cast<unsigned int>(m_ops.size()), *this, polyhedron);
  return !exec.visitx();
}

bool HepPolyhedronProcessor::execute1(HepPolyhedron& polyhedron,
                                      const std::vector<unsigned int>& order) {
  const int shifts = BooleanProcessor::get_num_shift();
  for (int shift = 0; shift < shifts; ++shift) {
    BooleanProcessor::set_shift(shift);
    HepPolyhedron from = polyhedron;
    bool succeeded = true;
    for (const unsigned int index : order) {
      BooleanProcessor processor;
      int err = 0;
      from = processor.execute(m_ops[index].first, from, m_ops[index].second, err);
      if (err != 0) {
        succeeded = false;
        break;
      }
    }
    if (succeeded) {
      polyhedron = from;
      return true;
    }
  }
  return false;
}
