"""parvex.distance_matrix against the pairwise functions and against parvex-measure --matrix."""

import csv
import os
import random
import subprocess

import numpy as np
import pytest

import parvex

PAIRWISE = {"hamming": parvex.hamming_distance, "substring": parvex.substring_distance}


def random_population(rng, alphabet, individuals, shortest, longest):
    return [
        bytes(rng.choice(alphabet) for _ in range(rng.randint(shortest, longest)))
        for _ in range(individuals)
    ]


# Small and large alphabets, lengths that differ, the separator inside, more rows than a block.
POPULATIONS = [
    ("DNA", b"ACGT", 30, 100, 100),
    ("DNA of differing lengths", b"ACGT", 30, 0, 90),
    ("every byte", bytes(range(256)), 20, 1, 70),
    ("separators inside", b"ab\xff", 25, 0, 10),
    ("more than a block of rows", b"AC", 130, 5, 8),
]


@pytest.mark.parametrize("why, alphabet, individuals, shortest, longest", POPULATIONS)
@pytest.mark.parametrize("distance", ["hamming", "substring"])
@pytest.mark.parametrize("threads", [1, 3])
def test_every_entry_is_the_distance_of_its_pair(
    why, alphabet, individuals, shortest, longest, distance, threads
):
    population = random_population(random.Random(why), alphabet, individuals, shortest, longest)
    matrix = parvex.distance_matrix(population, distance, threads=threads)
    assert matrix.dtype == np.float64
    assert matrix.shape == (individuals, individuals)
    pairwise = PAIRWISE[distance]
    expected = [[pairwise(a, b) for b in population] for a in population]
    assert matrix.tolist() == expected


def test_takes_every_population_form():
    rows = np.frombuffer(b"AAAAAAATAATT", dtype=np.uint8).reshape(3, 4)
    expected = [[0.0, 1.0, 2.0], [1.0, 0.0, 1.0], [2.0, 1.0, 0.0]]
    for population in (rows, list(rows), [b"AAAA", bytearray(b"AAAT"), "AATT"]):
        assert parvex.distance_matrix(population).tolist() == expected


def brute_force_distance(distance, a, b):
    """The two distances straight from their definitions, for any symbols."""
    if distance == "hamming":
        shorter = min(len(a), len(b))
        return float(sum(x != y for x, y in zip(a, b)) + max(len(a), len(b)) - shorter)

    def substrings(s):
        return {tuple(s[i:j]) for i in range(len(s)) for j in range(i + 1, len(s) + 1)}

    union = substrings(a) | substrings(b)
    return 1.0 - len(substrings(a) & substrings(b)) / len(union) if union else 0.0


# Integer genes: beyond 255 distinct values (counted pair by pair), and within them (renumbered
# onto bytes, where 255 is a gene and not a separator).
SYMBOL_POPULATIONS = [
    ("permutations of 300 cities", lambda rng: [rng.sample(range(300), 300) for _ in range(6)]),
    (
        "wide values of differing lengths",
        lambda rng: [
            [rng.choice([0, 255, 2**40, 2**64 - 1, rng.randrange(2**64)]) for _ in range(n)]
            for n in (0, 3, 17, 40, 40, 9)
        ]
        + [list(range(1000, 1300))],
    ),
    ("gene 255 among few", lambda rng: [[rng.choice([1, 2, 255]) for _ in range(12)] for _ in range(8)]),
]


@pytest.mark.parametrize("why, make", SYMBOL_POPULATIONS)
@pytest.mark.parametrize("distance", ["hamming", "substring"])
def test_symbol_populations_give_the_distances_of_their_definitions(why, make, distance):
    population = make(random.Random(why))
    matrix = parvex.distance_matrix(population, distance, threads=2)
    expected = [[brute_force_distance(distance, a, b) for b in population] for a in population]
    assert matrix.shape == (len(population), len(population))
    assert np.allclose(matrix, expected, rtol=0, atol=1e-12)
    assert np.array_equal(matrix, matrix.T)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (([b"ab"], "jaccard"), ValueError, "distance must be 'hamming' or 'substring'"),
        (([],), ValueError, ""),
        ((b"ab",), TypeError, ""),
        (([b"ab", 3],), TypeError, ""),
    ],
)
def test_bad_arguments_raise(arguments, error, message):
    with pytest.raises(error, match=message):
        parvex.distance_matrix(*arguments)
    with pytest.raises(ValueError, match="threads must be 0"):
        parvex.distance_matrix([b"ab"], threads=-1)


def measure_program():
    program = os.environ.get("PARVEX_MEASURE")
    if not program:
        pytest.skip("PARVEX_MEASURE names no parvex-measure to compare with")
    return program


@pytest.mark.parametrize("distance", ["hamming", "substring"])
def test_the_same_values_as_parvex_measure(tmp_path, distance):
    population = random_population(random.Random(distance), b"ACGT-", 40, 30, 30)
    fasta = tmp_path / "population.fa"
    fasta.write_text("".join(f">r{i}\n{p.decode()}\n" for i, p in enumerate(population)))
    written = tmp_path / "m.csv"
    subprocess.run(
        [measure_program(), "--matrix", str(written), "--distance", distance, str(fasta)],
        check=True,
        capture_output=True,
    )
    with open(written, newline="") as rows:
        table = list(csv.reader(rows))
    assert table[0] == [""] + [f"r{i}" for i in range(len(population))]
    from_program = np.array([[float(value) for value in row[1:]] for row in table[1:]])
    assert np.array_equal(parvex.distance_matrix(population, distance, threads=2), from_program)
