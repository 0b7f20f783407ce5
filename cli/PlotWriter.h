#pragma once

// The rows of a run gathered into the picture that RunPlot draws: the writer of the one family
// (RowWriter.h) that draws rather than writes.

#include "RowWriter.h"
#include "plot/RunPlot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace measure {

// Keeps the measures of every row for plot(); writes nothing itself.
class TPlotRows : public TRowWriter {
public:
    void begin(TRowLayout layout) override;
    void add(const TRowValues& row) override;
    void finish() override {}
    [[nodiscard]] bool empty() const { return files_.empty() && windows_.empty(); }
    // One panel per measure of the rows.
    // Rows of whole files: the values against the number each file's name holds, its
    // generation, when every name less the directory that all of them share holds exactly one
    // and no two the same; otherwise against the files in the order they were added, each
    // labelled by that name. Rows of an alignment's windows: one series per file, its values
    // against the windows' middle columns.
    // Rows of a VCF's windows: one panel per measure that some window defines, one series per
    // population in the panels of a population's measures and one per pair ("A vs B") in those
    // of a pair's, each value at its window's middle position. One contig: the positions along
    // it, in bp, kbp or Mbp as its length asks. Several: the contigs laid end to end in the
    // order they came, each a stretch of its length (its last window's end) named by the
    // contig, no line joining two contigs.
    [[nodiscard]] TRunPlot plot() const;

private:
    // The place of each column the picture reads in the rows, if the rows have it.
    struct TPlaces {
        std::optional<std::size_t> contig;
        std::optional<std::size_t> windowStart;
        std::optional<std::size_t> windowEnd;
        std::optional<std::size_t> population;
        std::optional<std::size_t> population1;
        std::optional<std::size_t> population2;
    };
    // A window's columns or positions, on the contig of that index (0 for an alignment).
    struct TWindow {
        std::size_t contig = 0;
        std::int64_t start = 0;
        std::int64_t end = 0;
    };
    // The measures of a row of an alignment, one per panel.
    struct TFileRow {
        std::string file;
        std::optional<TWindow> window;
        std::vector<std::optional<double>> values;
    };
    // A value of one series in one window, NaN where not defined: the picture keeps every
    // window's measures, so that a point is kept small.
    struct TPoint {
        std::size_t window = 0;
        double value = 0;
    };
    struct TSeriesPoints {
        std::string name;
        std::vector<TPoint> points;
    };

    void addFileRow(const TRowValues& row);
    void addGenomeRow(const TRowValues& row);
    [[nodiscard]] TRunPlot byFile() const;
    [[nodiscard]] TRunPlot byWindow() const;
    [[nodiscard]] TRunPlot alongGenome() const;
    [[nodiscard]] std::size_t contigIndex(const std::string& contig);
    [[nodiscard]] std::vector<std::int64_t> contigLengths() const;
    [[nodiscard]] std::string genomeTitle() const;
    // Whether a value of the panel's series is defined, in any window.
    [[nodiscard]] static bool anyDefined(const std::vector<TSeriesPoints>& panel);
    [[nodiscard]] TPlotSeries seriesOf(const TSeriesPoints& points,
                                       const std::vector<double>& offsets, double unit) const;

    TPlaces places_;
    // For each column of a row, the panel its values go to, if it is a measure.
    std::vector<std::optional<std::size_t>> panelOfColumn_;
    std::vector<std::string_view> panelLabels_;
    // The rows of an alignment's files or windows.
    std::vector<TFileRow> files_;
    // The rows of a VCF's windows, each panel's series.
    std::vector<std::vector<TSeriesPoints>> panels_;
    std::vector<std::string> contigs_;
    std::vector<std::string> populations_;
    std::vector<TWindow> windows_;
};

} // namespace measure
