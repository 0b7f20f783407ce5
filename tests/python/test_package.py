"""The package as tools read it: every public function's signature, as inspect, IDEs and the
first line of its docstring give it; the source of parvex.dask; the old size= of windows(),
still taken with a DeprecationWarning; one default for threads.
"""

import ast
import inspect
import os
import traceback
import warnings

import pytest

import parvex

FUNCTIONS = {name: getattr(parvex, name) for name in parvex.__all__
             if callable(getattr(parvex, name))}
NO_DEFAULT = object()


def parameters(signature):
    return [(p.name, p.kind, NO_DEFAULT if p.default is p.empty else p.default)
            for p in signature.parameters.values()]


def documented_signature(function):
    """The parameters that the first line of the docstring, "name(arguments) -> result", names,
    as inspect.Signature would."""
    head = function.__doc__.splitlines()[0].split(" -> ")[0]
    assert head.startswith(function.__name__ + "("), head
    arguments = ast.parse(f"def {head}: pass").body[0].args
    positional = arguments.posonlyargs + arguments.args
    defaults = [NO_DEFAULT] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    named = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD, d)
             for a, d in zip(positional, defaults)]
    # A keyword without a default has None among kw_defaults.
    named += [(a.arg, inspect.Parameter.KEYWORD_ONLY, NO_DEFAULT if d is None else d)
              for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return [(name, kind, d if d is NO_DEFAULT else ast.literal_eval(d)) for name, kind, d in named]


def test_every_public_name_is_there_with_a_signature_and_a_docstring():
    assert {"SEPARATOR_BYTE", "ALL_HARDWARE_THREADS"} <= set(parvex.__all__)
    assert parvex.__version__ == parvex._core.__version__
    assert parvex.__doc__ == parvex._core.__doc__
    compiled = {name for name in dir(parvex._core)
                if not name.startswith("_") and callable(getattr(parvex._core, name))}
    assert compiled | {"dask_windows"} == set(FUNCTIONS)
    for name, function in FUNCTIONS.items():
        signature = inspect.signature(function)
        assert signature.parameters, name
        assert function.__doc__, name
        assert function.__module__ in ("parvex", "parvex.dask"), name


@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_docstring_starts_with_the_signature(name):
    function = FUNCTIONS[name]
    assert documented_signature(function) == parameters(inspect.signature(function))


def test_threads_has_one_default_everywhere():
    with_threads = [name for name, function in FUNCTIONS.items()
                    if "threads" in inspect.signature(function).parameters]
    assert sorted(with_threads) == ["dask_windows", "distance_matrix", "mean_pairwise_distance",
                                    "substring_diversity", "vcf_measure", "vcf_windows"]
    for name in with_threads:
        threads = inspect.signature(FUNCTIONS[name]).parameters["threads"]
        assert (threads.kind, threads.default) == (threads.KEYWORD_ONLY, None), name
    # None is every hardware thread, as 0 is.
    population = [b"ACGT" * 40, b"TGCA" * 40] * 100
    assert parvex.substring_diversity(population) == parvex.substring_diversity(
        population, threads=0) == parvex.substring_diversity(population, threads=1)


def test_window_and_step_are_keywords_wherever_they_are_taken():
    for name, function in FUNCTIONS.items():
        taken = inspect.signature(function).parameters
        for key in ("window", "step"):
            if key in taken:
                assert taken[key].kind == taken[key].KEYWORD_ONLY, (name, key)
    assert "size" not in inspect.signature(parvex.windows).parameters


def test_dask_windows_is_read_from_its_file():
    import parvex.dask

    assert parvex.dask_windows is parvex.dask.dask_windows
    path = inspect.getsourcefile(parvex.dask_windows)
    assert os.path.basename(path) == "dask.py" and os.path.isfile(path)
    assert inspect.getsource(parvex.dask).startswith('"""dask_windows:')
    assert "def dask_windows(" in inspect.getsource(parvex.dask_windows)
    # A traceback shows the lines that raised, from that file.
    with pytest.raises(AttributeError) as raised:
        parvex.dask_windows(None, "calls.vcf.gz")
    last = traceback.extract_tb(raised.tb)[-1]
    assert last.filename == path and "client.submit" in last.line


ALIGNMENT = ["ACGTACGTAC", "ACGTTTGTAC", "ACCTACGAAC"]


@pytest.mark.parametrize("arguments, keywords, window, step", [
    ((4,), {}, 4, None),
    ((4, 3), {}, 4, 3),
    ((4,), {"step": 3}, 4, 3),
    ((), {"size": 4}, 4, None),
    ((), {"size": 4, "step": 3, "dna": True}, 4, 3),
])
def test_windows_takes_the_old_size_with_a_deprecation_warning(arguments, keywords, window, step):
    with pytest.warns(DeprecationWarning, match=r"window=") as warned:
        rows = parvex.windows(ALIGNMENT, *arguments, **keywords)
    assert len(warned) == 1 and warned[0].filename == __file__
    options = {key: value for key, value in keywords.items() if key not in ("size", "step")}
    assert rows == parvex.windows(ALIGNMENT, window=window, step=step, **options)


@pytest.mark.parametrize("arguments, keywords, message", [
    ((4,), {"window": 4}, "size= and the window by position are its old names"),
    ((), {"size": 4, "window": 4}, "size= and the window by position are its old names"),
    ((4, 3), {"step": 3}, "multiple values for argument 'step'"),
    ((4, 3, 2), {}, "at most 2 positional arguments"),
    ((), {}, "missing 1 required keyword-only argument: 'window'"),
])
def test_windows_refuses_the_window_twice(arguments, keywords, message):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        with pytest.raises(TypeError, match=message):
            parvex.windows(ALIGNMENT, *arguments, **keywords)


def test_the_new_keywords_give_no_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        parvex.windows(ALIGNMENT, window=4, step=2)
        parvex.compare({"a": ALIGNMENT, "b": ALIGNMENT}, window=4, step=2)


# Each call the module must refuse or answer as its other functions do: the exception and the
# words of its message, or the value a measure not defined gives (None).
_NUL_PATH = "/etc/hostname\0.vcf"
CONTRACTS = [
    # -1 and 2**64 - 1 share 64 bits: refused between populations as within one.
    (lambda: parvex.divergence([[-1]], [[2**64 - 1]]), ValueError,
     "population 'x' holds negative symbols and population 'y' symbols of 2\\*\\*63 or more"),
    (lambda: parvex.compare({"a": [[-1]], "b": [[1]], "c": [[2**64 - 1]]}), ValueError,
     "population 'a' holds negative symbols and population 'c'"),
    (lambda: parvex.divergence([[-1, 2**64 - 1]], [[0]]), ValueError,
     "the population holds negative symbols"),
    # A NUL ends the name the system sees: the shorter file would be read.
    (lambda: parvex.read_population(_NUL_PATH), ValueError, "embedded null byte"),
    (lambda: parvex.read_population(_NUL_PATH.encode()), ValueError, "embedded null byte"),
    (lambda: parvex.vcf_windows(_NUL_PATH), ValueError, "embedded null byte"),
    (lambda: parvex.vcf_measure("calls.vcf", sites=_NUL_PATH), ValueError, "embedded null byte"),
    (lambda: parvex.vcf_contigs(_NUL_PATH), ValueError, "embedded null byte"),
    (lambda: parvex.dask_windows(None, _NUL_PATH), ValueError, "embedded null byte"),
    # Ints beyond 64 bits.
    (lambda: parvex.pi([[2**64]]), ValueError, "does not fit in 64 bits"),
    (lambda: parvex.divergence([[1]], [[-2**63 - 1]]), ValueError, "does not fit in 64 bits"),
    (lambda: parvex.windows([b"ACGT"], window=2**70), ValueError,
     "window must fit in 64 bits; got 1180591620717411303424"),
    # A bool is no count, though Python takes it as 0 or 1.
    (lambda: parvex.windows([b"ACGT"], window=True), TypeError, "window must be an int, not bool"),
    (lambda: parvex.windows([b"ACGT"], window=2, step=True), TypeError, "step must be an int"),
    (lambda: parvex.compare({"a": [b"AC"], "b": [b"AG"]}, window=True), TypeError,
     "window must be an int, not bool"),
    (lambda: parvex.vcf_windows("calls.vcf", window=False), TypeError, "window must be an int"),
    (lambda: parvex.substring_diversity([b"AC"], threads=True), TypeError,
     "threads must be an int, not bool"),
    (lambda: parvex.dask_windows(None, "calls.vcf", part_size=True), TypeError,
     "part_size must be an int, not bool"),
    (lambda: parvex.dask_windows(None, "calls.vcf", part_size=0), ValueError,
     "part_size must be a positive number of base pairs; got 0"),
    (lambda: parvex.dask_windows(None, "calls.vcf", part_size=-5), ValueError, "got -5"),
    # Not defined: None, as everywhere else.
    (lambda: parvex.mean_pairwise_distance([[1.5, 2.5]]), None, None),
    (lambda: parvex.mean_pairwise_distance([[1.5, 2.5]], "manhattan"), None, None),
    (lambda: parvex.substring_diversity([b"", b""]), None, None),
    (lambda: parvex.mean_locus_entropy([b"", b""]), None, None),
]


def test_arguments_and_undefined_values_follow_one_contract():
    for i, (call, kind, message) in enumerate(CONTRACTS):
        if kind is None:
            assert call() is None, i
            continue
        with pytest.raises(kind, match=message):
            call()
