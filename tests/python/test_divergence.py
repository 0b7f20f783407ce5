"""The statistics between populations, divergence() and compare(): on real alignments that Debian
packages ship, split by populations files, beside what DendroPy's pairwise functions give; on
random alignments, each pair and window of compare() beside divergence() of the same slices; on
integer genes in the forms genetic-algorithm libraries hold them; and the errors.
"""

import math
import os
import random

import pytest

import parvex

dendropy = pytest.importorskip(
    "dendropy", reason="DendroPy is missing: apt-get install python3-dendropy")
from dendropy.calculate import popgenstat  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DROSOPHILA = "/usr/share/doc/python-biopython-doc/Tests/codonalign/drosophilla.fasta.gz"
DROSOPHILA_POPULATIONS = os.path.join(HERE, "..", "data", "drosophila_adh.populations")
SEAVIEW_DNA = "/usr/share/doc/seaview/examples/dna.phy"

STATISTICS = ["dxy", "da", "fst_hudson", "snn", "substring_differentiation", "pi_1", "pi_2"]


def read_populations_file(path):
    """{population: [individual names]} in the order the file first names them."""
    populations = {}
    with open(path) as handle:
        for line in handle:
            if line.strip() and not line.startswith("#"):
                name, population = line.split()
                populations.setdefault(population, []).append(name)
    return populations


def split_alignment(path, populations_of):
    if not os.path.exists(path):
        pytest.skip(f"{path} is not installed (scripts/install-deps.sh installs it)")
    names, individuals = parvex.read_population(path)
    by_name = dict(zip(names, individuals))
    return {population: [by_name[name] for name in members]
            for population, members in populations_of.items()}


def dendropy_pair(x, y):
    """pi of each and dxy per site from DendroPy's pairwise functions, on complete columns."""
    matrix = dendropy.DnaCharacterMatrix.from_dict(
        {f"s{i}": row.decode("ascii") for i, row in enumerate(x + y)})
    sequences = [matrix[taxon] for taxon in matrix.taxon_namespace]
    pair = popgenstat.PopulationPairSummaryStatistics(sequences[:len(x)], sequences[len(x):])
    length = len(x[0])

    def pi(rows):
        return popgenstat.nucleotide_diversity(dendropy.DnaCharacterMatrix.from_dict(
            {f"s{i}": row.decode("ascii") for i, row in enumerate(rows)}))

    return pi(x), pi(y), pair.average_number_of_pairwise_differences_between / length


REAL_SPLITS = [
    pytest.param(DROSOPHILA, lambda: read_populations_file(DROSOPHILA_POPULATIONS),
                 id="drosophila-species"),
    pytest.param(SEAVIEW_DNA, lambda: {"others": ["Bovine", "Mouse", "Gibbon"],
                                       "great apes": ["Orang", "Gorilla", "Chimp", "Human"]},
                 id="seaview-mammals"),
]


@pytest.mark.parametrize("path,populations_of", REAL_SPLITS)
def test_real_alignments_match_dendropy(path, populations_of):
    populations = split_alignment(path, populations_of())
    rows = parvex.compare(populations, dna=True)
    names = list(populations)
    expected_pairs = [(a, b) for i, a in enumerate(names) for b in names[i + 1:]]
    assert list(zip(rows["population_1"], rows["population_2"])) == expected_pairs
    for row, (a, b) in enumerate(expected_pairs):
        pi_1, pi_2, dxy = dendropy_pair(populations[a], populations[b])
        assert rows["pi_1"][row] == pytest.approx(pi_1, rel=1e-12)
        assert rows["pi_2"][row] == pytest.approx(pi_2, rel=1e-12)
        assert rows["dxy"][row] == pytest.approx(dxy, rel=1e-12)
        assert rows["da"][row] == pytest.approx(dxy - (pi_1 + pi_2) / 2, rel=1e-12, abs=1e-15)
        assert rows["fst_hudson"][row] == pytest.approx(1 - (pi_1 + pi_2) / 2 / dxy, rel=1e-12)
        assert 0.5 <= rows["snn"][row] <= 1
        assert 1 <= rows["substring_differentiation"][row] <= 2


def test_drosophila_species_are_apart():
    populations = split_alignment(DROSOPHILA, read_populations_file(DROSOPHILA_POPULATIONS))
    assert [len(population) for population in populations.values()] == [4, 12, 11]
    rows = parvex.compare(populations, dna=True)
    assert rows["snn"] == [1.0, 1.0, 1.0]
    assert all(fst > 0.5 for fst in rows["fst_hudson"])


def random_alignment(generator, n, length, alphabet=b"ACGTacgtN-?"):
    common = [generator.choice(alphabet) for _ in range(length)]
    return [bytes(generator.choice(alphabet) if generator.random() < 0.3 else base
                  for base in common) for _ in range(n)]


@pytest.mark.parametrize("seed", range(8))
def test_compare_gives_divergence_of_each_pair_and_window(seed):
    generator = random.Random(seed)
    length = generator.randint(1, 40)
    populations = {name: random_alignment(generator, generator.randint(1, 6), length)
                   for name in ["north", "south", "east"][:generator.randint(2, 3)]}
    window, step = generator.randint(1, 12), generator.randint(1, 12)
    rows = parvex.compare(populations, window=window, step=step, missing=b"-", dna=True)
    starts = list(range(1, length + 1, step))
    names = list(populations)
    pairs = [(a, b) for i, a in enumerate(names) for b in names[i + 1:]]
    assert rows["window_start"] == [start for start in starts for _ in pairs]
    assert rows["window_end"] == [min(start + window - 1, length) for start in starts
                                  for _ in pairs]
    for row in range(len(rows["dxy"])):
        a, b = rows["population_1"][row], rows["population_2"][row]
        first, last = rows["window_start"][row] - 1, rows["window_end"][row]
        expected = parvex.divergence([i[first:last] for i in populations[a]],
                                     [i[first:last] for i in populations[b]],
                                     missing=b"-", dna=True)
        for key in STATISTICS:
            assert rows[key][row] == expected[key], (row, key)


def test_every_key_names_a_list_of_one_length():
    rows = parvex.compare({"a": ["ACGT"], "b": ["ACGA"], "c": ["TCGA"]})
    assert list(rows) == ["population_1", "population_2"] + STATISTICS
    assert {len(values) for values in rows.values()} == {3}
    assert rows["pi_1"] == [None, None, None], "one individual has no pi"
    windowed = parvex.compare({"a": ["ACGT"], "b": ["ACGA"]}, window=2)
    assert list(windowed)[:4] == ["window_start", "window_end", "population_1", "population_2"]
    pandas = pytest.importorskip("pandas")
    table = pandas.DataFrame(windowed)
    assert list(table["window_start"]) == [1, 3]
    assert list(table["dxy"]) == [0.0, 0.5]


def test_integer_genes_in_every_form_agree():
    np = pytest.importorskip("numpy")
    creator = pytest.importorskip("deap.creator")
    base = pytest.importorskip("deap.base")
    if not hasattr(creator, "DivergenceIndividual"):
        creator.create("DivergenceFitness", base.Fitness, weights=(1.0,))
        creator.create("DivergenceIndividual", list, fitness=creator.DivergenceFitness)
    generator = random.Random(3)
    islands = [[[generator.choice([0, 1, 2, 300, 2**40]) for _ in range(30)]
                for _ in range(generator.randint(2, 6))] for _ in range(3)]
    as_lists = parvex.compare({f"island {i}": island for i, island in enumerate(islands)})
    as_deap = parvex.compare({f"island {i}": [creator.DivergenceIndividual(g) for g in island]
                              for i, island in enumerate(islands)})
    as_numpy = parvex.compare({f"island {i}": np.array(island, dtype=np.int64)
                               for i, island in enumerate(islands)})
    assert as_lists == as_deap == as_numpy
    # The same genes as bytes, each value one byte.
    codes = {0: b"a", 1: b"b", 2: b"c", 300: b"d", 2**40: b"e"}
    as_bytes = parvex.compare({f"island {i}": [b"".join(codes[g] for g in genes)
                                               for genes in island]
                               for i, island in enumerate(islands)})
    assert as_bytes == as_lists


def test_islands_that_never_mix():
    one = [[1, 2, 3, 4]] * 3
    other = [[5, 6, 7, 8], [5, 6, 7, 9]]
    values = parvex.divergence(one, other)
    assert values["snn"] == 1.0
    assert values["substring_differentiation"] == 2.0
    assert values["fst_hudson"] == pytest.approx(1 - (0 + 0.25) / 2 / 1.0)


@pytest.mark.parametrize("call,error,message", [
    (lambda: parvex.divergence([b"AC"], [[1, 2]]), TypeError,
     "population 'y' holds integer genes and population 'x' sequences of bytes"),
    (lambda: parvex.divergence([b"AC"], []), ValueError, "population 'y': population is empty"),
    (lambda: parvex.compare({"a": [b"AC"], "b": [b"ACG"]}, window=2), ValueError,
     "population 'b', individual 0 has length 3 where population 'a', individual 0 has 2"),
    (lambda: parvex.compare({"a": [b"AC"], "b": [b"AC", b"A"]}, window=1), ValueError,
     "population 'b', individual 1 has length 1"),
    (lambda: parvex.compare({"a": [b"AC"]}), ValueError, "two populations or more"),
    (lambda: parvex.compare([[b"AC"], [b"AC"]]), TypeError, "mapping"),
    (lambda: parvex.compare({"a": [b"AC"], "b": [b"AC"]}, window=0), ValueError,
     "window must be a positive number of columns"),
    (lambda: parvex.compare({"a": [b"AC"], "b": [b"AC"]}, step=2), ValueError,
     "step needs a window"),
    (lambda: parvex.divergence([[1]], [[2]], dna=True), ValueError, "integer genes"),
    (lambda: parvex.divergence([[1.5]], [[2]]), TypeError, "population 'x': individual 0"),
], ids=["bytes and genes", "empty", "lengths between", "lengths within", "one population",
        "not a mapping", "window 0", "step alone", "dna for genes", "float genes"])
def test_errors_name_the_population(call, error, message):
    with pytest.raises(error, match=None) as raised:
        call()
    assert message in str(raised.value)


def test_unequal_lengths_leave_only_the_substrings():
    values = parvex.divergence(["ACG"], ["AC", "A"])
    assert values["substring_differentiation"] == pytest.approx(12 / 9)
    assert all(values[key] is None for key in STATISTICS if key != "substring_differentiation")


def test_not_defined_is_none():
    values = parvex.divergence(["A-"], ["-C"], missing="-")
    assert values["dxy"] is None and values["fst_hudson"] is None
    assert values["snn"] == 0.0
    assert not math.isnan(values["substring_differentiation"])
