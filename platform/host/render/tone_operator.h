// Exposure controls (tone operators): the scene's one exposure control, reached
// through the core interface's tone-operator interface. Its settings are
// parameters, read by name.
#pragma once

#include "platform/host/scene/reference.h"

inline constexpr SClass_ID TONE_OPERATOR_CLASS_ID = 0x20D0;
inline constexpr Interface_ID TONE_OPERATOR_INTERFACE{0x1563269C, 0x7EC41D84};

class ToneOperator : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return TONE_OPERATOR_CLASS_ID; }
  // Whether the control applies at t (switched on).
  virtual BOOL Active(TimeValue) { return active_ ? TRUE : FALSE; }
  virtual void SetActive(BOOL on, TimeValue) { active_ = on != FALSE; }

private:
  bool active_ = true;
};

// Answered by Interface::GetInterface(TONE_OPERATOR_INTERFACE). It owns the
// scene's exposure control: one it replaces is deleted.
class ToneOperatorInterface {
public:
  ToneOperatorInterface() = default;
  ToneOperatorInterface(const ToneOperatorInterface&) = delete;
  ToneOperatorInterface& operator=(const ToneOperatorInterface&) = delete;
  ~ToneOperatorInterface();

  // Null when the scene has none.
  ToneOperator* GetToneOperator() const { return op_; }
  void SetToneOperator(ToneOperator* op);

private:
  ToneOperator* op_ = nullptr;
};
