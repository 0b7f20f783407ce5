#pragma once

// The rows of a run gathered into the picture that RunPlot draws.

#include "ResultWriter.h"
#include "RunPlot.h"
#include "VcfRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
        std::optional<diversity::TWindow> window;
        std::vector<TMeasureValue> values;
    };

    [[nodiscard]] TRunPlot byFile() const;
    [[nodiscard]] TRunPlot byWindow() const;

    TColumns columns_;
    std::vector<TRow> rows_;
};

// Keeps the measures of the rows of VCF windows for plot(); writes nothing itself.
class TVcfPlotWriter : public TVcfRowWriter {
public:
    void begin(const std::string& file, const TVcfListing& listing) override;
    void add(const TVcfWindowRow& row) override;
    [[nodiscard]] bool empty() const { return windows_.empty(); }
    // One panel per measure among the columns (isVcfMeasure) that some window defines, one
    // series per population in the panels of a population's measures and one per pair
    // ("A vs B") in those of a pair's, each value at its window's middle position. One contig:
    // the positions along it, in bp, kbp or Mbp as its length asks. Several: the contigs laid
    // end to end in the order they came, each a stretch of its length (its last window's end)
    // named by the contig, no line joining two contigs.
    [[nodiscard]] TRunPlot plot() const;

private:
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
    struct TWindow {
        std::size_t contig = 0;
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    [[nodiscard]] std::size_t contigIndex(const std::string& contig);
    [[nodiscard]] std::vector<std::int64_t> contigLengths() const;
    [[nodiscard]] std::string title() const;
    // Whether a value of the panel's series is defined, in any window.
    [[nodiscard]] static bool anyDefined(const std::vector<TSeriesPoints>& panel);
    [[nodiscard]] TPlotSeries seriesOf(const TSeriesPoints& points,
                                       const std::vector<double>& offsets, double unit) const;

    bool pairs_ = false;
    // For each column of a row, the panel its values go to, if it is a measure.
    std::vector<std::optional<std::size_t>> panelOfColumn_;
    std::vector<std::string_view> panelKeys_;
    std::vector<std::vector<TSeriesPoints>> panels_;
    std::vector<std::string> contigs_;
    std::vector<std::string> populations_;
    std::vector<TWindow> windows_;
};

} // namespace measure
