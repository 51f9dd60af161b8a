/*
 * Plays a headset from a script that outlives the frame: BeginFrame copies it, stamps the display
 * time, derives the eyes from the head and commits the copy. Session changes walk a ladder of
 * states one step at a time. EndFrame draws into a small texture at a limited rate, while the
 * session is between Synchronized and Focused.
 */
#include "Xr/Simulated/SimulatedDevice.h"

#include "Core/Log.h"
#include "Core/Time.h"

#include "Render/Graphics.h"
#include "Render/RenderTexture.h"

namespace engine {

namespace {

constexpr float HalfViewAngle = 0.8F;

// The states a running session passes through, in order.
constexpr XrSessionState Ladder[] = {XrSessionState::Idle, XrSessionState::Ready, XrSessionState::Synchronized,
                                     XrSessionState::Visible, XrSessionState::Focused};

// Gives the index on the ladder, or -1 for states outside it, such as Stopping and Exiting.
int Rank(XrSessionState state)
{
    for (int i = 0; i < static_cast<int>(std::size(Ladder)); ++i)
        if (Ladder[i] == state)
            return i;
    return -1;
}

} // namespace

SimulatedDevice::SimulatedDevice()
{
    _script.Head.Position = glm::vec3(0, HeadHeight, 0);
    _script.HeadTracked = true;
    _script.Eyes = EyesOf(_script.Head);
}

SimulatedDevice::~SimulatedDevice() = default;

GpuHandles SimulatedDevice::Gpu() const
{
    return Graphics::Started() ? Graphics::Handles() : GpuHandles{};
}

std::array<EyeView, 2> SimulatedDevice::EyesOf(const Pose& head)
{
    std::array<EyeView, 2> eyes;
    for (int side = 0; side < 2; ++side) {
        // The left eye gets -0.5 * 0.064 = -0.032 m along the head's own x axis, so the offset
        // turns with the head.
        const float offset = (side == 0 ? -0.5F : 0.5F) * EyeSeparation;
        eyes[side].Position = head.Position + head.Rotation * glm::vec3(offset, 0, 0);
        eyes[side].Rotation = head.Rotation;
        eyes[side].AngleLeft = -HalfViewAngle;
        eyes[side].AngleRight = HalfViewAngle;
        eyes[side].AngleUp = HalfViewAngle;
        eyes[side].AngleDown = -HalfViewAngle;
    }
    return eyes;
}

bool SimulatedDevice::Start()
{
    MakeCurrent();
    Play(XrSessionState::Focused);
    return true;
}

void SimulatedDevice::RequestExit()
{
    // Exiting has no rank, so without this test a second request would jump back to Synchronized
    // and stop again.
    if (State() == XrSessionState::Exiting)
        return;
    Play(XrSessionState::Synchronized);
    SetState(XrSessionState::Stopping);
    SetState(XrSessionState::Idle);
    SetState(XrSessionState::Exiting);
}

void SimulatedDevice::Play(XrSessionState state)
{
    int now = Rank(State());
    const int target = Rank(state);
    if (now < 0 || target < 0) {
        SetState(state);
        return;
    }
    // Idle to Focused raises Ready, Synchronized, Visible and Focused; a state already reached
    // raises nothing.
    while (now != target) {
        now += target > now ? 1 : -1;
        SetState(Ladder[now]);
    }
}

void SimulatedDevice::Recentre()
{
    RaiseTrackingOriginChanged();
}

void SimulatedDevice::BeginFrame()
{
    XrFrameInput frame = _script;
    frame.PredictedDisplayTime = Time::Realtime() + 1.0 / FrameRate;
    frame.Eyes = EyesOf(frame.Head);
    // Only the focused application gets input.
    if (!Focused())
        frame.Controllers = {};
    CommitInput(std::move(frame));
}

void SimulatedDevice::EndFrame(const EyeDrawer& draw)
{
    if (!draw || State() < XrSessionState::Synchronized || State() > XrSessionState::Focused)
        return;
    const double now = Time::Realtime();
    // A negative time means nothing was drawn yet, so the first frame passes at once; later ones
    // wait 0.25 s.
    if (_lastSmallFrameAt >= 0 && now - _lastSmallFrameAt < 1.0 / SmallFramesPerSecond)
        return;
    _lastSmallFrameAt = now;
    DrawSmallFrame(draw);
}

void SimulatedDevice::DrawSmallFrame(const EyeDrawer& draw)
{
    if (!Graphics::Started())
        return;
    if (!_smallFrame) {
        RenderTextureDesc desc;
        desc.Width = SmallFrameWidth;
        desc.Height = SmallFrameHeight;
        _smallFrame = std::make_unique<RenderTexture>(desc);
    }
    RenderTarget target;
    target.Type = RenderTarget::Kind::ExternalTexture;
    target.GlTexture = _smallFrame->GlName();
    target.Width = SmallFrameWidth;
    target.Height = SmallFrameHeight;
    draw(target, nullptr);
    ++_smallFramesDrawn;
}

void SimulatedDevice::SendHaptic(XrHand hand, HapticImpulse impulse)
{
    _haptics.emplace_back(hand, impulse);
}

} // namespace engine
