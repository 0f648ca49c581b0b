// Modifiers: objects that change the data of the object below them in a node's
// modifier stack, with the per-application context the host keeps for each.
#pragma once

#include "platform/host/scene/object.h"

class INode;

// Which channels of an object a modifier reads and writes.
using ChannelMask = ULONG;
inline constexpr ChannelMask TOPO_CHANNEL = 1u << TOPO_CHAN_NUM;
inline constexpr ChannelMask GEOM_CHANNEL = 1u << GEOM_CHAN_NUM;
inline constexpr ChannelMask TEXMAP_CHANNEL = 1u << TEXMAP_CHAN_NUM;
inline constexpr ChannelMask MTL_CHANNEL = 1u << MTL_CHAN_NUM;
inline constexpr ChannelMask SELECT_CHANNEL = 1u << SELECT_CHAN_NUM;
inline constexpr ChannelMask SUBSEL_TYPE_CHANNEL = 1u << SUBSEL_TYPE_CHAN_NUM;
inline constexpr ChannelMask DISP_ATTRIB_CHANNEL = 1u << DISP_ATTRIB_CHAN_NUM;
inline constexpr ChannelMask VERTCOLOR_CHANNEL = 1u << VERT_COLOR_CHAN_NUM;

// Data a modifier keeps for one of its applications (one node's stack entry).
class LocalModData {
public:
  virtual ~LocalModData() = default;
  virtual LocalModData* Clone() = 0;
};

// The host's record of one application of a modifier; it owns the local data.
class ModContext {
public:
  ModContext() = default;
  ~ModContext() { delete localData; }
  ModContext(const ModContext&) = delete;
  ModContext& operator=(const ModContext&) = delete;

  LocalModData* localData = nullptr;
};

class Modifier : public BaseObject {
public:
  // The times over which the modifier's own contribution stays the same.
  virtual Interval LocalValidity(TimeValue) { return FOREVER; }
  virtual ChannelMask ChannelsUsed() = 0;
  virtual ChannelMask ChannelsChanged() = 0;
  // The object class the modifier works on; the stack converts its input to it.
  virtual Class_ID InputType() { return triObjectClassID; }
  // Changes os->obj in place at t; narrows the validity of the channels it writes.
  virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;
};
