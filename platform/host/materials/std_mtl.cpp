/*
 * Implements the Standard material with plain members instead of parameter blocks: colour and
 * amount fields, plus three arrays indexed by map slot for the maps, their switches and their
 * amounts. Each setter stores its value and then notifies dependents of a material change; the
 * time arguments are dropped. The texture maps are its only references, reference i being slot i,
 * so SetSubTexmap goes through ReplaceReference while SetReference writes maps_. Slot ids outside
 * 0 .. 11 are ignored by setters and read back as null, zero or off.
 */
#include "platform/host/materials/std_mtl.h"

#include <array>

namespace {

// One name per slot in slot order, ID_AM first and ID_DP last; the array bound ties its length to
// STD_NUM_MAPS.
const wchar_t* const kSlotNames[STD_NUM_MAPS] = {
    L"Ambient Color", L"Diffuse Color", L"Specular Color", L"Specular Level", L"Glossiness", L"Self-Illumination",
    L"Opacity",       L"Filter Color",  L"Bump",           L"Reflection",     L"Refraction", L"Displacement"};

bool ValidSlot(int id) { return id >= 0 && id < STD_NUM_MAPS; }

class StandardMtl : public StdMat2 {
public:
  // Every amount starts at 1 except bump at 0.3; all slots start empty and switched off.
  StandardMtl() {
    amounts_.fill(1.0f);
    amounts_[ID_BU] = 0.3f;
    maps_.fill(nullptr);
    enabled_.fill(false);
  }
  // Releases the texture-map references before the object goes.
  ~StandardMtl() override { DeleteAllRefs(); }

  Class_ID ClassID() override { return STANDARD_MTL_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Standard"; }

  // mtlNum and backFace are ignored: every face and side gets the same values.
  Color GetDiffuse(int, BOOL) override { return diffuse_; }
  float GetShininess(int, BOOL) override { return shininess_; }
  float GetSelfIllum(int, BOOL) override { return selfIllum_; }
  BOOL GetSelfIllumColorOn(int, BOOL) override { return selfIllumColorOn_ ? TRUE : FALSE; }
  Color GetSelfIllumColor(int, BOOL) override { return selfIllumColor_; }

  void SetDiffuse(const Color& c, TimeValue) override { diffuse_ = c; Changed(); }
  void SetShininess(float v, TimeValue) override { shininess_ = v; Changed(); }
  void SetOpacity(float v, TimeValue) override { opacity_ = v; Changed(); }
  float GetOpacity(TimeValue) override { return opacity_; }
  void SetSelfIllum(float v, TimeValue) override { selfIllum_ = v; Changed(); }
  void SetSelfIllumColorOn(BOOL on) override { selfIllumColorOn_ = on != FALSE; Changed(); }
  void SetSelfIllumColor(const Color& c, TimeValue) override { selfIllumColor_ = c; Changed(); }
  void SetTwoSided(BOOL on) override { twoSided_ = on != FALSE; Changed(); }
  BOOL GetTwoSided() override { return twoSided_ ? TRUE : FALSE; }

  void EnableMap(int id, BOOL on) override {
    if (!ValidSlot(id)) return;
    enabled_[static_cast<std::size_t>(id)] = on != FALSE;
    Changed();
  }
  // An invalid id reads as FALSE.
  BOOL MapEnabled(int id) override { return ValidSlot(id) && enabled_[static_cast<std::size_t>(id)] ? TRUE : FALSE; }
  void SetTexmapAmt(int id, float amount, TimeValue) override {
    if (!ValidSlot(id)) return;
    amounts_[static_cast<std::size_t>(id)] = amount;
    Changed();
  }
  float GetTexmapAmt(int id, TimeValue) override {
    return ValidSlot(id) ? amounts_[static_cast<std::size_t>(id)] : 0.0f;
  }

  int NumSubTexmaps() override { return STD_NUM_MAPS; }
  Texmap* GetSubTexmap(int i) override { return ValidSlot(i) ? maps_[static_cast<std::size_t>(i)] : nullptr; }
  void SetSubTexmap(int i, Texmap* m) override {
    if (!ValidSlot(i)) return;
    // Reference index equals slot index, since the maps are the only references.
    ReplaceReference(i, m);
    // Putting a map in switches the slot on; passing null leaves the switch as it was.
    if (m) enabled_[static_cast<std::size_t>(i)] = true;
    Changed();
  }
  MSTR GetSubTexmapSlotName(int i, bool) override { return ValidSlot(i) ? kSlotNames[i] : MSTR(); }
  int SubTexmapOn(int i) override { return MapEnabled(i); }

  int NumRefs() override { return STD_NUM_MAPS; }
  RefTargetHandle GetReference(int i) override { return GetSubTexmap(i); }
  void SetReference(int i, RefTargetHandle r) override {
    // Called back by the reference machinery, so it only stores; notification is left to the
    // caller.
    if (ValidSlot(i)) maps_[static_cast<std::size_t>(i)] = static_cast<Texmap*>(r);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    // Changes in the maps are accepted without being passed on to this material's dependents.
    return REF_SUCCEED;
  }

private:
  // FOREVER because nothing here animates.
  void Changed() { NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE); }

  Color diffuse_{0.5f, 0.5f, 0.5f};
  Color selfIllumColor_;
  // Differs from Mtl's default shininess of 0.
  float shininess_ = 0.1f;
  float opacity_ = 1.0f;
  float selfIllum_ = 0.0f;
  bool selfIllumColorOn_ = false;
  bool twoSided_ = false;
  std::array<Texmap*, STD_NUM_MAPS> maps_{};
  std::array<bool, STD_NUM_MAPS> enabled_{};
  std::array<float, STD_NUM_MAPS> amounts_{};
};

}  // namespace

StdMat2* NewDefaultStdMat() { return new StandardMtl(); }
