"""The real parvex-measure on VCF files: random small files of every ploidy and missing pattern
against a slow reference written from the definitions, alignments turned into VCF by Debian's
snp-sites against the alignment measured directly (pi, S, theta W, D and the haplotypes),
vcftools' window pi, Tajima's D and weighted Weir and Cockerham Fst, Weir and Cockerham's
components in exact fractions, the haplotypes of random phased windows, the real VCFs Debian's
python-pyvcf-examples ships, and the errors a user meets.

CTest sets PARVEX_MEASURE to the program; by hand:
PARVEX_MEASURE=build/dev/cli/parvex-measure /usr/bin/python3 -m pytest tests/cli/test_vcf.py
"""

import glob
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
from fractions import Fraction

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import hostile_vcf  # noqa: E402

PROGRAM = os.environ.get("PARVEX_MEASURE", "build/release/cli/parvex-measure")
PYVCF_EXAMPLES = "/usr/share/doc/python3-vcf/test"
BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"
SEAVIEW_EXAMPLES = "/usr/share/doc/seaview/examples"

COMPONENTS = ["sites", "differences", "comparisons", "missing_comparisons", "complete_sites"]
STATISTICS = ["pi", "segregating_sites", "theta_watterson", "tajimas_d"]
# The reference's sums beside the columns of COMPONENTS.
SUMMED = ["segregating", "complete_differences", "singletons"]


def run(*arguments, input=None):
    return subprocess.run([PROGRAM, *map(str, arguments)], capture_output=True, text=True,
                          input=input)


def tsv_rows(output):
    """The rows of --tsv output, after its first line that says what the file lists."""
    lines = output.splitlines()
    assert lines[0].startswith("# ")
    header = lines[1].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[2:]]


def number(text):
    return None if text in ("NA", "not defined") else float(text)


def needs(tool, package):
    if shutil.which(tool) is None:
        pytest.skip(f"{tool} is missing: apt-get install {package}")


# The slow reference: every pair of copies of every position, from the definitions.

def site_sums(copies):
    """Sums of one site from its copies: allele numbers, None for a missing copy."""
    sums = dict.fromkeys(COMPONENTS + SUMMED, 0)
    for i in range(len(copies)):
        for j in range(i + 1, len(copies)):
            if copies[i] is None or copies[j] is None:
                sums["missing_comparisons"] += 1
            else:
                sums["comparisons"] += 1
                sums["differences"] += copies[i] != copies[j]
    sums["sites"] = int(sums["comparisons"] > 0)
    sums["copies"] = set()
    if copies and None not in copies:
        sums["complete_sites"] = 1
        sums["segregating"] = int(len(set(copies)) > 1)
        sums["complete_differences"] = sums["differences"]
        sums["copies"] = {len(copies)}
        single = sum(copies.count(allele) == 1 for allele in set(copies))
        sums["singletons"] = single - (single == len(copies))
    return sums


def statistics(sums):
    pi = sums["differences"] / sums["comparisons"] if sums["comparisons"] else None
    theta = tajima = None
    if sums["complete_sites"] and len(sums["copies"]) == 1 and min(sums["copies"]) >= 2:
        n = min(sums["copies"])
        a1 = sum(1 / i for i in range(1, n))
        a2 = sum(1 / i ** 2 for i in range(1, n))
        s = sums["segregating"]
        theta = s / a1 / sums["complete_sites"]
        if n >= 4 and s > 0:
            k = sums["complete_differences"] / (n * (n - 1) / 2)
            b1 = (n + 1) / (3 * (n - 1))
            b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1))
            c1 = b1 - 1 / a1
            c2 = b2 - (n + 2) / (a1 * n) + a2 / a1 ** 2
            e1 = c1 / a1
            e2 = c2 / (a1 ** 2 + a2)
            tajima = (k - s / a1) / math.sqrt(e1 * s + e2 * s * (s - 1))
    return {"pi": pi, "segregating_sites": sums["segregating"], "theta_watterson": theta,
            "tajimas_d": tajima, "singletons": sums["singletons"]}


def add(total, sums):
    for key in COMPONENTS + SUMMED:
        total[key] += sums[key]
    total["copies"] |= sums["copies"]


class RandomVcf:
    """A random VCF: contigs with a ploidy per sample (mixed only where no position is left
    unlisted), multi-allelic SNPs, invariant records, missing copies, and records to skip."""

    def __init__(self, seed, mode):
        self.random = random.Random(seed)
        r = self.random
        self.mode = mode  # "all-sites", "assume-invariant" or "sites"
        self.samples = [f"s{i}" for i in range(r.randint(1, 5))]
        self.contigs = []
        self.callable = {}
        for c in range(r.randint(1, 3)):
            name = f"chr{c + 1}"
            length = r.randint(5, 40)
            ploidy = [r.choice([1, 2, 2, 3]) for _ in self.samples]
            mixed = mode == "all-sites" and r.random() < 0.3
            if mode == "sites":
                self.callable[name] = {p for p in range(1, length + 1) if r.random() < 0.7}
            records = {}
            for position in range(1, length + 1):
                if r.random() < (0.9 if mode == "all-sites" else 0.4):
                    records[position] = self.record(ploidy, mixed)
            self.contigs.append((name, length, ploidy, records))

    def record(self, ploidy, mixed):
        r = self.random
        kind = r.random()
        if kind < 0.05:
            return {"ref": "AT", "alt": ["A"], "skip": True}
        if kind < 0.1:
            return {"ref": "A", "alt": ["C"], "filter": "LowQual", "skip": True}
        alts = r.sample("CGT", r.choice([0, 1, 1, 2, 3]))
        genotypes = []
        for p in ploidy:
            copies = p if not mixed else r.choice([1, 2, 3])
            called = [r.randint(0, len(alts)) if r.random() < 0.85 else None
                      for _ in range(copies)]
            if mixed and called == [None]:
                # A lone '.' stands for all the copies of the sample seen on the contig so far,
                # which is not one copy where the ploidy changes from record to record.
                called = [0]
            # A lone '.' stands for all copies of a sample, as its called genotypes on the contig
            # give them, two before its first call; a haploid missing copy is written so too.
            lone = not mixed and all(c is None for c in called) and (
                len(called) == 1 or r.random() < 0.5)
            genotypes.append((called, lone))
        return {"ref": "A", "alt": alts, "genotypes": genotypes, "skip": False,
                "filter": r.choice(["PASS", "."])}

    def text(self):
        lines = ["##fileformat=VCFv4.2"]
        for name, length, _, _ in self.contigs:
            lines.append(f"##contig=<ID={name},length={length}>")
        lines.append('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">')
        lines.append("\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                                "FORMAT"] + self.samples))
        for name, _, ploidy, records in self.contigs:
            for position, record in records.items():
                if "genotypes" in record:
                    cells = ["." if lone else self.random.choice("/|").join(
                        "." if c is None else str(c) for c in called)
                        for called, lone in record["genotypes"]]
                else:
                    cells = ["/".join("0" * p) for p in ploidy]
                lines.append("\t".join([name, str(position), ".", record["ref"],
                                        ",".join(record["alt"]) or ".", ".",
                                        record.get("filter", "PASS"), ".", "GT"] + cells))
        return "\n".join(lines) + "\n"

    def bed(self):
        return "".join(f"{name}\t{p - 1}\t{p}\n" for name, positions in self.callable.items()
                       for p in sorted(positions))

    @staticmethod
    def called_ploidies(measured, samples):
        """After each measured position, the ploidy of each sample's genotypes so far, a lone '.'
        aside (0 before its first other genotype)."""
        seen = [0] * samples
        after = {}
        for position in sorted(measured):
            for i, (called, lone) in enumerate(measured[position]["genotypes"]):
                if not lone:
                    seen[i] = max(seen[i], len(called))
            after[position] = list(seen)
        return after

    @staticmethod
    def site_copies(record, seen, members):
        copies = []
        for i in members:
            called, lone = record["genotypes"][i]
            copies += [None] * (seen[i] or 2) if lone else called
        return copies

    @staticmethod
    def unlisted_copies(position, ploidies, members):
        """An unlisted position counts as invariant with the ploidies the next measured record
        (or the last) leaves: a sample with nothing but lone '.' so far misses two copies."""
        later = [p for p in ploidies if p > position]
        seen = ploidies[min(later) if later else max(ploidies)]
        return [copy for i in members for copy in ([0] * seen[i] if seen[i] else [None] * 2)]

    def between(self, window, step, xs, ys):
        """Per window, the pairs of one copy of the samples `xs` and one of `ys`, every position
        not listed counted as invariant (--assume-invariant)."""
        rows = []
        for name, length, ploidy, records in self.contigs:
            measured = {p: rec for p, rec in records.items() if not rec["skip"]}
            if not measured:
                continue
            ploidies = self.called_ploidies(measured, len(self.samples))
            for start in range(1, length + 1, step):
                sums = dict.fromkeys(["between_differences", "between_comparisons",
                                      "missing_between_comparisons"], 0)
                for position in range(start, min(start + window - 1, length) + 1):
                    if position in measured:
                        x = self.site_copies(measured[position], ploidies[position], xs)
                        y = self.site_copies(measured[position], ploidies[position], ys)
                    else:
                        x = self.unlisted_copies(position, ploidies, xs)
                        y = self.unlisted_copies(position, ploidies, ys)
                    for a in x:
                        for b in y:
                            if a is None or b is None:
                                sums["missing_between_comparisons"] += 1
                            else:
                                sums["between_comparisons"] += 1
                                sums["between_differences"] += a != b
                rows.append(sums)
        return rows

    def expected(self, window, step, members=None):
        """Rows of the windows of every contig with a measured record, from the definitions,
        for the samples numbered `members` (all by default)."""
        members = range(len(self.samples)) if members is None else members
        rows = []
        for name, length, ploidy, records in self.contigs:
            measured = {p: rec for p, rec in records.items() if not rec["skip"]}
            if self.mode == "sites":
                measured = {p: rec for p, rec in measured.items() if p in self.callable[name]}
            if not measured:
                continue
            ploidies = self.called_ploidies(measured, len(self.samples))
            start = 1
            while start <= length:
                end = min(start + window - 1, length)
                total = site_sums([])
                for position in range(start, end + 1):
                    if position in measured:
                        add(total, site_sums(self.site_copies(
                            measured[position], ploidies[position], members)))
                    elif self.mode == "assume-invariant" or (
                            self.mode == "sites" and position in self.callable[name]):
                        add(total, site_sums(self.unlisted_copies(position, ploidies, members)))
                rows.append((name, start, end, total))
                start += step
        return rows


@pytest.mark.parametrize("mode", ["all-sites", "assume-invariant", "sites"])
def test_random_files_match_the_pairs_of_every_copy(tmp_path, mode):
    for seed in range(40):
        vcf = RandomVcf(seed, mode)
        path = tmp_path / f"random{seed}.vcf"
        path.write_text(vcf.text())
        window = vcf.random.randint(1, 15)
        step = vcf.random.randint(1, 15)
        arguments = ["--tsv", "--window", window, "--step", step]
        # Random files list too few positions to pass for all-sites files by their records.
        if mode == "all-sites":
            arguments.append("--all-sites")
        if mode == "assume-invariant":
            arguments.append("--assume-invariant")
        if mode == "sites":
            (tmp_path / "sites.bed").write_text(vcf.bed())
            arguments += ["--sites", tmp_path / "sites.bed"]
        result = run(*arguments, path)
        assert result.returncode == 0, (seed, result.stderr)
        rows = tsv_rows(result.stdout)
        expected = vcf.expected(window, step)
        assert len(rows) == len(expected), seed
        for row, (contig, start, end, sums) in zip(rows, expected):
            where = (seed, contig, start, end)
            assert (row["contig"], int(row["window_start"]), int(row["window_end"]),
                    row["population"]) == (contig, start, end, "all"), where
            for key in COMPONENTS:
                assert int(row[key]) == sums[key], (where, key)
            for key, value in statistics(sums).items():
                assert number(row[key]) == pytest.approx(value, rel=1e-9, abs=1e-12), (where, key)


def test_populations_are_measured_each_from_their_own_samples(tmp_path):
    for seed in range(20):
        vcf = RandomVcf(100 + seed, "assume-invariant")
        path = tmp_path / "calls.vcf"
        path.write_text(vcf.text())
        # Samples in two populations, named out of order, the last sample left out when there
        # are three or more.
        listed = len(vcf.samples) - (len(vcf.samples) >= 3)
        groups = {"north": [i for i in range(listed) if i % 2 == 1],
                  "south": [i for i in range(listed) if i % 2 == 0]}
        groups = {name: members for name, members in groups.items() if members}
        (tmp_path / "populations.txt").write_text("".join(
            f"{vcf.samples[i]}\t{name}\n" for name, members in groups.items() for i in members))
        result = run("--tsv", "--assume-invariant", "--window", 7, "--populations",
                     tmp_path / "populations.txt", path)
        assert result.returncode == 0, (seed, result.stderr)
        assert ("samples that --populations does not list" in result.stderr) == (listed < len(
            vcf.samples)), seed
        rows = tsv_rows(result.stdout)
        names = list(groups)
        expected = {name: vcf.expected(7, 7, members) for name, members in groups.items()}
        between = vcf.between(7, 7, *groups.values()) if len(groups) == 2 else None
        kinds = len(groups) + (between is not None)
        assert len(rows) == len(expected[names[0]]) * kinds, seed
        for i, row in enumerate(rows):
            window = i // kinds
            if i % kinds < len(groups):
                name = names[i % kinds]
                contig, start, end, sums = expected[name][window]
                assert (row["population"], row["contig"], int(row["window_start"])) == \
                    (name, contig, start), seed
                for key in COMPONENTS:
                    assert int(row[key]) == sums[key], (seed, name, key)
                for key, value in statistics(sums).items():
                    assert number(row[key]) == pytest.approx(value, rel=1e-9, abs=1e-12), \
                        (seed, key)
                continue
            assert (row["population"], row["population_1"], row["population_2"]) == \
                ("", names[0], names[1]), seed
            pair = between[window]
            for key in ["between_differences", "between_comparisons",
                        "missing_between_comparisons"]:
                assert int(row[key]) == pair[key], (seed, key)
            pi = [statistics(expected[name][window][3])["pi"] for name in names]
            dxy = pair["between_differences"] / pair["between_comparisons"] \
                if pair["between_comparisons"] else None
            da = fst = None
            if dxy is not None and None not in pi:
                da = dxy - sum(pi) / 2
                fst = 1 - sum(pi) / 2 / dxy if dxy > 0 else None
            for key, value in [("dxy", dxy), ("da", da), ("fst_hudson", fst)]:
                assert number(row[key]) == pytest.approx(value, rel=1e-9, abs=1e-12), (seed, key)


def test_a_population_sample_the_file_lacks_is_an_error(tmp_path):
    path = tmp_path / "calls.vcf"
    path.write_text(MINIMAL + "c1\t2\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\n")
    (tmp_path / "populations.txt").write_text("a\tp1\nzed\tp2\n")
    result = run("--populations", tmp_path / "populations.txt", path)
    assert result.returncode == 2 and result.stdout == ""
    [line] = result.stderr.splitlines()
    assert line.startswith(f"parvex-measure: {path}: ") and "zed" in line


def gap_free_alignments():
    """Real DNA alignments Debian ships, with the columns that hold anything but A, C, G and T
    left out: alignments without missing data."""
    AlignIO = pytest.importorskip("Bio.AlignIO", reason="apt-get install python3-biopython")
    files = [(f"{SEAVIEW_EXAMPLES}/nuc.aln", "clustal"), (f"{SEAVIEW_EXAMPLES}/dna.phy", "phylip"),
             (f"{BIOPYTHON_TESTS}/Phylip/interlaced.phy", "phylip-relaxed"),
             (f"{BIOPYTHON_TESTS}/Clustalw/opuntia.aln", "clustal")]
    for path, format in files:
        if not os.path.exists(path):
            continue
        alignment = AlignIO.read(path, format)
        rows = [str(record.seq).upper() for record in alignment]
        columns = [i for i in range(len(rows[0])) if all(row[i] in "ACGT" for row in rows)]
        yield path, [("".join(row[i] for i in columns)) for row in rows]


def test_snp_sites_vcf_measures_as_the_alignment(tmp_path):
    needs("snp-sites", "snp-sites")
    measured = 0
    for path, rows in gap_free_alignments():
        fasta = tmp_path / "alignment.fa"
        fasta.write_text("".join(f">s{i}\n{row}\n" for i, row in enumerate(rows)))
        vcf = tmp_path / "alignment.vcf"
        subprocess.run(["snp-sites", "-v", "-o", vcf, fasta], check=True, capture_output=True)
        direct = run("--tsv", "--dna", "--popgen", fasta)
        assert direct.returncode == 0, direct.stderr
        header, values = direct.stdout.splitlines()[:2]
        alignment = dict(zip(header.split("\t"), values.split("\t")))
        result = run("--tsv", "--assume-invariant", vcf)
        assert result.returncode == 0, (path, result.stderr)
        [row] = tsv_rows(result.stdout)
        assert int(row["window_end"]) == len(rows[0]), path
        # snp-sites writes one haploid sample per sequence: the copies are the sequences.
        for key in STATISTICS + ["haplotypes", "haplotype_diversity"]:
            assert number(row[key]) == pytest.approx(number(alignment[key]), rel=1e-12), (path, key)
        measured += 1
    assert measured > 0, "no alignment found: apt-get install seaview python-biopython-doc"


def all_sites_vcf(path, samples, length, seed):
    """A diploid all-sites VCF without missing genotypes, a fifth of its sites variable."""
    r = random.Random(seed)
    lines = ["##fileformat=VCFv4.2", f"##contig=<ID=c1,length={length}>",
             '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
             "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT"]
                       + [f"s{i}" for i in range(samples)])]
    for position in range(1, length + 1):
        variable = r.random() < 0.2
        genotypes = [f"{r.randint(0, 1)}/{r.randint(0, 1)}" if variable else "0/0"
                     for _ in range(samples)]
        lines.append("\t".join(["c1", str(position), ".", "A", "C" if variable else ".", ".",
                                "PASS", ".", "GT"] + genotypes))
    path.write_text("\n".join(lines) + "\n")


def vcftools_table(tmp_path, vcf, *arguments, suffix):
    subprocess.run(["vcftools", "--vcf", vcf, *map(str, arguments), "--out", tmp_path / "vcftools"],
                   check=True, capture_output=True)
    lines = (tmp_path / f"vcftools{suffix}").read_text().splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def test_window_pi_and_tajimas_d_match_vcftools(tmp_path):
    needs("vcftools", "vcftools")
    vcf = tmp_path / "all.vcf"
    all_sites_vcf(vcf, samples=7, length=1000, seed=3)
    window = 100

    pi_rows = vcftools_table(tmp_path, vcf, "--window-pi", window, suffix=".windowed.pi")
    result = run("--tsv", "--window", window, vcf)
    assert result.returncode == 0, result.stderr
    rows = tsv_rows(result.stdout)
    assert [(int(r["window_start"]), int(r["window_end"])) for r in rows] == \
        [(int(r["BIN_START"]), int(r["BIN_END"])) for r in pi_rows]
    for ours, theirs in zip(rows, pi_rows):
        assert float(ours["pi"]) == pytest.approx(float(theirs["PI"]), rel=1e-5)

    # vcftools bins Tajima's D by position // window: positions 1 to 99, 100 to 199, ...
    tajima_rows = vcftools_table(tmp_path, vcf, "--TajimaD", window, suffix=".Tajima.D")
    bins = tmp_path / "bins.bed"
    bins.write_text("".join(f"c1\t{max(0, int(r['BIN_START']) - 1)}\t"
                            f"{int(r['BIN_START']) + window - 1}\n" for r in tajima_rows))
    result = run("--tsv", "--windows", bins, vcf)
    assert result.returncode == 0, result.stderr
    rows = tsv_rows(result.stdout)
    assert len(rows) == len(tajima_rows)
    for ours, theirs in zip(rows, tajima_rows):
        assert int(ours["segregating_sites"]) == int(theirs["N_SNPS"])
        assert float(ours["tajimas_d"]) == pytest.approx(float(theirs["TajimaD"]), rel=1e-5)


# Weir and Cockerham (1984), from the genotypes, in exact fractions.

def weir_cockerham_site(populations):
    """Sum over the alleles of a and a + b + c at one site; `populations` holds each
    population's diploid genotypes, pairs of allele numbers, the missing ones left out."""
    sampled = [genotypes for genotypes in populations if genotypes]
    r = len(sampled)
    sizes = [len(genotypes) for genotypes in sampled]
    if r < 2 or Fraction(sum(sizes), r) <= 1:
        return Fraction(0), Fraction(0)
    n_bar = Fraction(sum(sizes), r)
    n_c = (r * n_bar - Fraction(sum(n * n for n in sizes), r * n_bar)) / (r - 1)
    alleles = {allele for genotypes in sampled for genotype in genotypes for allele in genotype}
    numerator = denominator = Fraction(0)
    for u in alleles:
        p = [Fraction(sum(g.count(u) for g in genotypes), 2 * len(genotypes))
             for genotypes in sampled]
        h = [Fraction(sum(g.count(u) == 1 for g in genotypes), len(genotypes))
             for genotypes in sampled]
        p_bar = sum(n * pi for n, pi in zip(sizes, p)) / (r * n_bar)
        s2 = sum(n * (pi - p_bar) ** 2 for n, pi in zip(sizes, p)) / ((r - 1) * n_bar)
        h_bar = sum(n * hi for n, hi in zip(sizes, h)) / (r * n_bar)
        pq = p_bar * (1 - p_bar)
        a = n_bar / n_c * (s2 - (pq - (r - 1) * s2 / r - h_bar / 4) / (n_bar - 1))
        b = n_bar / (n_bar - 1) * (pq - (r - 1) * s2 / r - (2 * n_bar - 1) * h_bar / (4 * n_bar))
        c = h_bar / 2
        numerator += a
        denominator += a + b + c
    return numerator, denominator


def two_population_vcf(path, seed, length, missing=0.0, haploid=False):
    """An all-sites VCF of diploid samples in two populations of different allele frequencies,
    multi-allelic sites among them; with `missing`, that share of genotypes is './.', '0/.' or
    a lone '.'; with `haploid`, one sample of the first population is haploid on a stretch.
    Returns the genotypes of each population by position: pairs of alleles, None for a missing
    one, a tuple of one allele for a haploid one."""
    r = random.Random(seed)
    samples = {"A": [f"a{i}" for i in range(r.randint(2, 6))],
               "B": [f"b{i}" for i in range(r.randint(1, 6))]}
    frequency = {"A": r.uniform(0.05, 0.5), "B": r.uniform(0.3, 0.95)}
    names = samples["A"] + samples["B"] + ["outsider"]
    lines = ["##fileformat=VCFv4.2", f"##contig=<ID=c1,length={length}>",
             '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
             "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT"]
                       + names)]
    stretch = sorted(r.sample(range(1, length + 1), 2)) if haploid else None
    sites = {}
    for position in range(1, length + 1):
        alts = r.choice([[], [], ["C"], ["C"], ["C", "G"]])
        site = {}
        cells = []
        for population in ["A", "B", "outsider"]:
            genotypes = []
            members = samples.get(population, ["outsider"])
            for i, _ in enumerate(members):
                def allele():
                    if not alts or r.random() > frequency.get(population, 0.5):
                        return 0
                    return r.randint(1, len(alts))
                if stretch and population == "A" and i == 0 and \
                        stretch[0] <= position <= stretch[1]:
                    genotype = (allele(),)
                    cells.append(str(genotype[0]))
                elif r.random() < missing:
                    kind = r.choice(["./.", "0/.", "."])
                    genotype = (None, 0) if kind == "0/." else None
                    cells.append(kind)
                else:
                    genotype = (allele(), allele())
                    cells.append(f"{genotype[0]}/{genotype[1]}")
                genotypes.append(genotype)
            site[population] = genotypes
        sites[position] = site
        lines.append("\t".join(["c1", str(position), ".", "A", ",".join(alts) or ".", ".",
                                "PASS", ".", "GT"] + cells))
    path.write_text("\n".join(lines) + "\n")
    populations = path.parent / "populations.txt"
    populations.write_text("".join(f"{name}\t{population}\n" for population in ["A", "B"]
                                   for name in samples[population]))
    for population in ["A", "B"]:
        (path.parent / f"{population}.txt").write_text("\n".join(samples[population]) + "\n")
    return sites, populations


def expected_weir_cockerham(sites, start, end):
    """(fst, numerator, denominator) of the window, None where not defined."""
    numerator = denominator = Fraction(0)
    for position in range(start, end + 1):
        site = sites[position]
        if any(g is not None and len(g) != 2 for p in "AB" for g in site[p]):
            return None, None, None
        called = [[g for g in site[p] if g is not None and None not in g] for p in "AB"]
        a, all_components = weir_cockerham_site(called)
        numerator += a
        denominator += all_components
    fst = numerator / denominator if denominator else None
    return fst, numerator, denominator


def pair_rows(output):
    return [row for row in tsv_rows(output) if row["population_1"]]


@pytest.mark.parametrize("missing, haploid", [(0.0, False), (0.2, False), (0.1, True)])
def test_fst_wc_matches_the_variance_components_of_the_genotypes(tmp_path, missing, haploid):
    for seed in range(12):
        vcf = tmp_path / "calls.vcf"
        sites, populations = two_population_vcf(vcf, seed, length=30, missing=missing,
                                                haploid=haploid)
        window, step = random.Random(seed).randint(1, 12), random.Random(-seed).randint(1, 12)
        result = run("--tsv", "--window", window, "--step", step, "--populations", populations,
                     vcf)
        assert result.returncode == 0, (seed, result.stderr)
        rows = pair_rows(result.stdout)
        assert len(rows) == len(range(1, 31, step)), seed
        for row in rows:
            start, end = int(row["window_start"]), int(row["window_end"])
            expected = expected_weir_cockerham(sites, start, end)
            for key, value in zip(["fst_wc", "fst_wc_numerator", "fst_wc_denominator"],
                                  expected):
                assert number(row[key]) == pytest.approx(
                    None if value is None else float(value), rel=1e-9, abs=1e-12), \
                    (seed, start, key)


def test_fst_wc_matches_vcftools_weighted_fst(tmp_path):
    needs("vcftools", "vcftools")
    for seed, (window, step) in enumerate([(100, 100), (250, 50), (1000, 1000)]):
        vcf = tmp_path / "calls.vcf"
        two_population_vcf(vcf, 50 + seed, length=1000)
        theirs = vcftools_table(tmp_path, vcf, "--weir-fst-pop", tmp_path / "A.txt",
                                "--weir-fst-pop", tmp_path / "B.txt", "--fst-window-size",
                                window, "--fst-window-step", step, suffix=".windowed.weir.fst")
        result = run("--tsv", "--window", window, "--step", step, "--populations",
                     tmp_path / "populations.txt", vcf)
        assert result.returncode == 0, result.stderr
        ours = {int(row["window_start"]): row for row in pair_rows(result.stdout)}
        assert len(theirs) >= 1000 // step - window // step
        for row in theirs:
            # vcftools writes six significant digits.
            assert float(ours[int(row["BIN_START"])]["fst_wc"]) == pytest.approx(
                float(row["WEIGHTED_FST"]), rel=5e-6, abs=1e-9), (window, row["BIN_START"])



def test_fst_wc_of_a_real_1000_genomes_file_matches_vcftools(tmp_path):
    """629 phased samples with many './.' genotypes, which both leave out of n_i."""
    needs("vcftools", "vcftools")
    path = f"{PYVCF_EXAMPLES}/1kg.vcf.gz"
    if not os.path.exists(path):
        pytest.skip("apt-get install python-pyvcf-examples")
    header = subprocess.run(["zgrep", "-m1", "^#CHROM", path], capture_output=True, text=True,
                            check=True).stdout.split()
    groups = {name: [s for s in header[9:] if s.startswith(name)] for name in ["HG", "NA"]}
    for name, samples in groups.items():
        (tmp_path / f"{name}.txt").write_text("\n".join(samples) + "\n")
    (tmp_path / "populations.txt").write_text("".join(
        f"{s}\t{name}\n" for name, samples in groups.items() for s in samples))
    subprocess.run(["vcftools", "--gzvcf", path, "--weir-fst-pop", tmp_path / "HG.txt",
                    "--weir-fst-pop", tmp_path / "NA.txt", "--fst-window-size", "5000", "--out",
                    tmp_path / "vcftools"], check=True, capture_output=True)
    lines = (tmp_path / "vcftools.windowed.weir.fst").read_text().splitlines()[1:]
    result = run("--tsv", "--assume-invariant", "--window", 5000, "--populations",
                 tmp_path / "populations.txt", path)
    assert result.returncode == 0, result.stderr
    ours = {int(row["window_start"]): row for row in pair_rows(result.stdout)}
    assert len(lines) >= 5
    for line in lines:
        _, start, _, _, weighted, _ = line.split("\t")
        assert float(ours[int(start)]["fst_wc"]) == pytest.approx(float(weighted), rel=5e-6), start

def substrings(string):
    return {tuple(string[i:j]) for i in range(len(string)) for j in range(i + 1, len(string) + 1)}


def haplotype_statistics(strings):
    """haplotypes, haplotype diversity and substring diversity of strings of one length."""
    if not strings or not strings[0]:
        return None, None, None
    n = len(strings)
    counts = {}
    for string in strings:
        counts[tuple(string)] = counts.get(tuple(string), 0) + 1
    diversity = n / (n - 1) * (1 - sum((c / n) ** 2 for c in counts.values())) if n > 1 else None
    own = [substrings(string) for string in strings]
    substring_diversity = n * len(set().union(*own)) / sum(len(s) for s in own)
    return len(counts), diversity, substring_diversity


class PhasedVcf:
    """A random all-sites VCF of samples of ploidy 1 to 3 in two populations, genotypes phased
    but for a few unphased ones in some files, missing copies, multi-allelic sites."""

    def __init__(self, seed):
        r = self.random = random.Random(seed)
        self.samples = [f"s{i}" for i in range(r.randint(1, 6))]
        self.ploidy = [r.choice([1, 2, 2, 3]) for _ in self.samples]
        self.population = [r.choice(["p", "q", None]) for _ in self.samples]
        self.population[0] = "p"
        self.length = r.randint(5, 30)
        unphased = r.random() < 0.4
        self.records = {}
        for position in range(1, self.length + 1):
            if r.random() < 0.2 and position > 1:
                continue
            alts = r.sample("CGT", r.choice([0, 1, 1, 2]))
            genotypes = []
            for copies in self.ploidy:
                called = [r.randint(0, len(alts)) if r.random() < 0.93 else None
                          for _ in range(copies)]
                phased = copies == 1 or not (unphased and r.random() < 0.1)
                genotypes.append((called, phased))
            self.records[position] = (alts, genotypes)

    def text(self):
        lines = ["##fileformat=VCFv4.2", f"##contig=<ID=c1,length={self.length}>",
                 '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
                 "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                            "FORMAT"] + self.samples)]
        for position, (alts, genotypes) in self.records.items():
            cells = [("|" if phased else "/").join("." if c is None else str(c) for c in called)
                     for called, phased in genotypes]
            lines.append("\t".join(["c1", str(position), ".", "A", ",".join(alts) or ".", ".",
                                    "PASS", ".", "GT"] + cells))
        return "\n".join(lines) + "\n"

    def expected(self, name, start, end):
        members = [i for i, p in enumerate(self.population) if p == name]
        strings = [[] for i in members for _ in range(self.ploidy[i])]
        for position in range(start, end + 1):
            if position not in self.records:
                continue
            genotypes = [self.records[position][1][i] for i in members]
            if any(None in called for called, _ in genotypes):
                continue
            if not all(phased for _, phased in genotypes):
                return None, None, None
            for string, allele in zip(strings, [a for called, _ in genotypes for a in called]):
                string.append(allele)
        return haplotype_statistics(strings)


def test_phased_windows_give_the_haplotypes_of_their_copies(tmp_path):
    for seed in range(40):
        vcf = PhasedVcf(seed)
        path = tmp_path / "phased.vcf"
        path.write_text(vcf.text())
        (tmp_path / "populations.txt").write_text("".join(
            f"{s}\t{p}\n" for s, p in zip(vcf.samples, vcf.population) if p))
        window, step = vcf.random.randint(1, 12), vcf.random.randint(1, 12)
        # The positions not listed count as invariant and add nothing to the strings.
        result = run("--tsv", "--assume-invariant", "--window", window, "--step", step,
                     "--populations", tmp_path / "populations.txt", path)
        assert result.returncode == 0, (seed, result.stderr)
        rows = [row for row in tsv_rows(result.stdout) if row["population"]]
        assert rows, seed
        for row in rows:
            where = (seed, row["population"], row["window_start"])
            expected = vcf.expected(row["population"], int(row["window_start"]),
                                    int(row["window_end"]))
            for key, value in zip(["haplotypes", "haplotype_diversity", "substring_diversity"],
                                  expected):
                assert number(row[key]) == pytest.approx(value, rel=1e-12), (where, key)


def test_real_vcfs_are_read_or_refused_in_one_line():
    files = sorted(glob.glob(f"{PYVCF_EXAMPLES}/*.vcf") + glob.glob(f"{PYVCF_EXAMPLES}/*.vcf.gz"))
    if not files:
        pytest.skip("apt-get install python-pyvcf-examples")
    read = 0
    for path in files:
        result = run("--tsv", "--assume-invariant", path)
        errors = result.stderr.splitlines()
        if result.returncode == 0:
            read += 1
            rows = tsv_rows(result.stdout)
            assert all(int(row["window_start"]) <= int(row["window_end"]) for row in rows), path
            assert len(errors) <= 1 and all(e.startswith(f"parvex-measure: {path}: skipped ")
                                            for e in errors), path
        else:
            assert result.returncode == 2 and result.stdout == "", path
            assert len(errors) == 1 and errors[0].startswith(f"parvex-measure: {path}: "), path
    # The 1000 Genomes, freebayes, GATK and mixed-ploidy files among them are read.
    assert read >= 15


def test_mixed_ploidy_example_counts_each_copy():
    path = f"{PYVCF_EXAMPLES}/example-4.1-ploidy.vcf"
    if not os.path.exists(path):
        pytest.skip("apt-get install python-pyvcf-examples")
    # X:60034 has the copies 0, 1 0, 1 1 1 and X:60378 has 0, 1, 0.
    result = run("--tsv", "--sites", "/dev/stdin", path,
                 input="X\t60033\t60034\nX\t60377\t60378\n")
    assert result.returncode == 0, result.stderr
    [row] = tsv_rows(result.stdout)
    assert (int(row["sites"]), int(row["comparisons"]), int(row["differences"])) == \
        (2, 15 + 3, 8 + 2)


MINIMAL = ("##fileformat=VCFv4.2\n##contig=<ID=c1,length=10>\n"
           '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
           "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n")


@pytest.mark.parametrize("records, arguments, message", [
    ("c1\t2\t.\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\n", [],
     "contig 'c1' has records at 1 of the 1 positions from its first record to its last, 0 of "
     "them invariant (ALT '.'), so the file lists variant sites only, and the positions between them are "
     "unknown: give --sites BED with the callable positions, --assume-invariant to count every "
     "position not listed as invariant and called, or --all-sites if the file does list every "
     "site it calls"),
    ("c1\t2\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\n", ["--region", "c1:1-5"],
     "the file is not bgzip-compressed"),
    ("c1\t5\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\nc1\t2\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\n", [],
     "c1:2 comes after position 5: the records must be sorted by position"),
    ("c1\t2\t.\tA\tC\t.\tPASS\t.\tGT\t0/3\t1/1\n", ["--assume-invariant"],
     "c1:2: a genotype names allele 3 of a site with 2 alleles"),
])
def test_errors_say_what_to_do(tmp_path, records, arguments, message):
    path = tmp_path / "calls.vcf"
    path.write_text(MINIMAL + records)
    result = run(*arguments, path)
    assert result.returncode == 2
    assert result.stdout == ""
    [line] = result.stderr.splitlines()
    assert line.startswith(f"parvex-measure: {path}: ")
    assert message in line


def subset_of_gatk_trio(tmp_path):
    """Three samples of a real GATK file, as bcftools view -s -a writes them: ALT '.' where the
    three are monomorphic, 5 of its 37 records over 5,500 positions."""
    needs("bcftools", "bcftools")
    path = f"{PYVCF_EXAMPLES}/gatk.vcf.gz"
    if not os.path.exists(path):
        pytest.skip("apt-get install python-pyvcf-examples")
    subset = tmp_path / "trio.vcf"
    subprocess.run(["bcftools", "view", "-s", "NA12878,NA12891,NA12892", "-a", path, "-Ov",
                    "-o", subset], check=True, capture_output=True)
    return subset


def test_a_few_invariant_records_do_not_make_a_file_of_all_sites(tmp_path):
    """The VCF format's own example has one ALT '.' record, a bcftools subset five: both list
    variant sites only, and are refused with the counts and the ways on; --assume-invariant
    gives vcftools' window pi, and --all-sites measures what the file lists as all there is."""
    needs("vcftools", "vcftools")
    subset = subset_of_gatk_trio(tmp_path)
    example = f"{PYVCF_EXAMPLES}/example-4.0.vcf"
    for path, counts in [(subset, "contig 'chr22' has records at 37 of the 5500 positions from "
                                  "its first record to its last, 5 of them invariant (ALT '.')"),
                         (example, "contig '20' has records at 4 of the 1215868 positions from "
                                   "its first record to its last, 1 of them invariant")]:
        for threads in (1, 4):
            refused = run("--tsv", "--threads", threads, path)
            assert refused.returncode == 2 and refused.stdout == ""
            [line] = refused.stderr.splitlines()
            assert line.startswith(f"parvex-measure: {path}: {counts}")
            assert line.endswith("give --sites BED with the callable positions, "
                                 "--assume-invariant to count every position not listed as "
                                 "invariant and called, or --all-sites if the file does list "
                                 "every site it calls")

    [theirs] = vcftools_table(tmp_path, subset, "--window-pi", 10000, suffix=".windowed.pi")
    result = run("--tsv", "--assume-invariant", "--window", 10000, subset)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(f"# {subset}: variant sites only; ")
    [ours] = [row for row in tsv_rows(result.stdout)
              if row["window_start"] == theirs["BIN_START"]]
    assert float(ours["pi"]) == pytest.approx(float(theirs["PI"]), rel=1e-5)

    declared = run("--tsv", "--all-sites", example)
    assert declared.returncode == 0, declared.stderr
    assert declared.stdout.startswith(f"# {example}: all sites listed")
    [row] = tsv_rows(declared.stdout)
    assert (int(row["sites"]), float(row["pi"])) == (3, pytest.approx(17 / 45))


@pytest.mark.parametrize("variable, invariant, listed", [
    # Of the 10 positions from c1:1 to c1:10, records at half or more, one invariant at least,
    # list all sites.
    ([1, 10], range(2, 10), True), ([1, 10], range(2, 5), True), ([1, 10], range(2, 4), False),
    (range(1, 11), [], False), ([1, 10], [5], False)])
def test_the_first_contigs_records_decide_whether_the_file_lists_all_sites(
        tmp_path, variable, invariant, listed):
    records = {p: f"c1\t{p}\t.\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\n" for p in variable}
    records.update({p: f"c1\t{p}\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\n" for p in invariant})
    path = tmp_path / "calls.vcf"
    path.write_text(MINIMAL + "".join(records[p] for p in sorted(records)))
    result = run("--tsv", path)
    assert result.returncode == (0 if listed else 2), result.stderr
    if listed:
        [row] = tsv_rows(result.stdout)
        assert int(row["sites"]) == len(records)
    else:
        assert f"has records at {len(records)} of the 10 positions" in result.stderr


def with_explicit_no_calls(text):
    """The VCF with each lone '.' written as the missing genotype of the sample's ploidy: that of
    its called genotypes on the contig so far, two before its first call."""
    lines, ploidy, contig = [], {}, None
    for line in text.splitlines():
        fields = line.split("\t")
        if line.startswith("#"):
            lines.append(line)
            continue
        if fields[0] != contig:
            contig, ploidy = fields[0], {}
        for i, genotype in enumerate(fields[9:], start=9):
            copies = genotype.replace("|", "/").split("/")
            if genotype == ".":
                fields[i] = "/".join(["."] * ploidy.get(i, 2))
            elif any(c != "." for c in copies):
                ploidy[i] = max(ploidy.get(i, 0), len(copies))
        lines.append("\t".join(fields))
    return "\n".join(lines) + "\n"


def vcf_of(samples, records, length=20):
    return ("##fileformat=VCFv4.2\n" f"##contig=<ID=c1,length={length}>\n"
            '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
            + "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT",
                         *samples]) + "\n"
            + "".join(f"c1\t{position}\t.\tA\t{alt}\t.\tPASS\t.\tGT\t" + "\t".join(gts) + "\n"
                      for position, alt, gts in records))


LONE_NO_CALLS = {
    # GATK's '.' before a sample's first call, in an all-sites file.
    "before the first call": ([], vcf_of("abc", [
        (1, ".", [".", "0/0", "0/0"]), (2, "C", ["0/1", "1/1", "0/0"]),
        (3, "C", ["0/0", "0/1", "0/0"]), (4, ".", ["0/0", "0/0", "0/0"])], length=4)),
    # The same between variant sites, whose unlisted positions count as invariant.
    "before the first call, unlisted positions": (["--assume-invariant"], vcf_of("abcd", [
        (1, ".", [".", "0/0", "0/0", "."]), (5, ".", [".", "0/0", "0/0", "0/0"]),
        (9, "C", ["0/1", "1/1", "0/0", "0/1"]), (12, "C", ["0/0", "0/1", "0/0", "0/0"]),
        (15, "G", ["1/1", "0/1", "0/1", "0/0"])])),
    # After calls of three copies, and of one.
    "after calls": (["--assume-invariant", "--window", 5], vcf_of("abc", [
        (2, "C", ["0/1/1", "1", "0/0"]), (6, "C", [".", ".", "0/1"]),
        (8, "G", ["1/1/0", "0", "."]), (13, "G", [".", "1", "0/1"])])),
    # Females on chrY: never called, so never counted as called, listed or not.
    "never called": (["--assume-invariant"], vcf_of(["m1", "f1", "m2", "f2"], [
        (3, "C", ["0", ".", "1", "."]), (7, "T", ["1", ".", "1", "."]),
        (11, "T", ["0", ".", "0", "."])])),
}


def without_samples(text, dropped):
    """The VCF without the columns of the samples `dropped` names."""
    lines = []
    for line in text.splitlines():
        fields = line.split("\t")
        if line.startswith("#CHROM"):
            keep = [i for i, name in enumerate(fields) if i < 9 or name not in dropped]
        if not line.startswith("##"):
            fields = [fields[i] for i in keep]
        lines.append("\t".join(fields))
    return "\n".join(lines) + "\n"


# The twin each case measures equal to: './.' tells a sample's two copies, so that at unlisted
# positions it is called where a lone '.' before the sample's first genotype leaves it missing;
# females written '.' on chrY add no called pair, as if the file had no column of theirs (their
# missing copies still leave no site complete). Each twin with the columns it must match.
LONE_NO_CALL_TWINS = {
    "before the first call": (with_explicit_no_calls, None),
    "after calls": (with_explicit_no_calls, None),
    "never called": (lambda text: without_samples(text, {"f1", "f2"}),
                     ["pi", "differences", "comparisons"]),
}


@pytest.mark.parametrize("case", LONE_NO_CALLS)
def test_a_lone_no_call_is_a_missing_genotype_of_the_samples_ploidy(tmp_path, case):
    arguments, text = LONE_NO_CALLS[case]
    measured = []
    twin, keys = LONE_NO_CALL_TWINS.get(case, (None, None))
    for name, content in [("lone", text), ("twin", twin(text) if twin else text)]:
        path = tmp_path / f"{name}.vcf"
        path.write_text(content)
        result = run("--tsv", *arguments, path)
        assert result.returncode == 0, result.stderr
        measured.append(tsv_rows(result.stdout))
    matched = [[{key: row[key] for key in keys or row} for row in rows] for rows in measured]
    assert matched[0] == matched[1]
    assert all(row["tajimas_d"] != "NA" or row["segregating_sites"] == "0"
               for row in measured[0])


def test_samples_never_called_add_nothing_called(tmp_path):
    """chrY of two males and two females written '.': the males' rows, and the females' copies
    missing at every position."""
    _, text = LONE_NO_CALLS["never called"]
    both, males = tmp_path / "both.vcf", tmp_path / "males.vcf"
    both.write_text(text)
    males.write_text("".join("\t".join(line.split("\t")[:9] + line.split("\t")[9::2]) + "\n"
                             for line in text.splitlines()))
    [ours], [theirs] = (tsv_rows(run("--tsv", "--assume-invariant", path).stdout)
                        for path in (both, males))
    for key in ["pi", "differences", "comparisons"]:
        assert ours[key] == theirs[key], key
    # 20 positions, each with the 2 x 4 pairs of a female copy and a male one, and the 6 pairs
    # of female copies.
    assert int(ours["missing_comparisons"]) == 20 * (2 * 4 + 6)


def test_tajimas_d_with_lone_no_calls_matches_vcftools(tmp_path):
    """Lone '.' only at invariant records, which vcftools leaves out of D as it does."""
    needs("vcftools", "vcftools")
    _, text = LONE_NO_CALLS["before the first call, unlisted positions"]
    path = tmp_path / "calls.vcf"
    path.write_text(text)
    [theirs] = vcftools_table(tmp_path, path, "--TajimaD", 20, suffix=".Tajima.D")
    [ours] = tsv_rows(run("--tsv", "--assume-invariant", path).stdout)
    assert int(ours["segregating_sites"]) == int(theirs["N_SNPS"])
    assert float(ours["tajimas_d"]) == pytest.approx(float(theirs["TajimaD"]), rel=1e-5)


@pytest.mark.parametrize("arguments", [["--popgen"], ["--pi"], ["--dna"],
                                       ["--matrix", "distances.csv"]])
def test_options_for_strings_are_refused_with_what_vcf_rows_carry(tmp_path, arguments):
    path = tmp_path / "calls.vcf"
    path.write_text(MINIMAL + "c1\t2\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\n")
    result = run(*arguments, path)
    assert (result.returncode, result.stdout) == (2, "")
    [line] = result.stderr.splitlines()
    assert line.startswith(f"parvex-measure: {path}: {arguments[0]}: VCF/BCF rows ")
    assert not (tmp_path / "distances.csv").exists()


def test_region_reads_through_the_index_and_without_one_says_how_to_make_it(tmp_path):
    needs("bgzip", "tabix")
    vcf = tmp_path / "all.vcf"
    all_sites_vcf(vcf, samples=3, length=300, seed=5)
    subprocess.run(["bgzip", vcf], check=True)
    compressed = f"{vcf}.gz"
    result = run("--region", "c1:101-200", compressed)
    assert result.returncode == 2
    assert "tabix -p vcf" in result.stderr
    subprocess.run(["tabix", "-p", "vcf", compressed], check=True)
    whole = tsv_rows(run("--tsv", "--window", 100, compressed).stdout)
    result = run("--tsv", "--region", "c1:101-200", "--region", "c1:1-100", compressed)
    assert result.returncode == 0, result.stderr
    assert tsv_rows(result.stdout) == [whole[1], whole[0]]


def test_vcf_on_standard_input_is_refused(tmp_path):
    result = run("-", input=MINIMAL + "c1\t2\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\n")
    assert result.returncode == 2
    assert "VCF or BCF is read from a named file, not from standard input" in result.stderr


@pytest.mark.parametrize("option", ["--populations", "--sites", "--windows"])
@pytest.mark.parametrize("content, why", [(None, "cannot open"), ("x\n", "line 1: ")])
def test_a_refused_side_file_is_named_by_its_option(tmp_path, option, content, why):
    path = tmp_path / "all.vcf"
    all_sites_vcf(path, samples=2, length=10, seed=3)
    side = tmp_path / "side.txt"
    if content is not None:
        side.write_text(content)
    result = run(option, side, path)
    assert result.returncode == 2
    assert result.stdout == ""
    assert f"{path}: {option} {side}: {why}" in result.stderr, result.stderr


def test_a_window_longer_than_any_genome_is_the_whole_contig(tmp_path):
    path = tmp_path / "all.vcf"
    all_sites_vcf(path, samples=2, length=50, seed=9)
    whole = tsv_rows(run("--tsv", path).stdout)
    huge = 2 ** 64 - 1
    assert tsv_rows(run("--tsv", "--window", huge, "--step", huge, path).stdout) == whole
    assert [(r["window_start"], r["window_end"]) for r in whole] == [("1", "50")]


def indexed_random_vcf(tmp_path, seed, mode, damage=None):
    """A random VCF of two contigs or more, bgzip-compressed with its tabix index; `damage`
    replaces the genotype column of the first sample of the middle record of the last contig."""
    needs("bgzip", "tabix")
    while True:
        vcf = RandomVcf(seed, mode)
        if len(vcf.contigs) >= 2 and len(vcf.contigs[-1][3]) >= 2:
            break
        seed += 1000
    lines = vcf.text().splitlines(keepends=True)
    if damage is not None:
        last = [i for i, line in enumerate(lines) if line.startswith(vcf.contigs[-1][0] + "\t")]
        columns = lines[last[len(last) // 2]].rstrip("\n").split("\t")
        columns[9] = damage
        lines[last[len(last) // 2]] = "\t".join(columns) + "\n"
    path = tmp_path / f"random{seed}.vcf"
    path.write_text("".join(lines))
    subprocess.run(["bgzip", "-f", "-k", path], check=True)
    subprocess.run(["tabix", "-f", "-p", "vcf", f"{path}.gz"], check=True)
    return vcf, f"{path}.gz"


@pytest.mark.parametrize("mode, damage", [("all-sites", None), ("assume-invariant", None),
                                          ("assume-invariant", "0/9"), ("all-sites", "0/a")])
def test_threads_measure_contigs_at_once_and_write_what_one_thread_writes(tmp_path, mode, damage):
    for seed in range(12):
        vcf, path = indexed_random_vcf(tmp_path, 300 + seed, mode, damage)
        populations = tmp_path / "populations.txt"
        populations.write_text("".join(f"{name}\t{'AB'[i % 2]}\n"
                                       for i, name in enumerate(vcf.samples)))
        arguments = ["--tsv", "--window", vcf.random.randint(1, 12)]
        if mode == "assume-invariant":
            arguments.append("--assume-invariant")
        if len(vcf.samples) >= 2:
            arguments += ["--populations", populations]
        regions = [name for name, _, _, _ in reversed(vcf.contigs)] + [
            f"{vcf.contigs[0][0]}:3-{vcf.contigs[0][1] // 2}"]
        # The plain text has no index: one reader, its lines parsed and its sites read ahead.
        for extra, file in (([], path), ([a for r in regions for a in ("--region", r)], path),
                            ([], path[:-len(".gz")])):
            one, four = (run(*arguments, *extra, "--threads", threads, file)
                         for threads in (1, 4))
            assert (four.returncode, four.stdout, four.stderr) == (
                one.returncode, one.stdout, one.stderr), (seed, extra, file)
            if damage is None and one.returncode == 0:
                assert len(tsv_rows(one.stdout)) > 0


def forty_sample_vcf(path, records):
    """Random diploid calls of 40 samples, one SNP every ten positions."""
    r = random.Random(11)
    samples = [f"s{i}" for i in range(40)]
    with open(path, "w") as out:
        out.write("##fileformat=VCFv4.2\n##contig=<ID=c1,length=10000000>\n"
                  '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
        out.write("\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                             "FORMAT", *samples]) + "\n")
        for record in range(records):
            cells = "\t".join(f"{r.random() < 0.3:d}|{r.random() < 0.3:d}" for _ in samples)
            out.write(f"c1\t{10 * record + 1}\t.\tA\tC\t.\tPASS\t.\tGT\t{cells}\n")


CUT_SHORT = ("the file is cut short: it lacks the end-of-file block that bgzip writes last; "
             "copy or download it again")
DAMAGED = "the file's compressed data is cut short or damaged; copy or download it again"


def test_compressed_files_cut_short_or_damaged_are_refused_alike_on_any_threads(tmp_path):
    """Cut anywhere, a bgzipped VCF or a BCF lacks bgzip's last, empty block; plain gzip cut
    short and a damaged block tell only as they are read. Each is refused with the same line,
    no row and exit status 2, whatever the threads."""
    needs("bgzip", "tabix")
    vcf = tmp_path / "calls.vcf"
    forty_sample_vcf(vcf, 20000)
    subprocess.run(["bgzip", "-f", "-k", vcf], check=True)
    with open(vcf, "rb") as text, open(tmp_path / "gzip.vcf.gz", "wb") as plain:
        subprocess.run(["gzip", "-c"], stdin=text, stdout=plain, check=True)
    sources = {"bgzip.vcf.gz": f"{vcf}.gz", "gzip.vcf.gz": tmp_path / "gzip.vcf.gz"}
    if shutil.which("bcftools") is not None:
        subprocess.run(["bcftools", "view", "-Ob", "-o", tmp_path / "calls.bcf", vcf],
                       check=True)
        sources["bcf"] = tmp_path / "calls.bcf"
    cases = []
    for name, source in sources.items():
        with open(source, "rb") as whole:
            data = whole.read()
        blocked = name != "gzip.vcf.gz"
        assert run("--assume-invariant", source).returncode == 0
        for cut in [0.05, 0.3, 0.5, 0.96, len(data) - 1, len(data) - 28]:
            end = cut if isinstance(cut, int) else int(len(data) * cut)
            cases.append((f"{name} cut at {end}", data[:end], CUT_SHORT if blocked else DAMAGED))
        if blocked:  # each block has its own CRC; gzip's one comes at the end
            damaged = bytearray(data)
            damaged[len(data) // 2] ^= 0x55
            cases.append((f"{name} damaged", bytes(damaged), DAMAGED))
    # htslib's threads that decompress leave one of their results unfreed on a damaged block.
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for label, data, message in cases:
        path = tmp_path / ("cut.bcf" if label.startswith("bcf") else "cut.vcf.gz")
        path.write_bytes(data)
        for threads in (1, 2, 0):
            result = subprocess.run([PROGRAM, "--assume-invariant", "--threads", str(threads),
                                     path], capture_output=True, text=True, env=environment)
            assert (result.returncode, result.stdout, result.stderr) == (
                2, "", f"parvex-measure: {path}: {message}\n"), (label, threads)


def with_first_allele(bcf, value, patched):
    """The BCF with the first allele of the first sample of its first record set to `value`
    (one byte): its decompressed bytes patched, as a damaged file would hold them."""
    data = bytearray(subprocess.run(["bgzip", "-dc", bcf], capture_output=True,
                                    check=True).stdout)
    (header_length,) = struct.unpack_from("<I", data, 5)
    at = 9 + header_length
    shared_length, _ = struct.unpack_from("<II", data, at)
    genotypes = at + 8 + shared_length
    # FORMAT's first key, GT, then its type: two int8 a sample.
    assert (data[genotypes], data[genotypes + 2]) == (0x11, 0x21)
    data[genotypes + 3] = value & 0xFF
    with open(patched, "wb") as out:
        subprocess.run(["bgzip", "-c"], input=bytes(data), stdout=out, check=True)


@pytest.mark.parametrize("value, allele", [(-2, -2), (-5, -4), (-128, -1073741825)])
def test_a_bcf_genotype_of_a_negative_allele_is_refused(tmp_path, value, allele):
    """htslib takes any allele number a BCF byte holds; below nought it must not reach the
    counts, which it would index outside their vectors."""
    needs("bcftools", "bcftools")
    vcf = tmp_path / "calls.vcf"
    vcf.write_text(MINIMAL.replace("\tb\n", "\tb\tc\td\n") +
                   "c1\t5\t.\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\t0/0\t0/1\n"
                   "c1\t9\t.\tG\tT\t.\tPASS\t.\tGT\t0/1\t0/0\t1/1\t0/1\n")
    bcf = tmp_path / "calls.bcf"
    subprocess.run(["bcftools", "view", "-Ob", "-o", bcf, vcf], check=True)
    damaged = tmp_path / "damaged.bcf"
    with_first_allele(bcf, value, damaged)
    populations = tmp_path / "populations.txt"
    populations.write_text("a\tx\nb\tx\nc\ty\nd\ty\n")
    for threads in (1, 2):
        result = run("--assume-invariant", "--populations", populations, "--threads", threads,
                     damaged)
        assert (result.returncode, result.stdout, result.stderr) == (
            2, "", f"parvex-measure: {damaged}: c1:5: a genotype names allele {allele} of a "
                   "site with 2 alleles\n"), threads


def test_layouts_htslib_would_end_the_process_on_are_measured_or_refused_in_one_line(tmp_path):
    """GT given by no sample after another key, xz/bzip2/zstd data, a damaged index beside a
    header without contigs, a bin htslib would walk without end and an index too deep to query:
    htslib would exit, abort, crash or hang."""
    needs("tabix", "tabix")
    needs("bcftools", "bcftools")
    for label, path, arguments, message in hostile_vcf.fixtures(tmp_path):
        result = run("--assume-invariant", *arguments, path)
        if message is None:
            alone = run("--assume-invariant", path)
            assert (result.returncode, result.stdout) == (0, alone.stdout), label
            assert any(line.startswith("c1 ") for line in result.stdout.splitlines()), label
        else:
            assert (result.returncode, result.stdout) == (2, ""), label
            assert result.stderr.startswith(f"parvex-measure: {path}: {message}"), label
            assert result.stderr.count("\n") == 1, label


def test_sums_of_pairs_at_biobank_scale_are_exact(tmp_path):
    """Sums of pairs beyond 64 bits, as 500,000 diploid samples over chr1 give (1.2e20 pairs of
    copies): 5,000 samples over a contig of 2^44 bp give 8.8e20, and 1.1e20 between two halves.
    (htslib reads a header of many samples in time that grows with their square under the
    sanitisers, so the samples are few and the contig long.)"""
    samples, length = 5_000, 2 ** 44
    vcf, populations = hostile_vcf.biobank_vcf(tmp_path, samples, length)
    copies = 2 * samples
    result = run("--assume-invariant", "--json", vcf)
    assert result.returncode == 0, result.stderr
    row = json.loads(result.stdout.splitlines()[1])
    assert (row["comparisons"], row["differences"]) == (math.comb(copies, 2) * length,
                                                        copies - 1)
    assert row["pi"] == (copies - 1) / (math.comb(copies, 2) * length)
    tsv = tsv_rows(run("--assume-invariant", "--tsv", vcf).stdout)
    assert tsv[0]["comparisons"] == str(math.comb(copies, 2) * length)
    result = run("--assume-invariant", "--json", "--populations", populations, vcf)
    x, y, pair = map(json.loads, result.stdout.splitlines()[1:])
    assert x["comparisons"] == y["comparisons"] == math.comb(samples, 2) * length
    assert pair["between_comparisons"] == samples * samples * length
    assert pair["between_differences"] == samples


@pytest.mark.parametrize("bed, option, expected", [
    ("c1\t0\t9223372036854775807\nc1\t10\t9223372036854775807\n", "--sites",
     "line 1: the coordinate 9223372036854775807 lies beyond 2^62, past any genome"),
    ("c1\t0\t2000\nc1\t9223372036854775806\t9223372036854775807\n", "--windows",
     "line 2: the coordinate 9223372036854775806 lies beyond 2^62, past any genome"),
    ("c1\t0\t4611686018427387904\nc1\t10\t4611686018427387904\n", "--sites", 3000),
    ("c1\t0\t2000\nc1\t1000\t4611686018427387904\n", "--sites", 3000),
])
def test_bed_ends_near_the_top_of_64_bits_count_each_position_once(tmp_path, bed, option,
                                                                   expected):
    """Intervals that overlap up to a huge end are merged, not counted twice; ends so high that
    one more would wrap are refused."""
    vcf = tmp_path / "calls.vcf"
    vcf.write_text(MINIMAL.replace("length=10", "length=3000") +
                   "c1\t5\t.\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\n")
    (tmp_path / "intervals.bed").write_text(bed)
    arguments = [option, tmp_path / "intervals.bed", "--tsv"]
    result = run(*arguments, *(["--assume-invariant"] if option == "--windows" else []), vcf)
    if isinstance(expected, int):
        assert result.returncode == 0, result.stderr
        assert [row["sites"] for row in tsv_rows(result.stdout)] == [str(expected)]
    else:
        assert (result.returncode, result.stdout, result.stderr) == (
            2, "", f"parvex-measure: {vcf}: {option} {tmp_path / 'intervals.bed'}: {expected}\n")


def test_a_record_near_2_to_the_62_gives_exact_sums(tmp_path):
    """Every position up to 2^62 - 1 counted invariant: 6 pairs a site within the two samples,
    4 between them, summed past 2^63."""
    vcf = tmp_path / "calls.vcf"
    last = 2**62 - 1
    record = "\t.\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\n"
    vcf.write_text(MINIMAL.replace(",length=10", "") + f"c1\t5{record}c1\t{last}{record}")
    populations = tmp_path / "populations.txt"
    populations.write_text("a\tx\nb\ty\n")
    result = run("--assume-invariant", "--json", "--populations", populations, vcf)
    assert result.returncode == 0, result.stderr
    x, y, pair = map(json.loads, result.stdout.splitlines()[1:])
    assert (x["window_end"], x["comparisons"], y["comparisons"]) == (last, last, last)
    assert (pair["between_comparisons"], pair["between_differences"]) == (4 * last, 4)
    whole = json.loads(run("--assume-invariant", "--json", vcf).stdout.splitlines()[1])
    assert (whole["comparisons"], whole["differences"]) == (6 * last, 6)
