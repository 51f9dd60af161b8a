#include "Avatar/AvatarLoader.h"

#include "Scene/Object.h"

namespace quamel {

engine::Task<engine::Ref<engine::Object>> AvatarLoader::LoadVrmAsync(engine::Bytes bytes)
{
    std::optional<engine::Bytes> vrm10 = co_await EnsureVrm10(std::move(bytes));
    (void)vrm10;
    co_return engine::Ref<engine::Object>();
}

void AvatarLoader::FinishVrmLoad(engine::Object& root, const ReadyCallback& onReady)
{
    if (engine::Object* parent = Parent.Get())
        root.Transform.SetParent(&parent->Transform, false);
    Deliver(root, onReady);
}

} // namespace quamel
