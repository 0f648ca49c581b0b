// The script functions: argument checks and conversions, then the plant
// object's own operations. The aging functions forward to the aging modifier
// through the table it fills at load.
#include "plants/wildhold_script.h"

#include "common/out_of_memory.h"
#include "common/wide_format.h"
#include "growth/generator/brush.h"
#include "plants/aging_calls.h"
#include "plants/paint/brush_setting_rows.h"
#include "plants/paint/items_restore.h"
#include "plants/paint/paint_mode.h"
#include "plants/wildhold_obj.h"
#include "platform/host/scene/inode.h"
#include "platform/host/undo/hold.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The eraser's hash seed for script calls: the same call removes the same plants.
constexpr uint32_t kScriptEraseSeed = 12345;

// Script errors are the engine's to report; running out of memory becomes one.
template <class Body>
Value* Guarded(const char* name, Body&& body) {
  return wh::OutOfMemoryAs<MAXScriptException>(name, std::forward<Body>(body));
}

void CheckArgCountBetween(const MCHAR* fn, int least, int most, int given) {
  if (given < least || given > most) throw ArgCountError(fn, least, given);
}

int ClampedCount(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }
Value* CountValue(std::size_t n) { return new Integer(ClampedCount(n)); }

// A 1-based script number as a 0-based index; the lowest int stays below 0.
int ZeroBased(int oneBased) { return oneBased == INT_MIN ? INT_MIN : oneBased - 1; }

bool EditsNumber(const BrushSettingRow& row) {
  return row.field == BrushField::kFloat || row.field == BrushField::kInt;
}

// The first float or int row with this label, case included; rows that edit no
// number (headers, colours, the button) are passed over.
const BrushSettingRow* FindSettingRow(std::wstring_view setting) {
  for (const BrushSettingRow& row : BrushSettingRows())
    if (EditsNumber(row) && row.label && setting == row.label) return &row;
  return nullptr;
}

// Limited to the row's range while still a float, so no value overflows the int.
void WriteSetting(wh::Brush& brush, const BrushSettingRow& row, float value) {
  if (row.field == BrushField::kFloat)
    brush.*row.floats[0] = std::clamp(value, row.min, row.max);
  else
    brush.*row.intField = static_cast<std::int32_t>(std::clamp(value + 0.5f, row.min, row.max));
}

}  // namespace

Value* WildholdBrushes(Value**, int count) {
  check_arg_count(L"wildholdBrushes", 0, count);
  return Guarded("wildholdBrushes", [&]() -> Value* {
    auto* names = new Array();
    for (const wh::Brush& brush : wh::BuiltInBrushes()) names->append(new String(wh::Widen(brush.name).c_str()));
    return names;
  });
}

Value* WildholdPaintStroke(Value** args, int count) {
  CheckArgCountBetween(L"wildholdPaintStroke", 3, 6, count);
  return Guarded("wildholdPaintStroke", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const int brush = args[1]->to_int();
    if (!args[2]->is_array()) throw TypeError(L"wildholdPaintStroke: points must be an array of point3", args[2]);
    const auto* array = static_cast<const Array*>(args[2]);
    std::vector<Point3> points;
    points.reserve(array->data.size());
    for (const Value* v : array->data) points.push_back(v->to_point3());
    const float scale = count > 3 ? args[3]->to_float() : 1.0f;
    const float density = count > 4 ? args[4]->to_float() : 1.0f;
    const float unitsPerMetre = count > 5 ? args[5]->to_float() : 1.0f;
    // Made first, so a stroke that was painted is always answered.
    auto* answer = new Integer(-1);
    answer->value = WildholdPaintProc::ScriptPaintStroke(node, ZeroBased(brush), points, scale, density, unitsPerMetre);
    return answer;
  });
}

Value* WildholdVersion(Value**, int count) {
  check_arg_count(L"wildholdVersion", 0, count);
  return Guarded("wildholdVersion", [&]() -> Value* { return new String(L"" WH_PLANTS_VERSION); });
}

// The radius stays in scene units and applies in object space, as the paint
// mode's eraser does.
Value* WildholdErase(Value** args, int count) {
  CheckArgCountBetween(L"wildholdErase", 3, 4, count);
  return Guarded("wildholdErase", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const Point3 centre = args[1]->to_point3();
    const float radius = args[2]->to_float();
    const float strength = count > 3 ? args[3]->to_float() : 1.0f;
    auto* answer = new Integer(-1);
    WildholdObj* obj = WildholdObj::OfNode(node);
    if (!obj) return answer;
    const Point3 local = centre * Inverse(node->GetObjectTM(CurrentTime()));
    // The step is recorded even when nothing goes, as a script expects one per call.
    theHold.Begin();
    try {
      theHold.Put(new ItemsRestore(obj, kUndoScriptErase));
      obj->EraseAt(local, radius, -1, strength, kScriptEraseSeed);
      theHold.Accept(kUndoScriptErase);
    } catch (...) {
      theHold.Cancel();  // the items as they were
      throw;
    }
    answer->value = ClampedCount(obj->PaintedTriangleCount());
    return answer;
  });
}

Value* WildholdCount(Value** args, int count) {
  check_arg_count(L"wildholdCount", 2, count);
  return Guarded("wildholdCount", [&]() -> Value* {
    const WildholdObj* obj = WildholdObj::OfNode(args[0]->to_node());
    if (!obj) return new Integer(-1);
    if (args[1] == Name::intern(L"triangles")) return CountValue(obj->PaintedTriangleCount());
    return CountValue(obj->paintedItems.size());
  });
}

// Edits the object's copy of a brush for later strokes: painted items keep their
// snapshots, so nothing is rebuilt and there is no undo step.
Value* WildholdBrushSet(Value** args, int count) {
  check_arg_count(L"wildholdBrushSet", 4, count);
  return Guarded("wildholdBrushSet", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const int brush = args[1]->to_int();
    const std::wstring setting = args[2]->to_string();
    const float value = args[3]->to_float();
    WildholdObj* obj = WildholdObj::OfNode(node);
    if (!obj) return &false_value;
    obj->SyncBrushes();
    const int index = ZeroBased(brush);
    if (index < 0 || static_cast<std::size_t>(index) >= obj->brushes.size()) return &false_value;
    if (std::isnan(value)) return &false_value;
    const BrushSettingRow* row = FindSettingRow(setting);
    if (!row) return &false_value;
    WriteSetting(obj->brushes[static_cast<std::size_t>(index)], *row, value);
    return &true_value;
  });
}

// Presets count from 1 for "Custom", which keeps the object's own, as does anything lower.
Value* WildholdAutoGrow(Value** args, int count) {
  CheckArgCountBetween(L"wildholdAutoGrow", 2, 3, count);
  return Guarded("wildholdAutoGrow", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const int preset = args[1]->to_int();
    const float year = count > 2 ? args[2]->to_float() : -1.0f;
    auto* answer = new Integer(-1);
    answer->value = WildholdObj::AutoGrow(node, ZeroBased(preset), year);
    return answer;
  });
}

Value* WildholdInfo(Value** args, int count) {
  check_arg_count(L"wildholdInfo", 1, count);
  return Guarded("wildholdInfo", [&]() -> Value* {
    return new String(WildholdObj::InfoString(args[0]->to_node()).c_str());
  });
}

Value* WildholdAgingInfo(Value** args, int count) {
  check_arg_count(L"wildholdAgingInfo", 1, count);
  return Guarded("wildholdAgingInfo", [&]() -> Value* {
    INode* node = args[0]->to_node();
    return new String(AgingCalls().agingInfo(node).c_str());
  });
}

// The channel goes on as given: the rollout and the command read 1 to 3 as 0,
// a script asks for exactly the channel it names.
Value* WildholdAgeMaterials(Value** args, int count) {
  CheckArgCountBetween(L"wildholdAgeMaterials", 1, 2, count);
  return Guarded("wildholdAgeMaterials", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const int channel = count > 1 ? args[1]->to_int() : 0;
    return BooleanValue(AgingCalls().applyAgedMaterials(node, channel));
  });
}

Value* WildholdAgeTargets(Value** args, int count) {
  check_arg_count(L"wildholdAgeTargets", 1, count);
  return Guarded("wildholdAgeTargets", [&]() -> Value* {
    INode* node = args[0]->to_node();
    return new Integer(AgingCalls().ageTargets(node));
  });
}
