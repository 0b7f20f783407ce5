/*
 * Lists the contigs by joining two sources: the index says which contigs have records, the header
 * how long each is. The file is opened and its format checked first, since the format decides
 * which index is loaded and where the names come from. Handles are held by owning pointers, so
 * that a throw at any step releases those already opened.
 */
#include "VcfContigs.h"

#include "PopulationReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>
#include <memory>

namespace readers {

namespace {

struct THtsFileCloser {
    void operator()(htsFile* file) const { hts_close(file); }
};
struct THeaderDestroyer {
    void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
};
struct TIndexDestroyer {
    void operator()(hts_idx_t* index) const { hts_idx_destroy(index); }
};
struct TTabixDestroyer {
    void operator()(tbx_t* index) const { tbx_destroy(index); }
};

// The callback through which hts_idx_seqnames turns a contig's number into its name, as a BCF's
// index stores numbers alone. The string returned stays the header's.
const char* contigNameOf(void* header, int id) {
    return bcf_hdr_id2name(static_cast<const bcf_hdr_t*>(header), id);
}

TInputError missingIndex(const char* which) {
    return TInputError(std::string("the file has no ") + which +
                       " index, through which it is read in regions: compress it with bgzip "
                       "and make one with 'tabix -p vcf FILE.vcf.gz' (or 'bcftools index' for "
                       "BCF)");
}

// Gives 0 both for a name the header lacks and for a contig declared without a length; for
// contigs, info[0] of the dictionary entry holds the length.
std::int64_t lengthOf(const bcf_hdr_t* header, const char* name) {
    const int id = bcf_hdr_name2id(header, name);
    if (id < 0)
        return 0;
    const bcf_idpair_t& pair = header->id[BCF_DT_CTG][id];
    return pair.val == nullptr ? 0 : static_cast<std::int64_t>(pair.val->info[0]);
}

} // namespace

std::vector<TVcfContig> indexedContigs(const std::string& path) {
    // This setting holds for the whole process, not for this call alone.
    hts_set_log_level(HTS_LOG_OFF);
    const std::unique_ptr<htsFile, THtsFileCloser> file(hts_open(path.c_str(), "r"));
    if (!file)
        throw TInputError(TInputErrorKind::CannotOpen,
                          std::string("cannot open: ") + std::strerror(errno));
    const htsFormat* format = hts_get_format(file.get());
    if (format->format != vcf && format->format != bcf)
        throw TInputError("not VCF or BCF");
    const std::unique_ptr<bcf_hdr_t, THeaderDestroyer> header(bcf_hdr_read(file.get()));
    if (!header)
        throw TInputError("the VCF header cannot be read: its ## lines or its #CHROM line, whose "
                          "columns must be separated by tabs, are not VCF");
    int count = 0;
    const char** names = nullptr;
    // For a VCF the names belong to the index, for a BCF to the header: both live until the
    // names are copied.
    std::unique_ptr<hts_idx_t, TIndexDestroyer> bcfIndex;
    std::unique_ptr<tbx_t, TTabixDestroyer> tabixIndex;
    if (format->format == bcf) {
        bcfIndex.reset(bcf_index_load(path.c_str()));
        if (!bcfIndex)
            throw missingIndex(".csi");
        names = hts_idx_seqnames(bcfIndex.get(), &count, contigNameOf, header.get());
    } else {
        // Plain gzip is refused here too: an index points into BGZF blocks, which it lacks.
        if (format->compression != bgzf)
            throw missingIndex(".tbi or .csi");
        tabixIndex.reset(tbx_index_load(path.c_str()));
        if (!tabixIndex)
            throw missingIndex(".tbi or .csi");
        names = tbx_seqnames(tabixIndex.get(), &count);
    }
    std::vector<TVcfContig> contigs;
    for (int i = 0; i < count; ++i)
        contigs.push_back({names[i], lengthOf(header.get(), names[i])});
    // Only the array is the caller's to free, not the strings it points to; with no contigs the
    // loop is skipped and a null array is harmless here.
    free(names);
    return contigs;
}

} // namespace readers
