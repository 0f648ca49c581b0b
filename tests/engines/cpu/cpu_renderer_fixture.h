// A small cloud job that the CPU engine renders in milliseconds: one deck of a few
// thousand voxels seen from below and to the side.
#pragma once

#include "engines/records/render_job.h"

#include <cmath>

namespace whtest {

inline CloudDeck SmallDeck() {
    CloudDeck deck;
    deck.params.octaves = 2;
    deck.params.erosion = 0.0f;
    deck.params.coverage = 0.8f;
    deck.params.baseAltitude = 900.0f;
    deck.params.thickness = 700.0f;
    deck.boxMin = {-1500.0f, -1500.0f, 900.0f};
    deck.boxMax = {1500.0f, 1500.0f, 1900.0f};
    deck.boxCentre = {0.0f, 0.0f, 1400.0f};
    deck.resolutionFactor = 1.0f;
    return deck;
}

// Camera at `pos` looking along +y, pitched up by `pitchDeg`.
inline void AimCamera(RenderJob& job, float x, float y, float z, float pitchDeg) {
    const float e = pitchDeg * 0.017453292519943295f;
    const float c = std::cos(e);
    const float s = std::sin(e);
    job.camera = {x, y, z, 1.0f, 0.0f, 0.0f, 0.0f, -s, c, 0.0f, -c, -s};
}

inline RenderJob SmallJob() {
    RenderJob job;
    job.width = 24;
    job.height = 16;
    job.fov = 1.2f;
    AimCamera(job, 0.0f, -3000.0f, 300.0f, 25.0f);
    const float n = std::sqrt(0.35f * 0.35f + 0.85f * 0.85f + 0.4f * 0.4f);
    job.sunDir = {0.35f / n, 0.85f / n, 0.4f / n};
    job.settings.gridMillions = 1;
    job.settings.gi = 0;
    job.settings.giQuality = 0;
    CloudVolume volume;
    volume.decks.push_back(SmallDeck());
    job.volumes.push_back(volume);
    return job;
}

}  // namespace whtest
