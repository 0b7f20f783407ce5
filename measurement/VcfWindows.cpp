#include "VcfWindows.h"

#include "readers/PopulationReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>

namespace measure {

namespace {

using diversity::TBetweenSums;
using diversity::TDiversitySums;
using diversity::TGenomeWindow;

// The sums of one window: of each population, and between the two of each pair.
struct TWindowSums {
    std::vector<TDiversitySums> populations;
    std::vector<TBetweenSums> pairs;
    std::vector<diversity::TWeirCockerhamSums> weirCockerham;
    // The position of the window's first listed site, 0 before it: the window's haplotype
    // columns start there.
    std::int64_t firstSite = 0;
};

// The pairs of n populations in the order of their rows.
std::vector<std::pair<std::size_t, std::size_t>> pairsOf(std::size_t n) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            pairs.emplace_back(a, b);
    return pairs;
}

TBetweenSums repeated(const TBetweenSums& site, std::int64_t times) {
    return {site.differences * times, site.comparisons * times, site.missingComparisons * times};
}

// Which population each sample belongs to, -1 for none.
struct TPopulations {
    std::vector<std::string> names;
    std::vector<int> ofSample;
};

TPopulations populationsOf(const std::vector<std::string>& samples,
                           const TVcfMeasureOptions& options, TVcfSummary& summary) {
    TPopulations populations;
    if (!options.populations) {
        populations.names = {"all"};
        populations.ofSample.assign(samples.size(), 0);
        return populations;
    }
    const readers::TGroupedIndividuals grouped =
        readers::groupByPopulation(samples, *options.populations);
    populations.names = options.populations->populations;
    populations.ofSample.assign(samples.size(), -1);
    for (std::size_t p = 0; p < grouped.members.size(); ++p)
        for (const std::size_t sample : grouped.members[p])
            populations.ofSample[sample] = static_cast<int>(p);
    summary.samplesLeftOut = grouped.leftOut;
    return populations;
}

// Whether sorted, disjoint intervals hold the position.
bool contains(const std::vector<TGenomeWindow>& intervals, std::int64_t position) {
    const auto after = std::upper_bound(
        intervals.begin(), intervals.end(), position,
        [](std::int64_t p, const TGenomeWindow& interval) { return p < interval.start; });
    return after != intervals.begin() && std::prev(after)->end >= position;
}

// The alleles of one population's chromosome copies at the listed sites of the open windows
// where every copy of the population is called, from which a window's copies are read as
// strings when it is handed out. Positions the file does not list, counted as invariant, add
// nothing to the strings: they are not columns here.
class THaplotypeColumns {
public:
    // The column of a site: whether every sample of the population is phased (or of one copy)
    // there, a number that changes whenever a sample's number of copies does, and the copies'
    // alleles in the order of the samples (none when not phased).
    void add(std::int64_t position, bool phased, std::uint64_t layout,
             std::span<const std::uint16_t> alleles) {
        std::uint16_t widest = 0;
        for (const std::uint16_t allele : alleles)
            widest = std::max(widest, allele);
        columns_.push_back({position, phased, layout, base_ + alleles_.size(),
                            static_cast<std::uint32_t>(alleles.size()), widest});
        alleles_.insert(alleles_.end(), alleles.begin(), alleles.end());
    }

    // Forgets the columns before `position`, which no open window holds.
    void dropBefore(std::int64_t position) {
        while (first_ < columns_.size() && columns_[first_].position < position)
            ++first_;
        // Compacted once half is dropped: amortised O(1) a column.
        if (first_ < 1024 || 2 * first_ < columns_.size())
            return;
        const std::size_t keptFrom =
            first_ < columns_.size() ? columns_[first_].offset : base_ + alleles_.size();
        alleles_.erase(alleles_.begin(),
                       alleles_.begin() + static_cast<std::ptrdiff_t>(keptFrom - base_));
        base_ = keptFrom;
        columns_.erase(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }

    void clear() {
        base_ += alleles_.size();
        alleles_.clear();
        columns_.clear();
        first_ = 0;
    }

    // The statistics of the copies read as strings over the columns within `window`; nothing
    // where a sample is unphased at one of them or the copies differ between them.
    [[nodiscard]] diversity::THaplotypeStatistics statisticsOf(const TGenomeWindow& window) const {
        const auto begin = std::lower_bound(
            columns_.begin() + static_cast<std::ptrdiff_t>(first_), columns_.end(), window.start,
            [](const TColumn& column, std::int64_t p) { return column.position < p; });
        const auto end = std::upper_bound(
            begin, columns_.end(), window.end,
            [](std::int64_t p, const TColumn& column) { return p < column.position; });
        if (begin == end)
            return {};
        std::uint16_t widest = 0;
        for (auto column = begin; column != end; ++column) {
            if (!column->phased || column->layout != begin->layout ||
                column->copies != begin->copies)
                return {};
            widest = std::max(widest, column->widest);
        }
        // Alleles below SEPARATOR_BYTE go as bytes, the same strings for every measure.
        if (widest < diversity::SEPARATOR_BYTE)
            return diversity::haplotypeStatistics(stringsOf<diversity::Population>(begin, end));
        return diversity::haplotypeStatistics(stringsOf<diversity::SymbolPopulation>(begin, end));
    }

private:
    struct TColumn {
        std::int64_t position;
        bool phased;
        std::uint64_t layout;
        // Of the first allele, counted from the first allele ever added.
        std::size_t offset;
        std::uint32_t copies;
        std::uint16_t widest;
    };

    template <class Strings, class Iterator> Strings stringsOf(Iterator begin, Iterator end) const {
        Strings strings(begin->copies);
        for (auto& string : strings)
            string.reserve(static_cast<std::size_t>(end - begin));
        for (auto column = begin; column != end; ++column) {
            const std::uint16_t* alleles = alleles_.data() + (column->offset - base_);
            for (std::size_t copy = 0; copy < strings.size(); ++copy)
                strings[copy].push_back(
                    static_cast<typename Strings::value_type::value_type>(alleles[copy]));
        }
        return strings;
    }

    std::vector<TColumn> columns_;
    std::size_t first_ = 0;
    std::vector<std::uint16_t> alleles_;
    // How many alleles were dropped from the front of alleles_.
    std::size_t base_ = 0;
};

// One stretch of a contig (a region, or the whole contig) measured window by window: each site
// of the file, and the positions it does not list that count as invariant.
class TStretch {
public:
    TStretch(const TVcfMeasureOptions& options, const diversity::TWindowLayout& layout,
             const TPopulations& populations, std::size_t samples, TGenomeWindow stretch,
             const std::string& contig, const std::vector<TGenomeWindow>* callable,
             const std::function<void(const TVcfWindowRow&)>& row,
             std::vector<TVcfPloidyChange>& ploidyChanges)
        : options_(options), populations_(populations), callable_(callable),
          pairs_(pairsOf(populations.names.size())), cursor_(stretch.start - 1),
          ploidy_(options.part && options.part->enteringPloidy.size() == samples
                      ? options.part->enteringPloidy
                      : std::vector<int>(samples, 0)),
          contig_(contig), ploidyChanges_(ploidyChanges), copiesOfSample_(samples, 0),
          haplotypeColumns_(populations.names.size()),
          reducer_(layout, stretch,
                   TWindowSums{std::vector<TDiversitySums>(populations.names.size()),
                               std::vector<TBetweenSums>(pairs_.size()),
                               std::vector<diversity::TWeirCockerhamSums>(pairs_.size())},
                   [this, contig, &row](const TGenomeWindow& window, TWindowSums& sums) {
                       emitRows(contig, window, sums, row);
                   }) {}

    [[nodiscard]] std::int64_t cursor() const { return cursor_; }

    // Adds a site at or after the previous one.
    void add(const readers::TVcfSite& site) {
        countAlleles(site);
        addUnlisted(site.position - 1);
        addHaplotypeColumns(site.position);
        weirCockerhamOfPairs();
        const auto addSite = [this, &site](TWindowSums& sums, std::int64_t) {
            for (std::size_t p = 0; p < sums.populations.size(); ++p)
                sums.populations[p] += diversity::siteSums(alleleCounts_[p], missing_[p]);
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                const auto [a, b] = pairs_[i];
                sums.pairs[i] += diversity::betweenSiteSums(alleleCounts_[a], missing_[a],
                                                            alleleCounts_[b], missing_[b]);
                sums.weirCockerham[i] += weirCockerham_[i];
            }
            if (sums.firstSite == 0) {
                sums.firstSite = site.position;
                windowFirstSites_.insert(site.position);
            }
        };
        reducer_.add(site.position, site.position, addSite);
        cursor_ = std::max(cursor_, site.position);
    }

    // The ploidies as a site read after the stretch's last one raises them.
    void raisePloidy(const readers::TVcfSite& site) {
        for (std::size_t sample = 0; sample < ploidy_.size(); ++sample) {
            const std::int32_t* copies = site.copies.data() + sample * site.width;
            int present = 0;
            while (present < site.width && copies[present] != readers::NO_COPY)
                ++present;
            ploidy_[sample] = std::max(ploidy_[sample], present);
        }
    }

    // The stretch ends at `end`: the unlisted positions up to it are added, and the windows
    // left are handed out.
    void finish(std::int64_t end) {
        addUnlisted(end);
        reducer_.finish(end);
        for (THaplotypeColumns& columns : haplotypeColumns_)
            columns.clear();
    }

private:
    // The copies of each allele and the missing ones in each population. A sample's ploidy is
    // the most copies it has had on the contig so far, and a lone '.' misses that many: a
    // diploid sample's '.' misses two copies, as './.' does.
    void countAlleles(const readers::TVcfSite& site) {
        const std::size_t populations = populations_.names.size();
        // Kept from site to site: no allocation per site once the widest site has been seen.
        alleleCounts_.resize(populations);
        for (std::vector<std::uint32_t>& counts : alleleCounts_)
            counts.assign(static_cast<std::size_t>(site.alleles), 0);
        missing_.assign(populations, 0);
        startHaplotypeColumns();
        startDiploidCounts(site.alleles);
        const bool countDiploids = !pairs_.empty();
        bool grew = false;
        // Counted in registers over each run of samples of one population, the two commonest
        // alleles apart: an increment in memory for every copy would wait on the one before.
        int p = -1;
        std::uint32_t zeros = 0;
        std::uint32_t ones = 0;
        std::uint32_t missingCopies = 0;
        const auto addRun = [&] {
            if (p >= 0) {
                alleleCounts_[p][0] += zeros;
                if (ones > 0)
                    alleleCounts_[p][1] += ones;
                missing_[p] += missingCopies;
            }
            zeros = ones = missingCopies = 0;
        };
        for (std::size_t sample = 0; sample < ploidy_.size(); ++sample) {
            if (populations_.ofSample[sample] != p) {
                addRun();
                p = populations_.ofSample[sample];
            }
            const std::int32_t* copies = site.copies.data() + sample * site.width;
            int present = 0;
            int missing = 0;
            for (int c = 0; c < site.width && copies[c] != readers::NO_COPY; ++c) {
                ++present;
                // Without branches for the common alleles, whose order no predictor guesses.
                const std::int32_t allele = copies[c];
                missing += allele == readers::MISSING_ALLELE ? 1 : 0;
                zeros += allele == 0 ? 1u : 0u;
                ones += allele == 1 ? 1u : 0u;
                if (allele > 1 && p >= 0)
                    ++alleleCounts_[p][static_cast<std::size_t>(allele)];
            }
            grew = grew || present > ploidy_[sample];
            ploidy_[sample] = std::max(ploidy_[sample], present);
            const bool lone = present == 1 && missing == 1;
            missingCopies += static_cast<std::uint32_t>(lone ? ploidy_[sample] : missing);
            if (p < 0)
                continue;
            // Once a sample is unphased the column gives no strings, whatever the others hold.
            if (!lone && columnPhased_[p] != 0)
                addToHaplotypeColumn(static_cast<std::size_t>(p), sample, copies, present,
                                     site.phased[sample] != 0);
            if (countDiploids && !lone)
                addDiploidGenotype(static_cast<std::size_t>(p), copies, present, missing);
        }
        addRun();
        if (options_.part && (grew || !ploidySeen_))
            ploidyChanges_.push_back({contig_, site.position, ploidy_});
        ploidySeen_ = true;
    }

    // The column of each population at this site, filled sample by sample.
    void startHaplotypeColumns() {
        const std::size_t populations = populations_.names.size();
        columnAlleles_.resize(populations);
        for (std::vector<std::uint16_t>& alleles : columnAlleles_)
            alleles.clear();
        columnPhased_.assign(populations, 1);
        layoutVersion_.resize(populations, 0);
    }

    // A genotype other than a lone '.' (which leaves the column incomplete anyway).
    void addToHaplotypeColumn(std::size_t p, std::size_t sample, const std::int32_t* copies,
                              int present, bool phased) {
        // The copies of the population's phased columns line up while no sample changes its
        // number between them.
        if (present != copiesOfSample_[sample]) {
            copiesOfSample_[sample] = present;
            ++layoutVersion_[p];
        }
        columnPhased_[p] &= phased ? 1 : 0;
        // An unphased column gives no strings: its alleles are not kept.
        if (columnPhased_[p] == 0)
            return;
        for (int c = 0; c < present; ++c)
            if (copies[c] >= 0)
                columnAlleles_[p].push_back(static_cast<std::uint16_t>(copies[c]));
    }

    // Keeps the site's column of each population where every copy of the population is
    // called (the complete sites of siteSums), for the strings of the windows that hold it.
    void addHaplotypeColumns(std::int64_t position) {
        for (std::size_t p = 0; p < haplotypeColumns_.size(); ++p) {
            haplotypeColumns_[p].dropBefore(oldestColumnNeeded(position));
            std::uint32_t called = 0;
            for (const std::uint32_t count : alleleCounts_[p])
                called += count;
            if (missing_[p] != 0 || called == 0)
                continue;
            // The copies read before an unphased sample was met are not kept either.
            const bool phased = columnPhased_[p] != 0;
            haplotypeColumns_[p].add(position, phased, layoutVersion_[p],
                                     phased ? std::span<const std::uint16_t>(columnAlleles_[p])
                                            : std::span<const std::uint16_t>());
        }
    }

    // The first site of the oldest window still open, or `position` when none is open: the
    // columns before it are in no window that is still to be handed out.
    std::int64_t oldestColumnNeeded(std::int64_t position) const {
        return windowFirstSites_.empty() ? position : *windowFirstSites_.begin();
    }

    // The counts of Weir and Cockerham's components, population by population: the
    // heterozygotes of each allele, the called copies of diploid samples with a missing copy
    // (left out of n_i, and so taken out of the population's copies), and whether a sample of
    // the population is not diploid. The copies of the other samples are the allele counts.
    void startDiploidCounts(int alleles) {
        if (pairs_.empty())
            return;
        const std::size_t populations = populations_.names.size();
        heterozygotes_.resize(populations);
        leftOutCopies_.resize(populations);
        for (std::size_t p = 0; p < populations; ++p) {
            heterozygotes_[p].assign(static_cast<std::size_t>(alleles), 0);
            leftOutCopies_[p].assign(static_cast<std::size_t>(alleles), 0);
        }
        notDiploid_.assign(populations, 0);
    }

    // A genotype of `present` copies, `missing` of them not called; a lone '.' tells nothing
    // of the sample's ploidy and is not passed here.
    void addDiploidGenotype(std::size_t p, const std::int32_t* copies, int present, int missing) {
        if (present != 2) {
            notDiploid_[p] = 1;
        } else if (missing == 0) {
            if (copies[0] != copies[1]) {
                ++heterozygotes_[p][static_cast<std::size_t>(copies[0])];
                ++heterozygotes_[p][static_cast<std::size_t>(copies[1])];
            }
        } else if (missing == 1) {
            ++leftOutCopies_[p][static_cast<std::size_t>(std::max(copies[0], copies[1]))];
        }
    }

    // The copies of each allele among the diploid samples with both copies called.
    void countDiploidCopies() {
        const std::size_t populations = populations_.names.size();
        diploidCopies_.resize(populations);
        diploids_.assign(populations, 0);
        for (std::size_t p = 0; p < populations; ++p) {
            diploidCopies_[p].resize(alleleCounts_[p].size());
            std::uint32_t copies = 0;
            for (std::size_t allele = 0; allele < alleleCounts_[p].size(); ++allele) {
                diploidCopies_[p][allele] = alleleCounts_[p][allele] - leftOutCopies_[p][allele];
                copies += diploidCopies_[p][allele];
            }
            diploids_[p] = copies / 2;
        }
    }

    // What the site adds to Weir and Cockerham's sums of each pair.
    void weirCockerhamOfPairs() {
        if (pairs_.empty())
            return;
        weirCockerham_.resize(pairs_.size());
        // A site of one allele adds nothing: every component is 0.
        const bool varies = alleleCounts_.front().size() >= 2;
        if (varies)
            countDiploidCopies();
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const auto [a, b] = pairs_[i];
            if (notDiploid_[a] != 0 || notDiploid_[b] != 0) {
                weirCockerham_[i] = diversity::notDiploidSite();
                continue;
            }
            if (!varies) {
                weirCockerham_[i] = {};
                continue;
            }
            const diversity::TDiploidCounts pair[] = {
                {diploids_[a], diploidCopies_[a], heterozygotes_[a]},
                {diploids_[b], diploidCopies_[b], heterozygotes_[b]}};
            weirCockerham_[i] = diversity::weirCockerhamSite(pair);
        }
    }

    // The sums of a site where every sample is called with its ploidy and holds one allele.
    TWindowSums invariantSite() const {
        std::vector<std::uint32_t> copies(populations_.names.size(), 0);
        for (std::size_t sample = 0; sample < ploidy_.size(); ++sample)
            if (const int p = populations_.ofSample[sample]; p >= 0)
                copies[p] += static_cast<std::uint32_t>(ploidy_[sample]);
        TWindowSums sums;
        for (const std::uint32_t n : copies)
            sums.populations.push_back(diversity::siteSums(std::vector<std::uint32_t>{n}, 0));
        for (const auto& [a, b] : pairs_)
            sums.pairs.push_back(
                diversity::betweenSiteSums(std::vector<std::uint32_t>{copies[a]}, 0,
                                           std::vector<std::uint32_t>{copies[b]}, 0));
        return sums;
    }

    void emitRows(const std::string& contig, const TGenomeWindow& window, const TWindowSums& sums,
                  const std::function<void(const TVcfWindowRow&)>& row) {
        // The window's strings are read one population at a time, and then let go.
        for (std::size_t p = 0; p < sums.populations.size(); ++p)
            row({contig, window, populations_.names[p], sums.populations[p],
                 haplotypeColumns_[p].statisticsOf(window), std::nullopt});
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const auto [a, b] = pairs_[i];
            row({contig,
                 window,
                 populations_.names[a],
                 sums.populations[a],
                 {},
                 TVcfPairSums{populations_.names[b], sums.populations[b], sums.pairs[i],
                              sums.weirCockerham[i]}});
        }
        if (sums.firstSite != 0)
            windowFirstSites_.erase(windowFirstSites_.find(sums.firstSite));
    }

    // Adds the positions after the cursor up to `last` that the file does not list and that
    // count as invariant.
    void addUnlisted(std::int64_t last) {
        if (options_.unlisted == TUnlistedPositions::NotCalled || last <= cursor_)
            return;
        const TWindowSums site = invariantSite();
        const auto addRun = [&](std::int64_t first, std::int64_t to) {
            reducer_.add(first, to, [&](TWindowSums& sums, std::int64_t positions) {
                for (std::size_t p = 0; p < sums.populations.size(); ++p)
                    sums.populations[p] += diversity::repeated(site.populations[p], positions);
                for (std::size_t i = 0; i < sums.pairs.size(); ++i)
                    sums.pairs[i] += repeated(site.pairs[i], positions);
            });
        };
        if (callable_ == nullptr) {
            addRun(cursor_ + 1, last);
        } else {
            for (const TGenomeWindow& interval : *callable_) {
                const std::int64_t first = std::max(interval.start, cursor_ + 1);
                const std::int64_t to = std::min(interval.end, last);
                if (first <= to)
                    addRun(first, to);
            }
        }
        cursor_ = last;
    }

    const TVcfMeasureOptions& options_;
    const TPopulations& populations_;
    const std::vector<TGenomeWindow>* callable_;
    std::vector<std::pair<std::size_t, std::size_t>> pairs_;
    std::int64_t cursor_;
    std::vector<int> ploidy_;
    std::string contig_;
    std::vector<TVcfPloidyChange>& ploidyChanges_;
    bool ploidySeen_ = false;
    std::vector<std::vector<std::uint32_t>> alleleCounts_;
    std::vector<std::uint32_t> missing_;
    // The site's column of each population, as it is read.
    std::vector<std::vector<std::uint16_t>> columnAlleles_;
    std::vector<std::uint8_t> columnPhased_;
    // The copies of each sample's latest genotype, and a number for each population that
    // changes with those of its samples.
    std::vector<int> copiesOfSample_;
    std::vector<std::uint64_t> layoutVersion_;
    std::vector<THaplotypeColumns> haplotypeColumns_;
    // The first sites of the open windows that have one.
    std::multiset<std::int64_t> windowFirstSites_;
    // The site's diploid genotypes of each population, and what it adds to each pair.
    std::vector<std::vector<std::uint32_t>> heterozygotes_;
    std::vector<std::vector<std::uint32_t>> leftOutCopies_;
    std::vector<std::vector<std::uint32_t>> diploidCopies_;
    std::vector<std::uint32_t> diploids_;
    std::vector<std::uint8_t> notDiploid_;
    std::vector<diversity::TWeirCockerhamSums> weirCockerham_;
    diversity::TWindowReducer<TWindowSums> reducer_;
};

// Holds the rows back until the file is known to list invariant sites or not, which the first
// invariant record or the end of the file tells.
class TRowGate {
public:
    TRowGate(TUnlistedPositions unlisted, bool pairs, bool refuseVariantOnly,
             const std::function<void(const TVcfListing&)>& begin,
             const std::function<void(const TVcfWindowRow&)>& row)
        : unlisted_(unlisted), pairs_(pairs), refuseVariantOnly_(refuseVariantOnly), begin_(begin),
          row_(row) {}

    void add(const TVcfWindowRow& row, bool invariantSeen) {
        if (invariantSeen || !refuseVariantOnly_)
            open(invariantSeen);
        if (opened_)
            row_(row);
        else
            held_.push_back(row);
    }

    void finish(bool invariantSeen) {
        if (!invariantSeen && unlisted_ == TUnlistedPositions::NotCalled && refuseVariantOnly_)
            throw variantOnlyError();
        open(invariantSeen);
    }

private:
    void open(bool allSites) {
        if (opened_)
            return;
        opened_ = true;
        begin_({allSites, unlisted_, pairs_});
        for (const TVcfWindowRow& row : held_)
            row_(row);
        held_.clear();
    }

    TUnlistedPositions unlisted_;
    bool pairs_;
    bool refuseVariantOnly_;
    const std::function<void(const TVcfListing&)>& begin_;
    const std::function<void(const TVcfWindowRow&)>& row_;
    std::vector<TVcfWindowRow> held_;
    bool opened_ = false;
};

// The callable positions of each contig, merged, for --sites.
using TCallable = std::map<std::string, std::vector<TGenomeWindow>>;

// Where the rows of a pass go, each with whether its reader had seen an invariant record when
// the row was made.
using TRowSink = std::function<void(const TVcfWindowRow&, bool invariantSeen)>;

// The sites a pass reads: straight from a reader, or read ahead on a thread of their own.
class TSiteSource {
public:
    virtual ~TSiteSource() = default;
    // As TVcfReader::next().
    virtual bool next(readers::TVcfSite& site) = 0;
    // Whether an invariant record was among those read up to the latest site (all of them
    // once next() has returned false).
    [[nodiscard]] virtual bool invariantRecordSeen() const = 0;
    // Of a contig of a site next() has handed out.
    [[nodiscard]] virtual std::string contigName(int contig) const = 0;
    [[nodiscard]] virtual std::int64_t contigLength(int contig) const = 0;
};

class TDirectSource : public TSiteSource {
public:
    explicit TDirectSource(readers::TVcfReader& reader) : reader_(reader) {}
    bool next(readers::TVcfSite& site) override { return reader_.next(site); }
    bool invariantRecordSeen() const override { return reader_.invariantRecordSeen(); }
    std::string contigName(int contig) const override { return reader_.contigName(contig); }
    std::int64_t contigLength(int contig) const override { return reader_.contigLength(contig); }

private:
    readers::TVcfReader& reader_;
};

// Reads the sites on a thread of its own, a batch of them at a time, while the pass measures
// the batch before: parsing and counting then take a core each. What next() hands out, the
// flags and the first error are those of the reader, in the same order; memory holds a few
// batches of about a megabyte each.
class TReadAhead : public TSiteSource {
public:
    explicit TReadAhead(readers::TVcfReader& reader)
        : reader_(reader), samples_(reader.samples().size()),
          sitesPerBatch_(std::max<std::size_t>(64, (std::size_t{1} << 18) / (2 * samples_))),
          producer_([this] { produce(); }) {}

    ~TReadAhead() override {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        producer_.join();
    }

    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    bool next(readers::TVcfSite& site) override {
        while (at_ == current_.sites.size()) {
            if (current_.last) {
                invariantSeen_ = current_.invariantSeenAtEnd;
                if (current_.error)
                    std::rethrow_exception(current_.error);
                return false;
            }
            current_ = take(std::move(current_));
            at_ = 0;
            for (auto& [contig, named] : current_.contigs)
                contigs_[contig] = std::move(named);
        }
        const TSiteHead& head = current_.sites[at_++];
        site.contig = head.contig;
        site.position = head.position;
        site.alleles = head.alleles;
        site.width = head.width;
        site.copies = std::span<const std::int32_t>(current_.copies)
                          .subspan(head.copies, samples_ * static_cast<std::size_t>(head.width));
        site.phased = std::span<const std::uint8_t>(current_.phased).subspan(head.phased, samples_);
        invariantSeen_ = head.invariantSeen;
        return true;
    }

    bool invariantRecordSeen() const override { return invariantSeen_; }
    std::string contigName(int contig) const override { return contigs_.at(contig).first; }
    std::int64_t contigLength(int contig) const override { return contigs_.at(contig).second; }

private:
    struct TSiteHead {
        int contig;
        std::int64_t position;
        int alleles;
        int width;
        std::size_t copies;
        std::size_t phased;
        bool invariantSeen;
    };

    struct TBatch {
        std::vector<TSiteHead> sites;
        std::vector<std::int32_t> copies;
        std::vector<std::uint8_t> phased;
        // The name and length of each contig that first appears in the batch: the reader's
        // header is read on the producer's thread only, as htslib may add contigs to it.
        std::vector<std::pair<int, std::pair<std::string, std::int64_t>>> contigs;
        bool last = false;
        bool invariantSeenAtEnd = false;
        std::exception_ptr error;
    };

    static constexpr std::size_t BATCHES_AHEAD = 3;

    // The next batch; `done`, the one before, is filled again (its memory kept, not given back
    // and asked for anew).
    TBatch take(TBatch&& done) {
        std::unique_lock lock(mutex_);
        if (free_.empty())
            free_.push_back(std::move(done));
        changed_.wait(lock, [&] { return !ready_.empty(); });
        TBatch batch = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return batch;
    }

    // Hands the batch over; false when the pass has stopped.
    bool give(TBatch&& batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || ready_.size() < BATCHES_AHEAD; });
        if (stopped_)
            return false;
        ready_.push_back(std::move(batch));
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    void produce() {
        std::set<int> known;
        TBatch batch;
        // Room for a batch of diploid sites from the start, not grown copy by copy; or the room
        // of a batch done with.
        const auto reserve = [&] {
            {
                const std::lock_guard lock(mutex_);
                if (!free_.empty()) {
                    batch = std::move(free_.back());
                    free_.pop_back();
                }
            }
            batch.sites.clear();
            batch.copies.clear();
            batch.phased.clear();
            batch.contigs.clear();
            batch.sites.reserve(sitesPerBatch_);
            batch.copies.reserve(sitesPerBatch_ * samples_ * 2);
            batch.phased.reserve(sitesPerBatch_ * samples_);
        };
        reserve();
        try {
            readers::TVcfSite site;
            while (reader_.next(site)) {
                if (known.insert(site.contig).second)
                    batch.contigs.emplace_back(site.contig,
                                               std::pair(reader_.contigName(site.contig),
                                                         reader_.contigLength(site.contig)));
                batch.sites.push_back({site.contig, site.position, site.alleles, site.width,
                                       batch.copies.size(), batch.phased.size(),
                                       reader_.invariantRecordSeen()});
                batch.copies.insert(batch.copies.end(), site.copies.begin(), site.copies.end());
                batch.phased.insert(batch.phased.end(), site.phased.begin(), site.phased.end());
                if (batch.sites.size() >= sitesPerBatch_) {
                    if (!give(std::move(batch)))
                        return;
                    reserve();
                }
            }
        } catch (...) {
            batch.error = std::current_exception();
        }
        batch.last = true;
        batch.invariantSeenAtEnd = reader_.invariantRecordSeen();
        give(std::move(batch));
    }

    readers::TVcfReader& reader_;
    const std::size_t samples_;
    const std::size_t sitesPerBatch_;
    TBatch current_;
    std::size_t at_ = 0;
    bool invariantSeen_ = false;
    std::map<int, std::pair<std::string, std::int64_t>> contigs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TBatch> ready_;
    // A batch done with, to be filled again.
    std::vector<TBatch> free_;
    bool stopped_ = false;
    std::thread producer_;
};

// Reads the sites of the file or of one region, stretch by stretch (one per contig).
class TVcfPass {
public:
    TVcfPass(TSiteSource& reader, std::size_t samples, const TVcfMeasureOptions& options,
             const TPopulations& populations, const TCallable& callable, const TRowSink& sink,
             TVcfSummary& summary)
        : reader_(reader), samples_(samples), options_(options), populations_(populations),
          callable_(callable), summary_(summary), row_([this, &sink](const TVcfWindowRow& row) {
              sink(row, reader_.invariantRecordSeen());
          }) {}

    // Reads to the end of the file, or of `region` (read through the index) when given;
    // `ahead`, when given, reads past the region for the part's lookAheadTo.
    void run(const std::optional<readers::TVcfRegion>& region,
             readers::TVcfReader* ahead = nullptr) {
        readers::TVcfSite site;
        while (reader_.next(site)) {
            if (!isCallable(site)) {
                ++summary_.notCallable;
                continue;
            }
            if (!stretch_ || site.contig != contig_)
                startContig(site.contig, region);
            if (site.position < stretch_->cursor())
                throw readers::TInputError(
                    reader_.contigName(site.contig) + ":" + std::to_string(site.position) +
                    " comes after position " + std::to_string(stretch_->cursor()) +
                    ": the records must be sorted by position");
            stretch_->add(site);
            lastPosition_ = site.position;
        }
        if (ahead != nullptr && region && stretch_)
            raisePloidyAhead(*ahead, *region);
        finishContig();
    }

private:
    // The ploidies as the first callable record after the region, up to the part's lookAheadTo,
    // raises them. Another reader reads it, so that it counts nothing of this run.
    void raisePloidyAhead(readers::TVcfReader& ahead, const readers::TVcfRegion& region) {
        const std::int64_t to = options_.part->lookAheadTo;
        if (region.end <= 0 || to <= region.end)
            return;
        ahead.seek(reader_.contigName(region.contig) + ":" + std::to_string(region.end + 1) + "-" +
                   std::to_string(to));
        readers::TVcfSite site;
        while (ahead.next(site))
            if (isCallable(site)) {
                stretch_->raisePloidy(site);
                return;
            }
    }

    void startContig(int contig, const std::optional<readers::TVcfRegion>& region) {
        finishContig();
        if (!region && !seen_.insert(contig).second)
            throw readers::TInputError("the records of contig '" +
                                       readers::escapedOnOneLine(reader_.contigName(contig)) +
                                       "' lie in two places: the file must be sorted");
        contig_ = contig;
        const std::int64_t length = reader_.contigLength(contig);
        TGenomeWindow stretch{1, length > 0 ? length : diversity::UNKNOWN_END};
        if (region) {
            stretch.start = region->start;
            if (region->end > 0)
                stretch.end = std::min(stretch.end, region->end);
        }
        const std::vector<TGenomeWindow>* callable = nullptr;
        if (options_.unlisted == TUnlistedPositions::InvariantWhereCallable) {
            const auto found = callable_.find(reader_.contigName(contig));
            callable = found == callable_.end() ? &none_ : &found->second;
        }
        stretch_.emplace(options_, layoutOf(reader_.contigName(contig)), populations_, samples_,
                         stretch, reader_.contigName(contig), callable, row_,
                         summary_.ploidyChanges);
        stretchEnd_ = stretch.end;
    }

    // Whether --sites, when given, calls the site's position.
    bool isCallable(const readers::TVcfSite& site) const {
        if (options_.unlisted != TUnlistedPositions::InvariantWhereCallable)
            return true;
        const auto found = callable_.find(reader_.contigName(site.contig));
        return found != callable_.end() && contains(found->second, site.position);
    }

    diversity::TWindowLayout layoutOf(const std::string& contig) const {
        if (!options_.windowsListed)
            return options_.layout;
        const auto found = options_.windows.find(contig);
        return diversity::TWindowLayout::listed(
            found == options_.windows.end() ? std::vector<TGenomeWindow>() : found->second);
    }

    void finishContig() {
        if (!stretch_)
            return;
        stretch_->finish(stretchEnd_ == diversity::UNKNOWN_END ? lastPosition_ : stretchEnd_);
        stretch_.reset();
    }

    TSiteSource& reader_;
    const std::size_t samples_;
    const TVcfMeasureOptions& options_;
    const TPopulations& populations_;
    const TCallable& callable_;
    TVcfSummary& summary_;
    std::function<void(const TVcfWindowRow&)> row_;
    std::optional<TStretch> stretch_;
    int contig_ = -1;
    std::int64_t stretchEnd_ = 0;
    std::int64_t lastPosition_ = 0;
    std::set<int> seen_;
    const std::vector<TGenomeWindow> none_;
};

// What one part of the file (a region, or a whole contig) gave, for the rows to be handed out
// in the order of the parts.
struct TPartResult {
    std::vector<std::pair<TVcfWindowRow, bool>> rows;
    TVcfSummary summary;
    std::int64_t records = 0;
    bool invariantSeen = false;
    std::exception_ptr error;
    bool done = false;
};

// Measures the parts of an indexed file on several threads, each worker with its own reader,
// and hands their rows to the gate in the order of the parts, as one reader reading them one
// after the other would: the same rows, counts and first error. A part's rows wait until the
// parts before it are handed out; workers run at most a few parts ahead, so that memory holds
// the windows of one stretch per worker and the rows of the parts waiting their turn.
class TParallelParts {
public:
    TParallelParts(const std::string& path, const TVcfMeasureOptions& options,
                   const TPopulations& populations, const TCallable& callable,
                   std::vector<std::string> parts, bool wholeContigs, unsigned workers)
        : path_(path), options_(options), populations_(populations), callable_(callable),
          parts_(std::move(parts)), wholeContigs_(wholeContigs), results_(parts_.size()),
          ahead_(2 * workers) {
        readers::TVcfReadOptions reading = options.reading;
        // The threads left over decompress, shared among the workers.
        const unsigned spare = (options.threads - std::min(options.threads, workers)) / workers;
        reading.decompressionThreads =
            std::min(reading.decompressionThreads, static_cast<int>(spare));
        for (unsigned w = 0; w < workers; ++w)
            workers_.emplace_back([this, reading] { work(reading); });
    }

    ~TParallelParts() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    TParallelParts(const TParallelParts&) = delete;
    TParallelParts& operator=(const TParallelParts&) = delete;

    // Hands the rows of every part to `gate` in order, and adds their counts to `summary`;
    // rethrows the first part's error as one reader would have met it. Returns whether an
    // invariant record was seen.
    bool handOut(TRowGate& gate, TVcfSummary& summary) {
        bool invariantSeen = false;
        std::int64_t recordsBefore = 0;
        for (std::size_t part = 0; part < parts_.size(); ++part) {
            TPartResult result = awaitPart(part);
            for (const auto& [row, seen] : result.rows)
                gate.add(row, invariantSeen || seen);
            if (result.error)
                rethrow(result.error, recordsBefore);
            summary.skipped.indels += result.summary.skipped.indels;
            summary.skipped.symbolic += result.summary.skipped.symbolic;
            summary.skipped.filtered += result.summary.skipped.filtered;
            summary.skipped.withoutGenotypes += result.summary.skipped.withoutGenotypes;
            summary.notCallable += result.summary.notCallable;
            invariantSeen = invariantSeen || result.invariantSeen;
            recordsBefore += result.records;
        }
        return invariantSeen;
    }

private:
    TPartResult awaitPart(std::size_t part) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return results_[part].done; });
        TPartResult result = std::move(results_[part]);
        handedOut_ = part + 1;
        lock.unlock();
        changed_.notify_all();
        return result;
    }

    // A record htslib refused is numbered as a reader of the parts before it would number it.
    static void rethrow(const std::exception_ptr& error, std::int64_t recordsBefore) {
        try {
            std::rethrow_exception(error);
        } catch (const readers::TVcfRecordError& refused) {
            throw readers::TVcfRecordError(recordsBefore + refused.record());
        }
    }

    void work(const readers::TVcfReadOptions& reading) {
        std::unique_ptr<readers::TVcfReader> reader;
        for (;;) {
            std::size_t part = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopped_ || next_ >= parts_.size() || next_ < handedOut_ + ahead_;
                });
                if (stopped_ || next_ >= parts_.size())
                    return;
                part = next_++;
            }
            TPartResult result;
            try {
                if (!reader)
                    reader = std::make_unique<readers::TVcfReader>(path_, reading);
                measurePart(*reader, parts_[part], result);
            } catch (...) {
                result.error = std::current_exception();
                reader.reset(); // a reader that failed is not read again
            }
            {
                const std::lock_guard lock(mutex_);
                result.done = true;
                results_[part] = std::move(result);
            }
            changed_.notify_all();
        }
    }

    void measurePart(readers::TVcfReader& reader, const std::string& part, TPartResult& result) {
        reader.restartCounts();
        // A part after a failed one is not needed: its pass ends at its next row.
        struct TStopped {};
        const TRowSink sink = [this, &result](const TVcfWindowRow& row, bool seen) {
            if (stopped_.load(std::memory_order_relaxed))
                throw TStopped();
            result.rows.emplace_back(row, seen);
        };
        TDirectSource source(reader);
        TVcfPass pass(source, reader.samples().size(), options_, populations_, callable_, sink,
                      result.summary);
        try {
            pass.run(wholeContigs_ ? reader.seekContig(part) : reader.seek(part));
        } catch (...) {
            result.records = reader.recordsRead();
            throw;
        }
        result.summary.skipped = reader.skipped();
        result.records = reader.recordsRead();
        result.invariantSeen = reader.invariantRecordSeen();
    }

    const std::string& path_;
    const TVcfMeasureOptions& options_;
    const TPopulations& populations_;
    const TCallable& callable_;
    const std::vector<std::string> parts_;
    const bool wholeContigs_;
    std::vector<TPartResult> results_;
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::size_t handedOut_ = 0;
    std::atomic<bool> stopped_ = false;
    std::vector<std::thread> workers_;
};

// The parts to measure at once: the regions asked for, or the contigs of the file's index;
// nothing when one reader reads the file (one thread, no index, a single part).
std::optional<std::pair<std::vector<std::string>, bool>>
partsOfFile(readers::TVcfReader& reader, const TVcfMeasureOptions& options) {
    // A part of a file measured in parts is one stretch of the parts another engine shares out.
    if (options.threads <= 1 || options.part)
        return std::nullopt;
    if (!options.regions.empty())
        return options.regions.size() > 1 ? std::optional(std::pair(options.regions, false))
                                          : std::nullopt;
    if (!reader.hasIndex())
        return std::nullopt;
    std::vector<std::string> contigs;
    for (readers::TVcfContig& contig : reader.indexedContigs()) {
        // Only a reading of the whole file adds a contig the header lacks, as htslib does.
        if (contig.id < 0)
            return std::nullopt;
        contigs.push_back(std::move(contig.name));
    }
    if (contigs.size() <= 1)
        return std::nullopt;
    return std::pair(std::move(contigs), true);
}

} // namespace

TVcfSummary measureVcfWindows(const std::string& path, const TVcfMeasureOptions& options,
                              const std::function<void(const TVcfListing&)>& begin,
                              const std::function<void(const TVcfWindowRow&)>& row) {
    readers::TVcfReader reader(path, options.reading);
    TVcfSummary summary;
    const TPopulations populations = populationsOf(reader.samples(), options, summary);
    TRowGate gate(options.unlisted, populations.names.size() > 1, !options.part, begin, row);
    TCallable callable;
    for (const auto& [contig, intervals] : options.callable)
        callable[contig] = readers::mergedIntervals(intervals);
    if (auto parts = partsOfFile(reader, options)) {
        const unsigned workers =
            static_cast<unsigned>(std::min<std::size_t>(options.threads, parts->first.size()));
        TParallelParts parallel(path, options, populations, callable, std::move(parts->first),
                                parts->second, workers);
        summary.allSites = parallel.handOut(gate, summary);
        gate.finish(summary.allSites);
        return summary;
    }
    const TRowSink sink = [&gate](const TVcfWindowRow& row, bool seen) { gate.add(row, seen); };
    // Beside the thread that reads sites ahead and the one that measures them: one reads the
    // lines of VCF text, the others parse them (more than three wait for the measuring one).
    if (options.threads > 3 && reader.readsText())
        reader.readAhead(std::min(options.threads - 3, 3u));
    std::optional<readers::TVcfReader> ahead;
    if (options.part && options.part->lookAheadTo > 0 && !options.regions.empty())
        ahead.emplace(path, options.reading);
    const auto pass = [&](const std::optional<readers::TVcfRegion>& region) {
        std::unique_ptr<TSiteSource> source;
        if (options.threads > 1)
            source = std::make_unique<TReadAhead>(reader);
        else
            source = std::make_unique<TDirectSource>(reader);
        TVcfPass(*source, reader.samples().size(), options, populations, callable, sink, summary)
            .run(region, ahead ? &*ahead : nullptr);
    };
    if (options.regions.empty())
        pass(std::nullopt);
    for (const std::string& region : options.regions)
        pass(reader.seek(region));
    summary.skipped = reader.skipped();
    summary.allSites = reader.invariantRecordSeen();
    gate.finish(reader.invariantRecordSeen());
    return summary;
}

readers::TInputError variantOnlyError() {
    return readers::TInputError(
        "the file lists variant sites only, so the positions between them are unknown: give "
        "--sites BED with the callable positions, or --assume-invariant to count every position "
        "not listed as invariant and called");
}

std::string skippedLine(const TVcfSummary& summary) {
    std::string line;
    const auto add = [&](std::int64_t count, const char* what) {
        if (count > 0)
            line += (line.empty() ? "skipped " : ", ") + std::to_string(count) + " " + what;
    };
    add(summary.skipped.indels, "indel records");
    add(summary.skipped.symbolic, "records with symbolic, breakend or '*' alleles");
    add(summary.skipped.filtered, "records whose FILTER is neither PASS nor '.' (--all-filters "
                                  "keeps them)");
    add(summary.skipped.withoutGenotypes, "records without genotypes (GT)");
    add(summary.notCallable, "records outside the callable positions of --sites");
    add(static_cast<std::int64_t>(summary.samplesLeftOut),
        "samples that --populations does not list (left out)");
    return line;
}

} // namespace measure
