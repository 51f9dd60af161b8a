#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/vec4.hpp>

#include <string>
#include <string_view>

namespace engine {
class Camera;
class Object;
class TextMesh;
} // namespace engine

namespace quamel {

/// Shows an emote's name as a label floating above the avatar's head for a few seconds: it pops in, rises a little,
/// turns to the main camera and fades out. It lives on the avatar root; `For` adds it where it is missing. The label
/// is made on the first `Show`, on the avatar's own render layer. Real time; main thread only.
class EmoteReaction : public engine::Component {
public:
    /// Metres above the avatar root.
    float Height = 2.4F;
    /// Seconds a label stays.
    float Duration = 2.6F;
    /// sRGB with alpha.
    glm::vec4 Tint{1, 0.93F, 0.42F, 1};

    static constexpr const char* LabelName = "emote-reaction";

    /// The avatar root's reaction, added when it has none; none for no avatar.
    static EmoteReaction* For(engine::Object* avatar);
    /// Shows `Pretty(emoteName)` from now on, replacing a label that shows; an empty name hides instead.
    void Show(std::string_view emoteName);
    void Hide();
    /// "big_wave" reads "Big Wave": underscores become blanks and each word gets a capital; runs of underscores
    /// stay runs of blanks.
    static std::string Pretty(std::string_view key);

    /// The label, once one was shown.
    engine::TextMesh* Label() const { return _label.Get(); }

protected:
    void OnLateUpdate() override;

private:
    engine::TextMesh& EnsureLabel();
    void FaceCamera(engine::Object& label);

    engine::Ref<engine::TextMesh> _label;
    engine::Ref<engine::Camera> _cam;
    double _shownAt = -999;
    bool _active = false;
};

} // namespace quamel
