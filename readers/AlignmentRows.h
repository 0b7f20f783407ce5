#pragma once

// Rows of an alignment gathered by name, shared by the readers of the formats that name each
// row on every line (Clustal, Stockholm, NEXUS).

#include "PopulationFile.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace readers {

// Rows gathered by name, in the order their names first appear.
class TNamedRows {
public:
    // The row of `name`, added at the end if the name is new.
    diversity::Individual& row(std::string_view name) {
        const auto [found, added] = index_.try_emplace(std::string(name), file_.names.size());
        if (added) {
            file_.names.emplace_back(name);
            file_.individuals.emplace_back();
        }
        return file_.individuals[found->second];
    }
    bool contains(std::string_view name) const { return index_.contains(std::string(name)); }
    std::size_t size() const { return file_.names.size(); }
    const std::string& nameAt(std::size_t position) const { return file_.names[position]; }
    TPopulationFile& file() { return file_; }

private:
    TPopulationFile file_;
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace readers
