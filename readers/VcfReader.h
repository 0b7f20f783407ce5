#pragma once

// Variant calls: VCF, bgzip-compressed VCF and BCF, read record by record with htslib, through
// the file's index where regions are asked for. Only the genotypes (GT) of single-base sites
// are handed on; everything else is counted as skipped.

#include "InputError.h"
#include "VcfIndexCheck.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// htslib's growing string (htslib/kstring.h).
struct kstring_t;

namespace readers {

// Whether data starting with `head` (decompressed) is VCF text or BCF.
[[nodiscard]] bool looksLikeVariantCalls(std::string_view head);

// Whether the file at `path` holds VCF text, plain or compressed, or BCF. Throws TInputError
// when it cannot be read.
[[nodiscard]] bool isVariantCallFile(const std::string& path);

// A copy's allele in TVcfSite::copies: an allele number, 0 the reference, or one of these.
inline constexpr std::int32_t MISSING_ALLELE = -1;
// A sample with fewer copies than the site's widest sample fills its row with this.
inline constexpr std::int32_t NO_COPY = -2;

// One site as the statistics read it. The spans are valid until the next call of next().
struct TVcfSite {
    int contig = 0;
    // 1-based.
    std::int64_t position = 0;
    // The reference and the alternate alleles; 1 for an invariant record (no ALT).
    int alleles = 1;
    // Row after row, one per sample, `width` entries each: the allele of each copy, then NO_COPY
    // for the copies the sample does not have.
    std::span<const std::int32_t> copies;
    int width = 0;
    // One per sample: 1 when the order of its copies is known, its genotype being phased
    // ("0|1") or of one copy, 0 when it is unphased ("0/1").
    std::span<const std::uint8_t> phased;
};

// The records passed over, by reason.
struct TVcfSkipped {
    std::int64_t indels = 0;
    // Symbolic (<DEL>, <*>), breakend and '*' alleles.
    std::int64_t symbolic = 0;
    // FILTER neither PASS nor '.'.
    std::int64_t filtered = 0;
    // No GT for any sample.
    std::int64_t withoutGenotypes = 0;
};

// A stretch of one contig: positions start to end, 1-based and inclusive.
struct TVcfRegion {
    int contig = 0;
    std::int64_t start = 1;
    std::int64_t end = 0;
};

// A contig that the file's index holds records of.
struct TVcfContig {
    std::string name;
    // The length its ##contig line gives, or 0 when it gives none.
    std::int64_t length = 0;
    // Its number in the header, or -1 for a contig the header lacks (htslib adds it to the
    // header when a reading of the whole file meets its records).
    int id = -1;
};

struct TVcfReadOptions {
    // Keep records whatever their FILTER.
    bool allFilters = false;
    // Threads that decompress BGZF besides the reading one.
    int decompressionThreads = 0;
    // Every VCF text record through htslib's own parse, none through the reader's quick one
    // for plain GT lines: the reference the quick one is checked against.
    bool fullParse = false;
};

// A record htslib cannot read; `record` counts the records read before it from the start of
// the file or of the first region, so that readers of parts of a file can tell the number a
// reader of the whole file would.
class TVcfRecordError : public TInputError {
public:
    explicit TVcfRecordError(std::int64_t record);
    [[nodiscard]] std::int64_t record() const { return record_; }

private:
    std::int64_t record_;
};

// What the quick parse of a VCF text line reads from the line alone (VcfReader.cpp).
struct TQuickLine {
    std::string_view chrom;
    std::string_view info;
    std::int64_t position = 0;
    int alleles = 1;
    int width = 0;
    std::int32_t foreignAllele = -1;
};

class TVcfReader {
public:
    // Opens the file and reads its header. Throws TInputError when it cannot be opened, is
    // neither VCF nor BCF, has no sample, or is bgzip-compressed and cut short (without the
    // block that ends every such file).
    TVcfReader(const std::string& path, const TVcfReadOptions& options);
    ~TVcfReader();
    TVcfReader(const TVcfReader&) = delete;
    TVcfReader& operator=(const TVcfReader&) = delete;

    [[nodiscard]] const std::vector<std::string>& samples() const { return samples_; }
    [[nodiscard]] std::string contigName(int contig) const;
    // The length its ##contig line gives, or 0 when it gives none.
    [[nodiscard]] std::int64_t contigLength(int contig) const;

    // Reads only `region` ("CONTIG" or "CONTIG:START-END", 1-based, inclusive) from now on,
    // through the file's .tbi or .csi index, and returns it. Throws TInputError for a file
    // without an index (saying how to make one) and for a contig the file does not know.
    TVcfRegion seek(const std::string& region);

    // Whether the file has the .tbi or .csi index that seek() and indexedContigs() read.
    [[nodiscard]] bool hasIndex();

    // The contigs that the file's index holds records of, in the order of the file, read
    // without reading a record. Throws TInputError for a file without an index, saying how to
    // make one.
    [[nodiscard]] std::vector<TVcfContig> indexedContigs();

    // Reads only the records of `contig` (a name indexedContigs() gave) from now on, as seek()
    // does for the region of the whole contig, whatever its name holds (':' included).
    TVcfRegion seekContig(const std::string& contig);

    // The next site to measure, skipping and counting what is not one; false at the end of
    // the file or region. Throws TInputError for a record htslib cannot read, and
    // TInputErrorKind::CannotDecompress for compressed data cut short or damaged.
    bool next(TVcfSite& site);

    [[nodiscard]] const TVcfSkipped& skipped() const { return skipped_; }
    // Whether a record without ALT has been seen: the file lists invariant sites too.
    [[nodiscard]] bool invariantRecordSeen() const { return invariantRecords_ > 0; }
    // The records without ALT read so far, measured or not (a filtered one lists its position
    // too).
    [[nodiscard]] std::int64_t invariantRecords() const { return invariantRecords_; }
    // The records read so far, measured or not.
    [[nodiscard]] std::int64_t recordsRead() const { return records_; }
    // From now on, reads the lines of VCF text on a thread of its own and parses them quickly
    // on `parsers` more, a batch at a time, ahead of next(), which hands out the same sites,
    // counts and errors as without; 0 reads line by line again. BCF is read as before.
    void readAhead(unsigned parsers);
    // Whether the file is VCF text (which readAhead() reads ahead), not BCF.
    [[nodiscard]] bool readsText() const;

    // Counts the records read and skipped, and the invariant ones seen, from nought again: for
    // one reader to read several parts of a file, each counted apart.
    void restartCounts();

private:
    struct THandles;
    // A record read by the quick parse of a VCF text line.
    struct TQuickRecord {
        int contig = 0;
        std::int64_t position = 0;
        int alleles = 1;
        int width = 0;
        // The first allele number a genotype names that the site does not have, or -1.
        std::int32_t foreignAllele = -1;
    };

    class TLinePipeline;
    void refuseIfCutShort();
    void refuseIfDamaged() const;
    [[noreturn]] void refuseRecord(std::int64_t record);
    bool readRecord();
    bool readLine();
    int readLineInto(::kstring_t& line);
    bool nextAheadLine();
    void stopReadingAhead();
    bool parseQuickly(std::string_view line);
    bool takeQuickLine(const TQuickLine& line, std::span<const std::int32_t> copies,
                       std::span<const std::uint8_t> phased);
    bool quickContig(std::string_view name);
    bool isQuickInfo(std::string_view info);
    [[nodiscard]] bool declaresGenotypes() const;
    [[nodiscard]] TIndexFault localIndexFault() const;
    void refuseIfIndexDamaged() const;
    [[nodiscard]] const char* loadIndex();
    void requireIndex(const std::string& asked);
    TVcfRegion startRegion(int contig, std::int64_t begin, std::int64_t end);
    bool isMeasured();
    bool holdsIntegerGenotypes();
    void readGenotypes(TVcfSite& site);
    void throwForeignAllele(int contig, std::int64_t position, std::int32_t allele,
                            int alleles) const;
    bool quickSite(TVcfSite& site);

    std::string path_;
    // The index beside the file, as localIndexFault() found it.
    mutable std::optional<TIndexFault> indexFault_;
    TVcfReadOptions options_;
    std::unique_ptr<THandles> handles_;
    std::vector<std::string> samples_;
    std::vector<std::int32_t> copies_;
    std::vector<std::uint8_t> phased_;
    // The genotypes of the latest quick record.
    std::span<const std::int32_t> quickCopies_;
    std::span<const std::uint8_t> quickPhased_;
    // The record last read was read by the quick parse (else by htslib, into its record).
    bool quick_ = false;
    // Whether the header declares GT as htslib reads genotypes.
    bool quickGt_ = false;
    std::string quickKey_;
    TQuickRecord quickRecord_;
    // The contig of the latest quick record, to look names up only when they change.
    std::string quickContigName_;
    int quickContigId_ = -1;
    TVcfRegion region_;
    bool inRegion_ = false;
    std::int64_t records_ = 0;
    TVcfSkipped skipped_;
    std::int64_t invariantRecords_ = 0;
    // Reading ahead: the parsing threads, the pipeline, its batch being handed out and the
    // next line of it. Stopped before the handles go.
    unsigned parsers_ = 0;
    std::unique_ptr<TLinePipeline> pipeline_;
    const struct TLineBatch* aheadBatch_ = nullptr;
    std::size_t aheadLine_ = 0;
};

} // namespace readers
