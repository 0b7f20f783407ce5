// The statistics between populations of real alignments that Debian packages ship, split by
// populations files, against the definitions pair by pair (the substring differentiation
// against the population counts of the substring diversity): three Drosophila species' Adh
// genes, primates against other mammals, and cactus sequences with gaps.

#include "diversity/divergence.h"
#include "readers/PopulationAssignment.h"
#include "support/divergence_reference.h"
#include "support/expect_divergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using diversity::Population;

struct TRealAlignment {
    const char* name;
    std::string path;
    // The populations file's text, or the path of one in the tests' data.
    std::string populations;
    bool populationsIsPath = false;
};

// The population file's individuals grouped by the populations file, read by the readers.
std::vector<Population> populationsOf(const TRealAlignment& alignment) {
    readers::TReadOptions options;
    options.keepNames = true;
    readers::TPopulationFile file = readers::readPopulation(alignment.path, options);
    std::string populationsPath = alignment.populations;
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() /
        ("parvex-real-" + std::to_string(::getpid()) + ".populations");
    if (!alignment.populationsIsPath) {
        std::ofstream(written) << alignment.populations;
        populationsPath = written.string();
    }
    const readers::TGroupedIndividuals grouped =
        readers::groupByPopulation(file.names, readers::readPopulationAssignment(populationsPath));
    std::filesystem::remove(written);
    std::vector<Population> populations;
    for (const std::vector<std::size_t>& members : grouped.members) {
        Population& population = populations.emplace_back();
        for (std::size_t i : members)
            population.push_back(file.individuals[i]);
    }
    return populations;
}

// 2 D(X and Y) / (D(X) + D(Y)) from the distinct substrings of each population as the
// substring diversity counts them, its individuals cut at missing bytes: the sets of the
// reference would take minutes for individuals of hundreds of bytes.
double substringDifferentiationOfCounts(Population x, Population y,
                                        const diversity::TAlignmentReading& reading) {
    diversity::cutAtMissing(x, reading);
    diversity::cutAtMissing(y, reading);
    Population both = x;
    both.insert(both.end(), y.begin(), y.end());
    const auto distinct = [](const Population& population) {
        return static_cast<double>(diversity::countPopulationSubstrings(population).ofPopulation);
    };
    return 2 * distinct(both) / (distinct(x) + distinct(y));
}

class RealAlignments : public testing::TestWithParam<TRealAlignment> {};

TEST_P(RealAlignments, EveryPairMatchesTheDefinitions) {
    const TRealAlignment& alignment = GetParam();
    if (!std::filesystem::exists(alignment.path))
        GTEST_SKIP() << alignment.path << " is not installed (scripts/install-deps.sh installs it)";
    std::vector<Population> populations = populationsOf(alignment);
    for (Population& population : populations)
        diversity::foldCase(population);
    const diversity::TAlignmentReading dna = diversity::alignmentReading({}, true);
    for (std::size_t a = 0; a < populations.size(); ++a) {
        for (std::size_t b = a + 1; b < populations.size(); ++b) {
            const std::string pair = std::to_string(a) + " and " + std::to_string(b);
            const diversity::TDivergence actual =
                diversity::divergence(populations[a], populations[b], dna, 2);
            diversity::TDivergence expected = reference::alignmentDivergence(
                populations[a], populations[b], reference::missingTest("", true));
            expected.substringDifferentiation =
                substringDifferentiationOfCounts(populations[a], populations[b], dna);
            reference::expectSameDivergence(actual, expected, pair);
            ASSERT_TRUE(actual.fstHudson) << pair;
            EXPECT_GT(*actual.dxy, 0) << pair;
        }
    }
}

const std::string BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests";

INSTANTIATE_TEST_SUITE_P(
    Divergence, RealAlignments,
    testing::Values(
        TRealAlignment{"drosophila_species", BIOPYTHON_TESTS + "/codonalign/drosophilla.fasta.gz",
                       PARVEX_TEST_DATA "/drosophila_adh.populations", true},
        TRealAlignment{"primates_and_others", "/usr/share/doc/seaview/examples/dna.phy",
                       "Bovine others\nMouse others\nGibbon primates\nOrang primates\n"
                       "Gorilla primates\nChimp primates\nHuman primates\n"},
        TRealAlignment{"cactus_with_gaps", BIOPYTHON_TESTS + "/Clustalw/opuntia.aln",
                       "gi|6273284|gb|AF191658.1|AF191 a\ngi|6273285|gb|AF191659.1|AF191 a\n"
                       "gi|6273286|gb|AF191660.1|AF191 b\ngi|6273287|gb|AF191661.1|AF191 a\n"
                       "gi|6273289|gb|AF191663.1|AF191 c\ngi|6273290|gb|AF191664.1|AF191 c\n"
                       "gi|6273291|gb|AF191665.1|AF191 b\n"}),
    [](const testing::TestParamInfo<TRealAlignment>& info) { return info.param.name; });

// Drosophila species are reproductively isolated: each individual's nearest neighbours are of
// its own species, and most of the diversity lies between them.
TEST(RealAlignments, DrosophilaSpeciesNeverMix) {
    const TRealAlignment adh{"", BIOPYTHON_TESTS + "/codonalign/drosophilla.fasta.gz",
                             PARVEX_TEST_DATA "/drosophila_adh.populations", true};
    if (!std::filesystem::exists(adh.path))
        GTEST_SKIP() << adh.path << " is not installed";
    const std::vector<Population> species = populationsOf(adh);
    ASSERT_EQ(species.size(), 3U);
    EXPECT_EQ(species[0].size() + species[1].size() + species[2].size(), 27U);
    const diversity::TDivergence simulansYakuba =
        diversity::divergence(species[0], species[1], diversity::alignmentReading({}, true));
    EXPECT_EQ(simulansYakuba.snn, 1.0);
    EXPECT_GT(*simulansYakuba.fstHudson, 0.5);
}

} // namespace
