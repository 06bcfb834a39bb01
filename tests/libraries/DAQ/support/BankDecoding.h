#ifndef VEXMOOR_TESTS_BANKDECODING_H
#define VEXMOOR_TESTS_BANKDECODING_H

// Runs one decoder of DTARNBankDecoder over a bank held in a buffer of exactly
// its words, so that any read past the bank's end is caught by the sanitizers.

#include <DAQ/DTARNBankDecoder.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace banktest {

struct Decoded {
  DTARNObjLists events;
  std::size_t consumed = 0;  ///< words the decoder moved the read position by
  std::string log;
};

using BankParser = void (DTARNBankDecoder::*)(int32_t, const uint32_t*&, const uint32_t*,
                                              DTARNObjLists&) const;

inline Decoded Decode(const std::vector<uint32_t>& words, const DTARNParseSettings& settings,
                      BankParser parse, int32_t rocid = 12) {
  Decoded d;
  std::ostringstream log;
  DTARNBankDecoder decoder(settings, log);
  std::unique_ptr<uint32_t[]> bank(new uint32_t[words.size()]);
  std::copy(words.begin(), words.end(), bank.get());
  const uint32_t* iptr = bank.get();
  (decoder.*parse)(rocid, iptr, bank.get() + words.size(), d.events);
  d.consumed = static_cast<std::size_t>(iptr - bank.get());
  d.log = log.str();
  return d;
}

/// The objects of type T in a record, in list order.
template <class T>
std::vector<const T*> Of(const DTARNObjList& objs) {
  std::vector<const T*> found;
  for (const DDAQAddress* obj : objs.hit_objs) {
    if (auto* t = dynamic_cast<const T*>(obj)) found.push_back(t);
  }
  return found;
}

}  // namespace banktest

#endif
