/*
 * Backs the script value types with a collector, a primitive table and a recorded script log, each
 * a process-wide object behind its own mutex. Value's operator new lists every allocation unless
 * the thread is pinned, which keeps constants and interned names out of the list; operator delete
 * takes freed values off it, and CollectValues deletes whatever is still listed. Primitives add
 * themselves to the table on construction and note repeated names, and CallPrimitive looks them up
 * by name. ExecuteMAXScriptScript records each text and answers from a queue the tests fill.
 */
#include "platform/host/script/script_values.h"

#include "platform/host/script/script_test_control.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Non-ASCII characters become '?', so a name written with é shows a ? in an exception message.
std::string Narrow(const MSTR& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// These names fill ConversionError's text: converting a String to Integer reads 'Unable to
// convert: String to type: Integer'.
const char* KindName(const Value* v) {
  if (!v) return "null";
  switch (v->Kind()) {
    case ValueKind::Undefined: return "undefined";
    case ValueKind::Ok: return "OK";
    case ValueKind::Boolean: return "BooleanClass";
    case ValueKind::Integer: return "Integer";
    case ValueKind::Float: return "Float";
    case ValueKind::String: return "String";
    case ValueKind::Name: return "Name";
    case ValueKind::Point3: return "Point3";
    case ValueKind::Color: return "Color";
    case ValueKind::Array: return "Array";
    case ValueKind::Node: return "MAXNode";
  }
  return "Value";
}

// Every collectable value, for the collector of the tests.
struct Heap {
  std::mutex mutex;
  std::vector<void*> live;
};
// Constants and names are allocated while pinned and never collected.
thread_local bool tPinned = false;
Heap& TheHeap() {
  static Heap* heap = new Heap();  // outlives every value
  return *heap;
}

class Constant : public Value {
public:
  explicit Constant(ValueKind k) : kind_(k) {}
  ValueKind Kind() const override { return kind_; }

private:
  ValueKind kind_;
};

// Pins the allocations of the enclosing block; used around each constant and name made below.
struct PinScope {
  PinScope() { tPinned = true; }
  ~PinScope() { tPinned = false; }
};

struct Primitives {
  std::mutex mutex;
  std::vector<Primitive*> table;  // load order
  std::vector<MSTR> clashes;      // names registered while already registered
};
Primitives& ThePrimitives() {
  static Primitives p;
  return p;
}

struct ScriptLog {
  std::mutex mutex;
  std::vector<MSTR> texts;
  std::deque<bool> answers;
};
ScriptLog& TheScriptLog() {
  static ScriptLog log;
  return log;
}

}  // namespace

void* Value::operator new(std::size_t size) {
  void* p = ::operator new(size);
  Heap& h = TheHeap();
  // Pinned allocations are never listed, so CollectValues cannot reach them.
  if (!tPinned) {
    std::lock_guard lock(h.mutex);
    // If the list cannot grow, the memory is freed and bad_alloc propagates, so no collectable
    // value exists without being listed.
    try {
      h.live.push_back(p);
    } catch (...) {
      ::operator delete(p);
      throw;
    }
  }
  return p;
}

// Also reached when a constructor throws (a string out of memory): that value
// must leave the collector's list, or it would be freed twice.
void Value::operator delete(void* p) noexcept {
  Heap& h = TheHeap();
  {
    std::lock_guard lock(h.mutex);
    // Searched from the back, where the newest values sit; a pointer that is not listed (a pinned
    // constant, or one already swapped out by CollectValues) is simply freed.
    auto it = std::find(h.live.rbegin(), h.live.rend(), p);
    if (it != h.live.rend()) h.live.erase(std::next(it).base());
  }
  ::operator delete(p);
}

int Value::to_int() const { throw ConversionError(const_cast<Value*>(this), L"Integer"); }
int Float::to_int() const {
  // -2^31 and 2^31 are exact in float; the range is [-2^31, 2^31).
  if (!(value >= -2147483648.0f && value < 2147483648.0f))
    throw ConversionError(const_cast<Float*>(this), L"Integer");
  // Example: -1.7f gives -1 and 3.9f gives 3; NaN fails both comparisons and throws.
  return static_cast<int>(value);
}

float Value::to_float() const { throw ConversionError(const_cast<Value*>(this), L"Float"); }
bool Value::to_bool() const { throw ConversionError(const_cast<Value*>(this), L"BooleanClass"); }
const MCHAR* Value::to_string() const { throw ConversionError(const_cast<Value*>(this), L"String"); }
::Point3 Value::to_point3() const { throw ConversionError(const_cast<Value*>(this), L"Point3"); }
::Point3 Value::to_color() const { throw ConversionError(const_cast<Value*>(this), L"Color"); }
INode* Value::to_node() const { throw ConversionError(const_cast<Value*>(this), L"MAXNode"); }

Name* Name::intern(const MCHAR* s) {
  static std::mutex mutex;
  static std::map<MSTR, Name*>* names = new std::map<MSTR, Name*>();
  std::lock_guard lock(mutex);
  // A null string interns as the empty name.
  const MSTR key = s ? s : L"";
  auto it = names->find(key);
  if (it != names->end()) return it->second;
  // Pinned, so a name survives CollectValues; the map is never freed either, so interned pointers
  // stay valid for the life of the process.
  PinScope pin;
  Name* n = new Name(key.c_str());
  names->emplace(key, n);
  return n;
}

Value* BooleanValue(bool v) {
  // Each is built once, on the first call; true_value and false_value below bind to these same
  // objects.
  static Value* t = [] { PinScope pin; return new Boolean(true); }();
  static Value* f = [] { PinScope pin; return new Boolean(false); }();
  return v ? t : f;
}

Value& true_value = *BooleanValue(true);
Value& false_value = *BooleanValue(false);
Value& undefined = *[] { PinScope pin; return new Constant(ValueKind::Undefined); }();
Value& ok = *[] { PinScope pin; return new Constant(ValueKind::Ok); }();

ArgCountError::ArgCountError(const MCHAR* fn, int exp, int giv)
    : MAXScriptException("Argument count error: " + Narrow(fn ? fn : L"") + " wanted " + std::to_string(exp) +
                         ", got " + std::to_string(giv)),
      function(fn ? fn : L""), expected(exp), given(giv) {}

TypeError::TypeError(const MCHAR* msg, Value* v)
    : MAXScriptException("Type error: " + Narrow(msg ? msg : L"")), message(msg ? msg : L""), value(v) {}

ConversionError::ConversionError(Value* v, const MCHAR* to)
    : MAXScriptException(std::string("Unable to convert: ") + KindName(v) + " to type: " + Narrow(to ? to : L"")),
      target(to ? to : L"") {}

Primitive::Primitive(const MCHAR* name, PrimitiveFn fn) : name_(name ? name : L""), fn_(fn) {
  Primitives& p = ThePrimitives();
  std::lock_guard lock(p.mutex);
  // Two deliverables (or one loaded twice) publishing one name: the host keeps
  // both, and which one a script reaches depends on load order.
  if (std::any_of(p.table.begin(), p.table.end(), [&](const Primitive* q) { return q->name_ == name_; }))
    p.clashes.push_back(name_);
  p.table.push_back(this);
}

Primitive::~Primitive() {
  Primitives& p = ThePrimitives();
  std::lock_guard lock(p.mutex);
  // Only the table entry goes; a recorded clash stays until ResetScripts.
  std::erase(p.table, this);
}

bool ExecuteMAXScriptScript(const MCHAR* text, int, bool, void*, bool) {
  ScriptLog& log = TheScriptLog();
  std::lock_guard lock(log.mutex);
  log.texts.emplace_back(text ? text : L"");
  if (log.answers.empty()) return true;
  const bool r = log.answers.front();
  log.answers.pop_front();
  return r;
}

namespace simhost::testcontrol {

Value* CallPrimitive(const MCHAR* name, std::vector<Value*> args, std::string* error) {
  PrimitiveFn fn = nullptr;
  {
    Primitives& p = ThePrimitives();
    std::lock_guard lock(p.mutex);
    // There is no break: the last matching registration wins, so a later load shadows an earlier
    // one of the same name.
    for (Primitive* prim : p.table)
      if (prim->Name() == MSTR(name)) fn = prim->Fn();
  }
  if (error) error->clear();
  if (!fn) {
    if (error) *error = "no such function: " + Narrow(name);
    return nullptr;
  }
  // Called outside the table lock; only script errors become null, and any other exception reaches
  // the caller.
  try {
    return fn(args.data(), static_cast<int>(args.size()));
  } catch (const MAXScriptException& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

std::vector<MSTR> PrimitiveNames() {
  Primitives& p = ThePrimitives();
  std::lock_guard lock(p.mutex);
  std::vector<MSTR> names;
  for (Primitive* prim : p.table) names.emplace_back(prim->Name());
  return names;
}

std::vector<MSTR> DuplicatePrimitiveNames() {
  Primitives& p = ThePrimitives();
  std::lock_guard lock(p.mutex);
  return p.clashes;
}

void CollectValues() {
  Heap& h = TheHeap();
  std::vector<void*> live;
  {
    std::lock_guard lock(h.mutex);
    // Swapped out under the lock but deleted outside it, because each delete reenters operator
    // delete, which takes the same mutex; values allocated during destruction land in the fresh
    // list.
    live.swap(h.live);
  }
  for (void* p : live) delete static_cast<Value*>(p);
}

int LiveValueCount() {
  Heap& h = TheHeap();
  std::lock_guard lock(h.mutex);
  return static_cast<int>(h.live.size());
}

void QueueScriptResults(std::vector<bool> results) {
  ScriptLog& log = TheScriptLog();
  std::lock_guard lock(log.mutex);
  // Replaces any answers still queued rather than appending to them.
  log.answers.assign(results.begin(), results.end());
}

std::vector<MSTR> ExecutedScripts() {
  ScriptLog& log = TheScriptLog();
  std::lock_guard lock(log.mutex);
  return log.texts;
}

void ResetScripts() {
  // The primitive table itself is kept; only values, clashes, script texts and queued answers are
  // cleared.
  CollectValues();
  {
    Primitives& p = ThePrimitives();
    std::lock_guard lock(p.mutex);
    p.clashes.clear();
  }
  ScriptLog& log = TheScriptLog();
  std::lock_guard lock(log.mutex);
  log.texts.clear();
  log.answers.clear();
}

}  // namespace simhost::testcontrol
