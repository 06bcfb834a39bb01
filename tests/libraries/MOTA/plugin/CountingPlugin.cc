// A plugin for the framework's tests: a processor that counts the events and
// leaves the count in the parameter "COUNTINGPLUGIN:EVENTS" when it finishes;
// FiniPlugin writes the file named by COUNTINGPLUGIN_FINI_FILE.
#include <MOTA/JApplication.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JParameterManager.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace {

class CountingProcessor : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop*, uint64_t) override {
    ++events_;
    return NOERROR;
  }
  jerror_t fini() override {
    gPARMS->SetParameter("COUNTINGPLUGIN:EVENTS", events_.load());
    return NOERROR;
  }

 private:
  std::atomic<int> events_{0};
};

}  // namespace

extern "C" void InitPlugin(mota::JApplication* app) {
  app->AddProcessor(new CountingProcessor(), true);
}

extern "C" void FiniPlugin(mota::JApplication*) {
  // The application is ending: the test learns of the call through a file it names.
  if (const char* file = std::getenv("COUNTINGPLUGIN_FINI_FILE")) std::ofstream(file) << "fini\n";
}
