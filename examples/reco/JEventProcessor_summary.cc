// The "summary" plugin: writes every event's reconstructed objects to the summary (REST) file
// named by "rest:FILENAME" (default pela_rest.zohm), which all threads share.
//
// A loop without the writer's factory gets it; a loop without a factory of a type the writer
// reads gets a plain one, which the event source fills where it can. A summary file that
// cannot be opened, or whose writing fails, fails the run.
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory.h>
#include <MOTA/JFactoryGenerator.h>
#include <PID/DDetectorMatches.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRIGGER/DMCTrigger.h>
#include <ZOHM/sources/DEventWriterREST.h>
#include <ZOHM/sources/ZOHM_init.h>

namespace {

class SummaryFactories : public mota::JFactoryGenerator {
 public:
  const char* className() override { return "SummaryFactories"; }
  jerror_t GenerateFactories(mota::JEventLoop* loop) override {
    if (!loop->GetFactory("DEventWriterREST")) ZOHM_init(loop);
    AddIfMissing<DMCReaction>(loop);
    AddIfMissing<DRFTime>(loop);
    AddIfMissing<DBeamPhoton>(loop);
    AddIfMissing<DFCALShower>(loop);
    AddIfMissing<DBCALShower>(loop);
    AddIfMissing<DTOFPoint>(loop);
    AddIfMissing<DSCHit>(loop);
    AddIfMissing<DTrackTimeBased>(loop);
    AddIfMissing<DMCThrown>(loop);
    AddIfMissing<DMCTrigger>(loop);
    AddIfMissing<DDetectorMatches>(loop);
    return NOERROR;
  }

 private:
  template <class T>
  static void AddIfMissing(mota::JEventLoop* loop) {
    if (!loop->GetFactory(T::static_className())) loop->AddFactory(new mota::JFactory<T>());
  }
};

class JEventProcessor_summary : public mota::JEventProcessor {
 public:
  const char* className() override { return "JEventProcessor_summary"; }
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    const DEventWriterREST* writer = nullptr;
    loop->GetSingle(writer);
    if (!writer->Write_RESTEvent(loop, "")) {
      throw mota::JException("cannot open the summary file " + writer->Get_OutputFileName(""));
    }
    return NOERROR;
  }
};

}  // namespace

extern "C" void InitPlugin(mota::JApplication* app) {
  app->AddFactoryGenerator(new SummaryFactories);
  app->AddProcessor(new JEventProcessor_summary, true);
}
