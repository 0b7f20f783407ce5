"""read_population: every population file parvex-measure reads, for Python. The alignment readers
are checked on the real files that Debian's packages install (Biopython's test alignments, the
examples of seaview and clustalo, and what clustalo and probcons write), against Biopython's
own readers and against the same alignment written as FASTA.
"""

import gzip
import os
import shutil
import subprocess

import pytest

import parvex

BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"
SEAVIEW_EXAMPLES = "/usr/share/doc/seaview/examples"
CLUSTALO_EXAMPLE = "/usr/share/doc/clustalo/examples/example.fa"


def installed(path, package):
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing: apt-get install {package}")
    return path


def biopython_test_file(name):
    return installed(os.path.join(BIOPYTHON_TESTS, name), "python-biopython-doc")


def open_text(path):
    return gzip.open(path, "rt") if path.endswith(".gz") else open(path)


# --- Real files against Biopython --------------------------------------------------------------

# File, Biopython's name for its format. Biopython reads a PHYLIP layout only when told which.
REAL_ALIGNMENTS = [
    *[(f"Phylip/{name}", "phylip-relaxed") for name in [
        "interlaced.phy", "interlaced2.phy", "sequential.phy", "sequential2.phy",
        "hennigian.phy", "random.phy", "two.dat", "three.dat"]],
    *[(f"Phylip/{name}", "phylip") for name in [
        "horses.phy", "reference_dna.phy", "reference_dna2.phy", "one.dat", "four.dat",
        "six.dat"]],
    ("Phylip/five.dat", "phylip-sequential"),
    *[(f"Clustalw/{name}", "clustal") for name in [
        "clustalw.aln", "hedgehog.aln.gz", "kalign.aln", "msaprobs.aln", "muscle.aln",
        "odd_consensus.aln", "opuntia.aln", "probcons.aln", "promals3d.aln.gz",
        "protein.aln.gz"]],
    *[(f"Stockholm/{name}", "stockholm") for name in [
        "cath1.sth", "cath2.sth", "cath3.sth", "example.sth", "funny.sth", "globins45.ali.gz",
        "pfam1.seed.txt", "pfam2.seed.txt", "pfam3.seed.txt.gz", "pfam4.seed.txt.gz",
        "pfam5.seed.txt.gz", "pfam6.seed.txt", "pfam7.seed.txt.gz", "pfam8.seed.txt.gz",
        "pfam9.seed.txt", "rfam1.seed.txt", "rfam2.seed.txt", "rfam3.seed.txt",
        "rfam4.seed.txt", "rfam5.seed.txt", "simple.sth"]],
    *[(f"Nexus/{name}", "nexus") for name in ["codonposset.nex", "test_Nexus_input.nex"]],
]


@pytest.mark.parametrize("name, biopython_format", REAL_ALIGNMENTS,
                         ids=[name for name, _ in REAL_ALIGNMENTS])
def test_real_alignments_match_biopython(name, biopython_format):
    AlignIO = pytest.importorskip("Bio.AlignIO")
    path = biopython_test_file(name)
    with open_text(path) as handle:
        expected = AlignIO.read(handle, biopython_format)
    names, individuals = parvex.read_population(path)
    assert names == [record.id for record in expected]
    # Biopython writes Stockholm's '.' gaps as '-'; parvex keeps the bytes as they are.
    if biopython_format == "stockholm":
        individuals = [row.replace(b".", b"-") for row in individuals]
    assert individuals == [bytes(record.seq) for record in expected]


@pytest.mark.parametrize("name", ["dna.phy", "nuc.aln", "example.nxs"])
def test_seaview_examples_match_biopython(name):
    AlignIO = pytest.importorskip("Bio.AlignIO")
    path = installed(os.path.join(SEAVIEW_EXAMPLES, name), "seaview")
    formats = {"phy": "phylip", "aln": "clustal", "nxs": "nexus"}
    expected = AlignIO.read(path, formats[name.rsplit(".", 1)[1]])
    names, individuals = parvex.read_population(path)
    assert names == [record.id for record in expected]
    assert individuals == [bytes(record.seq) for record in expected]


def test_nexus_sets_of_states_become_the_missing_symbol():
    # Biopython keeps "(01)" as four characters; a position here holds one byte.
    names, individuals = parvex.read_population(
        biopython_test_file("Nexus/vSysLab_Ganaspidium_multistate.nex"))
    assert names[:2] == ["Ganaspidium didionae", "Ganaspidium eldiablo"]
    assert individuals[0] == b"1100242421?110"
    assert individuals[5] == b"01??141221?110"


def test_nexus_continuous_blocks_and_files_without_characters():
    names, individuals = parvex.read_population(
        biopython_test_file("Nexus/vSysLab_Oreiscelio_discrete+continuous.nex.gz"))
    assert len(names) == 19 and {len(row) for row in individuals} == {68}
    with pytest.raises(ValueError, match=r"bats\.nex\.gz: line \d+: no DATA or CHARACTERS block"):
        parvex.read_population(biopython_test_file("Nexus/bats.nex.gz"))


# --- What aligners write, against their FASTA ---------------------------------------------------


def fasta_records(path):
    names, individuals = parvex.read_population(path, format="fasta")
    return names, individuals


@pytest.fixture(scope="module")
def clustalo_outputs(tmp_path_factory):
    if shutil.which("clustalo") is None:
        pytest.skip("clustalo is missing: apt-get install clustalo")
    source = installed(CLUSTALO_EXAMPLE, "clustalo")
    folder = tmp_path_factory.mktemp("clustalo")
    outputs = {}
    for format in ["fasta", "clustal", "phylip", "stockholm"]:
        outputs[format] = str(folder / f"aligned.{format}")
        subprocess.run(["clustalo", "-i", source, f"--outfmt={format}", "-o", outputs[format],
                        "--force"], check=True, capture_output=True)
    return outputs


@pytest.mark.parametrize("format", ["clustal", "phylip", "stockholm"])
def test_clustalo_output_in_each_format_is_its_fasta(clustalo_outputs, format):
    names, individuals = fasta_records(clustalo_outputs["fasta"])
    read_names, read_individuals = parvex.read_population(clustalo_outputs[format])
    assert read_individuals == individuals
    # clustalo's PHYLIP has the strict 10-byte names, glued to the sequence where they fill it.
    assert read_names == [name[:10] if format == "phylip" else name for name in names]


def test_probcons_clustal_output_is_its_fasta(tmp_path):
    if shutil.which("probcons") is None:
        pytest.skip("probcons is missing: apt-get install probcons")
    source = installed(CLUSTALO_EXAMPLE, "clustalo")
    for option, name in [([], "aligned.fa"), (["-clustalw"], "aligned.aln")]:
        with open(tmp_path / name, "wb") as out:
            subprocess.run(["probcons", *option, source], check=True, stdout=out,
                           stderr=subprocess.DEVNULL)
    assert parvex.read_population(str(tmp_path / "aligned.aln")) == fasta_records(
        str(tmp_path / "aligned.fa"))


# --- Compression, paths, formats ---------------------------------------------------------------


def test_compressed_and_plain_read_alike(tmp_path):
    plain = biopython_test_file("Phylip/interlaced2.phy")
    compressed = tmp_path / "interlaced2.phy.gz"
    with open(plain, "rb") as source, gzip.open(compressed, "wb") as target:
        target.write(source.read())
    expected = parvex.read_population(plain)
    assert parvex.read_population(compressed) == expected  # os.PathLike
    assert parvex.read_population(os.fsencode(compressed)) == expected


def test_every_format_and_the_override(tmp_path):
    files = {
        "x.fa": (b">a one\nAC\nGT\n>b\nAGGT\n", ["a", "b"], [b"ACGT", b"AGGT"]),
        "x.fq": (b"@a\nAC\n+\nII\n", ["a"], [b"AC"]),
        "x.txt": (b"AC\n\nGT\n", ["1", "3"], [b"AC", b"GT"]),
    }
    for name, (content, names, individuals) in files.items():
        (tmp_path / name).write_bytes(content)
        assert parvex.read_population(tmp_path / name) == (names, individuals)
    # Two counts on the first line make PHYLIP, unless the caller says otherwise.
    (tmp_path / "counts.txt").write_bytes(b"2 3\nACG\nTTT\n")
    assert parvex.read_population(tmp_path / "counts.txt", format="lines") == (
        ["1", "2", "3"], [b"2 3", b"ACG", b"TTT"])
    with pytest.raises(ValueError, match=r"read as PHYLIP, since the first line holds two counts"):
        parvex.read_population(tmp_path / "counts.txt")
    with pytest.raises(ValueError, match="format must be None .* got 'phy'"):
        parvex.read_population(tmp_path / "x.fa", format="phy")


# --- Layouts the real files do not show ---------------------------------------------------------

@pytest.mark.parametrize("content, names, individuals", [
    # PHYLIP, sequential, each taxon over several lines (the second with its name alone).
    (b" 2 11\nfirst ACGTA\nCGTAC G\nsecond\nTTTTT TTTTT\nT\n",
     ["first", "second"], [b"ACGTACGTACG", b"TTTTTTTTTTT"]),
    # PHYLIP, interleaved with CR LF line ends and no blank line between blocks.
    (b"2 6\r\nx  AC-\r\ny  a?c\r\nGTN\r\ngtn\r\n", ["x", "y"], [b"AC-GTN", b"a?cgtn"]),
    # Clustal with counts after the rows and an empty consensus line.
    (b"CLUSTAL W\n\nx AC 2\ny A- 1\n   \n\nx GT 4\ny GT 3\n  **\n", ["x", "y"],
     [b"ACGT", b"A-GT"]),
    # Stockholm, interleaved, with markup and CR LF line ends.
    (b"# STOCKHOLM 1.0\r\n#=GF ID x\r\nx/1-3 AC.\r\ny     a-c\r\n#=GC SS <<>\r\n"
     b"x/1-3 G\r\ny     T\r\n//\r\n", ["x/1-3", "y"], [b"AC.G", b"a-cT"]),
    # NEXUS, interleaved: quoted and underscored names alike, comments, MATCHCHAR, sets of
    # nucleotides as IUPAC codes, NTAX from a TAXA block.
    (b"#nexus\nbegin taxa; dimensions ntax=2; end;\n"
     b"BEGIN CHARACTERS; DIMENSIONS NCHAR=5;\n"
     b"FORMAT DATATYPE=DNA INTERLEAVE MATCHCHAR=. MISSING=N;\nMATRIX\n"
     b"'t one' AC[comment]G\n t_one  {AG}T\ntwo .T.\ntwo (CT).;\nEND;\n",
     ["t one", "two"], [b"ACGRT", b"ATGYT"]),
])
def test_layouts(tmp_path, content, names, individuals):
    (tmp_path / "file").write_bytes(content)
    assert parvex.read_population(tmp_path / "file") == (names, individuals)


# --- Errors ------------------------------------------------------------------------------------

MALFORMED = [
    ("phylip", b"2 4\nx ACGT\ny ACG\n", "line 3: taxon 'y' has 3 of the 4 characters"),
    ("phylip", b"2 4\nx ACGT\n", "line 2: the file ends after 1 of the 2 taxa"),
    ("phylip", b"1 4\nx ACGTA\n", "line 2: taxon 'x' has more than the 4 characters"),
    ("phylip", b"1 4\nx ACGT\nmore bytes\n", "line 3: taxon 'x' has more than the 4 characters"),
    ("clustal", b"CLUSTAL\n\nx AC\ny AC\n\nx GT\n\n", "line 7: this block holds 1 of the 2"),
    ("clustal", b"CLUSTAL\n\nx AC\ny AC\n\ny GT\nx GT\n", "line 6: sequence 'y' where 'x' comes"),
    ("clustal", b"CLUSTAL\n\nx AC GT\n", "line 3: expected a name, its sequence"),
    ("clustal", b"CLUSTAL\n\nx AC\nx GT\n", "line 4: sequence 'x' appears twice in one block"),
    ("stockholm", b"# STOCKHOLM 1.0\nx AC\n", "line 2: the file ends without the '//' line"),
    ("stockholm", b"# STOCKHOLM 1.0\nx AC\n//\n# STOCKHOLM 1.0\n",
     "line 4: a second alignment after '//'"),
    ("stockholm", b"# STOCKHOLM 1.0\nx A C\n//\n", "line 2: expected a name and its sequence"),
    ("nexus", b"#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nMATRIX\nx ACG\ny AC\n;\nEND;\n",
     "line 6: taxon 'y' has 2 of the NCHAR=3 characters"),
    ("nexus", b"#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=1 NCHAR=2;\nMATRIX\nx AC\ny GT\n;END;\n",
     "line 5: taxon 'y' is one more than the NTAX=1"),
    ("nexus", b"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2;\nMATRIX\nx AC\n[open\n",
     "line 5: a comment '\\[' that is never closed"),
    ("nexus", b"#NEXUS\nBEGIN DATA;\nMATRIX\nx AC\n;\nEND;\n",
     "line 3: MATRIX comes before DIMENSIONS NCHAR"),
    ("nexus", b"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2; FORMAT TRANSPOSE;\n",
     "line 2: a TRANSPOSE'd matrix"),
    ("nexus", b"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2;\nMATRIX\nx AC\n",
     "line 4: the file ends inside the MATRIX"),
    ("nexus", b"#NEXUS\nBEGIN TREES;\n", "line 2: the file ends inside a block"),
    ("nexus", b"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2;\nMATRIX\n;\nEND;\n",
     "line 4: the MATRIX holds no taxa"),
    ("nexus", b">x\nACGT\n", "line 1: not NEXUS: it starts with '>x'"),
    ("phylip", b">x\nACGT\n", "line 1: not PHYLIP: the first line is '>x'"),
    ("clustal", b"x ACGT\n", "line 1: not Clustal"),
    ("stockholm", b"x ACGT\n", "line 1: not Stockholm"),
    ("nexus", b"  \n\n", "no individuals"),
]


@pytest.mark.parametrize("format, content, message", MALFORMED)
def test_malformed_files_name_the_file_and_line(tmp_path, format, content, message):
    path = tmp_path / "bad"
    path.write_bytes(content)
    with pytest.raises(ValueError, match=f"^{path}: {message}"):
        parvex.read_population(path, format=format)
    if content.startswith((b"#NEXUS", b"# STOCKHOLM", b"CLUSTAL")):
        # The guess from the first line reads it alike.
        with pytest.raises(ValueError, match=f"^{path}: {message}"):
            parvex.read_population(path)


def test_files_that_cannot_be_read(tmp_path):
    with pytest.raises(OSError, match=f"^{tmp_path}/absent.phy: cannot open"):
        parvex.read_population(tmp_path / "absent.phy")
    with pytest.raises(OSError, match="is a directory"):
        parvex.read_population(tmp_path)
    with pytest.raises(TypeError):
        parvex.read_population(3.5)


@pytest.mark.parametrize("data, exception, message", [
    # Compressed data that cannot be unpacked is unreadable, as Python's gzip module says.
    (gzip.compress(b">x\nACGT\n" * 1000)[:-30], OSError, "truncated gzip stream"),
    (gzip.compress(b">x\nACGT\n")[:10] + b"\xff" * 40, OSError, "cannot read: "),
    # A file the readers do not take is a wrong value, like a malformed one.
    (b"PK\x03\x04" + bytes(40), ValueError, "not a population file: it is a zip archive"),
    (b"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2; FORMAT TRANSPOSE;\n", ValueError,
     "line 2: a TRANSPOSE'd matrix"),
])
def test_each_kind_of_fault_raises_its_exception(tmp_path, data, exception, message):
    path = tmp_path / "file"
    path.write_bytes(data)
    with pytest.raises(exception, match=f"^{path}: (line 1: )?{message}"):
        parvex.read_population(path)


# --- Messages quote at most 80 bytes of the data -------------------------------------------------

LONG = "A" * 20000


@pytest.mark.parametrize("content", [
    f">{LONG}\nACGT\n+\n".encode(),                          # FASTA with a FASTQ section
    f"@{LONG}\nACGT\n+\nFF\n".encode(),                      # FASTQ quality too short
    f"CLUSTAL\n\nx {LONG} {LONG}\n".encode(),                # a Clustal line of three words
    f"2 4\nx {LONG}\ny ACGT\n".encode(),                     # a PHYLIP row far too long
    f"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR={LONG};\n".encode(),
    b"# STOCKHOLM 1.0\n" + b"\x01" * 20000 + b" AC GT\n//\n",  # control bytes, each escaped
], ids=["fasta", "fastq", "clustal", "phylip", "nexus", "stockholm"])
def test_messages_quote_little_of_the_file(tmp_path, content):
    path = tmp_path / "f"
    path.write_bytes(content)
    with pytest.raises(ValueError) as refused:
        parvex.read_population(path)
    message = str(refused.value)[len(str(path)):]
    assert "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" \
        not in message
    assert len(message) < 250, message


def test_argument_errors_name_types_and_lengths_not_values():
    alignment = [LONG] * 3
    with pytest.raises(TypeError) as refused:
        parvex.pi(alignment, dna=True)
    assert str(refused.value) == "pi() got an unexpected keyword argument 'dna'"
    with pytest.raises(TypeError) as refused:
        parvex.polymorphism(alignment, dna=LONG)
    assert str(refused.value).startswith("polymorphism(): incompatible function arguments.")
    assert str(refused.value).endswith(
        "Invoked with: list of length 3, bytes of length 0, str of length 20000")
    with pytest.raises(ValueError) as refused:
        parvex.read_population("x", format=LONG)
    assert len(str(refused.value)) < 250
    # An int of thousands of digits is shown by its start, or by its type beyond what repr shows.
    for huge in (10**4000, 10**5000):
        with pytest.raises(ValueError) as refused:
            parvex.substring_diversity([[1, huge]])
        assert len(str(refused.value)) < 250
