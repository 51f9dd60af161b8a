/*
 * Finds a buffer view's bytes inside the document's buffers; the result copies nothing and depends
 * on them.
 */
#include "Gltf/GltfDocument.h"

namespace engine::gltf {

ByteView Document::ViewBytes(int view) const
{
    const BufferView& bufferView = BufferViews.at(static_cast<std::size_t>(view));
    return ByteView(Buffers.at(static_cast<std::size_t>(bufferView.Buffer)))
        .subspan(bufferView.Offset, bufferView.Length);
}

} // namespace engine::gltf
