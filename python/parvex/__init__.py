# The package parvex: each function's signature, defaults and keywords, over the compiled
# measures of parvex._core, which take every argument and write the docstrings (each function
# here has its namesake's, so that the tables they list stay where the values are made).

from __future__ import annotations

import functools
import os
import warnings
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, TypeVar, Union

from parvex import _core
from parvex._core import ALL_HARDWARE_THREADS, SEPARATOR_BYTE, __version__

__doc__ = _core.__doc__

__all__ = [
    "ALL_HARDWARE_THREADS", "SEPARATOR_BYTE",
    "substring_diversity", "nucleotide_diversity", "pi", "sum_pairwise_distances",
    "count_distinct_substrings", "hamming_distance", "substring_distance", "distance_matrix",
    "polymorphism", "windows", "divergence", "compare",
    "moment_of_inertia", "centroid_distance", "mean_pairwise_distance",
    "locus_entropy", "mean_locus_entropy", "distinct_individuals",
    "read_population", "vcf_windows", "vcf_measure", "vcf_contigs", "dask_windows",
]

# What the functions take, by name; the docstrings say in words which objects are accepted (the
# buffers among them, NumPy arrays, have no common type before Python 3.12).
Individual = Any  # bytes, bytearray, str, a buffer of bytes, integer genes, a Seq or SeqRecord
Population = Any  # a sequence of individuals or a 2-dimensional NumPy array
RealPopulation = Any  # real-valued individuals, or a 2-dimensional NumPy array of numbers
Bytes = Union[bytes, bytearray, str]
Path = Union[str, bytes, os.PathLike]
Threads = Optional[int]  # None or 0: one thread per hardware thread
Columns = Dict[str, List[Any]]

_Function = TypeVar("_Function", bound=Callable[..., Any])


def _documented(function: _Function) -> _Function:
    """The function with the docstring of its compiled namesake."""
    function.__doc__ = getattr(_core, function.__name__).__doc__
    return function


def _count(name: str, value: Any) -> Any:
    """value, refused where a count is meant: a bool (TypeError), which Python takes as 0 or 1,
    and an int beyond 64 bits (ValueError). None and other types pass, for the measure to
    judge."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool; got {value}")
    if isinstance(value, int) and not -2**63 <= value < 2**63:
        raise ValueError(f"{name} must fit in 64 bits; got {value}")
    return value


def _path(value: Any) -> Any:
    """A path as open() takes it: ValueError for an embedded NUL, which the system would take
    as the end of a shorter name."""
    if isinstance(value, (str, bytes, os.PathLike)):
        text = os.fspath(value)
        if ("\0" if isinstance(text, str) else b"\0") in text:
            raise ValueError("embedded null byte")
    return value


def _thread_count(threads: Threads) -> int:
    """threads as the compiled measures take it: 0, ALL_HARDWARE_THREADS, for None."""
    return ALL_HARDWARE_THREADS if _count("threads", threads) is None else threads


@_documented
def substring_diversity(population: Population, *, threads: Threads = None) -> Optional[float]:
    return _core.substring_diversity(population, _thread_count(threads))


@_documented
def nucleotide_diversity(population: Population) -> Optional[float]:
    return _core.nucleotide_diversity(population)


@_documented
def pi(population: Population) -> Optional[float]:
    return _core.pi(population)


@_documented
def sum_pairwise_distances(population: Population) -> float:
    return _core.sum_pairwise_distances(population)


@_documented
def count_distinct_substrings(text: Individual, separator: Optional[int] = None) -> int:
    return _core.count_distinct_substrings(text, separator)


@_documented
def hamming_distance(a: Individual, b: Individual) -> float:
    return _core.hamming_distance(a, b)


@_documented
def substring_distance(a: Individual, b: Individual) -> float:
    return _core.substring_distance(a, b)


@_documented
def distance_matrix(population: Population, distance: str = "hamming", *,
                    threads: Threads = None) -> Any:
    return _core.distance_matrix(population, distance, _thread_count(threads))


@_documented
def polymorphism(population: Population, *, missing: Bytes = b"",
                 dna: bool = False) -> Dict[str, Any]:
    return _core.polymorphism(population, missing, dna)


def _window_as_size(function: _Function) -> _Function:
    """windows() that still takes the window as size= or by position, as it once did, with a
    DeprecationWarning; inspect.signature shows the function's own signature."""

    @functools.wraps(function)
    def taking_size(population: Population, *arguments: Any, **keywords: Any) -> Any:
        if arguments or "size" in keywords:
            if len(arguments) > 2:
                raise TypeError(f"windows() takes the population and at most 2 positional "
                                f"arguments (window, step) but {1 + len(arguments)} were given")
            old = dict(zip(("size", "step"), arguments))
            twice = sorted(old.keys() & keywords.keys())
            if twice:
                raise TypeError(f"windows() got multiple values for argument '{twice[0]}'")
            keywords.update(old)
            if "window" in keywords:
                raise TypeError("windows() takes the window as window=; size= and the window "
                                "by position are its old names: give one")
            keywords["window"] = keywords.pop("size")
            warnings.warn("windows(): give the window as window= (and step= by keyword); the "
                          "window as size= or by position is deprecated", DeprecationWarning,
                          stacklevel=2)
        return function(population, **keywords)

    return taking_size  # type: ignore[return-value]


@_window_as_size
@_documented
def windows(population: Population, *, window: int, step: Optional[int] = None,
            missing: Bytes = b"", dna: bool = False) -> Columns:
    return _core.windows(population, _count("window", window), _count("step", step), missing,
                         dna)


@_documented
def divergence(x: Population, y: Population, *, missing: Bytes = b"",
               dna: bool = False) -> Dict[str, Any]:
    return _core.divergence(x, y, missing, dna)


@_documented
def compare(populations: Mapping[Any, Population], *, window: Optional[int] = None,
            step: Optional[int] = None, missing: Bytes = b"", dna: bool = False) -> Columns:
    return _core.compare(populations, _count("window", window), _count("step", step), missing,
                         dna)


@_documented
def moment_of_inertia(population: RealPopulation) -> float:
    return _core.moment_of_inertia(population)


@_documented
def centroid_distance(population: RealPopulation) -> float:
    return _core.centroid_distance(population)


@_documented
def mean_pairwise_distance(population: RealPopulation, metric: str = "euclidean", *,
                           threads: Threads = None) -> Optional[float]:
    return _core.mean_pairwise_distance(population, metric, _thread_count(threads))


@_documented
def locus_entropy(population: Population, base: float = 2) -> List[float]:
    return _core.locus_entropy(population, base)


@_documented
def mean_locus_entropy(population: Population, base: float = 2) -> Optional[float]:
    return _core.mean_locus_entropy(population, base)


@_documented
def distinct_individuals(population: Population) -> int:
    return _core.distinct_individuals(population)


@_documented
def read_population(path: Path, *, format: Optional[str] = None) -> Tuple[List[str], List[bytes]]:
    return _core.read_population(_path(path), format)


# A region, a file of populations or of sites: what the VCF functions' keywords take.
Regions = Union[str, Sequence[str]]
Populations = Union[Path, Mapping[str, str]]


@_documented
def vcf_windows(path: Path, *, window: Optional[int] = None, step: Optional[int] = None,
                region: Optional[Regions] = None, populations: Optional[Populations] = None,
                sites: Optional[Path] = None, windows: Optional[Path] = None,
                assume_invariant: bool = False, all_sites: bool = False,
                all_filters: bool = False,
                threads: Threads = None) -> Columns:
    return _core.vcf_windows(_path(path), _count("window", window), _count("step", step),
                             region, _path(populations), _path(sites), _path(windows),
                             assume_invariant, all_sites, all_filters, _thread_count(threads))


@_documented
def vcf_measure(path: Path, *, window: Optional[int] = None, step: Optional[int] = None,
                region: Optional[Regions] = None, populations: Optional[Populations] = None,
                sites: Optional[Path] = None, windows: Optional[Path] = None,
                assume_invariant: bool = False, all_sites: bool = False,
                all_filters: bool = False,
                threads: Threads = None) -> Dict[str, Any]:
    return _core.vcf_measure(_path(path), _count("window", window), _count("step", step),
                             region, _path(populations), _path(sites), _path(windows),
                             assume_invariant, all_sites, all_filters, _thread_count(threads))


@_documented
def vcf_contigs(path: Path) -> List[Tuple[str, Optional[int]]]:
    return _core.vcf_contigs(_path(path))


# Last, as it calls the functions above; it imports nothing of Dask, which only its caller needs.
from parvex.dask import dask_windows  # noqa: E402
