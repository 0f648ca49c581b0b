// `wildhold render` end to end on a tiny frame: the small block grown and aged by the
// plant deliverable, rendered by the renderer's deliverable with the cloud product's
// cloud through the host's render cycle.
#include "apps/cli_options.h"
#include "apps/host_playback.h"
#include "apps/host_render.h"
#include "tests/apps/tiny_render.h"

#include "engines/finish/host_bitmaps.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/scene/inode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using whtest::kPlugins;
using whtest::TinyRender;

TEST(HostRender, TellsTheWholeStoryInOnePictureAndTwelveElements) {
  wh::app::HostRenderRun run;
  std::string error;
  int barCalls = 0;
  std::string title;
  ASSERT_TRUE(wh::app::RunRenderOnHost(TinyRender(0), kPlugins, run, error, nullptr,
                                       [&](const std::string& t, int, int) {
                                         title = t;
                                         ++barCalls;
                                       }))
      << error;
  // The plants were grown, the buildings aged, and both reached the renderer.
  EXPECT_GT(run.grow.triangles, 0u);
  ASSERT_FALSE(run.host.agingStatus.empty());
  EXPECT_EQ(run.host.agingStatus[0].rfind(L"Year ", 0), 0u);
  EXPECT_GT(run.render.triangles, run.grow.triangles);
  EXPECT_EQ(run.grow.mesh.TriangleCount(), 0u) << "the renderer takes the plants from the object: the job keeps no copy";
  EXPECT_TRUE(run.render.gpu) << "the automatic engine on the CPU backend's device";
  EXPECT_EQ(run.render.samples, 1);
  EXPECT_EQ(run.render.volumes, 1u);
  EXPECT_EQ(run.render.elements, 12u);
  EXPECT_EQ(run.render.prompt.rfind("OstluneWildhold Render: 1 spp on ", 0), 0u) << run.render.prompt;
  EXPECT_EQ(title, "OstluneWildhold Render: rendering clouds");
  EXPECT_EQ(barCalls, 2) << "one pass, then the end";

  ASSERT_EQ(run.images.size(), 13u);
  for (size_t i = 0; i < run.images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.images[i].name, i == 0 ? std::string() : std::string(RenderElementName(static_cast<int>(i) - 1)));
    EXPECT_EQ(run.images[i].width, 48);
    EXPECT_EQ(run.images[i].rgba.size(), 48u * 27u * 4u);
  }

  // The top rows are sky, and it is blue.
  const std::vector<uint8_t>& picture = run.images[0].rgba;
  double r = 0, g = 0, b = 0;
  for (size_t i = 0; i < 2u * 48u; ++i) {
    r += picture[4 * i];
    g += picture[4 * i + 1];
    b += picture[4 * i + 2];
  }
  EXPECT_GT(b, r * 1.2);
  EXPECT_GT(b, g);

  // Clouds: wherever the Thickness element sees one, the Clouds Only element has alpha.
  const double cover = wh::app::CloudCover(run);
  EXPECT_GT(cover, 0.0);
  EXPECT_LT(cover, 1.0);
  const std::vector<uint8_t>& thickness = run.images[10].rgba;
  const std::vector<uint8_t>& clouds = run.images[2].rgba;
  for (size_t i = 0; i < 48u * 27u; ++i) {
    if (thickness[4 * i] > 0) {
      EXPECT_GT(clouds[4 * i + 3], 0) << i;
    }
  }

  // Every surface has a depth in metres: the bottom row is the courtyard, its plants
  // and the buildings around it.
  ASSERT_EQ(run.rawDepth.size(), 48u * 27u);
  for (float d : run.rawDepth) {
    EXPECT_TRUE(std::isfinite(d) && (d > 0.0f || d == -1.0f)) << d;
  }
  for (size_t x = 0; x < 48; ++x) EXPECT_GT(run.rawDepth[26 * 48 + x], 0.0f) << x;

  const std::string report = wh::app::FormatHostRenderReport(run, TinyRender(0));
  EXPECT_NE(report.find("render    48 x 27, 1 samples per pixel on the GPU engine on "), std::string::npos) << report;
  EXPECT_NE(report.find("prompt: OstluneWildhold Render: 1 spp"), std::string::npos) << report;
  EXPECT_NE(report.find("aging     "), std::string::npos) << report;
  EXPECT_EQ(report.rfind("budget    1M plant triangles, as --budget gives, within the ", 0), 0u) << report;

  // The device backend on one launch thread gives the same bytes.
  wh::app::HostRenderRun one;
  ASSERT_TRUE(wh::app::RunRenderOnHost(TinyRender(1), kPlugins, one, error)) << error;
  ASSERT_EQ(one.images.size(), run.images.size());
  for (size_t i = 0; i < run.images.size(); ++i) EXPECT_EQ(one.images[i].rgba, run.images[i].rgba) << i;
}

// The scene of `options` rendered with its plants, then with the plant node not
// renderable.
bool RenderWithAndWithoutPlants(const wh::app::RenderOptions& options, wh::app::RenderSceneRun& scene,
                                wh::app::HostRenderRun& with, wh::app::HostRenderRun& without, std::string& error) {
  const auto both = [&](const wh::app::RenderScene& s, std::string& e) {
    if (!wh::app::RenderPicture(options, s, with, e)) return false;
    s.plants->SetRenderable(FALSE);
    return wh::app::RenderPicture(options, s, without, e);
  };
  return wh::app::RunOnRenderScene(options, kPlugins, scene, error, nullptr, both) &&
         with.rawDepth.size() == without.rawDepth.size();
}

// A pixel shows a plant where the frame without the plants is farther away there, or
// shows nothing.
bool ShowsAPlant(const wh::app::HostRenderRun& with, const wh::app::HostRenderRun& without, size_t i) {
  const float d = with.rawDepth[i], behind = without.rawDepth[i];
  return d > 0.0f && (behind < 0.0f || d < 0.99f * behind);
}

// The default picture frames what the plug-ins make: over the generated block the
// plants cover a share of it, and not only the lawn's grass along its bottom.
TEST(HostRender, TheDefaultPictureShowsPlantsOnTheFacadeAndTheLawn) {
  wh::app::RenderOptions options;  // the main job's block and framing, at a fifth of its plants
  options.grow.budget = 5e6;
  options.width = 96;
  options.height = 54;
  options.samples = 1;
  options.gridMillions = 1;
  wh::app::RenderSceneRun scene;
  wh::app::HostRenderRun with, without;
  std::string error;
  ASSERT_TRUE(RenderWithAndWithoutPlants(options, scene, with, without, error)) << error;
  ASSERT_EQ(with.rawDepth.size(), 96u * 54u);
  EXPECT_LT(without.render.triangles, with.render.triangles);

  size_t plants = 0, abovePlants = 0;
  const size_t above = 96u * 36u;  // the top two thirds: the facade, trees and sky
  for (size_t i = 0; i < with.rawDepth.size(); ++i) {
    if (ShowsAPlant(with, without, i)) {
      ++plants;
      abovePlants += i < above ? 1 : 0;
    }
  }
  const double share = static_cast<double>(plants) / static_cast<double>(with.rawDepth.size());
  const double shareAbove = static_cast<double>(abovePlants) / static_cast<double>(above);
  std::printf("plants cover %.1f%% of the picture, %.1f%% of its top two thirds\n", 100.0 * share, 100.0 * shareAbove);
  EXPECT_GT(share, 0.02);
  EXPECT_GT(shareAbove, 0.002) << "ivy and trees before the facade";
  EXPECT_GT(wh::app::CloudCover(with), 0.0);
}

// A file of this process alone in the temporary folder, which other checkouts and
// other users share.
std::string ScratchPath(const char* name) { return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name; }

// A 40 x 40 m lawn of 2 m quads centred on (x, y), as an OBJ file.
std::string WriteLawn(const char* name, double x, double y) {
  const std::string path = ScratchPath(name);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return path;
  for (int j = 0; j <= 20; ++j)
    for (int i = 0; i <= 20; ++i) std::fprintf(f, "v %.17g %.17g 0\n", x - 20 + 2 * i, y - 20 + 2 * j);
  std::fputs("usemtl 39\n", f);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) {
      const int a = 21 * j + i + 1;
      std::fprintf(f, "f %d %d %d %d\n", a, a + 1, a + 22, a + 21);
    }
  std::fclose(f);
  return path;
}

// Over a lawn at a UTM position, where floats step by half a metre, the scene is the
// one over the same lawn at the origin: the camera frames the lawn about its local
// origin, and the plants cover a share of the picture, which is the same picture.
TEST(HostRender, ALawnFarFromTheOriginShowsItsPlantsAsAtTheOrigin) {
  std::vector<uint8_t> pictures[2];
  const std::pair<double, double> at[2] = {{0, 0}, {500000, 5400000}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    wh::app::RenderOptions options = TinyRender(0);
    options.grow.year = 30.0f;
    options.grow.targetsPath = WriteLawn("wh_far_lawn.obj", at[k].first, at[k].second);
    wh::app::RenderSceneRun scene;
    wh::app::HostRenderRun with, without;
    std::string error;
    ASSERT_TRUE(RenderWithAndWithoutPlants(options, scene, with, without, error)) << error;
    std::remove(options.grow.targetsPath.c_str());
    EXPECT_EQ(scene.grow.origin.offset, (std::array<double, 3>{at[k].first, at[k].second, 0}));
    size_t plants = 0;
    for (size_t i = 0; i < with.rawDepth.size(); ++i) plants += ShowsAPlant(with, without, i) ? 1 : 0;
    EXPECT_GT(static_cast<double>(plants) / static_cast<double>(with.rawDepth.size()), 0.05);
    ASSERT_FALSE(with.images.empty());
    pictures[k] = with.images[0].rgba;
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

// Stage errors as the renderer records them: the words, and beside them the stage
// and whether memory ran out.
const StageError kNone;
StageError OutOfMemory(RenderStage stage, const char* text) { return {stage, true, text}; }
StageError Failed(RenderStage stage, const char* text) { return {stage, false, text}; }

// A scene with meshes whose picture lacks them fails, naming the cause: their
// extraction lost them, the automatic engine fell back to the CPU engine, which draws
// none, or the GPU engine uploaded none. Engine = CPU asks for clouds, sky and sun.
// A stage short of memory also says what the run holds and what it can lower: the
// stage's mark tells, not its words.
TEST(HostRender, APictureWithoutTheScenesMeshesFailsAndNamesTheCause) {
  wh::app::RenderSceneRun plants, targets, bare;
  plants.grow.triangles = 500;
  plants.grow.targets.materialIds.assign(40, 39);
  targets.grow.targets.triangles.assign(9, 1.0f);
  const auto record = [](size_t triangles, size_t drawn, bool gpu, const StageError& gpuError,
                         const StageError& meshError) {
    RenderRecord r;
    r.triangles = triangles;
    r.drawnTriangles = drawn;
    r.gpu = gpu;
    r.gpuError = gpuError;
    r.meshError = meshError;
    return r;
  };
  const StageError extractionOom = OutOfMemory(RenderStage::MeshExtraction, "mesh extraction: out of memory");
  wh::app::RenderOptions block, cpu, fromFile;
  cpu.cpuEngine = true;
  fromFile.grow.targetsPath = "lawn.obj";
  fromFile.grow.budget = 3e6;
  fromFile.width = 160;
  fromFile.height = 90;
  const struct {
    const char* what;
    const wh::app::RenderSceneRun& run;
    const wh::app::RenderOptions& options;
    RenderRecord render;
    const char* error;  // empty: the picture stands
  } cases[] = {
      {"drawn on the GPU", plants, block, record(600, 600, true, kNone, kNone), ""},
      {"a scene without meshes", bare, block, record(0, 0, false, kNone, kNone), ""},
      {"the extraction lost them", plants, block, record(0, 0, true, kNone, extractionOom),
       "rendering: none of the scene's meshes reached the renderer (mesh extraction: out of memory). It holds 40 "
       "target triangles and 500 plant triangles beside a 480 x 270 render: grow fewer plants (an earlier --year) "
       "or a smaller render (--width, --height)"},
      {"the extraction lost them over targets from a file", plants, fromFile,
       record(0, 0, true, kNone, extractionOom),
       "rendering: none of the scene's meshes reached the renderer (mesh extraction: out of memory). It holds 40 "
       "target triangles and 500 plant triangles beside a 160 x 90 render: grow fewer plants (a lower --budget or "
       "an earlier --year), give fewer target triangles (--targets) or a smaller render (--width, --height)"},
      {"the targets never reached it", targets, cpu, record(0, 0, false, kNone, kNone),
       "rendering: none of the scene's meshes reached the renderer"},
      {"the CPU engine after a failed upload", plants, fromFile,
       record(600, 0, false, OutOfMemory(RenderStage::MeshUpload, "mesh upload: out of memory"), kNone),
       "rendering: the frame was drawn on the CPU engine, which draws no meshes, after the GPU failed: mesh upload: "
       "out of memory. It holds 40 target triangles and 500 plant triangles beside a 160 x 90 render: grow fewer "
       "plants (a lower --budget or an earlier --year), give fewer target triangles (--targets) or a smaller "
       "render (--width, --height)"},
      {"the CPU engine after the GPU's grids failed", plants, block,
       record(600, 0, false, Failed(RenderStage::GpuEngine, "GI grid: out of memory"), kNone),
       "rendering: the frame was drawn on the CPU engine, which draws no meshes, after the GPU failed: GI grid: out "
       "of memory"},
      {"the CPU engine after a step marked out of memory, whatever its words", plants, block,
       record(600, 0, false, OutOfMemory(RenderStage::GpuEngine, "GPU context allocation"), kNone),
       "rendering: the frame was drawn on the CPU engine, which draws no meshes, after the GPU failed: GPU context "
       "allocation. It holds 40 target triangles and 500 plant triangles beside a 480 x 270 render: grow fewer "
       "plants (an earlier --year) or a smaller render (--width, --height)"},
      {"the CPU engine without a device", targets, block, record(1, 0, false, kNone, kNone),
       "rendering: the frame was drawn on the CPU engine, which draws no meshes, as there is no CUDA device"},
      {"a GPU engine that uploaded none", plants, block, record(600, 0, true, kNone, kNone),
       "rendering: the GPU engine drew none of the scene's meshes"},
      {"Engine = CPU, asked for", plants, cpu, record(600, 0, false, kNone, kNone), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(wh::app::SceneWasDrawn(c.options, c.run, c.render, error), *c.error == '\0');
    EXPECT_EQ(error, c.error);
  }
}

// A renderer that wrote no picture says which stage failed and how, the GPU's failure
// too when the CPU engine failed in its place, that memory ran out where the words do
// not say it, and what to lower when it did.
TEST(HostRender, ARenderWithoutAPictureNamesTheStageAndWhatToLower) {
  wh::app::RenderSceneRun run;
  run.grow.triangles = 500;
  run.grow.targets.materialIds.assign(40, 39);
  const wh::app::RenderOptions options;
  const StageError uploadOom = OutOfMemory(RenderStage::MeshUpload, "mesh upload: out of memory");
  const std::string lower = ". It holds 40 target triangles and 500 plant triangles beside a 480 x 270 render: grow "
                            "fewer plants (an earlier --year) or a smaller render (--width, --height)";
  const struct {
    const char* what;
    StageError failure, gpuError;
    const char* prompt;
    std::string why;
  } cases[] = {
      {"the CPU engine out of memory after the GPU", OutOfMemory(RenderStage::CpuEngine, "out of memory"), uploadOom,
       "", ": its CPU engine failed (out of memory) after the GPU failed (mesh upload: out of memory)" + lower},
      {"the CPU engine's worker refused after the GPU ran out",
       Failed(RenderStage::CpuEngine, "the CPU engine's worker thread could not be started"), uploadOom, "",
       ": its CPU engine failed (the CPU engine's worker thread could not be started) after the GPU failed (mesh "
       "upload: out of memory)" + lower},
      {"the CPU engine alone", OutOfMemory(RenderStage::CpuEngine, "out of memory"), kNone, "",
       ": its CPU engine failed (out of memory)" + lower},
      {"the CPU engine's grid, then the GPU's",
       OutOfMemory(RenderStage::CpuEngine, "the density grid could not be built"),
       OutOfMemory(RenderStage::GpuEngine, "grid allocation"), "",
       ": its CPU engine failed (the density grid could not be built: out of memory) after the GPU failed (grid "
       "allocation: out of memory)" + lower},
      {"the renderer itself", OutOfMemory(RenderStage::Renderer, "out of memory"), kNone, "",
       ": the renderer failed (out of memory)" + lower},
      {"the GPU alone, not for memory", Failed(RenderStage::GpuEngine, "render kernel: unspecified launch failure"),
       kNone, "OstluneWildhold Render (GPU): render kernel: unspecified launch failure",
       ": the GPU failed (render kernel: unspecified launch failure)"},
      {"no stage failed", kNone, kNone, "a prompt", " (a prompt)"},
      {"nothing said", kNone, kNone, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RenderRecord record;
    record.failure = c.failure;
    record.gpuError = c.gpuError;
    record.prompt = c.prompt;
    EXPECT_EQ(wh::app::WhyNoPicture(options, run, record), c.why);
  }
}

// A device too small for the scene: the automatic engine falls back to the CPU engine
// for the host, and both jobs fail on its picture, naming the GPU's failure (the
// window's title tells it), with nothing to write.
TEST(HostRender, RenderAndPlaybackFailWhenTheGpuCannotHoldTheScene) {
  wh::app::PlaybackOptions playback;
  playback.scene = TinyRender(0);
  playback.maxSamples = 1;
  wh::app::HostRenderRun render;
  wh::app::HostPlaybackRun played;
  std::string renderError, playbackError;
  const auto both = [&](const wh::app::RenderScene& scene, std::string&) {
    cpu::testcontrol::SetDeviceMemory(size_t(8) << 20);  // not even the cloud's grids fit
    EXPECT_FALSE(wh::app::RenderPicture(playback.scene, scene, render, renderError));
    static_cast<wh::app::RenderSceneRun&>(played) = render;  // the same scene
    EXPECT_FALSE(wh::app::PlayOnScene(playback, scene, played, playbackError));
    return true;
  };
  std::string error;
  ASSERT_TRUE(wh::app::RunOnRenderScene(playback.scene, kPlugins, render, error, nullptr, both)) << error;
  cpu::testcontrol::Reset();

  const std::string cause = "drawn on the CPU engine, which draws no meshes, after the GPU failed: ";
  EXPECT_EQ(renderError.rfind("rendering: the frame was " + cause, 0), 0u) << renderError;
  EXPECT_EQ(renderError.substr(renderError.size() - 15), ": out of memory") << renderError;
  EXPECT_FALSE(render.render.gpu);
  EXPECT_GT(render.render.triangles, 0u);
  EXPECT_EQ(render.render.drawnTriangles, 0u);
  EXPECT_EQ(render.render.prompt,
            "OstluneWildhold Render: rendered on the CPU (GPU failed: " + render.render.gpuError.text + ")")
      << "the host's own render still falls back";
  EXPECT_EQ(renderError.substr(renderError.size() - render.render.gpuError.text.size()), render.render.gpuError.text);
  EXPECT_TRUE(render.images.empty());

  EXPECT_EQ(playbackError.rfind("playback: the window's picture was " + cause, 0), 0u) << playbackError;
  EXPECT_EQ(playbackError.substr(playbackError.size() - 15), ": out of memory") << playbackError;
  EXPECT_TRUE(played.cpu);
  EXPECT_TRUE(played.rgba.empty());
}

// The GPU's final resolve out of the device's memory (the CPU backend's test control,
// armed once the pass is done): the frame falls back to the CPU engine, and the render
// fails naming the GPU's failure and what the run can lower.
TEST(HostRender, AGpuResolveOutOfMemorySaysWhatToLower) {
  const wh::app::RenderOptions options = TinyRender(0);
  wh::app::HostRenderRun run;
  std::string renderError;
  const auto render = [&](const wh::app::RenderScene& scene, std::string&) {
    bool armed = false;
    const auto bar = [&armed](const std::string&, int done, int total) {
      if (armed || done < total) return;
      armed = true;
      cpu::testcontrol::FailCall(cpu::Api::Memcpy, 1, cudaErrorMemoryAllocation);
    };
    EXPECT_FALSE(wh::app::RenderPicture(options, scene, run, renderError, nullptr, bar));
    cpu::testcontrol::ClearFailures();
    EXPECT_TRUE(armed);
    return true;
  };
  std::string error;
  ASSERT_TRUE(wh::app::RunOnRenderScene(options, kPlugins, run, error, nullptr, render)) << error;
  EXPECT_TRUE(run.render.gpuError.outOfMemory) << run.render.gpuError.text;
  const std::string failed = "after the GPU failed: " + run.render.gpuError.text + ". It holds ";
  EXPECT_NE(renderError.find(failed), std::string::npos) << renderError;
  EXPECT_TRUE(renderError.ends_with(" plant triangles beside a 48 x 27 render: grow fewer plants (an earlier --year) "
                                    "or a smaller render (--width, --height)"))
      << renderError;
}

// Targets from a file that give plants nothing to grow on are said to, as `grow` says
// it, before any memory is weighed: triangles too small to sample refuse the run, as
// they fail `grow`; ids that bear no plants let it render the targets alone.
TEST(HostRender, TargetsWithNothingToGrowOnAreToldFirst) {
  const auto write = [&](const char* name, const char* text) {
    const std::string path = ScratchPath(name);
    std::FILE* out = std::fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
      std::fputs(text, out);
      std::fclose(out);
    }
    return path;
  };
  const struct {
    const char* what;
    std::string path;
    bool weighed;
    const char* words;  // what the refusal is, or what the budget line starts with
  } cases[] = {
      {"triangles under the sampler's smallest area",
       write("wh_tiny_targets.obj", "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nv 1 0 0\nv 1.1 0 0\nv 1 0.1 0\nusemtl 39\n"
                                    "f 1 2 3\nf 4 5 6\n"),
       false, wh::app::kNoSurfaceError},
      {"no city material ids", write("wh_plain_targets.obj", "v 0 0 0\nv 9 0 0\nv 0 9 0\nf 1 2 3\n"), true,
       "budget    no plant triangles: nothing was planned: the targets carry no city material ids"},
      {"glass only", write("wh_glass_targets.obj", "v 0 0 0\nv 9 0 0\nv 0 9 0\nusemtl 13\nf 1 2 3\n"), true,
       "budget    no plant triangles: nothing was planned: no sample lies on a city material that plants grow on"},
      {"a lawn", write("wh_lawn_targets.obj", "v 0 0 0\nv 9 0 0\nv 0 9 0\nusemtl 39\nf 1 2 3\n"), true,
       "budget    1M plant triangles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wh::app::RenderOptions options = TinyRender(0);
    options.grow.targetsPath = c.path;
    options.grow.budget = 1e6;
    wh::app::RenderSceneRun run;
    std::string error;
    EXPECT_EQ(wh::app::WeighSceneRun(options, wh::app::FrameWeight{.width = 48, .height = 27}, run, error),
              c.weighed);
    if (c.weighed) {
      EXPECT_EQ(run.budgetLine.rfind(c.words, 0), 0u) << run.budgetLine;
    } else {
      EXPECT_EQ(error, c.words);
    }
    std::remove(c.path.c_str());
  }
}

// The most a run plans lives in the job and in the usage text; they must tell the same.
TEST(HostRender, TheUsageGivesTheMostPlannedBudget) {
  std::string usage = wh::app::CliUsage();
  for (size_t at = usage.find("\n                "); at != std::string::npos; at = usage.find("\n                "))
    usage.replace(at, 17, " ");
  const std::string budget = "that fit the memory the run has, 1000000 to " +
                             std::to_string(static_cast<long long>(wh::app::kMostPlannedBudget)) + ";";
  EXPECT_NE(usage.find(budget), std::string::npos) << budget;
}

TEST(HostRender, AMissingRendererFailsCleanlyAndRendersNothing) {
  wh::app::RenderPlugins plugins = kPlugins;
  plugins.renderer = "no/such/OstluneWildholdRender.so";
  wh::app::HostRenderRun run;
  std::string error;
  EXPECT_FALSE(wh::app::RunRenderOnHost(TinyRender(0), plugins, run, error));
  EXPECT_EQ(error.rfind("loading the renderer: ", 0), 0u) << error;
  EXPECT_TRUE(run.images.empty());

  wh::app::RenderOptions wrong = TinyRender(0);
  wrong.samples = 0;
  EXPECT_FALSE(wh::app::RunRenderOnHost(wrong, kPlugins, run, error));
  EXPECT_EQ(error, "--samples must be 1 to 256");
}

// The playback job reads how far the window has come from its title, as a user does.
TEST(HostPlayback, ReadsTheSamplesFromTheWindowsTitle) {
  const struct {
    const char* title;
    int samples;
  } cases[] = {
      {"OstluneWildhold Render 0.2.0 - 240x135 - 16 spp - 12.5 ms (bake 900 ms) - 0.3 fps - Wildhold CPU device", 16},
      {"OstluneWildhold Render 0.2.0 - 64x36 - 1 spp - 3.0 ms (bake 0 ms) - 2.0 fps - CPU  [paused]", 1},
      {"OstluneWildhold Render - playback", 0},         // no picture yet
      {"OstluneWildhold Render 0.2.0 - playback", 0},   // statistics off
      {"OstluneWildhold Render 0.2.0 - 64x36 - x spp - 3.0 ms", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wh::app::TitleSamples(c.title), c.samples) << c.title;
}

// And which engine drew the picture, with the GPU's failure when the CPU engine drew in
// its place, whatever else the title says after it.
TEST(HostPlayback, ReadsTheEngineFromTheWindowsTitle) {
  const struct {
    const char* title;
    const char* engine;
  } cases[] = {
      {"OstluneWildhold Render 0.2.0 - 240x135 - 16 spp - 12.5 ms (bake 900 ms) - 0.3 fps - Wildhold CPU device",
       "Wildhold CPU device"},
      {"OstluneWildhold Render 0.2.0 - 64x36 - 1 spp - 3.0 ms (bake 0 ms) - 2.0 fps - CPU  [paused]", "CPU"},
      {"OstluneWildhold Render 0.2.0 - 64x36 - 1 spp - 3.0 ms (bake 0 ms) - 2.0 fps - CPU (GPU failed: mesh upload: "
       "out of memory)",
       "CPU (GPU failed: mesh upload: out of memory)"},
      {"OstluneWildhold Render 0.2.0 - 64x36 - 1 spp - 3.0 ms (bake 9 ms) - 2.0 fps - Wildhold CPU device - without "
       "meshes (mesh extraction: out of memory)  [paused]",
       "Wildhold CPU device"},
      {"OstluneWildhold Render - playback", ""},
      {"OstluneWildhold Render 0.2.0 - playback", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wh::app::TitleEngine(c.title), c.engine) << c.title;
}

}  // namespace
