/*
 * Carries out the offer and description exchange with webrtcbin and handles ICE candidates in both
 * directions. Each request registers its failure with AddPending, then gives webrtcbin a promise
 * whose callback posts the result back through the bridge. Candidates can turn up before the
 * description they belong to is applied, so each direction has a waiting list that is emptied once
 * its description is in place. The saved SDP texts translate between media line indexes and mids.
 */
#include "Core/Log.h"
#include "Rtc/Gst/PeerConnectionImpl.h"
#include "Rtc/SdpText.h"

namespace engine {
namespace {

/// What a promise callback needs: the way back to the main thread and the result to deliver there.
template <class T>
struct Reply {
    std::shared_ptr<PeerBridge> Bridge;
    Completion<T> Done;
    bool Local = false;
};

// The promise calls this when it is destroyed, so the reply is freed even if no answer ever came.
template <class T>
void ReleaseReply(gpointer data)
{
    delete static_cast<Reply<T>*>(data);
}

// The stack's complaint, or a plain one when it gave none.
std::string ErrorOf(const GstStructure* reply, const char* fallback)
{
    // Reading the field yields a copy of the error, which `error` frees; the message goes into the
    // returned string before that.
    GError* raw = nullptr;
    if (reply && gst_structure_has_field(reply, "error"))
        gst_structure_get(reply, "error", G_TYPE_ERROR, &raw, nullptr);
    gst::Error error(raw);
    return error ? error->message : fallback;
}

void Deliver(Reply<SessionDescription>& reply, std::optional<std::string> sdp, std::string error)
{
    // The lambda copies the completion because the reply dies with its promise, possibly before
    // the posted work runs.
    reply.Bridge->Post(
        [done = reply.Done, sdp = std::move(sdp), error = std::move(error)](PeerConnection::Impl&) mutable {
            if (sdp)
                done.Set({SdpType::Offer, std::move(*sdp)});
            else
                done.Fail(std::make_exception_ptr(RtcError(error)));
        });
}

void OnOfferCreated(GstPromise* promise, gpointer data)
{
    auto& reply = *static_cast<Reply<SessionDescription>*>(data);
    // The promise has already changed state when this callback runs, so the wait returns at once.
    // An interrupted or expired promise leaves the result null and ends in the fallback message.
    // The reply structure stays the promise's property.
    const GstStructure* result =
        gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    GstWebRTCSessionDescription* raw = nullptr;
    if (result && gst_structure_has_field(result, "offer"))
        gst_structure_get(result, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &raw, nullptr);
    gst::Description offer(raw);
    if (!offer) {
        Deliver(reply, std::nullopt, ErrorOf(result, "no offer was made"));
        return;
    }
    gst::Text text(gst_sdp_message_as_text(offer->sdp));
    // The peer may send up to this much in one message; the transport's default allows only 64 KiB.
    Deliver(reply, sdp::WithMaxMessageSize(text.get(), PeerConnection::MaxMessageSize), "");
}

void OnDescriptionApplied(GstPromise* promise, gpointer data)
{
    auto& reply = *static_cast<Reply<bool>*>(data);
    const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    const GstStructure* result = replied ? gst_promise_get_reply(promise) : nullptr;
    // webrtcbin may answer success with no structure at all, so a null reply counts as applied;
    // only a missing answer or an "error" field is a failure.
    const bool failed = !replied || (result && gst_structure_has_field(result, "error"));
    const std::string error = failed ? ErrorOf(result, "the description was not applied") : "";
    reply.Bridge->Post([done = reply.Done, local = reply.Local, failed, error](PeerConnection::Impl& impl) mutable {
        if (failed) {
            done.Fail(std::make_exception_ptr(RtcError(error)));
            return;
        }
        // Runs before the completion is set, so held-back candidates are handled before the caller
        // learns of the success.
        if (local)
            impl.LocalDescriptionApplied();
        else
            impl.RemoteDescriptionApplied();
        done.Set(true);
    });
}

gst::Sdp ParseSdp(const std::string& text)
{
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    gst::Sdp owned(message);
    // Text that parses but has no media line is refused as well, since the parser is lenient about
    // its input. `owned` frees the message on that path.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()), static_cast<guint>(text.size()),
                                     message)
            != GST_SDP_OK
        || gst_sdp_message_medias_len(message) == 0)
        return nullptr;
    return owned;
}

} // namespace

void PeerConnection::Impl::RequestOffer(Completion<SessionDescription> done)
{
    // Registered before the request goes out, so that Close can fail it if webrtcbin has not
    // answered by then.
    AddPending([done](std::exception_ptr error) mutable { done.Fail(error); });
    auto* reply = new Reply<SessionDescription>{Bridge, done};
    GstPromise* promise = gst_promise_new_with_change_func(&OnOfferCreated, reply, &ReleaseReply<SessionDescription>);
    g_signal_emit_by_name(WebRtcBin, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
}

// A wrong state or unreadable text throws at once; later failures arrive through `done`. The text
// is saved before webrtcbin gets the description, because local candidates may need their mid
// looked up before it counts as applied.
void PeerConnection::Impl::ApplyDescription(bool local, SessionDescription description, Completion<bool> done)
{
    if (!Built || Closed)
        throw RtcError(Closed ? "the connection is closed" : "no offer has been made");
    gst::Sdp message = ParseSdp(description.Sdp);
    if (!message)
        throw RtcError("the session description does not parse");
    const auto type = description.Type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    // The new description takes over the parsed message, hence the release.
    gst::Description owned(gst_webrtc_session_description_new(type, message.release()));
    (local ? LocalSdp : RemoteSdp) = std::move(description.Sdp);

    AddPending([done](std::exception_ptr error) mutable { done.Fail(error); });
    auto* reply = new Reply<bool>{Bridge, done, local};
    GstPromise* promise = gst_promise_new_with_change_func(&OnDescriptionApplied, reply, &ReleaseReply<bool>);
    g_signal_emit_by_name(WebRtcBin, local ? "set-local-description" : "set-remote-description", owned.get(), promise);
    // Drops only our reference; webrtcbin holds its own until it has answered.
    gst_promise_unref(promise);
}

void PeerConnection::Impl::LocalDescriptionApplied()
{
    // Set first, so that candidates arriving from now on are raised directly instead of joining
    // the list.
    LocalApplied = true;
    WatchTransport();
    auto waiting = std::move(LocalWaiting);
    LocalWaiting.clear();
    // A handler may close the connection or drop the owner, so both are checked again for each
    // candidate.
    for (const IceCandidate& candidate : waiting)
        if (Owner && !Closed)
            Owner->OnIceCandidate.Raise(candidate);
}

void PeerConnection::Impl::RemoteDescriptionApplied()
{
    // Has to be set before the loop below, or AddRemoteCandidate would put each candidate back on
    // the waiting list.
    RemoteApplied = true;
    WatchTransport();
    auto waiting = std::move(RemoteWaiting);
    RemoteWaiting.clear();
    for (const IceCandidate& candidate : waiting)
        AddRemoteCandidate(candidate);
}

void PeerConnection::Impl::LocalCandidate(int mline, std::string line)
{
    // An empty line marks the end of gathering and is not passed on.
    if (line.empty())
        return;
    IceCandidate candidate{std::move(line), sdp::MidAt(LocalSdp, mline), mline};
    if (!LocalApplied) {
        LocalWaiting.push_back(std::move(candidate));
        return;
    }
    if (Owner)
        Owner->OnIceCandidate.Raise(candidate);
}

void PeerConnection::Impl::AddRemoteCandidate(const IceCandidate& candidate)
{
    if (Closed || candidate.Candidate.empty())
        return;
    if (!RemoteApplied) {
        RemoteWaiting.push_back(candidate);
        return;
    }
    int mline = candidate.SdpMid.empty() ? -1 : sdp::IndexOf(RemoteSdp, candidate.SdpMid);
    if (mline < 0)
        mline = candidate.SdpMLineIndex;
    if (mline < 0) {
        Log::Warning("[PeerConnection] a remote candidate names no media line; dropped");
        return;
    }
    g_signal_emit_by_name(WebRtcBin, "add-ice-candidate", static_cast<guint>(mline), candidate.Candidate.c_str());
}

} // namespace engine
