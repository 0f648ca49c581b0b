#include "platform/host/scene/light_object.h"

#include "platform/host/core/host_test_control.h"

namespace {

// A light with a fixed state, for tests and the command-line host.
class FixedLight : public LightObject {
public:
  FixedLight(int type, bool on, bool evaluates) : evaluates_(evaluates) {
    state_.type = type;
    state_.on = on ? TRUE : FALSE;
  }
  Class_ID ClassID() override { return Class_ID(0x7A11, 0x1160); }
  void GetClassName(MSTR& s, bool) const override { s = L"Light"; }
  RefResult EvalLightState(TimeValue, Interval& valid, LightState* ls) override {
    if (!evaluates_ || !ls) return REF_FAIL;
    *ls = state_;
    valid = FOREVER;
    return REF_SUCCEED;
  }

private:
  LightState state_;
  bool evaluates_;
};

}  // namespace

namespace simhost::testcontrol {

LightObject* CreateLight(int type, bool on, bool evaluates) { return new FixedLight(type, on, evaluates); }

}  // namespace simhost::testcontrol
