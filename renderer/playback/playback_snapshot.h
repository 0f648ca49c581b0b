// The playback window's view of the scene: every tick it builds a job of the
// scene at the host's current time through the active viewport, and a signature
// of what the job's picture depends on. Host thread only.
#pragma once

#include "engines/records/render_job.h"
#include "engines/records/stage_error.h"
#include "platform/host/core/time_value.h"

#include <cstdint>
#include <string>

struct PlaybackState;

// Preview sizes: the client size times previewScale, within these bounds.
inline constexpr int kPreviewMinWidth = 64;
inline constexpr int kPreviewMinHeight = 36;
inline constexpr int kPreviewMaxSize = 4096;

// The job of a preview frame at the host's current time: the scene walk (not a
// final render), the active viewport's camera, the meshes of cache slot 0, the
// exposure, the units and the environment, sized by the window's client area.
// The transparent background shows as the sky gradient, since the window has
// no alpha. False, with job and signature untouched, without the host interface
// or the window. meshFailure (may be null) says why the job holds none of the
// scene's meshes when their extraction failed, and is emptied otherwise.
bool SnapshotPlaybackJob(PlaybackState& state, RenderJob* job, uint64_t* signature,
                         StageError* meshFailure = nullptr);

// 64-bit FNV-1a over what the job's picture depends on: t, the size, the field of
// view, the camera rows, the projection, the sun, every volume's placement and
// decks, the settings record, the environment's generation and the mesh scene's
// stamps, then the background and every volume's material and grid stamp.
uint64_t PlaybackSignature(const RenderJob& job, TimeValue t);
