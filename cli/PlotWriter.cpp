#include "PlotWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <optional>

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

// The number a name holds, when it holds exactly one run of digits (gen_007.txt: 7), not
// counting the digits of a compression's extension (.bz2).
std::optional<double> numberIn(std::string name) {
    for (const char* extension : {".gz", ".bz2", ".xz", ".zst"})
        if (name.ends_with(extension))
            name.erase(name.size() - std::strlen(extension));
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto first = std::find_if(name.begin(), name.end(), isDigit);
    const auto end = std::find_if_not(first, name.end(), isDigit);
    if (first == name.end() || std::find_if(end, name.end(), isDigit) != name.end())
        return std::nullopt;
    unsigned long long number = 0;
    const auto [stop, error] = std::from_chars(&*first, &*first + (end - first), number);
    if (error != std::errc())
        return std::nullopt;
    return static_cast<double>(number);
}

// The number of each label, when every label holds one and no two the same; otherwise
// nothing, and the files are told apart by their labels.
std::optional<std::vector<double>> generationsOf(const std::vector<std::string>& labels) {
    std::vector<double> numbers;
    for (const std::string& label : labels) {
        const std::optional<double> number = numberIn(label);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    std::vector<double> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return std::nullopt;
    return numbers;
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
    std::vector<std::string> labels;
    for (const TRow& row : rows_)
        labels.push_back(row.file);
    const std::string directory = sharedDirectory(labels);
    for (std::string& label : labels)
        label.erase(0, directory.size());
    const std::optional<std::vector<double>> generations = generationsOf(labels);
    TRunPlot plot;
    plot.title = "Diversity of " + countOf(rows_.size(), "population");
    // The rows in the order of their generations, which a shell's order of names
    // (gen_10.txt before gen_2.txt) need not be, so that the line runs from left to right.
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    if (generations) {
        plot.xTitle = "generation";
        plot.xWholeNumbers = true;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return (*generations)[a] < (*generations)[b];
        });
    } else {
        plot.xTitle = "file, in the order given" + inDirectory(directory);
        plot.xLabels = labels;
    }
    for (std::size_t measure = 0; measure < rows_.front().values.size(); ++measure) {
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = rows_.front().values[measure].heading;
        TPlotSeries& series = panel.series.emplace_back();
        for (std::size_t row : order) {
            series.x.push_back(generations ? (*generations)[row] : static_cast<double>(row));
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
