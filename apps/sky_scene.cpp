#include "apps/sky_scene.h"

#include <cmath>

namespace wh::app {

RenderJob MakeDefaultSkyJob(int width, int height, bool elements, bool smoke) {
    RenderJob job;
    job.width = width;
    job.height = height;
    job.hasElements = elements ? 1 : 0;
    job.fov = 1.0f;
    job.settings.background = 1;
    if (smoke) {
        job.settings.gridMillions = 1;
        job.settings.farMillions = 1;
    }

    // Camera frame: X right, Y up, Z backwards (the view looks along -Z).
    const float pitch = 10.0f * 0.017453292519943295f;
    const float c = std::cos(pitch);
    const float s = std::sin(pitch);
    job.camera = {0.0f, -2000.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, -s, c, 0.0f, -c, -s};
    job.prevCamera = job.camera;

    const float sun[3] = {0.35f, 0.85f, 0.4f};
    const float n = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    job.sunDir = {sun[0] / n, sun[1] / n, sun[2] / n};

    CloudDeck deck;
    const float top = deck.params.baseAltitude + deck.params.thickness * (1.0f + deck.params.heightVariation);
    deck.boxMin = {-20000.0f, -20000.0f, deck.params.baseAltitude};
    deck.boxMax = {20000.0f, 20000.0f, top};
    deck.boxCentre = {0.0f, 0.0f, 0.5f * (deck.params.baseAltitude + top)};
    deck.resolutionFactor = 1.0f;
    deck.index = 0;
    CloudVolume volume;
    volume.decks.push_back(deck);
    job.volumes.push_back(volume);
    return job;
}

}  // namespace wh::app
