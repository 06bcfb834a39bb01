#ifndef QGSP_FTFP_BERT_HH
#define QGSP_FTFP_BERT_HH

#include "G4VModularPhysicsList.hh"

/// The reference list by its name. The layer has no interaction physics: the
/// list announces itself and holds the constructors registered with it.
class QGSP_FTFP_BERT : public G4VModularPhysicsList {
 public:
  explicit QGSP_FTFP_BERT(G4int ver = 1);
  ~QGSP_FTFP_BERT() override = default;
  QGSP_FTFP_BERT(const QGSP_FTFP_BERT&) = delete;
  QGSP_FTFP_BERT& operator=(const QGSP_FTFP_BERT&) = delete;
};

#endif
