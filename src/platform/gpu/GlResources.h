// The resources of the OpenGL device: textures and their level surfaces, depth surfaces
// (renderbuffers), system-memory surfaces, vertex and index buffers (buffer objects with a
// memory copy for locks), vertex declarations, shader objects and occlusion queries. Private
// to the OpenGL device's files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/GlHeaders.h"
#include "platform/gpu/GpuDevice.h"

namespace plat::gpu {

class GlDevice;

// How a device format is stored and transferred in OpenGL.
struct GlFormat {
    GLint internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    bool compressed = false;
    bool renderable = false;
};
// False for formats the OpenGL device does not offer as textures.
bool GlFormatOf(Format format, GlFormat* out);
// The depth formats the OpenGL device offers for depth surfaces.
bool IsDepthSurfaceFormat(Format format);

// What every OpenGL resource shares: the device (null once it is gone, and then no OpenGL call
// is made) and the interface pointer the device knows it by.
class GlResource {
public:
    GlResource(GlDevice* device, const void* object);
    virtual ~GlResource();
    GlResource(const GlResource&) = delete;
    GlResource& operator=(const GlResource&) = delete;
    void DetachDevice() { device_ = nullptr; }
    GlDevice* Device() const { return device_; }

protected:
    GlDevice* device_;
    const void* object_;
};

// The OpenGL texture behind a texture object.
struct GlTextureObject {
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_3D
    Format format = kFmtUnknown;
    uint32_t usage = 0;
    Pool pool = kPoolManaged;
    uint32_t levels = 0;
    bool autoGenMips = false;
    bool mipsDirty = false;  // an automatically mipmapped texture whose level 0 changed
    GlFormat gl;             // how its levels are stored and uploaded
};
// How a texture of this format and usage is stored: the 32-bit formats of textures that are only
// sampled are asked for unsized with B, G, R, A bytes, so the driver keeps that byte order.
GlFormat GlTextureFormat(Format format, uint32_t usage);

class GlSurface : public Surface, public GlResource {
public:
    enum class Kind { TextureLevel, Renderbuffer, SystemMemory };

    // A level (or cube face level) of a texture; the texture object outlives the surface.
    GlSurface(GlDevice* device, GlTextureObject* texture, GLenum faceTarget, uint32_t level,
              const SurfaceDesc& desc);
    // A depth-stencil renderbuffer or a system-memory surface.
    GlSurface(GlDevice* device, Kind kind, const SurfaceDesc& desc);
    ~GlSurface() override;

    SurfaceDesc GetDesc() const override { return desc_; }
    Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
    Result UnlockRect() override;

    Kind GetKind() const { return kind_; }
    GlTextureObject* TextureObject() const { return texture_; }
    GLenum FaceTarget() const { return faceTarget_; }
    uint32_t Level() const { return level_; }
    GLuint Renderbuffer() const { return renderbuffer_; }
    bool HasStencil() const;
    // System memory of a system-memory surface: rows of FormatRowPitch bytes from the top.
    std::vector<uint8_t>& Memory() { return memory_; }
    // Takes ownership of the texture object (the back buffer and its own texture).
    void OwnTexture(std::unique_ptr<GlTextureObject> texture) { ownedTexture_ = std::move(texture); }
    bool CreateRenderbuffer();

private:
    Kind kind_;
    SurfaceDesc desc_;
    GlTextureObject* texture_ = nullptr;
    std::unique_ptr<GlTextureObject> ownedTexture_;
    GLenum faceTarget_ = 0;
    uint32_t level_ = 0;
    GLuint renderbuffer_ = 0;
    std::vector<uint8_t> memory_;
    // A lockable texture level's memory copy, made by the first lock.
    std::unique_ptr<uint8_t, decltype(&std::free)> shadow_{nullptr, &std::free};
    bool locked_ = false;
    uint32_t lockFlags_ = 0;
    Rect lockRect_{0, 0, 0, 0};
};

class GlTexture : public Texture, public GlResource {
public:
    GlTexture(GlDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
              Format format, Pool pool);
    ~GlTexture() override;
    bool Valid() const { return glTexture_.id != 0; }
    uint32_t GetLevelCount() const override { return static_cast<uint32_t>(surfaces_.size()); }
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const override;
    Surface* GetSurfaceLevel(uint32_t level) override;
    GlTextureObject* Object() { return &glTexture_; }

private:
    GlTextureObject glTexture_;
    std::vector<std::unique_ptr<GlSurface>> surfaces_;
};

class GlCubeTexture : public CubeTexture, public GlResource {
public:
    GlCubeTexture(GlDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool);
    ~GlCubeTexture() override;
    bool Valid() const { return glTexture_.id != 0; }
    uint32_t GetLevelCount() const override { return levels_; }
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const override;
    Surface* GetCubeMapSurface(uint32_t face, uint32_t level) override;
    GlTextureObject* Object() { return &glTexture_; }

private:
    GlTextureObject glTexture_;
    uint32_t levels_ = 0;
    std::vector<std::unique_ptr<GlSurface>> surfaces_;  // face-major
};

class GlVolumeTexture : public VolumeTexture, public GlResource {
public:
    GlVolumeTexture(GlDevice* device, const VolumeDesc& desc, uint32_t levels);
    ~GlVolumeTexture() override;
    bool Valid() const { return glTexture_.id != 0; }
    uint32_t GetLevelCount() const override { return glTexture_.levels; }
    Result GetLevelDesc(uint32_t level, VolumeDesc* desc) const override;
    GlTextureObject* Object() { return &glTexture_; }

private:
    GlTextureObject glTexture_;
    VolumeDesc desc_;
};

// The OpenGL texture object of any texture of the OpenGL device; null for others.
GlTextureObject* GlTextureOf(BaseTexture* texture);

// A buffer object with a memory copy: locks hand out the copy, unlocks upload what was locked.
class GlBuffer {
public:
    GlBuffer(GLenum target, uint32_t length, uint32_t usage);
    ~GlBuffer();
    bool Valid() const { return id_ != 0; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result Unlock();
    void ReleaseGl();  // the device is gone: forget the buffer object without OpenGL calls
    GLuint Id() const { return id_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    GLenum target_;
    GLuint id_ = 0;
    std::vector<uint8_t> bytes_;
    uint32_t lockCount_ = 0;
    uint32_t dirtyBegin_ = 0;
    uint32_t dirtyEnd_ = 0;
    bool discard_ = false;
};

class GlVertexBuffer : public VertexBuffer, public GlResource {
public:
    GlVertexBuffer(GlDevice* device, uint32_t length, uint32_t usage, Pool pool);
    ~GlVertexBuffer() override;
    VertexBufferDesc GetDesc() const override { return desc_; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    Result Unlock() override;
    GlBuffer& Buffer() { return buffer_; }

private:
    VertexBufferDesc desc_;
    GlBuffer buffer_;
};

class GlIndexBuffer : public IndexBuffer, public GlResource {
public:
    GlIndexBuffer(GlDevice* device, uint32_t length, uint32_t usage, Format format, Pool pool);
    ~GlIndexBuffer() override;
    IndexBufferDesc GetDesc() const override { return desc_; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    Result Unlock() override;
    GlBuffer& Buffer() { return buffer_; }
    // The lowest and highest of the indices first to first + count - 1 (count > 0); false when
    // they reach past the buffer.
    bool IndexRange(uint32_t first, uint32_t count, uint32_t* lowest, uint32_t* highest) const;

private:
    // Indices per block whose lowest and highest index are kept, worked out when a lock ends.
    static constexpr uint32_t kRangeBlock = 64;

    uint32_t IndexSize() const { return desc_.format == kFmtIndex32 ? 4 : 2; }
    uint32_t IndexCount() const { return static_cast<uint32_t>(buffer_.Bytes().size()) / IndexSize(); }
    uint32_t IndexAt(uint32_t i) const;
    // Works out the blocks holding bytes begin to end - 1 again.
    void UpdateBlocks(uint32_t begin, uint32_t end);

    IndexBufferDesc desc_;
    GlBuffer buffer_;
    std::vector<uint32_t> blockLowest_;
    std::vector<uint32_t> blockHighest_;
    uint32_t locks_ = 0;
    uint32_t writtenBegin_ = 0;  // bytes written under the current locks
    uint32_t writtenEnd_ = 0;
};

class GlDeclaration : public VertexDeclaration, public GlResource {
public:
    GlDeclaration(GlDevice* device, std::vector<VertexElement> elements);
    const std::vector<VertexElement>& GetElements() const override { return elements_; }
    // The element with this usage and usage index, or null.
    const VertexElement* Find(uint8_t usage, uint8_t usageIndex) const;

private:
    std::vector<VertexElement> elements_;
};

// A compiled OpenGL shader object of one stage.
class GlShaderStage {
public:
    GlShaderStage(GLenum stage, const ShaderCode& code);
    ~GlShaderStage();
    bool Valid() const { return id_ != 0; }
    GLuint Id() const { return id_; }
    const ShaderCode& Code() const { return code_; }
    const std::string& InfoLog() const { return log_; }
    void ReleaseGl() { id_ = 0; }

private:
    GLuint id_ = 0;
    ShaderCode code_;
    std::string log_;
};

class GlVertexShader : public VertexShader, public GlResource {
public:
    GlVertexShader(GlDevice* device, const ShaderCode& code);
    ~GlVertexShader() override;
    GlShaderStage& Stage() { return stage_; }

private:
    GlShaderStage stage_;
};

class GlPixelShader : public PixelShader, public GlResource {
public:
    GlPixelShader(GlDevice* device, const ShaderCode& code);
    ~GlPixelShader() override;
    GlShaderStage& Stage() { return stage_; }

private:
    GlShaderStage stage_;
};

class GlQuery : public Query, public GlResource {
public:
    explicit GlQuery(GlDevice* device);
    ~GlQuery() override;
    QueryType GetType() const override { return kQueryOcclusion; }
    uint32_t GetDataSize() const override { return 4; }
    Result Issue(uint32_t flags) override;
    Result GetData(void* data, uint32_t size, uint32_t flags) override;

private:
    GLuint id_ = 0;
    bool begun_ = false;
    bool ended_ = false;
};

}  // namespace plat::gpu
