// What the renderer's last Render did, stage by stage: kept on the renderer for the
// host's front end to report. Host thread only.
#pragma once

#include "engines/records/stage_error.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct RenderRecord {
  int answer = 0;         // what Render returned
  bool gpu = false;       // the picture came from the GPU engine
  std::string device;     // the GPU device's name, when it rendered
  StageError gpuError;    // why the GPU path failed when the automatic engine fell back
  std::string prompt;     // the prompt line Render showed, if any
  StageError meshError;   // why the scene's meshes were left out, when their extraction failed
  StageError failure;     // why Render wrote no picture, when an engine or the renderer failed
  int32_t width = 0;
  int32_t height = 0;
  int32_t samples = 0;    // samples per pixel rendered
  std::size_t volumes = 0;
  std::size_t decks = 0;
  std::size_t triangles = 0;  // of the mesh scene
  // Of those, the ones the engine that drew the frame drew: the GPU engine's upload;
  // none on the CPU engine, which draws no meshes.
  std::size_t drawnTriangles = 0;
  std::size_t lights = 0;     // of the mesh scene
  std::size_t elements = 0;   // render elements written
  int32_t boltSegments = 0;   // lightning the GPU engine drew
  // Milliseconds: the scene walk; the mesh extraction; the environment analysis;
  // the GPU engine's Begin (grids, lighting grids, mesh upload, lightning); the
  // passes with their resolves (the whole frame on the CPU engine, which builds
  // its grids as it goes); writing the bitmaps, intermediate pictures included.
  double gatherMs = 0.0;
  double extractionMs = 0.0;
  double environmentMs = 0.0;
  double bakeMs = 0.0;
  double passesMs = 0.0;
  double finishMs = 0.0;
};
