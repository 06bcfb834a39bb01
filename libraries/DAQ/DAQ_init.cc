#include <DAQ/DAQDataTypes.h>
#include <DAQ/DAQ_init.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

jerror_t DAQ_init(mota::JEventLoop* loop) {
  DAQDataTypes::ForEach([loop](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    loop->AddFactory(new mota::JFactory<T>(""));
  });
  return NOERROR;
}
