/*
 * Mixes all assigned sources into 48 kHz stereo in blocks of 512 frames and hands the result out
 * in whatever sizes the caller asks for. For each block `MixBlock` takes the newest snapshot,
 * applies the commands that belong to it, and runs the channels one after another, since they
 * share the scratch buffers `_work`, `_stream` and `_mono`. A channel goes through players,
 * volume, filters and history, then either to its tap or into the flat and spatial mix. The main
 * thread reads back ring histories, ended play ids and the last completed command through atomics.
 */
#include "Audio/Mixer.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioStreamReader.h"
#include "Audio/AudioTap.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace engine::audio {

namespace {

// A source playing a live clip starts this far behind the capture. Fallen further behind than the most, it skips
// ahead; caught up (the capture has stalled or stopped), it goes quiet until a start's worth has gathered again.
constexpr double LiveLatencyFrames = 3.0 * BlockFrames;
constexpr double LiveMinLag = BlockFrames;
// In time at 48000 Hz, a block is about 10.7 ms, so a live source starts 32 ms behind the capture
// and skips ahead beyond about 85 ms.
constexpr double LiveMaxLag = 8.0 * BlockFrames;
// Closer than this, a source is taken to be straight ahead.
constexpr float CentreDistance = 1e-4F;

// Gain by distance: 1 up to the minimum distance, 0 from the maximum on. If the maximum is not
// above the minimum, there is no slope, only a cut at the maximum.
float Attenuation(float distance, const ChannelParams& params)
{
    const float near = std::max(params.MinDistance, 0.0F);
    const float far = params.MaxDistance;
    if (distance <= near)
        return distance < far ? 1.0F : 0.0F;
    if (distance >= far)
        return 0.0F;
    // Here near < distance < far holds, so the divisor is above zero. With 1 and 5 as the limits,
    // a distance of 2 gives 3/4.
    if (params.Rolloff == AudioRolloff::Linear)
        return (far - distance) / (far - near);
    if (near <= 0)
        return 0.0F;
    // The plain near/distance curve would still be at near/far when it reaches the maximum, so it
    // is shifted and rescaled to end at exactly 0. With near 1, far 500 and distance 2: (0.5 -
    // 0.002) / 0.998, about 0.499.
    const float atFar = near / far;
    return (near / distance - atFar) / (1.0F - atFar);
}

// Moves a gain linearly over one block so that changes do not click. Frame 0 is already 1/512 of
// the way and frame 511 lands on `to`, so the next block carries on from there without a repeated
// or skipped step.
float Ramp(float from, float to, int frame)
{
    return from + (to - from) * (static_cast<float>(frame + 1) / BlockFrames);
}

} // namespace

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

// `_blockRead` counts the frames of `_block` already handed out; it starts at `BlockFrames`, so
// the first call mixes. A request for 480 frames leaves 32, and the next one takes those 32 before
// mixing a new block for the other 448.
void Mixer::Render(float* stereo, int frames)
{
    while (frames > 0) {
        if (_blockRead == BlockFrames) {
            MixBlock();
            _blockRead = 0;
        }
        const int take = std::min(frames, BlockFrames - _blockRead);
        std::copy_n(&_block[_blockRead * OutputChannels], take * OutputChannels, stereo);
        stereo += take * OutputChannels;
        frames -= take;
        _blockRead += take;
    }
}

void Mixer::MixBlock()
{
    _snapshots.Update();
    const MixSnapshot& snapshot = _snapshots.Front();
    // Commands queued after this snapshot was taken wait for a later one, so a clip is not started
    // with settings from before its `Play`.
    ApplyCommands(snapshot.LastCommand);
    std::fill(_block.begin(), _block.end(), 0.0F);

    _listenerPosition = snapshot.ListenerPosition;
    // Commands are applied even while paused, but players do not advance, so sources resume where
    // they were.
    if (!snapshot.Paused) {
        const glm::quat toListener = glm::inverse(snapshot.ListenerRotation);
        for (int i = 0; i < MaxChannels; ++i)
            if (snapshot.Channels[i].Assigned)
                RenderChannel(i, snapshot.Channels[i], toListener);
    }

    // A paused block is already silent; taking the master gain to 0 as well makes the first block
    // after the pause fade in from nothing.
    const float master = snapshot.Paused ? 0.0F : std::clamp(snapshot.MasterVolume, 0.0F, 1.0F);
    for (int i = 0; i < BlockFrames; ++i) {
        const float gain = Ramp(_masterVolume, master, i);
        _block[i * 2] *= gain;
        _block[i * 2 + 1] *= gain;
    }
    _masterVolume = master;
    const std::int64_t mixed = _mixHistoryWritten.load(std::memory_order_relaxed);
    for (int i = 0; i < BlockFrames * OutputChannels; ++i) {
        // The ring is indexed by the running frame count, so a slot is overwritten 8192 frames
        // later. The count is published after the samples, with release, to pair with the acquire
        // in `ReadMixHistory`.
        const std::int64_t slot = (mixed * OutputChannels + i) % (HistoryFrames * OutputChannels);
        _mixHistory[static_cast<std::size_t>(slot)].store(_block[i], std::memory_order_relaxed);
    }
    _mixHistoryWritten.store(mixed + BlockFrames, std::memory_order_release);
    _framesRendered.fetch_add(BlockFrames, std::memory_order_relaxed);
    // Stored last: once the main thread sees this number, the block is over and whatever those
    // commands replaced is out of use here.
    _completed.store(_applied, std::memory_order_release);
}

// Relies on sequence numbers rising along the queue, since it stops at the first command that is
// too new and leaves it at the front.
void Mixer::ApplyCommands(std::uint64_t upTo)
{
    while (const MixCommand* command = _commands.Front()) {
        if (command->Sequence > upTo)
            break;
        Apply(*command);
        _applied = command->Sequence;
        _commands.Pop();
    }
}

void Mixer::Apply(const MixCommand& command)
{
    // This is looked up for every kind, so `Channel` must be a valid index even for `Hrtf`, which
    // concerns all channels.
    Channel& channel = _channels[command.Channel];
    switch (command.Type) {
    case MixCommand::Kind::Play: {
        Player& player = channel.Players[command.Player];
        // Replaces whatever the player was doing without reporting an end. The channel's pause
        // flag is left alone, so a clip played on a paused channel waits for `Resume`.
        player = Player{command.Clip, command.Reader, 0.0, command.VolumeScale, command.PlayId, true};
        if (command.Clip->IsLive()) {
            // A live clip's position counts frames since the capture began, not frames within the
            // clip. With 10000 written, playing starts at 8464; with 500 written, it is held at 0
            // and waits for data.
            player.Position = static_cast<double>(command.Clip->LiveFramesWritten()) - LiveLatencyFrames;
            player.Position = std::max(player.Position, 0.0);
            player.Waiting = true;
        }
        break;
    }
    case MixCommand::Kind::Stop:
        // Stopping does not touch `Ended`, which tells only of clips that ran out by themselves.
        for (Player& player : channel.Players)
            player = Player{};
        channel.Paused = false;
        // What a stopped source reads back is silence, not what it played before (or what another source did).
        for (auto& sample : _shared[command.Channel].History)
            sample.store(0.0F, std::memory_order_relaxed);
        break;
    case MixCommand::Kind::Pause:
        channel.Paused = true;
        break;
    case MixCommand::Kind::Resume:
        channel.Paused = false;
        break;
    case MixCommand::Kind::Filters:
        channel.Filters = command.FilterList;
        channel.FilterCount = command.FilterCount;
        break;
    case MixCommand::Kind::Tap:
        channel.Tap = command.Tap;
        break;
    case MixCommand::Kind::Hrtf:
        _hrtf = command.Hrtf;
        // Convolution state built up with the former set must not be carried over into the new
        // one.
        for (Channel& each : _channels)
            each.Hrtf = HrtfState{};
        break;
    }
}

// Renders one source into `_work`, which is as wide as its widest active clip: one channel for
// mono, two as soon as a stereo clip plays. A paused channel goes through the same steps with
// silence, so its history keeps moving and its volume keeps up.
void Mixer::RenderChannel(int index, const ChannelParams& params, const glm::quat& toListener)
{
    Channel& channel = _channels[index];
    int workChannels = 1;
    if (!channel.Paused)
        for (const Player& player : channel.Players)
            if (player.Active)
                workChannels = std::max(workChannels, player.Clip->Channels());

    const int samples = BlockFrames * workChannels;
    std::fill_n(_work.begin(), samples, 0.0F);
    if (!channel.Paused)
        for (int p = 0; p < PlayersPerChannel; ++p)
            if (channel.Players[p].Active)
                RenderPlayer(index, p, params, workChannels);

    const float volume = std::clamp(params.Volume, 0.0F, 1.0F);
    for (int i = 0; i < BlockFrames; ++i) {
        // The volume is ramped before the filters, so an echo or similar tail already inside a
        // filter is not cut by a volume change.
        const float gain = Ramp(channel.Volume, volume, i);
        for (int c = 0; c < workChannels; ++c)
            _work[i * workChannels + c] *= gain;
    }
    channel.Volume = volume;

    // Filters run even when no player is active, which lets their tails ring out after a clip
    // ends; a pause holds them still.
    if (!channel.Paused)
        for (int f = 0; f < channel.FilterCount; ++f)
            channel.Filters[f]->Process(_work.data(), BlockFrames, workChannels);
    WriteHistory(index, workChannels);

    // A tap takes the sound in place of the mix, after volume and filters but before distance and
    // direction, so a tapped source is not heard here.
    if (channel.Tap) {
        channel.Tap->Write(_work.data(), BlockFrames, workChannels, SampleRate);
        return;
    }

    // The flat share and the spatial share add up to the whole: a blend of 0.25 sends 0.75
    // straight to the output and 0.25 through `Spatialise`. For a mono source left and right below
    // read the same sample.
    const float flat = 1.0F - std::clamp(params.SpatialBlend, 0.0F, 1.0F);
    if (flat > 0) {
        for (int i = 0; i < BlockFrames; ++i) {
            const float left = _work[i * workChannels];
            const float right = _work[i * workChannels + workChannels - 1];
            _block[i * 2] += left * flat;
            _block[i * 2 + 1] += right * flat;
        }
    }
    Spatialise(channel, params, toListener, workChannels);
}

// Adds one player's block to `_work`, resampling by linear interpolation. False means that the
// clip has ended, in which case its play id is published for `EndedPlay`; a live player waiting
// for data still counts as playing.
bool Mixer::RenderPlayer(int channelIndex, int playerIndex, const ChannelParams& params, int workChannels)
{
    Player& player = _channels[channelIndex].Players[playerIndex];
    const AudioClip& clip = *player.Clip;
    if (player.Reader) {
        RenderStream(player, workChannels);
        return true;
    }

    const int clipChannels = clip.Channels();
    const std::int64_t frames = clip.Samples();
    const bool live = clip.IsLive();
    // Only the source's own clip loops; one-shots play once.
    const bool loop = live || (playerIndex == 0 && params.Loop);
    // Clip frames per output frame: a 44100 Hz clip advances 0.91875 at pitch 1. Pitch is not
    // applied to a live clip, which would otherwise outrun the capture or fall behind it.
    double step = static_cast<double>(clip.Frequency()) / SampleRate;
    if (live && !KeepPace(player, clip))
        return true;
    if (!live)
        step *= std::clamp(params.Pitch, MinPitch, MaxPitch);
    // An empty clip ends at once, even when looping; this also keeps the remainders below from
    // dividing by zero.
    if (frames <= 0) {
        player.Active = false;
        _shared[channelIndex].Ended[playerIndex].store(player.PlayId, std::memory_order_release);
        return false;
    }

    for (int i = 0; i < BlockFrames; ++i) {
        const double position = player.Position;
        auto index = static_cast<std::int64_t>(std::floor(position));
        if (!loop && index >= frames) {
            player.Active = false;
            _shared[channelIndex].Ended[playerIndex].store(player.PlayId, std::memory_order_release);
            return false;
        }
        const auto fraction = static_cast<float>(position - static_cast<double>(index));
        std::int64_t next = index + 1;
        if (loop) {
            // Looping blends the last frame into the first: at 999.5 in a clip of 1000 frames,
            // frames 999 and 0 count half each. Without looping the last frame is held instead.
            index = ((index % frames) + frames) % frames;
            next = (index + 1) % frames;
        } else if (next >= frames) {
            next = index;
        }
        for (int c = 0; c < workChannels; ++c) {
            // A mono clip feeds both channels when another player has made `_work` stereo.
            const int source = std::min(c, clipChannels - 1);
            const float a = clip.SampleAt(index * clipChannels + source);
            const float b = clip.SampleAt(next * clipChannels + source);
            _work[i * workChannels + c] += (a + (b - a) * fraction) * player.VolumeScale;
        }
        player.Position += step;
    }
    // Wrapping keeps the position precise over long loops, and lets the current pass play to its
    // end if looping is turned off. A live position is not wrapped, because `KeepPace` compares it
    // with the total written.
    if (loop && !live && player.Position >= static_cast<double>(frames))
        player.Position = std::fmod(player.Position, static_cast<double>(frames));
    return true;
}

// False while the player waits for the capture.
bool Mixer::KeepPace(Player& player, const AudioClip& clip)
{
    const auto written = static_cast<double>(clip.LiveFramesWritten());
    const double lag = written - player.Position;
    // `lag` keeps its old value after the skip, which is above the start's worth, so a waiting
    // player also resumes here. A lag of 5000 frames becomes 1536.
    if (lag > LiveMaxLag)
        player.Position = written - LiveLatencyFrames;
    // The underrun is noted once on entering the wait, not for every silent block.
    if (lag < LiveMinLag && !player.Waiting) {
        player.Waiting = true;
        clip.NoteLiveUnderrun();
    }
    if (player.Waiting && lag >= LiveLatencyFrames)
        player.Waiting = false;
    return !player.Waiting;
}

// Streams are read frame for frame, without pitch or rate conversion. A short read leaves the rest
// of the block silent and does not end the player.
void Mixer::RenderStream(Player& player, int workChannels)
{
    const int clipChannels = player.Clip->Channels();
    const int filled = std::clamp(player.Reader->Read(_stream.data(), BlockFrames), 0, BlockFrames);
    for (int i = 0; i < filled; ++i)
        for (int c = 0; c < workChannels; ++c)
            _work[i * workChannels + c] +=
                _stream[i * clipChannels + std::min(c, clipChannels - 1)] * player.VolumeScale;
}

void Mixer::WriteHistory(int channelIndex, int workChannels)
{
    Shared& shared = _shared[channelIndex];
    const std::int64_t written = shared.HistoryWritten.load(std::memory_order_relaxed);
    for (int i = 0; i < BlockFrames; ++i) {
        const std::size_t slot = static_cast<std::size_t>((written + i) % HistoryFrames) * MaxClipChannels;
        // Slots are always two samples wide, so the layout stays the same when a source changes
        // between mono and stereo; the missing channel is written as silence.
        for (int c = 0; c < MaxClipChannels; ++c)
            shared.History[slot + c].store(c < workChannels ? _work[i * workChannels + c] : 0.0F,
                                           std::memory_order_relaxed);
    }
    shared.HistoryChannels.store(workChannels, std::memory_order_relaxed);
    shared.HistoryWritten.store(written + BlockFrames, std::memory_order_release);
}

void Mixer::ReadHistory(int channelIndex, std::span<float> out, int clipChannel) const
{
    std::fill(out.begin(), out.end(), 0.0F);
    const Shared& shared = _shared[channelIndex];
    if (clipChannel < 0 || clipChannel >= shared.HistoryChannels.load(std::memory_order_relaxed))
        return;
    const std::int64_t written = shared.HistoryWritten.load(std::memory_order_acquire);
    const auto count = static_cast<std::int64_t>(out.size());
    const std::int64_t start = written - count;
    // If fewer frames exist than were asked for, the front stays silent and the newest frame still
    // comes last: with 512 written and 1024 wanted, filling starts at index 512.
    for (std::int64_t i = std::max<std::int64_t>(0, -start); i < count; ++i) {
        const std::size_t slot = static_cast<std::size_t>((start + i) % HistoryFrames) * MaxClipChannels;
        out[static_cast<std::size_t>(i)] = shared.History[slot + clipChannel].load(std::memory_order_relaxed);
    }
}

void Mixer::ReadMixHistory(std::span<float> out, int outputChannel) const
{
    std::fill(out.begin(), out.end(), 0.0F);
    // More than the ring's 8192 frames would read the same slots twice, so such a request gets
    // silence.
    if (outputChannel < 0 || outputChannel >= OutputChannels || out.size() > HistoryFrames)
        return;
    const std::int64_t written = _mixHistoryWritten.load(std::memory_order_acquire);
    const auto count = static_cast<std::int64_t>(out.size());
    const std::int64_t start = written - count;
    for (std::int64_t i = std::max<std::int64_t>(0, -start); i < count; ++i) {
        const std::size_t slot = static_cast<std::size_t>((start + i) % HistoryFrames) * OutputChannels;
        out[static_cast<std::size_t>(i)] = _mixHistory[slot + outputChannel].load(std::memory_order_relaxed);
    }
}

// Folds the channel to mono, applies distance and blend as one gain, and adds it to the block from
// its direction in the listener's own axes.
void Mixer::Spatialise(Channel& channel, const ChannelParams& params, const glm::quat& toListener, int workChannels)
{
    const float blend = std::clamp(params.SpatialBlend, 0.0F, 1.0F);
    const glm::vec3 relative = toListener * (params.Position - _listenerPosition);
    const float distance = glm::length(relative);
    const float gain = blend > 0 ? Attenuation(distance, params) * blend : 0.0F;
    // A source that has just gone quiet still owes one block of its convolution's tail.
    if (gain == 0 && channel.SpatialGain == 0 && !channel.TailSounding)
        return;

    for (int i = 0; i < BlockFrames; ++i) {
        float sum = 0;
        for (int c = 0; c < workChannels; ++c)
            sum += _work[i * workChannels + c];
        // Ramping from the last block's gain smooths movement, blend changes and crossing the
        // maximum distance.
        _mono[i] = sum / static_cast<float>(workChannels) * Ramp(channel.SpatialGain, gain, i);
    }
    const glm::vec3 direction = distance < CentreDistance ? glm::vec3(0, 0, 1) : relative / distance;
    if (_hrtf)
        _convolver.Render(*_hrtf, channel.Hrtf, _hrtf->Nearest(direction), _mono.data(), _block.data());
    else
        Pan(direction);
    // When the gain falls to 0, this block still fades and sets the flag. The next block feeds
    // silence through the convolution and clears it, and the one after returns early.
    channel.TailSounding = gain > 0 || channel.SpatialGain > 0;
    channel.SpatialGain = gain;
}

// Until the head-related filters are loaded, or when they cannot be, direction is only left and right.
void Mixer::Pan(glm::vec3 direction)
{
    constexpr float quarterTurn = 1.5707964F;
    // Maps x from -1..1 to 0..90 degrees, so the squares of the two gains add up to 1 and loudness
    // stays even: far left gives 1 and 0, the centre about 0.707 each.
    const float angle = (std::clamp(direction.x, -1.0F, 1.0F) + 1.0F) * 0.5F * quarterTurn;
    const float left = std::cos(angle);
    const float right = std::sin(angle);
    for (int i = 0; i < BlockFrames; ++i) {
        _block[i * 2] += _mono[i] * left;
        _block[i * 2 + 1] += _mono[i] * right;
    }
}

} // namespace engine::audio
