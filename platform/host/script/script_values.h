// Script engine stand-in: the value kinds the plug-ins exchange with the
// host's script language, its errors, and the table of primitive functions
// that plug-ins register at load. There is no interpreter.
#pragma once

#include "platform/host/maths/point3.h"
#include "platform/host/core/strings.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class INode;

enum class ValueKind { Undefined, Ok, Boolean, Integer, Float, String, Name, Point3, Color, Array, Node };

// Values live until the host collects them (test control), as garbage-
// collected script values do; allocate them with new.
class Value {
public:
  virtual ~Value() = default;
  virtual ValueKind Kind() const = 0;
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  bool is_integer() const { return Kind() == ValueKind::Integer; }
  bool is_float() const { return Kind() == ValueKind::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return Kind() == ValueKind::String; }
  bool is_name() const { return Kind() == ValueKind::Name; }
  bool is_point3() const { return Kind() == ValueKind::Point3; }
  bool is_color() const { return Kind() == ValueKind::Color; }
  bool is_array() const { return Kind() == ValueKind::Array; }
  bool is_node() const { return Kind() == ValueKind::Node; }
  bool is_bool() const { return Kind() == ValueKind::Boolean; }
  bool is_undefined() const { return Kind() == ValueKind::Undefined; }

  // Conversions throw ConversionError when the kind does not fit.
  virtual int to_int() const;
  virtual float to_float() const;
  virtual bool to_bool() const;
  virtual const MCHAR* to_string() const;
  virtual ::Point3 to_point3() const;
  virtual ::Point3 to_color() const;
  virtual INode* to_node() const;
};

class Integer : public Value {
public:
  explicit Integer(int v) : value(v) {}
  ValueKind Kind() const override { return ValueKind::Integer; }
  int to_int() const override { return value; }
  float to_float() const override { return static_cast<float>(value); }
  int value;
};

class Float : public Value {
public:
  explicit Float(float v) : value(v) {}
  ValueKind Kind() const override { return ValueKind::Float; }
  // Truncates toward zero; NaN, infinities and values outside the int range have no
  // integer and throw ConversionError.
  int to_int() const override;
  float to_float() const override { return value; }
  float value;
};

class String : public Value {
public:
  explicit String(const MCHAR* s) : value(s ? s : L"") {}
  ValueKind Kind() const override { return ValueKind::String; }
  const MCHAR* to_string() const override { return value.c_str(); }
  MSTR value;
};

// Names are interned: equal names are the same object, compared by identity.
class Name : public Value {
public:
  static Name* intern(const MCHAR* s);
  ValueKind Kind() const override { return ValueKind::Name; }
  const MCHAR* to_string() const override { return value.c_str(); }
  MSTR value;

private:
  explicit Name(const MCHAR* s) : value(s) {}
};

class Point3Value : public Value {
public:
  explicit Point3Value(const ::Point3& p) : value(p) {}
  ValueKind Kind() const override { return ValueKind::Point3; }
  ::Point3 to_point3() const override { return value; }
  ::Point3 value;
};

class ColorValue : public Value {
public:
  explicit ColorValue(const ::Point3& rgb) : value(rgb) {}
  ValueKind Kind() const override { return ValueKind::Color; }
  // The colour as the host's C++ side holds it: r, g, b in 0..1.
  ::Point3 to_color() const override { return value / 255.0f; }
  ::Point3 value;  // r, g, b in 0..255 as the script language shows them
};

class Array : public Value {
public:
  Array() = default;
  ValueKind Kind() const override { return ValueKind::Array; }
  Value* append(Value* v) { data.push_back(v); return v; }
  int size() const { return static_cast<int>(data.size()); }
  Value* operator[](int i) const { return data[static_cast<std::size_t>(i)]; }
  std::vector<Value*> data;
};

class MAXNode : public Value {
public:
  explicit MAXNode(INode* n) : node(n) {}
  ValueKind Kind() const override { return ValueKind::Node; }
  INode* to_node() const override { return node; }
  INode* node;
};

class Boolean : public Value {
public:
  ValueKind Kind() const override { return ValueKind::Boolean; }
  bool to_bool() const override { return value; }
  bool value = false;

private:
  friend Value* BooleanValue(bool);
  explicit Boolean(bool v) : value(v) {}
};

// The constant values; never collected.
Value* BooleanValue(bool v);
extern Value& true_value;
extern Value& false_value;
extern Value& undefined;
extern Value& ok;

// Script errors, thrown by primitives and caught by the script engine.
class MAXScriptException : public std::runtime_error {
public:
  explicit MAXScriptException(const std::string& what) : std::runtime_error(what) {}
};
class ArgCountError : public MAXScriptException {
public:
  ArgCountError(const MCHAR* fn, int expected, int given);
  MSTR function;
  int expected, given;
};
class TypeError : public MAXScriptException {
public:
  TypeError(const MCHAR* msg, Value* v);
  MSTR message;
  Value* value;
};
class ConversionError : public MAXScriptException {
public:
  ConversionError(Value* v, const MCHAR* to);
  MSTR target;
};

// The common argument-count check of primitives.
inline void check_arg_count(const MCHAR* fn, int expected, int given) {
  if (expected != given) throw ArgCountError(fn, expected, given);
}

using PrimitiveFn = Value* (*)(Value** args, int count);

// A script function published by a plug-in. Static instances register when
// their library loads and unregister when it unloads.
class Primitive {
public:
  Primitive(const MCHAR* name, PrimitiveFn fn);
  ~Primitive();
  Primitive(const Primitive&) = delete;
  Primitive& operator=(const Primitive&) = delete;
  const MCHAR* Name() const { return name_.c_str(); }
  PrimitiveFn Fn() const { return fn_; }

private:
  MSTR name_;
  PrimitiveFn fn_;
};

// Runs script text. There is no interpreter: the text is recorded and the
// result comes from the queue the tests set (success when it is empty).
bool ExecuteMAXScriptScript(const MCHAR* text, int source = 0, bool quiet = false, void* result = nullptr,
                            bool logQuietErrors = true);
