// parvex-measure: the diversity measures of populations read from files, one row per file.

#include "Comparison.h"
#include "DistanceMatrix.h"
#include "OutputFile.h"
#include "PlotWriter.h"
#include "Progress.h"
#include "ResultWriter.h"
#include "RunStatus.h"
#include "VcfRows.h"
#include "VcfRun.h"
#include "measurement/AlignmentWindows.h"
#include "measurement/Measurement.h"
#include "measurement/Names.h"
#include "measurement/Statistics.h"
#include "measurement/StatisticsText.h"
#include "plot/RunPlot.h"
#include "readers/ComparedPopulations.h"
#include "readers/PopulationAssignment.h"
#include "readers/PopulationReader.h"
#include "readers/VcfReader.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using measure::FAILED;

// What the command line asks for. addOptions() binds most fields to CLI11 by reference, so the
// object must outlive the parse. main() and measureVariantCalls() complete it afterwards with what
// follows from several options together, such as the columns of windows and the request for a VCF.
struct TOptions {
    std::vector<std::string> files;
    readers::TInputFormat format = readers::TInputFormat::Guess;
    bool tsv = false;
    bool json = false;
    measure::TColumns columns;
    std::string matrix;
    measure::TDistance distance = measure::TDistance::Hamming;
    measure::TMatrixFormat matrixFormat = measure::TMatrixFormat::Csv;
    unsigned threads = diversity::ALL_HARDWARE_THREADS;
    std::string missing;
    bool dna = false;
    // Columns per window and columns between window starts; 0: no windows.
    std::size_t window = 0;
    // 0 means that --step was not given, and windowLayout() then puts the window's width in its
    // place. The option itself refuses 0, so the two cases cannot be confused.
    std::size_t step = 0;
    std::string plot;
    // Set only by --plot-format, which wins over the extension of the picture's name.
    std::optional<measure::TPlotFormat> plotFormat;
    // Optional so that an empty title, which asks for none, differs from no option at all, which
    // keeps the title the plotted rows give.
    std::optional<std::string> plotTitle;
    measure::TPlotSize plotSize;
    measure::TVcfRequest vcf;
    // The populations file that splits the one FILE; --compare: each FILE is a population.
    std::string populations;
    bool compare = false;
};

// The first part of the help. It ends with a blank line because description() puts the list of
// statistics right after it.
const char* const DESCRIPTION =
    "Measures the diversity of populations of byte strings. Each FILE is one population and\n"
    "gives one result row, in the order given; '-' or no FILE reads standard input.\n"
    "\n"
    "Formats: FASTA ('>') and FASTQ ('@'), told apart by the first byte that is not white\n"
    "space; the alignments PHYLIP (a first line of two counts; sequential or interleaved,\n"
    "relaxed or 10-byte names), Clustal ('CLUSTAL' or another aligner's banner), Stockholm\n"
    "('# STOCKHOLM') and NEXUS ('#NEXUS'; the MATRIX of the DATA or CHARACTERS block), told\n"
    "apart by their first line, their rows named as the file names them and blanks inside the\n"
    "rows dropped; anything else is one individual per line. Files may be compressed with gzip,\n"
    "bzip2, xz or zstd, told apart by their first bytes; a UTF-8 byte-order mark is skipped. A\n"
    "file that starts like an archive, an executable or an image is refused unless --format-in\n"
    "names the format to read it as. A FASTQ record must be whole, its quality as long as its\n"
    "sequence.\n"
    "\n"
    "Bytes are taken as they are: no case folding and no alphabet check, so gaps, N and any\n"
    "other byte are ordinary bytes; the byte 255 cuts an individual's substrings there. Only\n"
    "blanks and tabs inside FASTA sequence lines are not sequence. In lines, every byte but\n"
    "the line end belongs to the individual, blanks and tabs included; a line ends at LF,\n"
    "CR LF or a CR alone, and lines of white space only are skipped.\n"
    "\n"
    "Missing data: the bytes given to --missing, and with --dna every byte that is not A, C,\n"
    "G or T once a-z are read as A-Z (N, IUPAC codes, '-', '.', '?'). --dna folds the case\n"
    "of everything read, for every column, and reads RNA's U as T. A missing byte cuts the\n"
    "substrings as the byte 255 does, and the --popgen statistics skip it; the nucleotide\n"
    "diversity and --pi still compare every byte, missing ones included.\n"
    "\n"
    "--format-in tokens reads genes instead, as genetic algorithms log integer genomes: one\n"
    "individual per line, genes separated by blanks or commas ('3 17 42 8', '12,0,7'), each\n"
    "distinct token one symbol of any alphabet, with no missing data; a line may be a list as\n"
    "Python prints it ('[1, 2, 3]'). --matrix, --window, --popgen and --loci take any number\n"
    "of distinct tokens.\n"
    "\n"
    "Each row gives the file and the values below, by their TSV and JSON names with the\n"
    "table's heading in brackets, 'not defined' where they have none (NA in TSV, as pandas and\n"
    "R read a missing value; null in JSON). In the table, TSV and messages, a file name's\n"
    "backslash, tab, newline, CR and other control bytes are written \\\\, \\t, \\n, \\r and\n"
    "\\xHH. --popgen's statistics take individuals of one length L (else all are not defined).\n"
    "\n";

// The last part of the help, after the statistics. With --window 100 --step 25 the windows it
// describes start at columns 1, 26, 51 and so on; in an alignment of 120 columns the one from 51
// would end at 120 rather than 150.
const char* const WINDOWS_DESCRIPTION =
    "--window W gives one row per window of W columns instead, starting at columns 1,\n"
    "1 + step, 1 + 2 step, ... (--step, W by default) and cut short at the end, with its first\n"
    "and last column (1-based): the substring diversity of the individuals' slices, their\n"
    "nucleotide diversity S / (W x N^2), and with --popgen the statistics over the window's\n"
    "columns. Windows need individuals of one length.\n"
    "\n"
    "--populations FILE splits the one population file into populations: each line of FILE\n"
    "holds an individual's name (FASTA/FASTQ id, the alignment's row name, or the line number\n"
    "for lines and tokens) and its population's name, separated by blanks or a tab; blank\n"
    "lines and lines starting with '#' are skipped. Individuals FILE does not list are left\n"
    "out (standard error says how many). --compare takes each FILE as one population, named\n"
    "by its file name, such as the islands of a genetic algorithm; gene tokens are then one\n"
    "symbol in every file. Either gives one row per population, then one row per pair of\n"
    "populations in the order they first appear, per window with --window. The statistics of\n"
    "aligned columns (all but substring_differentiation) need individuals of one length in\n"
    "both populations. A pair's row of --compare names no file.\n"
    "\n"
    "A VCF or BCF file (plain, bgzip-compressed or BCF, told apart by its first bytes) is\n"
    "measured alone, along its contigs: one row per contig, or per window of --window W base\n"
    "pairs every --step S (1-based, inclusive), or per window of --windows BED; each row per\n"
    "population (--populations assigns the samples by name; else all samples are 'all') with\n"
    "pi, S, theta W and Tajima's D, and the sums they\n"
    "are read from (sites with a called pair, differences, comparisons, missing comparisons,\n"
    "complete sites), so that windows can be added up again; where the population's genotypes\n"
    "are phased or haploid, the haplotypes, haplotype diversity and substring diversity of its\n"
    "chromosome copies read as strings of alleles; each pair of populations adds dxy, da,\n"
    "fst_hudson and fst_wc (Weir and Cockerham, diploid samples). Genotypes come from GT, any\n"
    "ploidy, each chromosome copy one allele, '.' a missing one; only single-base REF and ALT\n"
    "count. A file with variant sites only needs --sites BED or --assume-invariant.\n";

// The doubled backslashes in the printf line leave \n in the help, for the user's shell command to
// turn into line ends.
const char* const EXAMPLES =
    "Examples:\n"
    "  parvex-measure population.fa\n"
    "  parvex-measure --tsv gen_*.fa.gz > diversity.tsv\n"
    "  parvex-measure --pi --counts --json reads.fq\n"
    "  printf 'ACGT\\nTGCA\\n' | parvex-measure\n"
    "  parvex-measure --matrix distances.csv --distance substring genomes.fa\n"
    "  parvex-measure --dna --popgen --tsv alignment.fa\n"
    "  parvex-measure --dna --popgen --window 100 --step 25 alignment.fa\n"
    "  parvex-measure --plot run.svg gen_*.txt\n"
    "\n"
    "A file that cannot be measured gives one line on standard error and no row; the others are\n"
    "still measured. Exit status: 0 when every file gave a result, 2 otherwise.\n";

// The option's values by the names of `table`, in any case.
template <class Table> CLI::CheckedTransformer choiceOf(const Table& table) {
    // The names are the keys, because CLI11 looks up what the user typed and puts the value in its
    // place; a text that matches neither a name nor a value is a parse error. Of two equal names,
    // emplace keeps the first.
    std::map<std::string, measure::TValueOf<Table>> values;
    for (const auto& [value, name] : table)
        values.emplace(name, value);
    return CLI::CheckedTransformer(values, CLI::ignore_case);
}

// What shows a group of statistics: an option, or every row.
const char* showing(measure::TGroup group) {
    // Groups that return equal text share one heading in statisticsHelp(), as Sizes and Diversity
    // do, provided their entries follow each other in the statistics table. A group added here
    // needs its own case, or its entries come under an empty heading.
    switch (group) {
    case measure::TGroup::Window:
        return "--window, first";
    case measure::TGroup::Sizes:
    case measure::TGroup::Diversity:
        return "Every row";
    case measure::TGroup::PerPair:
        return "--pi";
    case measure::TGroup::Counts:
        return "--counts";
    case measure::TGroup::Polymorphism:
        return "--popgen";
    case measure::TGroup::Loci:
        return "--loci";
    case measure::TGroup::Population:
        return "--populations or --compare, a population's row";
    case measure::TGroup::Pair:
    case measure::TGroup::Divergence:
        return "--populations or --compare, a pair's row (with the window's columns only)";
    }
    return "";
}

// An entry of the statistics table, wrapped: "  key (label): help".
std::string statisticHelp(const measure::TStatistic& statistic) {
    std::string line(statistic.key);
    line.append(" (").append(statistic.label).append("): ").append(statistic.help);
    return measure::wrapped(line, 2, 6, 90);
}

// The row's values as the statistics table describes them: an alignment's under what shows
// them, then a VCF's, by the columns of its rows.
std::string statisticsHelp() {
    std::string help;
    // A view is enough, since showing() returns string literals, which last as long as the
    // program.
    std::string_view shownBy;
    for (const measure::TStatistic& statistic : measure::statistics()) {
        if (!measure::inAlignmentRows(statistic))
            continue;
        // A heading is written whenever the text changes from one entry to the next, so the order
        // of the statistics table decides how often each appears. The comparison is by content, as
        // one side is a string_view. Starting from an empty view makes the first entry open a
        // heading.
        if (showing(statistic.group) != shownBy) {
            shownBy = showing(statistic.group);
            help += std::string(shownBy) + ":\n";
        }
        help += statisticHelp(statistic);
    }
    help += "VCF/BCF rows of windows (a population's; with two populations or more, then each "
            "pair's):\n";
    // Columns that alignment rows have too are explained above, so they are only listed by key
    // here. The second loop then gives full entries to the columns that VCF rows alone have.
    // Passing true takes in the columns of pairs, so that the help covers a file with several
    // populations as well.
    std::string shared = "the columns";
    for (const measure::TStatistic* statistic : measure::vcfStatistics(true))
        if (measure::inAlignmentRows(*statistic))
            shared.append(" ").append(statistic->key);
    help += measure::wrapped(shared + ", in a position's terms as above, among these:", 2, 6, 90);
    for (const measure::TStatistic* statistic : measure::vcfStatistics(true))
        if (!measure::inAlignmentRows(*statistic))
            help += statisticHelp(*statistic);
    return help;
}

// The description: what the tool reads, what its rows hold, and its windows.
std::string description() {
    // The middle part is built from the statistics table at each start, so an entry added to the
    // table appears in the help without a change to the texts around it.
    return std::string(DESCRIPTION) + statisticsHelp() + "\n" + WINDOWS_DESCRIPTION;
}

// Adds --plot and the options that refine it. Each of those needs --plot, so that giving one alone
// is a parse error rather than a setting without effect.
void addPlotOptions(CLI::App& app, TOptions& options) {
    auto* plot = app.add_option("--plot", options.plot,
                                "Also draw the rows: one panel per measure against the number "
                                "each file's name holds (gen_007.txt: generation 7), or else "
                                "the files in the order given (a VCF's: against the windows' "
                                "positions, contigs end to end), as SVG or PNG by the name's "
                                "extension")
                     ->option_text("FILE.svg|FILE.png");
    app.add_option("--plot-format", options.plotFormat,
                   "The picture's format whatever the name of --plot's file, such as "
                   "/dev/stdout")
        ->transform(choiceOf(measure::PLOT_FORMAT_NAMES))
        ->option_text(measure::namesOf(measure::PLOT_FORMAT_NAMES, "|"))
        ->needs(plot);
    app.add_option("--plot-title", options.plotTitle,
                   "The picture's title (default: what was measured); '' for none")
        ->option_text("TEXT")
        ->needs(plot);
    app.add_option_function<std::string>(
           "--plot-size",
           [&options](const std::string& text) {
               // The dereference relies on the check below. CLI11 runs an option's checks before
               // its callback, so a text that plotSizeOf() cannot read ends the parse and never
               // gets here. Without that check this would read an empty optional.
               std::tie(options.plotSize.widthMm, options.plotSize.heightMm) =
                   *measure::plotSizeOf(text);
               // Marks the height as the user's own choice. The default height may grow where many
               // panels need it, and a size given on the command line must not.
               options.plotSize.heightFixed = true;
           },
           "The picture's width and height in millimetres, its text at least 8 pt at that "
           "size (default 170x110, taller where many panels need it)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // An empty string tells CLI11 that the text is accepted, and any other string is
                // the error it shows. The limits in the message come from the same constants as
                // the plot's, so the two stay in step.
                return measure::plotSizeOf(text)
                           ? std::string()
                           : "give WIDTHxHEIGHT in millimetres, each from " +
                                 std::to_string(measure::PLOT_LEAST_MM) + " to " +
                                 std::to_string(measure::PLOT_MOST_MM) + ", such as 85x60";
            },
            ""))
        ->option_text("WxH")
        ->needs(plot);
    app.add_option("--plot-dpi", options.plotSize.dpi, "The PNG's pixels per inch (default 300)")
        ->check(CLI::Range(50, 2400))
        ->option_text("DPI")
        ->needs(plot);
}

// A count of alignment columns, checked before CLI11's conversion so that the message says what
// is wanted rather than naming the limits of a double.
CLI::Validator atLeastOneColumn() {
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            unsigned long long columns = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), columns);
            // The number must take up the whole text. "10x" stops at the x and is refused, as are
            // "-5", "+5" and " 5", since from_chars takes no sign or blank for an unsigned type.
            // "0" is read but fails the last test, and a number too large for the type sets the
            // error.
            if (error == std::errc() && end == text.data() + text.size() && columns >= 1)
                return {};
            return "must be a whole number of columns, 1 or more; got '" + text + "'";
        },
        "COLUMNS");
}

// The options that only a VCF or BCF file takes.
void addVcfOptions(CLI::App& app, measure::TVcfRequest& vcf) {
    // Repeating the option adds another region to the vector. One value per use is needed because
    // a vector option would otherwise go on taking arguments: in "--region chr1 calls.vcf" the
    // file would be read as a second region.
    app.add_option("--region", vcf.regions,
                   "VCF/BCF: measure only CONTIG or CONTIG:START-END (1-based, inclusive), "
                   "through the file's .tbi or .csi index; may be repeated")
        ->option_text("CONTIG[:START-END]")
        ->allow_extra_args(false);
    auto* sites = app.add_option("--sites", vcf.sites,
                                 "VCF/BCF: the callable positions; those the file does not list "
                                 "are invariant and called in every sample")
                      ->option_text("BED");
    // Excludes --sites because both say how the positions that the file does not list are counted,
    // one for the listed intervals and the other everywhere.
    app.add_flag("--assume-invariant", vcf.assumeInvariant,
                 "VCF/BCF: every position the file does not list is invariant and called")
        ->excludes(sites);
    app.add_flag("--all-sites", vcf.allSites,
                 "VCF/BCF: the file lists every site it calls, however few positions its first "
                 "contig's records cover");
    app.add_flag("--all-filters", vcf.allFilters,
                 "VCF/BCF: keep records whose FILTER is neither PASS nor '.'");
    // The exclusion names --window as text, and CLI11 throws when no such option exists yet.
    // addOptions() must therefore define --window before it calls this function.
    app.add_option("--windows", vcf.windows, "VCF/BCF: one row per window listed in BED")
        ->option_text("BED")
        ->excludes("--window");
}

// Defines every option and binds it to its field. The pointers kept along the way serve the
// relations between options: needs() for those that only refine another, excludes() for those that
// contradict each other. CLI11 checks these at the parse, so the code that runs later can count on
// them; rules that depend on the number or kind of files are left to main() and its helpers.
void addOptions(CLI::App& app, TOptions& options) {
    // A name without a dash makes this a positional argument that takes any number of files. It
    // may stay empty, and main() then puts standard input in.
    app.add_option("FILE", options.files, "Population files; '-' is standard input");
    app.add_option("--format-in", options.format, "Read every FILE as this format")
        ->transform(choiceOf(readers::INPUT_FORMATS))
        ->option_text(measure::namesOf(readers::INPUT_FORMATS, "|"));
    auto* tsv =
        app.add_flag("--tsv", options.tsv,
                     "Tab-separated values with a header, full precision, NA where not defined "
                     "(as pandas and R read it)");
    auto* json = app.add_flag("--json", options.json,
                              "One JSON object per line and file, full precision, null where "
                              "not defined");
    // CLI11 records the exclusion on both options, so one call is enough, whichever comes first on
    // the command line. rowFormatOf() relies on it.
    tsv->excludes(json);
    app.add_flag("--pi", options.columns.perPair,
                 "Also the per-pair estimator S / (L x N(N - 1) / 2)");
    app.add_flag("--counts", options.columns.counts,
                 "Also the distinct substrings of the population and their sum over the "
                 "individuals");
    auto* matrix = app.add_option("--matrix", options.matrix,
                                  "Write the pairwise distances of the one population FILE to "
                                  "this file, each row after its record's name (FASTA/FASTQ id, "
                                  "or line number). A file is replaced only once the matrix is "
                                  "complete. '-' writes it to standard output, and the result "
                                  "row then goes to standard error")
                       ->option_text("FILE|-");
    app.add_option("--matrix-format", options.matrixFormat,
                   "csv (default): a header row of the names after an empty cell; phylip: the "
                   "square distance format of tree programs (N, then each name, blanks made "
                   "'_' and padded to 10 characters, and its distances)")
        ->transform(choiceOf(measure::MATRIX_FORMAT_NAMES))
        ->option_text(measure::namesOf(measure::MATRIX_FORMAT_NAMES, "|"))
        ->needs(matrix);
    app.add_option("--distance", options.distance,
                   "hamming (default): differing positions, equal lengths, up to 20000 "
                   "individuals; substring: Jaccard distance of the distinct substrings, any "
                   "lengths, up to 5000")
        ->transform(choiceOf(measure::DISTANCE_NAMES))
        ->option_text(measure::namesOf(measure::DISTANCE_NAMES, "|"))
        ->needs(matrix);
    app.add_option("--missing", options.missing,
                   "Bytes that are missing data: skipped by --popgen, cutting the substrings")
        ->option_text("CHARS");
    app.add_flag("--dna", options.dna,
                 "Read a-z as A-Z and U as T, and every byte but A, C, G and T as missing data");
    app.add_flag("--popgen", options.columns.polymorphism,
                 "Also sites, complete sites, pi, k, S, theta W, Tajima's D, haplotypes and Hd");
    app.add_flag("--loci", options.columns.loci,
                 "Also the mean Shannon entropy of the columns and the distinct individuals");
    // --window is shared with VCF files, where it counts base pairs instead of columns. The
    // pointer is kept so that --step can need it.
    auto* window =
        app.add_option("--window", options.window, "One row per window of W alignment columns")
            ->check(atLeastOneColumn())
            ->option_text("W");
    app.add_option("--step", options.step,
                   "Columns from one window's start to the next; W by "
                   "default")
        ->check(atLeastOneColumn())
        ->option_text("S")
        ->needs(window);
    app.add_option("--threads", options.threads,
                   "Threads to use, up to 1024; 0, the default, uses all cores")
        ->check(CLI::Range(0u, 1024u))
        ->option_text("N");
    auto* populations =
        app.add_option("--populations", options.populations,
                       "Split the one FILE into the populations this file assigns, and compare "
                       "them")
            ->option_text("POPULATIONS");
    auto* compare = app.add_flag("--compare", options.compare,
                                 "Compare the FILEs, each one population named by its file");
    // The two ways to name populations cannot be combined: one splits a single file, the other
    // takes each file whole. Neither goes with --matrix, which writes the distances within one
    // population.
    populations->excludes(compare);
    for (CLI::Option* comparison : {populations, compare})
        comparison->excludes(matrix);
    addPlotOptions(app, options);
    addVcfOptions(app, options.vcf);
}

// The file's name as rows and messages show it.
std::string displayName(const std::string& file) {
    // The name is not escaped here. Messages put it through escapedOnOneLine() first, so that a
    // line end in a file name cannot break the message into two lines.
    return file == "-" ? "standard input" : file;
}

// The order of the tests does not matter, as the parse refuses --tsv together with --json. The
// table is what remains when neither is given.
measure::TRowFormat rowFormatOf(const TOptions& options) {
    if (options.tsv)
        return measure::TRowFormat::Tsv;
    return options.json ? measure::TRowFormat::Json : measure::TRowFormat::Table;
}

// Where the rows of a run go, whatever the kind of its files: standard output in the format
// asked for (standard error when the matrix takes standard output), and the picture of --plot.
class TRunOutput {
public:
    // Without --plot, both_ stays null and rows() is the text writer itself, so plot_ receives
    // nothing. With it, every call goes to the text writer first and then to plot_. Rows move to
    // standard error when the matrix takes standard output, because a program that reads the
    // matrix would otherwise find rows among its lines.
    explicit TRunOutput(const TOptions& options)
        : out_(measure::makeRowWriter(rowFormatOf(options),
                                      measure::namesStandardOutput(options.matrix) ? std::cerr
                                                                                   : std::cout)),
          both_(options.plot.empty() ? nullptr : measure::makeTeeRows(*out_, plot_)) {}
    // Not copied, because both_ refers to members of this very object and a copy's would still
    // point at the first one's.
    TRunOutput(const TRunOutput&) = delete;
    TRunOutput& operator=(const TRunOutput&) = delete;

    // The writer returned lives only as long as this object, so the result writers made from it
    // must be destroyed first. The callers declare them after the output, which gives that order.
    [[nodiscard]] measure::TRowWriter& rows() { return both_ ? *both_ : *out_; }
    // The rows gathered for the picture, to be read once the run has finished; there are none
    // unless --plot was given.
    [[nodiscard]] const measure::TPlotRows& plot() const { return plot_; }

private:
    std::unique_ptr<measure::TRowWriter> out_;
    measure::TPlotRows plot_;
    // Declared last because it refers to the two members above. Members are built in the order
    // they are declared and destroyed in reverse, so both writers exist for as long as the one
    // that feeds them.
    std::unique_ptr<measure::TRowWriter> both_;
};

// Computes the matrix of `individuals` into options.matrix; a failure to write it is an error
// of the file.
template <class Individuals>
void writeMatrix(const Individuals& individuals, const std::vector<std::string>& names,
                 const TOptions& options, measure::TProgress& progress) {
    measure::TOutputFile out(options.matrix);
    const std::size_t n = individuals.size();
    measure::writeDistanceMatrix(
        individuals, names, options.distance, options.matrixFormat, options.threads,
        [&](std::string_view text) { out.write(text); },
        [&](std::size_t rows) {
            progress.setStep("distance matrix, row " + std::to_string(rows) + " of " +
                             std::to_string(n));
        });
    // Reached only when every row was computed and written. An exception on the way skips it, and
    // a file that was already at that path is then not replaced by half a matrix.
    out.commit();
}

// The matrix, when one is asked for, of the population as its distance reads it: the Hamming
// distances compare every byte, as the nucleotide diversity does; the substring distances see
// the missing bytes cut, as the substring diversity does.
void writeMatrixOf(const readers::TPopulationFile& population, const TOptions& options,
                   const diversity::TAlignmentReading& reading, measure::TProgress& progress) {
    // Callers need not test whether a matrix was asked for.
    if (options.matrix.empty())
        return;
    // Only the substring distance with some byte counted as missing needs the individuals cut. In
    // every other case the bytes are compared as they stand, which with --dna means after
    // measureFile() has folded their case.
    if (options.distance == measure::TDistance::Substring && reading.anyMissing())
        writeMatrix(measure::withMissingCut(population.individuals, reading), population.names,
                    options, progress);
    else
        writeMatrix(population.individuals, population.names, options, progress);
}

// How the rows read the bytes and what they measure.
measure::TMeasureOptions measureOptions(const TOptions& options) {
    // columns.counts is not passed on here. It goes to the result writer, with the rest of the
    // columns, when main() makes it.
    measure::TMeasureOptions measuring;
    measuring.perPair = options.columns.perPair;
    measuring.polymorphism = options.columns.polymorphism;
    measuring.loci = options.columns.loci;
    // The text of --missing is read as unsigned bytes, so that a byte above 127 is itself and not
    // a negative number where char is signed. With no --missing and no --dna, the view is empty.
    measuring.reading = diversity::alignmentReading(
        {reinterpret_cast<const std::uint8_t*>(options.missing.data()), options.missing.size()},
        options.dna);
    measuring.threads = options.threads;
    return measuring;
}

// The windows of --window and --step along an alignment.
diversity::TWindowLayout windowLayout(const TOptions& options) {
    // Needs a window of at least 1, which the callers test before they call. --window 100 alone
    // gives windows that start 100 columns apart, without overlap; adding --step 25 starts one
    // every 25 columns, so that neighbours share 75.
    return diversity::TWindowLayout::columns(options.window,
                                             options.step == 0 ? options.window : options.step);
}

// Measures each window of the population and hands its row to `writer` as soon as it is done.
template <class Individuals>
void measureWindows(const Individuals& population, const std::string& name, const TOptions& options,
                    const measure::TMeasureOptions& measuring, measure::TProgress& progress,
                    measure::TResultWriter& writer) {
    // Two callbacks tie the measurement to the screen and the output: one says which window is in
    // progress, counted from 1 for the reader though the index starts at 0, and the other writes
    // the finished row.
    measure::TRowOutput rows;
    rows.step = [&](std::size_t index, std::size_t count) {
        progress.setStep("measuring " + name + ", window " + std::to_string(index + 1) + " of " +
                         std::to_string(count));
    };
    rows.row = [&](const measure::TRow& row) {
        // The row is written inside clearedFor(), which keeps the progress line out of its way
        // where standard error and the rows share a terminal.
        progress.clearedFor([&] { writer.add(name, row); });
    };
    measure::measureWindows(population, windowLayout(options), measuring, rows);
}

// The refusal of what cannot be done with the population, as an error of its file.
void refuseIf(const std::string& refusal) {
    // Takes the answer of the functions that say why something is impossible, where an empty text
    // means that it is possible. The exception ends the work on this file, and attempt() turns it
    // into one line that names the file.
    if (!refusal.empty())
        throw readers::TInputError(refusal);
}

// Measures gene tokens of more than 255 distinct symbols, which are not bytes and have no
// missing data, as measureFile measures bytes.
void measureSymbols(const readers::TPopulationFile& population, const std::string& name,
                    const TOptions& options, const measure::TMeasureOptions& measuring,
                    measure::TProgress& progress, measure::TResultWriter& writer) {
    // Takes the same steps in the same order as measureFile(), on symbols instead of bytes.
    // Folding case and cutting at missing bytes have no counterpart here, which is why the matrix
    // is written directly rather than through writeMatrixOf(). A change to the order in one of the
    // two functions belongs in the other as well.
    const diversity::SymbolPopulation& genes = population.symbols;
    // Asked before anything is measured, so that an impossible matrix costs no computing and
    // leaves no row.
    if (!options.matrix.empty())
        refuseIf(measure::matrixRefusal(genes, population.names, options.distance));
    if (options.window > 0) {
        refuseIf(measure::windowRefusal(genes));
        measureWindows(genes, name, options, measuring, progress, writer);
        if (!options.matrix.empty())
            writeMatrix(genes, population.names, options, progress);
        return;
    }
    progress.setStep("measuring " + name);
    const measure::TRow measurement = measure::measurePopulation(genes, measuring);
    if (!options.matrix.empty())
        writeMatrix(genes, population.names, options, progress);
    progress.clearedFor([&] { writer.add(name, measurement); });
}

// Reads and measures one file and hands its rows to `writer`; throws whatever stops it.
void measureFile(const std::string& file, const TOptions& options, measure::TProgress& progress,
                 measure::TResultWriter& writer) {
    // The display name is for the rows and the progress line; the reader still gets the file as it
    // was given, with '-' for standard input.
    const std::string name = displayName(file);
    progress.setStep("reading " + name);
    readers::TReadOptions read;
    read.format = options.format;
    // Names are kept only for the matrix, which labels its rows with them. A row of results needs
    // just the name of the file, so for a large population without a matrix the names are not
    // asked for.
    read.keepNames = !options.matrix.empty();
    // The reader counts into the progress object itself, which the caller keeps for the whole run
    // and so for longer than the read.
    read.bytesRead = &progress.bytesRead();
    readers::TPopulationFile population = readers::readPopulation(file, read);
    const measure::TMeasureOptions measuring = measureOptions(options);
    // Symbols are present only for gene tokens with too many distinct values to fit in bytes.
    // Tokens with fewer have come out as bytes and go on below like any other population.
    if (!population.symbols.empty()) {
        measureSymbols(population, name, options, measuring, progress, writer);
        return;
    }
    // Comes before the refusal, the measuring and the matrix, so that all three see the same
    // bytes. "acgt" becomes "ACGT" here, and the two are then equal individuals at a Hamming
    // distance of 0.
    if (measuring.reading.foldCase)
        diversity::foldCase(population.individuals);
    // Asked before the measuring, which can take long, so that a population with too many
    // individuals or unequal lengths for the distance is refused at once and leaves no row.
    if (!options.matrix.empty())
        refuseIf(
            measure::matrixRefusal(population.individuals, population.names, options.distance));
    if (options.window > 0) {
        refuseIf(measure::windowRefusal(population.individuals));
        // Each window's row goes out as soon as it is done, so here the rows come before the
        // matrix, unlike the single row below.
        measureWindows(population.individuals, name, options, measuring, progress, writer);
        writeMatrixOf(population, options, measuring.reading, progress);
        return;
    }
    progress.setStep("measuring " + name);
    const measure::TRow measurement = measure::measurePopulation(population.individuals, measuring);
    // The row only once the matrix is written, so that a matrix that fails leaves no row.
    writeMatrixOf(population, options, measuring.reading, progress);
    progress.clearedFor([&] { writer.add(name, measurement); });
}

// Runs work(), which reads or measures `file`; returns whether it ended without an error, and
// reports the error in one line naming the file when it did not.
template <class Work>
bool attempt(measure::TProgress& progress, const std::string& file, Work work) {
    // Returns false so that each handler can report and return in one statement. The line goes
    // through the progress object, not straight to standard error, where the progress line may be
    // standing.
    const auto fail = [&](const std::string& why) {
        progress.report("parvex-measure: " + readers::escapedOnOneLine(displayName(file)) + ": " +
                        why);
        return false;
    };
    // The handlers go from the particular to the general. std::exception is the base of bad_alloc
    // and length_error, so placed first it would catch both and their clearer messages would be
    // lost.
    try {
        work();
        return true;
    } catch (const readers::TInputError& error) {
        return fail(error.what());
    } catch (const std::bad_alloc&) {
        return fail("too large for memory");
    } catch (const std::length_error& error) {
        return fail(std::string("too large to count: ") + error.what());
    } catch (const std::exception& error) {
        // Such as a matrix that cannot be written or threads that cannot be started: still
        // one line for this file only.
        return fail(error.what());
    }
}

// Measures every file, handing each row to `writer`; returns whether all gave a result.
bool measureAll(const TOptions& options, measure::TResultWriter& writer) {
    // The first argument is true only when standard error is a terminal, so that a progress line
    // does not end up in a log file. The second is the number of times fileDone() will be called.
    measure::TProgress progress(isatty(STDERR_FILENO) == 1, options.files.size());
    bool allMeasured = true;
    for (const std::string& file : options.files) {
        // attempt() stands before the &&, so every file is measured even after one has failed.
        // With the two sides swapped, the first failure would make the && skip all the files after
        // it.
        allMeasured =
            attempt(progress, file, [&] { measureFile(file, options, progress, writer); }) &&
            allMeasured;
        progress.fileDone();
    }
    progress.stop();
    // Called after the progress has stopped, because a table writes all its rows only now. It runs
    // whether or not some file failed, so the rows of the others still come out.
    writer.finish();
    return allMeasured;
}

// How the files of a comparison are read. Names are needed only by --populations, which finds each
// individual's population by its name; --compare takes every individual of a file and asks for
// none.
readers::TReadOptions comparisonReading(const TOptions& options, measure::TProgress& progress) {
    readers::TReadOptions read;
    read.format = options.format;
    read.keepNames = !options.populations.empty();
    read.bytesRead = &progress.bytesRead();
    return read;
}

// The populations of the one FILE as --populations assigns them; nothing after an error, which
// it reports.
std::optional<std::vector<measure::TNamedPopulation>>
populationsOfAssignment(const TOptions& options, measure::TProgress& progress) {
    readers::TPopulationAssignment assignment;
    // The assignment is read first, in an attempt of its own under its own path, so that an error
    // in it is not blamed on the population file. It also spares reading a large population when
    // the assignment is unusable.
    if (!attempt(progress, options.populations,
                 [&] { assignment = readers::readPopulationAssignment(options.populations); }))
        return std::nullopt;
    // comparisonOptionsRefusal() has already made sure that there is exactly one FILE.
    const std::string& file = options.files.front();
    std::vector<measure::TNamedPopulation> populations;
    std::size_t leftOut = 0;
    if (!attempt(progress, file, [&] {
            progress.setStep("reading " + displayName(file));
            populations = measure::populationsByAssignment(
                readers::readPopulation(file, comparisonReading(options, progress)), assignment,
                leftOut);
        }))
        return std::nullopt;
    // Not an error, since a user may want to compare only some of the individuals. The count is
    // still told, because a misspelt name in the assignment would show up in no other way. The
    // populations are returned as usual.
    if (leftOut > 0)
        progress.report("parvex-measure: " + readers::escapedOnOneLine(displayName(file)) + ": " +
                        std::to_string(leftOut) + (leftOut == 1 ? " individual" : " individuals") +
                        " not listed in " + readers::escapedOnOneLine(options.populations) +
                        " left out");
    return populations;
}

// One population per FILE for --compare; nothing after an error, which it reports.
std::optional<std::vector<measure::TNamedPopulation>>
populationsOfFiles(const TOptions& options, measure::TProgress& progress) {
    progress.setStep("reading the populations");
    try {
        std::vector<std::string> names;
        for (const std::string& file : options.files)
            names.push_back(displayName(file));
        // The names go in the order of the files, so that each population gets the name of its own
        // file. compareAll() later uses that name for the file column.
        return measure::populationsOfFiles(
            readers::readComparedPopulations(options.files, comparisonReading(options, progress)),
            names);
    } catch (const readers::TComparedFileError& error) {
        // The error is thrown again inside attempt() only to have it reported in the usual form,
        // under the path of the file that failed. Without this handler the one below would name
        // the first file, whichever was at fault.
        attempt(progress, error.path(), [&] { throw readers::TInputError(error.what()); });
        return std::nullopt;
    } catch (...) {
        // The bare throw raises the exception being handled once more, inside attempt(), whose
        // handlers then choose the message by its type. Such an error, for example exhausted
        // memory, carries no path, so the first file stands for them all.
        attempt(progress, options.files.front(), [] { throw; });
        return std::nullopt;
    }
}

// Compares the populations of --populations or --compare, handing each row to `writer`; returns
// whether all were measured. Nothing is measured when any population cannot be read.
bool compareAll(const TOptions& options, measure::TResultWriter& writer) {
    // The files of a comparison count as one piece of work, ended by the single fileDone() below,
    // since no row can be made before all of them are read.
    measure::TProgress progress(isatty(STDERR_FILENO) == 1, 1);
    std::optional<std::vector<measure::TNamedPopulation>> populations =
        options.compare ? populationsOfFiles(options, progress)
                        : populationsOfAssignment(options, progress);
    const measure::TMeasureOptions measuring = measureOptions(options);
    // The file column: the one FILE split, or each population's own file and none for a pair.
    const auto fileOf = [&](const measure::TRow& row) {
        if (!options.compare)
            return displayName(options.files.front());
        // A pair's row has no population of its own, so its file stays empty. A population's row
        // gives its name, which under --compare is the display name of its file.
        return row.population ? *row.population : std::string();
    };
    // When the populations could not be read, the error has been reported already, and the &&
    // skips the work without a second message. Errors from here on concern the populations
    // together and are reported under the first file.
    const bool measured =
        populations && attempt(progress, options.files.front(), [&] {
            if (measuring.reading.foldCase)
                for (measure::TNamedPopulation& population : *populations)
                    diversity::foldCase(population.individuals);
            // Asked after the case is folded and before any row is written, so that a refused
            // comparison gives no rows at all.
            const std::string refusal =
                measure::comparisonRefusal(*populations, options.window > 0);
            if (!refusal.empty())
                throw readers::TInputError(refusal);
            measure::TRowOutput rows;
            rows.step = [&](std::size_t index, std::size_t count) {
                // With a count of 1, as for a comparison without windows, the message names no
                // window.
                progress.setStep("comparing the populations" +
                                 (count > 1 ? ", window " + std::to_string(index + 1) + " of " +
                                                  std::to_string(count)
                                            : std::string()));
            };
            rows.row = [&](const measure::TRow& row) {
                progress.clearedFor([&] { writer.add(fileOf(row), row); });
            };
            measure::TComparing comparing;
            // Set only with --window, as windowLayout() needs a width of at least 1.
            if (options.window > 0)
                comparing.windows = windowLayout(options);
            measure::measureComparison(*populations, measuring, comparing, rows);
        });
    progress.fileDone();
    progress.stop();
    // Called after a failure too, so that rows the table has kept until now still come out.
    writer.finish();
    return measured;
}

// Draws the rows into options.plot; returns whether the picture was written. `noRows` says
// why when there is no row to draw.
bool writePlot(const measure::TPlotRows& rows, const TOptions& options,
               const std::string& noRows = "no file gave a row") {
    // A picture was asked for, so its absence counts as a failure and reaches the exit status
    // through the false result. An existing file at that path is left alone.
    if (rows.empty()) {
        std::cerr << "parvex-measure: no picture written to " << options.plot << ": " << noRows
                  << "\n";
        return false;
    }
    try {
        // --plot-format comes first, then the extension. main() has refused a name that gives
        // neither, so the format has a value when it is dereferenced below; a new caller must keep
        // to that check.
        const auto format =
            options.plotFormat ? options.plotFormat : measure::plotFormatOf(options.plot);
        measure::TRunPlot plot = rows.plot();
        if (options.plotTitle)
            plot.title = *options.plotTitle;
        // The whole picture is drawn in memory before writeOutputFile() is called, so a drawing
        // that fails does not touch the file.
        measure::writeOutputFile(options.plot, measure::drawPlot(plot, *format, options.plotSize));
        return true;
    } catch (const std::invalid_argument& error) {
        // Caught before the more general std::exception, so that the path can be put before the
        // text. Other errors, such as those of writing the file, are printed with their own text
        // alone.
        std::cerr << "parvex-measure: no picture written to " << options.plot << ": "
                  << error.what() << "\n";
        return false;
    } catch (const std::exception& error) {
        std::cerr << "parvex-measure: " << error.what() << "\n";
        return false;
    }
}

// Why the options cannot make a comparison, or an empty text when they can.
std::string comparisonOptionsRefusal(const TOptions& options) {
    // main() has already replaced an empty list of files by '-'. --populations without a FILE
    // therefore passes and splits standard input, while --compare without one counts a single file
    // and is refused.
    if (!options.populations.empty() && options.files.size() != 1)
        return "--populations takes exactly one FILE, the population file whose individuals it "
               "assigns";
    if (options.compare && options.files.size() < 2)
        return "--compare takes two FILEs or more, each one population";
    // Looks for each file among those before it. For "a.fa b.fa a.fa", f = 2 searches the first
    // two and finds the name at 0, before the end of the search, so the comparison is refused; a
    // name not found gives back that end, position f. Equal names must not pass because they name
    // the populations, whose rows could not be told apart.
    for (std::size_t f = 1; f < options.files.size() && options.compare; ++f)
        if (std::find(options.files.begin(), options.files.begin() + static_cast<std::ptrdiff_t>(f),
                      options.files[f]) != options.files.begin() + static_cast<std::ptrdiff_t>(f))
            return "--compare: " + readers::escapedOnOneLine(displayName(options.files[f])) +
                   " is given twice; each FILE is one population";
    if (!options.plot.empty())
        return "--plot draws the rows of files or windows, not those of populations compared";
    return {};
}

// Whether `file` is a VCF or BCF file, which stdin never is here: its reader needs a name.
bool isVariantCallFile(const std::string& file) {
    if (file == "-")
        return false;
    try {
        return readers::isVariantCallFile(file);
    } catch (const readers::TInputError&) {
        return false; // the population reader says why, as for any file
    }
}

// The refusal of an option that reads alignments of strings, which a VCF or BCF file is not,
// saying what its rows carry instead; empty when none is given.
std::string optionForStringsOnly(const TOptions& options) {
    // The tests run in a fixed order and only the first option that applies is named, so a user
    // who gave several meets them one run at a time.
    if (options.columns.polymorphism)
        return "--popgen: VCF/BCF rows already carry pi, S, theta W, Tajima's D and the "
               "haplotypes of each window";
    if (options.columns.perPair)
        return "--pi: VCF/BCF rows carry pi per site with its differences and comparisons, "
               "from which other estimators follow";
    if (options.dna)
        return "--dna: VCF/BCF rows read the alleles of REF and ALT, and '.' as missing, already";
    if (!options.matrix.empty())
        return "--matrix: VCF/BCF rows are windows of populations, not strings to compare pair by "
               "pair; --populations gives the pairs' dxy and Fst";
    return {};
}

// Measures a VCF or BCF file given alone; nothing when no FILE is one.
std::optional<int> measureVariantCalls(TOptions& options) {
    // The search stops at the first VCF or BCF file. The iterator points into options.files, which
    // must not change before the last use of it below.
    const auto vcf = std::find_if(options.files.begin(), options.files.end(), isVariantCallFile);
    if (vcf == options.files.end()) {
        // Without such a file these options would have no effect, and a user who mistook the kind
        // of the file would not learn of it, so they are refused rather than ignored.
        if (!options.vcf.regions.empty() || !options.vcf.sites.empty() ||
            !options.vcf.windows.empty() || options.vcf.assumeInvariant || options.vcf.allSites ||
            options.vcf.allFilters) {
            std::cerr << "parvex-measure: --region, --sites, --windows, --assume-invariant, "
                         "--all-sites and --all-filters apply to VCF and BCF files, and no FILE is "
                         "one\n";
            return FAILED;
        }
        // No status means that nothing was done, and main() goes on to treat the files as
        // populations of strings.
        return std::nullopt;
    }
    if (const std::string refused = optionForStringsOnly(options); !refused.empty()) {
        std::cerr << "parvex-measure: " << readers::escapedOnOneLine(*vcf) << ": " << refused
                  << "\n";
        return FAILED;
    }
    if (options.files.size() != 1 || options.compare) {
        std::cerr << "parvex-measure: " << readers::escapedOnOneLine(*vcf)
                  << ": a VCF or BCF file is measured alone, without --compare\n";
        return FAILED;
    }
    // These options serve alignments as well and are therefore bound to fields outside the
    // request. They are copied into it here, the only place where the request is completed; window
    // and step count base pairs from now on, and a step of 0 still means that none was given.
    options.vcf.populations = options.populations;
    options.vcf.window = options.window;
    options.vcf.step = options.step;
    options.vcf.threads = options.threads;
    // Declared before the writer, which keeps a reference to its rows, so that the writer is
    // destroyed first.
    TRunOutput output(options);
    const auto writer = measure::makeVcfRowWriter(output.rows());
    const int status = measure::runVcfCommand(*vcf, options.vcf, *writer);
    // A file that failed part way gives no picture of the part read: the error says why.
    if (status != 0 || options.plot.empty())
        return status;
    // The rows have been flushed by now, so a picture that cannot be written changes only the exit
    // status.
    return writePlot(output.plot(), options, readers::escapedOnOneLine(*vcf) + " gave no row")
               ? 0
               : FAILED;
}

} // namespace

// Parses the options, checks them, and hands over to one of three runs: a VCF or BCF file alone, a
// comparison of populations, or one measurement per file. Each run makes its own output and ends
// in 0 or FAILED. The checks come before the output is made, so that a refused command line writes
// no header.
int main(int argc, char* argv[]) {
    CLI::App app(description(), "parvex-measure");
    app.footer(EXAMPLES);
    // The macro must be a string literal, as it is joined to the text before it when compiled.
    app.set_version_flag("--version", "parvex-measure " PARVEX_VERSION);
    TOptions options;
    addOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports a request for help or the version as an exception too; exit() prints the
        // text and returns 0 for those. Its various codes for real errors all become FAILED, so
        // that scripts see a single failing status.
        const int status = app.exit(error);
        return status == 0 ? 0 : FAILED;
    }
    // Done before the checks on the number of files, so that no FILE counts as one file, standard
    // input.
    if (options.files.empty())
        options.files.push_back("-");
    // Checked before anything is read, so that a long run does not end without its picture.
    // writePlot() relies on it for the format it dereferences.
    if (!options.plot.empty() && !options.plotFormat && !measure::plotFormatOf(options.plot)) {
        std::cerr << "parvex-measure: --plot " << options.plot
                  << ": name a .svg or .png file, or give --plot-format svg|png\n";
        return FAILED;
    }
    // Comes before the checks below because those are about populations of strings; a VCF or BCF
    // file has its own refusals, with messages that say what its rows carry instead.
    if (const std::optional<int> status = measureVariantCalls(options))
        return *status;
    // Not bound to an option of its own: the columns that place a window appear exactly when
    // --window is given.
    options.columns.windows = options.window > 0;
    // There is one path for the matrix, so the distances of a second population would replace
    // those of the first.
    if (!options.matrix.empty() && options.files.size() != 1) {
        std::cerr << "parvex-measure: --matrix takes exactly one FILE, the population whose "
                     "distances it writes\n";
        return FAILED;
    }
    // Known here only because --format-in names the format, so the conflict can be told before any
    // file is opened.
    if (options.format == readers::TInputFormat::Tokens &&
        (options.dna || !options.missing.empty())) {
        std::cerr << "parvex-measure: --dna and --missing read the bytes of sequences, which gene "
                     "tokens do not have\n";
        return FAILED;
    }
    // Either option makes the run a comparison, whose rows have the columns of populations and
    // pairs.
    options.columns.populations = !options.populations.empty() || options.compare;
    if (options.columns.populations) {
        const std::string refusal = comparisonOptionsRefusal(options);
        if (!refusal.empty()) {
            std::cerr << "parvex-measure: " << refusal << "\n";
            return FAILED;
        }
        TRunOutput output(options);
        const auto writer = measure::makeResultWriter(output.rows(), options.columns);
        const bool compared = compareAll(options, *writer);
        // The flush stands first, so that it happens, and a failure of it is told, even when the
        // comparison has failed. Both must succeed for a status of 0.
        return measure::flushedRows() && compared ? 0 : FAILED;
    }
    TRunOutput output(options);
    const auto writer = measure::makeResultWriter(output.rows(), options.columns);
    bool allMeasured = measureAll(options, *writer);
    if (!options.plot.empty())
        allMeasured = writePlot(output.plot(), options) && allMeasured;
    return measure::flushedRows() && allMeasured ? 0 : FAILED;
}
