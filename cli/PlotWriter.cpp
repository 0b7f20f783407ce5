/*
 * Collects a run's rows and turns them into titled panels of series. begin() records which columns
 * hold places and which hold measures, so it must come before add(), which reads those records;
 * plot() then works from what add() kept. With a contig column, rows go into lists of contigs,
 * windows and series points and are drawn along the genome. Without one, they are kept per file
 * and drawn by window if some row has one, otherwise by file. Points name their window, and
 * windows their contig, by index, so entries must keep their places in those lists.
 */
#include "PlotWriter.h"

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
    // Starts from the first name's directory and drops trailing parts until the name at hand
    // starts with it. Without a slash, rfind gives npos and npos + 1 is 0, so the directory is
    // empty. The list must hold at least one name.
    std::string shared = names.front().substr(0, names.front().rfind('/') + 1);
    for (const std::string& name : names) {
        while (!shared.empty() && !name.starts_with(shared)) {
            // Dropping the trailing slash lets rfind find the one before it: "runs/a/" becomes
            // "runs/a", then "runs/". Cutting only at slashes keeps "runs/a1/" and "runs/a2/" from
            // sharing the half name "runs/a".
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
    // A name such as run2_gen7 has another digit past the first run and gives nothing. The test
    // for no digit at all must come before &*first is taken below.
    if (first == name.end() || std::find_if(end, name.end(), isDigit) != name.end())
        return std::nullopt;
    unsigned long long number = 0;
    const auto [stop, error] = std::from_chars(&*first, &*first + (end - first), number);
    // A run of digits too large for the integer gives no number, and generationsOf then gives up
    // on numbers for all labels.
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
    // A copy is sorted to bring equal numbers side by side, because byFile reads numbers by row
    // and needs them in the order of the labels. gen_7 and gen_07 both give 7 and count as the
    // same.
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
    // Only whole multiples take the larger unit, so nothing is rounded: 1,500,000 becomes 1500
    // kbp, and 1,500 stays 1500 bp.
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
    // A last position of 9,999 stays in bp and one of 10,000 is read as 10 kbp.
    if (last >= 1'000'000)
        return {1e6, "Mbp"};
    if (last >= 10'000)
        return {1e3, "kbp"};
    return {1, "bp"};
}

// A name, a whole number or a measure of the row, in the column at `place`.
const std::string& textAt(const TRowValues& row, std::optional<std::size_t> place) {
    // Neither optional is checked here: the caller must know that the layout has the column and
    // the row a value in it. std::get throws if that value is of another type.
    return std::get<std::string>(*row.values[*place]);
}

std::int64_t wholeAt(const TRowValues& row, std::optional<std::size_t> place) {
    return std::get<std::int64_t>(*row.values[*place]);
}

std::optional<double> measureOf(const TValue& value) {
    const double* measure = std::get_if<double>(&value);
    return measure != nullptr ? std::optional(*measure) : std::nullopt;
}

} // namespace

void TPlotRows::begin(TRowLayout layout) {
    places_ = {};
    panelOfColumn_.clear();
    panelLabels_.clear();
    const std::pair<std::string_view, std::optional<std::size_t> TPlaces::*> places[] = {
        {"contig", &TPlaces::contig},
        {"window_start", &TPlaces::windowStart},
        {"window_end", &TPlaces::windowEnd},
        {"population", &TPlaces::population},
        {"population_1", &TPlaces::population1},
        {"population_2", &TPlaces::population2}};
    for (std::size_t column = 0; column < layout.columns.size(); ++column) {
        const TStatistic& statistic = *layout.columns[column];
        for (const auto& [key, place] : places)
            if (statistic.key == key)
                places_.*place = column;
        // Each column gets an entry, empty unless it is a measure, so that this list is indexed
        // like row.values. Two places followed by two measures give: nothing, nothing, 0, 1.
        panelOfColumn_.emplace_back();
        if (statistic.kind != TKind::Measure)
            continue;
        panelOfColumn_.back() = panelLabels_.size();
        // Only a view of the label is kept, so its characters must live until plot() has read
        // them.
        panelLabels_.push_back(statistic.label);
    }
    panels_.resize(panelLabels_.size());
}

void TPlotRows::add(const TRowValues& row) {
    if (places_.contig)
        addGenomeRow(row);
    else
        addFileRow(row);
}

void TPlotRows::addFileRow(const TRowValues& row) {
    TFileRow& kept = files_.emplace_back();
    kept.file = row.file;
    if (places_.windowStart && row.values[*places_.windowStart])
        kept.window =
            TWindow{0, wholeAt(row, places_.windowStart), wholeAt(row, places_.windowEnd)};
    // Each panel starts without a value, so a measure whose cell is absent still has its slot.
    kept.values.resize(panelLabels_.size());
    for (std::size_t column = 0; column < row.values.size(); ++column)
        if (panelOfColumn_[column] && row.values[column])
            kept.values[*panelOfColumn_[column]] = measureOf(*row.values[column]);
}

TRunPlot TPlotRows::plot() const {
    if (empty())
        return {};
    if (places_.contig)
        return alongGenome();
    const bool windows = std::any_of(files_.begin(), files_.end(),
                                     [](const TFileRow& row) { return row.window.has_value(); });
    return windows ? byWindow() : byFile();
}

TRunPlot TPlotRows::byFile() const {
    std::vector<std::string> labels;
    for (const TFileRow& row : files_)
        labels.push_back(row.file);
    const std::string directory = sharedDirectory(labels);
    for (std::string& label : labels)
        label.erase(0, directory.size());
    // The labels have lost the shared directory by now, so its digits do not count:
    // runs2/gen_5.txt and runs2/gen_9.txt give 5 and 9.
    const std::optional<std::vector<double>> generations = generationsOf(labels);
    TRunPlot plot;
    plot.title = "Diversity of " + countOf(files_.size(), "population");
    // The rows in the order of their generations, which a shell's order of names
    // (gen_10.txt before gen_2.txt) need not be, so that the line runs from left to right.
    std::vector<std::size_t> order(files_.size());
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
    for (std::size_t measure = 0; measure < panelLabels_.size(); ++measure) {
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = panelLabels_[measure];
        TPlotSeries& series = panel.series.emplace_back();
        for (std::size_t row : order) {
            // Without generations, order is still 0, 1, 2 and so on, so x is the row's index,
            // which is also its label's in xLabels.
            series.x.push_back(generations ? (*generations)[row] : static_cast<double>(row));
            series.y.push_back(files_[row].values[measure]);
        }
    }
    return plot;
}

TRunPlot TPlotRows::byWindow() const {
    // The files in the order their rows came, each one series.
    std::vector<std::string> files;
    for (const TFileRow& row : files_)
        if (std::find(files.begin(), files.end(), row.file) == files.end())
            files.push_back(row.file);
    const std::string directory = sharedDirectory(files);
    // The title's window length comes from the first row alone. Both ends belong to the window, so
    // 1 to 100 is 100 - 1 + 1 = 100 columns.
    const TWindow first = *files_.front().window;
    TRunPlot plot;
    plot.title = "Diversity along windows of " +
                 countOf(static_cast<std::size_t>(first.end - first.start + 1), "column") + ", " +
                 countOf(files.size(), "file");
    plot.xTitle = "alignment column, the middle of each window" + inDirectory(directory);
    for (std::size_t measure = 0; measure < panelLabels_.size(); ++measure) {
        TPlotPanel& panel = plot.panels.emplace_back();
        panel.title = panelLabels_[measure];
        for (const std::string& file : files) {
            TPlotSeries& series = panel.series.emplace_back();
            series.name = file.substr(directory.size());
            for (const TFileRow& row : files_) {
                if (row.file != file || !row.window)
                    continue;
                // The sum becomes a double before it is halved, so the half is kept: 1 to 100
                // gives 50.5.
                series.x.push_back(static_cast<double>(row.window->start + row.window->end) / 2);
                series.y.push_back(row.values[measure]);
            }
        }
    }
    return plot;
}

std::size_t TPlotRows::contigIndex(const std::string& contig) {
    // Rows come contig by contig, so that the last one is nearly always the one.
    if (!contigs_.empty() && contigs_.back() == contig)
        return contigs_.size() - 1;
    const auto found = std::find(contigs_.begin(), contigs_.end(), contig);
    if (found != contigs_.end())
        return static_cast<std::size_t>(found - contigs_.begin());
    contigs_.push_back(contig);
    return contigs_.size() - 1;
}

void TPlotRows::addGenomeRow(const TRowValues& row) {
    const TWindow window{contigIndex(textAt(row, places_.contig)),
                         wholeAt(row, places_.windowStart), wholeAt(row, places_.windowEnd)};
    // Rows of one window, one per population or pair, share an entry as long as they come one
    // after another, since only the last entry is compared. The window must be in the list before
    // the points below are added, which refer to it as windows_.size() - 1.
    if (windows_.empty() || windows_.back().contig != window.contig ||
        windows_.back().start != window.start || windows_.back().end != window.end)
        windows_.push_back(window);
    // A row with a first population is a pair's. Its names stay out of populations_, so the title
    // counts only populations that have rows of their own.
    const bool pair = places_.population1 && row.values[*places_.population1];
    if (!pair) {
        const std::string& population = textAt(row, places_.population);
        if (std::find(populations_.begin(), populations_.end(), population) == populations_.end())
            populations_.push_back(population);
    }
    const std::string series =
        pair ? textAt(row, places_.population1) + " vs " + textAt(row, places_.population2)
             : textAt(row, places_.population);
    for (std::size_t column = 0; column < row.values.size(); ++column) {
        if (!panelOfColumn_[column] || !row.values[column])
            continue;
        std::vector<TSeriesPoints>& panel = panels_[*panelOfColumn_[column]];
        auto found = std::find_if(panel.begin(), panel.end(),
                                  [&](const TSeriesPoints& one) { return one.name == series; });
        // The iterator is taken anew from insert, because growing the vector can invalidate the
        // old one. New series go last, in the order they first appear.
        if (found == panel.end())
            found = panel.insert(panel.end(), TSeriesPoints{series, {}});
        found->points.push_back(
            {windows_.size() - 1,
             measureOf(*row.values[column]).value_or(std::numeric_limits<double>::quiet_NaN())});
    }
}

std::vector<std::int64_t> TPlotRows::contigLengths() const {
    std::vector<std::int64_t> lengths(contigs_.size(), 0);
    // Takes the greatest end, whatever order the windows came in: 1 to 100 and 51 to 130 give 130.
    // Anything a contig has past its last window is not counted.
    for (const TWindow& window : windows_)
        lengths[window.contig] = std::max(lengths[window.contig], window.end);
    return lengths;
}

// "Diversity of 2 populations along chr1, windows of 10 kbp every 5 kbp": the windows' length
// when all but those at a contig's end, which it may cut short, have one, and their step when
// it is one and not their length.
std::string TPlotRows::genomeTitle() const {
    const std::vector<std::int64_t> contigEnds = contigLengths();
    std::set<std::int64_t> lengths;
    std::set<std::int64_t> steps;
    // Take windows 1 to 10000, 5001 to 15000 and 10001 to 18000 on one contig: the last reaches
    // the contig's end and is passed over, leaving the one length 10000 and the one step 5000.
    // Steps are taken only between neighbours on the same contig, as positions start afresh on the
    // next.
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
    // Differing lengths, or windows that all reach their contig's end, leave no single length to
    // name, and the step is then left out too.
    if (lengths.size() == 1) {
        title += ", windows of " + basePairsText(*lengths.begin());
        if (steps.size() == 1 && *steps.begin() != *lengths.begin())
            title += " every " + basePairsText(*steps.begin());
    }
    return title;
}

TPlotSeries TPlotRows::seriesOf(const TSeriesPoints& points, const std::vector<double>& offsets,
                                double unit) const {
    std::vector<TPoint> sorted = points.points;
    const auto contigOf = [&](const TPoint& point) { return windows_[point.window].contig; };
    // With offsets 0 and 1000, a window 1 to 100 on the second contig lies at 1000 + 50.5 =
    // 1050.5. For positions counted from 1, a middle falls between its contig's offset and the
    // next one's, so sorting by x keeps each contig's points together, which the break below
    // relies on.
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

bool TPlotRows::anyDefined(const std::vector<TSeriesPoints>& panel) {
    return std::any_of(panel.begin(), panel.end(), [](const TSeriesPoints& series) {
        return std::any_of(series.points.begin(), series.points.end(),
                           [](const TPoint& point) { return !std::isnan(point.value); });
    });
}

TRunPlot TPlotRows::alongGenome() const {
    TRunPlot plot;
    plot.title = genomeTitle();
    const std::vector<std::int64_t> lengths = contigLengths();
    std::vector<double> offsets(contigs_.size(), 0);
    double unit = 1;
    if (contigs_.size() == 1) {
        const TPositionUnit position = positionUnit(lengths.front());
        unit = position.basePairs;
        plot.xTitle = "position on " + contigs_.front() + " (" + position.name + ")";
        // Only bp positions are sure to suit whole numbers; 15,500 bp is 15.5 kbp.
        plot.xWholeNumbers = unit == 1;
    } else {
        // Each contig starts where the one before ends: lengths 500 and 300 give the stretches 0
        // to 500 and 500 to 800. unit stays 1 here, so points and stretches are on the same scale.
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
        // The label is found by the measure's index, not by the panel's place in the plot, as the
        // two differ once a measure is skipped.
        panel.title = panelLabels_[measure];
        for (const TSeriesPoints& points : panels_[measure])
            panel.series.push_back(seriesOf(points, offsets, unit));
    }
    return plot;
}

} // namespace measure
