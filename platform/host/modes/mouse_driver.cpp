// Mouse input as a user gives it in the simulated viewport, handed to the
// current command mode's mouse procedure the way the host hands it on.
#include "platform/host/core/host_test_control.h"
#include "platform/host/modes/mode_state.h"

namespace {

using simhost::ModeState;

// The current mode's procedure, with the points of its click sequence.
MouseCallBack* CurrentProc(ModeState& s, int& numPoints) {
  numPoints = 1;
  MouseCallBack* proc = s.stack.back()->MouseProc(&numPoints);
  if (numPoints < 1) numPoints = 1;
  return proc;
}

bool InSequence(const ModeState& s) { return s.sequenceMode && s.sequenceMode == s.stack.back(); }

void EndSequence(ModeState& s) {
  s.sequenceMode = nullptr;
  s.nextPoint = 0;
}

int Flags(const ModeState& s, bool ctrl) { return (ctrl ? MOUSE_CTRL : 0) | (s.buttonDown ? MOUSE_LBUTTON : 0); }

// A click of the sequence: the procedure's answer 0, or its last point, ends it.
int SendPoint(ModeState& s, int x, int y, bool ctrl) {
  int numPoints = 1;
  MouseCallBack* proc = CurrentProc(s, numPoints);
  if (!proc) return -1;
  const int answer = proc->proc(s.ViewportWindow(), MOUSE_POINT, s.nextPoint, Flags(s, ctrl), IPoint2{x, y});
  if (!InSequence(s)) return answer;  // the procedure left its mode
  if (answer == 0 || ++s.nextPoint >= numPoints) EndSequence(s);
  return answer;
}

int SendMove(ModeState& s, int msg, int point, int x, int y, bool ctrl) {
  int numPoints = 1;
  MouseCallBack* proc = CurrentProc(s, numPoints);
  if (!proc) return -1;
  const int answer = proc->proc(s.ViewportWindow(), msg, point, Flags(s, ctrl), IPoint2{x, y});
  if (answer == 0 && InSequence(s)) EndSequence(s);
  return answer;
}

}  // namespace

namespace simhost::testcontrol {

int MousePress(int x, int y, bool ctrl) {
  ModeState* s = ModeAccess::State();
  if (!s || s->buttonDown) return -1;
  s->buttonDown = true;
  if (!InSequence(*s)) {
    s->sequenceMode = s->stack.back();
    s->nextPoint = 0;
  }
  return SendPoint(*s, x, y, ctrl);
}

int MouseDrag(int x, int y, bool ctrl) {
  ModeState* s = ModeAccess::State();
  if (!s || !s->buttonDown || !InSequence(*s)) return -1;
  return SendMove(*s, MOUSE_MOVE, s->nextPoint, x, y, ctrl);
}

int MouseRelease(int x, int y, bool ctrl) {
  ModeState* s = ModeAccess::State();
  if (!s || !s->buttonDown) return -1;
  s->buttonDown = false;
  if (!InSequence(*s)) return -1;
  return SendPoint(*s, x, y, ctrl);
}

int MouseFreeMove(int x, int y, bool ctrl) {
  ModeState* s = ModeAccess::State();
  if (!s || s->buttonDown) return -1;
  // Between the clicks of a sequence the mouse moves for the next point.
  if (InSequence(*s)) return SendMove(*s, MOUSE_MOVE, s->nextPoint, x, y, ctrl);
  return SendMove(*s, MOUSE_FREEMOVE, 0, x, y, ctrl);
}

int MouseAbort() {
  ModeState* s = ModeAccess::State();
  if (!s) return -1;
  const int point = InSequence(*s) ? s->nextPoint : 0;
  s->buttonDown = false;
  EndSequence(*s);
  int numPoints = 1;
  MouseCallBack* proc = CurrentProc(*s, numPoints);
  return proc ? proc->proc(s->ViewportWindow(), MOUSE_ABORT, point, 0, IPoint2{0, 0}) : -1;
}

}  // namespace simhost::testcontrol
