/*
 * Holds two components that set up cameras. EnsureHmdMainCameraTag runs once, picks a camera under
 * its object and gives it the main tag. MainCameraExcludeLayer keeps certain layers out of its own
 * camera's view and the clear mode on the skybox, at creation and again at each update.
 */
#include "Home/Rig/CameraRules.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Render/Camera.h"
#include "Render/Color.h"
#include "Render/Layers.h"
#include "Scene/Object.h"

#include <vector>

namespace quamel {

namespace {

std::string_view ClearName(engine::CameraClear clear)
{
    switch (clear) {
    case engine::CameraClear::Skybox:
        return "Skybox";
    case engine::CameraClear::Color:
        return "SolidColor";
    case engine::CameraClear::Depth:
        return "Depth";
    case engine::CameraClear::Nothing:
        return "Nothing";
    }
    // Reached only by a value outside the enum.
    return "Skybox";
}

} // namespace

void EnsureHmdMainCameraTag::OnCreated()
{
    std::vector<engine::Camera*> cameras;
    Object().GetComponentsInChildren(cameras, true);
    if (cameras.empty()) {
        engine::Log::Warning("[EnsureHmdMainCameraTag] no Camera found under {}", Object().Name);
        return;
    }
    // The first camera stands in when none matches. In the loop the tag and the name weigh the
    // same, so the earliest match wins: a \"CenterEye\" camera listed before a tagged one is
    // chosen and tagged as well.
    engine::Camera* chosen = cameras.front();
    for (engine::Camera* camera : cameras) {
        if (camera->Object().Tag == engine::Camera::MainTag || engine::Contains(camera->Object().Name, "CenterEye")) {
            chosen = camera;
            break;
        }
    }
    engine::Object& object = chosen->Object();
    if (object.Tag == engine::Camera::MainTag) {
        engine::Log::Info("[EnsureHmdMainCameraTag] '{}' already tagged MainCamera; OK.", object.Name);
        return;
    }
    // Copied before the tag is overwritten, so that the log can name the old one.
    const std::string previous = object.Tag.empty() ? "Untagged" : object.Tag;
    object.Tag = engine::Camera::MainTag;
    engine::Log::Info("[EnsureHmdMainCameraTag] tagged '{}' as MainCamera (was '{}').", object.Name, previous);
}

void MainCameraExcludeLayer::OnCreated()
{
    auto* camera = Object().GetComponent<engine::Camera>();
    if (!camera) {
        engine::Log::Error("[MainCameraExcludeLayer] no Camera on {}", Object().Name);
        return;
    }
    // Stays unset when there is no camera, so the error is logged once and the updates do nothing.
    _hasCamera = true;
    engine::Log::Info("[MainCameraExcludeLayer] Awake on cam={} clearFlags={} bgColor={}", Object().Name,
                      ClearName(camera->ClearFlags), engine::FormatVector(camera->BackgroundColor));
    camera->ClearFlags = engine::CameraClear::Skybox;
    ApplyRules();
}

// Repeated at each update, so a layer or clear mode that other code switches back lasts only until
// the next one.
void MainCameraExcludeLayer::OnUpdate()
{
    if (_hasCamera)
        ApplyRules();
}

void MainCameraExcludeLayer::ApplyRules()
{
    auto* camera = Object().GetComponent<engine::Camera>();
    if (!camera)
        return;
    // A LayerToExclude outside the valid range, such as -1, adds no bit, and then only
    // ExtraLayersMask counts.
    const std::uint32_t excluded =
        (LayerToExclude >= 0 && LayerToExclude < engine::Layers::Count ? engine::Layers::Bit(LayerToExclude) : 0U)
        | ExtraLayersMask;
    // Bits are only ever cleared: changing LayerToExclude at run time hides the new layer but does
    // not bring back the old one.
    if ((camera->CullingMask & excluded) != 0)
        camera->CullingMask &= ~excluded;
    if (camera->ClearFlags != engine::CameraClear::Skybox)
        camera->ClearFlags = engine::CameraClear::Skybox;
}

} // namespace quamel
