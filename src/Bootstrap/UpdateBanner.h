#pragma once

#include "Bootstrap/UpdateChecker.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Scene/Component.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::ui {
class Button;
class Canvas;
class Label;
} // namespace engine::ui

namespace quamel {

/// The small panel that tells the user about a self-update. It stays hidden until the updater finds a newer
/// version, then says what is happening (preparing, downloading, ready, waiting for the install permission),
/// marks a forced update in red, adds the release notes, and offers Install. Once shown it never hides again.
///
/// It sits on a panel object with a canvas (its own or a child's), a direct child "Label" with a rich-text label
/// and a direct child "InstallBtn" with a button; each may be missing, and what is missing is skipped. It waits up
/// to `UpdaterWaitSeconds` of real time for an updater to appear and catches up with what that one already found.
///
/// The version name and the release notes come from the backend's manifest: they may style their words, but
/// their size tags are taken out and they are cut short, so that they cannot blow the panel's layout apart.
/// When the updater gives up on preparing the package, Install stays offered and leads to the browser.
class UpdateBanner : public engine::Component {
public:
    static constexpr double UpdaterWaitSeconds = 5;
    static constexpr std::string_view ConfirmText = "Confirm in the system dialog…";
    static constexpr std::string_view PermissionText =
        "Grant 'Install unknown apps' for QUAMEL in Settings, then tap Install again.";
    /// Longest release notes shown, in UTF-16 units; longer ones end in "…".
    static constexpr std::size_t MaxNotesUnits = 600;
    static constexpr std::size_t MaxVersionNameUnits = 40;

    /// The status lines, before `Compose`.
    static std::string PreparingText(std::string_view versionName);
    static std::string DownloadingText(std::string_view versionName, std::int64_t downloaded, std::int64_t total);
    /// "Update ready — tap Install" without a manifest.
    static std::string ReadyText(const UpdateChecker::VersionInfo* manifest);
    static std::string FailedText(std::string_view versionName);
    /// The status as shown: under a red line when the live updater says the update is forced, and above its
    /// manifest's release notes.
    static std::string Compose(std::string_view status);
    /// A version name or release notes of the manifest as the label may show them.
    static std::string ManifestMarkup(std::string_view text, std::size_t maxUnits);

    engine::ui::Label* Label() const { return _label.Get(); }
    engine::ui::Button* InstallButton() const { return _installBtn.Get(); }
    /// The panel is shown.
    bool Visible() const;

protected:
    void OnStart() override;

private:
    void FindParts();
    engine::Task<> WaitForUpdater();
    void Follow(UpdateChecker& updater);
    void OnAvailable(const UpdateChecker::VersionInfo& manifest);
    void OnProgress(std::int64_t downloaded, std::int64_t total);
    void OnReady(const UpdateChecker::VersionInfo* manifest);
    void OnFailed(const UpdateChecker::VersionInfo& manifest);
    void OnPermissionNeeded();
    void OnInstallClicked();
    void Present(const std::string& composedText, bool installable);
    void SetLabel(const std::string& text);

    engine::Ref<engine::ui::Canvas> _canvas;
    engine::Ref<engine::ui::Label> _label;
    engine::Ref<engine::ui::Button> _installBtn;
    engine::Ref<UpdateChecker> _updater;
    bool _permissionAskedDuringInstall = false;
};

} // namespace quamel
