// The tool factories: each builds one long-lived tool (a track fitter or a hit selector) the
// first time its loop asks for it, keeps it for the loop's life (the factory is persistent and
// its tool is never written out) and deletes it with the loop. The default factories of the
// empty tag own nothing: they hand on, every event, the tool of the tag they stand for.
#ifndef TRACKING_FITTING_DTOOLFACTORY_H
#define TRACKING_FITTING_DTOOLFACTORY_H

#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

#include <vector>

/// Builds one tool (a kind of `Base`) with `MakeTool`, under the tag `Tag()` of the subclass.
template <class Base>
class DPersistentToolFactory : public mota::JFactory<Base> {
 protected:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    Base* tool = MakeTool(loop);
    this->SetFactoryFlag(mota::JFactory_base::PERSISTANT);
    this->ClearFactoryFlag(mota::JFactory_base::WRITE_TO_OUTPUT);
    this->_data.push_back(tool);
    return NOERROR;
  }
  virtual Base* MakeTool(mota::JEventLoop* loop) = 0;
};

/// The tool built from the loop alone.
template <class Base, class Tool>
class DToolFactory : public DPersistentToolFactory<Base> {
 protected:
  Base* MakeTool(mota::JEventLoop* loop) override { return new Tool(loop); }
};

/// Re-exports the objects of another tag of the same type, owning none of them.
template <class Base>
class DDefaultToolFactory : public mota::JFactory<Base> {
 public:
  explicit DDefaultToolFactory(const char* source_tag) : source_tag_(source_tag) {}

 protected:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const Base*> tools;
    loop->Get(tools, source_tag_);
    for (const Base* tool : tools)
      this->_data.push_back(const_cast<Base*>(tool));
    this->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
    return NOERROR;
  }

 private:
  const char* source_tag_;
};

#endif  // TRACKING_FITTING_DTOOLFACTORY_H
