"""Populations of integer symbols, as genetic-algorithm libraries hold them: lists, tuples, DEAP
individuals, array.array, NumPy integer and bool arrays. CTest runs them against the module in
the build tree; by hand:
PYTHONPATH=build/release/python /usr/bin/python3 -m pytest tests/python/test_symbols.py
"""

import array
import itertools
import math
import pathlib
import random
import re

import numpy as np
import pytest

import parvex

try:
    from deap import base, creator
except ImportError:  # the forms and the README loop below need DEAP; the rest does not
    creator = None

MEASURES = [parvex.substring_diversity, parvex.nucleotide_diversity, parvex.pi,
            parvex.sum_pairwise_distances]


def deap_individual(genes):
    if creator is None:
        pytest.skip("python3-deap is not installed")
    if not hasattr(creator, "ParvexTestIndividual"):
        creator.create("ParvexTestFitness", base.Fitness, weights=(1.0,))
        creator.create("ParvexTestIndividual", list, fitness=creator.ParvexTestFitness)
    return creator.ParvexTestIndividual(genes)


# Every form an individual of symbols may take, made from a list of ints from 0 to 127.
SYMBOL_FORMS = {
    "list": list,
    "tuple": tuple,
    "DEAP individual": deap_individual,
    "array.array('i')": lambda genes: array.array("i", genes),
    "array.array('b')": lambda genes: array.array("b", genes),
    "array.array('Q')": lambda genes: array.array("Q", genes),
    "NumPy int64": lambda genes: np.array(genes, dtype=np.int64),
    "NumPy int8": lambda genes: np.array(genes, dtype=np.int8),
    "NumPy uint16": lambda genes: np.array(genes, dtype=np.uint16),
    "NumPy big-endian int32": lambda genes: np.array(genes, dtype=">i4"),
    "NumPy uint64 strided": lambda genes: np.repeat(np.array(genes, dtype=np.uint64), 2)[::2],
    "list of NumPy ints": lambda genes: list(np.array(genes, dtype=np.int32)),
}


def values(population):
    return [measure(population) for measure in MEASURES]


def same_values(a, b):
    def same(x, y):
        if x is None or y is None:
            return x is y
        return x == y or math.isclose(x, y) or (math.isnan(x) and math.isnan(y))
    return all(same(x, y) for x, y in zip(a, b))


@pytest.mark.parametrize("form", SYMBOL_FORMS)
def test_each_form_gives_the_values_of_the_same_bytes(form):
    generator = random.Random(form)
    for round_ in range(30):
        count, alphabet = generator.randrange(1, 7), generator.randrange(1, 128)
        # Every other round, all of one length, for the nucleotide values.
        lengths = ([generator.randrange(1, 12)] * count if round_ % 2
                   else [generator.randrange(12) for _ in range(count)])
        genes = [[generator.randrange(alphabet) for _ in range(length)] for length in lengths]
        individuals = [SYMBOL_FORMS[form](individual) for individual in genes]
        as_bytes = [bytes(individual) for individual in genes]
        assert same_values(values(individuals), values(as_bytes)), (form, genes)


@pytest.mark.parametrize("dtype", [np.int64, np.int8, np.uint32, np.bool_])
def test_two_dimensional_arrays_and_bools_give_the_values_of_the_same_bytes(dtype):
    generator = np.random.default_rng(7)
    top = 2 if dtype is np.bool_ else 100
    for rows, columns in [(1, 1), (5, 8), (40, 3), (3, 200)]:
        genes = generator.integers(0, top, size=(rows, columns))
        as_bytes = [bytes(row) for row in genes.astype(np.uint8)]
        array_ = genes.astype(dtype)
        assert same_values(values(array_), values(as_bytes)), (dtype, rows, columns)
        assert same_values(values(array_.T.copy().T), values(as_bytes)), "column-major order"
        if dtype is np.bool_:
            as_lists = [[bool(gene) for gene in row] for row in genes]
            assert same_values(values(as_lists), values(as_bytes)), "lists of bools"


def test_255_is_a_gene_like_any_other():
    assert parvex.substring_diversity([[1, 255, 2], [1, 2, 255]]) == 1.5
    assert parvex.substring_diversity([[1, 254, 2], [1, 2, 254]]) == 1.5
    # As bytes, 255 joins the individuals and cuts them.
    assert parvex.substring_diversity([b"\x01\xff\x02", b"\x01\x02\xff"]) == 1.2


# --- Wide alphabets, against the definitions -----------------------------------------------


def distinct_substrings(individual):
    return {tuple(individual[start:end])
            for start in range(len(individual)) for end in range(start + 1, len(individual) + 1)}


def substring_diversity_by_definition(population):
    own = [distinct_substrings(individual) for individual in population]
    return len(population) * len(set().union(*own)) / sum(len(substrings) for substrings in own)


def pairwise_sum_by_definition(population):
    return sum(sum(x != y for x, y in itertools.zip_longest(a, b))
               for a, b in itertools.combinations(population, 2))


def test_wide_alphabets_match_the_definitions():
    generator = random.Random(300)
    symbols = [0, 255, 2**63, 2**64 - 1] + [generator.randrange(2**64) for _ in range(296)]
    for round_ in range(20):
        population = [[generator.choice(symbols) for _ in range(generator.randrange(1, 40))]
                      for _ in range(generator.randrange(1, 8))]
        population.append(symbols[4:] if round_ % 2 else symbols[:100])  # past 255 distinct
        assert parvex.substring_diversity(population) == pytest.approx(
            substring_diversity_by_definition(population)), round_
        assert parvex.sum_pairwise_distances(population) == pairwise_sum_by_definition(population)


def test_a_thousand_city_tour_population_is_measured():
    generator = random.Random(1000)
    tours = [generator.sample(range(1000), 1000) for _ in range(20)]
    # All cities differ within a tour; tours share few runs of two cities and almost no longer.
    diversity = parvex.substring_diversity(tours, threads=2)
    assert 19 < diversity < 20
    assert parvex.substring_diversity(np.array(tours)) == diversity
    assert parvex.pi(tours) == pytest.approx(pairwise_sum_by_definition(tours) / (1000 * 190))


@pytest.mark.parametrize("population", [
    [[-1, 5], [2**63 - 1, -2**63]],
    [[0, 2**64 - 1], [2**63, 1]],
    [np.array([-1, 7], dtype=np.int64), [3, 4]],
])
def test_symbols_span_either_64_bit_range(population):
    assert parvex.sum_pairwise_distances(population) == 2


# --- Refusals ----------------------------------------------------------------------------------

SYMBOL_ERRORS = [
    ([[1, 2.5]], TypeError,
     r"individual 0 holds the float 2.5 at position 1; symbols must be integers: discretise "
     r"real-valued genes first, for example with round\(gene \* 100\)"),
    ([np.array([0.5, 1.0])], TypeError,
     r"individual 0 is an array of floats \(format 'd'\); symbols must be integers: discretise "
     r"real-valued genes first, for example with numpy.digitize"),
    (np.zeros((2, 3)), TypeError, r"population is an array of floats \(format 'd'\); symbols "
                                  r"must be integers"),
    ([b"ab", [1, 2]], TypeError,
     r"individual 1 is an individual of integer symbols \(list\) but individual 0 is a byte "
     r"string \(bytes\); a population holds one kind of individual: convert the byte strings "
     r"with list\(individual\) to measure them as symbols"),
    ([(1, 2), np.zeros(2, dtype=np.uint8)], TypeError,
     r"individual 1 is a byte string \(numpy.ndarray\) but individual 0 is an individual of "
     r"integer symbols \(tuple\)"),
    ([1, 2, 3], TypeError,
     r"individual 0 is the int 1, not an individual: a population is a sequence of "
     r"individuals; for one individual of symbols pass \[individual\]"),
    (np.array([4, 5]), TypeError, r"population must be a sequence of individuals, not a single "
                                  r"numpy.ndarray; for one individual pass \[individual\]"),
    ([np.int16(4)], TypeError, "individual 0 is the int"),
    ([[1, "a"]], TypeError, "individual 0 holds a str at position 1; symbols must be integers"),
    ([[2**64]], ValueError,
     r"individual 0 holds 18446744073709551616 at position 0, which does not fit in 64 bits; "
     r"symbols are integers from -2\*\*63 to 2\*\*64 - 1"),
    ([[-2**63 - 1]], ValueError, "does not fit in 64 bits"),
    ([[-1], [2**63]], ValueError,
     r"the population holds negative symbols and symbols of 2\*\*63 or more, which share their "
     r"64 bits; use values from one range, -2\*\*63 to 2\*\*63 - 1 or 0 to 2\*\*64 - 1"),
    ([np.array([-1]), np.array([2**63], dtype=np.uint64)], ValueError, "negative symbols"),
    (np.zeros((0, 3), dtype=np.int64), ValueError, "population is empty"),
]


@pytest.mark.parametrize("population, error, message", SYMBOL_ERRORS)
def test_refusals(population, error, message):
    for measure in MEASURES:
        with pytest.raises(error, match=message):
            measure(population)


def test_functions_of_single_individuals_take_symbols_too():
    assert parvex.hamming_distance([1, 2], [1, 3]) == 1.0
    assert parvex.count_distinct_substrings([1, 2, 1]) == 5


# --- The README's DEAP loop --------------------------------------------------------------------


def test_the_readme_deap_loop_records_both_diversities_each_generation(capsys):
    pytest.importorskip("deap")
    readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
    blocks = re.findall(r"```python\n(.*?)```", readme.read_text(), re.DOTALL)
    loop = next(block for block in blocks if "from deap import" in block)
    random.seed(1)
    namespace = {}
    exec(compile(loop, "README.md", "exec"), namespace)
    history = namespace["history"]
    assert len(history) == namespace["GENERATIONS"]
    population_size = len(namespace["population"])
    for diversity, pi in history:
        assert 1 <= diversity <= population_size
        assert 0 <= pi <= 1
    # Selection for the largest gene sum narrows the population.
    assert history[-1][1] < history[0][1]
    assert capsys.readouterr().out.count("\n") == namespace["GENERATIONS"]
