#include "ResultWriter.h"

#include <variant>
#include <vector>

namespace measure {

namespace {

// An alignment's rows through a writer of the one family, begun at the first row, so that a
// run without a row writes nothing at all.
class TAlignmentRows : public TResultWriter {
public:
    TAlignmentRows(TRowWriter& writer, TColumns columns)
        : writer_(writer), columns_(statisticsOf(columns)) {}

    void add(const std::string& file, const TRow& measurement) override {
        if (!begun_) {
            TRowLayout layout;
            layout.columns = columns_;
            layout.fileColumn = true;
            layout.flushEachRow = true;
            writer_.begin(std::move(layout));
            begun_ = true;
        }
        writer_.add({file, valuesIn(columns_, measurement)});
    }

    void finish() override { writer_.finish(); }

private:
    TRowWriter& writer_;
    std::vector<const TStatistic*> columns_;
    bool begun_ = false;
};

} // namespace

std::unique_ptr<TResultWriter> makeResultWriter(TRowWriter& rows, TColumns columns) {
    return std::make_unique<TAlignmentRows>(rows, columns);
}

} // namespace measure
