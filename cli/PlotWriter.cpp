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

std::string inDirectory(const std::string& directory) {
    return directory.empty() ? "" : " (in " + directory + ")";
}

} // namespace

void TPlotWriter::add(const std::string& file, const TMeasurement& measurement) {
    rows_.push_back({file, measurement.window, measureValues(columns_, measurement)});
}

TRunPlot TPlotWriter::plot() const {
    if (rows_.empty())
        return {};
    const bool windows = std::any_of(rows_.begin(), rows_.end(),
                                     [](const TRow& row) { return row.window.has_value(); });
    return windows ? byWindow() : byFile();
}

TRunPlot TPlotWriter::byFile() const {
    std::vector<std::string> files;
    for (const TRow& row : rows_)
        files.push_back(row.file);
    const std::string directory = sharedDirectory(files);
    TRunPlot plot;
    plot.title = "Diversity of " + countOf(rows_.size(), "population");
    plot.xTitle = "file, in the order given" + inDirectory(directory);
    for (const std::string& file : files)
        plot.xLabels.push_back(file.substr(directory.size()));
    for (std::size_t measure = 0; measure < rows_.front().values.size(); ++measure) {
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = rows_.front().values[measure].heading;
        TPlotSeries& series = panel.series.emplace_back();
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            series.x.push_back(static_cast<double>(row));
            series.y.push_back(rows_[row].values[measure].value);
        }
    }
    return plot;
}

TRunPlot TPlotWriter::byWindow() const {
    // The files in the order their rows came, each one series.
    std::vector<std::string> files;
    for (const TRow& row : rows_)
        if (std::find(files.begin(), files.end(), row.file) == files.end())
            files.push_back(row.file);
    const std::string directory = sharedDirectory(files);
    const TWindowColumns first = *rows_.front().window;
    TRunPlot plot;
    plot.title = "Diversity along windows of " + countOf(first.end - first.start + 1, "column") +
                 ", " + countOf(files.size(), "file");
    plot.xTitle = "alignment column, the middle of each window" + inDirectory(directory);
    for (std::size_t measure = 0; measure < rows_.front().values.size(); ++measure) {
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = rows_.front().values[measure].heading;
        for (const std::string& file : files) {
            TPlotSeries& series = panel.series.emplace_back();
            series.name = file.substr(directory.size());
            for (const TRow& row : rows_) {
                if (row.file != file || !row.window)
                    continue;
                series.x.push_back(static_cast<double>(row.window->start + row.window->end) / 2);
                series.y.push_back(row.values[measure].value);
            }
        }
    }
    return plot;
}

} // namespace measure
