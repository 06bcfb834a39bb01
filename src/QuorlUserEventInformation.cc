#include "QuorlUserEventInformation.hh"

#include <ZOHM/zohm_s.hpp>

#include "G4ios.hh"

QuorlUserEventInformation::QuorlUserEventInformation(zohm_s::ZOHM* record)
    : zohmevent(record), keep_event(true) {
  Nprimaries = record != nullptr ? int(record->getProducts().size()) : 0;
}

QuorlUserEventInformation::QuorlUserEventInformation(int geanttype, G4ThreeVector& pos,
                                                     G4ThreeVector& mom)
    : Nprimaries(1) {
  vertices.emplace_back(geanttype, pos, mom);
}

QuorlUserEventInformation::~QuorlUserEventInformation() {
  delete zohmevent;
}

void QuorlUserEventInformation::Print() const {
  G4cout << "QuorlUserEventInformation: zohm_s=" << static_cast<const void*>(zohmevent) << G4endl;
}
