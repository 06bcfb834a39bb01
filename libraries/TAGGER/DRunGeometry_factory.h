#ifndef TAGGER_DRUNGEOMETRY_FACTORY_H
#define TAGGER_DRUNGEOMETRY_FACTORY_H

#include <MOTA/JFactory.h>

#include <cstdint>
#include <string>

/// Makes one geometry object `G` per run for its tag, built as G(loop, tag, run) from the
/// run's calibration, and keeps it across the run's events. At a change of run the loop
/// empties the factory, so the next request builds the new run's geometry: a later run never
/// sees an earlier run's energies.
template <class G>
class DRunGeometry_factory : public mota::JFactory<G> {
 public:
  /// `tag` must outlive the factory (a literal); it is also kept as text in `factory_tag`.
  explicit DRunGeometry_factory(const char* tag = "")
      : mota::JFactory<G>(tag), factory_tag(tag ? tag : "") {
    this->SetRebuildOnNewRun();
  }

  std::string factory_tag;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t run) override {
    Discard();
    this->flags = mota::JFactory_base::PERSISTANT;
    this->_data.push_back(new G(loop, factory_tag, run));
    return NOERROR;
  }
  jerror_t erun() override {
    Discard();
    return NOERROR;
  }

 private:
  void Discard() {
    for (G* geometry : this->_data)
      delete geometry;
    this->_data.clear();
  }
};

#endif
