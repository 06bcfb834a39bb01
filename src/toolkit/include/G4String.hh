#ifndef G4STRING_HH
#define G4STRING_HH

#include <string>

// A plain string: std::string with the constructors callers expect.
class G4String : public std::string {
 public:
  using std::string::string;
  G4String() = default;
  G4String(const std::string& s) : std::string(s) {}
  G4String(std::string&& s) : std::string(std::move(s)) {}
  G4String(const G4String&) = default;
  G4String(G4String&&) = default;
  G4String& operator=(const G4String&) = default;
  G4String& operator=(G4String&&) = default;
  using std::string::operator=;

  operator const char*() const { return c_str(); }
};

#endif
