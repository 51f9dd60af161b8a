#pragma once

#include "Canvas/Canvas.h"
#include "Canvas/RectTransform.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "engine/Render/RenderFixture.h"

#include <string>

namespace canvas_test {

/// A GPU-backed engine with a canvas of 200 x 100 units, a centimetre to the unit, at the origin facing -z, and a
/// camera two metres in front of it.
class CanvasFixture : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        auto& object = engine::World::Current().Create("Panel");
        Panel = &object.AddComponent<engine::ui::Canvas>();
        Panel->Size = {200, 100};
        Panel->Scale = 0.01F;
    }

    /// A child element with a rect anchored to a point of its parent (0..1 each way), pivot there too.
    engine::ui::RectTransform& Element(const std::string& name, engine::Object* parent = nullptr,
                                       glm::vec2 anchor = glm::vec2(0.5F), glm::vec2 size = glm::vec2(100),
                                       glm::vec2 offset = glm::vec2(0))
    {
        engine::Object& owner = parent ? *parent : Panel->Object();
        auto& object = engine::World::Current().Create(name, &owner.Transform);
        auto& rect = object.AddComponent<engine::ui::RectTransform>();
        rect.AnchorMin = rect.AnchorMax = rect.Pivot = anchor;
        rect.SizeDelta = size;
        rect.AnchoredPosition = offset;
        return rect;
    }

    engine::ui::Canvas* Panel = nullptr;
};

} // namespace canvas_test
