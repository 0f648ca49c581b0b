// Why a stage of a render failed: in words, for the prompt, the playback window's
// title and the logs, and beside them which stage it was and whether memory ran out,
// which a front end acts on (what it tells the user to lower) without reading the
// words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class RenderStage : int32_t {
    None,            // nothing failed
    MeshExtraction,  // the renderer's extraction of the scene's meshes
    MeshUpload,      // the GPU engine's build and upload of the mesh scene, its materials included
    GpuEngine,       // any other step of the GPU engine
    CpuEngine,
    Renderer,        // the renderer's own work around its engines
};

struct StageError {
    RenderStage stage = RenderStage::None;
    bool outOfMemory = false;
    // "mesh upload: out of memory"; when nothing failed, empty or the words of a step
    // the frame did without.
    std::string text;

    bool Failed() const { return stage != RenderStage::None; }
};

// Words of a failure that say that memory ran out where it did: "the density grid
// could not be built: out of memory"; words that end so already stay as they are.
inline std::string WordsWithMemory(const std::string& words, bool outOfMemory) {
    constexpr std::string_view kRanOut = "out of memory";
    if (!outOfMemory || std::string_view(words).ends_with(kRanOut)) return words;
    return words.empty() ? std::string(kRanOut) : words + ": " + std::string(kRanOut);
}
