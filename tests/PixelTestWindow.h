// Shared pieces of the pixel tests that draw on the OpenGL device under a real display: one shown
// popup window per test program (its client area is the whole window), the video device opened on
// it, the frame presented and read back through CaptureScreen, and the base of the small
// fixed-function shaders the tests draw with, and the camera and frame parameters of the tests that
// draw world geometry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "platform/window/Windowing.h"
#include "platform/gpu/GpuTypes.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/ParamBlock.h"
#include "render/Shader.h"

namespace zvtest {

// Where and how the test program's window is made; the class name is the program's own.
struct PixelWindowSpec {
    const char* className;
    const char* title;
    int left;
    int top;
    int width;
    int height;
};

class PixelTestWindow : public Window {
public:
    // The window of this class name, made and shown on the first call with that name (later calls
    // get the same one); nullptr when no display can be opened. The position is read again on
    // every call.
    static PixelTestWindow* Get(const PixelWindowSpec& spec) {
        static std::map<std::string, PixelTestWindow*> windows;
        auto found = windows.find(spec.className);
        if (found == windows.end()) found = windows.emplace(spec.className, Make(spec)).first;
        PixelTestWindow* window = found->second;
        if (window != nullptr) window->ReadPosition();
        return window;
    }
    void Show() override {}
    void PumpMessages() override {}

private:
    explicit PixelTestWindow(plat::WindowHandle* handle) { handle_ = handle; }

    static PixelTestWindow* Make(const PixelWindowSpec& spec) {
        plat::RegisterWindowClass(spec.className, 0, &WindowProc);
        plat::WindowHandle* handle = plat::CreateWindowEx(0, spec.className, spec.title, plat::kWsPopup, spec.left,
                                                          spec.top, spec.width, spec.height);
        if (handle == nullptr) return nullptr;
        auto* made = new PixelTestWindow(handle);
        plat::ShowWindow(handle, plat::kSwShow);
        plat::Message message;
        while (plat::PeekMessage(&message)) plat::DispatchMessage(message);
        return made;
    }

    static intptr_t WindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return plat::DefWindowProc(window, message, wParam, lParam);
    }

    void ReadPosition() {
        plat::Rect rect{0, 0, 0, 0};
        plat::GetWindowRect(handle_, &rect);
        clientLeft_ = rect.left;
        clientTop_ = rect.top;
        clientWidth_ = rect.right - rect.left;
        clientHeight_ = rect.bottom - rect.top;
    }
};

// Lets the shader factory find the data set's shaders; the folder is listed once per program.
inline void UseDataShaders() {
    for (const SharedName& folder : ShaderFactory().Folders()) {
        if (folder == ZV_DATA_DIR "/Shaders") return;
    }
    ShaderFactory().AddFolder(ZV_DATA_DIR "/Shaders");
}

// Opens the video device on the window with a back buffer of width × height; true when the
// device was created.
inline bool InitPixelVideo(D3D9Video& video, Window* window, int width, int height) {
    const int size[2] = {width, height};
    video.Init(window, size);
    return video.IsDeviceCreated();
}

// Ends the frame, presents it and reads the window's picture back (rows from the top).
inline std::vector<uint32_t> PresentAndCapture(D3D9Video& video) {
    video.EndScene();
    video.Present();
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(video.CaptureScreen(pixels));
    return pixels;
}

// As above, and the picture must hold width × height pixels.
inline std::vector<uint32_t> PresentAndCapture(D3D9Video& video, int width, int height) {
    std::vector<uint32_t> pixels = PresentAndCapture(video);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height);
    return pixels;
}

// What the tests that draw world geometry through the engine's shader files look through: a camera
// at the origin looking along +z over the whole width × height target, and the frame's parameter
// block holding "World" (the identity), "View" and "Proj" of that camera, transposed as matrix
// parameters hold them. The block points at the matrices here, so the whole is never copied.
struct CameraFrame {
    Camera camera;
    Matrix4 identity = Matrix4::Identity();
    Matrix4 view{};
    Matrix4 projection{};
    ParamBlock block;

    CameraFrame(int width, int height) {
        const int32_t viewport[4] = {0, 0, width, height};
        camera.SetViewport(viewport);
        camera.Update();
        view = camera.view.Transpose();
        projection = camera.projection.Transpose();
        block.SetMatrix(block.Add("World", kParamMatrix, false), &identity);
        block.SetMatrix(block.Add("View", kParamMatrix, false), &view);
        block.SetMatrix(block.Add("Proj", kParamMatrix, false), &projection);
    }
    CameraFrame(const CameraFrame&) = delete;
    CameraFrame& operator=(const CameraFrame&) = delete;
};

// A shader of one pass and one fragment in every style and detail; the test's own ApplyFragment
// sets the device state.
class SinglePassTestShader : public Shader {
public:
    bool SelectStyle(const SharedName&) override { return true; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return 1; }
    void ValidateForLayer(uint32_t) override {}
    int32_t GetFragmentCount(uint32_t) override { return 1; }
};

// Fixed-function drawing without programs and lighting: stage 0 binds the texture (or none) and
// passes one argument through as colour and alpha (the vertex colour with kTaDiffuse, the
// texture with kTaTexture).
inline void SelectFixedStageArgument(D3D9Video& video, Texture* texture, uint32_t argument) {
    namespace gpu = plat::gpu;
    video.SetVertexShader(nullptr);
    video.SetPixelShader(nullptr);
    video.BindTexture(0, texture);
    video.SetRenderState(gpu::kRsLighting, 0);
    video.SetTextureStageState(0, gpu::kTssColorOp, gpu::kTopSelectArg1);
    video.SetTextureStageState(0, gpu::kTssColorArg1, argument);
    video.SetTextureStageState(0, gpu::kTssAlphaOp, gpu::kTopSelectArg1);
    video.SetTextureStageState(0, gpu::kTssAlphaArg1, argument);
}

}  // namespace zvtest
