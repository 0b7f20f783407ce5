/*
 * Writes result rows as an aligned table, as TSV or as JSON lines, or passes them to two writers
 * at once. A writer gets its layout from begin(), then rows through add(), then finish(); the
 * layout it keeps decides the headings, the file column and the flushing, so begin() has to come
 * first. TSV and JSON rows go out as they arrive, while the table holds its rows until finish(),
 * since its column widths depend on all of them. Table and TSV share the code that turns cells
 * into text and differ in how numbers and missing values read.
 */
#include "RowWriter.h"

#include "readers/InputError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <variant>

namespace measure {

namespace {

constexpr const char* NOT_DEFINED = "not defined";
// What pandas and R read as a missing value.
constexpr const char* NOT_DEFINED_IN_TSV = "NA";

// Infinity counts as not defined, just as NaN and an empty optional do.
bool isDefined(std::optional<double> value) {
    return value.has_value() && std::isfinite(*value);
}

template <typename... Format> std::string toChars(double value, Format... format) {
    std::array<char, 64> buffer{};
    // Without a format, to_chars gives the shortest text that reads back as the same double; with
    // fixed and 3, 0.12345 becomes 0.123. It writes no terminating zero, so the string is built up
    // to end.
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    return error == std::errc{} ? std::string(buffer.data(), end) : std::string(NOT_DEFINED);
}

// A cell as text: empty where the column has no place in the row, a measure through
// `format`, a name escaped onto one line, `notDefined` where there is no value.
std::string text(const std::optional<TValue>& value, std::string (*format)(std::optional<double>),
                 const char* notDefined) {
    if (!value)
        return {};
    if (const auto* whole = std::get_if<std::int64_t>(&*value))
        return std::to_string(*whole);
    if (const auto* wide = std::get_if<TWideCount>(&*value))
        return diversity::decimalOf(wide->value);
    // A NaN does not reach notDefined below but goes through format, which must give the same
    // words for it, as threeDecimals and tsvValue do with the constants passed beside them.
    if (const auto* measure = std::get_if<double>(&*value))
        return format(*measure);
    if (const auto* name = std::get_if<std::string>(&*value))
        return readers::escapedOnOneLine(*name);
    return notDefined;
}

// The row's cells as text, the file's first when the layout has its column.
std::vector<std::string> texts(const TRowLayout& layout, const TRowValues& row,
                               std::string (*format)(std::optional<double>),
                               const char* notDefined) {
    std::vector<std::string> cells;
    if (layout.fileColumn)
        cells.push_back(readers::escapedOnOneLine(row.file));
    for (const std::optional<TValue>& value : row.values)
        cells.push_back(text(value, format, notDefined));
    return cells;
}

std::vector<std::string> headings(const TRowLayout& layout, bool byKey) {
    std::vector<std::string> cells;
    if (layout.fileColumn)
        cells.emplace_back("file");
    for (const TStatistic* column : layout.columns)
        cells.emplace_back(byKey ? column->key : column->label);
    return cells;
}

class TTableRows : public TRowWriter {
public:
    explicit TTableRows(std::ostream& out) : out_(out) {}

    void begin(TRowLayout layout) override {
        layout_ = std::move(layout);
        begun_ = true;
        // The headings are the first row, so they count towards the widths, and finish() takes the
        // number of columns from them; no later row may have more cells.
        rows_.push_back(headings(layout_, layout_.keyHeadings));
    }

    void add(const TRowValues& row) override {
        rows_.push_back(texts(layout_, row, threeDecimals, NOT_DEFINED));
    }

    // The file and, with namesLeft, the names aligned left, the rest right, two spaces apart.
    void finish() override {
        // Without begin() there may be no first row, and front() below needs one.
        if (!begun_)
            return;
        std::vector<std::size_t> widths(rows_.front().size(), 0);
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        if (!layout_.comment.empty())
            out_ << layout_.comment << '\n';
        for (const auto& row : rows_) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Widths count bytes, as size() does. In a column 8 wide, "0.123" gets three
                // blanks, in front of it when aligned right.
                const std::string padding(widths[i] - row[i].size(), ' ');
                line +=
                    (i == 0 ? "" : "  ") + (alignedLeft(i) ? row[i] + padding : padding + row[i]);
            }
            // Cells left empty at the end of a row (those of another kind of row) leave no
            // blanks behind.
            line.erase(line.find_last_not_of(' ') + 1);
            out_ << line << '\n';
        }
        out_.flush();
    }

private:
    [[nodiscard]] bool alignedLeft(std::size_t cell) const {
        if (layout_.fileColumn && cell == 0)
            return true;
        // The file's cell has no entry in layout_.columns, so when it is shown, cell 1 is column
        // 0. Cell 0 has already returned above, which keeps cell - 1 from wrapping round.
        const std::size_t column = layout_.fileColumn ? cell - 1 : cell;
        return layout_.namesLeft && layout_.columns[column]->kind == TKind::Text;
    }

    std::ostream& out_;
    TRowLayout layout_;
    bool begun_ = false;
    std::vector<std::vector<std::string>> rows_;
};

class TTsvRows : public TRowWriter {
public:
    explicit TTsvRows(std::ostream& out) : out_(out) {}

    void begin(TRowLayout layout) override {
        layout_ = std::move(layout);
        if (!layout_.comment.empty())
            out_ << layout_.comment << '\n';
        // Keys are the headings here, whatever layout_.keyHeadings says.
        writeLine(headings(layout_, true));
    }

    void add(const TRowValues& row) override {
        writeLine(texts(layout_, row, tsvValue, NOT_DEFINED_IN_TSV));
    }

    void finish() override { out_.flush(); }

private:
    void writeLine(const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            out_ << (i == 0 ? "" : "\t") << cells[i];
        out_ << '\n';
        if (layout_.flushEachRow)
            out_.flush();
    }

    std::ostream& out_;
    TRowLayout layout_;
};

// Invalid UTF-8 in a name is replaced rather than refused.
std::string dumped(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonOf(const TValue& value) {
    // The type held decides the form: no value becomes null, a wide count its bare digits without
    // quotes, and the rest goes through the JSON library, which writes a NaN or infinite double as
    // null too.
    return std::visit(
        [](const auto& defined) -> std::string {
            using TDefined = std::decay_t<decltype(defined)>;
            if constexpr (std::is_same_v<TDefined, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<TDefined, TWideCount>)
                return diversity::decimalOf(defined.value);
            else
                return dumped(defined);
        },
        value);
}

class TJsonRows : public TRowWriter {
public:
    explicit TJsonRows(std::ostream& out) : out_(out) {}

    void begin(TRowLayout layout) override {
        layout_ = std::move(layout);
        if (!layout_.jsonComment.empty())
            out_ << layout_.jsonComment << '\n';
    }

    // The row's members written one by one, as one object's dump writes them, so that a count
    // wider than the JSON library's integers is written in full.
    void add(const TRowValues& row) override {
        std::string line = "{";
        const auto member = [&line](std::string_view key, const std::string& value) {
            // Before the first member the line holds only the opening brace, so a length above 1
            // means a comma is due, whether or not the file's member was written.
            if (line.size() > 1)
                line += ',';
            line.append(dumped(std::string(key))).append(":").append(value);
        };
        if (layout_.fileColumn)
            member("file", dumped(row.file));
        // A column without a place in the row is left out of the object, while one present but
        // undefined is written as null. Values and columns must run in step, as valuesIn builds
        // them.
        for (std::size_t i = 0; i < row.values.size(); ++i)
            if (row.values[i])
                member(layout_.columns[i]->key, jsonOf(*row.values[i]));
        out_ << line << "}\n";
        if (layout_.flushEachRow)
            out_.flush();
    }

    void finish() override { out_.flush(); }

private:
    std::ostream& out_;
    TRowLayout layout_;
};

// Passes each call on to first_ and then to second_; it owns neither, so both must outlive it.
class TTeeRows : public TRowWriter {
public:
    TTeeRows(TRowWriter& first, TRowWriter& second) : first_(first), second_(second) {}

    void begin(TRowLayout layout) override {
        // The first writer gets a copy, so that the layout is still whole when it is moved into
        // the second.
        first_.begin(layout);
        second_.begin(std::move(layout));
    }
    void add(const TRowValues& row) override {
        first_.add(row);
        second_.add(row);
    }
    void finish() override {
        first_.finish();
        second_.finish();
    }

private:
    TRowWriter& first_;
    TRowWriter& second_;
};

} // namespace

std::vector<std::optional<TValue>> valuesIn(const std::vector<const TStatistic*>& columns,
                                            const TRow& row) {
    std::vector<std::optional<TValue>> values;
    values.reserve(columns.size());
    for (const TStatistic* column : columns)
        values.push_back(valueIn(*column, row));
    return values;
}

std::string threeDecimals(std::optional<double> value) {
    return isDefined(value) ? toChars(*value, std::chars_format::fixed, 3) : NOT_DEFINED;
}

std::string tsvValue(std::optional<double> value) {
    return isDefined(value) ? toChars(*value) : NOT_DEFINED_IN_TSV;
}

std::unique_ptr<TRowWriter> makeTableRows(std::ostream& out) {
    return std::make_unique<TTableRows>(out);
}

std::unique_ptr<TRowWriter> makeTsvRows(std::ostream& out) {
    return std::make_unique<TTsvRows>(out);
}

std::unique_ptr<TRowWriter> makeJsonRows(std::ostream& out) {
    return std::make_unique<TJsonRows>(out);
}

std::unique_ptr<TRowWriter> makeTeeRows(TRowWriter& first, TRowWriter& second) {
    return std::make_unique<TTeeRows>(first, second);
}

std::unique_ptr<TRowWriter> makeRowWriter(TRowFormat format, std::ostream& out) {
    switch (format) {
    case TRowFormat::Tsv:
        return makeTsvRows(out);
    case TRowFormat::Json:
        return makeJsonRows(out);
    case TRowFormat::Table:
        break;
    }
    // Reached for Table and for a value outside the enumeration, so a writer is returned in either
    // case.
    return makeTableRows(out);
}

} // namespace measure
