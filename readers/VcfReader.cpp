#include "VcfReader.h"

#include "DecompressedInput.h"
#include "diversity/ordered_pipeline.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

namespace readers {

namespace {

// One letter of any kind passes, N and lower case included. An empty allele fails the first test,
// before allele[1] would be read past its end.
bool isBase(const char* allele) {
    return allele[0] != '\0' && allele[1] == '\0' &&
           std::isalpha(static_cast<unsigned char>(allele[0]));
}

// <DEL>, <*>, breakends (G]17:198982], .A) and the '*' of an overlapping deletion.
bool isSymbolic(const char* allele) {
    // '*' counts only in first place, the other marks anywhere: in G]17:198982] the bracket is the
    // second character.
    return allele[0] == '<' || allele[0] == '*' || allele[0] == '.' ||
           std::strpbrk(allele, "[].<>") != nullptr;
}

// Building a std::string from null is undefined, so a name htslib does not know becomes an empty
// string.
std::string quietly(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The next tab-separated column of `line` from `at` on; `at` then stands after its tab, or at
// the end.
std::string_view nextColumn(std::string_view line, std::size_t& at) {
    const std::size_t tab = line.find('\t', at);
    const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    const std::string_view column = line.substr(at, end - at);
    at = tab == std::string_view::npos ? line.size() : tab + 1;
    return column;
}

// ALT of single bases, as "C" or "C,T", or "." for none: the number of alleles with REF, or 0
// for anything else.
int quickAlleles(std::string_view alt) {
    if (alt == ".")
        return 1;
    int alleles = 1;
    for (std::size_t i = 0; i < alt.size(); i += 2) {
        if (!isLetter(alt[i]) || (i + 1 < alt.size() && alt[i + 1] != ','))
            return 0;
        ++alleles;
    }
    return alt.empty() || alt.back() == ',' ? 0 : alleles;
}

// Reads one sample's GT column from `c` on, up to its tab or the end, into at most `capacity`
// copies: their number, or 0 when it is not alleles or '.' between '/' and '|', or more than
// `capacity` copies. `c` then stands at the tab or the end.
std::size_t quickGenotype(const char*& c, const char* end, std::int32_t* copies,
                          std::size_t capacity, std::uint8_t& phased) {
    // The commonest of all, a homozygous reference genotype followed by another column, in
    // one comparison.
    if (end - c >= 4 && capacity >= 2) {
        std::uint32_t four = 0;
        std::memcpy(&four, c, 4);
        std::uint32_t unphased = 0;
        std::uint32_t phasedAlike = 0;
        std::memcpy(&unphased, "0/0\t", 4);
        std::memcpy(&phasedAlike, "0|0\t", 4);
        if (four == unphased || four == phasedAlike) {
            copies[0] = 0;
            copies[1] = 0;
            phased = four == phasedAlike ? 1 : 0;
            c += 3;
            return 2;
        }
    }
    // Then two copies of one-digit alleles, or missing.
    if (end - c >= 3 && (c[1] == '/' || c[1] == '|') && (end - c == 3 || c[3] == '\t') &&
        (isDigit(c[0]) || c[0] == '.') && (isDigit(c[2]) || c[2] == '.') && capacity >= 2) {
        copies[0] = c[0] == '.' ? MISSING_ALLELE : c[0] - '0';
        copies[1] = c[2] == '.' ? MISSING_ALLELE : c[2] - '0';
        phased = c[1] == '|';
        c += 3;
        return 2;
    }
    std::size_t n = 0;
    phased = 1;
    for (;;) {
        if (c == end || n == capacity)
            return 0;
        if (*c == '.') {
            copies[n++] = MISSING_ALLELE;
            ++c;
        } else {
            // At most six digits: no allele number htslib could not hold.
            const char* first = c;
            std::int32_t allele = 0;
            while (c != end && isDigit(*c) && c - first < 6)
                allele = allele * 10 + (*c++ - '0');
            if (c == first || (c != end && isDigit(*c)))
                return 0;
            copies[n++] = allele;
        }
        if (c == end || *c == '\t')
            return n;
        if (*c != '/' && *c != '|')
            return 0;
        if (*c == '/')
            phased = 0;
        ++c;
    }
}

// Lays the samples' columns (one per sample, GT alone) out from `copies` on, `width` copies a
// sample padded with NO_COPY, and their phases from `phases` on: the most copies of a sample,
// or 0 when a column is not a plain GT or a sample has more copies than `width`.
std::size_t layGenotypes(std::string_view columns, std::size_t samples, std::size_t width,
                         std::int32_t* const allCopies, std::uint8_t* const phases) {
    std::size_t widest = 0;
    const char* c = columns.data();
    const char* const end = c + columns.size();
    for (std::size_t sample = 0; sample < samples; ++sample) {
        std::int32_t* copies = allCopies + sample * width;
        const std::size_t n = quickGenotype(c, end, copies, width, phases[sample]);
        if (n == 0)
            return 0;
        std::fill(copies + n, copies + width, NO_COPY);
        widest = std::max(widest, n);
        if (sample + 1 < samples) {
            if (c == end)
                return 0; // fewer columns than samples
            ++c;
        }
    }
    return c == end ? widest : 0; // else more columns than samples
}

// Appends the samples' genotypes to `copies` and `phased`, as wide as the widest sample, and
// sets the line's width and first foreign allele; false, with nothing appended, when a column
// is not a plain GT.
bool appendGenotypes(std::string_view columns, std::size_t samples,
                     std::vector<std::int32_t>& copies, std::vector<std::uint8_t>& phased,
                     TQuickLine& line) {
    const std::size_t copiesAt = copies.size();
    const std::size_t phasedAt = phased.size();
    phased.resize(phasedAt + samples);
    // Most sites are diploid: laid out two copies a sample at once, else again as wide as any
    // genotype the quick parse reads.
    constexpr std::size_t widestQuick = 16;
    std::size_t width = 2;
    copies.resize(copiesAt + samples * width);
    std::size_t widest =
        layGenotypes(columns, samples, width, copies.data() + copiesAt, phased.data() + phasedAt);
    if (widest == 0) {
        width = widestQuick;
        copies.resize(copiesAt + samples * width);
        widest = layGenotypes(columns, samples, width, copies.data() + copiesAt,
                              phased.data() + phasedAt);
        if (widest == 0) {
            copies.resize(copiesAt);
            phased.resize(phasedAt);
            return false;
        }
    }
    std::int32_t* const laid = copies.data() + copiesAt;
    if (widest < width) {
        for (std::size_t sample = 0; sample < samples; ++sample)
            std::copy_n(laid + sample * width, widest, laid + sample * widest);
        copies.resize(copiesAt + samples * widest);
    }
    line.width = static_cast<int>(widest);
    // htslib reads any allele number; the first one the site lacks is refused once the record
    // is known to be measured.
    line.foreignAllele = -1;
    for (std::size_t i = 0; i < samples * widest; ++i)
        if (laid[i] >= line.alleles) {
            line.foreignAllele = laid[i];
            break;
        }
    return true;
}

// The quick parse of a line whose sites the statistics take as they are, reading nothing but
// the line: a position of digits, single bases, FILTER PASS or '.', FORMAT "GT" alone, each
// sample's genotype being alleles or '.' between '/' or '|'; the contig and INFO are left for
// the header to judge. Appends the genotypes to `copies` and `phased`; false, with nothing
// appended, for any other line.
bool parseQuickLine(std::string_view line, std::size_t samples, std::vector<std::int32_t>& copies,
                    std::vector<std::uint8_t>& phased, TQuickLine& quick) {
    // htslib reads a line as a C string, to its first NUL.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr)
        return false;
    std::size_t at = 0;
    quick.chrom = nextColumn(line, at);
    const std::string_view pos = nextColumn(line, at);
    nextColumn(line, at); // ID: htslib takes any
    const std::string_view ref = nextColumn(line, at);
    const std::string_view alt = nextColumn(line, at);
    const std::string_view qual = nextColumn(line, at);
    const std::string_view filter = nextColumn(line, at);
    quick.info = nextColumn(line, at);
    const std::string_view format = nextColumn(line, at);
    if (at >= line.size() || format != "GT" || qual.empty() ||
        (filter != "PASS" && filter != ".") || ref.size() != 1 || !isLetter(ref[0]) ||
        pos.empty() || pos.size() > 15)
        return false;
    quick.position = 0;
    for (const char digit : pos) {
        if (!isDigit(digit))
            return false;
        quick.position = quick.position * 10 + (digit - '0');
    }
    quick.alleles = quickAlleles(alt);
    return quick.alleles != 0 && appendGenotypes(line.substr(at), samples, copies, phased, quick);
}

} // namespace

// Owns what htslib allocates for the reader. When the constructor throws half way, ~TVcfReader
// does not run, but handles_ is already a complete member and is destroyed, which releases
// whatever had been opened.
struct TVcfReader::THandles {
    htsFile* file = nullptr;
    bcf_hdr_t* header = nullptr;
    bcf1_t* record = nullptr;
    hts_idx_t* bcfIndex = nullptr;
    tbx_t* tabixIndex = nullptr;
    hts_itr_t* iterator = nullptr;
    kstring_t line = {0, 0, nullptr};
    // htslib grows this array itself and notes its size, in elements, in genotypeCapacity; the two
    // have to be passed together, and are reused from record to record.
    std::int32_t* genotypes = nullptr;
    int genotypeCapacity = 0;

    // The two buffers come from C allocation, hence free(), which accepts null. The handles are
    // tested because a failed open or a reader without seek() leaves some of them null.
    ~THandles() {
        free(genotypes);
        free(line.s);
        if (iterator != nullptr)
            hts_itr_destroy(iterator);
        if (tabixIndex != nullptr)
            tbx_destroy(tabixIndex);
        if (bcfIndex != nullptr)
            hts_idx_destroy(bcfIndex);
        if (record != nullptr)
            bcf_destroy(record);
        if (header != nullptr)
            bcf_hdr_destroy(header);
        if (file != nullptr)
            hts_close(file);
    }

    bool isBcf() const { return hts_get_format(file)->format == bcf; }
};

TVcfRecordError::TVcfRecordError(std::int64_t record)
    : TInputError("record " + std::to_string(record) + " is not valid VCF"), record_(record) {}

// The byte after BCF is the format's major version, so only BCF2 matches. Bytes still compressed
// match neither prefix.
bool looksLikeVariantCalls(std::string_view head) {
    return head.starts_with("##fileformat=VCF") || head.starts_with("BCF\x02");
}

namespace {

// htslib allocates the length a BCF header claims before it reads it; no real header comes near
// this, and a damaged one must not take the machine's memory.
constexpr std::uint32_t LONGEST_BCF_HEADER = 256u << 20;

// The length of the header text that the BCF file at `path` claims.
std::uint32_t claimedBcfHeaderLength(const std::string& path) {
    TDecompressedInput input(path, nullptr);
    const std::string_view head = input.peek(9);
    std::uint32_t length = 0;
    for (std::size_t i = head.size(); i-- > 5;)
        length = length << 8 | static_cast<unsigned char>(head[i]);
    return length;
}

// htslib reads gzip (bgzip) and plain text only: it aborts on xz and cannot open bzip2 or
// zstd, so those are refused before it sees them.
void refuseUnreadableCompression(const std::string& path) {
    const TCompression compression = TDecompressedInput(path, nullptr).compression();
    if (compression == TCompression::None || compression == TCompression::Gzip)
        return;
    throw TInputError(std::string("the file is ") + compressionName(compression) +
                      "-compressed, which VCF/BCF reading does not take: recompress it with "
                      "bgzip");
}

} // namespace

bool isVariantCallFile(const std::string& path) {
    TDecompressedInput input(path, nullptr);
    // 16 bytes are exactly the length of "##fileformat=VCF", the longer prefix.
    return looksLikeVariantCalls(input.peek(16));
}

TVcfReader::TVcfReader(const std::string& path, const TVcfReadOptions& options)
    : path_(path), options_(options), handles_(std::make_unique<THandles>()) {
    // The messages users see are ours, one line each; htslib's own would repeat them.
    hts_set_log_level(HTS_LOG_OFF);
    refuseUnreadableCompression(path);
    handles_->file = hts_open(path.c_str(), "r");
    if (handles_->file == nullptr)
        throw TInputError(TInputErrorKind::CannotOpen,
                          std::string("cannot open: ") + std::strerror(errno));
    const htsExactFormat format = hts_get_format(handles_->file)->format;
    if (format != vcf && format != bcf)
        throw TInputError("not VCF or BCF");
    if (format == bcf && claimedBcfHeaderLength(path) > LONGEST_BCF_HEADER)
        throw TInputError("the BCF header claims more than 256 MiB: the file is damaged");
    refuseIfCutShort();
    refuseIfIndexDamaged();
    if (options.decompressionThreads > 0)
        hts_set_threads(handles_->file, options.decompressionThreads);
    handles_->header = bcf_hdr_read(handles_->file);
    if (handles_->header == nullptr)
        throw TInputError("the VCF header cannot be read: its ## lines or its #CHROM line, whose "
                          "columns must be separated by tabs, are not VCF");
    handles_->record = bcf_init();
    for (int i = 0; i < bcf_hdr_nsamples(handles_->header); ++i)
        samples_.emplace_back(handles_->header->samples[i]);
    if (samples_.empty())
        throw TInputError("no samples: the file has no genotype columns to measure");
    quickGt_ = declaresGenotypes();
}

TVcfReader::~TVcfReader() {
    // Its threads read the handles.
    stopReadingAhead();
}

std::string TVcfReader::contigName(int contig) const {
    return quietly(bcf_hdr_id2name(handles_->header, contig));
}

std::int64_t TVcfReader::contigLength(int contig) const {
    // The table is indexed directly, so contig must be an id of this header, such as
    // TVcfSite::contig. For contigs htslib keeps the length in info[0].
    const bcf_idpair_t& pair = handles_->header->id[BCF_DT_CTG][contig];
    return pair.val == nullptr ? 0 : static_cast<std::int64_t>(pair.val->info[0]);
}

// bgzip ends every file with an empty block, so that a file without it is known to be cut short
// before any of it is measured. A pipe cannot be looked at from its end: there only the
// errors of reading tell.
void TVcfReader::refuseIfCutShort() {
    if (hts_get_format(handles_->file)->compression != bgzf)
        return;
    if (bgzf_check_EOF(hts_get_bgzfp(handles_->file)) == 0)
        throw TInputError(TInputErrorKind::CannotDecompress,
                          "the file is cut short: it lacks the end-of-file block that bgzip "
                          "writes last; copy or download it again");
}

// htslib reads the names of the contigs from the index of a VCF whose header lists none, and
// trusts every count a damaged one holds: such an index is refused before the header is read.
void TVcfReader::refuseIfIndexDamaged() const {
    if (hts_get_format(handles_->file)->compression != bgzf)
        return;
    const TIndexFault fault = localIndexFault();
    if (fault.damaged)
        throw TInputError(std::string(fault.why) +
                          ": make it again with 'tabix -p vcf FILE.vcf.gz' (or 'bcftools index' "
                          "for BCF), or remove it");
}

// Compressed data that htslib could not read leaves the records around it cut or missing, so
// that it, not the record, is what the user must hear of.
void TVcfReader::refuseIfDamaged() const {
    const BGZF* stream = hts_get_bgzfp(handles_->file);
    if (stream != nullptr && stream->errcode != 0)
        throw TInputError(TInputErrorKind::CannotDecompress,
                          "the file's compressed data is cut short or damaged; copy or download "
                          "it again");
}

// A record that cannot be read, refused as damaged compressed data where that is what cut it;
// the threads reading ahead, which alone touch the stream while they run, are stopped first.
void TVcfReader::refuseRecord(std::int64_t record) {
    stopReadingAhead();
    refuseIfDamaged();
    throw TVcfRecordError(record);
}

void TVcfReader::restartCounts() {
    records_ = 0;
    skipped_ = {};
    invariantRecords_ = 0;
}

// What is wrong with the index htslib would load beside the file (a .csi before a .tbi), or
// null when it is sound or there is none; the index is walked once, when first asked.
TIndexFault TVcfReader::localIndexFault() const {
    if (!indexFault_) {
        indexFault_ = TIndexFault{};
        for (const char* suffix : {".csi", ".tbi"})
            if (const std::string index = path_ + suffix; std::filesystem::is_regular_file(index)) {
                indexFault_ = indexFault(index);
                break;
            }
    }
    return *indexFault_;
}

// Loads the file's index, once: null when it is loaded, else why there is none.
const char* TVcfReader::loadIndex() {
    THandles& h = *handles_;
    if (h.isBcf()) {
        if (h.bcfIndex == nullptr) {
            if (const TIndexFault fault = localIndexFault(); fault.why != nullptr)
                return fault.why;
            h.bcfIndex = bcf_index_load(path_.c_str());
        }
        return h.bcfIndex == nullptr ? "the file has no .csi index" : nullptr;
    }
    if (hts_get_format(h.file)->compression != bgzf)
        return "the file is not bgzip-compressed, so it has no .tbi or .csi index";
    if (h.tabixIndex == nullptr) {
        if (const TIndexFault fault = localIndexFault(); fault.why != nullptr)
            return fault.why;
        h.tabixIndex = tbx_index_load(path_.c_str());
    }
    return h.tabixIndex == nullptr ? "the file has no .tbi or .csi index" : nullptr;
}

// Loads the file's index, or says how to make one; `asked` is what needs it, as the messages
// name it, or empty.
void TVcfReader::requireIndex(const std::string& asked) {
    const char* const missing = loadIndex();
    if (missing != nullptr)
        throw TInputError((asked.empty() ? "" : asked + ": ") + missing +
                          "; regions are read through an index: compress the file with bgzip "
                          "and make one with 'tabix -p vcf FILE.vcf.gz' (or 'bcftools index' "
                          "for BCF)");
}

// Reads positions begin to end (0-based, end exclusive) of the header's `contig` from now on.
TVcfRegion TVcfReader::startRegion(int contig, std::int64_t begin, std::int64_t end) {
    stopReadingAhead(); // its thread reads through the iterator
    THandles& h = *handles_;
    if (h.iterator != nullptr)
        hts_itr_destroy(h.iterator);
    if (h.isBcf()) {
        h.iterator = bcf_itr_queryi(h.bcfIndex, contig, begin, end);
    } else {
        const int tid = tbx_name2id(h.tabixIndex, bcf_hdr_id2name(h.header, contig));
        h.iterator = tid < 0 ? nullptr : tbx_itr_queryi(h.tabixIndex, tid, begin, end);
    }
    region_ = {contig, begin + 1, end >= HTS_POS_MAX ? 0 : end};
    inRegion_ = true;
    return region_;
}

TVcfRegion TVcfReader::seek(const std::string& region) {
    THandles& h = *handles_;
    requireIndex("--region " + region);
    hts_pos_t begin = 0;
    hts_pos_t end = 0;
    const char* nameEnd = hts_parse_reg64(region.c_str(), &begin, &end);
    if (nameEnd == nullptr)
        throw TInputError("--region " + region + ": not CONTIG or CONTIG:START-END");
    const std::string name(region.c_str(), nameEnd);
    const int contig = bcf_hdr_name2id(h.header, name.c_str());
    if (contig < 0)
        throw TInputError("--region " + region + ": the file has no contig '" +
                          escapedOnOneLine(name) + "'");
    return startRegion(contig, begin, end);
}

TVcfRegion TVcfReader::seekContig(const std::string& contig) {
    requireIndex("contig " + contig);
    const int id = bcf_hdr_name2id(handles_->header, contig.c_str());
    if (id < 0)
        throw TInputError("the file has no contig '" + escapedOnOneLine(contig) + "'");
    return startRegion(id, 0, HTS_POS_MAX);
}

bool TVcfReader::hasIndex() {
    return loadIndex() == nullptr;
}

std::vector<TVcfContig> TVcfReader::indexedContigs() {
    requireIndex("");
    THandles& h = *handles_;
    int count = 0;
    // For a VCF the names belong to the index, for a BCF to the header.
    const char** names = h.isBcf() ? bcf_index_seqnames(h.bcfIndex, h.header, &count)
                                   : tbx_seqnames(h.tabixIndex, &count);
    // The order of the file is that of the first block of each contig.
    std::vector<std::pair<std::uint64_t, TVcfContig>> found;
    // A BCF's index numbers contigs as its header does, a tabix index as it lists them.
    const auto wholeContig = [&h](int listed, int id) -> hts_itr_t* {
        if (!h.isBcf())
            return tbx_itr_queryi(h.tabixIndex, listed, 0, HTS_POS_MAX);
        return id < 0 ? nullptr : bcf_itr_queryi(h.bcfIndex, id, 0, HTS_POS_MAX);
    };
    for (int i = 0; names != nullptr && i < count; ++i) {
        const int id = bcf_hdr_name2id(h.header, names[i]);
        hts_itr_t* itr = wholeContig(i, id);
        if (itr != nullptr && itr->n_off > 0)
            found.emplace_back(itr->off[0].u,
                               TVcfContig{names[i], id < 0 ? 0 : contigLength(id), id});
        if (itr != nullptr)
            hts_itr_destroy(itr);
    }
    free(names);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TVcfContig> contigs;
    for (auto& [offset, contig] : found)
        contigs.push_back(std::move(contig));
    return contigs;
}

// A batch of VCF text lines, read in order and parsed quickly apart from the reader.
struct TLineBatch {
    std::string text;
    // Where each line begins in the text, and its length.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    // Each line's quick parse (alleles 0 for a line left to htslib), and where its genotypes
    // begin in copies and phased.
    std::vector<TQuickLine> quick;
    std::vector<std::pair<std::size_t, std::size_t>> genotypesAt;
    std::vector<std::int32_t> copies;
    std::vector<std::uint8_t> phased;
    // The last batch; readFailed: because the line after it could not be read.
    bool last = false;
    bool readFailed = false;
};

// Reads the lines on one thread and parses batches of them quickly on others, while the
// reader hands out the batches before; the reader takes them in order, judges the quick lines
// against the header and leaves the others to htslib, as it does line by line. Memory holds a
// few batches of a megabyte of text each.
class TVcfReader::TLinePipeline {
public:
    TLinePipeline(TVcfReader& reader, unsigned parsers)
        : reader_(reader), samples_(reader.samples_.size()),
          batches_(
              parsers + 3, parsers, [this](TLineBatch& batch) { return readLines(batch); },
              [this](TLineBatch& batch, unsigned) { parse(batch); }) {}

    // The next batch in the order of the file, parsed; the one before goes back to be filled
    // again (its memory kept, not given back and asked for anew).
    const TLineBatch* take() { return batches_.take(); }

private:
    static constexpr std::size_t BATCH_BYTES = 1 << 19;

    // The line being read, its memory htslib's.
    struct TLine {
        kstring_t text = {0, 0, nullptr};
        TLine() = default;
        TLine(const TLine&) = delete;
        TLine& operator=(const TLine&) = delete;
        ~TLine() { free(text.s); }
    };

    // On the only thread that reads the file while the pipeline runs; false for the last batch.
    bool readLines(TLineBatch& batch) {
        batch.text.reserve(BATCH_BYTES + (BATCH_BYTES >> 2));
        batch.text.clear();
        batch.lines.clear();
        batch.quick.clear();
        batch.genotypesAt.clear();
        batch.copies.clear();
        batch.phased.clear();
        batch.last = batch.readFailed = false;
        while (batch.text.size() < BATCH_BYTES) {
            const int status = reader_.readLineInto(line_.text);
            if (status < 0) {
                batch.last = true;
                batch.readFailed = status < -1;
                return false;
            }
            batch.lines.emplace_back(batch.text.size(), line_.text.l);
            batch.text.append(line_.text.s, line_.text.l);
        }
        return true;
    }

    void parse(TLineBatch& batch) const {
        batch.quick.resize(batch.lines.size());
        batch.genotypesAt.resize(batch.lines.size());
        for (std::size_t i = 0; i < batch.lines.size(); ++i) {
            const auto [begin, length] = batch.lines[i];
            batch.genotypesAt[i] = {batch.copies.size(), batch.phased.size()};
            if (!parseQuickLine(std::string_view(batch.text).substr(begin, length), samples_,
                                batch.copies, batch.phased, batch.quick[i]))
                batch.quick[i].alleles = 0;
        }
    }

    TVcfReader& reader_;
    const std::size_t samples_;
    TLine line_;
    // Last: its threads stop before the members they use go.
    diversity::TOrderedPipeline<TLineBatch> batches_;
};

void TVcfReader::readAhead(unsigned parsers) {
    stopReadingAhead();
    parsers_ = parsers;
}

bool TVcfReader::readsText() const {
    return !handles_->isBcf();
}

void TVcfReader::stopReadingAhead() {
    pipeline_.reset();
    aheadBatch_ = nullptr;
    aheadLine_ = 0;
}

// The next line from the pipeline: quick_ set with its quick record, or else the line in the
// handles' line for htslib; false at the end.
bool TVcfReader::nextAheadLine() {
    if (!pipeline_)
        pipeline_ = std::make_unique<TLinePipeline>(*this, parsers_);
    while (!aheadBatch_ || aheadLine_ == aheadBatch_->lines.size()) {
        if (aheadBatch_ && aheadBatch_->last) {
            if (aheadBatch_->readFailed)
                refuseRecord(records_ + 1);
            refuseIfDamaged();
            return false;
        }
        aheadBatch_ = pipeline_->take();
        aheadLine_ = 0;
    }
    const TLineBatch& batch = *aheadBatch_;
    const std::size_t i = aheadLine_++;
    const TQuickLine& quick = batch.quick[i];
    if (quick.alleles != 0) {
        const auto [copiesAt, phasedAt] = batch.genotypesAt[i];
        const std::size_t samples = samples_.size();
        quick_ =
            takeQuickLine(quick,
                          std::span(batch.copies)
                              .subspan(copiesAt, samples * static_cast<std::size_t>(quick.width)),
                          std::span(batch.phased).subspan(phasedAt, samples));
        if (quick_)
            return true;
    }
    kstring_t& line = handles_->line;
    line.l = 0;
    kputsn(batch.text.data() + batch.lines[i].first, batch.lines[i].second, &line);
    return true;
}

// Reads the next line of VCF text into `line`: htslib's status, -1 at the end, below for a
// line that cannot be read.
int TVcfReader::readLineInto(::kstring_t& line) {
    THandles& h = *handles_;
    if (!inRegion_)
        return hts_getline(h.file, KS_SEP_LINE, &line);
    if (h.iterator == nullptr)
        return -1; // the index knows no record of the region
    return tbx_itr_next(h.file, h.tabixIndex, h.iterator, &line);
}

// The next line of VCF text into the handles' line; false at the end.
bool TVcfReader::readLine() {
    const int status = readLineInto(handles_->line);
    if (status == -1) {
        refuseIfDamaged();
        return false;
    }
    if (status < -1)
        refuseRecord(records_ + 1);
    return true;
}

bool TVcfReader::readRecord() {
    THandles& h = *handles_;
    int status = 0;
    quick_ = false;
    if (h.isBcf() || (options_.fullParse && !inRegion_)) {
        status = !inRegion_              ? bcf_read(h.file, h.header, h.record)
                 : h.iterator == nullptr ? -1 // the index knows no record of the region
                                         : bcf_itr_next(h.file, h.iterator, h.record);
    } else {
        if (parsers_ > 0 && !options_.fullParse) {
            if (!nextAheadLine())
                return false;
            if (quick_) {
                ++records_;
                return true;
            }
        } else {
            if (!readLine())
                return false;
            if (!options_.fullParse && parseQuickly(std::string_view(h.line.s, h.line.l))) {
                quick_ = true;
                ++records_;
                return true;
            }
        }
        status = vcf_parse(&h.line, h.header, h.record);
        if (!quickGt_)
            quickGt_ = declaresGenotypes();
    }
    if (status == -1) {
        refuseIfDamaged();
        return false;
    }
    ++records_;
    // A contig or tag missing from the header is added by htslib, as the field does; anything
    // else wrong leaves the record unusable.
    constexpr int tolerated = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;
    if (status < -1 || (h.record->errcode & ~tolerated) != 0)
        refuseRecord(records_);
    return true;
}

// The quick parse of a line, then what it needs of the header: the contig, the INFO keys and
// GT declared (see parseQuickLine). Any other line is left to htslib (false), which reads it,
// or refuses it, as it always has; nothing the quick parse takes would make htslib add to the
// header, so that htslib reads the lines after it as it would have.
bool TVcfReader::parseQuickly(std::string_view line) {
    TQuickLine quick;
    copies_.clear();
    phased_.clear();
    if (!parseQuickLine(line, samples_.size(), copies_, phased_, quick))
        return false;
    return takeQuickLine(quick, copies_, phased_);
}

// Whether the header lets a quickly parsed line stand as htslib would read it; its record
// then in quickRecord_, its genotypes those of `copies` and `phased`.
bool TVcfReader::takeQuickLine(const TQuickLine& line, std::span<const std::int32_t> copies,
                               std::span<const std::uint8_t> phased) {
    if (!quickGt_ || !isQuickInfo(line.info) || !quickContig(line.chrom))
        return false;
    quickRecord_.contig = quickContigId_;
    quickRecord_.position = line.position;
    quickRecord_.alleles = line.alleles;
    quickRecord_.width = line.width;
    quickRecord_.foreignAllele = line.foreignAllele;
    quickCopies_ = copies;
    quickPhased_ = phased;
    return true;
}

// An INFO that htslib reads without a doubt and without adding to the header: "." or keys the
// header declares as INFO, each with or without a value (which htslib reads leniently,
// whatever it holds).
bool TVcfReader::isQuickInfo(std::string_view info) {
    if (info == ".")
        return true;
    std::size_t entries = 0;
    std::size_t at = 0;
    while (at <= info.size()) {
        std::size_t end = info.find(';', at);
        if (end == std::string_view::npos)
            end = info.size();
        const std::string_view entry = info.substr(at, end - at);
        if (const std::string_view key = entry.substr(0, entry.find('=')); !key.empty()) {
            quickKey_ = key;
            const int id = bcf_hdr_id2int(handles_->header, BCF_DT_ID, quickKey_.c_str());
            if (!bcf_hdr_idinfo_exists(handles_->header, BCF_HL_INFO, id))
                return false;
            ++entries;
        }
        at = end + 1;
    }
    // htslib refuses records of 65535 INFO entries or more.
    return entries < 60000;
}

// Whether the header declares GT a String, as htslib reads genotypes (htslib adds that
// declaration to a header without one, at the first record that has GT).
bool TVcfReader::declaresGenotypes() const {
    const int id = bcf_hdr_id2int(handles_->header, BCF_DT_ID, "GT");
    return bcf_hdr_idinfo_exists(handles_->header, BCF_HL_FMT, id) &&
           bcf_hdr_id2type(handles_->header, BCF_HL_FMT, id) == BCF_HT_STR;
}

// Whether the header knows the contig; its id then in quickContigId_.
bool TVcfReader::quickContig(std::string_view name) {
    if (quickContigId_ >= 0 && name == quickContigName_)
        return true;
    quickContigName_ = name;
    quickContigId_ = bcf_hdr_name2id(handles_->header, quickContigName_.c_str());
    return quickContigId_ >= 0;
}

// Whether the record is a site to measure; counts it among the skipped ones otherwise.
bool TVcfReader::isMeasured() {
    bcf1_t* record = handles_->record;
    bcf_unpack(record, BCF_UN_FLT);
    if (record->n_allele == 1)
        ++invariantRecords_;
    char** alleles = record->d.allele;
    for (int i = 1; i < record->n_allele; ++i)
        if (isSymbolic(alleles[i])) {
            ++skipped_.symbolic;
            return false;
        }
    for (int i = 0; i < record->n_allele; ++i)
        if (!isBase(alleles[i])) {
            ++skipped_.indels;
            return false;
        }
    const bool passes = record->d.n_flt == 0 ||
                        bcf_has_filter(handles_->header, record, const_cast<char*>("PASS")) == 1;
    if (!passes && !options_.allFilters) {
        ++skipped_.filtered;
        return false;
    }
    return true;
}

// Whether the record's GT values are integers, as bcf_get_genotypes needs: it ends the process
// on any other type, which a GT listed after other keys and given by no sample has. Such a
// record holds no genotypes; a GT of another type that holds values is damage.
bool TVcfReader::holdsIntegerGenotypes() {
    THandles& h = *handles_;
    bcf_unpack(h.record, BCF_UN_FMT);
    const bcf_fmt_t* gt = bcf_get_fmt(h.header, h.record, "GT");
    if (gt == nullptr || gt->p == nullptr || gt->type == BCF_BT_NULL || gt->n == 0)
        return false;
    if (gt->type == BCF_BT_INT8 || gt->type == BCF_BT_INT16 || gt->type == BCF_BT_INT32)
        return true;
    throw TInputError(contigName(h.record->rid) + ":" + std::to_string(h.record->pos + 1) +
                      ": the genotypes (GT) are not integers: the file is damaged");
}

void TVcfReader::readGenotypes(TVcfSite& site) {
    THandles& h = *handles_;
    const int total = holdsIntegerGenotypes()
                          ? bcf_get_genotypes(h.header, h.record, &h.genotypes, &h.genotypeCapacity)
                          : 0;
    const int samples = static_cast<int>(samples_.size());
    site.width = total > 0 ? total / samples : 0;
    copies_.resize(static_cast<std::size_t>(site.width) * samples_.size());
    phased_.assign(samples_.size(), 1);
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        const std::int32_t value = h.genotypes[i];
        // The phase of a genotype is written on its second copy and those after it.
        if (i % site.width != 0 && value != bcf_int32_vector_end && !bcf_gt_is_phased(value))
            phased_[i / site.width] = 0;
        if (value == bcf_int32_vector_end) {
            copies_[i] = NO_COPY;
        } else if (bcf_gt_is_missing(value)) {
            copies_[i] = MISSING_ALLELE;
        } else {
            // htslib takes any number a BCF holds, below nought too.
            const int allele = bcf_gt_allele(value);
            if (allele < 0 || allele >= h.record->n_allele)
                throwForeignAllele(h.record->rid, h.record->pos + 1, allele, h.record->n_allele);
            copies_[i] = allele;
        }
    }
    site.copies = copies_;
    site.phased = phased_;
}

void TVcfReader::throwForeignAllele(int contig, std::int64_t position, std::int32_t allele,
                                    int alleles) const {
    throw TInputError(contigName(contig) + ":" + std::to_string(position) +
                      ": a genotype names allele " + std::to_string(allele) + " of a site with " +
                      std::to_string(alleles) + " alleles");
}

// The site of a quick record, as next() hands it; false when it lies outside the region.
bool TVcfReader::quickSite(TVcfSite& site) {
    const TQuickRecord& record = quickRecord_;
    if (inRegion_ &&
        (record.position < region_.start || (region_.end > 0 && record.position > region_.end)))
        return false;
    if (record.alleles == 1)
        ++invariantRecords_;
    if (record.foreignAllele >= 0)
        throwForeignAllele(record.contig, record.position, record.foreignAllele, record.alleles);
    site.contig = record.contig;
    site.position = record.position;
    site.alleles = record.alleles;
    site.width = record.width;
    site.copies = quickCopies_;
    site.phased = quickPhased_;
    return true;
}

bool TVcfReader::next(TVcfSite& site) {
    while (readRecord()) {
        if (quick_) {
            if (quickSite(site))
                return true;
            continue;
        }
        const bcf1_t* record = handles_->record;
        const std::int64_t position = record->pos + 1;
        // An index hands over records that overlap the region, and longer ones start before it.
        if (inRegion_ && (position < region_.start || (region_.end > 0 && position > region_.end)))
            continue;
        if (!isMeasured())
            continue;
        readGenotypes(site);
        if (site.width == 0) {
            ++skipped_.withoutGenotypes;
            continue;
        }
        site.contig = record->rid;
        site.position = position;
        site.alleles = record->n_allele;
        return true;
    }
    return false;
}

} // namespace readers
