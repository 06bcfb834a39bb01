#ifndef EXAMPLES_MOTA_EXAMPLESOURCE_H
#define EXAMPLES_MOTA_EXAMPLESOURCE_H

#include <MOTA/JEventSource.h>
#include <MOTA/JEventSourceGenerator.h>

#include <cstdint>
#include <string>

/// Generated events named "example:<run>x<count>": `count` events of run
/// `run`, each with a few pulses whose channels and integrals follow from the
/// event number alone, so that every run of the example gives the same events.
class ExampleSource : public mota::JEventSource {
 public:
  ExampleSource(const std::string& name, int32_t run, uint64_t count);
  const char* className() override { return "ExampleSource"; }
  jerror_t GetEvent(mota::JEvent& event) override;
  jerror_t GetObjects(mota::JEvent& event, mota::JFactory_base* factory) override;

 private:
  int32_t run_;
  uint64_t count_;
  uint64_t next_ = 0;
};

class ExampleSourceGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "ExampleSourceGenerator"; }
  const char* Description() override { return "generated example events"; }
  double CheckOpenable(std::string source) override;
  mota::JEventSource* MakeJEventSource(std::string source) override;
};

#endif
