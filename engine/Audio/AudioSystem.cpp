/*
 * Starts and tears down the parts that make the sound, and loads the head-related filters.
 * StartMixer makes the mixer, a device unless offline, and a worker thread for the load, then
 * subscribes Publish to the frame loop if an engine runs. The worker hands its result over in an
 * HrtfLoad, which TakeHrtf picks up and queues for the mixer. StartOffline waits for that load
 * itself, and RenderOffline then drives the mixing.
 */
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

// The set that Debian ships with libmysofa: a dummy head measured in 710 directions.
constexpr const char* HrtfFile = "/usr/share/libmysofa/default.sofa";
constexpr std::size_t CommandReserve = 256;
constexpr std::size_t RetiredReserve = 1024;

// The filters are read-only once made, so every engine in the process shares one load of a file.
std::shared_ptr<const HrtfSet> LoadShared(const std::filesystem::path& path)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const HrtfSet>> loaded;
    // Held during the load, so a second engine waits for the file instead of loading it again. A
    // load that throws leaves the slot empty, and the next call tries anew.
    const std::lock_guard lock(mutex);
    auto& slot = loaded[path];
    if (!slot)
        slot = HrtfSet::Load(path, SampleRate);
    return slot;
}

} // namespace

AudioSystem::AudioSystem()
{
    _pending.reserve(CommandReserve);
    _retired.reserve(RetiredReserve);
}

// The order matters: the captures and the device are built on `_sdl`, and the device also on
// `_mixer`, so both go first. The worker is joined because destroying a joinable std::thread ends
// the program.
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
    // Once joined, the load is done, so TakeHrtf is sure to take it and the flush offers it to the
    // mixer before the first RenderOffline.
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
    // The worker holds its own share of the load and does not touch the AudioSystem. An exception
    // leaving the thread would end the program, so its text is passed on instead.
    _hrtfLoader = std::thread([load = _hrtfLoad] {
        try {
            load->Set = LoadShared(HrtfFile);
        } catch (const std::exception& error) {
            load->Error = error.what();
        }
        // Pairs with the acquire in TakeHrtf: whoever sees Done also sees Set and Error.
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

void AudioSystem::TakeHrtf()
{
    if (!_hrtfLoad || !_hrtfLoad->Done.load(std::memory_order_acquire))
        return;
    if (_hrtfLoader.joinable())
        _hrtfLoader.join();
    if (_hrtfLoad->Set) {
        _hrtf = _hrtfLoad->Set;
        // The command carries a bare pointer; `_hrtf` keeps the set alive until after the mixer is
        // destroyed.
        Queue({.Type = MixCommand::Kind::Hrtf, .Hrtf = _hrtf.get()});
        Log::Info("[Audio] head-related filters loaded: {} directions", _hrtf->Count());
    } else {
        Log::Warning("[Audio] no head-related filters ({}); spatial sources are panned instead", _hrtfLoad->Error);
    }
    _hrtfLoad.reset();
}

} // namespace engine::audio
