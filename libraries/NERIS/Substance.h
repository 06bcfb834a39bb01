#ifndef NERIS_SUBSTANCE_H
#define NERIS_SUBSTANCE_H

#include <list>
#include <string>

#include <xercesc/dom/DOMElement.hpp>

namespace neris {

/// One material of a description as the walker hands it to a create hook: a chemical element
/// (no components) or a compound or mixture of earlier materials. Values are in g/mol, g/cm3
/// and g/cm2; a value the description does not give is 0.
class Substance {
 public:
  /// One component: an atom count (compounds) or a mass fraction (mixtures), never both.
  struct Brew {
    int natoms = 0;
    double wfact = 0;
    const Substance* sub = nullptr;
  };

  int fUniqueID = 0;          ///< identifier given by the walk, from 1 in order of need
  std::list<Brew> fBrewList;  ///< components in the order the description gives them
  const xercesc::DOMElement* fElement = nullptr;

  const std::string& getName() const { return fName; }
  const std::string& getSymbol() const { return fSymbol; }
  double getAtomicWeight() const { return fAtomicWeight; }
  double getAtomicNumber() const { return fAtomicNumber; }
  double getDensity() const { return fDensity; }
  /// Radiation and interaction lengths as the description gives them (attributes "radlen"
  /// and "intlen", g/cm2), 0 when absent.
  double getRadLength() const { return fRadLength; }
  double getIntLength() const { return fIntLength; }
  bool isElement() const { return fBrewList.empty(); }

 private:
  friend class CodeWriter;
  std::string fName;
  std::string fSymbol;
  double fAtomicWeight = 0;
  double fAtomicNumber = 0;
  double fDensity = 0;
  double fRadLength = 0;
  double fIntLength = 0;
};

}  // namespace neris

#endif  // NERIS_SUBSTANCE_H
