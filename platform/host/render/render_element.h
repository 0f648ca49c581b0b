// Render elements: passes a renderer writes beside its main image, each into its own
// bitmap, and the host's list of them that a render cycle hands the renderer.
#pragma once

#include "platform/host/scene/reference.h"

#include <vector>

class PBBitmap;

// Special effects, among them the render elements. Every one carries a name.
class SpecialFX : public ReferenceTarget {
public:
  MSTR name;
};

class IRenderElement : public SpecialFX {
public:
  SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
  virtual void SetEnabled(BOOL enabled) = 0;
  virtual BOOL IsEnabled() = 0;
  virtual void SetFilterEnabled(BOOL filterEnabled) = 0;
  virtual BOOL IsFilterEnabled() = 0;
  virtual void SetElementName(const MCHAR* newName) = 0;
  virtual const MCHAR* ElementName() = 0;
  // The element's output bitmap; the host sets it before a render.
  virtual void SetPBBitmap(PBBitmap*& bitmap) = 0;
  virtual void GetPBBitmap(PBBitmap*& bitmap) = 0;
};

// The render elements of a scene as a renderer reads them.
class IRenderElementMgr {
public:
  virtual ~IRenderElementMgr() = default;
  // Whether the elements render at all (the render setup's switch).
  virtual BOOL GetElementsActive() = 0;
  virtual int NumRenderElements() = 0;
  // Null outside 0 .. NumRenderElements() - 1.
  virtual IRenderElement* GetRenderElement(int index) = 0;
};

namespace simhost {

// The host's list of render elements: it references each element it holds and
// deletes the ones nothing else references when they leave it or it goes.
class RenderElementList : public IRenderElementMgr, public ReferenceMaker {
public:
  ~RenderElementList() override;

  // Appends the element; false for null, an element already listed or one that
  // is not a render element.
  bool AddRenderElement(IRenderElement* element);
  bool RemoveRenderElement(IRenderElement* element);
  void SetElementsActive(bool active) { active_ = active; }

  BOOL GetElementsActive() override { return active_ ? TRUE : FALSE; }
  int NumRenderElements() override { return static_cast<int>(elements_.size()); }
  IRenderElement* GetRenderElement(int index) override;

  int NumRefs() override { return static_cast<int>(elements_.size()); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message, BOOL) override;

private:
  std::vector<IRenderElement*> elements_;
  bool active_ = true;
};

}  // namespace simhost
