/*
 * Adapts the rows of a VCF's windows to the general row writers. begin() chooses the columns and
 * the opening line about the file, add() turns each row into values in those columns, and finish()
 * passes the call on. begin() must come first, since add() reads the columns it stores. The
 * listing is told in two forms, as words for the table and TSV and as an object for JSON lines.
 */
#include "VcfRows.h"

#include "RowWriter.h"
#include "measurement/VcfOptions.h"
#include "readers/InputError.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace measure {

namespace {

std::string commentLine(const std::string& file, const TVcfListing& listing) {
    return "# " + readers::escapedOnOneLine(file) + ": " + listingText(listing);
}

// The first JSON line: what the file lists.
std::string listingJson(const std::string& file, const TVcfListing& listing) {
    // The ordered kind keeps the keys as they are set here, the file first.
    nlohmann::ordered_json object;
    object["file"] = file;
    object["all_sites"] = listing.allSites;
    object["unlisted_positions"] = unlistedPositionsName(listing.unlisted);
    // Invalid UTF-8 in a name is replaced rather than refused.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A VCF's rows through a writer of the one family, in the columns of the file's kinds of rows.
class TVcfRows : public TVcfRowWriter {
public:
    explicit TVcfRows(TRowWriter& writer) : writer_(writer) {}

    void begin(const std::string& file, const TVcfListing& listing) override {
        TRowLayout layout;
        layout.columns = vcfStatistics(listing.pairs);
        layout.keyHeadings = true;
        layout.namesLeft = true;
        layout.comment = commentLine(file, listing);
        layout.jsonComment = listingJson(file, listing);
        // Copied for add() before the layout is moved away below.
        columns_ = layout.columns;
        writer_.begin(std::move(layout));
    }

    // The file name stays empty, as this layout has no file column; the opening line names the
    // file.
    void add(const TRow& row) override { writer_.add({{}, valuesIn(columns_, row)}); }

    void finish() override { writer_.finish(); }

private:
    TRowWriter& writer_;
    std::vector<const TStatistic*> columns_;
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

std::unique_ptr<TVcfRowWriter> makeVcfRowWriter(TRowWriter& rows) {
    return std::make_unique<TVcfRows>(rows);
}

} // namespace measure
