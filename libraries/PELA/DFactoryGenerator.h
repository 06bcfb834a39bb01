#ifndef PELA_DFACTORYGENERATOR_H
#define PELA_DFACTORYGENERATOR_H

#include <MOTA/JFactoryGenerator.h>

/// The application's factory generator: gives every new event loop the factories of every
/// library, by calling the libraries' registration functions in one fixed order (the order in
/// which a loop then searches its factories). The framework calls it under the application's
/// "app" lock. A program adds it to its application with AddFactoryGenerator.
class DFactoryGenerator : public mota::JFactoryGenerator {
 public:
  const char* className() override { return static_className(); }
  static const char* static_className() { return "DFactoryGenerator"; }
  /// Calls each registration function, ignoring its result; returns NOERROR.
  jerror_t GenerateFactories(mota::JEventLoop* loop) override;
};

#endif
