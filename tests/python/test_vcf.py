"""vcf_windows, vcf_measure and vcf_contigs against the real parvex-measure on the same files:
the same rows, values, header facts, skipped counts and error messages.

CTest sets PARVEX_MEASURE to the program and PYTHONPATH to the built module; by hand:
PYTHONPATH=build/release/python PARVEX_MEASURE=build/release/cli/parvex-measure \
    /usr/bin/python3 -m pytest tests/python/test_vcf.py
"""

import json
import math
import os
import pathlib
import random
import shutil
import subprocess
import sys
import warnings

import pytest

import parvex

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import hostile_vcf  # noqa: E402

PROGRAM = os.environ.get("PARVEX_MEASURE", "build/release/cli/parvex-measure")
SAMPLES = [f"s{i}" for i in range(6)]
POPULATIONS = {"s0": "north", "s1": "north", "s2": "south", "s3": "south", "s4": "east"}


def vcf_text(seed, all_sites, contigs=(("chr1", 60), ("chr2", 45)), lengths=True,
             ploidy=2):
    """Random calls: multi-allelic SNPs, missing copies (a lone '.' too), an indel and a
    filtered record to skip, and invariant records in an all-sites file."""
    r = random.Random(seed)
    lines = ["##fileformat=VCFv4.2"]
    for name, length in contigs:
        lines.append(f"##contig=<ID={name},length={length}>" if lengths else f"##contig=<ID={name}>")
    lines.append('##FILTER=<ID=LowQual,Description="low">')
    lines.append('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">')
    lines.append("\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                            "FORMAT", *SAMPLES]))
    for name, length in contigs:
        for position in range(1, length + 1):
            if r.random() > (0.9 if all_sites else 0.35):
                continue
            alts = r.sample("CGT", r.choice([0, 1, 1, 2])) if all_sites else r.sample(
                "CGT", r.choice([1, 1, 2]))
            ref, filter_ = "A", "PASS"
            if r.random() < 0.04:
                ref, alts = "AT", ["A"]
            elif r.random() < 0.04:
                filter_ = "LowQual"
            cells = []
            for _ in SAMPLES:
                copies = [str(r.randint(0, len(alts))) if r.random() < 0.9 else "."
                          for _ in range(ploidy)]
                cells.append("." if position > 10 and r.random() < 0.03 else
                             r.choice("/|").join(copies))
            lines.append("\t".join([name, str(position), ".", ref, ",".join(alts) or ".", ".",
                                    filter_, ".", "GT", *cells]))
    return "\n".join(lines) + "\n"


def indexed(tmp_path, text, name="calls.vcf"):
    """The text bgzipped with a .tbi index."""
    if shutil.which("bgzip") is None or shutil.which("tabix") is None:
        pytest.skip("bgzip and tabix are missing: apt-get install tabix")
    path = tmp_path / name
    path.write_text(text)
    subprocess.run(["bgzip", "-f", path], check=True)
    subprocess.run(["tabix", "-f", "-p", "vcf", f"{path}.gz"], check=True)
    return pathlib.Path(f"{path}.gz")


def tool(*arguments):
    if not os.path.exists(PROGRAM):
        pytest.skip(f"{PROGRAM} is not built")
    return subprocess.run([PROGRAM, *map(str, arguments)], capture_output=True, text=True)


def tool_json(path, arguments):
    """The header object and the rows of `parvex-measure --json`, and its standard error."""
    result = tool("--json", *arguments, path)
    assert result.returncode == 0, result.stderr
    objects = [json.loads(line) for line in result.stdout.splitlines()]
    return objects[0], objects[1:], result.stderr


def arguments_of(keywords, tmp_path):
    """parvex-measure's options for the keywords of vcf_windows."""
    arguments = []
    for key, value in keywords.items():
        if key == "region":
            for region in [value] if isinstance(value, str) else value:
                arguments += ["--region", region]
        elif key == "populations" and isinstance(value, dict):
            listed = tmp_path / "populations_of_dict.txt"
            listed.write_text("".join(f"{s}\t{p}\n" for s, p in value.items()))
            arguments += ["--populations", listed]
        elif value is True:
            arguments.append("--" + key.replace("_", "-"))
        else:
            arguments += ["--" + key.replace("_", "-"), value]
    return arguments


# The tool's options as the module's messages name them: by its keywords.
KEYWORDS = [("--sites BED", "sites=BED"), ("--assume-invariant", "assume_invariant=True"),
            ("--all-sites", "all_sites=True"), ("--all-filters", "all_filters=True"),
            ("--populations", "populations"), ("--sites", "sites"), ("--windows", "windows")]


def as_told_by_the_module(line):
    """A line of the tool's standard error, as the module tells it."""
    line = line.replace("parvex-measure: ", "", 1)
    for option, keyword in KEYWORDS:
        line = line.replace(option, keyword)
    return line


def write_populations(tmp_path):
    path = tmp_path / "populations.txt"
    path.write_text("".join(f"{s}\t{p}\n" for s, p in POPULATIONS.items()))
    return path


def write_bed(tmp_path, name, intervals):
    path = tmp_path / name
    path.write_text("".join(f"{c}\t{s}\t{e}\n" for c, s, e in intervals))
    return path


CASES = {
    "one row per contig": (True, lambda t: {}),
    "sliding windows": (True, lambda t: {"window": 10, "step": 4}),
    "populations and pairs": (True, lambda t: {"window": 12, "populations":
                                                write_populations(t)}),
    "populations as a dict": (True, lambda t: {"window": 9, "step": 5,
                                                "populations": POPULATIONS}),
    "regions": (True, lambda t: {"window": 5, "step": 2,
                                 "region": ["chr2:7-30", "chr1", "chr1:33"]}),
    "one region": (True, lambda t: {"window": 8, "region": "chr1:20-50"}),
    "variant sites, assume invariant": (False, lambda t: {"window": 15, "step": 5,
                                                          "assume_invariant": True}),
    "variant sites, callable sites": (False, lambda t: {"window": 20, "sites": write_bed(
        t, "sites.bed", [("chr1", 0, 30), ("chr1", 40, 60), ("chr2", 5, 45)])}),
    "variant sites, declared all sites": (False, lambda t: {"window": 10, "all_sites": True}),
    "listed windows, all filters": (True, lambda t: {"windows": write_bed(
        t, "windows.bed", [("chr1", 0, 25), ("chr1", 10, 60), ("chr2", 30, 45)]),
        "all_filters": True}),
}


@pytest.mark.parametrize("case", CASES)
def test_rows_are_those_of_the_tool(tmp_path, case):
    all_sites, make_keywords = CASES[case]
    for seed in range(3):
        path = indexed(tmp_path, vcf_text(seed, all_sites))
        keywords = make_keywords(tmp_path)
        header, expected, stderr = tool_json(path, arguments_of(keywords, tmp_path))
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            rows = parvex.vcf_windows(path, **keywords)
        lengths = {len(values) for values in rows.values()}
        assert lengths == {len(expected)}, (seed, lengths)
        for i, row in enumerate(expected):
            got = {key: values[i] for key, values in rows.items()}
            # The tool leaves out the columns that have no place in a row; the dict has None.
            assert got == {key: row.get(key) for key in rows}, (seed, i)
            assert set(row) <= set(rows), (seed, i)
        # What the tool tells on standard error, vcf_windows tells in one warning.
        told = [str(w.message) for w in caught]
        assert told == [as_told_by_the_module(line) for line in stderr.splitlines()], seed
        report = parvex.vcf_measure(path, **keywords)
        assert report["rows"] == rows
        assert (report["all_sites"], report["unlisted_positions"]) == (
            header["all_sites"], header["unlisted_positions"])


def test_the_report_counts_what_was_skipped(tmp_path):
    path = tmp_path / "calls.vcf"
    path.write_text("##fileformat=VCFv4.2\n##contig=<ID=c1,length=10>\n"
                    '##FILTER=<ID=q10,Description="low">\n'
                    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\n"
                    "c1\t1\t.\tA\t.\t.\tPASS\t.\tGT\t0/0\t0/0\t0/0\n"
                    "c1\t2\t.\tAT\tA\t.\tPASS\t.\tGT\t0/1\t0/0\t0/0\n"
                    "c1\t3\t.\tA\t<DEL>\t.\tPASS\t.\tGT\t0/1\t0/0\t0/0\n"
                    "c1\t4\t.\tA\tC\t.\tq10\t.\tGT\t0/1\t0/0\t0/0\n"
                    "c1\t5\t.\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n")
    report = parvex.vcf_measure(path, populations={"a": "p", "b": "p"})
    assert report["skipped"] == {"indels": 1, "symbolic": 1, "filtered": 1,
                                 "without_genotypes": 0, "not_callable": 0,
                                 "samples_left_out": 1}
    assert (report["all_sites"], report["unlisted_positions"]) == (True, "not called")
    assert report["rows"]["differences"] == [3]  # 0 against the three copies of 1
    with pytest.warns(UserWarning, match=r"calls\.vcf: skipped 1 indel records, .*samples "
                                         r"that populations does not list"):
        parvex.vcf_windows(path, populations={"a": "p", "b": "p"})


ERRORS = {
    "no file": (lambda t: t / "absent.vcf", {}, OSError),
    "variant sites only": (lambda t: write_text(t, vcf_text(1, False)), {}, ValueError),
    "region without an index": (lambda t: write_text(t, vcf_text(1, True)),
                                {"region": "chr1"}, ValueError),
    "unknown contig": (lambda t: indexed(t, vcf_text(1, True)), {"region": "chrZ"},
                       ValueError),
    "sample not in the file": (lambda t: write_text(t, vcf_text(1, True)),
                               {"populations": {"s0": "a", "nobody": "b"}}, ValueError),
    "cut short": (lambda t: cut_short(indexed(t, vcf_text(1, True)), 0.5), {}, OSError),
    "without bgzip's last block": (lambda t: cut_short(indexed(t, vcf_text(1, True)), 28), {},
                                   OSError),
}


def cut_short(path, cut):
    """The file without its last `cut` bytes, or only its first fraction `cut` of them."""
    data = path.read_bytes()
    end = len(data) - cut if isinstance(cut, int) else int(len(data) * cut)
    path.write_bytes(data[:end])
    return path


def write_text(tmp_path, text):
    path = tmp_path / "calls.vcf"
    path.write_text(text)
    return path


@pytest.mark.parametrize("case", ERRORS)
def test_errors_say_what_the_tool_says(tmp_path, case):
    make_path, keywords, kind = ERRORS[case]
    path = make_path(tmp_path)
    result = tool(*arguments_of(keywords, tmp_path), path)
    assert result.returncode == 2
    with pytest.raises(kind) as raised:
        parvex.vcf_windows(path, **keywords)
    assert str(raised.value) == as_told_by_the_module(result.stderr.strip())


def test_messages_name_the_keywords(tmp_path):
    path = write_text(tmp_path, vcf_text(1, False))
    with pytest.raises(ValueError, match=r"give sites=BED with the callable positions, "
                                         r"assume_invariant=True to count .*, or all_sites=True "
                                         r"if the file does list every site it calls$"):
        parvex.vcf_windows(path)
    sites = tmp_path / "sites.bed"
    sites.write_text("chr1\tx\t5\n")
    with pytest.raises(ValueError, match=f"^{path}: sites {sites}: "):
        parvex.vcf_windows(path, sites=sites)


def test_a_file_of_another_kind_is_no_vcf(tmp_path):
    path = write_text(tmp_path, ">s\nACGT\n")
    with pytest.raises(ValueError, match=f"^{path}: not VCF or BCF$"):
        parvex.vcf_windows(path)


@pytest.mark.parametrize("keywords, message", [
    ({"window": 0}, "window must be a positive number of base pairs; got 0"),
    ({"window": 5, "step": -1}, "step must be a positive number of base pairs; got -1"),
    ({"step": 5}, "step needs window"),
    ({"window": 5, "windows": "w.bed"}, "give window .and step. or windows"),
    ({"sites": "s.bed", "assume_invariant": True}, "give sites .* or assume_invariant"),
    ({"populations": {}}, "populations is an empty dict"),
    ({"threads": -1}, "threads"),
])
def test_bad_keywords_are_value_errors(tmp_path, keywords, message):
    path = write_text(tmp_path, vcf_text(2, True))
    with pytest.raises(ValueError, match=message):
        parvex.vcf_windows(path, **keywords)


def test_bad_types_are_type_errors(tmp_path):
    path = write_text(tmp_path, vcf_text(2, True))
    for region in [b"chr1", ["chr1", 3], 7]:
        with pytest.raises(TypeError, match="region must be a str"):
            parvex.vcf_windows(path, region=region)
    for keywords in [{"window": 10.0}, {"window": "10"}, {"threads": 1.5}]:
        with pytest.raises(TypeError):
            parvex.vcf_windows(path, **keywords)


def test_contigs_come_from_the_index_with_their_lengths(tmp_path):
    text = vcf_text(4, True, contigs=(("chr1", 30), ("chrM", 20), ("chr2", 25)))
    # chrM has no length, and chr3 of the header has no record.
    text = text.replace("##contig=<ID=chrM,length=20>", "##contig=<ID=chrM>\n##contig=<ID=chr3,"
                        "length=99>")
    path = indexed(tmp_path, text)
    assert parvex.vcf_contigs(path) == [("chr1", 30), ("chrM", None), ("chr2", 25)]
    assert parvex.vcf_contigs(str(path)) == parvex.vcf_contigs(os.fsencode(path))
    plain = write_text(tmp_path, text)
    with pytest.raises(ValueError, match="no .tbi or .csi index.*tabix -p vcf"):
        parvex.vcf_contigs(plain)
    with pytest.raises(OSError, match="cannot open"):
        parvex.vcf_contigs(tmp_path / "absent.vcf.gz")


@pytest.mark.filterwarnings("ignore::UserWarning")
def test_bcf_contigs_and_rows(tmp_path):
    if shutil.which("bcftools") is None:
        pytest.skip("bcftools is missing")
    source = indexed(tmp_path, vcf_text(5, True))
    bcf = tmp_path / "calls.bcf"
    subprocess.run(["bcftools", "view", "-Ob", "-o", bcf, source], check=True)
    subprocess.run(["bcftools", "index", bcf], check=True)
    assert parvex.vcf_contigs(bcf) == [("chr1", 60), ("chr2", 45)]
    assert parvex.vcf_windows(bcf, window=10) == parvex.vcf_windows(source, window=10)


def test_a_bcf_and_its_vcf_list_the_same_contigs_in_the_order_of_the_file(tmp_path):
    """Header order is not file order; chr3 has no record, chr4 no length."""
    if shutil.which("bcftools") is None:
        pytest.skip("bcftools is missing")
    text = vcf_text(6, True, contigs=(("chr1", 30), ("chr2", 25), ("chr3", 20), ("chr4", 15)))
    header = [line for line in text.splitlines() if line.startswith("#")]
    records = {contig: [line for line in text.splitlines() if line.startswith(contig + "\t")]
               for contig in ("chr1", "chr2", "chr4")}
    text = "\n".join(header + records["chr2"] + records["chr4"] + records["chr1"]) + "\n"
    source = indexed(tmp_path, text.replace("##contig=<ID=chr4,length=15>", "##contig=<ID=chr4>"))
    bcf = tmp_path / "calls.bcf"
    subprocess.run(["bcftools", "view", "-Ob", "-o", bcf, source], check=True)
    subprocess.run(["bcftools", "index", bcf], check=True)
    expected = [("chr2", 25), ("chr4", None), ("chr1", 30)]
    assert parvex.vcf_contigs(source) == parvex.vcf_contigs(bcf) == expected


# One fixture in a fresh interpreter: a crash or an exit inside htslib ends that one, not pytest.
MEASURE_IN_A_CHILD = """
import sys, parvex
path, region, threads = sys.argv[1], sys.argv[2] or None, int(sys.argv[3])
try:
    rows = parvex.vcf_windows(path, region=region, threads=threads, assume_invariant=True)
    print("rows", len(rows["contig"]))
except ValueError as error:
    print("ValueError", error)
"""


def test_layouts_htslib_would_end_the_process_on_are_rows_or_value_errors(tmp_path):
    for tool in ("tabix", "bcftools"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is missing: apt-get install {tool}")
    for label, path, arguments, message in hostile_vcf.fixtures(tmp_path):
        keywords = dict(zip(arguments[::2], arguments[1::2]))
        child = subprocess.run([sys.executable, "-c", MEASURE_IN_A_CHILD, path,
                                keywords.get("--region", ""), keywords.get("--threads", "1")],
                               capture_output=True, text=True, timeout=120)
        assert child.returncode == 0, (label, child.returncode, child.stderr)
        if message is None:
            assert child.stdout.startswith("rows ") and child.stdout != "rows 0\n", label
        else:
            assert child.stdout.startswith(f"ValueError {path}: {message}"), label


def test_sums_of_pairs_at_biobank_scale_are_exact_ints(tmp_path):
    samples, length = 140_000, 249_000_000
    vcf, _ = hostile_vcf.biobank_vcf(tmp_path, samples, length)
    rows = parvex.vcf_windows(vcf, assume_invariant=True)
    pairs = math.comb(2 * samples, 2) * length
    assert (rows["comparisons"], rows["differences"]) == ([pairs], [2 * samples - 1])
    assert rows["pi"] == [(2 * samples - 1) / pairs]
