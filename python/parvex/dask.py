"""dask_windows: the windows of an indexed VCF or BCF file measured part by part on the workers
of a Dask cluster, equal to one vcf_windows() call over the whole file.

The workers find _measure_part and _contigs_of by name in their own copy of the package. Names
that are not the package's interface start with "_". The module imports nothing of Dask: the
client that the caller passes brings it.

A part is a region of one contig that covers whole windows; each part keeps only its own
windows, since with a step smaller than the window the windows overlap across the part's ends
and the region's reading clips those of its neighbours. Regions start on window starts, and
never between windows that all end at the contig's end, which clipped would look alike.
"""

from __future__ import annotations

import operator
import os
import re
import warnings
from typing import Any, Dict, List, Mapping, Optional, Sequence, Union

from parvex import _core
# Defined before the package imports this module.
from parvex import _count, _path


def _measure_part(path, part, options):
    """The report of one part, on a worker. The records of its overlap, where the next part's
    region starts within this one's, are read by both parts: they are counted in the next."""
    region, overlap, entering, look_ahead_to = part
    report = _core._vcf_measure_part(path, region=region, entering_ploidy=entering or [],
                                     look_ahead_to=look_ahead_to, **options)
    if overlap is not None:
        twice = _core._vcf_measure_part(path, region=overlap, entering_ploidy=[],
                                        look_ahead_to=0, **options)["skipped"]
        for key, count in twice.items():
            if key != "samples_left_out":
                report["skipped"][key] -= count
    return report


def _contigs_of(path):
    """vcf_contigs(), on a worker: the file need not be where the client runs."""
    return _core.vcf_contigs(path)


def _parsed_region(text, lengths):
    """(contig, start, end) of "CONTIG" or "CONTIG:START-END", end None for the contig's end
    when its length is unknown; None when the text is not understood here, and so is measured
    as one part, whose reading says what is wrong with it."""
    if text in lengths:
        return text, 1, lengths[text]
    match = re.fullmatch(r"(.+):([0-9,]+)(?:-([0-9,]*))?", text)
    if match is None:
        return (text, 1, None) if ":" not in text else None
    contig, start, end = match.group(1), int(match.group(2).replace(",", "")), match.group(3)
    end = int(end.replace(",", "")) if end and end.replace(",", "") else None
    length = lengths.get(contig)
    if length is not None:
        end = length if end is None else min(end, length)
    if start < 1 or (end is not None and end < start):
        return None
    return contig, start, end


class _Part:
    """A region to measure and which of its rows are its own: those of the windows from the
    one starting at first_start (ending at first_end) to the one starting at last_start.
    `span` (start, end) when the region is cut from a longer stretch, else every row is its
    own."""

    def __init__(self, contig, region, span=None, first=(None, None), last_start=None,
                 opens=True):
        self.contig = contig
        self.region = region
        self.span = span
        # Where the next part of the stretch starts within this one's region, if it does.
        self.overlap = None
        self.first_start, self.first_end = first
        self.last_start = last_start
        # The first part of its stretch, whose first windows may start before it, clipped.
        self.opens = opens
        self.report = None
        # The samples' ploidies as the records of the stretch before the part give them.
        self.entering = None
        # Where the stretch ends, when it goes on after the part: the next record after the
        # part raises the ploidies the positions after its last record count with.
        self.look_ahead_to = 0

    def task(self):
        """What _measure_part measures the part from."""
        return self.region, self.overlap, self.entering, self.look_ahead_to

    def owns(self, start, end):
        if self.span is None:
            return True
        if start > self.last_start:
            return False
        if self.opens or start > self.first_start:
            return True
        # A window of the part before ends here, clipped to start where this part starts.
        return start == self.first_start and end == self.first_end

    def joined(self, later):
        """One part over this one and the later one next to it."""
        span = (self.span[0], later.span[1])
        part = _Part(self.contig, f"{self.contig}:{span[0]}-{span[1]}", span,
                     (self.first_start, self.first_end), later.last_start, self.opens)
        part.overlap = later.overlap
        part.entering = self.entering
        part.look_ahead_to = later.look_ahead_to
        return part


def _parts_of_stretch(text, stretch, window, step, part_size):
    """The parts of a region `text` or a whole contig, `stretch` being its (contig, start, end)
    (end None when unknown), windows of `window` every `step` from 1; stretch None: one part."""
    if stretch is None or stretch[2] is None or window is None:
        return [_Part(None if stretch is None else stretch[0], text)]
    contig, start, end = stretch
    cut = _core._stretch_parts(start, end, window, step, part_size)
    if not cut:  # no window reaches the stretch: its part owns no row
        return [_Part(contig, text, (start, end), (0, 0), -1)]
    parts = [_Part(contig, f"{contig}:{span[0]}-{span[1]}", span, first, last_start, opens=i == 0)
             for i, (span, first, last_start) in enumerate(cut)]
    for part, following in zip(parts, parts[1:]):
        part.look_ahead_to = end
        if following.span[0] <= part.span[1]:
            part.overlap = f"{contig}:{following.span[0]}-{part.span[1]}"
    return parts


def _joined_where_empty(parts):
    """The parts, those without a measured record joined to the next part of their stretch
    that has one (or, at the stretch's end, to the one before): one call over the whole stretch
    gives their windows rows too, as empty or invariant windows of a contig it reads, where a
    region without a record gives none. Returns the parts and those to measure again."""
    result, remeasure = [], []
    for stretch in _stretches_of(parts):
        groups, pending = [], []
        for part in stretch:
            pending.append(part)
            if part.report["rows"]["contig"]:
                groups.append(pending)
                pending = []
        if not groups:  # no record anywhere in the stretch: no rows, as in one call
            result.extend(stretch)
            continue
        groups[-1].extend(pending)
        for group in groups:
            part = group[0]
            for later in group[1:]:
                part = part.joined(later)
            result.append(part)
            if len(group) > 1:
                remeasure.append(part)
    return result, remeasure


def _set_entering_ploidies(parts):
    """Each part's entering ploidies, from the ploidy changes the parts before it reported: a
    sample's ploidy is the most copies it has had in the stretch so far, which a part read alone
    knows only from its own records."""
    for stretch in _stretches_of(parts):
        entering = None
        for part, following in zip(stretch, stretch[1:]):
            before = [ploidy for _, position, ploidy in part.report["ploidy_changes"]
                      if position < following.span[0]]
            if before:  # the ploidies only grow: the last change holds the most copies
                entering = before[-1] if entering is None else [
                    max(a, b) for a, b in zip(entering, before[-1])]
            following.entering = entering


def _reads_ploidy_alone(part):
    """Whether the part, read without its entering ploidies, counted as if it had them: each
    sample's copies at the part's first record reach them."""
    changes = part.report["ploidy_changes"]
    return part.entering is None or not changes or all(
        a >= b for a, b in zip(changes[0][2], part.entering))


def _stretches_of(parts):
    """The parts grouped by the stretch (contig or region) they cut."""
    stretches = []
    for part in parts:
        if part.opens or not stretches:
            stretches.append([])
        stretches[-1].append(part)
    return stretches


def dask_windows(client: Any, path: Union[str, bytes, os.PathLike], *,
                 window: Optional[int] = None, step: Optional[int] = None,
                 region: Optional[Union[str, Sequence[str]]] = None,
                 populations: Optional[Union[str, bytes, os.PathLike, Mapping[str, str]]] = None,
                 sites: Optional[Union[str, bytes, os.PathLike]] = None,
                 windows: Optional[Union[str, bytes, os.PathLike]] = None,
                 assume_invariant: bool = False, all_sites: bool = False,
                 all_filters: bool = False,
                 threads: Optional[int] = None,
                 part_size: int = 10_000_000) -> Dict[str, List[Any]]:
    """dask_windows(client, path, *, window=None, step=None, region=None, populations=None, sites=None, windows=None, assume_invariant=False, all_sites=False, all_filters=False, threads=None, part_size=10_000_000) -> dict

vcf_windows() of a bgzipped VCF or BCF file with a .tbi or .csi index,
measured on the workers of the Dask cluster that client (a
dask.distributed.Client) is connected to: the same rows, in the same order.
The keywords are those of vcf_windows().

The contigs (or the regions) are cut into parts of about part_size base
pairs on window boundaries, each measured by one task with threads
decompression threads (None or 0, the default: one per hardware thread of
its worker; on workers that run several tasks at once, threads=1 keeps them
from competing for the cores); a contig without a ##contig length, and every
contig when there are no window and step, is one part. The parts decide together
whether the file lists invariant sites, and the records skipped are told
once, summed, in a UserWarning.

The workers need the module parvex and the file, and every file the keywords
name, at the same path as the client names them; the client needs only the
module and Dask. Errors are raised as vcf_windows() raises them.

A part without a measured record is measured again joined to a neighbour,
and a part whose records call a sample with fewer copies than the records
before it (a lone '.' at its start, a ploidy that grows along the contig) is
measured again knowing those: the rows are those of one call either way.

    >>> from dask.distributed import Client  # doctest: +SKIP
    >>> client = Client("tcp://scheduler:8786")  # doctest: +SKIP
    >>> rows = parvex.dask_windows(client, "/data/calls.vcf.gz", window=10000,
    ...                            populations="/data/populations.txt")  # doctest: +SKIP
"""
    path = os.fspath(_path(path))
    for name, value in (("window", window), ("step", step), ("part_size", part_size),
                        ("threads", threads)):
        _count(name, value)
    if not isinstance(part_size, int) or part_size < 1:
        raise ValueError(f"part_size must be a positive number of base pairs; got {part_size!r}")
    options = dict(window=window, step=step, populations=populations, sites=sites,
                   windows=windows, assume_invariant=assume_invariant, all_sites=all_sites,
                   all_filters=all_filters,
                   threads=threads)
    for key in ("populations", "sites", "windows"):
        if options[key] is not None and not isinstance(options[key], dict):
            options[key] = os.fspath(_path(options[key]))
    size = steps = None
    if window is not None and windows is None:
        size = operator.index(window)
        steps = size if step is None else operator.index(step)
        if size < 1 or steps < 1:
            size = None  # one part, whose measurement raises the error of vcf_windows()
    contigs = client.submit(_contigs_of, path, pure=False).result()
    lengths = dict(contigs)
    if region is None:
        texts = [name for name, _ in contigs]
    else:
        texts = [region] if isinstance(region, str) else list(region)
    parts = []
    for text in texts:
        stretch = _parsed_region(text, lengths) if isinstance(text, str) else None
        parts.extend(_parts_of_stretch(text, stretch, size, steps, part_size))
    if not parts:
        # No contig holds a record, or no region is asked for: one call says what that gives.
        parts = [_Part(None, region)]

    def measure(todo):
        futures = client.map(_measure_part, [path] * len(todo), [p.task() for p in todo],
                             [options] * len(todo), pure=False)
        for part, report in zip(todo, client.gather(futures)):
            part.report = report

    measure(parts)
    if size is not None:
        # Rarely needed: a part without a record, or whose samples' ploidies the records
        # before it raise, is measured again, joined or told its entering ploidies.
        _set_entering_ploidies(parts)
        parts, todo = _joined_where_empty(parts)
        todo += [p for p in parts if p.report is not None and not _reads_ploidy_alone(p)]
        if todo:
            measure(todo)

    columns = {key: [] for key in parts[0].report["rows"]}
    skipped = dict.fromkeys(parts[0].report["skipped"], 0)
    all_sites = False
    for part in parts:
        report = part.report
        all_sites = all_sites or report["all_sites"]
        for key, count in report["skipped"].items():
            # Samples are left out of every part alike.
            skipped[key] = count if key == "samples_left_out" else skipped[key] + count
        rows = report["rows"]
        for i, (start, end) in enumerate(zip(rows["window_start"], rows["window_end"])):
            if part.owns(start, end):
                for key, values in rows.items():
                    columns[key].append(values[i])
    line = _core._vcf_conclude_parts(path, all_sites, parts[0].report["unlisted_positions"], skipped)
    if line is not None:
        warnings.warn(line, stacklevel=2)
    return columns
