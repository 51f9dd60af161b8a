/*
 * Registers lights, reflection probes and volumes in per-type lists of the render scene, and folds
 * the active volumes into one set of post-processing settings. The three types share a pattern:
 * enabling adds the object's pointer, disabling and destruction remove it, and Active hands out
 * the list itself. Volume::Resolve reads that list, orders it by priority and lets later profiles
 * overwrite earlier ones.
 */
#include "Render/Light.h"

#include "Render/ReflectionProbe.h"
#include "Render/RenderScene.h"
#include "Render/Volume.h"

#include <algorithm>

namespace engine {

Light::Light() = default;

Light::~Light()
{
    // An object can be destroyed when no context is current; the scene is then left alone.
    if (Context::TryCurrent())
        RenderScene::Remove(RenderScene::Get().Lights, this);
}

void Light::OnEnabled()
{
    RenderScene::Add(RenderScene::Get().Lights, this);
}

void Light::OnDisabled()
{
    RenderScene::Remove(RenderScene::Get().Lights, this);
}

const std::vector<Light*>& Light::Active()
{
    return RenderScene::Get().Lights;
}

ReflectionProbe::ReflectionProbe() = default;

ReflectionProbe::~ReflectionProbe()
{
    if (Context::TryCurrent())
        RenderScene::Remove(RenderScene::Get().Probes, this);
}

void ReflectionProbe::OnEnabled()
{
    RenderScene::Add(RenderScene::Get().Probes, this);
}

void ReflectionProbe::OnDisabled()
{
    RenderScene::Remove(RenderScene::Get().Probes, this);
}

int ReflectionProbe::RenderProbe()
{
    // Counting on from the larger id keeps a new request ahead of what was already rendered:
    // requested 3 and rendered 5 gives 6.
    _requestedId = std::max(_requestedId, _renderedId) + 1;
    return _requestedId;
}

const std::vector<ReflectionProbe*>& ReflectionProbe::Active()
{
    return RenderScene::Get().Probes;
}

Volume::Volume() = default;

Volume::~Volume()
{
    if (Context::TryCurrent())
        RenderScene::Remove(RenderScene::Get().Volumes, this);
}

void Volume::OnEnabled()
{
    RenderScene::Add(RenderScene::Get().Volumes, this);
}

void Volume::OnDisabled()
{
    RenderScene::Remove(RenderScene::Get().Volumes, this);
}

const std::vector<Volume*>& Volume::Active()
{
    return RenderScene::Get().Volumes;
}

PostSettings Volume::Resolve()
{
    PostSettings settings;
    // Highest priority last, so its overrides win; equal priorities keep the order they were enabled in.
    const Volume* ordered[64];
    std::size_t count = 0;
    // Only the first 64 active volumes take part; later ones are ignored whatever their priority.
    for (Volume* volume : Active())
        if (count < std::size(ordered))
            ordered[count++] = volume;
    // An insertion sort: stable, and it allocates nothing.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && ordered[j - 1]->Priority > ordered[j]->Priority; --j)
            std::swap(ordered[j - 1], ordered[j]);
    for (std::size_t i = 0; i < count; ++i) {
        // An unset override leaves the value of a lower priority, or the default, in place.
        const VolumeProfile& p = ordered[i]->Profile;
        if (p.PostExposure)
            settings.PostExposure = *p.PostExposure;
        // Profiles give contrast and saturation on a scale of 100, so 25 becomes 0.25 in the
        // settings.
        if (p.Contrast)
            settings.Contrast = *p.Contrast / 100.0F;
        if (p.Saturation)
            settings.Saturation = *p.Saturation / 100.0F;
        if (p.ColorFilter)
            settings.ColorFilter = *p.ColorFilter;
        if (p.BloomThreshold)
            settings.BloomThreshold = *p.BloomThreshold;
        if (p.BloomIntensity)
            settings.BloomIntensity = *p.BloomIntensity;
        if (p.BloomScatter)
            settings.BloomScatter = *p.BloomScatter;
        if (p.Tonemapping)
            settings.Tonemapping = *p.Tonemapping;
    }
    return settings;
}

} // namespace engine
