// Fuzzes the two measures on populations cut from the input at newline bytes, so that any
// byte, 0xFF included, can stand inside an individual and individuals may differ in length.

#include "diversity/diversity.h"
#include "support/reference.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

diversity::Population populationFrom(const std::uint8_t* data, std::size_t size) {
    diversity::Population population(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            population.emplace_back();
        else
            population.back().push_back(data[i]);
    }
    return population;
}

void fail(const char* what, double got, double expected) {
    std::fprintf(stderr, "%s: got %.17g, the definition gives %.17g\n", what, got, expected);
    std::abort();
}

bool sameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const diversity::Population population = populationFrom(data, size);

    const double diversity = diversity::substringDiversity(population);
    const double expectedDiversity = reference::substringDiversity(population);
    // Both divide the same exact integers once, so they agree to the last bit.
    if (!sameValue(diversity, expectedDiversity))
        fail("substringDiversity", diversity, expectedDiversity);

    const double distances = diversity::sumPairwiseDistances(population);
    const double expectedDistances = reference::sumPairwiseDistances(population);
    if (distances != expectedDistances)
        fail("sumPairwiseDistances", distances, expectedDistances);

    const auto nucleotide = diversity::nucleotideDiversity(population);
    const auto expectedNucleotide = reference::nucleotideDiversity(population);
    if (!reference::sameNucleotideDiversity(nucleotide, expectedNucleotide))
        fail("nucleotideDiversity", nucleotide.value_or(-1), expectedNucleotide.value_or(-1));
    return 0;
}
