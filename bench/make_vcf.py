#!/usr/bin/python3
"""Writes an all-sites VCF of diploid samples along one contig: every position a record, a
share of them variable (a biallelic SNP with random genotypes), the others invariant (no ALT,
every sample 0/0), and a share of the genotypes missing (./.). The same seed gives the same
file. Written to standard output; pipe it through bgzip for a compressed file.

The default size is the one the comparison with vcftools measures: 100 samples, 5,000,000
sites, 2 % variable, 1 % of the genotypes missing.
"""

import argparse
import sys

import numpy

GENOTYPES = numpy.array(["0/0", "0/1", "1/1", "./."])


def header(samples, sites):
    lines = ["##fileformat=VCFv4.2", f"##contig=<ID=chr1,length={sites}>",
             '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
             "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT"]
                       + [f"sample{i}" for i in range(samples)])]
    return "\n".join(lines) + "\n"


def block(rng, first, count, samples, variable, missing):
    """The records of positions first to first + count - 1."""
    is_variable = rng.random(count) < variable
    # Variable sites: genotypes by a random allele frequency; then missing ones anywhere.
    frequency = rng.uniform(0.05, 0.95, size=(count, 1))
    alternate = (rng.random((count, samples)) < frequency).astype(int) + \
        (rng.random((count, samples)) < frequency).astype(int)
    codes = numpy.where(is_variable[:, None], alternate, 0)
    codes = numpy.where(rng.random((count, samples)) < missing, 3, codes)
    cells = GENOTYPES[codes]
    out = []
    for row in range(count):
        alt = "C" if is_variable[row] else "."
        out.append(f"chr1\t{first + row}\t.\tA\t{alt}\t.\tPASS\t.\tGT\t" + "\t".join(cells[row]))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=100)
    parser.add_argument("--sites", type=int, default=5_000_000)
    parser.add_argument("--variable", type=float, default=0.02)
    parser.add_argument("--missing", type=float, default=0.01)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    rng = numpy.random.default_rng(arguments.seed)
    out = sys.stdout
    out.write(header(arguments.samples, arguments.sites))
    for first in range(1, arguments.sites + 1, 10_000):
        count = min(10_000, arguments.sites - first + 1)
        out.write(block(rng, first, count, arguments.samples, arguments.variable,
                        arguments.missing))


if __name__ == "__main__":
    main()
