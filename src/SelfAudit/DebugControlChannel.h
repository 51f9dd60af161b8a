#pragma once

#include "Core/Task.h"
#include "Scene/Component.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace engine::vrm {
enum class ExpressionPreset : std::uint8_t;
} // namespace engine::vrm

namespace quamel {

/// Lets a tool that can reach the instance directory drive a running instance without the headset. The tool
/// drops one command into "quamel-debug-cmd.txt"; every 0.5 s of real time the channel reads it, deletes it and
/// runs it on the main thread; each outcome is appended to "quamel-debug-result.txt" as "{frame}: {text}" and
/// logged with "[DbgCtl] ". A blank command file is left alone. A command is a verb, matched without regard to
/// case, and arguments separated by blanks; arguments keep their case.
///
/// The boot object makes it at every start; it lives through every scene change and cannot be switched off.
/// The verbs live in Verbs/, one source file a group, and are listed in one table.
class DebugControlChannel : public engine::Component {
public:
    static constexpr const char* CmdFile = "quamel-debug-cmd.txt";
    static constexpr const char* ResultFile = "quamel-debug-result.txt";

    /// Real seconds between two looks at the command file; read when polling starts.
    float PollSeconds = 0.5F;

    /// One command, split at blanks: `Parts[0]` is the verb, lower-cased; `Text` is the whole trimmed command.
    struct Command {
        std::vector<std::string> Parts;
        std::string Text;
        const std::string& Verb() const { return Parts.front(); }
        /// The argument as typed, or "" when there is none.
        std::string Arg(std::size_t index) const { return index < Parts.size() ? Parts[index] : std::string(); }
    };
    using VerbHandler = void (*)(DebugControlChannel&, const Command&);

    /// Splits at U+0020 only, dropping empty pieces, and lower-cases the verb; none for a command of blanks.
    static std::optional<Command> Parse(std::string_view text);
    /// Parses the command and runs its verb; every outcome is reported through `Result`.
    void Execute(const std::string& cmd);
    /// Appends "{frame}: {text}\n" to the result file and logs it. A failing append leaves only the log line.
    void Result(const std::string& text);

    /// The number rule that every verb shares: element `index` as a float (invariant: a full stop, an optional
    /// sign and exponent, blanks around it allowed, no thousands separators); 0 when missing, unreadable or not
    /// finite.
    static float ParseF(const std::vector<std::string>& parts, std::size_t index);
    /// The number rule truncated toward zero, for indexes; `whenMissing` when there is no such element.
    static int ParseIndex(const std::vector<std::string>& parts, std::size_t index, int whenMissing);

    const std::filesystem::path& CmdPath() const { return _cmdPath; }
    const std::filesystem::path& ResultPath() const { return _resultPath; }

    // Verbs, in Verbs/: scenes.
    void DoHome();
    void DoJoin(const std::string& code);
    void DoScreenshot(const std::string& name);
    // Verbs, in Verbs/: the rig and the seats. The rig is the root that locomotion moves, else the head's parent.
    static engine::Transform* Rig();
    /// `verb` names the result: "yaw" sets the yaw, "rotate" adds to it; pitch and roll become 0.
    void DoRotate(const std::string& verb, float degrees, bool absolute);
    void DoTeleport(float x, float y, float z);
    void DoRecenter();
    /// The cone selection from an explicit ray, the right controller ("ctrl") or the head, with every seat's angle.
    void DoSeatAim(const std::vector<std::string>& parts);
    static engine::Object* FindControllerPointerPose();
    // Verbs, in Verbs/: lighting. A mood goes to the host when the local user hosts the room, else it lights this
    // headset alone; the brightness only ever goes to the host; the ambient multiplier is this headset's.
    void DoMood(const std::string& mood);
    void DoBrightness(float ev);
    void DoAmbient(float multiplier);
    // Verbs, in Verbs/: the loaded world's materials and the mirrors' clip planes, on this headset only.
    void DoFloor(float level);
    void DoPbr(float metallic, float smoothness);
    void DoClip(float offset);
    // Verbs, in Verbs/: read-only snapshots of the loaded world's materials and of what the headset draws.
    void DoMatDump(const std::string& filter);

    // Verbs, in Verbs/: remote peers and their voices.
    void DoMutePeer(const std::vector<std::string>& parts);
    void DoFakePeer(const std::vector<std::string>& parts);
    void DoPeerName();
    void DoVoiceProbe();
    void DoVoiceHeal();
    void DoFakeSpeak(const std::vector<std::string>& parts);
    void DoDumpState();
    void DumpAvatars();
    // Verbs, in Verbs/: the face of the first VRM avatar in the scene, its emotes and its lip sync. Holding a mouth
    // shape switches that avatar's lip sync off until it is loaded again; each lip clip adds a looping voice that
    // stays until the scene changes. An emote goes to the room through the emote synchroniser where there is one.
    void DoViseme(const std::vector<std::string>& parts);
    void DoBlendshapes();
    void DoLipClip();
    void DoEmote(const std::vector<std::string>& parts);
    /// The mouth shape of a vowel: "a" or "aa", "i" or "ih", "u" or "ou", "e" or "ee", "o" or "oh", in any case;
    /// anything else is aa.
    static engine::vrm::ExpressionPreset MapViseme(std::string_view vowel);
    // Verbs, in Verbs/: display name and friends; both finish when the backend answers.
    engine::Task<> DoSetName(std::string fullCmd);
    engine::Task<> DoSocial(std::vector<std::string> parts);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    /// Lower-cased verb to handler; later verbs are rows here.
    static const std::map<std::string, VerbHandler, std::less<>>& Verbs();

    engine::Task<> Poll();
    /// The trimmed command, taken off disk; none for a missing, unreadable or blank file.
    std::optional<std::string> TakeCommand();

    // Kept as paths, so that a look at the command file allocates nothing.
    std::filesystem::path _cmdPath;
    std::filesystem::path _resultPath;
};

} // namespace quamel
