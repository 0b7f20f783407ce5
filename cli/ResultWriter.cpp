#include "ResultWriter.h"

#include <variant>
#include <vector>

namespace measure {

namespace {

// An alignment's rows through a writer of the one family, begun at the first row, so that a
// run without a row writes nothing at all.
class TAlignmentRows : public TResultWriter {
public:
    TAlignmentRows(std::unique_ptr<TRowWriter> owned, TColumns columns)
        : owned_(std::move(owned)), writer_(*owned_), columns_(statisticsOf(columns)) {}
    TAlignmentRows(TRowWriter& writer, TColumns columns)
        : writer_(writer), columns_(statisticsOf(columns)) {}

    void add(const std::string& file, const TMeasurement& measurement) override {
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
    std::unique_ptr<TRowWriter> owned_;
    TRowWriter& writer_;
    std::vector<const TStatistic*> columns_;
    bool begun_ = false;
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

std::unique_ptr<TResultWriter> makeResultWriter(TRowFormat format, std::ostream& out,
                                                TColumns columns) {
    return std::make_unique<TAlignmentRows>(makeRowWriter(format, out), columns);
}

std::unique_ptr<TResultWriter> makeResultWriter(TRowWriter& rows, TColumns columns) {
    return std::make_unique<TAlignmentRows>(rows, columns);
}

std::unique_ptr<TResultWriter> makeTeeWriter(TResultWriter& first, TResultWriter& second) {
    return std::make_unique<TTeeWriter>(first, second);
}

} // namespace measure
