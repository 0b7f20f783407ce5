/*
 * Turns measurements into a text table, tab-separated rows or JSON lines, with the column list
 * deciding what each row holds. The table keeps its rows until finish(), because its widths depend
 * on them all, while the other two formats write and flush within add(). A further writer passes
 * each call on to two others. The writers hold their streams, and the writers they forward to, by
 * reference, so those must outlive them.
 */
#include "ResultWriter.h"

#include "readers/PopulationReader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace measure {

namespace {

constexpr const char* NOT_DEFINED = "not defined";
// What pandas and R read as a missing value.
constexpr const char* NOT_DEFINED_IN_TSV = "NA";

// NaN and the infinities count as undefined, just like an empty optional, so the formatters below
// never print "nan" or "inf".
bool isDefined(std::optional<double> value) {
    return value.has_value() && std::isfinite(*value);
}

// Without a format argument, to_chars gives the shortest text that reads back as the same double,
// so 0.1 stays "0.1". It writes no terminating null, hence the string is built up to `end`. A
// fixed-format value too long for the 64 characters is reported as an error and comes out as the
// undefined text.
template <typename... Format> std::string toChars(double value, Format... format) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    return error == std::errc{} ? std::string(buffer.data(), end) : std::string(NOT_DEFINED);
}

// A value as text, a measure through `format`, a name escaped onto one line, `notDefined`
// where there is none.
std::string text(const TValue& value, std::string (*format)(std::optional<double>),
                 const char* notDefined = NOT_DEFINED) {
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto* measure = std::get_if<double>(&value))
        return format(*measure);
    if (const auto* name = std::get_if<std::string>(&value))
        return readers::escapedOnOneLine(*name);
    return notDefined;
}

// The column's text in the row: empty where the column has no place in the row.
std::string cell(const TStatistic& column, const TMeasurement& row,
                 std::string (*format)(std::optional<double>),
                 const char* notDefined = NOT_DEFINED) {
    // The value is asked for only once the column is known to belong to the row.
    return belongsTo(column, row) ? text(column.value(row), format, notDefined) : std::string();
}

// Collects the rows as finished text and prints them aligned in finish(); without that call
// nothing appears.
class TTableWriter : public TResultWriter {
public:
    TTableWriter(std::ostream& out, TColumns columns) : out_(out), columns_(statisticsOf(columns)) {
        std::vector<std::string> header = {"file"};
        for (const TStatistic* column : columns_)
            header.emplace_back(column->label);
        // The header is kept as row 0, so its labels take part in the column widths.
        rows_.push_back(std::move(header));
    }

    void add(const std::string& file, const TMeasurement& measurement) override {
        // Every row gets one cell per column, empty ones included, so it has as many cells as the
        // header; finish() relies on this when it indexes the widths.
        std::vector<std::string> row = {readers::escapedOnOneLine(file)};
        for (const TStatistic* column : columns_)
            row.push_back(cell(*column, measurement, threeDecimals));
        rows_.push_back(std::move(row));
    }

    // The file column is aligned left, the values right, two spaces apart.
    void finish() override {
        // With the header alone there is nothing to show, so not even the header is printed.
        if (rows_.size() < 2)
            return;
        std::vector<std::size_t> widths(rows_.front().size(), 0);
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        for (const auto& row : rows_) {
            // The name is padded behind and the values in front: in a column 7 wide, "0.123" gets
            // the two separating blanks and then two more.
            std::string line = row[0] + std::string(widths[0] - row[0].size(), ' ');
            for (std::size_t i = 1; i < row.size(); ++i)
                line += "  " + std::string(widths[i] - row[i].size(), ' ') + row[i];
            // Cells left empty at the end of a row (those of another kind of row) leave no
            // blanks behind.
            line.erase(line.find_last_not_of(' ') + 1);
            out_ << line << '\n';
        }
        out_.flush();
    }

private:
    std::ostream& out_;
    std::vector<const TStatistic*> columns_;
    std::vector<std::vector<std::string>> rows_;
};

// Writes each row as it arrives, with full-precision values under the columns' keys rather than
// their labels.
class TTsvWriter : public TResultWriter {
public:
    TTsvWriter(std::ostream& out, TColumns columns) : out_(out), columns_(statisticsOf(columns)) {}

    void add(const std::string& file, const TMeasurement& measurement) override {
        // The header waits for the first row, so a run that adds none leaves the output empty.
        if (!headerWritten_) {
            out_ << "file";
            for (const TStatistic* column : columns_)
                out_ << '\t' << column->key;
            out_ << '\n';
            headerWritten_ = true;
        }
        out_ << readers::escapedOnOneLine(file);
        for (const TStatistic* column : columns_)
            out_ << '\t' << cell(*column, measurement, fullPrecision, NOT_DEFINED_IN_TSV);
        // Flushed row by row, so that a long run of files can be followed as it goes.
        out_ << std::endl;
    }

private:
    std::ostream& out_;
    std::vector<const TStatistic*> columns_;
    bool headerWritten_ = false;
};

// Writes one JSON object per row, each on its own line. The ordered object keeps the keys as
// inserted: "file" first, then the columns in list order.
class TJsonWriter : public TResultWriter {
public:
    TJsonWriter(std::ostream& out, TColumns columns) : out_(out), columns_(statisticsOf(columns)) {}

    void add(const std::string& file, const TMeasurement& measurement) override {
        nlohmann::ordered_json object;
        // The name goes in raw, since dump() escapes line breaks and other control characters
        // itself.
        object["file"] = file;
        for (const TStatistic* column : columns_) {
            // A column with no place in the row is left out, key and all, whereas a column that
            // belongs but has no value is written as null.
            if (!belongsTo(*column, measurement))
                continue;
            object[std::string(column->key)] = std::visit(
                [](auto value) -> nlohmann::ordered_json {
                    // The branch is chosen at compile time because monostate has no JSON
                    // conversion. Whole numbers stay integers, and dump() writes a NaN or infinite
                    // double as null.
                    if constexpr (std::is_same_v<decltype(value), std::monostate>)
                        return nullptr;
                    else
                        return value;
                },
                column->value(measurement));
        }
        // Invalid UTF-8 in a file name is replaced rather than refused.
        out_ << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    }

private:
    std::ostream& out_;
    std::vector<const TStatistic*> columns_;
};

// Hands each call to both writers, the first one first; if that one throws, the second does not
// see the call. It owns neither.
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

// Picks out the columns of kind Measure that belong to the row, in column order. Rows for which
// different columns belong can therefore give lists of different length.
std::vector<TMeasureValue> measureValues(TColumns columns, const TMeasurement& measurement) {
    std::vector<TMeasureValue> values;
    for (const TStatistic* column : statisticsOf(columns)) {
        if (column->kind != TKind::Measure || !belongsTo(*column, measurement))
            continue;
        const TValue value = column->value(measurement);
        // The pointer refers into the local `value`, which is why the variant is stored before it
        // is examined. A value that is not a double becomes an empty optional, but a NaN is passed
        // on as it is.
        const auto* measure = std::get_if<double>(&value);
        values.push_back(
            {std::string(column->label), measure ? std::optional<double>(*measure) : std::nullopt});
    }
    return values;
}

// Rounds for reading: 0.12345 gives "0.123", and 0.0004 gives "0.000", which looks the same as a
// true zero.
std::string threeDecimals(std::optional<double> value) {
    return isDefined(value) ? toChars(*value, std::chars_format::fixed, 3) : NOT_DEFINED;
}

std::string fullPrecision(std::optional<double> value) {
    return isDefined(value) ? toChars(*value) : NOT_DEFINED;
}

// Same digits as fullPrecision(); the two differ in the text for an undefined value.
std::string tsvValue(std::optional<double> value) {
    return isDefined(value) ? toChars(*value) : NOT_DEFINED_IN_TSV;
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
