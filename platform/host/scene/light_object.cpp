/*
 * GenLight keeps one LightState that its setters write and EvalLightState copies out whole, valid
 * forever; the test-control factory makes such a light, switched on or off and able or unable to
 * evaluate.
 */
#include "platform/host/scene/light_object.h"

#include "platform/host/core/host_test_control.h"

GenLight::GenLight(int type, MSTR className) : className_(std::move(className)) { state_.type = type; }

void GenLight::GetClassName(MSTR& s, bool) const { s = className_; }

RefResult GenLight::EvalLightState(TimeValue, Interval& valid, LightState* ls) {
  // On failure neither ls nor valid is touched.
  if (!evaluates_ || !ls) return REF_FAIL;
  *ls = state_;
  valid &= FOREVER;
  return REF_SUCCEED;
}

void GenLight::SetAtten(TimeValue, int which, float f) {
  // Any other which value is ignored.
  if (which == ATTEN_START) state_.attenStart = f;
  else if (which == ATTEN_END) state_.attenEnd = f;
}

namespace simhost::testcontrol {

LightObject* CreateLight(int type, bool on, bool evaluates) {
  auto* light = new GenLight(type, L"Light");
  light->SetUseLight(on);
  light->SetEvaluates(evaluates);
  return light;
}

}  // namespace simhost::testcontrol
