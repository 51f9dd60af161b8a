#include "Audio/AudioSystem.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioSource.h"
#include "Audio/AudioStreamReader.h"
#include "Audio/HrtfSet.h"
#include "Audio/MicrophoneCaptures.h"
#include "Audio/Mixer.h"
#include "Audio/OutputDevice.h"
#include "Audio/SdlAudio.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace engine::audio {

namespace {

const std::filesystem::path HrtfFile = "/usr/share/libmysofa/default.sofa";
constexpr std::size_t CommandReserve = 256;
constexpr std::size_t RetiredReserve = 1024;

// The filters are read-only once made, so every engine in the process shares one load of a file.
std::shared_ptr<const HrtfSet> LoadShared(const std::filesystem::path& path)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const HrtfSet>> loaded;
    const std::lock_guard lock(mutex);
    auto& slot = loaded[path];
    if (!slot)
        slot = HrtfSet::Load(path, SampleRate);
    return slot;
}

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

AudioSystem::AudioSystem()
{
    _pending.reserve(CommandReserve);
    _retired.reserve(RetiredReserve);
}

AudioSystem::~AudioSystem()
{
    _microphones.reset();
    _device.reset();
    if (_hrtfLoader.joinable())
        _hrtfLoader.join();
    _sdl.reset();
    // Nothing mixes any more, so whatever the mixer held can go.
    _retired.clear();
    _channels = {};
    _mixer.reset();
}

AudioSystem& AudioSystem::Current()
{
    return Context::Current().Slot<AudioSystem>();
}

void AudioSystem::Start()
{
    if (!_mixer)
        StartMixer(false);
}

void AudioSystem::StartOffline()
{
    if (_mixer)
        throw std::logic_error("the mixer has already started");
    StartMixer(true);
    _hrtfLoader.join();
    TakeHrtf();
    FlushCommands();
}

void AudioSystem::StartMixer(bool offline)
{
    _mixer = std::make_unique<Mixer>();
    if (!offline) {
        if (!_sdl)
            _sdl = std::make_unique<SdlAudio>();
        _device = std::make_unique<OutputDevice>(*_mixer, *_sdl);
    }
    _hrtfLoad = std::make_shared<HrtfLoad>();
    _hrtfLoader = std::thread([load = _hrtfLoad] {
        try {
            load->Set = LoadShared(HrtfFile);
        } catch (const std::exception& error) {
            load->Error = error.what();
        }
        load->Done.store(true, std::memory_order_release);
    });
    if (Engine* engine = Engine::TryCurrent())
        engine->Stage(FrameStage::Runtime).Subscribe(this, [this] { Publish(); });
}

void AudioSystem::RenderOffline(std::span<float> stereo)
{
    if (!_mixer || _device)
        throw std::logic_error("the mixer renders offline only after AudioOutput::StartOffline");
    _mixer->Render(stereo.data(), static_cast<int>(stereo.size() / OutputChannels));
}

std::string AudioSystem::Driver() const
{
    return _device ? _device->Driver() : std::string();
}

std::int64_t AudioSystem::FramesRendered() const
{
    return _mixer ? _mixer->FramesRendered() : 0;
}

MicrophoneCaptures& AudioSystem::Microphones()
{
    if (!_sdl)
        _sdl = std::make_unique<SdlAudio>();
    if (!_microphones)
        _microphones = std::make_unique<MicrophoneCaptures>(*_sdl);
    return *_microphones;
}

void AudioSystem::Attach(AudioSource& source)
{
    if (source._channel >= 0)
        return;
    Start();
    for (int i = 0; i < MaxChannels; ++i) {
        if (_channels[i].Source)
            continue;
        _channels[i].Source = &source;
        source._channel = i;
        return;
    }
    Log::Warning("[Audio] all {} mixer channels are taken; {} stays silent", MaxChannels, source.Object().Path());
}

void AudioSystem::Detach(AudioSource& source)
{
    const int channel = source._channel;
    if (channel < 0)
        return;
    Queue({.Type = MixCommand::Kind::Stop, .Channel = channel});
    Queue({.Type = MixCommand::Kind::Filters, .Channel = channel});
    Queue({.Type = MixCommand::Kind::Tap, .Channel = channel});
    ChannelRecord& record = _channels[channel];
    for (PlayerRecord& player : record.Players)
        ReleasePlayer(player);
    for (auto& filter : record.Filters)
        Retire(std::move(filter));
    record.Filters.clear();
    Retire(std::move(record.Tap));
    record.Source = nullptr;
    source._channel = -1;
}

void AudioSystem::AddListener(AudioListener& listener)
{
    if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end())
        _listeners.push_back(&listener);
}

void AudioSystem::RemoveListener(AudioListener& listener)
{
    std::erase(_listeners, &listener);
}

void AudioSystem::Play(AudioSource& source)
{
    ChannelRecord& record = _channels[source._channel];
    ReleasePlayer(record.Players[0]);
    PlayerRecord player;
    player.Clip = source.Clip;
    if (source.Clip->IsStream())
        player.Reader = source.Clip->OpenReader();
    player.PlayId = _nextPlayId++;
    Queue({.Type = MixCommand::Kind::Resume, .Channel = source._channel});
    Queue({.Type = MixCommand::Kind::Play,
           .Channel = source._channel,
           .Player = 0,
           .PlayId = player.PlayId,
           .Clip = player.Clip.get(),
           .Reader = player.Reader.get()});
    record.Players[0] = std::move(player);
    source._playId = record.Players[0].PlayId;
}

void AudioSystem::PlayOneShot(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale)
{
    CollectEndedOneShots();
    ChannelRecord& record = _channels[source._channel];
    // Free slots have no play id; with none free, the oldest one-shot makes way.
    int slot = 1;
    for (int i = 1; i < PlayersPerChannel; ++i)
        if (record.Players[i].PlayId < record.Players[slot].PlayId)
            slot = i;
    ReleasePlayer(record.Players[slot]);
    PlayerRecord player;
    player.Clip = std::move(clip);
    if (player.Clip->IsStream())
        player.Reader = player.Clip->OpenReader();
    player.PlayId = _nextPlayId++;
    Queue({.Type = MixCommand::Kind::Play,
           .Channel = source._channel,
           .Player = slot,
           .PlayId = player.PlayId,
           .Clip = player.Clip.get(),
           .Reader = player.Reader.get(),
           .VolumeScale = std::clamp(Finite(volumeScale, 0), 0.0F, 16.0F)});
    record.Players[slot] = std::move(player);
}

void AudioSystem::Stop(AudioSource& source)
{
    Queue({.Type = MixCommand::Kind::Stop, .Channel = source._channel});
    for (PlayerRecord& player : _channels[source._channel].Players)
        ReleasePlayer(player);
}

void AudioSystem::SetPaused(AudioSource& source, bool paused)
{
    Queue({.Type = paused ? MixCommand::Kind::Pause : MixCommand::Kind::Resume, .Channel = source._channel});
}

void AudioSystem::SendFilters(AudioSource& source)
{
    ChannelRecord& record = _channels[source._channel];
    MixCommand command{.Type = MixCommand::Kind::Filters, .Channel = source._channel};
    for (const auto& filter : source._filters)
        command.FilterList[command.FilterCount++] = filter.get();
    Queue(command);
    for (auto& filter : record.Filters)
        Retire(std::move(filter));
    record.Filters.assign(source._filters.begin(), source._filters.end());
}

void AudioSystem::SendTap(AudioSource& source)
{
    ChannelRecord& record = _channels[source._channel];
    Queue({.Type = MixCommand::Kind::Tap, .Channel = source._channel, .Tap = source._tap.get()});
    Retire(std::move(record.Tap));
    record.Tap = source._tap;
}

bool AudioSystem::MainEnded(const AudioSource& source) const
{
    return _mixer && source._channel >= 0 && _mixer->EndedPlay(source._channel, 0) == source._playId;
}

void AudioSystem::ReadOutput(const AudioSource& source, std::span<float> out, int channel) const
{
    if (!_mixer || source._channel < 0) {
        std::fill(out.begin(), out.end(), 0.0F);
        return;
    }
    _mixer->ReadHistory(source._channel, out, channel);
}

void AudioSystem::Publish()
{
    if (!_mixer)
        return;
    TakeHrtf();
    Reclaim();
    CollectEndedOneShots();
    FlushCommands();
    FillSnapshot();
    _mixer->PublishSnapshot();
}

void AudioSystem::Queue(MixCommand command)
{
    command.Sequence = _nextCommand++;
    _pending.push_back(command);
}

// The command that let go of the object has been queued already; once the mixer has finished a block after it,
// the object is no longer touched.
void AudioSystem::Retire(std::shared_ptr<const void> object)
{
    if (object)
        _retired.push_back({_nextCommand - 1, std::move(object)});
}

void AudioSystem::ReleasePlayer(PlayerRecord& player)
{
    Retire(std::move(player.Clip));
    Retire(std::move(player.Reader));
    player = PlayerRecord{};
}

void AudioSystem::Reclaim()
{
    const std::uint64_t completed = _mixer->CompletedCommand();
    std::erase_if(_retired, [completed](const Retired& retired) { return retired.AfterCommand <= completed; });
}

void AudioSystem::CollectEndedOneShots()
{
    if (!_mixer)
        return;
    for (int c = 0; c < MaxChannels; ++c) {
        ChannelRecord& record = _channels[c];
        if (!record.Source)
            continue;
        for (int p = 1; p < PlayersPerChannel; ++p)
            if (record.Players[p].PlayId != 0 && _mixer->EndedPlay(c, p) == record.Players[p].PlayId)
                ReleasePlayer(record.Players[p]);
    }
}

void AudioSystem::FlushCommands()
{
    std::size_t pushed = 0;
    while (pushed < _pending.size() && _mixer->Push(_pending[pushed]))
        _lastQueued = _pending[pushed++].Sequence;
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(pushed));
    if (!_pending.empty() && !_warnedFull) {
        Log::Warning("[Audio] the mixer is not taking commands; {} wait", _pending.size());
        _warnedFull = true;
    }
}

void AudioSystem::FillSnapshot()
{
    MixSnapshot& snapshot = _mixer->Snapshot();
    snapshot.LastCommand = _lastQueued;
    snapshot.MasterVolume = std::clamp(Finite(MasterVolume, 1), 0.0F, 1.0F);
    snapshot.Paused = Paused;
    snapshot.ListenerPosition = glm::vec3(0);
    snapshot.ListenerRotation = glm::quat(1, 0, 0, 0);
    for (const AudioListener* listener : _listeners) {
        if (!listener->IsActiveAndEnabled())
            continue;
        snapshot.ListenerPosition = listener->Transform().Position();
        snapshot.ListenerRotation = listener->Transform().Rotation();
        break;
    }
    for (int c = 0; c < MaxChannels; ++c) {
        ChannelParams& params = snapshot.Channels[c];
        const AudioSource* source = _channels[c].Source;
        params.Assigned = source != nullptr;
        if (!source)
            continue;
        const bool audible = source->IsActiveAndEnabled() && !source->Mute;
        params.Volume = audible ? std::clamp(Finite(source->Volume, 0), 0.0F, 1.0F) : 0.0F;
        params.Loop = source->Loop;
        params.Pitch = std::clamp(Finite(source->Pitch, 1), MinPitch, MaxPitch);
        params.SpatialBlend = std::clamp(Finite(source->SpatialBlend, 0), 0.0F, 1.0F);
        params.MinDistance = std::max(Finite(source->MinDistance, 1), 0.0F);
        params.MaxDistance = std::max(Finite(source->MaxDistance, 500), 0.0F);
        params.Rolloff = source->Rolloff;
        params.Position = source->Transform().Position();
    }
}

void AudioSystem::TakeHrtf()
{
    if (!_hrtfLoad || !_hrtfLoad->Done.load(std::memory_order_acquire))
        return;
    if (_hrtfLoader.joinable())
        _hrtfLoader.join();
    if (_hrtfLoad->Set) {
        _hrtf = _hrtfLoad->Set;
        Queue({.Type = MixCommand::Kind::Hrtf, .Hrtf = _hrtf.get()});
        Log::Info("[Audio] head-related filters loaded: {} directions", _hrtf->Count());
    } else {
        Log::Warning("[Audio] no head-related filters ({}); spatial sources are panned instead", _hrtfLoad->Error);
    }
    _hrtfLoad.reset();
}

} // namespace engine::audio
