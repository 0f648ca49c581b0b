// A fresh host, device, settings record and statistics for each test of the render
// setup and the script functions.
#pragma once

#include "engines/gpu/gpu_test_control.h"
#include "engines/records/render_settings.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/render/render_cycle.h"
#include "platform/host/scene/lights_cameras_test_control.h"
#include "platform/host/script/script_test_control.h"
#include "renderer/cloud_renderer.h"
#include "renderer/last_render_stats.h"
#include "renderer/playback/playback_window.h"
#include "renderer/scene_caches.h"
#include "renderer/setup/setup_test_control.h"

#include <gtest/gtest.h>

#include <cstring>

class SetupTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    ClosePlaybackOnShutdown();  // its worker must not outlive the windows the reset forgets
    simhost::testcontrol::ResetAll();
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();
    InitRenderSettings(&GlobalRenderSettings());
    GlobalLastRenderStats() = LastRenderStats{};
    owsetup::testcontrol::ResetLiveStats();
    ClearAllCaches();
  }

  // A render of an empty scene (sky and sun) through a camera by the host's render
  // cycle, with the engine and samples asked for; the frames rendered.
  static int RenderEmptyScene(int engine, int width, int height, int samples) {
    RenderSettings& s = GlobalRenderSettings();
    s.engine = engine;
    s.aa = samples;
    CameraObject* camera = simhost::testcontrol::CreateCamera(L"Physical", CameraState{}, {});
    INode* node = GetCOREInterface()->CreateObjectNode(camera, L"Camera");
    node->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(0, -50, 10)));
    OLCloudRenderer renderer;
    Bitmap output(width, height);
    RenderCycle cycle;
    cycle.viewNode = node;
    cycle.output = &output;
    const int frames = RunRenderCycle(renderer, cycle, {0});
    GetCOREInterface()->DeleteNode(node);
    return frames;
  }

  // The record Render leaves after a successful GPU render.
  static void FillAsAGpuRender() {
    LastRenderStats& s = GlobalLastRenderStats();
    s.valid = 1;
    s.gpu = 1;
    s.width = 1920;
    s.height = 1080;
    s.samples = 64;
    s.gridsBaked = 2;
    s.gridsReused = 3;
    s.boltSegments = 17;
    s.ms = 12346.0;
    s.bakeMs = 2500.0;
    s.voxels = 123456789;
    s.cachedGridBytes = 3ll << 29;  // 1.5 GiB
  }

  static bool SettingsEqual(const RenderSettings& a, const RenderSettings& b) {
    return std::memcmp(&a, &b, sizeof(RenderSettings)) == 0;
  }
};
