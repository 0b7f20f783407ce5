"""Tests of the module parvex. CTest runs them against the module in the build tree; by hand:
PYTHONPATH=build/release/python /usr/bin/python3 -m pytest tests/python
"""

import array
import collections.abc
import doctest
import itertools
import random

import numpy as np
import pytest

import parvex

# Every kind of object an individual may be, made from its bytes.
INDIVIDUAL_FORMS = {
    "bytes": bytes,
    "bytearray": bytearray,
    "str": lambda data: data.decode("latin-1"),
    "memoryview": memoryview,
    "array": lambda data: array.array("B", data),
    "numpy": lambda data: np.frombuffer(data, dtype=np.uint8),
    "numpy strided": lambda data: np.repeat(np.frombuffer(data, dtype=np.uint8), 2)[::2],
    "numpy reversed": lambda data: np.frombuffer(data[::-1], dtype=np.uint8)[::-1],
}


# --- Definitions, computed directly ------------------------------------------------------------


def substrings(text, separator=parvex.SEPARATOR_BYTE):
    return {
        text[start:end]
        for start in range(len(text))
        for end in range(start + 1, len(text) + 1)
        if separator not in text[start:end]
    }


def substring_diversity(population):
    own = [substrings(individual) for individual in population]
    total = sum(len(found) for found in own)
    return len(population) * len(set().union(*own)) / total if total else None


def hamming_distance(a, b):
    return sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))


def sum_pairwise_distances(population):
    return sum(hamming_distance(a, b) for a, b in itertools.combinations(population, 2))


def per_position(population, divisor):
    length = len(population[0])
    if length == 0 or any(len(individual) != length for individual in population) or not divisor:
        return None
    return sum_pairwise_distances(population) / (length * divisor)


def nucleotide_diversity(population):
    return per_position(population, len(population) ** 2)


def pi(population):
    return per_position(population, len(population) * (len(population) - 1) / 2)


def substring_distance(a, b):
    union = substrings(a) | substrings(b)
    return 1 - len(substrings(a) & substrings(b)) / len(union) if union else 0.0


def close_to(expected):
    return None if expected is None else pytest.approx(expected, rel=1e-12, nan_ok=True)


# --- Worked examples ---------------------------------------------------------------------------

# Population, substring diversity, sum of pairwise distances, nucleotide diversity, pi.
POPULATIONS = [
    ([b"ab", b"ab"], 1.0, 0, 0.0, 0.0),  # 2 x 3 / 6
    ([b"ab", b"cd"], 2.0, 2, 0.25, 1.0),  # 2 x 6 / 6
    ([b"ab", b"ba"], 4 / 3, 2, 0.25, 1.0),  # a, b, ab, ba: 2 x 4 / 6
    ([b"aab", b"abb"], 1.4, 1, 1 / 12, 1 / 3),  # 2 x 7 / 10
    ([b"ACGT", b"TGCA"], 1.6, 4, 0.25, 1.0),  # 2 x 16 / 20
    ([b"a", b"A"], 2.0, 1, 0.25, 1.0),  # no case folding
    ([b"AAAA", b"AAAT", b"AATT"], 33 / 19, 4, 4 / 36, 1 / 3),  # 3 x 11 / (4 + 7 + 8)
    ([b"A", b"C", b"G", b"T"], 4.0, 6, 0.375, 1.0),
    ([b"banana"], 1.0, 0, 0.0, None),  # a single individual has no pair
    ([b"a\xffb"], 1.0, 0, 0.0, None),  # cut into a and b: 1 x 2 / 2
    ([b"a\xffb", b"ab"], 1.2, 2, None, None),  # 2 x 3 / (2 + 3); lengths differ
    ([b"\xff\xff"], None, 0, 0.0, None),  # no substring at all
    ([b"", b""], None, 0, None, None),  # no position to compare
]


@pytest.mark.parametrize("form", INDIVIDUAL_FORMS.values(), ids=INDIVIDUAL_FORMS.keys())
@pytest.mark.parametrize("population, diversity, pairwise, nucleotide, per_pair", POPULATIONS)
def test_population_measures(form, population, diversity, pairwise, nucleotide, per_pair):
    individuals = [form(individual) for individual in population]
    assert parvex.substring_diversity(individuals) == close_to(diversity)
    assert parvex.sum_pairwise_distances(individuals) == pairwise
    assert parvex.nucleotide_diversity(individuals) == close_to(nucleotide)
    assert parvex.pi(individuals) == close_to(per_pair)


# Text, its distinct substrings without the separator 0xFF.
TEXTS = [
    (b"", 0),
    (b"a", 1),
    (b"aaaa", 4),
    (b"abab", 7),  # a, b, ab, ba, aba, bab, abab
    (b"banana", 15),
    (b"ab\xffab", 3),  # the second segment adds nothing
    (b"\xff\xff\xff", 0),
    (b"ab\xff\xffba", 4),
    (b"abcab\xffab", 12),
]


@pytest.mark.parametrize("form", INDIVIDUAL_FORMS.values(), ids=INDIVIDUAL_FORMS.keys())
@pytest.mark.parametrize("text, count", TEXTS)
def test_count_distinct_substrings(form, text, count):
    result = parvex.count_distinct_substrings(form(text))
    assert type(result) is int and result == count


def test_count_with_another_separator():
    assert parvex.count_distinct_substrings(b"a\x00b\x00ab", separator=0) == 3
    assert parvex.count_distinct_substrings(b"ab\xffab", separator=ord("-")) == 12


# a, b, Hamming distance, substring distance.
PAIRS = [
    (b"ab", b"ab", 0.0, 0.0),
    (b"ab", b"cd", 2.0, 1.0),
    (b"ab", b"ba", 2.0, 0.5),  # a, b shared of a, b, ab, ba
    (b"ab", b"abcd", 2.0, 0.7),  # a, b, ab shared of the 10 of abcd
    (b"a", b"A", 1.0, 1.0),
    (b"", b"", 0.0, 0.0),
    (b"", b"\xff", 1.0, 0.0),  # neither has a substring
]


@pytest.mark.parametrize("form", INDIVIDUAL_FORMS.values(), ids=INDIVIDUAL_FORMS.keys())
@pytest.mark.parametrize("a, b, hamming, jaccard", PAIRS)
def test_pair_distances(form, a, b, hamming, jaccard):
    assert parvex.hamming_distance(form(a), form(b)) == hamming
    assert parvex.hamming_distance(form(b), form(a)) == hamming
    assert parvex.substring_distance(form(a), form(b)) == pytest.approx(jaccard, rel=1e-12)


class Rows(collections.abc.Sequence):
    """A sequence that is neither a list nor a tuple."""

    def __init__(self, rows):
        self.rows = rows

    def __len__(self):
        return len(self.rows)

    def __getitem__(self, index):
        return self.rows[index]


POPULATION_FORMS = {
    "list": list,
    "tuple": tuple,
    "sequence": Rows,
    "mixed": lambda rows: [form(row) for form, row in zip(INDIVIDUAL_FORMS.values(), rows)],
    "2-d array": lambda rows: np.array([list(row) for row in rows], dtype=np.uint8),
    "2-d array, column order": lambda rows: np.asfortranarray(
        [list(row) for row in rows], dtype=np.uint8
    ),
}


@pytest.mark.parametrize("form", POPULATION_FORMS.values(), ids=POPULATION_FORMS.keys())
def test_population_forms(form):
    population = form([b"AAAA", b"AAAT", b"AATT"])
    assert parvex.substring_diversity(population) == pytest.approx(33 / 19, rel=1e-12)
    assert parvex.sum_pairwise_distances(population) == 4
    assert parvex.pi(population) == pytest.approx(1 / 3, rel=1e-12)


def test_docstring_examples():
    results = doctest.testmod(parvex, extraglobs={"parvex": parvex})
    assert results.attempted > 0 and results.failed == 0


def test_constants():
    assert parvex.SEPARATOR_BYTE == 0xFF
    assert parvex.substring_diversity([b"ab", b"cd"], threads=parvex.ALL_HARDWARE_THREADS) == 2.0


# --- Against the definitions -------------------------------------------------------------------


def random_population(generator):
    alphabet = generator.choice([b"ab", b"ab\xff", b"ACGT", bytes(range(256))])
    count = generator.randint(1, 6)
    # Half of them of one length, so that the nucleotide diversities are defined.
    fixed = generator.randint(0, 6) if generator.random() < 0.5 else None
    lengths = [fixed if fixed is not None else generator.randint(0, 7) for _ in range(count)]
    return [bytes(generator.choices(alphabet, k=length)) for length in lengths]


@pytest.mark.parametrize("seed", range(4))
def test_random_populations_match_definitions(seed):
    generator = random.Random(seed)
    for _ in range(300):
        population = random_population(generator)
        diversity = close_to(substring_diversity(population))
        for threads in (1, 2, parvex.ALL_HARDWARE_THREADS):
            assert parvex.substring_diversity(population, threads=threads) == diversity, population
        assert parvex.sum_pairwise_distances(population) == sum_pairwise_distances(population)
        assert parvex.nucleotide_diversity(population) == close_to(nucleotide_diversity(population))
        assert parvex.pi(population) == close_to(pi(population)), population
        a, b = population[0], population[-1]
        assert parvex.hamming_distance(a, b) == hamming_distance(a, b), (a, b)
        assert parvex.substring_distance(a, b) == pytest.approx(substring_distance(a, b)), (a, b)
        separator = generator.randrange(256)
        text = b"".join(population)
        expected = len(substrings(text, separator))
        assert parvex.count_distinct_substrings(text, separator=separator) == expected, text


# --- Errors ------------------------------------------------------------------------------------

ERRORS = [
    (parvex.substring_diversity, ([],), ValueError,
     "population is empty; expected at least one individual"),
    (parvex.pi, (np.zeros((0, 4), dtype=np.uint8),), ValueError, "population is empty"),
    (parvex.nucleotide_diversity, (5,), TypeError,
     r"population must be a sequence of individuals \(byte strings or sequences of integer "
     r"symbols\), such as a list or a 2-dimensional NumPy array; got int"),
    (parvex.sum_pairwise_distances, ((x for x in [b"a"]),), TypeError,
     "population must be a sequence of individuals .*; got generator"),
    (parvex.substring_diversity, ({b"a", b"b"},), TypeError, "; got set"),
    (parvex.substring_diversity, (b"abc",), TypeError,
     r"population must be a sequence of individuals, not a single bytes; "
     r"for one individual pass \[individual\]"),
    (parvex.pi, ("abc",), TypeError, "not a single str"),
    (parvex.pi, (np.zeros(3, dtype=np.uint8),), TypeError, "not a single numpy.ndarray"),
    (parvex.substring_diversity, ([b"a", None],), TypeError,
     "individual 1 has type NoneType; expected bytes, bytearray, str, a buffer of unsigned bytes "
     "or a sequence object with __bytes__, or a sequence of integer symbols"),
    (parvex.substring_diversity, (["ab", "aĀb"],), ValueError,
     r"individual 1 holds the character 'Ā' \(U\+0100\) at position 1; a str individual is read "
     r"as Latin-1, one byte per character up to U\+00FF: pass bytes for other text"),
    (parvex.pi, (["x\ud800"],), ValueError,
     r"individual 0 holds the character '\\ud800' \(U\+D800\) at position 1"),
    (parvex.nucleotide_diversity, ([b"ab", "😀"],), ValueError, r"individual 1 .*\(U\+1F600\)"),
    # Arrays of integers other than unsigned bytes are integer genes, never byte strings.
    (parvex.hamming_distance, (np.zeros(3, dtype=np.int8), b"a"), TypeError,
     r"b is a byte string but a is an individual of integer genes; compare individuals of one "
     r"kind"),
    (parvex.substring_distance, (b"a", array.array("H", [1, 2])), TypeError,
     "b is an individual of integer genes but a is a byte string"),
    (parvex.substring_diversity, ([np.zeros((2, 2), dtype=np.uint8)],), ValueError,
     r"individual 0 is a 2-dimensional buffer; expected one dimension \(each row of a "
     r"2-dimensional array is one individual\)"),
    (parvex.substring_diversity, ([b"a", np.array(7, dtype=np.uint8)],), ValueError,
     "individual 1 is a 0-dimensional buffer"),
    (parvex.hamming_distance, (b"a", 1), TypeError, "b has type int; expected bytes"),
    (parvex.substring_distance, ("Āb", b""), ValueError,
     r"a holds the character 'Ā' \(U\+0100\) at position 0"),
    (parvex.count_distinct_substrings, ([b"a"],), TypeError,
     "text holds a bytes at position 0; symbols must be integers"),
    (parvex.count_distinct_substrings, (b"a", 256), ValueError,
     "separator must be a byte value from 0 to 255; got 256"),
    (parvex.count_distinct_substrings, (b"a", -1), ValueError, "got -1"),
]


@pytest.mark.parametrize("function, arguments, error, message", ERRORS)
def test_errors(function, arguments, error, message):
    with pytest.raises(error, match=message):
        function(*arguments)


class CountedBytes:
    """An individual whose __bytes__ counts how often it is called."""

    calls = 0

    def __init__(self, data):
        self.data = data

    def __bytes__(self):
        CountedBytes.calls += 1
        return self.data


class CountedRecord:
    """A record whose seq is such an individual."""

    def __init__(self, data):
        self.seq = CountedBytes(data)


INDIVIDUALS = 30
# Each measure of a population of INDIVIDUALS, and how many __bytes__ calls it takes.
CONVERSIONS = {
    "substring_diversity": (parvex.substring_diversity, INDIVIDUALS),
    "pi": (parvex.pi, INDIVIDUALS),
    "nucleotide_diversity": (parvex.nucleotide_diversity, INDIVIDUALS),
    "sum_pairwise_distances": (parvex.sum_pairwise_distances, INDIVIDUALS),
    "distance_matrix": (parvex.distance_matrix, INDIVIDUALS),
    "polymorphism": (parvex.polymorphism, INDIVIDUALS),
    "windows": (lambda population: parvex.windows(population, window=3), INDIVIDUALS),
    "divergence": (lambda population: parvex.divergence(population, population), 2 * INDIVIDUALS),
    "compare": (lambda population: parvex.compare({"a": population, "b": population}),
                2 * INDIVIDUALS),
    "locus_entropy": (parvex.locus_entropy, INDIVIDUALS),
    "distinct_individuals": (parvex.distinct_individuals, INDIVIDUALS),
    "hamming_distance": (lambda population: parvex.hamming_distance(*population[:2]), 2),
    "count_distinct_substrings": (
        lambda population: parvex.count_distinct_substrings(population[0]), 1),
}


@pytest.mark.parametrize("measure, calls", CONVERSIONS.values(), ids=CONVERSIONS.keys())
def test_each_individual_is_converted_once(measure, calls):
    generator = random.Random(3)
    texts = [bytes(generator.choice(b"ACGT") for _ in range(8)) for _ in range(INDIVIDUALS)]
    population = [(CountedBytes if i % 2 else CountedRecord)(text) for i, text in enumerate(texts)]
    CountedBytes.calls = 0
    measured = measure(population)
    assert CountedBytes.calls == calls
    np.testing.assert_equal(measured, measure(texts))


@pytest.mark.parametrize("threads", [-1, 2**40])
def test_thread_count_out_of_range(threads):
    with pytest.raises(ValueError, match="threads must be 0 .one per hardware thread. or a "
                                         f"positive count; got {threads}"):
        parvex.substring_diversity([b"a"], threads=threads)


def test_error_from_a_sequence_is_passed_on():
    class Broken(collections.abc.Sequence):
        def __len__(self):
            return 2

        def __getitem__(self, index):
            raise KeyError(index)

    with pytest.raises(KeyError):
        parvex.substring_diversity(Broken())
