"""The real parvex-measure on real files of Debian's packages (MrBayes, PAML, HyPhy, Biopython's
test alignments) as users receive them: old Mac or DOS line ends, cut short, a row dropped from
a block, a PHYLIP header edited or carrying option letters, RNA read with --dna. Each file reads
as its undamaged copy, or fails with one line that says what is wrong, exit status 2 and no row.

CTest sets PARVEX_MEASURE to the program; by hand:
PARVEX_MEASURE=build/release/cli/parvex-measure /usr/bin/python3 -m pytest tests/cli
"""

import gzip
import os
import random
import re
import subprocess

import pytest

PROGRAM = os.environ.get("PARVEX_MEASURE", "build/release/cli/parvex-measure")
MRBAYES = "/usr/share/doc/mrbayes/examples"
PAML = "/usr/lib/paml/data"
HYPHY = "/usr/share/doc/hyphy-common/examples"
BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"


def run(*arguments):
    return subprocess.run([PROGRAM, *map(str, arguments)], capture_output=True)


def installed(path, package):
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing: apt-get install {package}")
    with open(path, "rb") as file:
        return file.read()


def tsv_row(result):
    """The one row of a --tsv run, without the file's name."""
    assert result.returncode == 0, result.stderr
    header, row = result.stdout.decode().splitlines()
    return dict(list(zip(header.split("\t"), row.split("\t")))[1:])


def refusal(result, path):
    """The one message of a run that refused `path`, without the file's name."""
    assert result.returncode == 2
    assert result.stdout == b""
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1, lines
    prefix = f"parvex-measure: {path}: "
    assert lines[0].startswith(prefix), lines[0]
    return lines[0][len(prefix):]


def with_line_ends(data, line_end, seed=1):
    """`data` with every line end made `line_end`, or for "mixed" one of the three at random per
    line (no CR before an empty line, with which it would make one CR LF)."""
    lines = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
    if line_end != "mixed":
        return line_end.join(lines)
    choose = random.Random(seed).choice
    out = lines[0]
    for line in lines[1:]:
        out += choose([b"\n", b"\r\n"] if line == b"" else [b"\n", b"\r\n", b"\r"]) + line
    return out


# A real file of each format: what it is read as, and the package that installs it.
LINE_END_FILES = [
    (f"{BIOPYTHON_TESTS}/Fasta/f002", "python-biopython-doc"),
    (f"{PAML}/lysozymeSmall.nuc", "paml"),
    (f"{BIOPYTHON_TESTS}/Clustalw/opuntia.aln", "python-biopython-doc"),
    (f"{BIOPYTHON_TESTS}/Stockholm/simple.sth", "python-biopython-doc"),
    (f"{MRBAYES}/primates.nex", "mrbayes"),
    # One individual per line, as HyPhy ships it: with CR line ends.
    (f"{HYPHY}/DataFilters/data/actin2.flt", "hyphy-common"),
]


@pytest.mark.parametrize("line_end", [b"\r", b"\r\n", "mixed"], ids=["CR", "CRLF", "mixed"])
@pytest.mark.parametrize("path, package", LINE_END_FILES,
                         ids=[os.path.basename(path) for path, _ in LINE_END_FILES])
def test_every_line_end_reads_as_the_lf_copy(tmp_path, path, package, line_end):
    data = installed(path, package)
    unix = tmp_path / "unix"
    unix.write_bytes(with_line_ends(data, b"\n"))
    expected = tsv_row(run("--tsv", "--popgen", unix))
    assert int(expected["individuals"]) > 1
    changed = with_line_ends(data, line_end)
    plain = tmp_path / "changed"
    plain.write_bytes(changed)
    compressed = tmp_path / "changed.gz"
    compressed.write_bytes(gzip.compress(changed))
    for copy in (plain, compressed):
        assert tsv_row(run("--tsv", "--popgen", copy)) == expected


def test_clustal_cut_inside_its_last_row_is_refused(tmp_path):
    data = installed(f"{BIOPYTHON_TESTS}/Clustalw/opuntia.aln", "python-biopython-doc")
    lines = data.rstrip().split(b"\n")
    # The last line is the consensus line; the one before it the last row of the last block.
    last_row = len(b"\n".join(lines[:-1]))
    cut = tmp_path / "cut.aln"
    cut.write_bytes(data[:last_row - 3])
    message = refusal(run("--tsv", cut), cut)
    assert re.fullmatch(r"the rows end with different lengths, the shortest '\S+' with 153 "
                        r"characters and the longest '\S+' with 156: is the file cut short, or a "
                        r"row missing from a block\?", message), message


def test_stockholm_row_missing_from_one_block_is_refused(tmp_path):
    data = installed(f"{BIOPYTHON_TESTS}/Stockholm/simple.sth", "python-biopython-doc")
    lines = data.split(b"\n")
    second_block_row = [i for i, line in enumerate(lines) if line.startswith(b"AP001509.1 ")][1]
    dropped = tmp_path / "dropped.sth"
    dropped.write_bytes(b"\n".join(lines[:second_block_row] + lines[second_block_row + 1:]))
    assert refusal(run("--tsv", dropped), dropped) == (
        "the rows end with different lengths, the shortest 'AP001509.1' with 52 characters and the "
        "longest 'AE007476.1' with 104: is the file cut short, or a row missing from a block?")


def edited_header(data, header):
    first, rest = data.split(b"\n", 1)
    return header + b"\n" + rest


GUESSED = " (read as PHYLIP, since the first line holds two counts)"


@pytest.mark.parametrize("header, message", [
    (b"  8   390", "line 64: the file ends after 7 of the 8 taxa of the header"),
    (b"  6   390", "line 1: the header says 6 taxa, and the file holds 7 taxa of the header's 390 "
                  "characters"),
    (b"  7   392", "line 1: the header says 392 characters, and each of the file's 7 taxa has "
                  "390"),
])
def test_phylip_header_that_disagrees_with_the_file_says_both(tmp_path, header, message):
    data = installed(f"{PAML}/lysozymeSmall.nuc", "paml")
    edited = tmp_path / "edited.nuc"
    edited.write_bytes(edited_header(data, header))
    assert refusal(run("--tsv", edited), edited) == message + GUESSED


@pytest.mark.parametrize("options", [b"I", b"S", b"G interleaved"])
def test_phylip_header_with_option_letters_is_phylip(tmp_path, options):
    data = installed(f"{PAML}/lysozymeSmall.nuc", "paml")
    plain = tsv_row(run("--tsv", f"{PAML}/lysozymeSmall.nuc"))
    with_options = tmp_path / "options.nuc"
    with_options.write_bytes(edited_header(data, b"  7   390   " + options))
    assert tsv_row(run("--tsv", with_options)) == plain


def test_paml_names_first_layout_is_read_as_phylip_and_refused(tmp_path):
    path = f"{PAML}/abglobin.nuc"
    installed(path, "paml")
    message = refusal(run("--tsv", path), path)
    assert message.endswith(GUESSED)


def test_dna_reads_rna_as_its_dna(tmp_path):
    """MrBayes' replicase.nex is declared datatype=rna: with --dna its U are T, not missing."""
    data = installed(f"{MRBAYES}/replicase.nex", "mrbayes")
    rna = tsv_row(run("--tsv", "--dna", "--popgen", f"{MRBAYES}/replicase.nex"))
    assert rna["complete_sites"] == "696"
    assert float(rna["tajimas_d"]) == pytest.approx(2.66, abs=0.005)
    as_dna = tmp_path / "replicase-dna.nex"
    start = data.lower().index(b"matrix")
    end = data.index(b";", start)
    matrix = data[start:end].replace(b"U", b"T").replace(b"u", b"t")
    as_dna.write_bytes(data[:start].replace(b"rna", b"dna") + matrix + data[end:])
    assert tsv_row(run("--tsv", "--dna", "--popgen", as_dna)) == rna
