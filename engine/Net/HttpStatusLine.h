#pragma once

#include <string>
#include <string_view>

namespace engine {

/// The status line of a reply, as callers read it in `HttpResponse::StatusLine` and in error texts.
struct HttpStatusLine {
    /// "HTTP/1.1 404 Not Found" from a raw header line, without its line break. A reply that carries no
    /// reason phrase (every HTTP/2 one does so) gets the standard phrase of its code, when the code has one.
    static std::string Normalise(std::string_view line);

    /// The standard reason phrase of a status code; "" for a code without one.
    static std::string_view ReasonPhrase(int status);
};

} // namespace engine
