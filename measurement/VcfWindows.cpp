#include "VcfWindows.h"

#include "diversity/ordered_pipeline.h"
#include "measurement/Comparison.h"
#include "readers/PopulationReader.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <span>

namespace measure {

namespace {

using diversity::TBetweenSums;
using diversity::TDiversitySums;
using diversity::TWindow;

// The sums of one window: of each population, and between the two of each pair.
struct TWindowSums {
    std::vector<TDiversitySums> populations;
    std::vector<TBetweenSums> pairs;
    std::vector<diversity::TWeirCockerhamSums> weirCockerham;
    // The position of the window's first listed site, 0 before it: the window's haplotype
    // columns start there.
    std::int64_t firstSite = 0;
};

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
bool contains(const std::vector<TWindow>& intervals, std::int64_t position) {
    const auto after = std::upper_bound(
        intervals.begin(), intervals.end(), position,
        [](std::int64_t p, const TWindow& interval) { return p < interval.start; });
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
    [[nodiscard]] diversity::THaplotypeStatistics statisticsOf(const TWindow& window) const {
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

// The copies of each allele and the missing copies in each population at a site, counted in the
// one loop over the site's genotypes. A sample's ploidy is the most copies of its genotypes on
// the contig so far, a lone '.' aside, which tells none: it misses that many copies, or two
// before the sample's first genotype, so that a diploid sample's '.' misses two copies, as './.'
// does, and GATK's '.' before a sample's first call is no haploid genotype.
class TAlleleTally {
public:
    TAlleleTally(const TPopulations& populations, std::vector<int> ploidy)
        : populations_(populations), ploidy_(std::move(ploidy)) {}

    // Counts the site, handing each genotype of a sample in a population, but a lone '.', to
    // genotype(p, sample, copies, present, missing) once the sample's ploidy takes it in.
    // Returns whether a sample's ploidy grew.
    template <class Genotype> bool count(const readers::TVcfSite& site, Genotype&& genotype) {
        const std::size_t populations = populations_.names.size();
        // Kept from site to site: no allocation per site once the widest site has been seen.
        counts_.resize(populations);
        for (std::vector<std::uint32_t>& counts : counts_)
            counts.assign(static_cast<std::size_t>(site.alleles), 0);
        missing_.assign(populations, 0);
        bool grew = false;
        // Counted in registers over each run of samples of one population, the two commonest
        // alleles apart: an increment in memory for every copy would wait on the one before.
        int p = -1;
        std::uint32_t zeros = 0;
        std::uint32_t ones = 0;
        std::uint32_t missingCopies = 0;
        const auto addRun = [&] {
            if (p >= 0) {
                counts_[p][0] += zeros;
                if (ones > 0)
                    counts_[p][1] += ones;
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
                    ++counts_[p][static_cast<std::size_t>(allele)];
            }
            // A lone '.' tells nothing of the ploidy; './.' tells two copies, called or not.
            const bool lone = present == 1 && missing == 1;
            if (!lone) {
                grew = grew || present > ploidy_[sample];
                ploidy_[sample] = std::max(ploidy_[sample], present);
            }
            missingCopies += static_cast<std::uint32_t>(lone ? ploidyOf(sample) : missing);
            if (p >= 0 && !lone)
                genotype(static_cast<std::size_t>(p), sample, copies, present, missing);
        }
        addRun();
        return grew;
    }

    // The ploidies as a site read after the stretch's last one raises them.
    void raisePloidy(const readers::TVcfSite& site) {
        for (std::size_t sample = 0; sample < ploidy_.size(); ++sample) {
            const std::int32_t* copies = site.copies.data() + sample * site.width;
            int present = 0;
            bool called = false;
            for (; present < site.width && copies[present] != readers::NO_COPY; ++present)
                called = called || copies[present] != readers::MISSING_ALLELE;
            if (called || present > 1)
                ploidy_[sample] = std::max(ploidy_[sample], present);
        }
    }

    // Of the latest site: each population's called copies of each allele, and its missing ones.
    [[nodiscard]] const std::vector<std::vector<std::uint32_t>>& counts() const { return counts_; }
    [[nodiscard]] const std::vector<std::uint32_t>& missing() const { return missing_; }
    [[nodiscard]] const std::vector<int>& ploidy() const { return ploidy_; }

    // The called and the missing copies of each population at a position the file does not
    // list that counts as invariant: every sample called with its ploidy, but a sample that has
    // given nothing but a lone '.' on the contig so far, which misses the two copies of one (a
    // female's chromosome Y, written '.', holds no called copy).
    struct TUnlistedCopies {
        std::vector<std::uint32_t> called;
        std::vector<std::uint32_t> missing;
    };
    [[nodiscard]] TUnlistedCopies unlistedCopies() const {
        TUnlistedCopies copies{std::vector<std::uint32_t>(populations_.names.size(), 0),
                               std::vector<std::uint32_t>(populations_.names.size(), 0)};
        for (std::size_t sample = 0; sample < ploidy_.size(); ++sample)
            if (const int p = populations_.ofSample[sample]; p >= 0)
                (ploidy_[sample] > 0 ? copies.called : copies.missing)[p] +=
                    static_cast<std::uint32_t>(ploidyOf(sample));
        return copies;
    }

private:
    // Diploid until the sample's first call.
    [[nodiscard]] int ploidyOf(std::size_t sample) const {
        return ploidy_[sample] > 0 ? ploidy_[sample] : 2;
    }

    const TPopulations& populations_;
    std::vector<int> ploidy_;
    std::vector<std::vector<std::uint32_t>> counts_;
    std::vector<std::uint32_t> missing_;
};

// The haplotype columns of every population: each site's column, filled genotype by genotype,
// kept where every copy of the population is called (the complete sites of siteSums), and read
// as strings for each window as it is handed out.
class TPopulationHaplotypes {
public:
    TPopulationHaplotypes(std::size_t populations, std::size_t samples)
        : columns_(populations), copiesOfSample_(samples, 0) {}

    // The column of each population at a new site, empty.
    void startSite() {
        const std::size_t populations = columns_.size();
        columnAlleles_.resize(populations);
        for (std::vector<std::uint16_t>& alleles : columnAlleles_)
            alleles.clear();
        columnPhased_.assign(populations, 1);
        layoutVersion_.resize(populations, 0);
    }

    // Whether population p's column may still give strings: once a sample is unphased it gives
    // none, whatever the others hold.
    [[nodiscard]] bool open(std::size_t p) const { return columnPhased_[p] != 0; }

    // A genotype other than a lone '.' (which leaves the column incomplete anyway).
    void add(std::size_t p, std::size_t sample, const std::int32_t* copies, int present,
             bool phased) {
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

    // Keeps the site's column of each population where the tally calls every copy of it, for
    // the strings of the windows that hold the site.
    void keepSite(std::int64_t position, const TAlleleTally& tally) {
        for (std::size_t p = 0; p < columns_.size(); ++p) {
            columns_[p].dropBefore(oldestColumnNeeded(position));
            std::uint32_t called = 0;
            for (const std::uint32_t count : tally.counts()[p])
                called += count;
            if (tally.missing()[p] != 0 || called == 0)
                continue;
            // The copies read before an unphased sample was met are not kept either.
            const bool phased = columnPhased_[p] != 0;
            columns_[p].add(position, phased, layoutVersion_[p],
                            phased ? std::span<const std::uint16_t>(columnAlleles_[p])
                                   : std::span<const std::uint16_t>());
        }
    }

    // A window's first listed site, which its columns start at; and the window handed out.
    void windowOpens(std::int64_t firstSite) { windowFirstSites_.insert(firstSite); }
    void windowCloses(std::int64_t firstSite) {
        windowFirstSites_.erase(windowFirstSites_.find(firstSite));
    }

    [[nodiscard]] diversity::THaplotypeStatistics statisticsOf(std::size_t p,
                                                               const TWindow& window) const {
        return columns_[p].statisticsOf(window);
    }

    void clear() {
        for (THaplotypeColumns& columns : columns_)
            columns.clear();
    }

private:
    // The first site of the oldest window still open, or `position` when none is open: the
    // columns before it are in no window that is still to be handed out.
    std::int64_t oldestColumnNeeded(std::int64_t position) const {
        return windowFirstSites_.empty() ? position : *windowFirstSites_.begin();
    }

    std::vector<THaplotypeColumns> columns_;
    // The site's column of each population, as it is read.
    std::vector<std::vector<std::uint16_t>> columnAlleles_;
    std::vector<std::uint8_t> columnPhased_;
    // The copies of each sample's latest genotype, and a number for each population that
    // changes with those of its samples.
    std::vector<int> copiesOfSample_;
    std::vector<std::uint64_t> layoutVersion_;
    // The first sites of the open windows that have one.
    std::multiset<std::int64_t> windowFirstSites_;
};

// The positions of a stretch that the file does not list and that count as invariant (every
// one, or those --sites calls), in runs between the listed sites.
class TUnlistedRuns {
public:
    TUnlistedRuns(TUnlistedPositions unlisted, const std::vector<TWindow>* callable,
                  std::int64_t start)
        : unlisted_(unlisted), callable_(callable), cursor_(start - 1) {}

    // The latest position listed or counted.
    [[nodiscard]] std::int64_t cursor() const { return cursor_; }

    // Whether positions after the cursor up to `last` count.
    [[nodiscard]] bool reach(std::int64_t last) const {
        return unlisted_ != TUnlistedPositions::NotCalled && last > cursor_;
    }

    // Hands addRun(first, to) each run of the positions after the cursor up to `last` that
    // count (see reach()), and moves the cursor to `last`.
    template <class AddRun> void countUpTo(std::int64_t last, AddRun&& addRun) {
        if (callable_ == nullptr) {
            addRun(cursor_ + 1, last);
        } else {
            for (const TWindow& interval : *callable_) {
                const std::int64_t first = std::max(interval.start, cursor_ + 1);
                const std::int64_t to = std::min(interval.end, last);
                if (first <= to)
                    addRun(first, to);
            }
        }
        cursor_ = last;
    }

    // A site listed at `position`, at or after the previous one.
    void listed(std::int64_t position) { cursor_ = std::max(cursor_, position); }

private:
    TUnlistedPositions unlisted_;
    const std::vector<TWindow>* callable_;
    std::int64_t cursor_;
};

// One stretch of a contig (a region, or the whole contig) measured window by window: each site
// of the file, and the positions it does not list that count as invariant.
class TStretch {
public:
    TStretch(const TVcfMeasureOptions& options, const diversity::TWindowLayout& layout,
             const TPopulations& populations, std::size_t samples, TWindow stretch,
             const std::string& contig, const std::vector<TWindow>* callable,
             const std::function<void(const TRow&)>& row,
             std::vector<TVcfPloidyChange>& ploidyChanges)
        : options_(options), populations_(populations),
          pairs_(pairsInOrder(populations.names.size())), contig_(contig),
          ploidyChanges_(ploidyChanges),
          tally_(populations, options.part && options.part->enteringPloidy.size() == samples
                                  ? options.part->enteringPloidy
                                  : std::vector<int>(samples, 0)),
          haplotypes_(populations.names.size(), samples),
          unlisted_(options.unlisted, callable, stretch.start),
          reducer_(layout, stretch,
                   TWindowSums{std::vector<TDiversitySums>(populations.names.size()),
                               std::vector<TBetweenSums>(pairs_.size()),
                               std::vector<diversity::TWeirCockerhamSums>(pairs_.size())},
                   [this, contig, &row](const TWindow& window, TWindowSums& sums) {
                       emitRows(contig, window, sums, row);
                   }) {}

    [[nodiscard]] std::int64_t cursor() const { return unlisted_.cursor(); }

    // Adds a site at or after the previous one.
    void add(const readers::TVcfSite& site) {
        countGenotypes(site);
        addUnlisted(site.position - 1);
        haplotypes_.keepSite(site.position, tally_);
        weirCockerhamOfPairs();
        sumsOfSite();
        // Every window open at the site adds the same sums, taken once above.
        const auto addSite = [this, &site](TWindowSums& sums, std::int64_t) {
            for (std::size_t p = 0; p < sums.populations.size(); ++p)
                sums.populations[p] += siteSums_[p];
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                sums.pairs[i] += betweenSums_[i];
                sums.weirCockerham[i] += weirCockerham_[i];
            }
            if (sums.firstSite == 0) {
                sums.firstSite = site.position;
                haplotypes_.windowOpens(site.position);
            }
        };
        reducer_.add(site.position, site.position, addSite);
        unlisted_.listed(site.position);
    }

    // What the latest site adds to the sums of each population and of each pair.
    void sumsOfSite() {
        const auto& counts = tally_.counts();
        const auto& missing = tally_.missing();
        siteSums_.resize(counts.size());
        for (std::size_t p = 0; p < counts.size(); ++p)
            siteSums_[p] = diversity::siteSums(counts[p], missing[p]);
        betweenSums_.resize(pairs_.size());
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const auto [a, b] = pairs_[i];
            betweenSums_[i] =
                diversity::betweenSiteSums(counts[a], missing[a], counts[b], missing[b]);
        }
    }

    // The ploidies as a site read after the stretch's last one raises them.
    void raisePloidy(const readers::TVcfSite& site) { tally_.raisePloidy(site); }

    // The stretch ends at `end`: the unlisted positions up to it are added, and the windows
    // left are handed out.
    void finish(std::int64_t end) {
        addUnlisted(end);
        reducer_.finish(end);
        haplotypes_.clear();
    }

private:
    // Counts the site's alleles, and passes its genotypes on to its haplotype columns and to
    // the diploid counts of the pairs, in the one loop over them.
    void countGenotypes(const readers::TVcfSite& site) {
        haplotypes_.startSite();
        const bool countDiploids = !pairs_.empty();
        if (countDiploids)
            diploids_.start(populations_.names.size(), site.alleles);
        const bool grew =
            tally_.count(site, [&](std::size_t p, std::size_t sample, const std::int32_t* copies,
                                   int present, int missing) {
                if (haplotypes_.open(p))
                    haplotypes_.add(p, sample, copies, present, site.phased[sample] != 0);
                if (countDiploids)
                    diploids_.add(p, copies, present, missing);
            });
        if (options_.part && (grew || !ploidySeen_))
            ploidyChanges_.push_back({contig_, site.position, tally_.ploidy()});
        ploidySeen_ = true;
    }

    // What the site adds to Weir and Cockerham's sums of each pair.
    void weirCockerhamOfPairs() {
        if (pairs_.empty())
            return;
        diploids_.finish(tally_.counts());
        weirCockerham_.resize(pairs_.size());
        for (std::size_t i = 0; i < pairs_.size(); ++i)
            weirCockerham_[i] = diploids_.pairSite(pairs_[i].first, pairs_[i].second);
    }

    // The sums of a position that counts as invariant: its called copies hold one allele.
    TWindowSums invariantSite() const {
        const TAlleleTally::TUnlistedCopies copies = tally_.unlistedCopies();
        TWindowSums sums;
        for (std::size_t p = 0; p < copies.called.size(); ++p)
            sums.populations.push_back(diversity::siteSums(
                std::vector<std::uint32_t>{copies.called[p]}, copies.missing[p]));
        for (const auto& [a, b] : pairs_)
            sums.pairs.push_back(diversity::betweenSiteSums(
                std::vector<std::uint32_t>{copies.called[a]}, copies.missing[a],
                std::vector<std::uint32_t>{copies.called[b]}, copies.missing[b]));
        return sums;
    }

    void emitRows(const std::string& contig, const TWindow& window, const TWindowSums& sums,
                  const std::function<void(const TRow&)>& row) {
        // The window's strings are read one population at a time, and then let go.
        for (std::size_t p = 0; p < sums.populations.size(); ++p)
            row(vcfPopulationRow(contig, window, populations_.names[p], sums.populations[p],
                                 haplotypes_.statisticsOf(p, window)));
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const auto [a, b] = pairs_[i];
            row(vcfPairRow(contig, window, populations_.names[a], populations_.names[b],
                           sums.populations[a], sums.populations[b], sums.pairs[i],
                           sums.weirCockerham[i]));
        }
        if (sums.firstSite != 0)
            haplotypes_.windowCloses(sums.firstSite);
    }

    // Adds the positions after the cursor up to `last` that the file does not list and that
    // count as invariant.
    void addUnlisted(std::int64_t last) {
        if (!unlisted_.reach(last))
            return;
        const TWindowSums site = invariantSite();
        unlisted_.countUpTo(last, [&](std::int64_t first, std::int64_t to) {
            reducer_.add(first, to, [&](TWindowSums& sums, std::int64_t positions) {
                for (std::size_t p = 0; p < sums.populations.size(); ++p)
                    sums.populations[p] += diversity::repeated(site.populations[p], positions);
                for (std::size_t i = 0; i < sums.pairs.size(); ++i)
                    sums.pairs[i] += repeated(site.pairs[i], positions);
            });
        });
    }

    const TVcfMeasureOptions& options_;
    const TPopulations& populations_;
    std::vector<std::pair<std::size_t, std::size_t>> pairs_;
    std::string contig_;
    std::vector<TVcfPloidyChange>& ploidyChanges_;
    bool ploidySeen_ = false;
    TAlleleTally tally_;
    TPopulationHaplotypes haplotypes_;
    diversity::TDiploidSiteCounter diploids_;
    // What the latest site adds to each pair.
    std::vector<diversity::TWeirCockerhamSums> weirCockerham_;
    // The latest site's sums of each population and of each pair, added to every open window.
    std::vector<diversity::TDiversitySums> siteSums_;
    std::vector<diversity::TBetweenSums> betweenSums_;
    TUnlistedRuns unlisted_;
    diversity::TWindowReducer<TWindowSums> reducer_;
};

// Holds the rows back until the file is known to list all sites or not, which the end of its
// first stretch tells (or --all-sites at once), and refuses a file of variant sites only when
// the positions it does not list are not called. A part of a file measured in parts hands its
// rows out at once and only judges its first stretch, for the caller to decide over the parts.
class TRowGate {
public:
    TRowGate(const TVcfMeasureOptions& options, bool pairs,
             const std::function<void(const TVcfListing&)>& begin,
             const std::function<void(const TRow&)>& row)
        : unlisted_(options.unlisted), names_(options.names), declared_(options.allSites),
          part_(options.part.has_value()), pairs_(pairs), begin_(begin), row_(row) {
        if (declared_ || part_)
            open(declared_);
    }

    void add(const TRow& row) {
        if (opened_)
            row_(row);
        else
            held_.push_back(row);
    }

    // A stretch ended, whose records cover `cover`.
    void stretchEnded(const TStretchCover& cover) {
        if (judged_)
            return;
        judged_ = true;
        allSites_ = declared_ || listsAllSites(cover);
        refuseIfVariantOnly(cover);
        open(allSites_);
    }

    // The run ended; returns whether the file lists all sites.
    bool finish() {
        if (!judged_) {
            allSites_ = declared_;
            refuseIfVariantOnly(std::nullopt);
        }
        open(allSites_);
        return allSites_;
    }

private:
    void refuseIfVariantOnly(const std::optional<TStretchCover>& cover) const {
        if (!allSites_ && unlisted_ == TUnlistedPositions::NotCalled && !part_)
            throw variantOnlyError(cover, names_);
    }

    void open(bool allSites) {
        if (opened_)
            return;
        opened_ = true;
        begin_({allSites, unlisted_, pairs_});
        for (const TRow& row : held_)
            row_(row);
        held_.clear();
    }

    TUnlistedPositions unlisted_;
    TOptionNames names_;
    bool declared_;
    bool part_;
    bool pairs_;
    const std::function<void(const TVcfListing&)>& begin_;
    const std::function<void(const TRow&)>& row_;
    std::vector<TRow> held_;
    bool opened_ = false;
    bool judged_ = false;
    bool allSites_ = false;
};

// The callable positions of each contig, merged, for --sites.
using TCallable = std::map<std::string, std::vector<TWindow>>;

// Where the rows of a pass go, and the cover of each stretch after its rows.
struct TRowSink {
    std::function<void(const TRow&)> row;
    std::function<void(const TStretchCover&)> stretchEnded;
};

// The sites a pass reads: straight from a reader, or read ahead on a thread of their own.
class TSiteSource {
public:
    virtual ~TSiteSource() = default;
    // As TVcfReader::next().
    virtual bool next(readers::TVcfSite& site) = 0;
    // The records, and the invariant records among them, read up to the latest site.
    [[nodiscard]] virtual std::int64_t recordsRead() const = 0;
    [[nodiscard]] virtual std::int64_t invariantRecords() const = 0;
    // Of a contig of a site next() has handed out.
    [[nodiscard]] virtual std::string contigName(int contig) const = 0;
    [[nodiscard]] virtual std::int64_t contigLength(int contig) const = 0;
};

class TDirectSource : public TSiteSource {
public:
    explicit TDirectSource(readers::TVcfReader& reader) : reader_(reader) {}
    bool next(readers::TVcfSite& site) override { return reader_.next(site); }
    std::int64_t recordsRead() const override { return reader_.recordsRead(); }
    std::int64_t invariantRecords() const override { return reader_.invariantRecords(); }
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
          batches_(BATCHES_AHEAD, 0, [this](TBatch& batch) { return fill(batch); }) {}

    bool next(readers::TVcfSite& site) override {
        while (current_ == nullptr || at_ == current_->sites.size()) {
            if (current_ != nullptr) {
                if (const std::exception_ptr failure = batches_.failure())
                    std::rethrow_exception(failure);
                counts_ = current_->countsAtEnd;
            }
            current_ = batches_.take();
            at_ = 0;
            if (current_ == nullptr)
                return false;
            for (const auto& [contig, named] : current_->contigs)
                contigs_[contig] = named;
        }
        const TSiteHead& head = current_->sites[at_++];
        site.contig = head.contig;
        site.position = head.position;
        site.alleles = head.alleles;
        site.width = head.width;
        site.copies = std::span<const std::int32_t>(current_->copies)
                          .subspan(head.copies, samples_ * static_cast<std::size_t>(head.width));
        site.phased =
            std::span<const std::uint8_t>(current_->phased).subspan(head.phased, samples_);
        counts_ = head.counts;
        return true;
    }

    std::int64_t recordsRead() const override { return counts_.records; }
    std::int64_t invariantRecords() const override { return counts_.invariant; }
    std::string contigName(int contig) const override { return contigs_.at(contig).first; }
    std::int64_t contigLength(int contig) const override { return contigs_.at(contig).second; }

private:
    // The reader's counts of records, as a site leaves it.
    struct TRecordCounts {
        std::int64_t records = 0;
        std::int64_t invariant = 0;
    };

    struct TSiteHead {
        int contig;
        std::int64_t position;
        int alleles;
        int width;
        std::size_t copies;
        std::size_t phased;
        TRecordCounts counts;
    };

    struct TBatch {
        std::vector<TSiteHead> sites;
        std::vector<std::int32_t> copies;
        std::vector<std::uint8_t> phased;
        // The name and length of each contig that first appears in the batch: the reader's
        // header is read on the reading thread only, as htslib may add contigs to it.
        std::vector<std::pair<int, std::pair<std::string, std::int64_t>>> contigs;
        TRecordCounts countsAtEnd;
    };

    // Read and not yet measured, the batch being read among them.
    static constexpr std::size_t BATCHES_AHEAD = 4;

    // Fills the batch with the next sites; false at the end of the reader's sites.
    bool fill(TBatch& batch) {
        batch.sites.clear();
        batch.copies.clear();
        batch.phased.clear();
        batch.contigs.clear();
        // Room for a batch of diploid sites from the start, not grown copy by copy.
        batch.sites.reserve(sitesPerBatch_);
        batch.copies.reserve(sitesPerBatch_ * samples_ * 2);
        batch.phased.reserve(sitesPerBatch_ * samples_);
        readers::TVcfSite site;
        bool more = true;
        while (batch.sites.size() < sitesPerBatch_ && (more = reader_.next(site))) {
            if (known_.insert(site.contig).second)
                batch.contigs.emplace_back(
                    site.contig,
                    std::pair(reader_.contigName(site.contig), reader_.contigLength(site.contig)));
            batch.sites.push_back({site.contig, site.position, site.alleles, site.width,
                                   batch.copies.size(), batch.phased.size(), countsOfReader()});
            batch.copies.insert(batch.copies.end(), site.copies.begin(), site.copies.end());
            batch.phased.insert(batch.phased.end(), site.phased.begin(), site.phased.end());
        }
        batch.countsAtEnd = countsOfReader();
        return more;
    }

    TRecordCounts countsOfReader() const {
        return {reader_.recordsRead(), reader_.invariantRecords()};
    }

    readers::TVcfReader& reader_;
    const std::size_t samples_;
    const std::size_t sitesPerBatch_;
    // Of the reading thread.
    std::set<int> known_;
    const TBatch* current_ = nullptr;
    std::size_t at_ = 0;
    TRecordCounts counts_;
    std::map<int, std::pair<std::string, std::int64_t>> contigs_;
    // Last: its thread stops before the members it reads go.
    diversity::TOrderedPipeline<TBatch> batches_;
};

// Reads the sites of the file or of one region, stretch by stretch (one per contig).
class TVcfPass {
public:
    TVcfPass(TSiteSource& reader, std::size_t samples, const TVcfMeasureOptions& options,
             const TPopulations& populations, const TCallable& callable, const TRowSink& sink,
             TVcfSummary& summary)
        : reader_(reader), samples_(samples), options_(options), populations_(populations),
          callable_(callable), summary_(summary), sink_(sink) {}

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
            if (firstPosition_ == 0)
                firstPosition_ = site.position;
            if (site.position < stretch_->cursor())
                throw readers::TInputError(
                    reader_.contigName(site.contig) + ":" + std::to_string(site.position) +
                    " comes after position " + std::to_string(stretch_->cursor()) +
                    ": the records must be sorted by position");
            stretch_->add(site);
            lastPosition_ = site.position;
            records_ = reader_.recordsRead();
            invariantRecords_ = reader_.invariantRecords();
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
        TWindow stretch{1, length > 0 ? length : diversity::UNKNOWN_END};
        if (region) {
            stretch.start = region->start;
            if (region->end > 0)
                stretch.end = std::min(stretch.end, region->end);
        }
        const std::vector<TWindow>* callable = nullptr;
        if (options_.unlisted == TUnlistedPositions::InvariantWhereCallable) {
            const auto found = callable_.find(reader_.contigName(contig));
            callable = found == callable_.end() ? &none_ : &found->second;
        }
        stretch_.emplace(options_, layoutOf(reader_.contigName(contig)), populations_, samples_,
                         stretch, reader_.contigName(contig), callable, sink_.row,
                         summary_.ploidyChanges);
        stretchEnd_ = stretch.end;
        // The records skipped since the previous site are this stretch's.
        firstPosition_ = 0;
        recordsBefore_ = records_;
        invariantBefore_ = invariantRecords_;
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
            found == options_.windows.end() ? std::vector<TWindow>() : found->second);
    }

    void finishContig() {
        if (!stretch_)
            return;
        stretch_->finish(stretchEnd_ == diversity::UNKNOWN_END ? lastPosition_ : stretchEnd_);
        stretch_.reset();
        sink_.stretchEnded({reader_.contigName(contig_), lastPosition_ - firstPosition_ + 1,
                            records_ - recordsBefore_, invariantRecords_ - invariantBefore_});
    }

    TSiteSource& reader_;
    const std::size_t samples_;
    const TVcfMeasureOptions& options_;
    const TPopulations& populations_;
    const TCallable& callable_;
    TVcfSummary& summary_;
    const TRowSink& sink_;
    std::optional<TStretch> stretch_;
    int contig_ = -1;
    std::int64_t stretchEnd_ = 0;
    std::int64_t firstPosition_ = 0;
    std::int64_t lastPosition_ = 0;
    // Of the reader, at the latest site and before the stretch's first.
    std::int64_t records_ = 0;
    std::int64_t invariantRecords_ = 0;
    std::int64_t recordsBefore_ = 0;
    std::int64_t invariantBefore_ = 0;
    std::set<int> seen_;
    const std::vector<TWindow> none_;
};

// How a run shares its threads out: the readers that measure parts of the file at once, each
// with threads that decompress its BGZF blocks; or one reader, which then reads its sites ahead
// of the measuring thread and parses its VCF text on more threads still.
struct TThreadShare {
    // 1: one reader reads the whole run.
    unsigned readers = 1;
    int decompressing = 0;
    bool readsAhead = false;
    // Parse VCF text ahead, beside the thread that reads its lines; 0: read line by line.
    unsigned parsers = 0;
};

// The share of `threads` (at least one) for a run of `parts` parts that readers may measure at
// once (0 or 1: one reader).
TThreadShare shareOf(unsigned threads, std::size_t parts) {
    TThreadShare share;
    // One thread parses what the others decompress: more than a few of them wait.
    constexpr unsigned mostDecompressing = 4;
    share.decompressing = threads > 1 ? static_cast<int>(std::min(threads, mostDecompressing)) : 0;
    if (parts > 1) {
        share.readers = static_cast<unsigned>(std::min<std::size_t>(threads, parts));
        // The threads left over decompress, shared among the readers.
        share.decompressing = std::min(share.decompressing,
                                       static_cast<int>((threads - share.readers) / share.readers));
        return share;
    }
    share.readsAhead = threads > 1;
    // Beside the thread that reads sites ahead and the one that measures them: one reads the
    // lines of VCF text, the others parse them (more than three wait for the measuring one).
    share.parsers = threads > 3 ? std::min(threads - 3, 3u) : 0;
    return share;
}

// What one part of the file (a region, or a whole contig) gave, for the rows to be handed out
// in the order of the parts.
struct TPartResult {
    std::size_t part = 0;
    std::vector<TRow> rows;
    // Of the part's stretch, when it has one.
    std::optional<TStretchCover> cover;
    TVcfSummary summary;
    std::int64_t records = 0;
};

// Measures the parts of an indexed file on several threads, each with its own reader, and hands
// their rows to the gate in the order of the parts, as one reader reading them one after the
// other would: the same rows, counts and first error. A part's rows wait until the parts before
// it are handed out; the readers run at most a few parts ahead, so that memory holds the
// windows of one stretch per reader and the rows of the parts waiting their turn.
class TParallelParts {
public:
    TParallelParts(const std::string& path, const TVcfMeasureOptions& options,
                   const TPopulations& populations, const TCallable& callable,
                   std::vector<std::string> parts, bool wholeContigs, const TThreadShare& share)
        : path_(path), options_(options), populations_(populations), callable_(callable),
          parts_(std::move(parts)), wholeContigs_(wholeContigs),
          reading_(readingOf(options, share)), readers_(share.readers),
          results_(
              2 * share.readers, share.readers,
              [this](TPartResult& result) { return nextPart(result); },
              [this](TPartResult& result, unsigned reader) { measurePart(result, reader); }) {}

    // Hands the rows of every part to `gate` in order, and adds their counts to `summary`;
    // rethrows the first part's error as one reader would have met it.
    void handOut(TRowGate& gate, TVcfSummary& summary) {
        std::int64_t recordsBefore = 0;
        while (const TPartResult* result = results_.take()) {
            for (const TRow& row : result->rows)
                gate.add(row);
            if (const std::exception_ptr failure = results_.failure())
                rethrow(failure, recordsBefore);
            if (result->cover)
                gate.stretchEnded(*result->cover);
            summary.skipped.indels += result->summary.skipped.indels;
            summary.skipped.symbolic += result->summary.skipped.symbolic;
            summary.skipped.filtered += result->summary.skipped.filtered;
            summary.skipped.withoutGenotypes += result->summary.skipped.withoutGenotypes;
            summary.notCallable += result->summary.notCallable;
            recordsBefore += result->records;
        }
    }

private:
    static readers::TVcfReadOptions readingOf(const TVcfMeasureOptions& options,
                                              const TThreadShare& share) {
        readers::TVcfReadOptions reading = options.reading;
        reading.decompressionThreads = share.decompressing;
        return reading;
    }

    // A record htslib refused is numbered as a reader of the parts before it would number it.
    static void rethrow(const std::exception_ptr& error, std::int64_t recordsBefore) {
        try {
            std::rethrow_exception(error);
        } catch (const readers::TVcfRecordError& refused) {
            throw readers::TVcfRecordError(recordsBefore + refused.record());
        }
    }

    // On the pipeline's reading thread: the parts are taken in order.
    bool nextPart(TPartResult& result) {
        result.part = nextPart_++;
        result.rows.clear();
        result.summary = {};
        result.records = 0;
        result.cover.reset();
        return nextPart_ < parts_.size();
    }

    void measurePart(TPartResult& result, unsigned worker) {
        std::unique_ptr<readers::TVcfReader>& reader = readers_[worker];
        try {
            if (!reader)
                reader = std::make_unique<readers::TVcfReader>(path_, reading_);
            measurePart(*reader, parts_[result.part], result);
        } catch (...) {
            reader.reset(); // a reader that failed is not read again
            throw;
        }
    }

    void measurePart(readers::TVcfReader& reader, const std::string& part, TPartResult& result) {
        reader.restartCounts();
        // A part after a failed one is not needed: its pass ends at its next row.
        struct TStopped {};
        const TRowSink sink{[this, &result](const TRow& row) {
                                if (results_.stopping())
                                    throw TStopped();
                                result.rows.push_back(row);
                            },
                            [&result](const TStretchCover& cover) { result.cover = cover; }};
        TDirectSource source(reader);
        TVcfPass pass(source, reader.samples().size(), options_, populations_, callable_, sink,
                      result.summary);
        pass.run(wholeContigs_ ? reader.seekContig(part) : reader.seek(part));
        result.summary.skipped = reader.skipped();
        result.records = reader.recordsRead();
    }

    const std::string& path_;
    const TVcfMeasureOptions& options_;
    const TPopulations& populations_;
    const TCallable& callable_;
    const std::vector<std::string> parts_;
    const bool wholeContigs_;
    const readers::TVcfReadOptions reading_;
    // The reader of each worker, made at its first part.
    std::vector<std::unique_ptr<readers::TVcfReader>> readers_;
    // Of the pipeline's reading thread.
    std::size_t nextPart_ = 0;
    // Last: its threads stop before the members they use go.
    diversity::TOrderedPipeline<TPartResult> results_;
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
                              const std::function<void(const TRow&)>& row) {
    // The reader of the header, and of the whole run unless parts are measured at once.
    readers::TVcfReadOptions reading = options.reading;
    reading.decompressionThreads = shareOf(options.threads, 0).decompressing;
    readers::TVcfReader reader(path, reading);
    TVcfSummary summary;
    const TPopulations populations = populationsOf(reader.samples(), options, summary);
    TRowGate gate(options, populations.names.size() > 1, begin, row);
    TCallable callable;
    for (const auto& [contig, intervals] : options.callable)
        callable[contig] = readers::mergedIntervals(intervals);
    auto parts = partsOfFile(reader, options);
    const TThreadShare share = shareOf(options.threads, parts ? parts->first.size() : 0);
    if (parts) {
        TParallelParts parallel(path, options, populations, callable, std::move(parts->first),
                                parts->second, share);
        parallel.handOut(gate, summary);
        summary.allSites = gate.finish();
        return summary;
    }
    const TRowSink sink{[&gate](const TRow& row) { gate.add(row); },
                        [&gate](const TStretchCover& cover) { gate.stretchEnded(cover); }};
    if (share.parsers > 0 && reader.readsText())
        reader.readAhead(share.parsers);
    std::optional<readers::TVcfReader> ahead;
    if (options.part && options.part->lookAheadTo > 0 && !options.regions.empty())
        ahead.emplace(path, reading);
    const auto pass = [&](const std::optional<readers::TVcfRegion>& region) {
        std::unique_ptr<TSiteSource> source;
        if (share.readsAhead)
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
    summary.allSites = gate.finish();
    return summary;
}

bool listsAllSites(const TStretchCover& cover) {
    return cover.invariantRecords > 0 && 2 * cover.records >= cover.positions;
}

readers::TInputError variantOnlyError(const std::optional<TStretchCover>& cover,
                                      const TOptionNames& names) {
    std::string counts;
    if (cover)
        counts = "contig '" + readers::escapedOnOneLine(cover->contig) + "' has records at " +
                 std::to_string(cover->records) + " of the " + std::to_string(cover->positions) +
                 " positions from its first record to its last, " +
                 std::to_string(cover->invariantRecords) + " of them invariant (ALT '.'), so ";
    return readers::TInputError(
        counts +
        "the file lists variant sites only, and the positions between them are unknown: "
        "give " +
        names.sitesBed + " with the callable positions, " + names.assumeInvariant +
        " to count every position not listed as invariant and called, or " + names.allSites +
        " if the file does list every site it calls");
}

std::string skippedLine(const TVcfSummary& summary, const TOptionNames& names) {
    std::string line;
    const auto add = [&](std::int64_t count, const std::string& what) {
        if (count > 0)
            line += (line.empty() ? "skipped " : ", ") + std::to_string(count) + " " + what;
    };
    add(summary.skipped.indels, "indel records");
    add(summary.skipped.symbolic, "records with symbolic, breakend or '*' alleles");
    add(summary.skipped.filtered, std::string("records whose FILTER is neither PASS nor '.' (") +
                                      names.allFilters + " keeps them)");
    add(summary.skipped.withoutGenotypes, "records without genotypes (GT)");
    add(summary.notCallable,
        std::string("records outside the callable positions of ") + names.sites);
    add(static_cast<std::int64_t>(summary.samplesLeftOut),
        std::string("samples that ") + names.populations + " does not list (left out)");
    return line;
}

} // namespace measure
