/*
 * Plays a headset in memory: a call first looks in the script for a failure, then records what it
 * was given for the test to inspect. Play hands the device to the context's bridge slot and
 * returns a reference to it. CreateInstallSession adds a record to Sessions and returns a writer
 * bound to that record's index, so package bytes end up in the device itself. Commit brings no
 * verdict; the test sends one through DeliverInstallResult, which can take its action from the
 * committed target.
 */
#include "Device/ScriptedDevice.h"

#include "Core/PostQueue.h"

#include <memory>
#include <utility>

namespace engine {

/// Writes what it is given into the device's record of the session, failing where the script says.
class ScriptedDevice::RecordingSession final : public PackageInstallSession {
public:
    // The session keeps a reference to the device and must not be used after the device is
    // destroyed.
    RecordingSession(ScriptedDevice& device, std::size_t index)
        : _device(device)
        , _index(index)
    {
    }

    int Id() const override { return Record().Id; }

    void OpenWrite(const std::string& entryName, std::int64_t offset, std::int64_t length) override
    {
        // Failing before anything is recorded leaves Offset at -1, which Write takes to mean that
        // no stream is open.
        FailIf(FailingStep::Open, "the session's write stream could not be opened");
        Record().EntryName = entryName;
        Record().Offset = offset;
        Record().Length = length;
    }

    void Write(std::span<const std::uint8_t> block) override
    {
        FailIf(FailingStep::Write, "the session refused the package's bytes");
        // Catches a write before OpenWrite, when Offset is still -1, and one after CloseWrite.
        // Closed is never reset, so a session takes the bytes of one entry.
        if (Record().Offset < 0 || Record().Closed)
            throw DeviceError("the session's write stream is not open");
        Record().Bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
        // Keeps the chunking visible: 10 bytes written in blocks of 4 leave sizes 4, 4 and 2
        // beside one joined string.
        Record().BlockSizes.push_back(block.size());
    }

    void Fsync() override
    {
        FailIf(FailingStep::Fsync, "the session could not flush the package to storage");
        Record().Fsynced = true;
    }

    void CloseWrite() override { Record().Closed = true; }

    void Commit(const InstallResultTarget& target) override
    {
        FailIf(FailingStep::Commit, "the installer refused to commit the session");
        Record().Committed = true;
        // DeliverInstallResult later reads the action from here.
        Record().Target = target;
    }

    void Abandon() override { Record().Abandoned = true; }

private:
    // Looked up on each use, because a later CreateInstallSession may reallocate Sessions and
    // would leave a stored reference dangling. Records must not be removed or reordered while a
    // session object is in use.
    Session& Record() const { return _device.Sessions[_index]; }

    void FailIf(FailingStep step, const char* why) const
    {
        // The script is read at the time of the call, so a test can make a session fail half-way
        // by changing FailAt.
        if (_device.Scripted.FailAt == step)
            throw DeviceError(why);
    }

    ScriptedDevice& _device;
    std::size_t _index;
};

ScriptedDevice& ScriptedDevice::Play(Script script)
{
    auto device = std::make_unique<ScriptedDevice>(std::move(script));
    // Taken before the move empties the pointer; the device itself stays at the same address.
    ScriptedDevice& played = *device;
    DeviceBridge::Install(std::move(device));
    return played;
}

ScriptedDevice& ScriptedDevice::Play()
{
    return Play(Script{});
}

ScriptedDevice::ScriptedDevice(Script script)
    : Scripted(std::move(script))
{
}

std::optional<std::string> ScriptedDevice::SecureDeviceId()
{
    return Scripted.DeviceId;
}

int ScriptedDevice::InstalledVersionCode()
{
    if (!Scripted.VersionCode)
        throw DeviceError("the package manager did not answer");
    return *Scripted.VersionCode;
}

bool ScriptedDevice::CanRequestPackageInstalls()
{
    return Scripted.MayInstallPackages;
}

void ScriptedDevice::OpenInstallPermissionSettings()
{
    if (Scripted.SettingsFail)
        throw DeviceError("the settings screen could not be started");
    ++SettingsOpened;
}

std::unique_ptr<PackageInstallSession> ScriptedDevice::CreateInstallSession(std::int64_t packageBytes)
{
    // A refused creation adds no record and uses up no id.
    if (Scripted.FailAt == FailingStep::Create)
        throw DeviceError("the installer could not create a session");
    Session session;
    // The first session gets id 1001 at index 0, the next 1002 at index 1.
    session.Id = _nextSessionId++;
    session.DeclaredBytes = packageBytes;
    Sessions.push_back(std::move(session));
    return std::make_unique<RecordingSession>(*this, Sessions.size() - 1);
}

void ScriptedDevice::DeliverInstallResult(int sessionId, PackageInstallStatus status, std::string message,
                                          std::string action)
{
    // An unknown id, or a session not yet committed, finds no action to copy, and the verdict goes
    // out with an empty one.
    if (action.empty()) {
        for (const Session& session : Sessions)
            if (session.Id == sessionId)
                action = session.Target.Action;
    }
    PackageInstallResult result{std::move(action), sessionId, static_cast<int>(status), std::move(message)};
    // The broadcast arrives on a thread of the platform's; the real bridge hands it over the same way.
    MainThread::Post([this, alive = std::weak_ptr<int>(_alive), result = std::move(result)] {
        // This test must precede any use of the captured `this`, which dangles once the device is
        // destroyed. The device holds the only owning pointer to _alive, so the weak one expires
        // with it.
        if (!alive.expired())
            OnPackageInstallResult.Raise(result);
    });
}

void ScriptedDevice::OpenWebUrl(const std::string& url)
{
    if (Scripted.BrowserFails)
        throw DeviceError("no activity could show the URL");
    // OpenUrl has already turned away anything but web URLs, so the list holds only URLs that
    // passed and did not fail by script.
    OpenedUrls.push_back(url);
}

} // namespace engine
