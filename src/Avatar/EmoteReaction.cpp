/*
 * Puts up, animates and takes down one reusable text label on an avatar. Show fills and activates
 * the label and stamps the start time; OnLateUpdate then works out scale, height and alpha afresh
 * from the seconds since that stamp, so nothing accumulates between frames, and calls Hide once
 * Duration is reached. Hide only deactivates the label object, which the next Show finds again
 * through _label.
 */
#include "Avatar/EmoteReaction.h"

#include "Core/Text.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Text/TextMesh.h"

#include <glm/glm.hpp>

#include <algorithm>

namespace quamel {

namespace {

constexpr float FontSize = 3;
constexpr float OutlineWidth = 0.22F;
constexpr glm::vec4 OutlineColor{0, 0, 0, 220.0F / 255.0F};
constexpr glm::vec2 BoxSize{4.5F, 1.1F};
constexpr float PopSeconds = 0.18F;
constexpr float PoppedFrom = 0.45F;
constexpr float RisePerSecond = 0.1F;
constexpr float HighestRise = 0.16F;
constexpr float FadeSeconds = 0.8F;
// Closer than this to the camera the label keeps its turn rather than spin.
constexpr float NearestFacing = 1e-4F;

} // namespace

EmoteReaction* EmoteReaction::For(engine::Object* avatar)
{
    if (!avatar)
        return nullptr;
    if (auto* reaction = avatar->GetComponent<EmoteReaction>())
        return reaction;
    return &avatar->AddComponent<EmoteReaction>();
}

std::string EmoteReaction::Pretty(std::string_view key)
{
    if (key.empty())
        return std::string();
    // A run of underscores yields empty words, which add only their separating blank: "big__wave"
    // becomes "big", "" and "wave", and reads "Big  Wave" with two blanks.
    const std::vector<std::string> words = engine::Split(engine::ReplaceAll(key, "_", " "), ' ');
    std::string pretty;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            pretty += ' ';
        if (words[i].empty())
            continue;
        // The first character may be more than one byte; the upper-casing takes it whole.
        std::size_t length = 1;
        // UTF-8 continuation bytes have the bit form 10xxxxxx, which the mask reduces to 0x80. For
        // a word that starts with the bytes C3 A9, length becomes 2 and both bytes are upper-cased
        // together.
        while (length < words[i].size() && (static_cast<unsigned char>(words[i][length]) & 0xC0) == 0x80)
            ++length;
        pretty += engine::ToUpperInvariant(std::string_view(words[i]).substr(0, length));
        pretty += std::string_view(words[i]).substr(length);
    }
    return pretty;
}

engine::TextMesh& EmoteReaction::EnsureLabel()
{
    if (_label)
        return *_label;
    engine::Object& label = Object().World().Create(LabelName);
    label.Transform.SetParent(&Transform(), false);
    label.SetLayer(Object().Layer());
    label.Transform.SetLocalPosition({0, Height, 0});
    auto& text = label.AddComponent<engine::TextMesh>();
    text.FontSize = FontSize;
    text.Style.Bold = true;
    text.Alignment = engine::HorizontalAlignment::Center;
    text.Vertical = engine::VerticalAlignment::Middle;
    text.Color = Tint;
    text.OutlineWidth = OutlineWidth;
    text.OutlineColor = OutlineColor;
    text.BoxSize = BoxSize;
    text.RichText = false; // an emote's name comes from a stranger's avatar file
    // Starts inactive so that no empty label appears; Show activates it after setting the text.
    label.SetActive(false);
    _label = &text;
    return text;
}

void EmoteReaction::Show(std::string_view emoteName)
{
    if (emoteName.empty()) {
        Hide();
        return;
    }
    engine::TextMesh& text = EnsureLabel();
    text.Text = Pretty(emoteName);
    text.Object().SetActive(true);
    _active = true;
    // A Show during a running label restarts the clock, so the new name pops in again and gets its
    // full Duration.
    _shownAt = engine::Time::Unscaled();
}

void EmoteReaction::Hide()
{
    _active = false;
    if (_label)
        _label->Object().SetActive(false);
}

void EmoteReaction::FaceCamera(engine::Object& label)
{
    // The main camera is looked up only while none is held, not every frame.
    if (!_cam)
        _cam = engine::Camera::Main();
    if (!_cam)
        return;
    const glm::vec3 away = label.Transform.Position() - _cam->Transform().Position();
    // The squared distance is compared, so 1e-4 means 0.01 units; a direction from a vector near
    // zero length would be meaningless.
    if (glm::dot(away, away) > NearestFacing)
        label.Transform.SetRotation(engine::Rotation::LookRotation(away));
}

void EmoteReaction::OnLateUpdate()
{
    if (!_active || !_label)
        return;
    const float t = static_cast<float>(engine::Time::Unscaled() - _shownAt);
    if (t >= Duration) {
        Hide();
        return;
    }
    engine::Object& label = _label->Object();
    FaceCamera(label);
    // Grows linearly from 0.45 to 1 over the first 0.18 s: at t = 0.09 the scale is 0.45 + 0.55 *
    // 0.5 = 0.725.
    const float scale = t < PopSeconds ? PoppedFrom + (1 - PoppedFrom) * std::clamp(t / PopSeconds, 0.0F, 1.0F) : 1;
    label.Transform.SetLocalScale(glm::vec3(scale));
    // The rise reaches its 0.16 limit after 1.6 s and the label then holds its height.
    label.Transform.SetLocalPosition({0, Height + std::min(RisePerSecond * t, HighestRise), 0});
    // With the default Duration of 2.6 the fade starts at 1.8 s, and at 2.2 s alpha is 0.5.
    // Writing 1 before that also restores a reused label that faded out last time.
    const float alpha = t > Duration - FadeSeconds ? std::clamp((Duration - t) / FadeSeconds, 0.0F, 1.0F) : 1;
    _label->Color.a = alpha;
}

} // namespace quamel
