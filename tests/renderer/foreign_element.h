// A render element of another class, as another renderer's element would come in the
// host's list: it stores its settings in plain fields.
#pragma once

#include "platform/host/render/bitmap.h"
#include "platform/host/render/render_element.h"

#include <string>

class ForeignElement : public IRenderElement {
public:
  explicit ForeignElement(Class_ID id, Bitmap* output = nullptr) : id_(id), bitmap_(output) {}
  Class_ID ClassID() override { return id_; }
  void SetEnabled(BOOL on) override { enabled_ = on != FALSE; }
  BOOL IsEnabled() override { return enabled_ ? TRUE : FALSE; }
  void SetFilterEnabled(BOOL on) override { filter_ = on != FALSE; }
  BOOL IsFilterEnabled() override { return filter_ ? TRUE : FALSE; }
  void SetElementName(const MCHAR* text) override { name_ = text ? text : L""; }
  const MCHAR* ElementName() override { return name_.c_str(); }
  void SetPBBitmap(PBBitmap*& b) override { bitmap_ = PBBitmap(b ? b->bm : nullptr); }
  void GetPBBitmap(PBBitmap*& b) override { b = &bitmap_; }

private:
  Class_ID id_;
  PBBitmap bitmap_;
  bool enabled_ = true;
  bool filter_ = true;
  std::wstring name_ = L"foreign";
};
