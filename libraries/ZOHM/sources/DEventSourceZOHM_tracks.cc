// The simulated-event source's generated beam photons: one per generated reaction, under the
// tag "MCGEN".
#include "DEventSourceZOHM.h"
#include "ExtractorSupport.h"

#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MOTA/JEventLoop.h>

using zohm_sources::Made;

jerror_t DEventSourceZOHM::Extract_DBeamPhoton(zohm_s::ZOHM* /*record*/,
                                               mota::JFactory<DBeamPhoton>* factory,
                                               std::string tag, mota::JEventLoop* loop) {
  if (!factory || tag != "MCGEN") return OBJECT_NOT_AVAILABLE;
  Made<DBeamPhoton> made;
  if (loop && loop->GetFactory("DMCReaction", "", true)) {
    std::vector<const DMCReaction*> reactions;
    loop->Get(reactions);
    for (const DMCReaction* reaction : reactions) {
      DBeamPhoton& photon = made.Add();
      static_cast<DKinematicData&>(photon) = reaction->beam;
    }
  }
  return made.HandTo(factory);
}
