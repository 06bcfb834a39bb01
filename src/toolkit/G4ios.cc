#include "G4ios.hh"

#include <mutex>
#include <streambuf>
#include <string>

namespace {

std::mutex gDestinationMutex;
std::ostream* gOut = &std::cout;
std::ostream* gErr = &std::cerr;

/// Collects one thread's characters and hands over whole lines at a time.
class LineBuffer : public std::streambuf {
 public:
  explicit LineBuffer(std::ostream** destination) : fDestination(destination) {}
  ~LineBuffer() override { Flush(); }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    fLine.push_back(static_cast<char>(c));
    if (c == '\n') Flush();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i)
      overflow(traits_type::to_int_type(s[i]));
    return n;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    if (fLine.empty()) return;
    std::lock_guard<std::mutex> lock(gDestinationMutex);
    (*fDestination)->write(fLine.data(), static_cast<std::streamsize>(fLine.size()));
    (*fDestination)->flush();
    fLine.clear();
  }
  std::ostream** fDestination;
  std::string fLine;
};

struct ThreadStreams {
  LineBuffer outBuffer{&gOut};
  LineBuffer errBuffer{&gErr};
  std::ostream out{&outBuffer};
  std::ostream err{&errBuffer};
};

ThreadStreams& Streams() {
  thread_local ThreadStreams streams;
  return streams;
}

}  // namespace

std::ostream& G4cout_p() {
  return Streams().out;
}
std::ostream& G4cerr_p() {
  return Streams().err;
}

void G4iosSetDestination(std::ostream* out, std::ostream* err) {
  G4cout_p().flush();
  G4cerr_p().flush();
  std::lock_guard<std::mutex> lock(gDestinationMutex);
  gOut = out != nullptr ? out : &std::cout;
  gErr = err != nullptr ? err : &std::cerr;
}
