#include "VcfRows.h"

#include "ResultWriter.h"
#include "readers/PopulationReader.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace measure {

namespace {

using TValue = std::variant<std::int64_t, std::optional<double>>;

// One column after the population: its name and its value.
struct TColumn {
    const char* name;
    std::function<TValue(const diversity::TDiversity&, const diversity::TDiversitySums&)> value;
};

const std::vector<TColumn>& statisticColumns() {
    using diversity::TDiversity;
    using diversity::TDiversitySums;
    const auto sum = [](std::int64_t TDiversitySums::*field) {
        return
            [field](const TDiversity&, const TDiversitySums& sums) { return TValue(sums.*field); };
    };
    static const std::vector<TColumn> columns = {
        {"pi", [](const TDiversity& d, const TDiversitySums&) { return TValue(d.pi); }},
        {"segregating_sites", sum(&TDiversitySums::segregatingSites)},
        {"theta_watterson",
         [](const TDiversity& d, const TDiversitySums&) { return TValue(d.thetaWatterson); }},
        {"tajimas_d",
         [](const TDiversity& d, const TDiversitySums&) { return TValue(d.tajimasD); }},
        {"sites", sum(&TDiversitySums::sites)},
        {"differences", sum(&TDiversitySums::differences)},
        {"comparisons", sum(&TDiversitySums::comparisons)},
        {"missing_comparisons", sum(&TDiversitySums::missingComparisons)},
        {"complete_sites", sum(&TDiversitySums::completeSites)},
    };
    return columns;
}

const char* const KEYS[] = {"contig", "window_start", "window_end", "population"};

// The row's cells as text, values through `format`.
std::vector<std::string> cells(const TVcfWindowRow& row,
                               std::string (*format)(std::optional<double>)) {
    std::vector<std::string> cells = {
        readers::escapedOnOneLine(row.contig), std::to_string(row.window.start),
        std::to_string(row.window.end), readers::escapedOnOneLine(row.population)};
    const diversity::TDiversity values = diversity::diversityOf(row.sums);
    for (const TColumn& column : statisticColumns()) {
        const TValue value = column.value(values, row.sums);
        if (const auto* whole = std::get_if<std::int64_t>(&value))
            cells.push_back(std::to_string(*whole));
        else
            cells.push_back(format(std::get<std::optional<double>>(value)));
    }
    return cells;
}

std::vector<std::string> header() {
    std::vector<std::string> names(std::begin(KEYS), std::end(KEYS));
    for (const TColumn& column : statisticColumns())
        names.emplace_back(column.name);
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
        rows_.push_back(header());
    }

    void add(const TVcfWindowRow& row) override { rows_.push_back(cells(row, threeDecimals)); }

    // The contig and population aligned left, the numbers right, two spaces apart.
    void finish() override {
        if (rows_.empty())
            return;
        std::vector<std::size_t> widths(rows_.front().size(), 0);
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        out_ << comment_ << '\n';
        for (const auto& row : rows_) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const std::string padding(widths[i] - row[i].size(), ' ');
                const bool left = i == 0 || i == 3;
                line += (i == 0 ? "" : "  ") + (left ? row[i] + padding : padding + row[i]);
            }
            line.erase(line.find_last_not_of(' ') + 1);
            out_ << line << '\n';
        }
        out_.flush();
    }

private:
    std::ostream& out_;
    std::string comment_;
    std::vector<std::vector<std::string>> rows_;
};

class TTsvWriter : public TVcfRowWriter {
public:
    explicit TTsvWriter(std::ostream& out) : out_(out) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        out_ << commentLine(file, listing) << '\n';
        writeLine(header());
    }

    void add(const TVcfWindowRow& row) override { writeLine(cells(row, fullPrecision)); }

    void finish() override { out_.flush(); }

private:
    void writeLine(const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            out_ << (i == 0 ? "" : "\t") << cells[i];
        out_ << '\n';
    }

    std::ostream& out_;
};

class TJsonWriter : public TVcfRowWriter {
public:
    explicit TJsonWriter(std::ostream& out) : out_(out) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        nlohmann::ordered_json object;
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
        object["contig"] = row.contig;
        object["window_start"] = row.window.start;
        object["window_end"] = row.window.end;
        object["population"] = row.population;
        const diversity::TDiversity values = diversity::diversityOf(row.sums);
        for (const TColumn& column : statisticColumns()) {
            const TValue value = column.value(values, row.sums);
            if (const auto* whole = std::get_if<std::int64_t>(&value))
                object[column.name] = *whole;
            else if (const auto& measure = std::get<std::optional<double>>(value); measure)
                object[column.name] = *measure;
            else
                object[column.name] = nullptr;
        }
        write(object);
    }

    void finish() override { out_.flush(); }

private:
    void write(const nlohmann::ordered_json& object) {
        // Invalid UTF-8 in a name is replaced rather than refused.
        out_ << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }

    std::ostream& out_;
};

} // namespace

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
