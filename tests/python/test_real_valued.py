"""The measures of real-valued populations against NumPy's and SciPy's formulas, in every form a
population of floats takes: NumPy arrays of any layout, lists of floats, DEAP individuals."""

import array
import math

import numpy as np
import pytest
from scipy.spatial.distance import pdist

import parvex

try:
    from deap import base, creator
except ImportError:
    creator = None


def deap_population(genes):
    if creator is None:
        pytest.skip("python3-deap is not installed")
    if not hasattr(creator, "ParvexRealIndividual"):
        creator.create("ParvexRealFitness", base.Fitness, weights=(-1.0,))
        creator.create("ParvexRealIndividual", list, fitness=creator.ParvexRealFitness)
    return [creator.ParvexRealIndividual(row) for row in genes.tolist()]


# Each form made from a 2-dimensional float64 array.
FORMS = {
    "float64 array": lambda genes: genes,
    "float32 array": lambda genes: genes.astype(np.float32),
    "Fortran-ordered array": np.asfortranarray,
    "every other column": lambda genes: np.repeat(genes, 2, axis=1)[:, ::2],
    "big-endian array": lambda genes: genes.astype(">f8"),
    "list of lists": lambda genes: genes.tolist(),
    "list of rows": list,
    "tuple of array.array('d')": lambda genes: tuple(array.array("d", row) for row in genes),
    "DEAP individuals": deap_population,
}

# Individuals x loci, and a common offset far larger than the spread.
SHAPES = [(2, 1, 0.0), (9, 3, 0.0), (50, 10, -7.0), (31, 5, 1e6), (300, 40, 2.0)]


def random_genes(individuals, loci, offset):
    rng = np.random.default_rng(individuals * 1000 + loci)
    return rng.normal(offset, 3.0, size=(individuals, loci))


def numpy_values(genes):
    """The measures by their definitions, with NumPy and SciPy."""
    offsets = genes - genes.mean(axis=0)
    return {
        "inertia": (offsets**2).sum(),
        "centroid": np.linalg.norm(offsets, axis=1).mean(),
        "euclidean": pdist(genes, "euclidean").mean(),
        "manhattan": pdist(genes, "cityblock").mean(),
    }


def parvex_values(population, threads=1):
    return {
        "inertia": parvex.moment_of_inertia(population),
        "centroid": parvex.centroid_distance(population),
        "euclidean": parvex.mean_pairwise_distance(population, threads=threads),
        "manhattan": parvex.mean_pairwise_distance(population, "manhattan", threads=threads),
    }


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("individuals, loci, offset", SHAPES)
def test_the_measures_match_numpy_formulas(form, individuals, loci, offset):
    genes = random_genes(individuals, loci, offset)
    population = FORMS[form](genes)
    # float32 genes are measured as the float32 values they hold.
    expected = numpy_values(np.asarray(population, dtype=np.float64))
    # A centroid of 1e6 leaves about 1e-10 of relative precision in a spread of 3.
    rtol = 1e-8 if offset == 1e6 else 1e-11
    for name, value in parvex_values(population).items():
        assert value == pytest.approx(expected[name], rel=rtol), name


def test_the_threads_do_not_change_a_bit():
    population = random_genes(300, 40, 2.0)
    assert parvex_values(population, threads=0) == parvex_values(population, threads=1)
    assert parvex_values(population, threads=3) == parvex_values(population, threads=1)


def test_worked_examples_and_edges():
    square = [[0.0, 0.0], [1.0, 0.0], [0.0, 1.0], [1.0, 1.0]]
    assert parvex.moment_of_inertia(square) == 2.0
    assert parvex.centroid_distance(square) == math.sqrt(0.5)
    assert parvex.mean_pairwise_distance(square) == pytest.approx((4 + 2 * math.sqrt(2)) / 6)
    assert parvex.mean_pairwise_distance(square, "manhattan") == pytest.approx(8 / 6)
    # Integer genes and bools are numbers too.
    assert parvex.moment_of_inertia(np.array([[0, 0], [2, 0]], dtype=np.int16)) == 2.0
    assert parvex.moment_of_inertia([[0, True], [2, False]]) == 2.5
    assert parvex.moment_of_inertia([[1.5, 2.5]]) == 0.0
    assert parvex.mean_pairwise_distance([[1.5, 2.5]]) is None
    assert parvex.mean_pairwise_distance(np.zeros((4, 0))) == 0.0
    assert parvex.moment_of_inertia([[np.float32(1.0)], [np.int64(3)]]) == 2.0


REFUSALS = [
    ([[0.0, 1.0], [2.0, math.nan]], ValueError,
     r"^individual 1 holds nan at locus 1; real-valued genes must be finite numbers$"),
    (np.array([[0.0, 1.0], [-np.inf, 2.0], [np.inf, 0.0]]), ValueError,
     r"^individual 1 holds -inf at locus 0; real-valued genes must be finite numbers$"),
    ([[0.0, 1.0], [2.0]], ValueError,
     r"^individual 1 has 1 genes and individual 0 has 2; real-valued individuals must all have "
     r"one length$"),
    (np.zeros(3), TypeError,
     r"population is a 1-dimensional array, one individual; pass a 2-dimensional array"),
    ([0.5, 1.5], TypeError,
     r"individual 0 is the float 0.5, not an individual: a population is a sequence of "
     r"individuals; for one individual pass \[individual\]"),
    ([[0.5, "1.5"]], TypeError,
     r"individual 0 holds a str at locus 1; real-valued genes must be numbers"),
    ([b"ACGT"], TypeError, r"individual 0 is a bytes; real-valued genes must be numbers"),
    ("ACGT", TypeError, r"population is a str; expected a population of real-valued individuals"),
    ([], ValueError, r"population is empty"),
    (np.zeros((0, 3)), ValueError, r"population is empty"),
    (np.array([["a"]]), TypeError, r"population is a buffer of format '\w+'; real-valued genes "
                                   r"must be numbers: convert it with numpy.asarray"),
]


@pytest.mark.parametrize("population, error, message", REFUSALS)
def test_refusals_name_what_was_passed(population, error, message):
    for measure in (parvex.moment_of_inertia, parvex.centroid_distance,
                    parvex.mean_pairwise_distance):
        with pytest.raises(error, match=message):
            measure(population)


def test_bad_arguments():
    with pytest.raises(ValueError, match="metric must be 'euclidean' or 'manhattan'; got 'cosine'"):
        parvex.mean_pairwise_distance([[0.0]], "cosine")
    with pytest.raises(ValueError, match="threads must be 0"):
        parvex.mean_pairwise_distance([[0.0]], threads=-1)


def test_discrete_measures_still_refuse_floats_with_their_hint():
    with pytest.raises(TypeError, match="symbols must be integers: discretise real-valued genes"):
        parvex.distance_matrix(np.zeros((2, 3)))
