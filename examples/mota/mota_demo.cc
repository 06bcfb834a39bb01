// Runs generated example events through the framework: the source supplies
// pulses, DExampleHit_factory calibrates them, ExampleSummary sums each run.
//   mota_demo [framework options] example:<run>x<count> ...
#include "DExampleHit_factory.h"
#include "ExampleSource.h"
#include "ExampleSummary.h"

#include <MOTA/JApplication.h>
#include <MOTA/JFactoryGenerator.h>

#include <iostream>
#include <string>

namespace {

class ExampleFactories : public mota::JFactoryGenerator {
 public:
  jerror_t GenerateFactories(mota::JEventLoop* loop) override {
    loop->AddFactory(new mota::JFactory<DExampleDigiHit>());
    loop->AddFactory(new DExampleHit_factory());
    return NOERROR;
  }
};

}  // namespace

int main(int narg, char* argv[]) {
  if (narg == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << "Usage: mota_demo [framework options] example:<run>x<count> ...\n"
                 "Runs generated example events of the given runs through the framework.\n";
    return 0;
  }
  mota::JApplication app(narg, argv);
  app.AddEventSourceGenerator(new ExampleSourceGenerator());
  app.AddFactoryGenerator(new ExampleFactories());
  ExampleSummary summary;
  return app.Run(&summary, 1);
}
