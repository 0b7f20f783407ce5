#!/usr/bin/env python3
"""Writes a population as FASTA, one record per individual and one line per sequence.

Every individual is random DNA by default; with --mutation RATE every individual is instead
a copy of one random ancestor with each byte replaced by a random base with probability RATE,
as in a population under selection. The same seed gives the same file.
"""

import argparse
import random
import sys

BASES = b"ACGT"
# Maps every byte value to a base, each base from 64 values, so random bytes give uniform DNA.
TO_BASES = bytes(BASES[value % 4] for value in range(256))


def random_dna(rng, length):
    return rng.randbytes(length).translate(TO_BASES)


def mutated(rng, ancestor, rate):
    individual = bytearray(ancestor)
    position = -1
    # Distances between mutations are geometric, so the work grows with the mutations only.
    while True:
        position += 1 + int(rng.expovariate(rate)) if rate < 1 else 1
        if position >= len(individual):
            return bytes(individual)
        individual[position] = BASES[rng.randrange(4)]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output", help="the FASTA file to write; - for standard output")
    parser.add_argument("--individuals", type=int, default=100_000)
    parser.add_argument("--length", type=int, default=1_000)
    parser.add_argument("--mutation", type=float, default=None,
                        help="mutation rate per byte from one ancestor (default: no ancestor)")
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()

    rng = random.Random(arguments.seed)
    ancestor = random_dna(rng, arguments.length)
    out = sys.stdout.buffer if arguments.output == "-" else open(arguments.output, "wb")
    with out:
        for number in range(1, arguments.individuals + 1):
            if arguments.mutation is None:
                sequence = random_dna(rng, arguments.length)
            else:
                sequence = mutated(rng, ancestor, arguments.mutation)
            out.write(b">ind%d\n%s\n" % (number, sequence))


if __name__ == "__main__":
    main()
