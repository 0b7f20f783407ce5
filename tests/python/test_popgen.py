"""The statistics of aligned sequences, polymorphism() and windows(), beside DendroPy's popgenstat
on real alignments that Debian packages ship and on random ones, and windows beside each
window's slice measured from scratch. The real parvex-measure is run on the same files.
"""

import collections
import gzip
import io
import json
import math
import os
import random
import subprocess

import pytest

import parvex

dendropy = pytest.importorskip(
    "dendropy", reason="DendroPy is missing: apt-get install python3-dendropy")
from dendropy.calculate import popgenstat  # noqa: E402

AlignIO = pytest.importorskip(
    "Bio.AlignIO", reason="Biopython is missing: apt-get install python3-biopython")

BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"
SEAVIEW_EXAMPLES = "/usr/share/doc/seaview/examples"
MRBAYES_EXAMPLES = "/usr/share/doc/mrbayes/examples"

# Real DNA alignments without missing data: (path, format for Biopython).
REAL_ALIGNMENTS = [
    (f"{BIOPYTHON_TESTS}/PAML/Alignments/dottednum.fasta", "fasta"),
    (f"{BIOPYTHON_TESTS}/codonalign/drosophilla.fasta.gz", "fasta"),
    (f"{BIOPYTHON_TESTS}/Phylip/hennigian.phy", "phylip"),
    (f"{BIOPYTHON_TESTS}/Phylip/random.phy", "phylip"),
    (f"{BIOPYTHON_TESTS}/TreeConstruction/msa.phy", "phylip"),
    (f"{SEAVIEW_EXAMPLES}/dna.phy", "phylip-relaxed"),
]


def read_alignment(path, form):
    if not os.path.exists(path):
        pytest.skip(f"{path} is not installed (scripts/install-deps.sh installs it)")
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as handle:
        return [str(record.seq).encode("ascii") for record in AlignIO.read(handle, form)]


def dendropy_statistics(alignment):
    matrix = dendropy.DnaCharacterMatrix.from_dict(
        {f"s{i}": row.decode("ascii") for i, row in enumerate(alignment)})
    statistics = {
        "pi": popgenstat.nucleotide_diversity(matrix),
        "mean_pairwise_differences": popgenstat.average_number_of_pairwise_differences(matrix),
        "segregating_sites": popgenstat.num_segregating_sites(matrix),
        # DendroPy's theta is per sequence, S / a1: ours is per site.
        "theta_per_sequence": popgenstat.wattersons_theta(matrix),
    }
    # DendroPy divides by zero where D is not defined.
    if len(alignment) >= 4 and statistics["segregating_sites"] > 0:
        statistics["tajimas_d"] = popgenstat.tajimas_d(matrix)
    return statistics


def singletons_of(alignment):
    """Fu and Li's folded eta_s of an alignment without missing data, column by column."""
    total = 0
    for column in zip(*alignment):
        single = sum(1 for count in collections.Counter(column).values() if count == 1)
        total += single - (single == len(column))
    return total


def expect_dendropy_values(alignment):
    ours = parvex.polymorphism(alignment, dna=True)
    theirs = dendropy_statistics(alignment)
    assert ours["complete_sites"] == ours["columns"] == len(alignment[0])
    assert ours["segregating_sites"] == theirs["segregating_sites"]
    assert ours["singletons"] == singletons_of([row.upper() for row in alignment])
    assert ours["pi"] == pytest.approx(theirs["pi"], rel=1e-12)
    assert parvex.pi(alignment) == pytest.approx(theirs["pi"], rel=1e-12)
    assert ours["mean_pairwise_differences"] == pytest.approx(
        theirs["mean_pairwise_differences"], rel=1e-12)
    # Every column is complete: both k are DendroPy's.
    assert ours["mean_pairwise_differences_complete"] == pytest.approx(
        theirs["mean_pairwise_differences"], rel=1e-12)
    assert ours["theta_watterson"] * ours["complete_sites"] == pytest.approx(
        theirs["theta_per_sequence"], rel=1e-12)
    if "tajimas_d" in theirs:
        assert ours["tajimas_d"] == pytest.approx(theirs["tajimas_d"], rel=1e-9, abs=1e-12)
    else:
        assert ours["tajimas_d"] is None
    return ours


@pytest.mark.parametrize("path,form", REAL_ALIGNMENTS, ids=os.path.basename)
def test_real_alignments_match_dendropy(path, form):
    alignment = read_alignment(path, form)
    assert all(set(row.upper()) <= set(b"ACGT") for row in alignment)
    ours = expect_dendropy_values(alignment)
    assert ours["segregating_sites"] > 0


@pytest.mark.parametrize("seed", range(40))
def test_random_alignments_match_dendropy(seed):
    generator = random.Random(seed)
    n = generator.randint(2, 14)
    length = generator.randint(1, 60)
    common = [generator.choice(b"ACGT") for _ in range(length)]
    alignment = [
        bytes(generator.choice(b"ACGT") if generator.random() < 0.2 else base for base in common)
        for _ in range(n)]
    expect_dendropy_values(alignment)


PROGRAM = os.environ.get("PARVEX_MEASURE")


@pytest.mark.skipif(not PROGRAM, reason="PARVEX_MEASURE names no parvex-measure to run")
def test_program_on_real_fasta_matches_dendropy():
    fasta = [path for path, form in REAL_ALIGNMENTS if form == "fasta" and os.path.exists(path)]
    assert fasta, "no FASTA alignment installed"
    run = subprocess.run([PROGRAM, "--json", "--popgen", "--dna", *fasta],
                         capture_output=True, check=True)
    rows = [json.loads(line) for line in run.stdout.decode().splitlines()]
    assert [row["file"] for row in rows] == fasta
    for path, row in zip(fasta, rows):
        theirs = dendropy_statistics(read_alignment(path, "fasta"))
        assert row["pi"] == pytest.approx(theirs["pi"], rel=1e-12)
        assert row["segregating_sites"] == theirs["segregating_sites"]
        assert row["tajimas_d"] == pytest.approx(theirs["tajimas_d"], rel=1e-9)
        assert row["theta_watterson"] * row["complete_sites"] == pytest.approx(
            theirs["theta_per_sequence"], rel=1e-12)


def installed(path, package):
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing: apt-get install {package}")
    return path


def program_output(*arguments):
    return subprocess.run([PROGRAM, *arguments], capture_output=True, check=True).stdout.decode()


@pytest.mark.skipif(not PROGRAM, reason="PARVEX_MEASURE names no parvex-measure to run")
def test_program_without_a_complete_column_tells_no_haplotypes():
    # Every column of this alignment of 123 taxa has a gap or an ambiguity somewhere.
    path = installed(f"{MRBAYES_EXAMPLES}/sceloporus.nex", "mrbayes")
    row = json.loads(program_output("--json", "--popgen", "--dna", path))
    assert (row["individuals"], row["complete_sites"], row["segregating_sites"]) == (123, 0, 0)
    assert row["mean_pairwise_differences"] > 0
    undefined = ["mean_pairwise_differences_complete", "theta_watterson", "tajimas_d",
                 "haplotypes", "haplotype_diversity"]
    assert [key for key, value in row.items() if value is None] == undefined
    header, values = program_output("--popgen", "--dna", path).splitlines()
    assert values.count("not defined") == len(undefined)


@pytest.mark.skipif(not PROGRAM, reason="PARVEX_MEASURE names no parvex-measure to run")
def test_program_gives_the_k_of_tajimas_d():
    # 9 RNA sequences of 720 columns, U read as T, 696 of them complete: k over all columns and
    # over the complete ones differ.
    path = installed(f"{MRBAYES_EXAMPLES}/replicase.nex", "mrbayes")
    row = json.loads(program_output("--json", "--popgen", "--dna", path))
    _, individuals = parvex.read_population(path)
    rows = [individual.upper().replace(b"U", b"T") for individual in individuals]
    complete = [column for column in range(len(rows[0]))
                if all(row[column] in b"ACGT" for row in rows)]
    assert len(complete) == row["complete_sites"] == 696
    theirs = dendropy_statistics([bytes(row[column] for column in complete) for row in rows])
    assert row["mean_pairwise_differences_complete"] == pytest.approx(
        theirs["mean_pairwise_differences"], rel=1e-12)
    assert row["tajimas_d"] == pytest.approx(theirs["tajimas_d"], rel=1e-9)
    assert row["mean_pairwise_differences"] != pytest.approx(
        row["mean_pairwise_differences_complete"], rel=1e-3)


@pytest.mark.skipif(not PROGRAM, reason="PARVEX_MEASURE names no parvex-measure to run")
def test_program_tsv_reads_into_pandas_as_numbers():
    pandas = pytest.importorskip("pandas", reason="pandas is missing: apt-get install python3-pandas")
    paths = [installed(f"{MRBAYES_EXAMPLES}/{name}", "mrbayes")
             for name in ("sceloporus.nex", "replicase.nex")]
    tsv = program_output("--tsv", "--pi", "--counts", "--popgen", "--dna", *paths)
    assert "not defined" not in tsv
    frame = pandas.read_csv(io.StringIO(tsv), sep="\t")
    assert list(frame["file"]) == paths
    for column in frame.columns[1:]:
        assert pandas.api.types.is_numeric_dtype(frame[column]), column
    assert frame["haplotypes"].isna().tolist() == [True, False]
    assert frame["tajimas_d"][1] == pytest.approx(
        json.loads(program_output("--json", "--popgen", "--dna", paths[1]))["tajimas_d"],
        rel=1e-15)


@pytest.mark.skipif(not PROGRAM, reason="PARVEX_MEASURE names no parvex-measure to run")
def test_module_names_its_values_as_the_program_does(tmp_path):
    path = tmp_path / "a.txt"
    path.write_text("ACGTAC\nACGAAC\nTCGTAC\nACGTTC\n")
    plain = program_output("--tsv", str(path)).splitlines()[0].split("\t")
    popgen = program_output("--tsv", "--popgen", str(path)).splitlines()[0].split("\t")
    windows = program_output("--tsv", "--pi", "--popgen", "--window", "2",
                             str(path)).splitlines()[0].split("\t")
    alignment = path.read_bytes().split()
    assert list(parvex.polymorphism(alignment)) == popgen[len(plain):]
    sizes = ["individuals", "shortest", "longest"]
    assert list(parvex.windows(alignment, window=2)) == [
        name for name in windows[1:] if name not in sizes]


def random_alignment(generator, n, length, alphabet=b"ACGTacgtN-?"):
    common = [generator.choice(b"ACGT") for _ in range(length)]
    return [
        bytes(generator.choice(alphabet) if generator.random() < 0.3 else base for base in common)
        for _ in range(n)]


def test_missing_bytes_and_dna():
    # One haplotype written in both cases with gaps, N and ? in places.
    one = ["ACGTACGT", "acgtacgt", "AC--ACGT", "ACGTNNGT", "?CGTacg?"]
    stats = parvex.polymorphism(one, dna=True)
    assert stats == {
        "columns": 8, "complete_sites": 2, "pi": 0.0, "mean_pairwise_differences": 0.0,
        "mean_pairwise_differences_complete": 0.0, "segregating_sites": 0, "singletons": 0, "theta_watterson": 0.0, "tajimas_d": None, "haplotypes": 1,
        "haplotype_diversity": 0.0}
    assert parvex.polymorphism(one)["pi"] > 0.2

    generator = random.Random(5)
    for _ in range(20):
        alignment = random_alignment(generator, generator.randint(1, 9), generator.randint(1, 30))
        # --dna is the same as folding by hand and naming every other byte missing.
        folded = [row.upper() for row in alignment]
        assert parvex.polymorphism(alignment, dna=True) == parvex.polymorphism(
            folded, missing=b"N-?")
        # missing as str or bytes.
        assert parvex.polymorphism(alignment, missing="-?N") == parvex.polymorphism(
            alignment, missing=bytearray(b"N?-"))


def test_unequal_lengths_give_nothing():
    assert set(parvex.polymorphism([b"ACGT", b"ACG"]).values()) == {None}
    with pytest.raises(ValueError, match="windows need aligned individuals of one length"):
        parvex.windows([b"ACGT", b"ACG"], window=2)


@pytest.mark.parametrize("seed", range(12))
def test_windows_are_their_slices_measured_alone(seed):
    generator = random.Random(seed)
    alignment = random_alignment(generator, generator.randint(1, 8), generator.randint(1, 40))
    size = generator.randint(1, 12)
    step = generator.choice([None, generator.randint(1, 15)])
    options = generator.choice([{"dna": True}, {"missing": "-N"}, {}])
    rows = parvex.windows(alignment, window=size, step=step, **options)
    length = len(alignment[0])
    starts = list(range(1, length + 1, step or size))
    assert rows["window_start"] == starts
    assert rows["window_end"] == [min(start + size - 1, length) for start in starts]
    assert all(len(column) == len(starts) for column in rows.values())

    folded = [row.upper() for row in alignment] if options.get("dna") else alignment
    missing = set(b"-N") if "missing" in options else set()
    for i, start in enumerate(starts):
        columns = slice(start - 1, rows["window_end"][i])
        slices = [row[columns] for row in alignment]
        for name, value in parvex.polymorphism(slices, **options).items():
            assert rows[name][i] == value, (name, start)
        folded_slices = [row[columns] for row in folded]
        assert rows["nucleotide_diversity"][i] == parvex.nucleotide_diversity(folded_slices)
        assert rows["nucleotide_diversity_per_pair"][i] == parvex.pi(folded_slices)
        cut = [bytes(0xFF if byte in missing or (options.get("dna") and byte not in b"ACGT")
                     else byte for byte in row) for row in folded_slices]
        substrings = parvex.substring_diversity(cut)
        assert rows["substring_diversity"][i] == (None if math.isnan(substrings) else substrings)


def test_window_arguments():
    rows = parvex.windows(["ACGTAC", "ACGTTT"], window=4, step=2)
    assert rows["window_start"] == [1, 3, 5]
    assert parvex.windows(["ACGT"], window=10)["window_end"] == [4]
    for wrong in [{"window": 0}, {"window": 2, "step": 0}, {"window": -1}]:
        with pytest.raises(ValueError, match="must be a positive number of columns"):
            parvex.windows(["ACGT"], **wrong)
    with pytest.raises(TypeError):
        parvex.polymorphism(["ACGT"], missing=5)
    with pytest.raises(TypeError):
        parvex.polymorphism(["ACGT"], b"-")  # missing is keyword-only
