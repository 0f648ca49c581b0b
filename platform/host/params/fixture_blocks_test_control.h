// Test control: parameter blocks described by a list of named, typed values,
// for the fixtures that stand for other plug-ins' materials, lights, cameras
// and exposure controls. Never included by plug-in code.
#pragma once

#include "platform/host/maths/color.h"
#include "platform/host/params/param_block.h"

#include <vector>

class Texmap;

namespace simhost::testcontrol {

// One parameter of a fixture. Floats, ints and booleans take value.r;
// colours the whole value; texture maps take map (the block then owns it).
struct ParamSpec {
  ParamSpec(int b, const wchar_t* n, ParamType2 ty, const AColor& v = AColor(), Texmap* m = nullptr,
            const wchar_t* label = nullptr)
      : block(b), name(n), type(ty), value(v), map(m), slotLabel(label) {}

  int block;
  const wchar_t* name;
  ParamType2 type;
  AColor value;
  Texmap* map;
  const wchar_t* slotLabel;  // the sub-texture-map slot name of a map parameter
};

// Descriptors of blocks 0, 1, ... holding the parameters in the order given
// (ids from 0 in each block, all animatable). They live for the process.
std::vector<ParamBlockDesc2*> FixtureBlockDescs(const std::vector<ParamSpec>& params);

// Sets the values of the specs on the object whose blocks were made from
// FixtureBlockDescs of the same list.
void SetFixtureValues(Animatable* obj, const std::vector<ParamSpec>& params);

}  // namespace simhost::testcontrol
