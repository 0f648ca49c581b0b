/*
 * Implements the host's bitmap texture: a map with a file name, an owned image, and a standard UV
 * generator held as its only reference. LoadMapFiles and Update read the file only while no image
 * is held, and ReloadBitmapAndUpdate always reads it. EvalColor samples the nearest pixel at the
 * generator's UV. SetBitmapTexImage lets a test hand it an image directly; after that, loads and
 * updates read no file.
 */
#include "platform/host/materials/bitmap_tex.h"

#include "platform/host/materials/bitmap_file.h"
#include "platform/host/materials/materials_test_control.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

class BitmapTexture : public BitmapTex {
public:
  // The UV generator is held as reference 0 and is released with the other references by
  // DeleteAllRefs in the destructor.
  BitmapTexture() { ReplaceReference(0, GetNewDefaultUVGen()); }
  ~BitmapTexture() override { DeleteAllRefs(); }

  Class_ID ClassID() override { return BMTEX_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Bitmap"; }

  void SetMapName(const MCHAR* name) override {
    // A null name becomes empty, which ReadBitmapFile rejects on the next read, leaving no image.
    name_ = name ? name : L"";
    NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE);
  }
  const MCHAR* GetMapName() override { return name_.c_str(); }
  Bitmap* GetBitmap(TimeValue) override { return bitmap_.get(); }
  void ReloadBitmapAndUpdate() override {
    ReadImage();
    NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE);
  }
  StdUVGen* GetUVGen() override { return uvGen_; }
  UVGen* GetTheUVGen() override { return uvGen_; }

  int LoadMapFiles(TimeValue) override {
    // The file is read only when nothing is loaded, so repeated loads and updates touch it once. A
    // failed read is tried again on the next call.
    if (!bitmap_) ReadImage();
    return bitmap_ ? 1 : 0;
  }
  void Update(TimeValue t, Interval& valid) override {
    LoadMapFiles(t);
    valid &= Validity(t);
  }

  // The nearest pixel, the image wrapping in both directions; v = 1 is the top row.
  AColor EvalColor(ShadeContext& sc) override {
    const Bitmap* bm = bitmap_.get();
    if (!bm || bm->Width() <= 0 || bm->Height() <= 0 || !uvGen_) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    Point2 uv, duv;
    uvGen_->GetUV(sc, uv, duv);
    const auto wrap = [](float c, int n) {
      // Maps c into [0, 1). NaN and infinities become 0. For example, c = -0.25 and n = 4 give f =
      // 0.75 and i = 3. The clamp catches f * n rounding up to n.
      const double f = std::isfinite(c) ? c - std::floor(static_cast<double>(c)) : 0.0;
      const int i = static_cast<int>(f * n);
      return i < 0 ? 0 : (i >= n ? n - 1 : i);
    };
    const int x = wrap(uv.x, bm->Width());
    // v is flipped, so in a 4-row image v = 0 gives row 3.
    const int y = bm->Height() - 1 - wrap(uv.y, bm->Height());
    BMM_Color_fl p;
    bm->GetPixels(x, y, 1, &p);
    return AColor(p.r, p.g, p.b, p.a);
  }

  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? uvGen_ : nullptr; }
  void SetReference(int i, RefTargetHandle r) override {
    // Only index 0 is stored; other indices are ignored.
    if (i == 0) uvGen_ = static_cast<StdUVGen*>(r);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

  // Takes ownership and replaces any held image without sending a change message.
  void SetImage(std::unique_ptr<Bitmap> image) { bitmap_ = std::move(image); }

private:
  // A file that cannot be read leaves no image, as a missing map does in the host.
  void ReadImage() {
    std::string error;
    // Running out of memory while building the image is treated like an unreadable file. The error
    // text is dropped in both cases.
    try {
      bitmap_ = simhost::ReadBitmapFile(name_, error);
    } catch (const std::bad_alloc&) {
      bitmap_.reset();
    }
  }

  MSTR name_;
  std::unique_ptr<Bitmap> bitmap_;
  StdUVGen* uvGen_ = nullptr;
};

}  // namespace

BitmapTex* NewDefaultBitmapTex() { return new BitmapTexture(); }

namespace simhost::testcontrol {

void SetBitmapTexImage(BitmapTex* map, std::unique_ptr<Bitmap> image) {
  // Maps not created by NewDefaultBitmapTex are left unchanged.
  if (auto* tex = dynamic_cast<BitmapTexture*>(map)) tex->SetImage(std::move(image));
}

}  // namespace simhost::testcontrol
