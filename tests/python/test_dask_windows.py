"""dask_windows on a local Dask cluster of two worker processes against one vcf_windows call
over the whole file: parts cut small, so that sliding windows span their ends, parts without a
record and contigs without a length, on all-sites and variant-only files.

PYTHONPATH=build/release/python /usr/bin/python3 -m pytest tests/python/test_dask_windows.py
"""

import os
import pathlib
import random
import shutil
import subprocess
import sys
import warnings

import pytest

import parvex

distributed = pytest.importorskip("dask.distributed")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import hostile_vcf  # noqa: E402

# Debian's tornado warns of an event-loop call that its distributed itself makes.
pytestmark = pytest.mark.filterwarnings(
    "ignore:make_current is deprecated:DeprecationWarning:tornado")

SAMPLES = [f"s{i}" for i in range(5)]
POPULATIONS = {"s0": "a", "s1": "a", "s2": "b", "s3": "b", "s4": "c"}
# chrX has no ##contig length; chr2 has a stretch of 40 positions without a record.
CONTIGS = [("chr1", 80), ("chrX", 50), ("chr2", 120)]


@pytest.fixture(scope="module")
def client():
    # The workers import the module from PYTHONPATH, as the test does.
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=":0") as cluster, \
            distributed.Client(cluster) as connected:
        yield connected


def calls(seed, all_sites, ploidy_of):
    """Random calls with missing copies, indels to skip and a gap on chr2, each sample with the
    ploidy `ploidy_of(sample, contig, position)`; a lone '.' where that returns None."""
    r = random.Random(seed)
    lines = ["##fileformat=VCFv4.2"]
    lines += [f"##contig=<ID={c},length={n}>" if c != "chrX" else f"##contig=<ID={c}>"
              for c, n in CONTIGS]
    lines.append('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">')
    lines.append("\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                            "FORMAT", *SAMPLES]))
    for contig, length in CONTIGS:
        for position in range(1, length + 1):
            if (contig == "chr2" and 50 <= position < 90) or r.random() > (
                    0.8 if all_sites else 0.3):
                continue
            alts = r.sample("CGT", r.choice([0, 1, 2] if all_sites else [1, 2]))
            ref = "AG" if r.random() < 0.03 else "A"
            cells = []
            for sample in SAMPLES:
                ploidy = ploidy_of(sample, contig, position) or 0
                copies = [str(r.randint(0, len(alts))) if r.random() < 0.9 else "."
                          for _ in range(ploidy)]
                cells.append(r.choice("/|").join(copies) if ploidy else ".")
            lines.append("\t".join([contig, str(position), ".", ref, ",".join(alts) or ".",
                                    ".", "PASS", ".", "GT", *cells]))
    return "\n".join(lines) + "\n"


def indexed(directory, text):
    if shutil.which("bgzip") is None or shutil.which("tabix") is None:
        pytest.skip("bgzip and tabix are missing: apt-get install tabix")
    path = directory / "calls.vcf"
    path.write_text(text)
    subprocess.run(["bgzip", "-f", path], check=True)
    subprocess.run(["tabix", "-f", "-p", "vcf", f"{path}.gz"], check=True)
    return pathlib.Path(f"{path}.gz")


def diploid(sample, contig, position):
    return 2


def mixed(sample, contig, position):
    """Haploid males on chrX, a triploid sample elsewhere."""
    if contig == "chrX":
        return 1 if sample in ("s0", "s2") else 2
    return 3 if sample == "s4" else 2


def changing(sample, contig, position):
    """A lone '.' now and then, which misses as many copies as the sample has had on the contig
    so far; on chr1, s0 haploid up to 40 and diploid after it, as in a pseudo-autosomal
    stretch."""
    if position > 3 and (position * 7 + int(sample[1])) % 11 == 0:
        return None
    if contig == "chr1" and sample == "s0":
        return 1 if position <= 40 else 2
    return mixed(sample, contig, position)


CASES = {
    "all sites, sliding windows": (True, diploid, dict(window=10, step=3)),
    "all sites, populations": (True, mixed, dict(window=9, step=4, populations=POPULATIONS)),
    "steps longer than windows": (True, diploid, dict(window=4, step=7)),
    "variant sites, assume invariant": (False, mixed, dict(window=12, step=5,
                                                          assume_invariant=True,
                                                          populations=POPULATIONS)),
    # chr2's gap leaves its records at fewer than half its positions: the file says what it is.
    "regions": (True, diploid, dict(window=8, step=3, region=["chr2:5-110", "chr1", "chrX:7"],
                                    all_sites=True)),
    "one row per contig": (True, mixed, dict(populations=POPULATIONS)),
    "lone '.' and a growing ploidy": (True, changing, dict(window=6, step=4,
                                                           populations=POPULATIONS)),
    "the same, assume invariant": (False, changing, dict(window=10, step=3,
                                                       assume_invariant=True)),
}


@pytest.mark.parametrize("case", CASES)
@pytest.mark.parametrize("part_size", [7, 25])
def test_parts_give_the_rows_of_one_call(client, tmp_path, case, part_size):
    all_sites, ploidy_of, keywords = CASES[case]
    for seed in range(2):
        path = indexed(tmp_path, calls(seed, all_sites, ploidy_of))
        with warnings.catch_warnings(record=True) as whole_warnings:
            warnings.simplefilter("always")
            whole = parvex.vcf_windows(path, threads=1, **keywords)
        with warnings.catch_warnings(record=True) as part_warnings:
            warnings.simplefilter("always")
            parts = parvex.dask_windows(client, path, part_size=part_size, **keywords)
        assert list(parts) == list(whole)
        for key in whole:
            assert parts[key] == whole[key], (seed, key)
        assert [str(w.message) for w in part_warnings] == [
            str(w.message) for w in whole_warnings], seed


def test_listed_windows_and_callable_sites(client, tmp_path):
    path = indexed(tmp_path, calls(3, False, diploid))
    windows = tmp_path / "windows.bed"
    windows.write_text("chr1\t0\t30\nchr1\t20\t80\nchr2\t10\t100\n")
    sites = tmp_path / "sites.bed"
    sites.write_text("chr1\t0\t60\nchrX\t0\t50\nchr2\t0\t100\n")
    for keywords in [dict(windows=windows, assume_invariant=True),
                     dict(window=6, step=2, sites=sites)]:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            assert parvex.dask_windows(client, path, part_size=10, **keywords) == \
                parvex.vcf_windows(path, **keywords)


def test_the_file_decides_whether_it_lists_invariant_sites(client, tmp_path):
    """Invariant records on chr1 only: parts of chr2 have none, which is no error; a file of
    variant sites only is refused as one call refuses it, but for the counts of its first
    contig, which no part reads whole."""
    text = calls(4, True, diploid)
    lines = text.splitlines()
    text = "\n".join(line.replace("\tA\t.\t", "\tA\tC\t") if line.startswith(
        ("chrX", "chr2")) else line for line in lines) + "\n"
    path = indexed(tmp_path, text)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert parvex.dask_windows(client, path, window=10, part_size=10) == parvex.vcf_windows(
            path, window=10)
    variant_only = tmp_path / "variants"
    variant_only.mkdir()
    path = indexed(variant_only, calls(5, False, diploid))
    with pytest.raises(ValueError) as one_call:
        parvex.vcf_windows(path, window=10)
    with pytest.raises(ValueError) as in_parts:
        parvex.dask_windows(client, path, window=10, part_size=10)
    assert str(in_parts.value) == str(one_call.value).replace(
        "contig 'chr1' has records at 25 of the 68 positions from its first record to its last, 0 "
        "of them invariant (ALT '.'), so ", "")


def test_errors_are_those_of_one_call(client, tmp_path):
    plain = tmp_path / "calls.vcf"
    plain.write_text(calls(6, True, diploid))
    with pytest.raises(ValueError, match="no .tbi or .csi index.*tabix -p vcf"):
        parvex.dask_windows(client, plain, window=10)
    path = indexed(tmp_path, calls(6, True, diploid))
    for keywords in [dict(window=0), dict(window=10, populations={"s0": "a", "zed": "b"}),
                     dict(window=10, region="chrZ:1-10")]:
        with pytest.raises(ValueError) as one_call:
            parvex.vcf_windows(path, **keywords)
        with pytest.raises(ValueError) as in_parts:
            parvex.dask_windows(client, path, **keywords)
        assert str(in_parts.value) == str(one_call.value), keywords
    # Cut short: its index still reads, the compressed data does not.
    path.write_bytes(path.read_bytes()[:-28])
    with pytest.raises(OSError) as one_call:
        parvex.vcf_windows(path, window=10)
    with pytest.raises(OSError) as in_parts:
        parvex.dask_windows(client, path, window=10)
    assert str(in_parts.value) == str(one_call.value)
    assert "the file is cut short" in str(one_call.value)


@pytest.mark.filterwarnings("ignore::UserWarning")
def test_a_bcf_file(client, tmp_path):
    if shutil.which("bcftools") is None:
        pytest.skip("bcftools is missing: apt-get install bcftools")
    bcf = tmp_path / "calls.bcf"
    subprocess.run(["bcftools", "view", "-Ob", "-o", bcf, indexed(tmp_path, calls(
        7, True, changing))], check=True)
    subprocess.run(["bcftools", "index", bcf], check=True)
    keywords = dict(window=8, step=3, populations=POPULATIONS)
    assert parvex.dask_windows(client, bcf, part_size=12, **keywords) == parvex.vcf_windows(
        bcf, **keywords)


def test_workers_survive_the_layouts_htslib_would_end_the_process_on(client, tmp_path):
    """The workers are processes: one that htslib ended would be retried until KilledWorker."""
    for tool in ("tabix", "bcftools"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is missing: apt-get install {tool}")
    for label, path, arguments, _ in hostile_vcf.fixtures(tmp_path):
        keywords = dict(zip(arguments[::2], arguments[1::2]))
        try:
            rows = parvex.dask_windows(client, path, region=keywords.get("--region"),
                                       threads=int(keywords.get("--threads", 1)),
                                       assume_invariant=True)
            assert rows["contig"], label
        except ValueError as error:
            # Dask reads through the index: a file without a usable one is refused, in one line.
            assert str(error).startswith(f"{path}: ") and "\n" not in str(error), label
