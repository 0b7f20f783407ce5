#pragma once

// The rows of a run gathered into the picture that RunPlot draws.

#include "ResultWriter.h"
#include "RunPlot.h"

#include <optional>
#include <string>
#include <vector>

namespace measure {

// Keeps the measures of every row for plot(); writes nothing itself.
class TPlotWriter : public TResultWriter {
public:
    explicit TPlotWriter(TColumns columns) : columns_(columns) {}

    void add(const std::string& file, const TMeasurement& measurement) override;
    [[nodiscard]] bool empty() const { return rows_.empty(); }
    // One panel per measure of the rows. Rows of whole files: the values against the number
    // each file's name holds, its generation, when every name less the directory that all of
    // them share holds exactly one and no two the same; otherwise against the files in the
    // order they were added, each labelled by that name. Rows of windows: one series per
    // file, its values against the windows' middle columns.
    [[nodiscard]] TRunPlot plot() const;

private:
    struct TRow {
        std::string file;
        std::optional<TWindowColumns> window;
        std::vector<TMeasureValue> values;
    };

    [[nodiscard]] TRunPlot byFile() const;
    [[nodiscard]] TRunPlot byWindow() const;

    TColumns columns_;
    std::vector<TRow> rows_;
};

} // namespace measure
