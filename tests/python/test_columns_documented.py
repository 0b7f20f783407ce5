"""Every column of every kind of row, as the real outputs show it, is described where users
look: in parvex-measure --help, in docs/statistics.md (with the kinds of rows it appears in)
and in the docstring of the Python function that returns it."""

import json
import os
import pathlib
import re
import subprocess

import pytest

import parvex

MEASURE = os.environ.get("PARVEX_MEASURE")
DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "statistics.md"
ALIGNMENT = "ACGTAC\nACGAAC\nTCGTAC\nACGTTC\n"
EVERY_OPTION = ["--pi", "--counts", "--popgen", "--loci", "--json"]
VCF = ("##fileformat=VCFv4.2\n##contig=<ID=c1,length=6>\n"
       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\td\n"
       "c1\t2\t.\tA\tG\t.\tPASS\t.\tGT\t0|1\t1|1\t0|0\t0|1\n"
       "c1\t5\t.\tC\tT\t.\tPASS\t.\tGT\t0|0\t0|1\t./.\t1|1\n")

pytestmark = pytest.mark.skipif(MEASURE is None, reason="needs parvex-measure (PARVEX_MEASURE)")


def alignment_kind(row):
    if "population_1" in row:
        return "pair"
    if "population" in row:
        return "population"
    return "window" if "window_start" in row else "file"


def json_rows(arguments):
    result = subprocess.run([MEASURE, *map(str, arguments)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return [json.loads(line) for line in result.stdout.splitlines()]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    directory = tmp_path_factory.mktemp("columns")
    (directory / "a.txt").write_text(ALIGNMENT)
    (directory / "populations.txt").write_text("1 X\n2 X\n3 Y\n4 Y\n")
    (directory / "calls.vcf").write_text(VCF)
    (directory / "samples.txt").write_text("a X\nb X\nc Y\nd Y\n")
    return directory


@pytest.fixture(scope="module")
def columns_by_kind(files):
    """{kind of row: the keys its rows hold}, from the tool's JSON lines of every kind."""
    kinds = {}
    alignment = files / "a.txt"
    for extra in ([], ["--window", 3], ["--populations", files / "populations.txt"],
                  ["--populations", files / "populations.txt", "--window", 3]):
        for row in json_rows([*EVERY_OPTION, *extra, alignment]):
            row.pop("file")
            kinds.setdefault(alignment_kind(row), set()).update(row)
    vcf_rows = json_rows(["--json", "--assume-invariant", "--window", 3, "--populations",
                          files / "samples.txt", files / "calls.vcf"])
    for row in vcf_rows[1:]:
        kinds.setdefault("VCF pair" if "population_1" in row else "VCF window", set()).update(row)
    assert set(kinds) == {"file", "window", "population", "pair", "VCF window", "VCF pair"}
    return kinds


def documented_kinds():
    """{key: the kinds of rows docs/statistics.md gives it}."""
    kinds = {}
    for line in DOCS.read_text().splitlines():
        match = re.match(r"\| `([a-z0-9_]+)` \| [^|]* \| ([^|]*) \|", line)
        if match:
            kinds[match.group(1)] = set(match.group(2).strip().split(", "))
    return kinds


def test_every_column_is_in_help_and_in_the_docs_with_its_kinds_of_rows(columns_by_kind):
    help_text = subprocess.run([MEASURE, "--help"], capture_output=True, text=True).stdout
    documented = documented_kinds()
    seen = {}
    for kind, keys in columns_by_kind.items():
        for key in keys:
            seen.setdefault(key, set()).add(kind)
    for key, kinds in seen.items():
        assert re.search(rf"^  {key} \(", help_text, re.MULTILINE), key
        assert documented.get(key) == kinds, key
    # Nothing documented that no row holds.
    assert set(documented) == set(seen)


def python_keys(files):
    """{function: the keys of the dict it returns, with every column it can give}."""
    alignment = ALIGNMENT.split()
    populations = {"X": alignment[:2], "Y": alignment[2:]}
    vcf = parvex.vcf_windows(str(files / "calls.vcf"), window=3, assume_invariant=True,
                             populations={"a": "X", "b": "X", "c": "Y", "d": "Y"})
    return {
        parvex.polymorphism: parvex.polymorphism(alignment),
        parvex.windows: parvex.windows(alignment, window=3),
        parvex.divergence: parvex.divergence(*populations.values()),
        parvex.compare: parvex.compare(populations, window=3),
        parvex.vcf_windows: vcf,
    }


def test_every_key_a_function_returns_is_in_its_docstring(files, columns_by_kind):
    every_column = set().union(*columns_by_kind.values())
    for function, result in python_keys(files).items():
        for key in result:
            assert key in every_column, (function.__name__, key)
            assert re.search(rf"^    {key}( |$)", function.__doc__, re.MULTILINE), \
                (function.__name__, key)


def test_the_module_reads_the_same_table(files):
    entries = parvex._core._statistics_table()
    assert {entry["key"]: set(entry["rows"]) for entry in entries} == documented_kinds()
    # The places of VCF columns are those of vcf_windows(), and the groups those the functions
    # return.
    in_vcf_rows = sorted((entry for entry in entries if entry["vcf_place"]),
                         key=lambda entry: entry["vcf_place"])
    keys = python_keys(files)
    assert [entry["key"] for entry in in_vcf_rows] == list(keys[parvex.vcf_windows])
    assert [entry["key"] for entry in entries
            if entry["group"] == "polymorphism" and "file" in entry["rows"]] == \
        list(keys[parvex.polymorphism])
