#ifndef DAQ_DMODULETYPEMAP_H
#define DAQ_DMODULETYPEMAP_H

#include <DAQ/DModuleType.h>

#include <iosfwd>
#include <map>
#include <string>

/// The module types to use in place of those found in block headers.
using DModuleTypeMap = std::map<DModuleType::type_id_t, DModuleType::type_id_t>;

/// Reads a module-type map file into `map`: one entry a line, the type found in
/// the data and the type to use, as unsigned decimals; lines starting "#" are
/// comments; a later line for the same type wins. A file that cannot be opened
/// leaves `map` as it is and prints nothing; otherwise the file name, every line
/// that holds only one number, and the entries read are reported on `out`.
/// Lines are read up to 255 characters; a longer line is cut there and ends the reading.
void ReadModuleTypeMap(const std::string& filename, DModuleTypeMap& map, std::ostream& out);

#endif
