#include "VcfRows.h"

#include "ResultWriter.h"
#include "measurement/VcfColumns.h"
#include "readers/PopulationReader.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace measure {

namespace {

// The row's cells as text, values through `format`, columns of the other kind empty.
std::vector<std::string> cells(const TVcfWindowRow& row, bool pairs,
                               std::string (*format)(std::optional<double>)) {
    std::vector<std::string> texts;
    for (const auto& [key, value] : vcfCells(row, pairs)) {
        if (!value)
            texts.emplace_back();
        else if (const auto* text = std::get_if<std::string>(&*value))
            texts.push_back(readers::escapedOnOneLine(*text));
        else if (const auto* whole = std::get_if<std::int64_t>(&*value))
            texts.push_back(std::to_string(*whole));
        else if (const auto* measure = std::get_if<double>(&*value))
            texts.push_back(format(*measure));
        else
            texts.push_back(format(std::nullopt));
    }
    return texts;
}

std::vector<std::string> header(bool pairs) {
    const std::vector<std::string_view> keys = vcfColumnKeys(pairs);
    return {keys.begin(), keys.end()};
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
        rows_.push_back(header(pairs_));
    }

    void add(const TVcfWindowRow& row) override {
        rows_.push_back(cells(row, pairs_, threeDecimals));
    }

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
                const bool left = i == 0 || i == 3 || (pairs_ && (i == 4 || i == 5));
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
    bool pairs_ = false;
    std::vector<std::vector<std::string>> rows_;
};

class TTsvWriter : public TVcfRowWriter {
public:
    explicit TTsvWriter(std::ostream& out) : out_(out) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        out_ << commentLine(file, listing) << '\n';
        pairs_ = listing.pairs;
        writeLine(header(pairs_));
    }

    void add(const TVcfWindowRow& row) override { writeLine(cells(row, pairs_, tsvValue)); }

    void finish() override { out_.flush(); }

private:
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
        for (const auto& [key, value] : vcfCells(row, true)) {
            if (!value)
                continue;
            const std::string name(key);
            if (const auto* text = std::get_if<std::string>(&*value))
                object[name] = *text;
            else if (const auto* whole = std::get_if<std::int64_t>(&*value))
                object[name] = *whole;
            else if (const auto* measure = std::get_if<double>(&*value))
                object[name] = *measure;
            else
                object[name] = nullptr;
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
