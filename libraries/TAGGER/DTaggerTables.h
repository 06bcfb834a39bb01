#ifndef TAGGER_DTAGGERTABLES_H
#define TAGGER_DTAGGERTABLES_H

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace mota {
class JEventLoop;
}

/// Per-channel tables of the tagger's hit factories: rows keyed by column name, each row
/// naming its channel by one or two index columns.
namespace tagger_tables {

/// One index column of a table and the largest value it may take (the smallest is 0).
using IndexColumn = std::pair<const char*, int>;

/// Reads the rows of `path` and hands each row's indices (truncated to integers) and its value
/// in `column` (0 when the row lacks it) to `store`. False, with "Error loading <path> from
/// kesto!" on jout, when the table cannot be read. A row whose index lies outside its column's
/// range throws a JException naming the table.
bool LoadRows(mota::JEventLoop* loop, const std::string& path, const std::string& column,
              std::initializer_list<IndexColumn> indices,
              const std::function<void(const int* index, double value)>& store);

/// A digitised hit's channel index outside [low, high] throws a JException naming the hit.
void CheckChannel(const char* hit_class, const char* field, int value, int low, int high);

}  // namespace tagger_tables

#endif
