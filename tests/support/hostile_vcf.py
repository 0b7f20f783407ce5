"""Small VCF files of layouts on which htslib, left to itself, ends or crashes the process:
each with what the reader must do instead, for the program and the Python module alike."""

import gzip
import struct
import subprocess

HEADER = ('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
          '##FORMAT=<ID=DP,Number=1,Type=Integer,Description="Depth">\n'
          "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n")
RECOMPRESS = "-compressed, which VCF/BCF reading does not take: recompress it with bgzip"
REMAKE = (" index is damaged: make it again with 'tabix -p vcf FILE.vcf.gz' (or 'bcftools "
          "index' for BCF), or remove it")
DAMAGED_TBI = "the .tbi" + REMAKE
TOO_DEEP = ("--region c1: the .csi index has more levels of bins than htslib can query (it was "
            "made for a contig longer than 2^44 bp)")


def vcf(path, contigs, records):
    path.write_text("##fileformat=VCFv4.2\n" + contigs + HEADER + records)
    return path


def indexed(path, *index_options):
    subprocess.run(["bgzip", "-f", path], check=True)
    subprocess.run(["tabix", "-f", *index_options, "-p", "vcf", f"{path}.gz"], check=True)
    return path.with_name(path.name + ".gz")


def fixtures(tmp_path):
    """(label, path, arguments, message): message None where the file is measured, else the
    one line of the refusal after 'FILE: '."""
    contig = "##contig=<ID=c1,length=100>\n"
    calls = "".join(f"c{c}\t{p}\t.\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\n"
                    for c in (1, 2) for p in range(1, 60, 3))
    cases = []
    # GT listed after DP and given by no sample: htslib's genotypes have no integer type.
    late = vcf(tmp_path / "late.vcf", contig, "c1\t2\t.\tA\tC\t.\tPASS\t.\tDP:GT\t3\t4\n"
               "c1\t5\t.\tA\tC\t.\tPASS\t.\tGT:DP\t0/1:3\t1/1:4\n")
    cases.append(("GT after DP, given by no sample", late, [], None))
    for tool, suffix, name in [("xz", "xz", "xz"), ("bzip2", "bz2", "bzip2"),
                               ("zstd", "zst", "zstd")]:
        source = vcf(tmp_path / f"{tool}.vcf", contig, calls.replace("c2", "c1"))
        subprocess.run([tool, "-q", "-f", source], check=True)
        cases.append((f"{tool}-compressed", tmp_path / f"{tool}.vcf.{suffix}", [],
                       f"the file is {name}{RECOMPRESS}"))
    # No ##contig: htslib reads the contigs' names from the index, whose count of them lies.
    nameless = indexed(vcf(tmp_path / "nameless.vcf", "", calls))
    index = gzip.decompress(open(f"{nameless}.tbi", "rb").read())
    with gzip.open(f"{nameless}.tbi", "wb") as out:
        out.write(index[:4] + struct.pack("<i", 220) + index[8:])
    for arguments in ([], ["--region", "c2"], ["--threads", "2"]):
        cases.append((f"damaged .tbi {arguments}", nameless, arguments, DAMAGED_TBI))
    # A bin numbered beyond the levels of a BCF's .csi: htslib walks its parents without end.
    source = vcf(tmp_path / "binned.vcf", contig + "##contig=<ID=c2,length=100>\n", calls)
    binned = tmp_path / "binned.bcf"
    subprocess.run(["bcftools", "view", "-Ob", "-o", binned, source], check=True)
    subprocess.run(["bcftools", "index", binned], check=True)
    index = bytearray(gzip.decompress(open(f"{binned}.csi", "rb").read()))
    (aux,) = struct.unpack_from("<i", index, 12)
    first_bin = 16 + aux + 4 + 4  # past the header, the count of references and of bins
    struct.pack_into("<I", index, first_bin, 4096)
    with gzip.open(f"{binned}.csi", "wb") as out:
        out.write(bytes(index))
    for arguments in ([], ["--region", "c1"], ["--threads", "2"]):
        cases.append((f"bin beyond the levels {arguments}", binned, arguments,
                      "the .csi" + REMAKE))
    # A contig of 2^60 bp makes a .csi of 16 levels, whose bins htslib cannot number.
    deep = indexed(vcf(tmp_path / "deep.vcf",
                       "##contig=<ID=c1,length=1152921504606846976>\n##contig=<ID=c2>\n",
                       calls), "-C")
    cases.append(("deep .csi, region", deep, ["--region", "c1"], TOO_DEEP))
    for threads in ("1", "2"):
        cases.append((f"deep .csi, {threads} threads", deep, ["--threads", threads], None))
    return cases


def biobank_vcf(tmp_path, samples=500_000, length=249_000_000):
    """One record of `samples` diploid samples, one heterozygous, on a contig of chr1's length,
    and a populations file of its two halves: measured with --assume-invariant, every sum of
    pairs passes 2^63, and those of all copies 2^64."""
    names = [f"s{i}" for i in range(samples)]
    path = tmp_path / "biobank.vcf"
    path.write_text(f"##fileformat=VCFv4.2\n##contig=<ID=chr1,length={length}>\n" + HEADER
                    .replace("\ta\tb\n", "\t" + "\t".join(names) + "\n") +
                    "chr1\t100\t.\tA\tC\t.\tPASS\t.\tGT\t0/1" + "\t0/0" * (samples - 1) + "\n")
    populations = tmp_path / "populations.txt"
    populations.write_text("".join(f"{name}\t{'xy'[i >= samples // 2]}\n"
                                   for i, name in enumerate(names)))
    return path, populations
