"""Sequence objects of other libraries as individuals: anything with __bytes__ (Biopython's Seq)
and records whose seq has it (SeqRecord), so that an alignment read with Biopython is a
population as it stands.
"""

import os

import pytest

import parvex

Bio = pytest.importorskip("Bio", reason="Biopython is missing: apt-get install python3-biopython")
from Bio import AlignIO  # noqa: E402
from Bio.Seq import Seq  # noqa: E402
from Bio.SeqRecord import SeqRecord  # noqa: E402

BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"


class OwnBytes:
    """The smallest object with __bytes__, not from Biopython."""

    def __init__(self, data):
        self.data = data

    def __bytes__(self):
        return self.data


class Record:
    """A record of another library whose seq has __bytes__."""

    def __init__(self, seq):
        self.seq = seq


FORMS = {
    "Seq": Seq,
    "SeqRecord": lambda text: SeqRecord(Seq(text), id="x"),
    "own __bytes__": lambda text: OwnBytes(text.encode("latin-1")),
    "own record": lambda text: Record(OwnBytes(text.encode("latin-1"))),
}


@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
def test_objects_are_read_as_their_bytes(form):
    texts = ["ACGTA", "ACGAa", "TG-CN"]
    objects = [form(text) for text in texts]
    plain = [text.encode() for text in texts]
    for function in (parvex.pi, parvex.substring_diversity, parvex.sum_pairwise_distances):
        assert function(objects) == function(plain)
    assert parvex.hamming_distance(objects[0], objects[1]) == 2.0  # T/A, A/a
    assert parvex.count_distinct_substrings(objects[0]) == parvex.count_distinct_substrings("ACGTA")


@pytest.mark.parametrize(
    "path, format",
    [("Clustalw/opuntia.aln", "clustal"), ("Phylip/interlaced.phy", "phylip")],
)
def test_alignment_read_with_biopython(path, format):
    path = os.path.join(BIOPYTHON_TESTS, path)
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing: apt-get install python-biopython-doc")
    alignment = AlignIO.read(path, format)
    rows = [str(record.seq).encode() for record in alignment]
    assert parvex.pi(alignment) == parvex.pi(rows)
    assert parvex.substring_diversity(alignment) == parvex.substring_diversity(rows)


def test_a_single_sequence_object_is_not_a_population():
    with pytest.raises(TypeError, match="not a single Seq"):
        parvex.pi(Seq("ACGT"))


def test_errors_of_bytes_pass_through():
    with pytest.raises(Bio.Seq.UndefinedSequenceError):
        parvex.pi([Seq(None, length=4), b"ACGT"])


@pytest.mark.parametrize(
    "individual, message",
    [
        (Record("ACGT"), "individual 0 has type Record"),  # seq is a str, not a sequence object
        (OwnBytes("ACGT"), "__bytes__ returned non-bytes"),
    ],
)
def test_objects_that_give_no_bytes(individual, message):
    with pytest.raises(TypeError, match=message):
        parvex.pi([individual, b"ACGT"])
