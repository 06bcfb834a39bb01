#ifndef QUORLUSEREVENTINFORMATION_HH
#define QUORLUSEREVENTINFORMATION_HH

#include <vector>

#include "G4ThreeVector.hh"
#include "G4VUserEventInformation.hh"

namespace zohm_s {
class ZOHM;
}

/// What an event came from: the input record it was read from (owned, deleted with the
/// event), or the vertex and particle that the gun fired.
class QuorlUserEventInformation : public G4VUserEventInformation {
 public:
  struct partdef_t {
    partdef_t(int geanttype_, G4ThreeVector& mom_, int id_, int parentid_, int mech_)
        : geanttype(geanttype_), mom(mom_), id(id_), parentid(parentid_), mech(mech_) {}
    int geanttype;
    G4ThreeVector mom;  ///< GeV/c
    int id;
    int parentid;
    int mech;
  };
  struct vertex_t {
    vertex_t(int geanttype, G4ThreeVector& pos_, G4ThreeVector& mom) : pos(pos_) {
      partdefs.emplace_back(geanttype, mom, 1, 0, 0);
    }
    G4ThreeVector pos;  ///< cm
    std::vector<partdef_t> partdefs;
  };

  /// Takes ownership of the record; Nprimaries counts all of its products.
  explicit QuorlUserEventInformation(zohm_s::ZOHM* record);
  /// One gun vertex (cm) with one particle (GeV/c).
  QuorlUserEventInformation(int geanttype, G4ThreeVector& pos, G4ThreeVector& mom);
  QuorlUserEventInformation(const QuorlUserEventInformation&) = delete;
  QuorlUserEventInformation& operator=(const QuorlUserEventInformation&) = delete;
  ~QuorlUserEventInformation() override;

  void Print() const override;

  zohm_s::ZOHM* zohmevent = nullptr;
  bool keep_event = false;
  std::vector<vertex_t> vertices;
  int Nprimaries = 0;
};

#endif
