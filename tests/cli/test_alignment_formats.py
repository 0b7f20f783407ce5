"""The real parvex-measure on alignment files: PHYLIP, Clustal, Stockholm and NEXUS as Debian's
packages install them (Biopython's test alignments, seaview's examples), plain and compressed,
each measured exactly as the same rows written as FASTA; the format override; and malformed
files, which give one line naming the file and the line, exit status 2 and no row.

CTest sets PARVEX_MEASURE to the program; by hand:
PARVEX_MEASURE=build/release/cli/parvex-measure /usr/bin/python3 -m pytest tests/cli
"""

import csv
import gzip
import os
import subprocess

import pytest

PROGRAM = os.environ.get("PARVEX_MEASURE", "build/release/cli/parvex-measure")
BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"
SEAVIEW_EXAMPLES = "/usr/share/doc/seaview/examples"

# File, Biopython's name for its format, the package that installs it.
REAL_FILES = [
    (f"{BIOPYTHON_TESTS}/Phylip/interlaced.phy", "phylip-relaxed", "python-biopython-doc"),
    (f"{BIOPYTHON_TESTS}/Phylip/sequential2.phy", "phylip-relaxed", "python-biopython-doc"),
    (f"{BIOPYTHON_TESTS}/Phylip/four.dat", "phylip", "python-biopython-doc"),
    (f"{SEAVIEW_EXAMPLES}/dna.phy", "phylip", "seaview"),
    (f"{BIOPYTHON_TESTS}/Clustalw/opuntia.aln", "clustal", "python-biopython-doc"),
    (f"{BIOPYTHON_TESTS}/Clustalw/hedgehog.aln.gz", "clustal", "python-biopython-doc"),
    (f"{SEAVIEW_EXAMPLES}/nuc.aln", "clustal", "seaview"),
    (f"{BIOPYTHON_TESTS}/Stockholm/simple.sth", "stockholm", "python-biopython-doc"),
    (f"{BIOPYTHON_TESTS}/Stockholm/rfam2.seed.txt", "stockholm", "python-biopython-doc"),
    (f"{BIOPYTHON_TESTS}/Nexus/test_Nexus_input.nex", "nexus", "python-biopython-doc"),
    (f"{SEAVIEW_EXAMPLES}/example.nxs", "nexus", "seaview"),
]


def run(*arguments):
    return subprocess.run([PROGRAM, *map(str, arguments)], capture_output=True, text=True)


def tsv_rows(output):
    lines = output.splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def without_file(row):
    return {key: value for key, value in row.items() if key != "file"}


def installed(path, package):
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing: apt-get install {package}")
    return path


def biopython_rows(path, format):
    AlignIO = pytest.importorskip("Bio.AlignIO", reason="apt-get install python3-biopython")
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as handle:
        alignment = AlignIO.read(handle, format)
    return [record.id for record in alignment], [bytes(record.seq) for record in alignment]


@pytest.mark.parametrize("path, format, package", REAL_FILES,
                         ids=[os.path.basename(path) for path, _, _ in REAL_FILES])
def test_real_alignment_measures_as_its_rows_in_fasta(tmp_path, path, format, package):
    installed(path, package)
    names, rows = biopython_rows(path, format)
    fasta = tmp_path / "rows.fa"
    fasta.write_bytes(b"".join(b">%d\n%s\n" % (i, row) for i, row in enumerate(rows)))
    compressed = tmp_path / (os.path.basename(path) + ".gz")
    with open(path, "rb") as source:
        data = source.read()
    compressed.write_bytes(data if path.endswith(".gz") else gzip.compress(data))

    result = run("--tsv", "--pi", "--counts", "--matrix", tmp_path / "matrix.csv", path)
    assert result.returncode == 0, result.stderr
    for other in (fasta, compressed):
        again = run("--tsv", "--pi", "--counts", other)
        assert again.returncode == 0, again.stderr
        assert without_file(tsv_rows(result.stdout)[0]) == without_file(tsv_rows(again.stdout)[0])
    with open(tmp_path / "matrix.csv", newline="") as matrix:
        # The header's first cell is empty: it heads the column of row names.
        assert next(csv.reader(matrix)) == [""] + names


def test_format_override(tmp_path):
    counts = tmp_path / "counts.txt"
    counts.write_text("2 3\nACG\nTTT\n")
    guessed = run("--tsv", counts)
    assert guessed.returncode == 2 and guessed.stdout == ""
    assert guessed.stderr.endswith(
        f"{counts}: line 3: taxon 'ACG' has 0 of the 3 characters of the header "
        "(read as PHYLIP, since the first line holds two counts)\n")
    assert tsv_rows(run("--tsv", "--format-in", "lines", counts).stdout)[0]["individuals"] == "3"

    phylip = tmp_path / "aligned"
    phylip.write_text("2 3\nx ACG\ny TTT\n")
    for format in ("phylip", "PHYLIP"):
        assert tsv_rows(run("--tsv", "--format-in", format, phylip).stdout)[0]["individuals"] == "2"
    refused = run("--format-in", "nexus", phylip)
    assert refused.returncode == 2
    assert f"{phylip}: line 1: not NEXUS: it starts with '2' where NEXUS has '#NEXUS'" in refused.stderr
    # A quoted word runs over lines; the message quoting it stays on one.
    quoted = tmp_path / "quoted"
    quoted.write_text("'id1 a comment\nACG\tTAC\n" + "GT" * 40 + "'\n>id2\n")
    refused = run("--format-in", "nexus", quoted)
    assert refused.returncode == 2
    assert refused.stderr == (f"parvex-measure: {quoted}: line 3: not NEXUS: it starts with "
                              "'id1 a comment\\nACG\\tTAC\\nGTGTGTGTGTGTGTGTGTGTGTGTGTGTGTGTGTGTGT...' "
                              "where NEXUS has '#NEXUS'\n")
    assert "phylip|clustal|stockholm|nexus" in run("--help").stdout


# One malformed file of each format: the message names the file and the line.
MALFORMED = [
    ("bad.phy", "3 4\nx ACGT\ny ACGT\n",
     "line 3: the file ends after 2 of the 3 taxa of the header (read as PHYLIP, since the first "
     "line holds two counts)"),
    ("bad.aln", "CLUSTAL W\n\nx AC\ny AC\n\ny GT\nx GT\n",
     "line 6: sequence 'y' where 'x' comes next, as in the first block"),
    ("bad.sth", "# STOCKHOLM 1.0\nx AC\ny GT\n",
     "line 3: the file ends without the '//' line that closes an alignment"),
    ("bad.nex", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=2;\nMATRIX\nx AC\ny A\n;\nEND;\n",
     "line 7: taxon 'y' has 1 of the NCHAR=2 characters"),
]


def test_malformed_files_give_one_line_each_and_the_others_are_measured(tmp_path):
    good = tmp_path / "good.phy"
    good.write_text("2 3\nx ACG\ny ACT\n")
    paths = []
    for name, content, _ in MALFORMED:
        paths.append(tmp_path / name)
        paths[-1].write_text(content)
        paths.append(tmp_path / (name + ".gz"))
        paths[-1].write_bytes(gzip.compress(content.encode()))
    result = run("--tsv", *paths, good)
    assert result.returncode == 2
    assert [row["file"] for row in tsv_rows(result.stdout)] == [str(good)]
    expected = [f"{tmp_path}/{name}{suffix}: {message}"
                for name, _, message in MALFORMED for suffix in ("", ".gz")]
    assert [line.split(": ", 1)[1] for line in result.stderr.splitlines()] == expected
