// A physical camera's exposure and lens for the render entry and the playback
// window, read by parameter name. Host thread only.
#pragma once

#include "platform/host/core/time_value.h"

class CameraObject;

// The exposure value of the scene's physical-camera exposure control when it is
// the current control and active at t: the camera's own exposure (its EV, or
// its f-number, shutter and ISO) when it has one, else the control's EV.
// False, with ev unchanged, without such a control or any EV to read.
bool GetSceneExposure(CameraObject* camera, TimeValue t, float& ev);

// The camera's depth of field (aperture radius in scene units, focus distance)
// and motion blur (on, shutter in frames 0..2). The outputs start at 0, 0, 0
// and 0.5; targetDistance is the focus unless the camera specifies its own.
// True when depth of field or motion blur is on; false without a camera.
bool GetCameraLens(CameraObject* camera, TimeValue t, float targetDistance, float& aperture, float& focusDistance,
                   int& motionBlur, float& shutter);
