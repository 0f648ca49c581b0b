// Animatables and references: the dependency graph of the host. A maker holds
// references to targets; a target knows its dependents and notifies them when
// it changes, and messages propagate further up while the makers succeed.
#pragma once

#include "platform/host/core/class_id.h"
#include "platform/host/core/strings.h"
#include "platform/host/core/time_value.h"
#include "platform/host/files/chunk_io.h"
#include "platform/win/win_types.h"

#include <cstdint>
#include <vector>

using RefResult = int;
inline constexpr RefResult REF_FAIL = 0;
inline constexpr RefResult REF_SUCCEED = 1;
inline constexpr RefResult REF_DONTCARE = 2;
inline constexpr RefResult REF_STOP = 3;

using RefMessage = unsigned int;
inline constexpr RefMessage REFMSG_TARGET_DELETED = 0x20;
inline constexpr RefMessage REFMSG_CHANGE = 0x50;

using PartID = std::uint64_t;
inline constexpr PartID PART_TOPO = 0x1;
inline constexpr PartID PART_GEOM = 0x2;
inline constexpr PartID PART_TEXMAP = 0x4;
inline constexpr PartID PART_MTL = 0x8;
inline constexpr PartID PART_SELECT = 0x10;
inline constexpr PartID PART_SUBSEL_TYPE = 0x20;
inline constexpr PartID PART_DISPLAY = 0x40;
inline constexpr PartID PART_VERTCOLOR = 0x80;
inline constexpr PartID PART_GFX_DATA = 0x100;
inline constexpr PartID PART_DISP_APPROX = 0x200;
inline constexpr PartID PART_EXTENSION = 0x1000;
// Node moves carry their own bit, outside the object channels.
inline constexpr PartID PART_TM = 0x10000;
inline constexpr PartID PART_ALL = 0x13FF;

inline constexpr SClass_ID NOTIFY_ALL = 0xFFFFFFFFu;

class ReferenceTarget;
class ReferenceMaker;
class IParamBlock2;
class ICustAttribContainer;
class RefEnumProc;
class Interface;
using IObjParam = Interface;
using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = ReferenceMaker*;

class Animatable {
public:
  Animatable() = default;
  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;
  virtual ~Animatable();

  virtual void GetClassName(MSTR& s, bool localized = true) const;
  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual SClass_ID SuperClassID() { return 0; }
  virtual void DeleteThis() { delete this; }

  virtual int NumSubs() { return 0; }
  virtual Animatable* SubAnim(int) { return nullptr; }
  virtual MSTR SubAnimName(int, bool = true) { return MSTR(); }
  virtual int NumParamBlocks() { return 0; }
  virtual IParamBlock2* GetParamBlock(int) { return nullptr; }
  virtual IParamBlock2* GetParamBlockByID(short) { return nullptr; }
  virtual void* GetInterface(ULONG) { return nullptr; }
  virtual void* GetInterface(Interface_ID) { return nullptr; }

  virtual void BeginEditParams(IObjParam*, ULONG, Animatable*) {}
  virtual void EndEditParams(IObjParam*, ULONG, Animatable*) {}

  // Custom attributes: a container made on demand, owned by this animatable and
  // deleted with it (custom_attrib.h).
  ICustAttribContainer* GetCustAttribContainer() const { return custAttribs_; }
  void AllocCustAttribContainer();
  void DeleteCustAttribContainer();

private:
  friend class ReferenceMaker;
  ICustAttribContainer* custAttribs_ = nullptr;
  std::uint64_t enumMark_ = 0;  // the last reference enumeration that visited this one
};

class ReferenceMaker : public Animatable {
public:
  ~ReferenceMaker() override;

  virtual int NumRefs() { return 0; }
  virtual RefTargetHandle GetReference(int) { return nullptr; }
  // Stores the pointer only; ReplaceReference keeps the links both ways.
  virtual void SetReference(int, RefTargetHandle) {}

  // Links slot i to target (null unlinks). The old target is deleted when
  // delOld is set and nothing else refers to it.
  RefResult ReplaceReference(int i, RefTargetHandle target, BOOL delOld = TRUE);
  RefResult DeleteReference(int i) { return ReplaceReference(i, nullptr); }
  RefResult DeleteAllRefs();

  virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                     RefMessage message, BOOL propagate) = 0;

  virtual bool IsRefTarget() { return false; }

  // Scene-file chunks of this maker.
  virtual IOResult Save(ISave*) { return IO_OK; }
  virtual IOResult Load(ILoad*) { return IO_OK; }

  // References the scene file does not keep; the enumeration below passes over them
  // unless asked to include them.
  virtual bool IsPersistentRef(int) { return true; }
  // Targets this maker depends on without holding a reference (as a node's children
  // or a list in a plug-in's own storage).
  virtual int NumIndirectRefs() { return 0; }
  virtual RefTargetHandle GetIndirectReference(int) { return nullptr; }

  // Calls proc on this maker, then on every target below it, depth first: its
  // references, its indirect references and its custom attributes, each as asked.
  // When duplicates are prevented, a maker that proc has met already in the same
  // enumeration (RefEnumProc::BeginEnumeration) is passed over with all below it.
  // False when proc halted the walk.
  bool EnumRefHierarchy(RefEnumProc& proc, bool includeCustAttribs = true, bool includeIndirectRefs = true,
                        bool includeNonPersistentRefs = true, bool preventDuplicatesViaFlag = true);

private:
  friend class ReferenceTarget;
  // Every target this maker is linked to, once per slot.
  std::vector<ReferenceTarget*> linked_;
};

class ReferenceTarget : public ReferenceMaker {
public:
  // Referrers receive REFMSG_TARGET_DELETED and lose their slots.
  ~ReferenceTarget() override;

  bool IsRefTarget() override { return true; }
  // Tells every dependent, in the order they linked; a succeeding dependent that
  // is itself a target passes the message on when propagate is set. A loop in
  // the graph is cut at the target already notifying.
  RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                             SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE,
                             RefTargetHandle hTarget = nullptr);
  int NumDependents() const { return static_cast<int>(dependents_.size()); }
  ReferenceMaker* GetDependent(int i) const { return dependents_[static_cast<std::size_t>(i)]; }
  // A dependency of this on target would close a loop.
  bool DependsOn(ReferenceTarget* target);

  virtual RefTargetHandle Clone(class RemapDir&) { return nullptr; }
  // The host's share of a clone: the custom attributes of `from`, cloned through
  // remap onto `to`; called by every Clone after it has copied its own state.
  void BaseClone(ReferenceTarget* from, ReferenceTarget* to, class RemapDir& remap);
  virtual int RenderBegin(TimeValue, ULONG = 0) { return 0; }
  virtual int RenderEnd(TimeValue) { return 0; }

  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

private:
  friend class ReferenceMaker;
  std::vector<ReferenceMaker*> dependents_;
  bool notifying_ = false;
};

// What a reference enumeration's visitor answers for each maker.
inline constexpr int REF_ENUM_CONTINUE = 0;
inline constexpr int REF_ENUM_SKIP = 1;  // visit nothing below this maker
inline constexpr int REF_ENUM_HALT = 2;  // end the walk

// The visitor of ReferenceMaker::EnumRefHierarchy. Between BeginEnumeration and
// EndEnumeration every maker it is called on is marked, so that walks from several
// roots (the nodes of a scene) visit a shared target once.
class RefEnumProc {
public:
  virtual ~RefEnumProc() = default;
  virtual int proc(ReferenceMaker* rm) = 0;
  void BeginEnumeration();
  void EndEnumeration() { mark_ = 0; }

private:
  friend class ReferenceMaker;
  std::uint64_t mark_ = 0;
};

// Clone bookkeeping: each original is cloned once.
class RemapDir {
public:
  RefTargetHandle CloneRef(RefTargetHandle original);

private:
  std::vector<std::pair<RefTargetHandle, RefTargetHandle>> done_;
};
