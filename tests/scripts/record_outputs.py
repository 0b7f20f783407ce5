#!/usr/bin/python3
"""Records what parvex-measure and the parvex module give for the real alignments and reads that
Debian's packages install, one file per run, so that two builds can be compared byte for byte:

    tests/scripts/record_outputs.py PARVEX_MEASURE MODULE_DIR OUT_DIR   (for each build)
    diff -r OUT_DIR_BEFORE OUT_DIR_AFTER

A change that should not change any output must leave the two folders equal. Files that are not
installed are left out (and listed on standard error), so compare runs on one machine.
"""

import glob
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

BIOPYTHON_TESTS = "/usr/share/doc/python-biopython-doc/Tests"
SEAVIEW_EXAMPLES = "/usr/share/doc/seaview/examples"
MRBAYES_EXAMPLES = "/usr/share/doc/mrbayes/examples"
PYVCF_EXAMPLES = "/usr/share/doc/python3-vcf/test"

FILES = [
    f"{BIOPYTHON_TESTS}/PAML/Alignments/dottednum.fasta",
    f"{BIOPYTHON_TESTS}/codonalign/drosophilla.fasta.gz",
    f"{BIOPYTHON_TESTS}/Phylip/hennigian.phy",
    f"{BIOPYTHON_TESTS}/Phylip/random.phy",
    f"{BIOPYTHON_TESTS}/Phylip/interlaced.phy",
    f"{BIOPYTHON_TESTS}/Phylip/sequential2.phy",
    f"{BIOPYTHON_TESTS}/Phylip/four.dat",
    f"{BIOPYTHON_TESTS}/TreeConstruction/msa.phy",
    f"{BIOPYTHON_TESTS}/Clustalw/opuntia.aln",
    f"{BIOPYTHON_TESTS}/Clustalw/hedgehog.aln.gz",
    f"{BIOPYTHON_TESTS}/Stockholm/simple.sth",
    f"{BIOPYTHON_TESTS}/Stockholm/rfam2.seed.txt",
    f"{BIOPYTHON_TESTS}/Nexus/test_Nexus_input.nex",
    f"{BIOPYTHON_TESTS}/Quality/example.fastq",
    f"{SEAVIEW_EXAMPLES}/dna.phy",
    f"{SEAVIEW_EXAMPLES}/nuc.aln",
    f"{SEAVIEW_EXAMPLES}/example.nxs",
    f"{SEAVIEW_EXAMPLES}/seq.fas",
    f"{MRBAYES_EXAMPLES}/sceloporus.nex",
    f"{MRBAYES_EXAMPLES}/primates.nex",
    f"{MRBAYES_EXAMPLES}/cynmix.nex",
    "/usr/share/doc/clustalo/examples/example.fa",
]

# Each run's options; every FILE is appended, except where a run takes one file.
RUNS = {
    "table": [],
    "tsv-all": ["--tsv", "--pi", "--counts", "--popgen"],
    "json-dna": ["--json", "--pi", "--counts", "--popgen", "--dna"],
    "table-missing": ["--popgen", "--missing", "-?N"],
    "tsv-windows": ["--tsv", "--popgen", "--dna", "--window", "40", "--step", "15"],
    "json-windows": ["--json", "--pi", "--window", "100"],
    "table-windows": ["--popgen", "--counts", "--window", "64", "--step", "32"],
}
SINGLE_FILE_RUNS = {
    "matrix-hamming": ["--matrix", "-"],
    "matrix-substring-phylip": ["--matrix", "-", "--distance", "substring", "--matrix-format",
                                "phylip", "--dna"],
    "plot": ["--tsv", "--popgen", "--plot", "/dev/stdout", "--plot-format", "svg"],
}


# Variant calls, each run on each file apart: "{populations}", "{bed}" and "{indexed}" stand for
# side files written to a folder of their own (each file's samples split by their names' first two
# letters; stretches of contigs 2 and 20; a copy of the file with a tabix index, which the run
# then reads instead), "{contig}" for the file's first contig.
VCF_FILES = [
    f"{PYVCF_EXAMPLES}/1kg.vcf.gz",
    f"{PYVCF_EXAMPLES}/tb.vcf.gz",
    f"{PYVCF_EXAMPLES}/example-4.0.vcf",
    f"{PYVCF_EXAMPLES}/gatk.vcf.gz",
    f"{PYVCF_EXAMPLES}/freebayes.vcf.gz",
    f"{PYVCF_EXAMPLES}/uncalled_genotypes.vcf",
    f"{PYVCF_EXAMPLES}/example-4.1-ploidy.vcf",
]
VCF_RUNS = {
    "vcf-table": ["--assume-invariant"],
    "vcf-tsv": ["--tsv"],
    "vcf-tsv-windows": ["--tsv", "--assume-invariant", "--window", "5000", "--step", "2500"],
    "vcf-json-populations": ["--json", "--assume-invariant", "--populations", "{populations}",
                             "--window", "10000"],
    "vcf-table-populations": ["--assume-invariant", "--populations", "{populations}"],
    "vcf-tsv-sites": ["--tsv", "--sites", "{bed}", "--populations", "{populations}"],
    "vcf-tsv-windows-bed": ["--tsv", "--assume-invariant", "--windows", "{bed}"],
    "vcf-tsv-region": ["--tsv", "--assume-invariant", "--region", "{contig}:10000-30000",
                       "--populations", "{populations}", "{indexed}"],
    "vcf-plot": ["--tsv", "--assume-invariant", "--window", "4000", "--populations",
                 "{populations}", "--plot", "/dev/stdout", "--plot-format", "svg"],
}
VCF_BED = "2\t10000\t20000\n2\t25000\t40000\n20\t14000\t1300000\n"


def vcf_side_files(folder, path):
    """The populations file and the BED of the VCF runs on path, written into folder."""
    stem = os.path.basename(path)
    populations = os.path.join(folder, f"{stem}.populations")
    samples = subprocess.run(["bcftools", "query", "-l", path], capture_output=True,
                             text=True).stdout.split()
    with open(populations, "w") as out:
        out.writelines(f"{sample}\t{sample[:2]}\n" for sample in samples)
    bed = os.path.join(folder, "vcf.bed")
    with open(bed, "w") as out:
        out.write(VCF_BED)
    indexed = os.path.join(folder, "indexed-" + stem.removesuffix(".gz") + ".gz")
    subprocess.run(f"bcftools view -Oz -o '{indexed}' '{path}' && tabix -f -p vcf '{indexed}'",
                   shell=True, capture_output=True)
    contigs = subprocess.run(f"bcftools query -f '%CHROM\\n' '{path}' | head -n 1", shell=True,
                             capture_output=True, text=True).stdout.split()
    return {"populations": populations, "bed": bed, "indexed": indexed,
            "contig": contigs[0] if contigs else "none"}


def recorder(lines):
    """record(name, call): appends to lines what call() gives, or the error it raises."""
    def record(name, call):
        try:
            lines.append(f"{name}: {plain(call())}")
        except Exception as error:
            lines.append(f"{name}: {type(error).__name__}: {error}")
    return record


def vcf_module_outputs(parvex, path, side):
    lines = []
    record = recorder(lines)

    record("vcf_windows", lambda: parvex.vcf_windows(path, assume_invariant=True, threads=2))
    record("vcf_windows windows", lambda: parvex.vcf_windows(
        path, window=5000, step=2500, populations=side["populations"], assume_invariant=True))
    record("vcf_windows sites", lambda: parvex.vcf_windows(
        path, sites=side["bed"], populations=side["populations"], threads=1))
    return "\n".join(lines) + "\n"


def run(program, arguments):
    done = subprocess.run([program, "--threads", "2", *arguments], capture_output=True)
    return (b"status " + str(done.returncode).encode() + b"\n--- stdout\n" + done.stdout +
            b"\n--- stderr\n" + done.stderr)


def plain(value):
    """A Python value as stable text: floats by repr, NaN spelt out, arrays as lists."""
    if hasattr(value, "tolist"):
        value = value.tolist()
    if isinstance(value, float):
        return "nan" if math.isnan(value) else repr(value)
    if isinstance(value, dict):
        return "{" + ", ".join(f"{key!r}: {plain(item)}" for key, item in value.items()) + "}"
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(plain(item) for item in value) + "]"
    return repr(value)


def module_outputs(parvex, path):
    try:
        _, individuals = parvex.read_population(path)
    except Exception as error:  # the message is part of what is compared
        return f"{type(error).__name__}: {error}\n"
    lines = []
    record = recorder(lines)

    record("substring_diversity", lambda: parvex.substring_diversity(individuals, threads=2))
    record("nucleotide_diversity", lambda: parvex.nucleotide_diversity(individuals))
    record("pi", lambda: parvex.pi(individuals))
    record("sum_pairwise_distances", lambda: parvex.sum_pairwise_distances(individuals))
    record("polymorphism", lambda: parvex.polymorphism(individuals))
    record("polymorphism dna", lambda: parvex.polymorphism(individuals, dna=True))
    record("polymorphism missing", lambda: parvex.polymorphism(individuals, missing="-?N"))
    record("windows", lambda: parvex.windows(individuals, window=50, step=20, dna=True))
    record("windows missing", lambda: parvex.windows(individuals, window=33, missing=b"-"))
    if len(individuals) <= 200:
        record("hamming matrix", lambda: parvex.distance_matrix(individuals))
        record("substring matrix", lambda: parvex.distance_matrix(individuals, "substring"))
    return "\n".join(lines) + "\n"


def main():
    program, module_dir, out_dir = sys.argv[1:4]
    sys.path.insert(0, module_dir)
    import parvex
    os.makedirs(out_dir, exist_ok=True)
    files = [path for path in FILES if os.path.exists(path)]
    for path in FILES:
        if path not in files:
            print(f"not installed, left out: {path}", file=sys.stderr)
    for name, options in RUNS.items():
        with open(os.path.join(out_dir, f"measure-{name}"), "wb") as out:
            out.write(run(program, [*options, *files]))
    for path in files:
        stem = os.path.basename(path)
        for name, options in SINGLE_FILE_RUNS.items():
            with open(os.path.join(out_dir, f"measure-{name}-{stem}"), "wb") as out:
                out.write(run(program, [*options, path]))
        with open(os.path.join(out_dir, f"module-{stem}"), "w") as out:
            out.write(module_outputs(parvex, path))
    side_dir = tempfile.mkdtemp(prefix="parvex-vcf-side-")
    for path in VCF_FILES:
        if not os.path.exists(path):
            print(f"not installed, left out: {path}", file=sys.stderr)
            continue
        side = vcf_side_files(side_dir, path)
        stem = os.path.basename(path)
        for name, options in VCF_RUNS.items():
            arguments = [option.format(**side) for option in options]
            if "{indexed}" not in options:
                arguments.append(path)
            with open(os.path.join(out_dir, f"measure-{name}-{stem}"), "wb") as out:
                out.write(run(program, arguments).replace(path.encode(), b"FILE")
                          .replace(side_dir.encode(), b"SIDE"))
        with open(os.path.join(out_dir, f"module-{stem}"), "w") as out:
            out.write(vcf_module_outputs(parvex, path, side).replace(path, "FILE")
                      .replace(side_dir, "SIDE"))
    shutil.rmtree(side_dir)
    # The help's wording may change; its options may not.
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    options = sorted(set(re.findall(r"--[a-z][a-z-]*", help_text)))
    with open(os.path.join(out_dir, "measure-options"), "w") as out:
        out.write(json.dumps(options, indent=0) + "\n")


if __name__ == "__main__":
    main()
