// Class descriptors: how a plug-in tells the host about each class it offers.
#pragma once

#include "platform/host/scene/reference.h"
#include "platform/host/core/strings.h"

#include <vector>

class ParamBlockDesc2;
class IParamMap2;

class ClassDesc {
public:
  virtual ~ClassDesc() = default;
  virtual int IsPublic() = 0;
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual const MCHAR* ClassName() = 0;
  virtual const MCHAR* NonLocalizedClassName() { return ClassName(); }
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const MCHAR* Category() = 0;
  virtual const MCHAR* InternalName() { return nullptr; }
  virtual HINSTANCE HInstance() { return nullptr; }
  virtual void BeginEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {}
  virtual void EndEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {}
};

// A descriptor that owns parameter-block descriptors: it builds the blocks of
// a new object and their automatic dialogs.
class ClassDesc2 : public ClassDesc {
public:
  int NumParamBlockDescs() const { return static_cast<int>(pbDescs_.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) const;
  ParamBlockDesc2* GetParamBlockDescByID(short id) const;
  void AddParamBlockDesc(ParamBlockDesc2* desc);

  // Creates the auto-constructed blocks of owner as its references.
  void MakeAutoParamBlocks(ReferenceMaker* owner);
  // Opens the automatic dialogs of owner's blocks; closes them again.
  void BeginEditParams(IObjParam* ip, ReferenceMaker* owner, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ReferenceMaker* owner, ULONG flags, Animatable* prev) override;
  // The automatic dialog of map index `map` of block `id` while editing, else null.
  IParamMap2* GetParamMap(short id, int map = 0) const;

private:
  std::vector<ParamBlockDesc2*> pbDescs_;
  std::vector<IParamMap2*> openMaps_;
};
