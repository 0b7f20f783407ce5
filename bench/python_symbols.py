#!/usr/bin/python3
"""Times the module's measures on one population given two ways: as a 2-dimensional NumPy int64
array (individuals of integer symbols) and as the same values in a uint8 array (byte strings),
in turn, and prints the median of each and their ratio. The values are 26 symbols, 0 to 25, so
both give the same results.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_symbols.py [--rows 10000]
"""

import argparse
import statistics
import time

import numpy as np

import parvex


def measure(population):
    """What a GA run records each generation: both diversities."""
    started = time.perf_counter()
    values = parvex.substring_diversity(population), parvex.pi(population)
    return time.perf_counter() - started, values


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=10_000)
    parser.add_argument("--columns", type=int, default=1_000)
    parser.add_argument("--repetitions", type=int, default=5)
    arguments = parser.parse_args()

    genes = np.random.default_rng(14).integers(0, 26, size=(arguments.rows, arguments.columns))
    forms = {"int64": genes.astype(np.int64), "uint8": genes.astype(np.uint8)}
    times = {name: [] for name in forms}
    results = {}
    for _ in range(arguments.repetitions):
        for name, population in forms.items():
            elapsed, results[name] = measure(population)
            times[name].append(elapsed)
    assert results["int64"] == results["uint8"], results

    medians = {name: statistics.median(values) for name, values in times.items()}
    for name, median in medians.items():
        print(f"{arguments.rows} x {arguments.columns} {name:5}: median {median:.3f} s "
              f"(min {min(times[name]):.3f}, max {max(times[name]):.3f})")
    print(f"int64 / uint8: {medians['int64'] / medians['uint8']:.2f}")


if __name__ == "__main__":
    main()
