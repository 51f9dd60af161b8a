/*
 * Completes status lines that came without a reason phrase. `Normalise` trims the line, splits it
 * at its spaces and asks `ReasonPhrase` for the words when nothing follows the code. A line it
 * cannot read is handed back trimmed but otherwise unchanged, so callers get the text even of an
 * odd reply. Neither function keeps any state.
 */
#include "Net/HttpStatusLine.h"

#include <array>
#include <charconv>
#include <utility>

namespace engine {

namespace {

// The count is part of the type and must change with the rows: one row too many does not compile,
// and one too few leaves a zero code with an empty phrase at the end.
constexpr std::array<std::pair<int, std::string_view>, 44> ReasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
}};

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view HttpStatusLine::ReasonPhrase(int status)
{
    for (const auto& [code, phrase] : ReasonPhrases)
        if (code == status)
            return phrase;
    return {};
}

std::string HttpStatusLine::Normalise(std::string_view line)
{
    line = TrimRight(line);
    const auto versionEnd = line.find(' ');
    if (versionEnd == std::string_view::npos)
        return std::string(line);

    auto rest = line.substr(versionEnd + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    // A second space means that words already follow the code, as in "HTTP/1.1 404 Not Found", and
    // the server's own wording is kept.
    const auto codeEnd = rest.find(' ');
    if (codeEnd != std::string_view::npos)
        return std::string(line);

    int status = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    const auto phrase = ReasonPhrase(status);
    // "HTTP/2 404" becomes "HTTP/2 404 Not Found". In "HTTP/2 40x" the number stops at the x, and
    // 299 has no phrase, so both lines stay as they are.
    if (error != std::errc() || end != rest.data() + rest.size() || phrase.empty())
        return std::string(line);
    return std::string(line.substr(0, versionEnd)) + " " + std::string(rest) + " " + std::string(phrase);
}

} // namespace engine
