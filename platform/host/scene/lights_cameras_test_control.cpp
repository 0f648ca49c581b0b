/*
 * Builds the test lights, cameras and exposure controls. PhotometricAnswers answers the
 * photometric interface from its own copy of a setup and is mixed either into a light that answers
 * by itself or into a sub-animatable part that PartLight keeps as the reference after its
 * parameter blocks. The camera and exposure control take named parameters through BlockHolder, and
 * every factory hands back a new object, turning a null class name into an empty one.
 */
#include "platform/host/scene/lights_cameras_test_control.h"

#include "platform/host/params/block_holder.h"

namespace simhost::testcontrol {

namespace {

class PhotometricAnswers : public IPhotometricLight {
public:
  explicit PhotometricAnswers(PhotometricSetup setup) : setup_(std::move(setup)) {}
  int GetEmitterType() override { return setup_.emitterType; }
  int GetShapePoints(Point3* points, int bufSize) override {
    const int n = static_cast<int>(setup_.shapePoints.size());
    // Copies at most bufSize points and none when points is null, yet always answers the full
    // count, so a first call with null can size the buffer. With 5 points and bufSize 3, three are
    // copied and 5 is answered.
    for (int i = 0; points && i < n && i < bufSize; ++i) points[i] = setup_.shapePoints[static_cast<std::size_t>(i)];
    return n;
  }
  float GetRadius(TimeValue) override { return setup_.radius; }
  float GetIntensity(TimeValue) override { return setup_.intensity; }

private:
  PhotometricSetup setup_;
};

class PhotometricLight : public GenLight, public PhotometricAnswers {
public:
  PhotometricLight(const PhotometricSetup& setup, const MCHAR* className)
      : GenLight(OMNI_LGT, className ? className : L""), PhotometricAnswers(setup) {}
  void* GetInterface(Interface_ID id) override {
    // The static_cast moves the pointer to the IPhotometricLight base, so a caller casting the
    // void* back gets the right subobject; other ids answer null, and the using-declaration keeps
    // GenLight's other GetInterface overloads visible.
    return id == PHOTOMETRIC_LIGHT_INTERFACE ? static_cast<IPhotometricLight*>(this) : nullptr;
  }
  using GenLight::GetInterface;
};

// A sub-animatable that may answer the photometric interface.
class PhotometricPartObj : public ReferenceTarget, public PhotometricAnswers {
public:
  PhotometricPartObj(const PhotometricSetup& setup, bool answers) : PhotometricAnswers(setup), answers_(answers) {}
  void* GetInterface(Interface_ID id) override {
    // With answers_ false the part answers nothing, which is how CreatePartPhotometricLight's
    // part=false case is made.
    return answers_ && id == PHOTOMETRIC_LIGHT_INTERFACE ? static_cast<IPhotometricLight*>(this) : nullptr;
  }
  using ReferenceTarget::GetInterface;

private:
  bool answers_;
};

// Parameter blocks first, then the photometric part as the last reference and
// the only sub-animatable.
class PartLight : public BlockHolder<GenLight> {
public:
  PartLight(const MCHAR* className, const PhotometricSetup& setup, const std::vector<ParamSpec>& params, bool answers)
      : BlockHolder<GenLight>(FixtureBlockDescs(params), OMNI_LGT, MSTR(className ? className : L"")) {
    // The part takes the reference slot just after the parameter blocks, the one extra reference
    // this class declares, before the fixture values are set.
    ReplaceReference(BlockCount(), new PhotometricPartObj(setup, answers));
    SetFixtureValues(this, params);
  }
  // The part's reference is dropped while the holder is still whole.
  ~PartLight() override { ReplaceReference(BlockCount(), nullptr); }
  int NumSubs() override { return 1; }
  // The part is the only sub-animatable; PhotometricPart reads it through index 0.
  Animatable* SubAnim(int i) override { return i == 0 ? part_ : nullptr; }

protected:
  int NumExtraRefs() override { return 1; }
  RefTargetHandle GetExtraRef(int i) override { return i == 0 ? part_ : nullptr; }
  void SetExtraRef(int i, RefTargetHandle r) override {
    if (i == 0) part_ = r;
  }

private:
  RefTargetHandle part_ = nullptr;
};

class VisibilityAttrib : public CustAttrib, public ILightCameraVisibility {
public:
  VisibilityAttrib(bool visible, bool answers) : visible_(visible), answers_(answers) {}
  BOOL GetVisibleToCamera(TimeValue) override { return visible_ ? TRUE : FALSE; }
  void* GetInterface(Interface_ID id) override {
    // Answers only the camera-visibility id, and only when answers_ is set.
    return answers_ && id == LIGHT_CAMERA_VISIBILITY_INTERFACE ? static_cast<ILightCameraVisibility*>(this)
                                                               : nullptr;
  }
  using CustAttrib::GetInterface;

private:
  bool visible_;
  bool answers_;
};

class ParamCamera : public BlockHolder<CameraObject> {
public:
  ParamCamera(const MCHAR* className, const CameraState& state, const std::vector<ParamSpec>& params, bool evaluates)
      : BlockHolder<CameraObject>(FixtureBlockDescs(params)),
        className_(className ? className : L""),
        state_(state),
        evaluates_(evaluates) {
    SetFixtureValues(this, params);
  }
  Class_ID ClassID() override { return Class_ID(0x7A11, 0xCA3E); }
  void GetClassName(MSTR& s, bool) const override { s = className_; }
  RefResult EvalCameraState(TimeValue, Interval& valid, CameraState* cs) override {
    // Fails when built not to evaluate or given no output, leaving cs and valid untouched;
    // otherwise copies the stored state, valid forever.
    if (!evaluates_ || !cs) return REF_FAIL;
    *cs = state_;
    valid &= FOREVER;
    return REF_SUCCEED;
  }

private:
  MSTR className_;
  CameraState state_;
  bool evaluates_;
};

class ParamToneOperator : public BlockHolder<ToneOperator> {
public:
  ParamToneOperator(const MCHAR* className, const std::vector<ParamSpec>& params)
      : BlockHolder<ToneOperator>(FixtureBlockDescs(params)), className_(className ? className : L"") {
    SetFixtureValues(this, params);
  }
  Class_ID ClassID() override { return Class_ID(0x7A11, 0x70E0); }
  void GetClassName(MSTR& s, bool) const override { s = className_; }

private:
  MSTR className_;
};

}  // namespace

GenLight* CreateStandardLight(int type, const MCHAR* className) {
  return new GenLight(type, className ? className : L"");
}

GenLight* CreatePhotometricLight(const PhotometricSetup& setup, const MCHAR* className) {
  return new PhotometricLight(setup, className);
}

GenLight* CreatePartPhotometricLight(const MCHAR* className, const PhotometricSetup& setup,
                                     const std::vector<ParamSpec>& ownerParams, bool part) {
  return new PartLight(className, setup, ownerParams, part);
}

// A null light gives null rather than a call.
Animatable* PhotometricPart(GenLight* light) { return light ? light->SubAnim(0) : nullptr; }

CustAttrib* CreateCameraVisibilityAttrib(bool visible, bool answers) { return new VisibilityAttrib(visible, answers); }

CameraObject* CreateCamera(const MCHAR* className, const CameraState& state, const std::vector<ParamSpec>& params,
                           bool evaluates) {
  return new ParamCamera(className, state, params, evaluates);
}

ToneOperator* CreateExposureControl(const MCHAR* className, const std::vector<ParamSpec>& params) {
  return new ParamToneOperator(className, params);
}

}  // namespace simhost::testcontrol
