// The OpenGL device's resources and targets: creation of textures, buffers, surfaces, shaders
// and queries, render-target and depth-surface binding, and the read-backs (render-target data
// and the front picture for screen capture).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/GlDevice.h"
#include "platform/gpu/PixelFormats.h"

namespace plat::gpu {

std::unique_ptr<Texture> GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                 uint32_t usage, Format format, Pool pool) {
    if (!context_ || width == 0 || height == 0) return nullptr;
    // Formats are checked against the X8R8G8B8 display format for the texture resource type; a
    // refusal gives nullptr.
    if (CheckDeviceFormat(kFmtX8R8G8B8, usage, kRtypeTexture, format) != Result::Ok) return nullptr;
    // Render-target and dynamic usage are accepted only in the default pool.
    if ((usage & (kUsageRenderTarget | kUsageDynamic)) && pool != kPoolDefault) return nullptr;
    auto texture = std::make_unique<GlTexture>(this, width, height, levels, usage, format, pool);
    // The object is kept only if its OpenGL storage was made; otherwise it is destroyed here and
    // the caller gets nullptr.
    return texture->Valid() ? std::move(texture) : nullptr;
}

std::unique_ptr<CubeTexture> GlDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                                         Format format, Pool pool) {
    if (!context_ || edgeLength == 0) return nullptr;
    if (CheckDeviceFormat(kFmtX8R8G8B8, usage, kRtypeCubeTexture, format) != Result::Ok) return nullptr;
    if ((usage & (kUsageRenderTarget | kUsageDynamic)) && pool != kPoolDefault) return nullptr;
    auto texture = std::make_unique<GlCubeTexture>(this, edgeLength, levels, usage, format, pool);
    return texture->Valid() ? std::move(texture) : nullptr;
}

std::unique_ptr<VolumeTexture> GlDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                                             uint32_t levels, uint32_t usage, Format format,
                                                             Pool pool) {
    if (!context_ || width == 0 || height == 0 || depth == 0) return nullptr;
    if (CheckDeviceFormat(kFmtX8R8G8B8, usage, kRtypeVolumeTexture, format) != Result::Ok) return nullptr;
    // The volume's format, usage, pool and three sizes travel as one description, while levels is
    // passed apart.
    auto texture = std::make_unique<GlVolumeTexture>(
        this, VolumeDesc{format, usage, pool, width, height, depth}, levels);
    return texture->Valid() ? std::move(texture) : nullptr;
}

std::unique_ptr<VertexBuffer> GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool) {
    if (!context_ || length == 0) return nullptr;
    auto buffer = std::make_unique<GlVertexBuffer>(this, length, usage, pool);
    return buffer->Buffer().Valid() ? std::move(buffer) : nullptr;
}

std::unique_ptr<IndexBuffer> GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                                         Pool pool) {
    // Only 16-bit and 32-bit index formats are accepted.
    if (!context_ || length == 0 || (format != kFmtIndex16 && format != kFmtIndex32)) return nullptr;
    auto buffer = std::make_unique<GlIndexBuffer>(this, length, usage, format, pool);
    return buffer->Buffer().Valid() ? std::move(buffer) : nullptr;
}

std::unique_ptr<Surface> GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                             uint32_t multiSample,
                                                             uint32_t multiSampleQuality, bool discard) {
    // Only depth formats without multisampling are accepted. The surface is an OpenGL renderbuffer
    // with depth-stencil usage in the default pool, and nullptr comes back if the renderbuffer
    // cannot be made.
    if (!context_ || width == 0 || height == 0 || !IsDepthSurfaceFormat(format) ||
        multiSample != kMultisampleNone) {
        return nullptr;
    }
    auto surface = std::make_unique<GlSurface>(
        this, GlSurface::Kind::Renderbuffer,
        SurfaceDesc{format, kRtypeSurface, kUsageDepthStencil, kPoolDefault, width, height});
    return surface->CreateRenderbuffer() ? std::move(surface) : nullptr;
}

std::unique_ptr<Surface> GlDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format,
                                                               Pool pool) {
    // Formats with no per-element byte size are refused, and so are depth formats. The surface
    // lives in system memory with no usage flags, so nothing is created on the OpenGL side.
    if (!context_ || width == 0 || height == 0 || FormatElementBytes(format) == 0 || IsDepthFormat(format)) {
        return nullptr;
    }
    return std::make_unique<GlSurface>(this, GlSurface::Kind::SystemMemory,
                                       SurfaceDesc{format, kRtypeSurface, 0, pool, width, height});
}

std::unique_ptr<VertexShader> GlDevice::CreateVertexShader(const ShaderCode& code) {
    if (!context_) return nullptr;
    auto shader = std::make_unique<GlVertexShader>(this, code);
    // nullptr when the shader stage built from the code is not valid.
    return shader->Stage().Valid() ? std::move(shader) : nullptr;
}

std::unique_ptr<PixelShader> GlDevice::CreatePixelShader(const ShaderCode& code) {
    if (!context_) return nullptr;
    auto shader = std::make_unique<GlPixelShader>(this, code);
    return shader->Stage().Valid() ? std::move(shader) : nullptr;
}

std::unique_ptr<Query> GlDevice::CreateQuery(QueryType type) {
    // Only occlusion queries are made; other types give nullptr.
    if (!context_ || type != kQueryOcclusion) return nullptr;
    return std::make_unique<GlQuery>(this);
}

Surface* GlDevice::GetBackBuffer() {
    // The device keeps ownership of the back buffer; callers get a borrowed pointer.
    return backBuffer_.get();
}

Surface* GlDevice::GetRenderTarget(uint32_t index) {
    return index == 0 ? renderTarget_ : nullptr;
}

Result GlDevice::SetRenderTarget(uint32_t index, Surface* target) {
    auto* surface = dynamic_cast<GlSurface*>(target);
    // Only slot 0 exists, and it takes only a texture level of this device made with render-target
    // usage. Surfaces from another device, renderbuffers and system-memory surfaces are refused.
    if (!context_ || index != 0 || !surface || surface->GetKind() != GlSurface::Kind::TextureLevel ||
        !(surface->GetDesc().usage & kUsageRenderTarget) || surface->Device() != this) {
        return Result::InvalidCall;
    }
    if (surface != renderTarget_) {
        // The outgoing target is finished before the switch; setting the same surface again skips
        // this and leaves the framebuffer alone.
        FinishRenderTarget(renderTarget_);
        renderTarget_ = surface;
        framebufferDirty_ = true;
    }
    SurfaceDesc desc = surface->GetDesc();
    // Every successful call, even with the current target, resets the viewport to the whole
    // target; a 512x256 target gives x 0, y 0, 512x256, depth 0 to 1.
    viewport_ = {0, 0, desc.width, desc.height, 0.0f, 1.0f};
    dirty_ |= kDirtyViewport | kDirtyTransforms;
    return Result::Ok;
}

Surface* GlDevice::GetDepthStencilSurface() {
    return depthStencil_;
}

Result GlDevice::SetDepthStencilSurface(Surface* surface) {
    auto* depth = dynamic_cast<GlSurface*>(surface);
    // nullptr is allowed and unbinds the depth surface; a non-null one must be a renderbuffer of
    // this device.
    if (!context_ || (surface && (!depth || depth->GetKind() != GlSurface::Kind::Renderbuffer ||
                                  depth->Device() != this))) {
        return Result::InvalidCall;
    }
    if (depth != depthStencil_) {
        depthStencil_ = depth;
        framebufferDirty_ = true;
    }
    return Result::Ok;
}

Result GlDevice::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
    auto* source = dynamic_cast<GlSurface*>(renderTarget);
    auto* dest = dynamic_cast<GlSurface*>(destination);
    if (!context_ || !source || !dest || source->GetKind() != GlSurface::Kind::TextureLevel ||
        !(source->GetDesc().usage & kUsageRenderTarget) || dest->GetKind() != GlSurface::Kind::SystemMemory) {
        return Result::InvalidCall;
    }
    SurfaceDesc s = source->GetDesc();
    SurfaceDesc d = dest->GetDesc();
    GlFormat gl;
    // Size and format must match exactly, and the format must have an uncompressed OpenGL
    // equivalent, since glReadPixels writes straight into the destination's memory in that format.
    if (s.width != d.width || s.height != d.height || s.format != d.format || !GlFormatOf(s.format, &gl) ||
        gl.compressed) {
        return Result::InvalidCall;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source->FaceTarget(),
                           source->TextureObject()->id, static_cast<GLint>(source->Level()));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows are packed with no padding, so a 3-pixel row of a 2-byte format takes 6 bytes rather
    // than 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), gl.format, gl.type,
                 dest->Memory().data());
    // The read framebuffer binding was moved to readFbo_, so the next draw must bind its
    // framebuffer again.
    framebufferDirty_ = true;
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::DriverInternalError;
}

Result GlDevice::GetFrontBufferData(Surface* destination) {
    auto* dest = dynamic_cast<GlSurface*>(destination);
    if (!context_ || !dest || dest->GetKind() != GlSurface::Kind::SystemMemory ||
        dest->GetDesc().format != kFmtA8R8G8B8) {
        return Result::InvalidCall;
    }
    std::vector<uint8_t>& memory = dest->Memory();
    // The destination is cleared first, so areas the window does not cover stay zero. All of it
    // stays zero when nothing has been presented yet.
    std::fill(memory.begin(), memory.end(), 0);
    // From now on the presented picture is kept apart whenever the back buffer changes.
    capturesAsked_ = true;
    if (!frontInBack_ && !hasFrontPicture_) return Result::Ok;
    uint32_t width = params_.backBufferWidth;
    uint32_t height = params_.backBufferHeight;
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
    glActiveTexture(kEditUnit);
    // The presented picture is either still in the back buffer's texture or kept apart in
    // frontTexture_.
    glBindTexture(GL_TEXTURE_2D, frontInBack_ ? backBuffer_->TextureObject()->id : frontTexture_);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.data());
    dirty_ |= kDirtyTextures;

    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(window_, &left, &top);
    SurfaceDesc d = dest->GetDesc();
    uint32_t pitch = FormatRowPitch(d.format, d.width);
    for (uint32_t y = 0; y < height; ++y) {
        // The window's position places the back buffer in the destination, and 64-bit sums keep
        // negative positions and large sizes from wrapping. For example, left -10 skips columns 0
        // to 9 and puts column 10 at x 0.
        int64_t dy = static_cast<int64_t>(top) + y;
        if (dy < 0 || dy >= static_cast<int64_t>(d.height)) continue;
        for (uint32_t x = 0; x < width; ++x) {
            int64_t dx = static_cast<int64_t>(left) + x;
            if (dx < 0 || dx >= static_cast<int64_t>(d.width)) continue;
            // Alpha is forced opaque in each copied pixel.
            uint32_t pixel = picture[static_cast<size_t>(y) * width + x] | 0xFF000000u;
            std::memcpy(memory.data() + static_cast<size_t>(dy) * pitch + static_cast<size_t>(dx) * 4, &pixel,
                        4);
        }
    }
    return Result::Ok;
}

}  // namespace plat::gpu
