#include "PlotWriter.h"

#include <algorithm>

namespace measure {
namespace {

// The directory part ("runs/a/") that every name starts with, or "" when they share none;
// it would repeat on every label.
std::string sharedDirectory(const std::vector<std::string>& names) {
    std::string shared = names.front().substr(0, names.front().rfind('/') + 1);
    for (const std::string& name : names) {
        while (!shared.empty() && !name.starts_with(shared)) {
            shared.pop_back();
            shared.erase(shared.rfind('/') + 1);
        }
    }
    return shared;
}

std::string countOf(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

void TPlotWriter::add(const std::string& file, const TMeasurement& measurement) {
    files_.push_back(file);
    rows_.push_back(measureValues(columns_, measurement));
}

TRunPlot TPlotWriter::plot() const {
    TRunPlot plot;
    plot.title = "Diversity of " + countOf(files_.size(), "population");
    if (files_.empty())
        return plot;
    const std::string directory = sharedDirectory(files_);
    plot.xTitle = "file, in the order given" + (directory.empty() ? "" : " (in " + directory + ")");
    for (const std::string& file : files_)
        plot.xLabels.push_back(file.substr(directory.size()));
    for (std::size_t measure = 0; measure < rows_.front().size(); ++measure) {
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = rows_.front()[measure].heading;
        TPlotSeries& series = panel.series.emplace_back();
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            series.x.push_back(static_cast<double>(row));
            series.y.push_back(rows_[row][measure].value);
        }
    }
    return plot;
}

} // namespace measure
