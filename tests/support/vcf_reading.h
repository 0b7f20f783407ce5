#pragma once

// What a VCF reader hands out, written out as text, so that two ways of reading one file (the
// quick parse against htslib's, line by line against read ahead) can be compared whole.

#include "readers/VcfReader.h"

#include <cstdint>
#include <string>

namespace support {

// `site` as `reader` hands it out: its contig, position and number of alleles, then each
// sample's phase and copies up to its first NO_COPY (the width is only a layout: htslib's may
// be wider than the widest sample).
inline std::string writtenSite(const readers::TVcfReader& reader, const readers::TVcfSite& site) {
    std::string text = reader.contigName(site.contig);
    for (const std::int64_t number : {site.position, std::int64_t{site.alleles}}) {
        text += ' ';
        text += std::to_string(number);
    }
    for (std::size_t sample = 0; sample < reader.samples().size(); ++sample) {
        text += site.phased[sample] != 0 ? " |" : " /";
        for (int c = 0; c < site.width; ++c) {
            const std::int32_t copy = site.copies[sample * site.width + c];
            if (copy == readers::NO_COPY)
                break;
            text += ' ';
            text += std::to_string(copy);
        }
    }
    return text;
}

// The counts of what `reader` skipped, whether it saw an invariant record and how many records
// it read, each followed by a blank.
inline std::string writtenCounts(const readers::TVcfReader& reader) {
    const readers::TVcfSkipped& skipped = reader.skipped();
    std::string text;
    for (const std::int64_t count :
         {skipped.indels, skipped.symbolic, skipped.filtered, skipped.withoutGenotypes,
          std::int64_t{reader.invariantRecordSeen()}, reader.recordsRead()}) {
        text += std::to_string(count);
        text += ' ';
    }
    return text;
}

} // namespace support
