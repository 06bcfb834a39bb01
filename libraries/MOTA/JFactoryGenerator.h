#ifndef MOTA_JFACTORYGENERATOR_H
#define MOTA_JFACTORYGENERATOR_H

#include <MOTA/jerror.h>

namespace mota {

class JEventLoop;

/// Registers factories in each new event loop (JEventLoop::AddFactory). The
/// application calls every generator, in the order they were added, under its
/// "app" lock, so that no two loops are populated at the same time.
class JFactoryGenerator {
 public:
  virtual ~JFactoryGenerator() = default;
  virtual const char* className() { return "JFactoryGenerator"; }
  virtual jerror_t GenerateFactories(JEventLoop* loop) = 0;
};

/// A generator that adds one factory of type F (default-constructed) to every loop.
template <class F>
class JFactoryGeneratorT : public JFactoryGenerator {
 public:
  jerror_t GenerateFactories(JEventLoop* loop) override;
};

}  // namespace mota

#endif
