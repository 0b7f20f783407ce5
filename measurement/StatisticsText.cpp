/*
 * Builds help text, docstring lists and a markdown page from the statistics table, so a change to
 * a table entry shows in them without edits here. Text flows one way: columnsDoc has wrapped break
 * a definition into indented lines and then writes the key over the blanks of the first, while
 * statisticsMarkdown joins the kinds of rows and the table's entries into one string. No state is
 * kept between calls, and nothing is written to a file here.
 */
#include "StatisticsText.h"

#include <algorithm>

namespace measure {

namespace {

// Where a docstring's definitions start: after the longest key of most lists.
constexpr std::size_t DOC_HELP_COLUMN = 31;
constexpr std::size_t DOC_WIDTH = 78;

// A markdown table's cell: its own bars escaped.
std::string cell(std::string_view text) {
    // A bare bar would end the cell and shift the rest of the row, so a|b becomes a\|b. Line
    // breaks pass through unchanged, so labels and definitions must hold none.
    std::string escaped;
    for (const char c : text) {
        if (c == '|')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The phrases carry no full stop, since statisticsMarkdown adds it.
std::string_view rowKindMeaning(TRowKind kind) {
    switch (kind) {
    case ROW_FILE:
        return "a whole file's row of `parvex-measure`, or the population a function of the "
               "Python module measures";
    case ROW_WINDOW:
        return "a window of an alignment's columns (`--window`, `parvex.windows()`)";
    case ROW_POPULATION:
        return "one population of a comparison (`--populations`, `--compare`), whole or a "
               "window";
    case ROW_PAIR:
        return "a pair of populations compared, whole or a window (`parvex.divergence()`, "
               "`parvex.compare()`)";
    case ROW_VCF_WINDOW:
        return "one population in a window of a VCF or BCF file (`parvex.vcf_windows()`)";
    case ROW_VCF_PAIR:
        return "a pair of populations in a window of a VCF or BCF file";
    }
    // Reached only by a value that is none of the enumerators, such as two bits combined.
    return "";
}

} // namespace

std::string wrapped(std::string_view text, std::size_t indent, std::size_t hanging,
                    std::size_t width) {
    std::string lines;
    std::string line(indent, ' ');
    std::size_t start = 0;
    while (start < text.size()) {
        // With no blank left, find gives npos and min turns it into the end of the text; start
        // then passes the size and ends the loop.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        // The 1 is the blank before the word. At width 78, a line of 70 bytes still takes a word
        // of 7 (70 + 1 + 7 = 78), but one of 8 starts a new line. A word longer than the width is
        // never split, so its line runs over.
        if (line.size() > hanging && line.size() + 1 + word.size() > width) {
            lines += line + "\n";
            line.assign(hanging, ' ');
        } else if (line.size() > indent) {
            line += ' ';
        }
        line.append(word);
        start = end + 1;
    }
    // The last line is still pending here. Empty text therefore gives one line of `indent` blanks,
    // not an empty string.
    return lines + line + "\n";
}

std::string rowKindsText(unsigned rows) {
    std::string text;
    for (const TRowKind kind : ROW_KINDS) {
        // Bits that match no kind are ignored, and 0 gives an empty string.
        if ((rows & kind) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += rowKindName(kind);
    }
    return text;
}

std::string columnsDoc(const std::vector<const TStatistic*>& columns) {
    std::string doc;
    for (const TStatistic* column : columns) {
        const std::string key = "    " + std::string(column->key);
        // Indent and hanging are equal, so the first line starts with 31 blanks that the key can
        // replace without moving the definition. A two-letter key takes 6 bytes with its margin
        // and leaves 25 blanks; at most 25 letters fit, leaving two blanks.
        std::string entry = wrapped(column->help, DOC_HELP_COLUMN, DOC_HELP_COLUMN, DOC_WIDTH);
        // A key too long to stand before its definition has a line of its own.
        if (key.size() + 1 < DOC_HELP_COLUMN)
            entry.replace(0, key.size(), key);
        else
            doc += key + "\n";
        doc += entry;
    }
    return doc;
}

std::string statisticsMarkdown() {
    std::string text =
        "# Statistics\n"
        "\n"
        "Every column that a row of `parvex-measure` or of the Python module can hold: its key "
        "(the TSV column, the JSON key and the Python dict's key), its heading in the table and "
        "the plot, the kinds of rows it has a place in, and its definition with when it is not "
        "defined. A value that is not defined is `not defined` in the table, `NA` in TSV, "
        "`null` in JSON and `None` in Python; a column without a place in a row is empty there "
        "(no key in JSON).\n"
        "\n"
        "This file is written by the program `parvex-statistics-doc` from the statistics table "
        "(`measurement/Statistics.cpp`); `cmake --build build --target statistics-doc` writes "
        "it again.\n"
        "\n"
        "Kinds of rows:\n"
        "\n";
    for (const TRowKind kind : ROW_KINDS)
        text += "- " + std::string(rowKindName(kind)) + ": " + std::string(rowKindMeaning(kind)) +
                ".\n";
    text += "\n"
            "In a VCF window's row a column of an alignment is a position, and an individual a "
            "chromosome copy.\n"
            "\n"
            "| key | heading | rows | definition |\n"
            "|---|---|---|---|\n";
    // The key goes in without escaping, so it must hold no bar.
    for (const TStatistic& statistic : statistics())
        text += "| `" + std::string(statistic.key) + "` | " + cell(statistic.label) + " | " +
                rowKindsText(statistic.rows) + " | " + cell(statistic.help) + " |\n";
    return text;
}

} // namespace measure
