#include "PlotWriter.h"

#include "measurement/VcfColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <set>
#include <variant>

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

// A length in base pairs as a geneticist writes it: 10 kbp, 1 Mbp, 150 bp.
std::string basePairsText(std::int64_t length) {
    if (length >= 1'000'000 && length % 1'000'000 == 0)
        return std::to_string(length / 1'000'000) + " Mbp";
    if (length >= 1'000 && length % 1'000 == 0)
        return std::to_string(length / 1'000) + " kbp";
    return std::to_string(length) + " bp";
}

struct TPositionUnit {
    double basePairs;
    const char* name;
};

// The unit of an axis of positions up to `last`: ticks of a few digits, as a whole
// chromosome is read in Mbp and a gene's region in kbp.
TPositionUnit positionUnit(std::int64_t last) {
    if (last >= 1'000'000)
        return {1e6, "Mbp"};
    if (last >= 10'000)
        return {1e3, "kbp"};
    return {1, "bp"};
}

std::string pairName(const TVcfWindowRow& row) {
    return row.population + " vs " + row.pair->population2;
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
    const diversity::TWindow first = *rows_.front().window;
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

void TVcfPlotWriter::begin(const std::string&, const TVcfListing& listing) {
    pairs_ = listing.pairs;
    panelOfColumn_.clear();
    panelKeys_.clear();
    for (std::string_view key : vcfColumnKeys(pairs_)) {
        panelOfColumn_.emplace_back();
        if (!isVcfMeasure(key))
            continue;
        panelOfColumn_.back() = panelKeys_.size();
        panelKeys_.push_back(key);
    }
    panels_.resize(panelKeys_.size());
}

std::size_t TVcfPlotWriter::contigIndex(const std::string& contig) {
    // Rows come contig by contig, so that the last one is nearly always the one.
    if (!contigs_.empty() && contigs_.back() == contig)
        return contigs_.size() - 1;
    const auto found = std::find(contigs_.begin(), contigs_.end(), contig);
    if (found != contigs_.end())
        return static_cast<std::size_t>(found - contigs_.begin());
    contigs_.push_back(contig);
    return contigs_.size() - 1;
}

void TVcfPlotWriter::add(const TVcfWindowRow& row) {
    const TWindow window{contigIndex(row.contig), row.window.start, row.window.end};
    if (windows_.empty() || windows_.back().contig != window.contig ||
        windows_.back().start != window.start || windows_.back().end != window.end)
        windows_.push_back(window);
    if (!row.pair &&
        std::find(populations_.begin(), populations_.end(), row.population) == populations_.end())
        populations_.push_back(row.population);
    const std::string series = row.pair ? pairName(row) : row.population;
    const std::vector<TVcfCell> cells = vcfCells(row, pairs_);
    for (std::size_t column = 0; column < cells.size() && column < panelOfColumn_.size();
         ++column) {
        if (!panelOfColumn_[column] || !cells[column].value)
            continue;
        std::vector<TSeriesPoints>& panel = panels_[*panelOfColumn_[column]];
        auto found = std::find_if(panel.begin(), panel.end(),
                                  [&](const TSeriesPoints& one) { return one.name == series; });
        if (found == panel.end())
            found = panel.insert(panel.end(), TSeriesPoints{series, {}});
        const double* value = std::get_if<double>(&*cells[column].value);
        found->points.push_back(
            {windows_.size() - 1, value ? *value : std::numeric_limits<double>::quiet_NaN()});
    }
}

std::vector<std::int64_t> TVcfPlotWriter::contigLengths() const {
    std::vector<std::int64_t> lengths(contigs_.size(), 0);
    for (const TWindow& window : windows_)
        lengths[window.contig] = std::max(lengths[window.contig], window.end);
    return lengths;
}

// "Diversity of 2 populations along chr1, windows of 10 kbp every 5 kbp": the windows' length
// when all but those at a contig's end, which it may cut short, have one, and their step when
// it is one and not their length.
std::string TVcfPlotWriter::title() const {
    const std::vector<std::int64_t> contigEnds = contigLengths();
    std::set<std::int64_t> lengths;
    std::set<std::int64_t> steps;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (windows_[i].end != contigEnds[windows_[i].contig])
            lengths.insert(windows_[i].end - windows_[i].start + 1);
        if (i + 1 < windows_.size() && windows_[i].contig == windows_[i + 1].contig)
            steps.insert(windows_[i + 1].start - windows_[i].start);
    }
    std::string title = "Diversity";
    if (populations_.size() > 1)
        title += " of " + countOf(populations_.size(), "population");
    else if (populations_.size() == 1 && populations_.front() != "all")
        title += " of " + populations_.front();
    title +=
        " along " + (contigs_.size() == 1 ? contigs_.front() : countOf(contigs_.size(), "contig"));
    if (lengths.size() == 1) {
        title += ", windows of " + basePairsText(*lengths.begin());
        if (steps.size() == 1 && *steps.begin() != *lengths.begin())
            title += " every " + basePairsText(*steps.begin());
    }
    return title;
}

TPlotSeries TVcfPlotWriter::seriesOf(const TSeriesPoints& points,
                                     const std::vector<double>& offsets, double unit) const {
    std::vector<TPoint> sorted = points.points;
    const auto contigOf = [&](const TPoint& point) { return windows_[point.window].contig; };
    const auto x = [&](const TPoint& point) {
        const TWindow& window = windows_[point.window];
        return (offsets[window.contig] + static_cast<double>(window.start + window.end) / 2) / unit;
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const TPoint& a, const TPoint& b) { return x(a) < x(b); });
    TPlotSeries series;
    series.name = points.name;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // A point without a value where one contig ends and the next begins: no line joins
        // them.
        if (i > 0 && contigOf(sorted[i]) != contigOf(sorted[i - 1])) {
            series.x.push_back(offsets[contigOf(sorted[i])] / unit);
            series.y.emplace_back();
        }
        series.x.push_back(x(sorted[i]));
        series.y.push_back(std::isnan(sorted[i].value) ? std::nullopt
                                                       : std::optional(sorted[i].value));
    }
    return series;
}

bool TVcfPlotWriter::anyDefined(const std::vector<TSeriesPoints>& panel) {
    return std::any_of(panel.begin(), panel.end(), [](const TSeriesPoints& series) {
        return std::any_of(series.points.begin(), series.points.end(),
                           [](const TPoint& point) { return !std::isnan(point.value); });
    });
}

TRunPlot TVcfPlotWriter::plot() const {
    TRunPlot plot;
    if (empty())
        return plot;
    plot.title = title();
    const std::vector<std::int64_t> lengths = contigLengths();
    std::vector<double> offsets(contigs_.size(), 0);
    double unit = 1;
    if (contigs_.size() == 1) {
        const TPositionUnit position = positionUnit(lengths.front());
        unit = position.basePairs;
        plot.xTitle = "position on " + contigs_.front() + " (" + position.name + ")";
        plot.xWholeNumbers = unit == 1;
    } else {
        double end = 0;
        for (std::size_t contig = 0; contig < contigs_.size(); ++contig) {
            offsets[contig] = end;
            end += static_cast<double>(lengths[contig]);
            plot.xStretches.push_back({contigs_[contig], offsets[contig], end});
        }
        plot.xTitle = "contigs laid end to end";
    }
    for (std::size_t measure = 0; measure < panels_.size(); ++measure) {
        // A measure that no window defines, such as the haplotypes of unphased genotypes, has
        // nothing to show; the rows still say so.
        if (!anyDefined(panels_[measure]))
            continue;
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = vcfColumnLabel(panelKeys_[measure]);
        for (const TSeriesPoints& points : panels_[measure])
            panel.series.push_back(seriesOf(points, offsets, unit));
    }
    return plot;
}

} // namespace measure
