/*
 * Calls the loaded deliverable's script functions as a script would. It first refuses a program
 * where a script function is registered twice. It then calls wildholdPaintStroke with the node,
 * the brush, the points as a script array, two 1.0 floats and the units per metre, and then
 * wildholdCount for #triangles. Both answers reach the run only when both calls succeed.
 */
#include "apps/host_script_stroke.h"

#include "apps/growth_pipeline.h"
#include "platform/host/script/script_test_control.h"

namespace wh::app {
namespace {

namespace tc = simhost::testcontrol;

std::string Narrow(const MSTR& s) { return std::string(s.begin(), s.end()); }

// Calls a script function; null with the engine's error text on failure.
Value* Call(const MCHAR* fn, std::vector<Value*> args, std::string& error) {
  // The engine's text is kept apart so that the error reads "painting: <function>: <engine text>".
  std::string scriptError;
  Value* answer = tc::CallPrimitive(fn, std::move(args), &scriptError);
  if (!answer) error = "painting: " + Narrow(fn) + ": " + scriptError;
  return answer;
}

// Negative answers, such as the -1 a run starts with, print as plain numbers; others go through
// Count.
std::string Answer(int v) { return v < 0 ? std::to_string(v) : Count(static_cast<std::size_t>(v)); }

}  // namespace

bool ScriptStrokeOnHost(INode* node, int brush, const std::vector<Vec3>& points, float unitsPerMetre,
                        ScriptStrokeRun& run, std::string& error) {
  // Resetting first means any failure leaves the -1 answers the report prints.
  run = ScriptStrokeRun{};
  // A program that also carried the deliverable's script functions would show here.
  const std::vector<MSTR> twice = tc::DuplicatePrimitiveNames();
  if (!twice.empty()) {
    error = "painting: script function " + Narrow(twice.front()) + " is registered twice";
    return false;
  }
  auto* line = new Array();
  for (const Vec3& p : points) line->append(new Point3Value(Point3(p.x, p.y, p.z)));
  Value* painted = Call(L"wildholdPaintStroke",
                        {new MAXNode(node), new Integer(brush), line, new Float(1.0f), new Float(1.0f),
                         new Float(unitsPerMetre)},
                        error);
  // wildholdCount is asked only after a successful paint, so error keeps the paint call's text
  // when that failed.
  Value* counted = painted ? Call(L"wildholdCount", {new MAXNode(node), Name::intern(L"triangles")}, error) : nullptr;
  if (painted && counted) {
    run.painted = painted->to_int();
    run.counted = counted->to_int();
  }
  // The collection runs on every path once the calls are made, success or failure.
  tc::CollectValues();
  if (!painted || !counted) return false;
  // Calls that succeed but paint no triangles still count as a failure.
  if (run.painted <= 0) {
    error = "painting: wildholdPaintStroke answered " + std::to_string(run.painted);
    return false;
  }
  return true;
}

std::string FormatScriptStrokeReport(const ScriptStrokeRun& run) {
  return "script    wildholdPaintStroke painted one dab stroke: " + Answer(run.painted) +
         " painted triangles; wildholdCount #triangles answered " + Answer(run.counted) + "\n";
}

}  // namespace wh::app
