#include "Bootstrap/UpdateBanner.h"

#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/Label.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Text/RichText.h"

#include <fmt/format.h>

#include <array>

namespace quamel {

namespace {

constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
constexpr std::string_view UnknownVersion = "?";
/// What the manifest's texts may do with the markup: style their words, but neither resize them nor hide the
/// banner's own lines.
constexpr std::array<std::string_view, 5> ManifestTags{"b", "i", "color", "alpha", "br"};

std::string VersionOf(const UpdateChecker::VersionInfo& manifest)
{
    return UpdateBanner::ManifestMarkup(manifest.version_name, UpdateBanner::MaxVersionNameUnits);
}

/// The live updater's version name for the progress lines, "?" when there is none to tell.
std::string LatestVersionName()
{
    const UpdateChecker* updater = UpdateChecker::Instance();
    if (!updater || !updater->LatestVersion() || updater->LatestVersion()->version_name.empty())
        return std::string(UnknownVersion);
    return VersionOf(*updater->LatestVersion());
}

} // namespace

std::string UpdateBanner::ManifestMarkup(std::string_view text, std::size_t maxUnits)
{
    std::string shown = engine::TruncateUtf16(text, maxUnits);
    if (shown.size() < text.size())
        shown += "…";
    return engine::RestrictRichText(shown, ManifestTags);
}

std::string UpdateBanner::PreparingText(std::string_view versionName)
{
    return fmt::format("Update v{} found — preparing…", versionName);
}

std::string UpdateBanner::DownloadingText(std::string_view versionName, std::int64_t downloaded, std::int64_t total)
{
    const double downloadedMb = static_cast<double>(downloaded) / BytesPerMegabyte;
    if (total < 1)
        return fmt::format("Update v{} — downloading {:.1f} MB…", versionName, downloadedMb);
    return fmt::format("Update v{} — downloading {}%  ({:.1f}/{:.1f} MB)", versionName, downloaded * 100 / total,
                       downloadedMb, static_cast<double>(total) / BytesPerMegabyte);
}

std::string UpdateBanner::ReadyText(const UpdateChecker::VersionInfo* manifest)
{
    if (!manifest)
        return "Update ready — tap Install";
    return fmt::format("Update v{} ready — tap Install", VersionOf(*manifest));
}

std::string UpdateBanner::FailedText(std::string_view versionName)
{
    return fmt::format("Update v{} couldn't be prepared — tap Install to get it from the browser", versionName);
}

std::string UpdateBanner::Compose(std::string_view status)
{
    const UpdateChecker* updater = UpdateChecker::Instance();
    std::string text(status);
    if (updater && updater->ForceUpdateRequired())
        text = fmt::format("<color=#FF8A8A><b>Update required to join rooms</b></color>\n<size=80%>{}</size>", text);
    if (updater && updater->LatestVersion()) {
        const std::string notes = engine::Trim(updater->LatestVersion()->release_notes);
        if (!notes.empty())
            text += fmt::format("\n<size=60%><color=#9AA0AA>{}</color></size>", ManifestMarkup(notes, MaxNotesUnits));
    }
    return text;
}

bool UpdateBanner::Visible() const
{
    const engine::ui::Canvas* canvas = _canvas.Get();
    return canvas && canvas->Enabled();
}

void UpdateBanner::OnStart()
{
    FindParts();
    if (engine::ui::Canvas* canvas = _canvas.Get())
        canvas->SetEnabled(false);
    if (engine::ui::Button* button = _installBtn.Get())
        button->Interactable = false;
    StartRoutine(WaitForUpdater());
}

void UpdateBanner::FindParts()
{
    engine::Object& panel = Object();
    _canvas = panel.GetComponent<engine::ui::Canvas>();
    if (!_canvas)
        _canvas = panel.GetComponentInChildren<engine::ui::Canvas>(true);
    if (const engine::Transform* label = panel.Transform.Find("Label"))
        _label = label->Owner().GetComponent<engine::ui::Label>();
    if (const engine::Transform* install = panel.Transform.Find("InstallBtn")) {
        _installBtn = install->Owner().GetComponent<engine::ui::Button>();
        if (engine::ui::Button* button = _installBtn.Get()) {
            button->OnClick.Clear();
            button->OnClick.Subscribe(this, [this] { OnInstallClicked(); });
        }
    }
}

engine::Task<> UpdateBanner::WaitForUpdater()
{
    const double deadline = engine::Time::Realtime() + UpdaterWaitSeconds;
    while (!UpdateChecker::Instance()) {
        if (engine::Time::Realtime() >= deadline)
            co_return;
        co_await engine::Wait::NextFrame();
    }
    Follow(*UpdateChecker::Instance());
}

void UpdateBanner::Follow(UpdateChecker& updater)
{
    _updater = &updater;
    updater.OnUpdateAvailable.Subscribe(this, [this](const UpdateChecker::VersionInfo& m) { OnAvailable(m); });
    updater.OnUpdateProgress.Subscribe(this,
                                       [this](std::int64_t done, std::int64_t total) { OnProgress(done, total); });
    updater.OnUpdateReady.Subscribe(this, [this](const UpdateChecker::VersionInfo& m) { OnReady(&m); });
    updater.OnUpdateFailed.Subscribe(this, [this](const UpdateChecker::VersionInfo& m) { OnFailed(m); });
    updater.OnInstallPermissionNeeded.Subscribe(this, [this] { OnPermissionNeeded(); });

    const auto& latest = updater.LatestVersion();
    if (!updater.DownloadedApkPath().empty())
        OnReady(latest ? &*latest : nullptr);
    else if (updater.UpdateAvailable() && latest && updater.PreparationFailed())
        OnFailed(*latest);
    else if (updater.UpdateAvailable() && latest)
        OnAvailable(*latest);
}

void UpdateBanner::OnAvailable(const UpdateChecker::VersionInfo& manifest)
{
    Present(Compose(PreparingText(VersionOf(manifest))), false);
    engine::Log::Info("[UpdateBanner] visible (preparing)");
}

void UpdateBanner::OnProgress(std::int64_t downloaded, std::int64_t total)
{
    if (!_label)
        return;
    SetLabel(Compose(DownloadingText(LatestVersionName(), downloaded, total)));
}

void UpdateBanner::OnReady(const UpdateChecker::VersionInfo* manifest)
{
    Present(Compose(ReadyText(manifest)), true);
    engine::Log::Info("[UpdateBanner] visible (ready)");
}

void UpdateBanner::OnFailed(const UpdateChecker::VersionInfo& manifest)
{
    // The updater has given up on a package of its own; Install is then the way to the browser download.
    Present(Compose(FailedText(VersionOf(manifest))), true);
    engine::Log::Info("[UpdateBanner] visible (browser download)");
}

void UpdateBanner::OnPermissionNeeded()
{
    _permissionAskedDuringInstall = true;
    Present(Compose(PermissionText), true);
}

void UpdateBanner::OnInstallClicked()
{
    engine::Log::Info("[UpdateBanner] install clicked");
    UpdateChecker* updater = UpdateChecker::Instance();
    if (!updater)
        return;
    _permissionAskedDuringInstall = false;
    if (!updater->InstallDownloadedUpdate())
        return;
    // Asked for the permission during the call: its text stays, as the user has to act on it first.
    if (!_permissionAskedDuringInstall)
        SetLabel(std::string(ConfirmText));
}

void UpdateBanner::Present(const std::string& composedText, bool installable)
{
    SetLabel(composedText);
    if (engine::ui::Button* button = _installBtn.Get())
        button->Interactable = installable;
    if (engine::ui::Canvas* canvas = _canvas.Get())
        canvas->SetEnabled(true);
}

void UpdateBanner::SetLabel(const std::string& text)
{
    if (engine::ui::Label* label = _label.Get())
        label->Text = text;
}

} // namespace quamel
