#ifndef MCTRUTH_DMCTHROWN_H
#define MCTRUTH_DMCTHROWN_H

#include <DKinematicData.h>

/// One generated (thrown) particle of a simulated event: its kinematics at the production
/// vertex (GeV/c, cm, ns) and its place in the generator's record. The simulated-event source
/// supplies these under the empty tag; raw-data events have none. Truth hits name a thrown
/// particle by `myid`.
class DMCThrown : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DMCThrown)

  int type = 0;      ///< Particle_t numbering
  int pdgtype = 0;   ///< PDG code, 0 when the type has none
  int myid = 0;      ///< identifier in the generator's record
  int parentid = 0;  ///< `myid` of the parent; 0 for a product of the reaction
  int mech = 0;      ///< production mechanism code of the generator

  void toStrings(Row& rows) const override {
    DKinematicData::toStrings(rows);
    AddString(rows, "pdgtype", "%d", pdgtype);
    AddString(rows, "myid", "%d", myid);
    AddString(rows, "parentid", "%d", parentid);
    AddString(rows, "mech", "%d", mech);
  }
};

#endif
