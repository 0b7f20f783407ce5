#include "ResultWriter.h"

#include "readers/PopulationReader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace measure {

namespace {

constexpr const char* NOT_DEFINED = "not defined";

bool isDefined(std::optional<double> value) {
    return value.has_value() && std::isfinite(*value);
}

template <typename... Format> std::string toChars(double value, Format... format) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    return error == std::errc{} ? std::string(buffer.data(), end) : std::string(NOT_DEFINED);
}

// A count, a measure that may be undefined, or a count that may be undefined.
using TValue = std::variant<std::int64_t, std::optional<double>, std::optional<std::int64_t>>;

// One column: its header in the table, its name in TSV and JSON, and its value.
struct TColumn {
    const char* heading;
    const char* name;
    std::function<TValue(const TMeasurement&)> value;
};

// The standard statistics of an alignment, each of which may be undefined.
void addPolymorphismColumns(std::vector<TColumn>& columns) {
    using diversity::TPolymorphism;
    const auto value = [](auto TPolymorphism::*field) {
        return [field](const TMeasurement& m) { return TValue(m.polymorphism.*field); };
    };
    columns.insert(
        columns.end(),
        {
            {"sites", "sites", value(&TPolymorphism::sites)},
            {"complete", "complete_sites", value(&TPolymorphism::completeSites)},
            {"pi", "pi", value(&TPolymorphism::pi)},
            {"k", "mean_pairwise_differences", value(&TPolymorphism::meanPairwiseDifferences)},
            {"S", "segregating_sites", value(&TPolymorphism::segregatingSites)},
            {"theta W", "theta_watterson", value(&TPolymorphism::thetaWatterson)},
            {"Tajima's D", "tajimas_d", value(&TPolymorphism::tajimasD)},
            {"haplotypes", "haplotypes", value(&TPolymorphism::haplotypes)},
            {"Hd", "haplotype_diversity", value(&TPolymorphism::haplotypeDiversity)},
        });
}

std::vector<TColumn> columnsOf(TColumns wanted) {
    const auto count = [](auto field) {
        return
            [field](const TMeasurement& m) { return TValue(static_cast<std::int64_t>(field(m))); };
    };
    const auto measure = [](auto field) {
        return [field](const TMeasurement& m) { return TValue(std::optional<double>(field(m))); };
    };
    std::vector<TColumn> columns;
    if (wanted.windows) {
        columns.push_back({"start", "window_start",
                           count([](const TMeasurement& m) { return m.window->start; })});
        columns.push_back(
            {"end", "window_end", count([](const TMeasurement& m) { return m.window->end; })});
    }
    columns.insert(
        columns.end(),
        {
            {"N", "individuals", count([](const TMeasurement& m) { return m.individuals; })},
            {"shortest", "shortest", count([](const TMeasurement& m) { return m.shortest; })},
            {"longest", "longest", count([](const TMeasurement& m) { return m.longest; })},
            {"substring diversity", "substring_diversity",
             measure([](const TMeasurement& m) { return m.substringDiversity; })},
            {"nucleotide diversity", "nucleotide_diversity",
             measure([](const TMeasurement& m) { return m.nucleotideDiversity; })},
        });
    if (wanted.perPair)
        columns.push_back(
            {"pi (per pair)", "nucleotide_diversity_per_pair",
             measure([](const TMeasurement& m) { return m.nucleotideDiversityPerPair; })});
    if (wanted.counts) {
        columns.push_back({"substrings of population", "substrings_of_population",
                           count([](const TMeasurement& m) { return m.counts.ofPopulation; })});
        columns.push_back({"sum over individuals", "substrings_sum_over_individuals",
                           count([](const TMeasurement& m) { return m.counts.sumOfIndividuals; })});
    }
    if (wanted.polymorphism)
        addPolymorphismColumns(columns);
    return columns;
}

// A value as text, a measure through `format`.
std::string text(const TValue& value, std::string (*format)(std::optional<double>)) {
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto* count = std::get_if<std::optional<std::int64_t>>(&value))
        return *count ? std::to_string(**count) : NOT_DEFINED;
    return format(std::get<std::optional<double>>(value));
}

class TTableWriter : public TResultWriter {
public:
    TTableWriter(std::ostream& out, TColumns columns) : out_(out), columns_(columnsOf(columns)) {
        std::vector<std::string> header = {"file"};
        for (const TColumn& column : columns_)
            header.emplace_back(column.heading);
        rows_.push_back(std::move(header));
    }

    void add(const std::string& file, const TMeasurement& measurement) override {
        std::vector<std::string> row = {readers::escapedOnOneLine(file)};
        for (const TColumn& column : columns_) {
            row.push_back(text(column.value(measurement), threeDecimals));
        }
        rows_.push_back(std::move(row));
    }

    // The file column is aligned left, the values right, two spaces apart.
    void finish() override {
        if (rows_.size() < 2)
            return;
        std::vector<std::size_t> widths(rows_.front().size(), 0);
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        for (const auto& row : rows_) {
            std::string line = row[0] + std::string(widths[0] - row[0].size(), ' ');
            for (std::size_t i = 1; i < row.size(); ++i)
                line += "  " + std::string(widths[i] - row[i].size(), ' ') + row[i];
            out_ << line << '\n';
        }
        out_.flush();
    }

private:
    std::ostream& out_;
    std::vector<TColumn> columns_;
    std::vector<std::vector<std::string>> rows_;
};

class TTsvWriter : public TResultWriter {
public:
    TTsvWriter(std::ostream& out, TColumns columns) : out_(out), columns_(columnsOf(columns)) {}

    void add(const std::string& file, const TMeasurement& measurement) override {
        if (!headerWritten_) {
            out_ << "file";
            for (const TColumn& column : columns_)
                out_ << '\t' << column.name;
            out_ << '\n';
            headerWritten_ = true;
        }
        out_ << readers::escapedOnOneLine(file);
        for (const TColumn& column : columns_) {
            out_ << '\t' << text(column.value(measurement), fullPrecision);
        }
        // Flushed row by row, so that a long run of files can be followed as it goes.
        out_ << std::endl;
    }

private:
    std::ostream& out_;
    std::vector<TColumn> columns_;
    bool headerWritten_ = false;
};

class TJsonWriter : public TResultWriter {
public:
    TJsonWriter(std::ostream& out, TColumns columns) : out_(out), columns_(columnsOf(columns)) {}

    void add(const std::string& file, const TMeasurement& measurement) override {
        nlohmann::ordered_json object;
        object["file"] = file;
        for (const TColumn& column : columns_) {
            const TValue value = column.value(measurement);
            if (const auto* whole = std::get_if<std::int64_t>(&value))
                object[column.name] = *whole;
            else if (const auto* count = std::get_if<std::optional<std::int64_t>>(&value))
                object[column.name] = *count ? nlohmann::ordered_json(**count) : nullptr;
            else if (const auto& measure = std::get<std::optional<double>>(value);
                     isDefined(measure))
                object[column.name] = *measure;
            else
                object[column.name] = nullptr;
        }
        // Invalid UTF-8 in a file name is replaced rather than refused.
        out_ << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    }

private:
    std::ostream& out_;
    std::vector<TColumn> columns_;
};

class TTeeWriter : public TResultWriter {
public:
    TTeeWriter(TResultWriter& first, TResultWriter& second) : first_(first), second_(second) {}

    void add(const std::string& file, const TMeasurement& measurement) override {
        first_.add(file, measurement);
        second_.add(file, measurement);
    }
    void finish() override {
        first_.finish();
        second_.finish();
    }

private:
    TResultWriter& first_;
    TResultWriter& second_;
};

} // namespace

std::vector<TMeasureValue> measureValues(TColumns columns, const TMeasurement& measurement) {
    std::vector<TMeasureValue> values;
    for (const TColumn& column : columnsOf(columns)) {
        const TValue value = column.value(measurement);
        if (const auto* measure = std::get_if<std::optional<double>>(&value))
            values.push_back({column.heading, *measure});
    }
    return values;
}

std::string threeDecimals(std::optional<double> value) {
    return isDefined(value) ? toChars(*value, std::chars_format::fixed, 3) : NOT_DEFINED;
}

std::string fullPrecision(std::optional<double> value) {
    return isDefined(value) ? toChars(*value) : NOT_DEFINED;
}

std::unique_ptr<TResultWriter> makeTableWriter(std::ostream& out, TColumns columns) {
    return std::make_unique<TTableWriter>(out, columns);
}

std::unique_ptr<TResultWriter> makeTsvWriter(std::ostream& out, TColumns columns) {
    return std::make_unique<TTsvWriter>(out, columns);
}

std::unique_ptr<TResultWriter> makeJsonWriter(std::ostream& out, TColumns columns) {
    return std::make_unique<TJsonWriter>(out, columns);
}

std::unique_ptr<TResultWriter> makeTeeWriter(TResultWriter& first, TResultWriter& second) {
    return std::make_unique<TTeeWriter>(first, second);
}

} // namespace measure
