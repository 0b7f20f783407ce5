"""locus_entropy, mean_locus_entropy and distinct_individuals against scipy.stats.entropy and
Python's sets, for bytes and integer genes in their usual forms."""

import math
import random

import numpy as np
import pytest
from scipy.stats import entropy

import parvex


def scipy_entropies(rows, base):
    columns = zip(*rows)
    return [entropy(np.unique(column, return_counts=True)[1], base=base) for column in columns]


def population_of(rng, individuals, length, values, parents):
    """Copies of a few parents, half of them mutated at one locus: duplicates, as a GA has."""
    ancestors = [[rng.randrange(values) for _ in range(length)] for _ in range(parents)]
    population = []
    for _ in range(individuals):
        child = list(rng.choice(ancestors))
        if rng.random() < 0.5:
            child[rng.randrange(length)] = rng.randrange(values)
        population.append(child)
    return population


# Each form made from a list of lists of ints; the byte forms only for values below 256.
FORMS = {
    "list of lists": lambda rows: rows,
    "int64 array": lambda rows: np.array(rows, dtype=np.int64),
    "list of tuples, values spread over 64 bits": lambda rows: [
        tuple(value * 0x9E3779B97F4A7C15 % 2**64 for value in row) for row in rows],
    "negative values": lambda rows: [[-value - 1 for value in row] for row in rows],
}
BYTE_FORMS = {
    "list of bytes": lambda rows: [bytes(row) for row in rows],
    "uint8 array": lambda rows: np.array(rows, dtype=np.uint8),
}

SHAPES = [(1, 4, 3, 1), (40, 12, 2, 40), (300, 20, 1001, 25), (64, 30, 256, 10)]
# Bytes hold 256 values.
FORMS_AND_SHAPES = [(form, *shape) for form in FORMS for shape in SHAPES] + [
    (form, *shape) for form in BYTE_FORMS for shape in SHAPES if shape[2] <= 256]


@pytest.mark.parametrize("form, individuals, length, values, parents", FORMS_AND_SHAPES)
@pytest.mark.parametrize("base", [2, math.e, 10])
def test_entropies_match_scipy(form, individuals, length, values, parents, base):
    make = FORMS.get(form) or BYTE_FORMS[form]
    rows = population_of(random.Random(individuals), individuals, length, values, parents)
    expected = scipy_entropies(rows, base)
    population = make(rows)
    entropies = parvex.locus_entropy(population, base)
    assert entropies == pytest.approx(expected, rel=1e-12, abs=1e-15)
    assert parvex.mean_locus_entropy(population, base=base) == pytest.approx(np.mean(expected),
                                                                             rel=1e-12)


@pytest.mark.parametrize("form", [*FORMS, *BYTE_FORMS])
def test_distinct_individuals_match_a_set(form):
    rng = random.Random(form)
    rows = population_of(rng, 500, 6, 3, 30)
    # Individuals of other lengths, a prefix of another among them, for the forms that allow it.
    if form not in ("int64 array", "uint8 array"):
        rows += [rows[0][:3], rows[0][:3], [], []]
    population = (FORMS.get(form) or BYTE_FORMS[form])(rows)
    assert parvex.distinct_individuals(population) == len({tuple(row) for row in rows})


def test_integer_genes_give_the_values_of_the_same_bytes():
    rows = population_of(random.Random(3), 100, 15, 200, 12)
    as_bytes = [bytes(row) for row in rows]
    for measure in (parvex.locus_entropy, parvex.mean_locus_entropy, parvex.distinct_individuals):
        assert measure(rows) == measure(as_bytes)


def test_worked_examples():
    assert parvex.locus_entropy([b"AAC", b"ATG", b"AAT", b"ATA"]) == [0.0, 1.0, 2.0]
    assert parvex.locus_entropy(["AB", "AB"]) == [0.0, 0.0]
    assert parvex.locus_entropy([[7]]) == [0.0]
    assert parvex.locus_entropy([b"", b""]) == []
    assert parvex.mean_locus_entropy([b"", b""]) is None
    assert parvex.distinct_individuals([[0, 1, 1], [0, 1, 1], [1, 1, 0]]) == 2


REFUSALS = [
    (([b"ACGT", b"ACG"],), ValueError,
     r"^individual 1 has 3 genes and individual 0 has 4; the entropy of each locus needs "
     r"individuals of one length$"),
    (([[1, 2]], 1), ValueError,
     r"^the base of the logarithm must be a finite number above 0 other than 1; got 1$"),
    (([[1, 2]], -2.5), ValueError, r"got -2.5$"),
    (([[1, 2]], math.nan), ValueError, r"got nan$"),
    (([[0.5, 1.0]],), TypeError, r"symbols must be integers: discretise real-valued genes"),
    (([],), ValueError, r"population is empty"),
]


@pytest.mark.parametrize("arguments, error, message", REFUSALS)
def test_entropy_refusals_say_what_is_wrong(arguments, error, message):
    for measure in (parvex.locus_entropy, parvex.mean_locus_entropy):
        with pytest.raises(error, match=message):
            measure(*arguments)


def test_distinct_individuals_refuses_floats_and_single_individuals():
    with pytest.raises(TypeError, match="discretise real-valued genes"):
        parvex.distinct_individuals(np.zeros((3, 2)))
    with pytest.raises(TypeError, match=r"for one individual .*pass \[individual\]"):
        parvex.distinct_individuals([1, 2, 3])
