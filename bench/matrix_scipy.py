#!/usr/bin/python3
"""Times parvex.distance_matrix(population, "hamming", threads=2) beside SciPy's
pdist(population, "hamming") on the same random integer genes in the same run, repetitions
interleaved, and prints the medians, their ratio and whether the goals hold:

- 2,000 x 1,000 and 5,000 x 200 genes of the values 0 .. 1,000: Parvex in at most half of
  SciPy's time;
- 5,000 x 200 genes of 256 values against 255 (bytes hold 255 values beside the separator):
  no more than 1.5 times the time.

SciPy gives the condensed fractions of differing positions and Parvex the square matrix of
counts; the first 300 rows of each are checked to agree. Exits with 1 when a goal is missed.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/matrix_scipy.py [--lists]
"""

import argparse
import statistics
import sys
import time

import numpy as np
from scipy.spatial.distance import pdist, squareform

import parvex

THREADS = 2


def random_genes(individuals, length, values, as_lists):
    genes = np.random.default_rng(values).integers(0, values, size=(individuals, length))
    return genes.tolist() if as_lists else genes


def elapsed(function, population):
    started = time.perf_counter()
    function(population)
    return time.perf_counter() - started


def parvex_matrix(population):
    return parvex.distance_matrix(population, "hamming", threads=THREADS)


def scipy_matrix(population):
    return pdist(population, "hamming")


def check_agreement(population):
    rows = population[:300]
    length = len(rows[0])
    expected = squareform(scipy_matrix(np.asarray(rows)) * length)
    assert np.array_equal(parvex_matrix(rows), expected), "the two matrices differ"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--lists", action="store_true",
                        help="give both lists of int lists, as DEAP holds individuals")
    arguments = parser.parse_args()

    shapes = [(2_000, 1_000, 1_001), (5_000, 200, 1_001), (5_000, 200, 255), (5_000, 200, 256)]
    medians = {}
    for individuals, length, values in shapes:
        population = random_genes(individuals, length, values, arguments.lists)
        check_agreement(population)
        times = {"parvex": [], "scipy": []}
        for _ in range(arguments.repetitions):
            times["parvex"].append(elapsed(parvex_matrix, population))
            times["scipy"].append(elapsed(scipy_matrix, population))
        medians[individuals, length, values] = {
            name: statistics.median(values) for name, values in times.items()
        }
        parvex_time = medians[individuals, length, values]["parvex"]
        scipy_time = medians[individuals, length, values]["scipy"]
        print(f"{individuals:>5} x {length:>4}, values 0 .. {values - 1:>4}: parvex {parvex_time:.3f} s,"
              f" scipy {scipy_time:.3f} s, parvex / scipy {parvex_time / scipy_time:.2f}",
              flush=True)

    goals = []
    for shape in [(2_000, 1_000, 1_001), (5_000, 200, 1_001)]:
        ratio = medians[shape]["parvex"] / medians[shape]["scipy"]
        goals.append((f"{shape[0]} x {shape[1]}: parvex / scipy {ratio:.2f} <= 0.5", ratio <= 0.5))
    step = medians[5_000, 200, 256]["parvex"] / medians[5_000, 200, 255]["parvex"]
    goals.append((f"256 values / 255 values {step:.2f} <= 1.5", step <= 1.5))
    for text, met in goals:
        print(("met:    " if met else "MISSED: ") + text)
    return 0 if all(met for _, met in goals) else 1


if __name__ == "__main__":
    sys.exit(main())
