"""The functions of single individuals take integer genes as the population functions do:
against the same values as bytes where both exist, against brute force on wide alphabets."""

import random

import numpy as np
import pytest

import parvex


def substrings(genes, separator=None):
    """Every distinct substring that holds no separator, as tuples."""
    found = set()
    for start in range(len(genes)):
        for end in range(start + 1, len(genes) + 1):
            if separator is not None and genes[end - 1] == separator:
                break
            found.add(tuple(genes[start:end]))
    return found


def brute_hamming(a, b):
    return float(sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b)))


def brute_substring_distance(a, b):
    union = substrings(a) | substrings(b)
    return 1.0 - len(substrings(a) & substrings(b)) / len(union) if union else 0.0


FORMS = {
    "list": list,
    "tuple": tuple,
    "NumPy int64": lambda genes: np.array(genes, dtype=np.int64),
    "NumPy uint16": lambda genes: np.array(genes, dtype=np.uint16),
}


@pytest.mark.parametrize("form", FORMS)
def test_small_genes_give_the_values_of_the_same_bytes(form):
    rng = random.Random(form)
    for _ in range(30):
        a = [rng.randrange(6) for _ in range(rng.randrange(12))]
        b = [rng.randrange(6) for _ in range(rng.randrange(12))]
        make = FORMS[form]
        assert parvex.count_distinct_substrings(make(a)) == \
            parvex.count_distinct_substrings(bytes(a))
        assert parvex.count_distinct_substrings(make(a), separator=2) == \
            parvex.count_distinct_substrings(bytes(a), separator=2)
        assert parvex.hamming_distance(make(a), make(b)) == parvex.hamming_distance(bytes(a), bytes(b))
        assert parvex.substring_distance(make(a), make(b)) == \
            parvex.substring_distance(bytes(a), bytes(b))


def test_wide_alphabets_match_brute_force():
    rng = random.Random(7)
    for _ in range(40):
        values = rng.choice([3, 300, 2**40, 2**64])
        a = [rng.randrange(values) for _ in range(rng.randrange(25))]
        b = [rng.choice(a) if a and rng.random() < 0.5 else rng.randrange(values)
             for _ in range(rng.randrange(25))]
        assert parvex.count_distinct_substrings(a) == len(substrings(a))
        if a:
            separator = rng.choice(a)
            assert parvex.count_distinct_substrings(a, separator=separator) == \
                len(substrings(a, separator))
        assert parvex.hamming_distance(a, b) == brute_hamming(a, b)
        assert parvex.substring_distance(a, b) == pytest.approx(brute_substring_distance(a, b),
                                                               abs=1e-15)


def test_a_tour_of_a_thousand_cities_counts_every_substring():
    tour = list(range(1000))
    random.Random(1).shuffle(tour)
    # No city repeats, so every one of the 1000 * 1001 / 2 substrings is distinct; as uint8 the
    # cities would wrap around and repeat.
    assert parvex.count_distinct_substrings(tour) == 500_500
    assert parvex.count_distinct_substrings(np.array(tour)) == 500_500
    # 255 is a gene like any other unless named as the separator.
    assert parvex.count_distinct_substrings([1, 255, 1]) == 5
    assert parvex.count_distinct_substrings([1, 255, 1], separator=255) == 1


REFUSALS = [
    (parvex.hamming_distance, (b"ab", [97, 98]), TypeError,
     r"b is an individual of integer genes but a is a byte string; compare individuals of one "
     r"kind: convert the byte string with list\(individual\)"),
    (parvex.substring_distance, ([1, 2], "ab"), TypeError,
     r"b is a byte string but a is an individual of integer genes"),
    (parvex.hamming_distance, ([1.5], [1]), TypeError,
     r"a holds the float 1.5 at position 0; symbols must be integers: discretise real-valued "
     r"genes first"),
    (parvex.count_distinct_substrings, (np.zeros(3),), TypeError,
     r"text is an array of floats \(format 'd'\); symbols must be integers"),
    (parvex.count_distinct_substrings, (b"ab", 300), ValueError,
     r"separator must be a byte value from 0 to 255; got 300"),
]


@pytest.mark.parametrize("function, arguments, error, message", REFUSALS)
def test_refusals_name_what_was_passed(function, arguments, error, message):
    with pytest.raises(error, match=message):
        function(*arguments)


def test_alignment_statistics_take_integer_genes():
    rng = random.Random(11)
    small = [[rng.randrange(4) for _ in range(9)] for _ in range(25)]
    as_bytes = [bytes(row) for row in small]
    assert parvex.polymorphism(small) == parvex.polymorphism(as_bytes)
    assert parvex.windows(np.array(small), window=4, step=3) == parvex.windows(
        as_bytes, window=4, step=3)
    # 300 individuals of 1,000 values: columns of more values than bytes hold.
    wide = [[rng.randrange(1000) for _ in range(6)] for _ in range(300)]
    wide[5] = wide[0]
    pairs = 300 * 299 / 2
    differing = sum(a[k] != b[k] for k in range(6)
                    for i, a in enumerate(wide) for b in wide[i + 1:])
    statistics = parvex.polymorphism(wide)
    assert statistics["mean_pairwise_differences"] == pytest.approx(differing / pairs, rel=1e-12)
    assert statistics["pi"] == pytest.approx(differing / pairs / 6, rel=1e-12)
    assert statistics["segregating_sites"] == 6
    assert statistics["haplotypes"] == 299
    rows = parvex.windows(wide, window=4)
    assert rows["window_end"] == [4, 6]
    assert rows["substring_diversity"][1] == parvex.substring_diversity([row[4:] for row in wide])
    with pytest.raises(ValueError, match=r"missing= and dna= name bytes of byte strings; integer "
                                         r"genes have no missing data"):
        parvex.windows(wide, window=4, dna=True)
