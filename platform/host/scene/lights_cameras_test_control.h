// Test controls that stand up lights, cameras and exposure controls as other
// plug-ins and the host's own classes would make them: standard lights,
// photometric lights (the light itself or one of its sub-animatables answering
// the photometric interface), the camera-visibility custom attribute, cameras
// and exposure controls with named parameters. Never included by plug-in code.
#pragma once

#include "platform/host/params/fixture_blocks_test_control.h"
#include "platform/host/render/tone_operator.h"
#include "platform/host/scene/camera_object.h"
#include "platform/host/scene/custom_attrib.h"
#include "platform/host/scene/light_object.h"

#include <vector>

namespace simhost::testcontrol {

// A standard light of a state type (OMNI_LGT, SPOT_LGT, ...) and class name.
// The caller owns it until a node references it.
GenLight* CreateStandardLight(int type, const MCHAR* className = L"Omni");

// The emitter a photometric interface reports.
struct PhotometricSetup {
  int emitterType = 0;
  std::vector<Point3> shapePoints;
  float radius = 0.0f;
  float intensity = 1500.0f;  // candela
};

// A photometric light whose object answers the interface itself. Its state is
// that of an omni light.
GenLight* CreatePhotometricLight(const PhotometricSetup& setup, const MCHAR* className = L"Free Light");

// A light of another renderer: its first sub-animatable is a photometric part
// answering the interface, and its own parameters are ownerParams (such as
// "spread" and "visibleToCamera"). With part false the sub-animatable answers
// nothing.
GenLight* CreatePartPhotometricLight(const MCHAR* className, const PhotometricSetup& setup,
                                     const std::vector<ParamSpec>& ownerParams, bool part = true);
// The photometric part of such a light (its first sub-animatable).
Animatable* PhotometricPart(GenLight* light);

// A custom attribute answering the camera-visibility interface with visible;
// with answers false it answers no interface.
CustAttrib* CreateCameraVisibilityAttrib(bool visible, bool answers = true);

// A camera with a state, a class name and named parameters; with evaluates
// false its state fails to evaluate.
CameraObject* CreateCamera(const MCHAR* className, const CameraState& state, const std::vector<ParamSpec>& params,
                           bool evaluates = true);

// An exposure control with a class name and named parameters, active.
ToneOperator* CreateExposureControl(const MCHAR* className, const std::vector<ParamSpec>& params);

}  // namespace simhost::testcontrol
