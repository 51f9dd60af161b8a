/*
 * Answers questions about session descriptions, and edits one, by parsing the text with GStreamer
 * on each call. Every public function starts at `Parse` and falls back to a neutral result when
 * that fails: an empty string, -1, nothing, or the text as it came. The parsed message lives only
 * for the call, so results are copied out of it as strings or indices.
 */
#include "Rtc/SdpText.h"

#include "Rtc/Gst/GstOwned.h"

#include <fmt/format.h>

#include <string_view>

namespace engine::sdp {
namespace {

gst::Sdp Parse(const std::string& text)
{
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new(&message) != GST_SDP_OK)
        return nullptr;
    // Owned before the parse, so that a failed parse releases the message too.
    gst::Sdp owned(message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()), static_cast<guint>(text.size()),
                                     message)
        != GST_SDP_OK)
        return nullptr;
    return owned;
}

// A media line without a `mid` gives "", so a search for "" matches the first such line.
std::string Mid(const GstSDPMedia* media)
{
    const gchar* mid = gst_sdp_media_get_attribute_val(media, "mid");
    return mid ? mid : "";
}

// The result points into `message` and is valid only while that lives.
const GstSDPMedia* MediaOf(const GstSDPMessage* message, const std::string& mid)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
        if (Mid(media) == mid)
            return media;
    }
    return nullptr;
}

std::optional<Msid> Split(std::string_view value)
{
    // "s1 t1" gives stream "s1" and track "t1". Without a space, `substr` up to `npos` takes the
    // whole value as the stream and the track stays empty.
    const auto space = value.find(' ');
    Msid msid{std::string(value.substr(0, space)),
              space == std::string_view::npos ? "" : std::string(value.substr(space + 1))};
    // "-" is how a peer says that the track belongs to no stream.
    if (msid.Stream.empty() || msid.Stream == "-")
        return std::nullopt;
    return msid;
}

// Older peers name the stream only per synchronisation source: "a=ssrc:1234 msid:stream track".
std::optional<Msid> FromSsrcLines(const GstSDPMedia* media)
{
    constexpr std::string_view Key = "msid:";
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, i);
        if (std::string_view(attribute->key) != "ssrc" || !attribute->value)
            continue;
        // The parser has already cut off "ssrc:", so the value is like "1234 msid:s1 t1". There
        // `at` is 5, and skipping the 5 characters of the key leaves "s1 t1". The first line with
        // an msid decides, even if it names no stream.
        const std::string_view value = attribute->value;
        const auto at = value.find(Key);
        if (at != std::string_view::npos)
            return Split(value.substr(at + Key.size()));
    }
    return std::nullopt;
}

} // namespace

std::string MidAt(const std::string& text, int index)
{
    const auto message = Parse(text);
    // The sign is tested before the cast, which would turn -1 into a huge unsigned index.
    if (!message || index < 0 || static_cast<guint>(index) >= gst_sdp_message_medias_len(message.get()))
        return "";
    return Mid(gst_sdp_message_get_media(message.get(), static_cast<guint>(index)));
}

int IndexOf(const std::string& text, const std::string& mid)
{
    const auto message = Parse(text);
    if (!message)
        return -1;
    for (guint i = 0; i < gst_sdp_message_medias_len(message.get()); ++i)
        if (Mid(gst_sdp_message_get_media(message.get(), i)) == mid)
            return static_cast<int>(i);
    return -1;
}

std::optional<Msid> MsidOf(const std::string& text, const std::string& mid)
{
    const auto message = Parse(text);
    if (!message)
        return std::nullopt;
    const GstSDPMedia* media = MediaOf(message.get(), mid);
    if (!media)
        return std::nullopt;
    if (const gchar* msid = gst_sdp_media_get_attribute_val(media, "msid"))
        return Split(msid);
    return FromSsrcLines(media);
}

std::string WithMaxMessageSize(const std::string& text, int bytes)
{
    const auto message = Parse(text);
    if (!message)
        return text;
    const std::string value = fmt::format("{}", bytes);
    for (guint i = 0; i < gst_sdp_message_medias_len(message.get()); ++i) {
        // The accessor gives a const pointer into the message parsed above. Writing through it
        // changes that private copy, never the caller's text.
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(message.get(), i));
        if (std::string_view(gst_sdp_media_get_media(media)) != "application")
            continue;
        // Counts down because a removal shifts the later attributes: with three, the indices are
        // 2, 1, 0. Old limits go first, so that exactly one is left.
        for (guint a = gst_sdp_media_attributes_len(media); a > 0; --a)
            if (std::string_view(gst_sdp_media_get_attribute(media, a - 1)->key) == "max-message-size")
                gst_sdp_media_remove_attribute(media, a - 1);
        gst_sdp_media_add_attribute(media, "max-message-size", value.c_str());
    }
    gst::Text written(gst_sdp_message_as_text(message.get()));
    return written ? std::string(written.get()) : text;
}

} // namespace engine::sdp
