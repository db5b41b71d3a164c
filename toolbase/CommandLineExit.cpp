#include "toolbase/CommandLineExit.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "toolbase/TerminalSafe.h"

namespace tarn {

namespace {

// Counts the inserted, removed or replaced letters between a and b, keeping one row of the table:
// before pass i, row[j] is the distance from the first i - 1 letters of a to the first j of b.
// "--nod" to "--node" gives 1; two swapped neighbours cost 2.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The old row[j] is the diagonal of the next column, and row[j] has just been
            // overwritten.
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The subcommand the command line reached, or the app itself.
const CLI::App& reached(const CLI::App& app) {
    // The empty filter makes CLI11 return all registered subcommands, not just the parsed ones.
    // Only the first level is searched.
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->parsed()) return *sub;
    }
    return app;
}

std::string commandName(const CLI::App& app, const CLI::App& sub) {
    return &sub == &app ? app.get_name() : app.get_name() + " " + sub.get_name();
}

std::vector<std::string> optionNames(const CLI::App& sub) {
    std::vector<std::string> names;
    for (const CLI::Option* option : sub.get_options()) {
        // CLI11 keeps long names without dashes; they are put back so that the distance to the
        // word as typed is fair.
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

std::string suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string match = closestMatch(word, candidates);
    return match.empty() ? "" : " (did you mean " + match + "?)";
}

// CLI11 lists the arguments it did not expect last first, after a colon.
std::vector<std::string> unexpectedArguments(const std::string& message) {
    std::vector<std::string> words;
    // Without a colon, find gives npos, and npos + 1 wraps to 0, so the whole message is split.
    std::istringstream in(message.substr(message.find(':') + 1));
    for (std::string w; in >> w;) words.push_back(w);
    std::reverse(words.begin(), words.end());
    return words;
}

bool isNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

std::string whatWasWrong(const CLI::App& app, const CLI::App& sub, const CLI::ParseError& error) {
    const std::string name = error.get_name();
    const std::string message = error.what();
    // CLI11 names an ExtrasError after the subcommand it came from: known by its words.
    if (message.rfind("The following argument", 0) == 0) {
        const std::vector<std::string> words = unexpectedArguments(message);
        // tarnhost serv --bbs DIR: the word in the subcommand's place is what is wrong.
        if (&sub == &app && !words.empty() && !words.front().empty() && words.front()[0] != '-')
            return "unknown subcommand " + words.front() + suggestion(words.front(), subcommandNames(app));
        for (const std::string& w : words) {
            if (w.size() > 1 && w[0] == '-') return "unknown option " + w + suggestion(w, optionNames(sub));
        }
        const std::string first = words.empty() ? std::string() : words.front();
        if (&sub == &app) return "unknown subcommand " + first + suggestion(first, subcommandNames(app));
        return "unexpected argument " + first;
    }
    if (name == "RequiredError" && message == "A subcommand is required") {
        const std::vector<std::string> rest = app.remaining();
        if (!rest.empty() && !rest.front().empty() && rest.front()[0] != '-')
            return "unknown subcommand " + rest.front() + suggestion(rest.front(), subcommandNames(app));
        return "give a subcommand (" + [&] {
            std::string list;
            for (const std::string& s : subcommandNames(app)) list += (list.empty() ? "" : ", ") + s;
            return list;
        }() + ")";
    }
    // "--node: Value two not in range 1 to 32767": the value is no number at all.
    const std::size_t value = message.find(": Value ");
    const std::size_t range = message.find(" not in range ");
    if (value != std::string::npos && range != std::string::npos) {
        const std::string given = message.substr(value + 8, range - value - 8);
        if (!isNumber(given)) return message.substr(0, value) + " " + given + ": not a number";
    }
    return message;
}

}  // namespace

std::string closestMatch(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const std::size_t d = editDistance(word, c);
        // The strict comparison lets the earlier candidate win a tie.
        if (best.empty() || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // A slip of a letter or two, or a word cut short.
    const bool prefix = !best.empty() && word.size() >= 3 && best.rfind(word, 0) == 0;
    // The distance must stay below the word's length, or a one-letter word would match any other
    // single letter. A cut-short word such as "sta" is 3 away from "status" and passes only as a
    // prefix.
    return (bestDistance <= 2 && bestDistance < word.size()) || prefix ? best : std::string();
}

std::string usageMessage(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App& sub = reached(app);
    const std::string command = commandName(app, sub);
    return command + ": " + whatWasWrong(app, sub, error) + "; see " + command + " --help";
}

int exitOnCommandLine(const CLI::App& app, const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        // CLI11 prints into strings first, so that the text goes through terminalSafe before it
        // reaches the terminal.
        std::ostringstream out, err;
        app.exit(error, out, err);
        std::cout << terminalSafe(out.str(), LineBreaks::Keep);
        return 0;
    }
    if (error.get_name() == "RuntimeError") return error.get_exit_code();
    std::cerr << terminalSafe(usageMessage(app, error)) << "\n";
    return kUsageError;
}

}  // namespace tarn
