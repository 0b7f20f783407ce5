#pragma once

// What a VCF reader hands out, written out as text, so that two ways of reading one file (the
// quick parse against htslib's, line by line against read ahead) can be compared whole.

#include "readers/VcfReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace support {

// The copies of `sample` at `site`, up to its first NO_COPY: the width is only a layout, and
// htslib's may be wider than the widest sample.
inline std::span<const std::int32_t> copiesOf(const readers::TVcfSite& site, std::size_t sample) {
    const auto first = site.copies.begin() + static_cast<std::ptrdiff_t>(sample * site.width);
    const auto end = std::find(first, first + site.width, readers::NO_COPY);
    return {first, end};
}

// `site` as `reader` hands it out: its contig, position and number of alleles, then each
// sample's phase and copies.
inline std::string writtenSite(const readers::TVcfReader& reader, const readers::TVcfSite& site) {
    std::string text = reader.contigName(site.contig);
    for (const std::int64_t number : {site.position, std::int64_t{site.alleles}}) {
        text += ' ';
        text += std::to_string(number);
    }
    for (std::size_t sample = 0; sample < reader.samples().size(); ++sample) {
        text += site.phased[sample] != 0 ? " |" : " /";
        for (const std::int32_t copy : copiesOf(site, sample)) {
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

// Reads the VCF file at `path`, or its `regions` one after the other, by htslib's parse alone
// (fullParse) or by the quick one line by line (parsers 0) or read ahead on that many parsing
// threads, handing each site to `visit(reader, site)`. Returns the reader's writtenCounts at
// the end; throws what the reader throws.
template <class Visit>
std::string readSites(const std::string& path, bool fullParse, unsigned parsers,
                      const std::vector<std::string>& regions, Visit visit) {
    readers::TVcfReadOptions options;
    options.fullParse = fullParse;
    readers::TVcfReader reader(path, options);
    reader.readAhead(parsers);
    readers::TVcfSite site;
    if (regions.empty())
        while (reader.next(site))
            visit(reader, site);
    for (const std::string& region : regions) {
        reader.seek(region);
        while (reader.next(site))
            visit(reader, site);
    }
    return writtenCounts(reader);
}

} // namespace support
