/*
 * The old exposure control is deleted only after op_ has moved on, and setting the current one
 * again does nothing.
 */
#include "platform/host/render/tone_operator.h"

ToneOperatorInterface::~ToneOperatorInterface() { SetToneOperator(nullptr); }

void ToneOperatorInterface::SetToneOperator(ToneOperator* op) {
  if (op == op_) return;
  ToneOperator* old = op_;
  op_ = op;
  if (old) old->DeleteThis();
}
