#include "DTaggerTables.h"

#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFactory.h>
#include <MOTA/JStreamLog.h>

#include <map>
#include <vector>

namespace tagger_tables {

bool LoadRows(mota::JEventLoop* loop, const std::string& path, const std::string& column,
              std::initializer_list<IndexColumn> indices,
              const std::function<void(const int* index, double value)>& store) {
  std::vector<std::map<std::string, double>> rows;
  if (loop->GetCalib(path, rows)) {
    jout << "Error loading " << path << " from kesto!" << endMsg;
    return false;
  }
  for (auto& row : rows) {
    int index[2] = {0, 0};
    int k = 0;
    for (const IndexColumn& key : indices) {
      const double value = row[key.first];
      if (!(value > -1.0 && value < key.second + 1.0)) {
        throw mota::JException(path + ": a row names " + key.first + " " + std::to_string(value) +
                               ", outside 0-" + std::to_string(key.second));
      }
      index[k++] = static_cast<int>(value);
    }
    store(index, row[column]);
  }
  return true;
}

void CheckChannel(const char* hit_class, const char* field, int value, int low, int high) {
  if (value >= low && value <= high) return;
  throw mota::JException(std::string(hit_class) + " " + field + " out of range! " + field + "=" +
                         std::to_string(value) + " (should be " + std::to_string(low) + "-" +
                         std::to_string(high) + ")");
}

}  // namespace tagger_tables
