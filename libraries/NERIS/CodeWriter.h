#ifndef NERIS_CODEWRITER_H
#define NERIS_CODEWRITER_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include <NERIS/Refsys.h>
#include <NERIS/Substance.h>
#include <NERIS/XString.h>

namespace neris {

/// The walker of a NERIS description. `translate` checks the document (grammar, names,
/// cycles; NerisError with file and line at the first fault), then walks the placement tree
/// depth first from the top composition and calls the create hooks, which a builder
/// overrides (calling the base hook first). A caller may rely on this order:
///  - a material's components before the material, a material before the first volume of it;
///  - a region before the first volume made inside it;
///  - a volume's createSolid at its first placement, then createRotation and createVolume for
///    every copy; the volume's content (the composition whose envelope it is, or its
///    division) right after its first copy, before any later copy;
///  - createDivision right before the content of its cells; a division is a repeated
///    placement marked divide="true", whose copies are the cells of its mother;
///  - after the walk, createSetFunctions and createGetFunctions once per identifier name in
///    alphabetical order, then createMapFunctions and createUtilityFunctions once each, and
///    createTrailer.
/// During the walk each shape and dividing placement carries its volume identifier in
/// "NERISvolu" and each region element its identifier in "NERISregion". Material identifiers
/// run from 1 in order of first need; a material's new components are numbered after it,
/// compounds and mixtures by falling mass fraction, then elements in the order given.
/// Copy numbers count from 1 per volume over all its placements. Division volumes are named
/// by axis letter (x, y, z, r for rho, s for phi), "d" and a two-digit hexadecimal count per
/// letter ("yd01"). One walk at a time: the class-wide tables of Refsys are reset by
/// translate.
class CodeWriter {
 public:
  CodeWriter();
  ~CodeWriter();  // not virtual: builders are held by value
  CodeWriter(const CodeWriter&);
  CodeWriter& operator=(const CodeWriter&) = delete;

  virtual void createHeader();
  virtual void createTrailer();
  /// Fills fSubst with the material of `el`; returns its identifier.
  virtual int createMaterial(xercesc::DOMElement* el);
  /// Numbers the shape `el` (NERISvolu) and leaves its material in fSubst; returns the
  /// volume identifier.
  virtual int createSolid(xercesc::DOMElement* el, Refsys& ref);
  /// A new rotation identifier for a rotated placement, else 0.
  virtual int createRotation(Refsys& ref);
  /// Numbers the region `el` (NERISregion); returns the region identifier. `ref` is the frame
  /// of the volume the region is first applied to.
  virtual int createRegion(xercesc::DOMElement* el, Refsys& ref);
  /// One copy of the shape `el`: records its copy number and identifiers, sets
  /// fPendingPlacement; returns the copy number.
  virtual int createVolume(xercesc::DOMElement* el, Refsys& ref);
  /// Numbers the division element fPartition.divEl of `ref`; returns the number of cells.
  virtual int createDivision(XString& divStr, Refsys& ref);
  virtual void createSetFunctions(xercesc::DOMElement* el, const XString& ident);
  virtual void createGetFunctions(xercesc::DOMElement* el, const XString& ident);
  virtual void createMapFunctions(xercesc::DOMElement* el, const XString& ident);
  virtual void createUtilityFunctions(xercesc::DOMElement* el, const XString& ident);

  /// Walks the document from its top composition (the one named "everything", which must
  /// have an envelope).
  void translate(xercesc::DOMElement* topel);

  bool fPendingPlacement = false;  ///< set by createVolume; a builder clears it
  Substance fSubst;                ///< the material at hand
  Refsys fRef;                     ///< the reference system at hand

 private:
  struct Frame;
  struct Index;
  void Walk(xercesc::DOMElement* topel);
  void WalkContent(xercesc::DOMElement* contentEl, const Frame& frame);
  void Expand(xercesc::DOMElement* placement, const Frame& frame, const Refsys& outer);
  void Add_CopyIdentifiers(const std::vector<xercesc::DOMElement*>& identifiers, int k,
                           Refsys& ref) const;
  void Place(xercesc::DOMElement* target, const Frame& frame, Refsys& ref);
  using Identifiers = std::vector<std::pair<std::string, int>>;
  void Divide(xercesc::DOMElement* divEl, const Frame& frame, const Identifiers& outer);
  void NeedMaterial(xercesc::DOMElement* material);
  void NumberMaterial(xercesc::DOMElement* material);
  void MakeMaterial(xercesc::DOMElement* material);
  std::vector<xercesc::DOMElement*> ComponentOrder(xercesc::DOMElement* material);
  Substance& SubstanceOf(xercesc::DOMElement* material);
  double LowerEdge(std::vector<const xercesc::DOMElement*> chain, const std::string& axis) const;

  std::shared_ptr<Index> fIndex;
  std::map<const xercesc::DOMElement*, std::unique_ptr<Substance>> fSubstances;
  std::set<const xercesc::DOMElement*> fMade;  // materials, shapes and regions made
  std::map<int, int> fCopies;                  // volume identifier to copies so far
  std::map<char, int> fDivisionCount;          // division names per axis letter
  std::set<std::string> fIdentifierNames;
  int fMaterialCount = 0;
  int fRotationCount = 0;
  int fRegionCount = 0;
  long fPlacementCount = 0;
};

/// Reads the description `file` and walks it as a builder would, making nothing: the check
/// that every reader of a description shares. Throws NerisError, with file and line, at the
/// first fault that the simulation's builder would refuse (the grammar, names, references,
/// cycles, counts), and for a file that cannot be read.
void checkDescription(const std::string& file);

}  // namespace neris

#endif  // NERIS_CODEWRITER_H
