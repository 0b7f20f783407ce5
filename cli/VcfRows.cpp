/*
 * Writes the rows of VCF windows as an aligned table, as tab-separated text or as JSON lines.
 * cellsOf turns a row into an ordered list of named cells, and the header, the text rows and the
 * JSON objects are all built from that list, so names and values stay together. A row describes
 * either one population or a pair, and the columns of the other kind have no value. begin() comes
 * before the rows, because it writes or keeps the heading and tells the table and tab-separated
 * writers whether there are pair columns. The table is held until finish(), while the other two
 * formats are written as the rows arrive.
 */
#include "VcfRows.h"

#include "ResultWriter.h"
#include "readers/PopulationReader.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace measure {

namespace {

// A cell: a name or count, a value that may be undefined, or nothing for a column of the
// other row kind.
using TValue = std::variant<std::string, std::int64_t, std::optional<double>>;
using TCells = std::vector<std::pair<const char*, std::optional<TValue>>>;

// Matched by index with the list populationValues returns, so a new statistic must go to the same
// place in both.
const char* const POPULATION_STATISTICS[] = {
    "pi",          "segregating_sites", "theta_watterson",     "tajimas_d",     "sites",
    "differences", "comparisons",       "missing_comparisons", "complete_sites"};
// Matched by index with pairValues in the same way; its length also sets the number of pair
// columns in a row that is no pair.
const char* const PAIR_STATISTICS[] = {"dxy",
                                       "da",
                                       "fst_hudson",
                                       "between_differences",
                                       "between_comparisons",
                                       "missing_between_comparisons"};

std::vector<TValue> populationValues(const diversity::TDiversitySums& sums) {
    const diversity::TDiversity values = diversity::diversityOf(sums);
    return {
        values.pi,         sums.segregatingSites, values.thetaWatterson, values.tajimasD,
        sums.sites,        sums.differences,      sums.comparisons,      sums.missingComparisons,
        sums.completeSites};
}

// `x` holds the sums of the first population; those of the second and the sums between the two
// come from `pair`.
std::vector<TValue> pairValues(const diversity::TDiversitySums& x, const TVcfPairSums& pair) {
    const diversity::TDivergence values = diversity::divergenceOf(x, pair.sums2, pair.between);
    return {values.dxy,
            values.da,
            values.fstHudson,
            pair.between.differences,
            pair.between.comparisons,
            pair.between.missingComparisons};
}

// Every column of the row, in order; with `pairs`, the columns of both row kinds.
TCells cellsOf(const TVcfWindowRow& row, bool pairs) {
    // A row has 3 + 1 + 9 = 13 columns without `pairs` and 21 with it, for two more names and six
    // pair statistics.
    TCells cells = {{"contig", TValue(row.contig)},
                    {"window_start", TValue(row.window.start)},
                    {"window_end", TValue(row.window.end)}};
    // Each name is added even when the column does not apply, which keeps the column count fixed.
    // An empty outer optional means "not for this kind of row"; an optional<double> that is empty
    // inside it means the statistic applies but is undefined.
    const auto add = [&](const char* name, bool applies, const TValue& value) {
        cells.emplace_back(name, std::nullopt);
        if (applies)
            cells.back().second.emplace(value);
    };
    const bool isPair = row.pair.has_value();
    // row.population is the only population of a plain row and the first of a pair, so it fills
    // either this column or population_1.
    add("population", !isPair, row.population);
    if (pairs) {
        add("population_1", isPair, row.population);
        add("population_2", isPair, isPair ? row.pair->population2 : std::string());
    }
    // Computed for a pair too, where the values are dropped and only the names and the count are
    // used.
    const std::vector<TValue> ofPopulation = populationValues(row.sums);
    for (std::size_t i = 0; i < ofPopulation.size(); ++i)
        add(POPULATION_STATISTICS[i], !isPair, ofPopulation[i]);
    if (!pairs)
        return cells;
    // The default values for a plain row only give the loop its length; none is stored, as
    // `applies` is false.
    const std::vector<TValue> ofPair =
        isPair ? pairValues(row.sums, *row.pair) : std::vector<TValue>(std::size(PAIR_STATISTICS));
    for (std::size_t i = 0; i < ofPair.size(); ++i)
        add(PAIR_STATISTICS[i], isPair, ofPair[i]);
    return cells;
}

// The row's cells as text, values through `format`, columns of the other kind empty.
std::vector<std::string> cells(const TVcfWindowRow& row, bool pairs,
                               std::string (*format)(std::optional<double>)) {
    std::vector<std::string> texts;
    // The three outcomes stay apart in the text: a column of the other kind is an empty string, an
    // undefined statistic is whatever `format` writes for nothing, and a count bypasses `format`
    // and so keeps all its digits.
    for (const auto& [name, value] : cellsOf(row, pairs)) {
        if (!value)
            texts.emplace_back();
        else if (const auto* text = std::get_if<std::string>(&*value))
            texts.push_back(readers::escapedOnOneLine(*text));
        else if (const auto* whole = std::get_if<std::int64_t>(&*value))
            texts.push_back(std::to_string(*whole));
        else
            texts.push_back(format(std::get<std::optional<double>>(*value)));
    }
    return texts;
}

// Takes the names from a default row, so the heading has the columns of the data rows by
// construction.
std::vector<std::string> header(bool pairs) {
    std::vector<std::string> names;
    for (const auto& [name, value] : cellsOf({}, pairs))
        names.emplace_back(name);
    return names;
}

std::string commentLine(const std::string& file, const TVcfListing& listing) {
    return "# " + readers::escapedOnOneLine(file) + ": " + listingText(listing);
}

class TTableWriter : public TVcfRowWriter {
public:
    explicit TTableWriter(std::ostream& out) : out_(out) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        comment_ = commentLine(file, listing);
        pairs_ = listing.pairs;
        // The heading is kept as the first row, so it counts towards the column widths and
        // finish() can take the number of columns from it.
        rows_.push_back(header(pairs_));
    }

    void add(const TVcfWindowRow& row) override {
        rows_.push_back(cells(row, pairs_, threeDecimals));
    }

    // The contig and population aligned left, the numbers right, two spaces apart.
    void finish() override {
        // Empty only when begin() was never called; a file without windows still gets its comment
        // and heading.
        if (rows_.empty())
            return;
        // Sized once from the heading, which works because pairs_ gives every later row the same
        // number of cells.
        std::vector<std::size_t> widths(rows_.front().size(), 0);
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        out_ << comment_ << '\n';
        for (const auto& row : rows_) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const std::string padding(widths[i] - row[i].size(), ' ');
                // These are positions in the list of cellsOf: contig, population and, with pairs,
                // population_1 and population_2. Without pairs, column 4 is pi, a number. Moving a
                // column there means changing the indexes here.
                const bool left = i == 0 || i == 3 || (pairs_ && (i == 4 || i == 5));
                line += (i == 0 ? "" : "  ") + (left ? row[i] + padding : padding + row[i]);
            }
            // Removes the padding after the last visible cell, such as the empty pair columns of a
            // plain row. For a line of spaces alone, find_last_not_of gives npos, and adding 1
            // wraps to 0, which clears the line.
            line.erase(line.find_last_not_of(' ') + 1);
            out_ << line << '\n';
        }
        out_.flush();
    }

private:
    std::ostream& out_;
    std::string comment_;
    bool pairs_ = false;
    std::vector<std::vector<std::string>> rows_;
};

class TTsvWriter : public TVcfRowWriter {
public:
    explicit TTsvWriter(std::ostream& out) : out_(out) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        out_ << commentLine(file, listing) << '\n';
        // Stored before the heading is made, so that the heading and the rows from add() agree on
        // the columns.
        pairs_ = listing.pairs;
        writeLine(header(pairs_));
    }

    void add(const TVcfWindowRow& row) override { writeLine(cells(row, pairs_, tsvValue)); }

    void finish() override { out_.flush(); }

private:
    // An empty cell still gets its tab, so a statistic keeps its position in plain and pair rows
    // alike.
    void writeLine(const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            out_ << (i == 0 ? "" : "\t") << cells[i];
        out_ << '\n';
    }

    std::ostream& out_;
    bool pairs_ = false;
};

class TJsonWriter : public TVcfRowWriter {
public:
    explicit TJsonWriter(std::ostream& out) : out_(out) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        // The ordered type keeps keys in the order they are added; the default json type would
        // sort them by name.
        nlohmann::ordered_json object;
        // Stored as it is, without escapedOnOneLine, because the JSON output does its own escaping
        // of line breaks and quotes.
        object["file"] = file;
        object["all_sites"] = listing.allSites;
        object["unlisted_positions"] =
            listing.unlisted == TUnlistedPositions::NotCalled   ? "not called"
            : listing.unlisted == TUnlistedPositions::Invariant ? "invariant"
                                                                : "invariant where callable";
        write(object);
    }

    void add(const TVcfWindowRow& row) override {
        nlohmann::ordered_json object;
        // Always asks for both kinds of columns, as JSON needs no fixed set: keys that do not
        // apply are left out, while an undefined statistic stays as null.
        for (const auto& [name, value] : cellsOf(row, true)) {
            if (!value)
                continue;
            if (const auto* text = std::get_if<std::string>(&*value))
                object[name] = *text;
            else if (const auto* whole = std::get_if<std::int64_t>(&*value))
                object[name] = *whole;
            else if (const auto& measure = std::get<std::optional<double>>(*value); measure)
                object[name] = *measure;
            else
                object[name] = nullptr;
        }
        write(object);
    }

    void finish() override { out_.flush(); }

private:
    // The indent of -1 puts the whole object on one line, as a reader of one object per line
    // needs.
    void write(const nlohmann::ordered_json& object) {
        // Invalid UTF-8 in a name is replaced rather than refused.
        out_ << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }

    std::ostream& out_;
};

} // namespace

// Joins what the records contain with how the other positions are counted, for example "variant
// sites only; positions not listed are not called".
std::string listingText(const TVcfListing& listing) {
    std::string text =
        listing.allSites ? "all sites listed (invariant records present)" : "variant sites only";
    switch (listing.unlisted) {
    case TUnlistedPositions::NotCalled:
        return text + "; positions not listed are not called";
    case TUnlistedPositions::InvariantWhereCallable:
        return text + "; positions of --sites not listed are counted as invariant";
    case TUnlistedPositions::Invariant:
        return text + "; every position not listed is counted as invariant (--assume-invariant)";
    }
    return text;
}

// The writer keeps a reference to `out`, so the stream must outlive it; the same holds for the two
// functions below.
std::unique_ptr<TVcfRowWriter> makeVcfTableWriter(std::ostream& out) {
    return std::make_unique<TTableWriter>(out);
}

std::unique_ptr<TVcfRowWriter> makeVcfTsvWriter(std::ostream& out) {
    return std::make_unique<TTsvWriter>(out);
}

std::unique_ptr<TVcfRowWriter> makeVcfJsonWriter(std::ostream& out) {
    return std::make_unique<TJsonWriter>(out);
}

} // namespace measure
