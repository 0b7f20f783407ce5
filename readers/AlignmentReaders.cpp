#include "AlignmentReaders.h"

#include "ClustalReader.h"
#include "NexusReader.h"
#include "PhylipReader.h"
#include "StockholmReader.h"
#include "TextUtilities.h"

#include <stdexcept>
#include <string>

namespace readers {

std::optional<TInputFormat> alignmentFormatOf(std::string_view firstLine) {
    const std::string_view line = trimmed(firstLine);
    if (isNexusHeader(line))
        return TInputFormat::Nexus;
    if (isStockholmHeader(line))
        return TInputFormat::Stockholm;
    if (isClustalBanner(line))
        return TInputFormat::Clustal;
    if (isPhylipHeader(line))
        return TInputFormat::Phylip;
    return std::nullopt;
}

TPopulationFile readAlignment(TInputFormat format, std::string_view text, bool guessed) {
    switch (format) {
    case TInputFormat::Phylip:
        try {
            return readPhylip(text);
        } catch (const TInputError& error) {
            if (!guessed)
                throw;
            throw TInputError(std::string(error.what()) +
                              " (read as PHYLIP, since the first line holds two counts)");
        }
    case TInputFormat::Clustal:
        return readClustal(text);
    case TInputFormat::Stockholm:
        return readStockholm(text);
    case TInputFormat::Nexus:
        return readNexus(text);
    default:
        throw std::invalid_argument("readAlignment: not an alignment format");
    }
}
} // namespace readers
