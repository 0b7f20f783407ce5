#pragma once

// The rows of a run gathered into the picture that RunPlot draws.

#include "ResultWriter.h"
#include "RunPlot.h"

#include <string>
#include <vector>

namespace measure {

// Keeps the measures of every row for plot(); writes nothing itself.
class TPlotWriter : public TResultWriter {
public:
    explicit TPlotWriter(TColumns columns) : columns_(columns) {}

    void add(const std::string& file, const TMeasurement& measurement) override;
    [[nodiscard]] bool empty() const { return files_.empty(); }
    // One panel per measure of the rows, its values against the files in the order they were
    // added, each labelled by its name less the directory that all of them share.
    [[nodiscard]] TRunPlot plot() const;

private:
    TColumns columns_;
    std::vector<std::string> files_;
    std::vector<std::vector<TMeasureValue>> rows_;
};

} // namespace measure
