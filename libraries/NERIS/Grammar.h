#ifndef NERIS_GRAMMAR_H
#define NERIS_GRAMMAR_H

#include <string>

#include <xercesc/dom/DOMElement.hpp>

namespace neris {

/// The elements of the NERIS format and their attributes (docs/neris.md describes them).
/// checkGrammar walks the tree below `root` and throws NerisError, with file and line, at the
/// first element that the format does not allow where it stands, the first attribute it does
/// not know, a required attribute that is missing, or a value of the wrong kind (a number,
/// an integer, a list of so many numbers, true or false, a unit), or the sizes of a shape that
/// no solid has (a negative or zero length, an inner radius beyond the outer). Names are not
/// resolved here.
void checkGrammar(const xercesc::DOMElement* root);

/// The shape elements: box, tubs, eltu, trd, pcon, pgon, cons, sphere.
bool isShapeTag(const std::string& tag);
/// The placement elements: posXYZ, posRPhiZ, mposPhi, mposR, mposX, mposY, mposZ.
bool isPlacementTag(const std::string& tag);
/// A repeated placement (mposX, mposY, mposZ, mposPhi, mposR) with divide="true": its copies
/// are the cells of a division of its mother.
bool isDividingTag(const xercesc::DOMElement* el);

}  // namespace neris

#endif  // NERIS_GRAMMAR_H
