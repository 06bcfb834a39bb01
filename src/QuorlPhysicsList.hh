#ifndef QUORLPHYSICSLIST_HH
#define QUORLPHYSICSLIST_HH

#include "QGSP_FTFP_BERT.hh"

class QuorlDetectorConstruction;

/// The reference list, with one parallel-world physics (layered mass geometry on) per
/// parallel world of the detector, so that the materials of every layer take part.
class QuorlPhysicsList : public QGSP_FTFP_BERT {
 public:
  /// Without a construction, the oldest registered one; none at all ends the process (1).
  explicit QuorlPhysicsList(const QuorlDetectorConstruction* detector = nullptr);
  ~QuorlPhysicsList() override = default;
};

#endif
