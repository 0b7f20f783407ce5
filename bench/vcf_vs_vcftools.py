#!/usr/bin/python3
"""Times parvex-measure against Debian's vcftools on the same all-sites VCF, in the same run.

The file (written once by bench/make_vcf.py, bgzip-compressed with a tabix index, and kept in
the work directory for the next run): by default 100 diploid samples and 5,000,000 sites, 2 %
variable, 1 % of the genotypes missing, with a populations file of two populations (the first
half of the samples A, the second B). vcftools runs three times, as its users run it for these
statistics: --window-pi 10000, --TajimaD 10000, and --weir-fst-pop A --weir-fst-pop B
--fst-window-size 10000; their times are summed. parvex-measure runs once and gives all of it:
pi, Tajima's D and the rest per window and population, dxy, da and fst_hudson per window and
pair, and Weir and Cockerham's Fst wherever the build measures it (the first figures, in the
README, were taken before it did). Each side's peak memory is what /usr/bin/time -v reports (the largest of vcftools' runs).
The goal: parvex-measure in at most 0.1 x vcftools' summed time.

    bench/vcf_vs_vcftools.py                     # the full size, three rounds
    bench/vcf_vs_vcftools.py --quick             # 200,000 sites, one round
    bench/vcf_vs_vcftools.py --samples 1000 --sites 200000 --no-vcftools   # memory alone

Needs vcftools, bgzip and tabix (apt-get install vcftools tabix) and NumPy for the generator.
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = 10000


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "release", "cli",
                                                          "parvex-measure"))
    parser.add_argument("--samples", type=int, default=100)
    parser.add_argument("--sites", type=int, default=5_000_000)
    parser.add_argument("--rounds", type=int, default=3,
                        help="times each side runs, one after the other, to see the spread")
    parser.add_argument("--quick", action="store_true", help="200,000 sites, one round")
    parser.add_argument("--threads", type=int, default=0,
                        help="parvex-measure --threads (0: all cores)")
    parser.add_argument("--no-vcftools", action="store_true",
                        help="time parvex-measure alone (its memory for many samples)")
    parser.add_argument("--work", default="/tmp/parvex-vcf-bench",
                        help="where the file is written and kept")
    options = parser.parse_args()
    if options.quick:
        options.sites, options.rounds = 200_000, 1
    return options


def input_files(options):
    """The VCF (written unless already there), its index and the populations files."""
    os.makedirs(options.work, exist_ok=True)
    stem = os.path.join(options.work, f"calls-{options.samples}x{options.sites}")
    vcf = stem + ".vcf.gz"
    if not os.path.exists(vcf + ".tbi"):
        print(f"writing {vcf} ...", flush=True)
        with open(vcf + ".part", "wb") as out:
            generator = subprocess.Popen(
                [sys.executable, os.path.join(HERE, "make_vcf.py"), "--samples",
                 str(options.samples), "--sites", str(options.sites)], stdout=subprocess.PIPE)
            subprocess.run(["bgzip", "-@", "2"], stdin=generator.stdout, stdout=out, check=True)
            if generator.wait() != 0:
                sys.exit("bench/make_vcf.py failed")
        os.replace(vcf + ".part", vcf)
        subprocess.run(["tabix", "-f", "-p", "vcf", vcf], check=True)
    names = [f"sample{i}" for i in range(options.samples)]
    half = len(names) // 2
    groups = {"A": names[:half], "B": names[half:]}
    populations = stem + ".populations.txt"
    with open(populations, "w") as out:
        out.writelines(f"{name}\t{group}\n" for group, members in groups.items()
                       for name in members)
    lists = {}
    for group, members in groups.items():
        lists[group] = f"{stem}.{group}.txt"
        with open(lists[group], "w") as out:
            out.writelines(f"{name}\n" for name in members)
    return vcf, populations, lists


def timed(command, output):
    """Wall seconds and peak resident memory (KiB) of one run."""
    start = time.monotonic()
    with open(output, "wb") as out:
        result = subprocess.run(["/usr/bin/time", "-v", *command], stdout=out,
                                stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{result.stderr}")
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    return seconds, peak


def vcftools_runs(vcf, lists, work):
    out = os.path.join(work, "vcftools")
    return [["vcftools", "--gzvcf", vcf, "--window-pi", str(WINDOW), "--out", out],
            ["vcftools", "--gzvcf", vcf, "--TajimaD", str(WINDOW), "--out", out],
            ["vcftools", "--gzvcf", vcf, "--weir-fst-pop", lists["A"], "--weir-fst-pop",
             lists["B"], "--fst-window-size", str(WINDOW), "--out", out]]


def load():
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def main():
    options = arguments()
    vcf, populations, lists = input_files(options)
    parvex = [options.program, "--tsv", "--window", str(WINDOW), "--populations", populations,
              "--threads", str(options.threads), vcf]
    print(f"{options.samples} samples x {options.sites} sites, window {WINDOW}; "
          f"{os.cpu_count()} cores")
    for round in range(1, options.rounds + 1):
        print(f"round {round}: {load()}", flush=True)
        seconds, peak = timed(parvex, os.path.join(options.work, "parvex.tsv"))
        print(f"  parvex-measure (one run): {seconds:8.2f} s  peak {peak / 1024:8.1f} MiB",
              flush=True)
        if options.no_vcftools:
            continue
        total, largest = 0.0, 0
        for command in vcftools_runs(vcf, lists, options.work):
            run_seconds, run_peak = timed(command, os.devnull)
            total += run_seconds
            largest = max(largest, run_peak)
            print(f"  vcftools {command[3]:<16}  {run_seconds:8.2f} s  peak "
                  f"{run_peak / 1024:8.1f} MiB", flush=True)
        print(f"  vcftools (sum of three):  {total:8.2f} s  peak {largest / 1024:8.1f} MiB")
        ratio = seconds / total
        print(f"  ratio parvex / vcftools: {ratio:.3f}  "
              f"({'meets' if ratio <= 0.1 else 'misses'} the goal of 0.1)", flush=True)
    print(f"after: {load()}")


if __name__ == "__main__":
    main()
