/*
 * Compares two populations by reducing each statistic to counts of pairs or of substrings, then
 * dividing. Aligned data first pass oneAlignment; a column counter then tallies agreeing pairs
 * block by block, and divergenceOf turns those sums into pi1, pi2, dxy, da and fstHudson. The
 * nearest-neighbour path instead joins both populations, X first, and reads a distance matrix row
 * by row, so a row's index alone tells its population. Symbol populations are renumbered onto
 * bytes when they have few enough distinct symbols and otherwise take their own path. The two
 * divergence functions run the column statistics first and then add snn and
 * substringDifferentiation to that result.
 */
#include "diversity/divergence.h"

#include "diversity/distance_matrix.h"
#include "diversity/pairwise.h"

#include <algorithm>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace diversity {

namespace {

// What the column statistics need, summed over the columns: the sums within X, within Y and
// between them, as a genome's windows sum them.
struct TPairSums {
    TDiversitySums ofX;
    TDiversitySums ofY;
    TBetweenSums between;
};

// Whether the individuals of both populations form one alignment: at least one of each, all of
// one length.
template <class Individuals> bool oneAlignment(const Individuals& x, const Individuals& y) {
    // The order of the tests matters: front() is reached only once both populations are known to
    // hold an individual.
    return !x.empty() && !y.empty() && detail::allOfOneLength(x) && detail::allOfOneLength(y) &&
           x.front().size() == y.front().size();
}

// Tables of the values counted in each column of a block of columns, one per population: each
// earlier individual of X with the same called value agrees with this one, of X or of Y. One
// pass over the individuals per block, so the work is O((|X| + |Y|) x L) whatever the pairs.
template <class Individuals, class IsMissing> class TColumnCounter {
public:
    // The block size keeps each population's table near 524288 counters: 256 values give 2048
    // columns, 1000 values give 524, and a larger alphabet than the table gives one column at a
    // time. The alphabet divides here, so it must not be 0. The populations are held by reference
    // and must outlive the counter.
    TColumnCounter(const Individuals& x, const Individuals& y, std::size_t alphabet,
                   IsMissing isMissing)
        : x_(x), y_(y), alphabet_(alphabet), isMissing_(isMissing),
          blockColumns_(std::max<std::size_t>(1, (std::size_t{2048} * 256) / alphabet)) {}

    TPairSums count() {
        // Needs a non-empty X and one common length, which the callers check with oneAlignment.
        const std::size_t length = x_.front().size();
        const std::size_t columns = std::min(length, blockColumns_);
        // Zeroed once here, at the size of the largest block; after that each block clears what it
        // used.
        ofX_.assign(columns * alphabet_, 0);
        ofY_.assign(columns * alphabet_, 0);
        calledX_.assign(columns, 0);
        calledY_.assign(columns, 0);
        TPairSums sums;
        for (std::size_t first = 0; first < length; first += blockColumns_)
            countBlock(first, std::min(blockColumns_, length - first), sums);
        return sums;
    }

private:
    // Expects zeroed tables and leaves them zeroed. With X = A, A, G and Y = A, T in one column, X
    // has 1 agreeing pair; between them 3 x 2 = 6 pairs are called and 2 agree, so 4 differ.
    void countBlock(std::size_t first, std::size_t columns, TPairSums& sums) {
        std::int64_t agreeingWithinX = 0;
        std::int64_t agreeingWithinY = 0;
        std::int64_t agreeingBetween = 0;
        for (const auto& individual : x_) {
            for (std::size_t column = 0; column < columns; ++column) {
                const auto value = individual[first + column];
                if (isMissing_(value))
                    continue;
                // The count before the increment is the number of earlier individuals with this
                // value, so three equal values add 0 + 1 + 2 = 3, one for each pair.
                agreeingWithinX += ofX_[column * alphabet_ + value]++;
                ++calledX_[column];
            }
        }
        for (const auto& individual : y_) {
            for (std::size_t column = 0; column < columns; ++column) {
                const auto value = individual[first + column];
                if (isMissing_(value))
                    continue;
                // X's table is complete by now and is only read here, so each individual of Y
                // meets every individual of X exactly once. Counting Y before X would find no
                // agreement.
                agreeingBetween += ofX_[column * alphabet_ + value];
                agreeingWithinY += ofY_[column * alphabet_ + value]++;
                ++calledY_[column];
            }
        }
        std::int64_t calledWithinX = 0;
        std::int64_t calledWithinY = 0;
        std::int64_t calledBetween = 0;
        for (std::size_t column = 0; column < columns; ++column) {
            // Widened to 64 bits before the products below, which could overflow the 32-bit
            // counters.
            const std::int64_t calledX = calledX_[column];
            const std::int64_t calledY = calledY_[column];
            calledWithinX += pairsOf(calledX);
            calledWithinY += pairsOf(calledY);
            calledBetween += calledX * calledY;
        }
        addPairs(sums.ofX, calledWithinX, agreeingWithinX);
        addPairs(sums.ofY, calledWithinY, agreeingWithinY);
        addPairs(sums.between, calledBetween, agreeingBetween);
        clear(first, columns);
    }

    // A block's called pairs, and those of them that differ, into sums within or between.
    template <class Sums>
    static void addPairs(Sums& sums, std::int64_t called, std::int64_t agreeing) {
        sums.comparisons += called;
        sums.differences += called - agreeing;
    }

    // Clearing what the individuals touched costs less than clearing a large alphabet's table.
    void clear(std::size_t first, std::size_t columns) {
        std::fill_n(calledX_.begin(), columns, 0);
        std::fill_n(calledY_.begin(), columns, 0);
        // Filling writes one entry per value of the alphabet in each column, the walk below one
        // per individual: with 256 values and 20 individuals the walk touches at most 20 entries
        // of a column's 256 in each table.
        if (alphabet_ <= x_.size() + y_.size()) {
            std::fill_n(ofX_.begin(), columns * alphabet_, 0);
            std::fill_n(ofY_.begin(), columns * alphabet_, 0);
            return;
        }
        for (const Individuals* population : {&x_, &y_})
            for (const auto& individual : *population)
                for (std::size_t column = 0; column < columns; ++column) {
                    // Must read the same columns as the counting did, hence `first`. A value seen
                    // in one population only is cleared in both tables, which does no harm.
                    const auto value = individual[first + column];
                    if (!isMissing_(value)) {
                        ofX_[column * alphabet_ + value] = 0;
                        ofY_[column * alphabet_ + value] = 0;
                    }
                }
    }

    const Individuals& x_;
    const Individuals& y_;
    // Every value that is not missing must be below this, or it would index into the next column's
    // entries.
    std::size_t alphabet_;
    IsMissing isMissing_;
    std::size_t blockColumns_;
    // Entry column * alphabet_ + value, with the column counted from the start of the block.
    std::vector<std::uint32_t> ofX_;
    std::vector<std::uint32_t> ofY_;
    std::vector<std::uint32_t> calledX_;
    std::vector<std::uint32_t> calledY_;
};

// The share of the called pairs that differ; nothing when no pair is called.
std::optional<double> differingShare(TPairCount called, TPairCount agreeing) {
    if (called == 0)
        return std::nullopt;
    return static_cast<double>(called - agreeing) / static_cast<double>(called);
}

TDivergence fromPairSums(const TPairSums& sums) {
    return divergenceOf(sums.ofX, sums.ofY, sums.between);
}

// The symbols of both populations numbered 0, 1, ... in the order they first appear, so that
// a column's values index a table of as many entries as there are distinct symbols.
struct TCodedPair {
    std::vector<std::vector<std::uint32_t>> x;
    std::vector<std::vector<std::uint32_t>> y;
    std::size_t alphabet = 0;
};

TCodedPair codesOf(const SymbolPopulation& x, const SymbolPopulation& y) {
    // Shared by both calls of the lambda below, so a symbol has one code in X and Y alike. X = 7,
    // 9 and Y = 9, 4 become 0, 1 and 1, 2, with an alphabet of 3.
    std::unordered_map<Symbol, std::uint32_t> codes;
    const auto coded = [&](const SymbolPopulation& population) {
        std::vector<std::vector<std::uint32_t>> result;
        result.reserve(population.size());
        for (const SymbolIndividual& individual : population) {
            auto& row = result.emplace_back();
            row.reserve(individual.size());
            // try_emplace leaves a known symbol's code as it is; a new one gets the number of
            // codes held before it is inserted.
            for (Symbol symbol : individual)
                row.push_back(codes.try_emplace(symbol, static_cast<std::uint32_t>(codes.size()))
                                  .first->second);
        }
        return result;
    };
    TCodedPair pair;
    pair.x = coded(x);
    pair.y = coded(y);
    // Individuals of length 0 give no symbols, yet TColumnCounter divides by the alphabet.
    pair.alphabet = std::max<std::size_t>(1, codes.size());
    return pair;
}

// Both populations over bytes when together they hold at most 255 distinct symbols, each
// symbol the same byte in both.
std::optional<std::pair<Population, Population>> bytesOfBoth(const SymbolPopulation& x,
                                                             const SymbolPopulation& y) {
    // Renumbered as one population, because two separate renumberings could give one symbol
    // different bytes in X and Y.
    SymbolPopulation both = x;
    both.insert(both.end(), y.begin(), y.end());
    std::optional<Population> bytes = renumberOntoBytes(both);
    if (!bytes)
        return std::nullopt;
    // Y's rows are moved out of the tail before the resize below drops it, leaving X's rows in
    // place.
    Population ofY(std::make_move_iterator(bytes->begin() + static_cast<std::ptrdiff_t>(x.size())),
                   std::make_move_iterator(bytes->end()));
    bytes->resize(x.size());
    return std::pair{std::move(*bytes), std::move(ofY)};
}

// For symbols renumbered onto bytes: there the bytes are mere numbers, and none may be taken for a
// missing letter.
const TAlignmentReading NOTHING_MISSING{};

// Hudson's Snn from the distance matrix of X's individuals followed by Y's: for each row, the
// nearest others and the share of them in the row's own population.
template <class Individuals>
double nearestNeighboursOf(const Individuals& both, std::size_t firstOfY, unsigned threads) {
    // At least 2, since the callers require an individual in each population. Each row therefore
    // has another individual to be nearest to, and `ties` below is never 0.
    const std::size_t n = both.size();
    // The callback adds to this without a lock, so it needs the blocks of rows to arrive one at a
    // time.
    double sumOfShares = 0;
    computeDistanceMatrix(both, TDistance::Hamming, threads, [&](const TDistanceRows& rows) {
        rows.visit([&](auto distances) {
            for (std::size_t r = 0; r < rows.count; ++r) {
                // r counts within the block and finds the row in `distances`; i is the
                // individual's index in the whole matrix, needed to skip itself and to tell its
                // population.
                const std::size_t i = rows.first + r;
                const auto row = distances.subspan(r * n, n);
                const bool inY = i >= firstOfY;
                // Starting at the type's largest value lets the first other individual in, even at
                // that very distance, where it counts as a tie.
                auto nearest = std::numeric_limits<typename decltype(row)::value_type>::max();
                std::size_t ties = 0;
                std::size_t own = 0;
                for (std::size_t j = 0; j < n; ++j) {
                    if (j == i || row[j] > nearest)
                        continue;
                    // A closer individual voids the ties so far. For a row of X with distances 2
                    // to X, 1 to Y and 1 to X, the first is discarded and the share is 1 / 2.
                    if (row[j] < nearest) {
                        nearest = row[j];
                        ties = 0;
                        own = 0;
                    }
                    ++ties;
                    own += (j >= firstOfY) == inY ? 1 : 0;
                }
                sumOfShares += static_cast<double>(own) / static_cast<double>(ties);
            }
        });
    });
    return sumOfShares / static_cast<double>(n);
}

// The columns of x and y at which no individual of either is missing, taken out of each
// individual; x's individuals first.
Population completeColumnsOfBoth(const Population& x, const Population& y,
                                 const TAlignmentReading& reading) {
    const std::size_t length = x.front().size();
    std::vector<std::size_t> complete;
    std::vector<std::uint8_t> missingSomewhere(length, 0);
    // With nothing missing the scan is skipped and every column stays.
    if (reading.anyMissing())
        for (const Population* population : {&x, &y})
            for (const Individual& individual : *population)
                for (std::size_t column = 0; column < length; ++column)
                    missingSomewhere[column] |= reading.missing[individual[column]] ? 1 : 0;
    for (std::size_t column = 0; column < length; ++column)
        if (missingSomewhere[column] == 0)
            complete.push_back(column);
    Population both;
    both.reserve(x.size() + y.size());
    for (const Population* population : {&x, &y})
        for (const Individual& individual : *population) {
            // With no complete column the individuals are left empty but not dropped, so the index
            // of Y's first one still holds.
            Individual& kept = both.emplace_back(complete.size());
            for (std::size_t k = 0; k < complete.size(); ++k)
                kept[k] = individual[complete[k]];
        }
    return both;
}

std::optional<double> differentiationOf(std::int64_t ofBoth, std::int64_t ofX, std::int64_t ofY) {
    // Neither population holds a substring, so there is nothing to divide by. Otherwise AB against
    // CD gives 2 x 6 / (3 + 3) = 2, and AB against AB gives 2 x 3 / 6 = 1.
    if (ofX + ofY == 0)
        return std::nullopt;
    return 2.0 * static_cast<double>(ofBoth) / static_cast<double>(ofX + ofY);
}

std::int64_t countOf(std::span<const std::uint8_t> text) {
    return static_cast<std::int64_t>(countDistinctSubstrings(text, SEPARATOR_BYTE));
}

} // namespace

TBetweenSums& TBetweenSums::operator+=(const TBetweenSums& other) {
    differences += other.differences;
    comparisons += other.comparisons;
    missingComparisons += other.missingComparisons;
    return *this;
}

// The loop runs over ofX's alleles and indexes ofY with them, so both spans need the same length.
// Copies 2, 1 with 1 missing against 1, 1 with none missing give 3 x 2 = 6 comparisons, 3 agreeing
// and 3 differing, and 4 x 2 - 6 = 2 missing comparisons.
TBetweenSums betweenSiteSums(std::span<const std::uint32_t> ofX, std::uint32_t missingX,
                             std::span<const std::uint32_t> ofY, std::uint32_t missingY) {
    std::int64_t calledX = 0;
    std::int64_t calledY = 0;
    std::int64_t agreeing = 0;
    for (std::size_t allele = 0; allele < ofX.size(); ++allele) {
        calledX += ofX[allele];
        calledY += ofY[allele];
        // The cast makes the product 64 bits wide; two 32-bit counts could overflow it.
        agreeing += static_cast<std::int64_t>(ofX[allele]) * ofY[allele];
    }
    TBetweenSums sums;
    sums.comparisons = TPairCount{calledX} * calledY;
    sums.differences = sums.comparisons - agreeing;
    sums.missingComparisons =
        TPairCount{calledX + missingX} * (calledY + missingY) - sums.comparisons;
    return sums;
}

TDivergence divergenceOf(const TDiversitySums& x, const TDiversitySums& y,
                         const TBetweenSums& between) {
    TDivergence result;
    result.pi1 = differingShare(x.comparisons, x.comparisons - x.differences);
    result.pi2 = differingShare(y.comparisons, y.comparisons - y.differences);
    result.dxy = differingShare(between.comparisons, between.comparisons - between.differences);
    // A population of one individual has no pair within it and so no pi; da and fstHudson then
    // stay nothing while dxy is kept.
    if (!result.dxy || !result.pi1 || !result.pi2)
        return result;
    // The plain mean of the two, whatever the population sizes. With pi1 = 0.1, pi2 = 0.3 and dxy
    // = 0.4 it is 0.2, da is 0.2 and fstHudson 0.5. Both turn negative when the mean exceeds dxy.
    const double within = (*result.pi1 + *result.pi2) / 2;
    result.da = *result.dxy - within;
    if (*result.dxy > 0)
        result.fstHudson = 1 - within / *result.dxy;
    return result;
}

TDivergence columnDivergence(const Population& x, const Population& y,
                             const TAlignmentReading& reading) {
    if (!oneAlignment(x, y))
        return {};
    const auto isMissing = [&](std::uint8_t byte) { return reading.missing[byte]; };
    // 256 entries per column cover every byte, so bytes index the table without being renumbered.
    TColumnCounter counter(x, y, 256, isMissing);
    return fromPairSums(counter.count());
}

TDivergence columnDivergence(const SymbolPopulation& x, const SymbolPopulation& y) {
    if (!oneAlignment(x, y))
        return {};
    if (const auto bytes = bytesOfBoth(x, y))
        return columnDivergence(bytes->first, bytes->second, NOTHING_MISSING);
    // Too many distinct symbols for bytes: dense codes keep the table as wide as the number of
    // symbols in use, not as their largest value.
    const TCodedPair coded = codesOf(x, y);
    TColumnCounter counter(coded.x, coded.y, coded.alphabet, [](std::uint32_t) { return false; });
    return fromPairSums(counter.count());
}

std::optional<double> nearestNeighbourStatistic(const Population& x, const Population& y,
                                                const TAlignmentReading& reading,
                                                unsigned threads) {
    if (!oneAlignment(x, y))
        return std::nullopt;
    // x.size() is the index of Y's first individual in the joined population.
    return nearestNeighboursOf(completeColumnsOfBoth(x, y, reading), x.size(), threads);
}

std::optional<double> nearestNeighbourStatistic(const SymbolPopulation& x,
                                                const SymbolPopulation& y, unsigned threads) {
    if (!oneAlignment(x, y))
        return std::nullopt;
    SymbolPopulation both = x;
    both.insert(both.end(), y.begin(), y.end());
    return nearestNeighboursOf(both, x.size(), threads);
}

std::optional<double> substringDifferentiation(const Population& x, const Population& y,
                                               const TAlignmentReading& reading) {
    // One text: X's individuals, a separator, Y's; each population's count is a part of it.
    Individual text = joinWithSeparators(x);
    // Taken before the separator and Y are appended: X's part is the first lengthOfX bytes and Y's
    // begins one past the separator. X = AC, G joins to 4 bytes, so Y starts at index 5.
    const std::size_t lengthOfX = text.size();
    const Individual ofY = joinWithSeparators(y);
    text.push_back(SEPARATOR_BYTE);
    text.insert(text.end(), ofY.begin(), ofY.end());
    // Overwriting in place cuts substrings at missing bytes without shifting the two parts. It has
    // to come before the counts.
    if (reading.anyMissing())
        for (std::uint8_t& byte : text)
            byte = reading.missing[byte] ? SEPARATOR_BYTE : byte;
    // Taken after the last append, since growing the vector could move its bytes and leave the
    // span dangling.
    const std::span<const std::uint8_t> all(text);
    return differentiationOf(countOf(all), countOf(all.first(lengthOfX)),
                             countOf(all.subspan(lengthOfX + 1)));
}

std::optional<double> substringDifferentiation(const SymbolPopulation& x,
                                               const SymbolPopulation& y) {
    SymbolPopulation both = x;
    both.insert(both.end(), y.begin(), y.end());
    return differentiationOf(countJoinedSubstrings(both), countJoinedSubstrings(x),
                             countJoinedSubstrings(y));
}

TDivergence divergence(const Population& x, const Population& y, const TAlignmentReading& reading,
                       unsigned threads) {
    // Comes first because it supplies the whole result; the two statistics below fill the fields
    // it leaves nothing. For unequal lengths it returns an empty result, and
    // substringDifferentiation is still computed.
    TDivergence result = columnDivergence(x, y, reading);
    result.snn = nearestNeighbourStatistic(x, y, reading, threads);
    result.substringDifferentiation = substringDifferentiation(x, y, reading);
    return result;
}

TDivergence divergence(const SymbolPopulation& x, const SymbolPopulation& y, unsigned threads) {
    // Renumbering keeps which symbols are equal, and the statistics depend on nothing else. The
    // limit of 255 symbols leaves a byte value over for the separator.
    if (const auto bytes = bytesOfBoth(x, y))
        return divergence(bytes->first, bytes->second, NOTHING_MISSING, threads);
    TDivergence result = columnDivergence(x, y);
    result.snn = nearestNeighbourStatistic(x, y, threads);
    result.substringDifferentiation = substringDifferentiation(x, y);
    return result;
}

} // namespace diversity
