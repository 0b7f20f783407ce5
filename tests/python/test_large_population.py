"""The measures of a population of the size a genetic algorithm evolves, given as bytes and as
the rows of a NumPy array."""

import numpy as np
import pytest

import parvex


def close_to(expected):
    return pytest.approx(expected, rel=1e-12)


@pytest.fixture(scope="module")
def evolved_rows():
    """10,000 individuals of 1,000 bytes over ACGT, each its founder with about 2% of its
    positions mutated, as in a population under selection."""
    generator = np.random.default_rng(2024)
    letters = np.frombuffer(b"ACGT", dtype=np.uint8)
    founders = letters[generator.integers(0, 4, size=(5, 1000))]
    rows = founders[generator.integers(0, 5, size=10_000)]
    mutated = generator.random(rows.shape) < 0.02
    rows[mutated] = letters[generator.integers(0, 4, size=int(mutated.sum()))]
    return rows


def column_pair_differences(rows):
    """The sum of pairwise Hamming distances from each column's letter counts."""
    counts = np.stack([(rows == letter).sum(axis=0, dtype=np.int64) for letter in b"ACGT"])
    pairs = len(rows) ** 2 - (counts**2).sum(axis=0)
    return int(pairs.sum()) // 2


def test_large_population_same_from_bytes_and_numpy_rows(evolved_rows):
    as_bytes = [row.tobytes() for row in evolved_rows]
    count, length = evolved_rows.shape
    pairwise = column_pair_differences(evolved_rows)
    for population in (as_bytes, evolved_rows, list(evolved_rows)):
        assert parvex.sum_pairwise_distances(population) == pairwise
        assert parvex.nucleotide_diversity(population) == close_to(pairwise / (length * count**2))
        assert parvex.pi(population) == close_to(pairwise / (length * count * (count - 1) / 2))
    diversity = parvex.substring_diversity(as_bytes)
    assert 1 < diversity < count
    assert parvex.substring_diversity(evolved_rows, threads=2) == diversity
    assert parvex.substring_diversity(list(evolved_rows)) == diversity
