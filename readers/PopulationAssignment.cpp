/*
 * Parses a two-column text into numbered populations and entries, then sorts the individuals of a
 * population file into those populations by name. The entries link the two steps: each holds an
 * index into the population list, which grouping uses directly as an index into its member lists.
 * Parsing rejects a name listed twice, so grouping can map a name to a single entry. Grouping is
 * strict about listed names, which must match exactly one individual, but merely counts
 * individuals that are not listed.
 */
#include "PopulationAssignment.h"

#include "DecompressedInput.h"

#include <unordered_map>

namespace readers {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of a line, separated by runs of blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
    // The words are views into the caller's text, so they are valid only as long as that text is.
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        // After trailing blanks `at` equals `start`, and no empty word is added.
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

std::string lineError(std::size_t line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

std::string quoted(std::string_view name) {
    return "'" + escapedOnOneLine(name) + "'";
}

} // namespace

TPopulationAssignment parsePopulationAssignment(std::string_view text) {
    TPopulationAssignment assignment;
    std::unordered_map<std::string, std::size_t> populationIndex;
    std::unordered_map<std::string, std::size_t> listedOn;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline `end` is npos, and npos + 1 would wrap to 0, remove nothing and
        // loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> words = wordsOf(line);
        // The test for no words comes first because front() needs a line that is not empty. A '#'
        // after leading blanks does not start a comment.
        if (words.empty() || line.front() == '#')
            continue;
        if (words.size() != 2)
            throw TInputError(lineError(lineNumber, "expected two columns, an individual's name "
                                                    "and its population's name; found " +
                                                        std::to_string(words.size())));
        std::string individual(words[0]);
        const auto [listed, first] = listedOn.try_emplace(individual, lineNumber);
        if (!first)
            throw TInputError(lineError(lineNumber, quoted(individual) +
                                                        " is listed twice, first on line " +
                                                        std::to_string(listed->second)));
        // A new population gets the current list size as its index, which is where it is then
        // appended. Lines "a X", "b Y", "c X" give the populations X, Y and the indices 0, 1, 0.
        const auto [population, added] =
            populationIndex.try_emplace(std::string(words[1]), assignment.populations.size());
        if (added)
            assignment.populations.emplace_back(words[1]);
        assignment.entries.push_back({std::move(individual), population->second, lineNumber});
    }
    return assignment;
}

TPopulationAssignment readPopulationAssignment(const std::string& path) {
    TDecompressedInput input(path, nullptr);
    std::string text = readWholeText(input);
    std::string_view body = text;
    // Left in place, the mark would become part of the first name or hide a leading '#'.
    if (body.starts_with(BYTE_ORDER_MARK))
        body.remove_prefix(BYTE_ORDER_MARK.size());
    TPopulationAssignment assignment = parsePopulationAssignment(body);
    if (assignment.entries.empty())
        throw TInputError("lists no individual; each line holds an individual's name and its "
                          "population's name");
    return assignment;
}

TGroupedIndividuals groupByPopulation(const std::vector<std::string>& names,
                                      const TPopulationAssignment& assignment) {
    TGroupedIndividuals grouped;
    grouped.members.resize(assignment.populations.size());
    // names.size() is no valid index, so it stands for "not found yet".
    std::vector<std::size_t> foundAt(assignment.entries.size(), names.size());
    // The keys view the names inside `assignment`, which outlives this map.
    std::unordered_map<std::string_view, std::size_t> entryOf;
    for (std::size_t e = 0; e < assignment.entries.size(); ++e)
        entryOf.emplace(assignment.entries[e].individual, e);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto entry = entryOf.find(names[i]);
        if (entry == entryOf.end()) {
            ++grouped.leftOut;
            continue;
        }
        // With the names a, b, a and a listed, i = 2 finds 0 stored here, and the message gives
        // positions 1 and 3.
        if (foundAt[entry->second] != names.size())
            throw TInputError(quoted(names[i]) + ", listed on line " +
                              std::to_string(assignment.entries[entry->second].line) +
                              " of the populations file, names two individuals (" +
                              std::to_string(foundAt[entry->second] + 1) + " and " +
                              std::to_string(i + 1) + ")");
        foundAt[entry->second] = i;
        grouped.members[assignment.entries[entry->second].population].push_back(i);
    }
    // Only after all names have been seen is an entry known to be missing; the first one in
    // listing order is reported.
    for (std::size_t e = 0; e < assignment.entries.size(); ++e)
        if (foundAt[e] == names.size())
            throw TInputError(quoted(assignment.entries[e].individual) + ", listed on line " +
                              std::to_string(assignment.entries[e].line) +
                              " of the populations file, is not an individual of this file");
    return grouped;
}

} // namespace readers
