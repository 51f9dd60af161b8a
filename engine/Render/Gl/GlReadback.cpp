/*
 * Brings the pixels of a render texture back to the CPU as RGBA bytes, either at once or some
 * frames later. ReadNow blocks until the pixels have arrived. StartReadback has the GPU copy them
 * into a buffer, puts a fence behind the copy and queues an entry; PollReadbacks tests the fences,
 * converts what has arrived and calls each entry's callback. The queue lives in a slot of the
 * current Context, and float textures are turned into sRGB bytes on both paths.
 */
#include "Render/Gl/GlReadback.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Color.h"
#include "Render/Gl/GlFrame.h"

#include <GLES3/gl32.h>

#include <glm/gtc/packing.hpp>

#include <cstring>
#include <vector>

namespace engine::gl {

namespace {

// One read-back on its way. Width, Height and Float are noted at the start, so a later resize of
// the texture does not change how the buffer is read.
struct Pending {
    GLuint Buffer = 0;
    GLsync Fence = nullptr;
    std::uint64_t Frame = 0;
    std::uint64_t Generation = 0;
    int Width = 0;
    int Height = 0;
    bool Float = false;
    std::function<void(ReadbackResult)> Done;
};

struct Readbacks {
    std::vector<Pending> InFlight;
    // Entries still queued are dropped without calling their callbacks. GL objects are deleted
    // only if they belong to the current generation.
    ~Readbacks()
    {
        for (auto& pending : InFlight)
            if (pending.Generation == CurrentGeneration()) {
                glDeleteSync(pending.Fence);
                glDeleteBuffers(1, &pending.Buffer);
            }
    }
};

Readbacks& State()
{
    return Context::Current().Slot<Readbacks>();
}

bool IsFloat(const RenderTexture& texture)
{
    return texture.Desc().Format == RenderTextureFormat::Rgba16F;
}

/// Half-float pixels become sRGB bytes, as an 8-bit sRGB texture would have stored them.
void ToBytes(const float* source, std::size_t count, std::vector<std::uint8_t>& out)
{
    out.resize(count * 4);
    for (std::size_t i = 0; i < count * 4; ++i) {
        // Alpha, every fourth value, is a coverage and not a light value, so it skips the sRGB
        // curve.
        const bool alpha = i % 4 == 3;
        out[i] = Color::ToByte(alpha ? source[i] : Color::ToSrgb(source[i]));
    }
}

void BindForReading(RenderTexture& source)
{
    // Gpu() may build the texture's storage and leave framebuffer 0 bound, but as an argument it
    // runs before this bind takes effect.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.Gpu().Fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

} // namespace

ReadbackResult ReadNow(RenderTexture& source)
{
    GlTimer timer(FrameState::Get());
    ReadbackResult result{true, {}, source.Width(), source.Height(), {}};
    BindForReading(source);
    const auto count = static_cast<std::size_t>(source.Width()) * static_cast<std::size_t>(source.Height());
    if (IsFloat(source)) {
        std::vector<float> floats(count * 4);
        // With no pixel pack buffer bound, GL writes straight into this memory and returns only
        // when the pixels are there.
        glReadPixels(0, 0, source.Width(), source.Height(), GL_RGBA, GL_FLOAT, floats.data());
        ToBytes(floats.data(), count, result.Rgba);
    } else {
        result.Rgba.resize(count * 4);
        glReadPixels(0, 0, source.Width(), source.Height(), GL_RGBA, GL_UNSIGNED_BYTE, result.Rgba.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return {false, fmt::format("glReadPixels failed (0x{:04X})", error), 0, 0, {}};
    return result;
}

void StartReadback(RenderTexture& source, std::uint64_t frame, std::function<void(ReadbackResult)> done)
{
    GlTimer timer(FrameState::Get());
    Pending pending;
    pending.Width = source.Width();
    pending.Height = source.Height();
    pending.Float = IsFloat(source);
    pending.Frame = frame;
    pending.Generation = CurrentGeneration();
    pending.Done = std::move(done);
    const auto count = static_cast<std::size_t>(pending.Width) * static_cast<std::size_t>(pending.Height);
    // Four channels per pixel: a 4 x 2 texture takes 32 bytes, or 128 as floats.
    const auto bytes = static_cast<GLsizeiptr>(count * 4 * (pending.Float ? sizeof(float) : 1));
    BindForReading(source);
    glGenBuffers(1, &pending.Buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.Buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    // With a pack buffer bound the last argument is an offset into it, so null means its start and
    // the call need not wait for the GPU.
    glReadPixels(0, 0, pending.Width, pending.Height, GL_RGBA, pending.Float ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // Left bound, the buffer would make ReadNow's pointer count as an offset.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    pending.Fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // PollReadbacks waits without the flag that flushes, so the fence has to be sent to the GPU
    // here or it might never pass.
    glFlush();
    State().InFlight.push_back(std::move(pending));
}

void PollReadbacks(std::uint64_t frame)
{
    auto& inFlight = State().InFlight;
    for (std::size_t i = 0; i < inFlight.size();) {
        Pending& pending = inFlight[i];
        // Never in the frame that asked: a caller that does not wait must not be answered before it returns.
        if (pending.Frame >= frame) {
            ++i;
            continue;
        }
        // A timeout of zero only asks whether the fence has passed and does not block.
        const GLenum status = glClientWaitSync(pending.Fence, 0, 0);
        if (status == GL_TIMEOUT_EXPIRED) {
            ++i;
            continue;
        }
        ReadbackResult result{status != GL_WAIT_FAILED, {}, pending.Width, pending.Height, {}};
        if (!result.Ok) {
            result.Error = "the GPU fence of the read-back failed";
        } else {
            GlTimer timer(FrameState::Get());
            const auto count = static_cast<std::size_t>(pending.Width) * static_cast<std::size_t>(pending.Height);
            const std::size_t bytes = count * 4 * (pending.Float ? sizeof(float) : 1);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.Buffer);
            const void* mapped =
                glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
            if (!mapped) {
                result = {false, "the read-back buffer could not be mapped", 0, 0, {}};
            } else if (pending.Float) {
                ToBytes(static_cast<const float*>(mapped), count, result.Rgba);
            } else {
                result.Rgba.resize(bytes);
                std::memcpy(result.Rgba.data(), mapped, bytes);
            }
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        glDeleteSync(pending.Fence);
        glDeleteBuffers(1, &pending.Buffer);
        // The callback is moved out and the entry erased before the call, because the callback may
        // start another read-back and so make the vector reallocate. The index stays put, as the
        // next entry has slid into this place.
        auto done = std::move(pending.Done);
        inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(i));
        try {
            done(std::move(result));
        } catch (...) {
            // Logged and not passed on, so one failing callback does not keep the others from
            // their results.
            Log::Exception(std::current_exception(), "  at a read-back callback");
        }
    }
}

int PendingReadbacks()
{
    return static_cast<int>(State().InFlight.size());
}

} // namespace engine::gl
