/*
 * Checks the script value types through their conversions, their error messages and the
 * test-control hooks of the scripting host. The two primitives defined here, sumPoints and twice,
 * are registered by objects at namespace scope, so they exist before any test runs and can be
 * called by name through tc::CallPrimitive. CallPrimitive turns a thrown script error into a null
 * result plus a message. Values are made with new and left to tc::CollectValues, which the tests
 * call at their end. ResetScripts empties the noted duplicate names, so the tests that read them
 * call it first and last.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/script/script_test_control.h"
#include "platform/host/script/script_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>

namespace tc = simhost::testcontrol;

namespace {

// Adds up the single array argument as point3 values. The argument count is checked first, so an
// empty call fails before args[0] is read. A non-array argument raises a TypeError, and an element
// that is not a point3 makes to_point3 throw partway through the loop. Example: [(1,2,3), (1,1,1)]
// gives (2,3,4), so the default Point3 the sum starts from is zero.
Value* SumPoints(Value** args, int count) {
  check_arg_count(L"sumPoints", 1, count);
  if (!args[0]->is_array()) throw TypeError(L"sumPoints: points must be an array of point3", args[0]);
  auto* a = static_cast<Array*>(args[0]);
  Point3 sum;
  for (int i = 0; i < a->size(); ++i) sum += (*a)[i]->to_point3();
  return new Point3Value(sum);
}

// Converts its one argument with to_float, so an Integer 4 comes back as a Float 8.0.
Value* Twice(Value** args, int count) {
  check_arg_count(L"twice", 1, count);
  return new Float(args[0]->to_float() * 2.0f);
}

// Made at namespace scope, both primitives are registered for the whole run, which is why
// PrimitiveNames lists at least two and any test can call them by name.
Primitive gSum(L"sumPoints", SumPoints);
Primitive gTwice(L"twice", Twice);

}  // namespace

TEST(ScriptValues, KindsConversionsAndInternedNames) {
  // Interning the same text twice gives the same pointer, so names compare by identity.
  EXPECT_EQ(Name::intern(L"triangles"), Name::intern(L"triangles"));
  EXPECT_NE(Name::intern(L"triangles"), Name::intern(L"points"));
  // An Integer is a number and converts to float, but it refuses to become a point3.
  Value* i = new Integer(3);
  EXPECT_TRUE(i->is_integer());
  EXPECT_TRUE(i->is_number());
  EXPECT_FLOAT_EQ(i->to_float(), 3.0f);
  EXPECT_THROW(i->to_point3(), ConversionError);
  EXPECT_THROW(undefined.to_int(), ConversionError);
  EXPECT_TRUE(true_value.to_bool());
  EXPECT_FALSE(BooleanValue(false)->to_bool());
  EXPECT_STREQ((new String(L"abc"))->to_string(), L"abc");
  // Scripts show colours in 0..255; the C++ side takes them in 0..1.
  const Point3 c = (new ColorValue(Point3(255.0f, 51.0f, 0.0f)))->to_color();
  // 255 maps to 1 and 51 maps to 51/255 = 0.2.
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 0.2f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
  // The message names both the source type and the target type.
  try {
    (new String(L"x"))->to_int();
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "Unable to convert: String to type: Integer");
  }
  // At least three of the values made above are still live; collecting leaves none, while interned
  // names stay usable.
  EXPECT_GE(tc::LiveValueCount(), 3);
  tc::CollectValues();
  EXPECT_EQ(tc::LiveValueCount(), 0);
  EXPECT_TRUE(Name::intern(L"triangles")->is_name());  // names survive
}

TEST(ScriptValues, FloatToIntTruncatesOrRefusesWhatHasNoInteger) {
  // 2147483520 is the largest float below 2^31 and -2147483648 is exactly INT_MIN, so these are
  // the limits that still convert; -0.5 truncates toward zero.
  const std::pair<float, int> whole[] = {{2.9f, 2}, {-2.9f, -2}, {0.0f, 0}, {-0.5f, 0},
                                         {2147483520.0f, 2147483520}, {-2147483648.0f, INT_MIN}};
  for (const auto& [value, want] : whole) EXPECT_EQ((new Float(value))->to_int(), want) << value;
  // NaN, both infinities, 2^31 itself, -2147483904 (the next float below INT_MIN) and larger
  // magnitudes all throw the same ConversionError.
  const float none[] = {std::nanf(""), INFINITY, -INFINITY, 2147483648.0f, -2147483904.0f, 3e9f, -1e38f};
  for (float value : none) {
    try {
      (new Float(value))->to_int();
      ADD_FAILURE() << value;
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "Unable to convert: Float to type: Integer") << value;
    }
  }
  tc::CollectValues();
}

TEST(ScriptValues, PrimitivesAreCalledByNameWithErrors) {
  const auto names = tc::PrimitiveNames();
  ASSERT_GE(names.size(), 2u);
  auto* pts = new Array();
  pts->append(new Point3Value(Point3(1, 2, 3)));
  pts->append(new Point3Value(Point3(1, 1, 1)));
  std::string error;
  // A failure comes back as null with the message written to error, instead of as an exception.
  Value* r = tc::CallPrimitive(L"sumPoints", {pts}, &error);
  ASSERT_NE(r, nullptr) << error;
  EXPECT_EQ(r->to_point3(), Point3(2, 3, 4));

  EXPECT_EQ(tc::CallPrimitive(L"sumPoints", {}, &error), nullptr);
  EXPECT_EQ(error, "Argument count error: sumPoints wanted 1, got 0");
  EXPECT_EQ(tc::CallPrimitive(L"sumPoints", {new Integer(1)}, &error), nullptr);
  EXPECT_EQ(error, "Type error: sumPoints: points must be an array of point3");
  // The Integer makes the third element fail in to_point3, after two points were already added.
  pts->append(new Integer(4));
  EXPECT_EQ(tc::CallPrimitive(L"sumPoints", {pts}, &error), nullptr);
  EXPECT_EQ(error, "Unable to convert: Integer to type: Point3");
  EXPECT_EQ(tc::CallPrimitive(L"nothing", {}, &error), nullptr);
  EXPECT_EQ(error, "no such function: nothing");
  // The error pointer can be left out when no failure is expected.
  EXPECT_FLOAT_EQ(tc::CallPrimitive(L"twice", {new Integer(4)})->to_float(), 8.0f);
  tc::CollectValues();
}

TEST(ScriptValues, ANameRegisteredTwiceIsListed) {
  // Starting empty keeps earlier registrations out of the list.
  tc::ResetScripts();
  EXPECT_TRUE(tc::DuplicatePrimitiveNames().empty());
  {
    Primitive again(L"twice", Twice);
    Primitive first(L"once", Twice);
    Primitive third(L"twice", Twice);
    // gTwice already holds "twice", so again and third each add one entry, while "once" is new.
    EXPECT_EQ(tc::DuplicatePrimitiveNames(), (std::vector<MSTR>{L"twice", L"twice"}));
  }
  // A name whose clash has gone is new again; the clash stays noted.
  Primitive later(L"once", Twice);
  EXPECT_EQ(tc::DuplicatePrimitiveNames(), (std::vector<MSTR>{L"twice", L"twice"}));
  tc::ResetScripts();
  EXPECT_TRUE(tc::DuplicatePrimitiveNames().empty());
}

TEST(ScriptValues, ExecutedScriptsAreRecordedAndAnsweredFromTheQueue) {
  tc::ResetScripts();
  // Queued results answer scripts in order; once the queue runs out, execution reports true, as
  // the call for c() shows.
  tc::QueueScriptResults({false, true});
  EXPECT_FALSE(ExecuteMAXScriptScript(L"a()"));
  EXPECT_TRUE(ExecuteMAXScriptScript(L"b()"));
  EXPECT_TRUE(ExecuteMAXScriptScript(L"c()"));
  // Every script text is recorded in call order, including the one answered after the queue ran
  // out.
  EXPECT_EQ(tc::ExecutedScripts(), (std::vector<MSTR>{L"a()", L"b()", L"c()"}));
  tc::ResetScripts();
}
