// A whole game over TCP on 127.0.0.1 for the tests that need one: the demo world, chopper models
// and camera presets written into a temporary data folder, a server application on a free port
// and a client application connected to it, both over the recording video device.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "render/VideoFixture.h"
#include "zvgen/DemoCameraPresets.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/DemoWorld.h"

namespace zvtest {

class DemoGameTest : public RecordingVideoTest {
protected:
    // Writes the data and starts both applications; call from SetUp (it may fail an assertion).
    void StartDemoGame() {
        InitVideo();
        ClearChopperTypesForTests();
        std::string error;
        ASSERT_TRUE(MakeDemoWorld(dir.Path(), &error)) << error;
        ASSERT_TRUE(WriteDemoMeshes(dir.Path(), &error)) << error;
        ASSERT_TRUE(MakeDemoCameraPresets(dir.Path(), &error)) << error;
        server = std::make_unique<ServerApp>(0);
        ASSERT_NE(server->ListenPort(), 0);
        client = std::make_unique<ClientApp>(video.get(), server->ListenPort());
    }
    // Ends both applications, the client first, and forgets the chopper types.
    void StopDemoGame() {
        client.reset();
        server.reset();
        ClearChopperTypesForTests();
    }

    TempDir dir;
    std::unique_ptr<ServerApp> server;
    std::unique_ptr<ClientApp> client;
};

}  // namespace zvtest
