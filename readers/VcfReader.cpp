#include "VcfReader.h"

#include "DecompressedInput.h"
#include "PopulationReader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

namespace readers {

namespace {

bool isBase(const char* allele) {
    return allele[0] != '\0' && allele[1] == '\0' &&
           std::isalpha(static_cast<unsigned char>(allele[0]));
}

// <DEL>, <*>, breakends (G]17:198982], .A) and the '*' of an overlapping deletion.
bool isSymbolic(const char* allele) {
    return allele[0] == '<' || allele[0] == '*' || allele[0] == '.' ||
           std::strpbrk(allele, "[].<>") != nullptr;
}

std::string quietly(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

struct TVcfReader::THandles {
    htsFile* file = nullptr;
    bcf_hdr_t* header = nullptr;
    bcf1_t* record = nullptr;
    hts_idx_t* bcfIndex = nullptr;
    tbx_t* tabixIndex = nullptr;
    hts_itr_t* iterator = nullptr;
    kstring_t line = {0, 0, nullptr};
    std::int32_t* genotypes = nullptr;
    int genotypeCapacity = 0;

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

bool looksLikeVariantCalls(std::string_view head) {
    return head.starts_with("##fileformat=VCF") || head.starts_with("BCF\x02");
}

bool isVariantCallFile(const std::string& path) {
    TDecompressedInput input(path, nullptr);
    return looksLikeVariantCalls(input.peek(16));
}

TVcfReader::TVcfReader(const std::string& path, const TVcfReadOptions& options)
    : path_(path), options_(options), handles_(std::make_unique<THandles>()) {
    // The messages users see are ours, one line each; htslib's own would repeat them.
    hts_set_log_level(HTS_LOG_OFF);
    handles_->file = hts_open(path.c_str(), "r");
    if (handles_->file == nullptr)
        throw TInputError(TInputErrorKind::CannotOpen,
                          std::string("cannot open: ") + std::strerror(errno));
    const htsExactFormat format = hts_get_format(handles_->file)->format;
    if (format != vcf && format != bcf)
        throw TInputError("not VCF or BCF");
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
}

TVcfReader::~TVcfReader() = default;

std::string TVcfReader::contigName(int contig) const {
    return quietly(bcf_hdr_id2name(handles_->header, contig));
}

std::int64_t TVcfReader::contigLength(int contig) const {
    const bcf_idpair_t& pair = handles_->header->id[BCF_DT_CTG][contig];
    return pair.val == nullptr ? 0 : static_cast<std::int64_t>(pair.val->info[0]);
}

TVcfRegion TVcfReader::seek(const std::string& region) {
    THandles& h = *handles_;
    const std::string makeIndex =
        "; regions are read through an index: compress the file with bgzip and make one with "
        "'tabix -p vcf FILE.vcf.gz' (or 'bcftools index' for BCF)";
    if (h.isBcf()) {
        if (h.bcfIndex == nullptr)
            h.bcfIndex = bcf_index_load(path_.c_str());
        if (h.bcfIndex == nullptr)
            throw TInputError("--region " + region + ": the file has no .csi index" + makeIndex);
    } else {
        if (hts_get_format(h.file)->compression != bgzf)
            throw TInputError("--region " + region + ": the file is not bgzip-compressed" +
                              makeIndex);
        if (h.tabixIndex == nullptr)
            h.tabixIndex = tbx_index_load(path_.c_str());
        if (h.tabixIndex == nullptr)
            throw TInputError("--region " + region + ": the file has no .tbi or .csi index" +
                              makeIndex);
    }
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
    if (h.iterator != nullptr)
        hts_itr_destroy(h.iterator);
    h.iterator = h.isBcf() ? bcf_itr_querys(h.bcfIndex, h.header, region.c_str())
                           : tbx_itr_querys(h.tabixIndex, region.c_str());
    region_ = {contig, static_cast<std::int64_t>(begin) + 1,
               end >= HTS_POS_MAX ? 0 : static_cast<std::int64_t>(end)};
    inRegion_ = true;
    return region_;
}

bool TVcfReader::readRecord() {
    THandles& h = *handles_;
    int status = 0;
    if (!inRegion_) {
        status = bcf_read(h.file, h.header, h.record);
    } else if (h.iterator == nullptr) {
        status = -1; // the index knows no record of the region
    } else if (h.isBcf()) {
        status = bcf_itr_next(h.file, h.iterator, h.record);
    } else {
        status = tbx_itr_next(h.file, h.tabixIndex, h.iterator, &h.line);
        if (status >= 0)
            status = vcf_parse(&h.line, h.header, h.record);
    }
    if (status == -1)
        return false;
    ++records_;
    // A contig or tag missing from the header is added by htslib, as the field does; anything
    // else wrong leaves the record unusable.
    constexpr int tolerated = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;
    if (status < -1 || (h.record->errcode & ~tolerated) != 0)
        throw TInputError("record " + std::to_string(records_) + " is not valid VCF");
    return true;
}

// Whether the record is a site to measure; counts it among the skipped ones otherwise.
bool TVcfReader::isMeasured() {
    bcf1_t* record = handles_->record;
    bcf_unpack(record, BCF_UN_FLT);
    if (record->n_allele == 1)
        invariantSeen_ = true;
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

void TVcfReader::readGenotypes(TVcfSite& site) {
    THandles& h = *handles_;
    const int total = bcf_get_genotypes(h.header, h.record, &h.genotypes, &h.genotypeCapacity);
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
            const int allele = bcf_gt_allele(value);
            if (allele >= h.record->n_allele)
                throw TInputError(contigName(h.record->rid) + ":" +
                                  std::to_string(h.record->pos + 1) + ": a genotype names allele " +
                                  std::to_string(allele) + " of a site with " +
                                  std::to_string(h.record->n_allele) + " alleles");
            copies_[i] = allele;
        }
    }
    site.copies = copies_;
    site.phased = phased_;
}

bool TVcfReader::next(TVcfSite& site) {
    while (readRecord()) {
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
