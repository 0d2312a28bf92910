// Loading the largest demo model (the Hawk's body) through the mesh cache, against reading its
// file into memory, the least any load must do. Loaded without a device (as the server does) and
// with the recording GPU device (buffers made and filled, shaders asked for).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "core/Window.h"
#include "platform/gpu/RecordingDevice.h"
#include "render/D3D9Video.h"
#include "render/Mesh.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/ZvmWriter.h"

namespace {

// Writes the model once into a fresh folder and works there.
class ModelFolder {
public:
    ModelFolder() {
        char pattern[] = "/tmp/zvbench.XXXXXX";
        path_ = mkdtemp(pattern);
        std::filesystem::current_path(path_);
        WriteZvm("Body.ZVM", BuildHawkBody());
    }
    ~ModelFolder() {
        std::filesystem::current_path("/");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
};

// The window the device is made for; the recording device never looks at it.
class BenchWindow : public Window {
public:
    void Show() override {}
    void PumpMessages() override {}
};

ModelFolder& Folder() {
    static ModelFolder folder;
    return folder;
}

// Opening the file and reading it whole into a buffer of its own, as any load must.
void BM_ReadModelFileBaseline(benchmark::State& state) {
    Folder();
    int64_t size = 0;
    for (auto _ : state) {
        FileInputStream stream("Body.ZVM");
        size = stream.Size();
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(size)]);
        stream.ReadBytes(bytes.get(), stream.Size());
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ReadModelFileBaseline);

void BM_LoadModelWithoutDevice(benchmark::State& state) {
    Folder();
    SetMeshVideo(nullptr);
    for (auto _ : state) {
        Mesh* mesh = MeshCache::Get("Body.ZVM");
        ++mesh->refCount;
        benchmark::DoNotOptimize(mesh->nodes.data());
        MeshCache::Release(mesh);
    }
}
BENCHMARK(BM_LoadModelWithoutDevice);

void BM_LoadModelWithRecordingDevice(benchmark::State& state) {
    Folder();
    auto recording = std::make_unique<plat::gpu::RecordingDevice>();
    plat::gpu::RecordingDevice* device = recording.get();
    D3D9Video video(std::move(recording));
    BenchWindow window;
    const int size[2] = {64, 64};
    video.Init(&window, size);
    SetMeshVideo(&video);
    for (auto _ : state) {
        Mesh* mesh = MeshCache::Get("Body.ZVM");
        ++mesh->refCount;
        benchmark::DoNotOptimize(mesh->chunks.data());
        MeshCache::Release(mesh);
        device->ClearCalls();
    }
    SetMeshVideo(nullptr);
}
BENCHMARK(BM_LoadModelWithRecordingDevice);

}  // namespace
