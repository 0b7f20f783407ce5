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
