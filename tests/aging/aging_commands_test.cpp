// The commands of the aging subsystem: aged materials, the status of a node, aging
// a plant object's targets, telling followers, the script and its functions.
#include "aging_scene.h"

#include "aging/aged_materials_script.h"
#include "plants/aging_calls.h"

#include <string>

using namespace aging_test;

namespace {

// Fixture over the aging scene, with helpers for building meshes by material index and for reading
// the last script the host ran.
class AgingCommandsTest : public AgingScene {
protected:
  // A node holding one face per given material index (stored, 0-based).
  INode* AddFaces(std::initializer_list<int> indices) {
    // Each index makes one unit quad, placed two units apart along X, with face id index + 1, the
    // id as the host shows it.
    return AddMeshNode(L"Faces", [indices](MeshBuilder& b) {
      float x = 0.0f;
      for (int index : indices) {
        b.Quad({x, 0.0f, 0.0f}, {x + 1.0f, 0.0f, 0.0f}, {x + 1.0f, 1.0f, 0.0f}, {x, 1.0f, 0.0f}, index + 1);
        x += 2.0f;
      }
    });
  }
  // The most recent executed script, or an empty string when none ran.
  static MSTR LastScript() {
    const std::vector<MSTR> s = tc::ExecutedScripts();
    return s.empty() ? MSTR() : s.back();
  }
};

TEST_F(AgingCommandsTest, TheCommandNamesTheNodeTheChannelAndTheIdsItsMeshUses) {
  AgedMaterialsScriptLoaded() = true;
  // Creates empty nodes until one has handle 41, so the next node gets 42, which the expected
  // command names.
  while (ip()->CreateObjectNode(nullptr)->GetHandle() < 41) {
  }
  INode* node = AddFaces({0, 0});
  ASSERT_EQ(node->GetHandle(), 42u);
  EXPECT_TRUE(ApplyAgedMaterials(node, 0));
  // Stored index 0 appears twice but is named once, as shown id 1.
  EXPECT_EQ(LastScript(), L"whAgeMaterials (maxOps.getNodeByHandle 42) 0 #(1)");

  // Ids as the host shows them, ascending, each once; the channel as given.
  INode* glass = AddFaces({202, 200, 203, 201, 200, 1022, 1023, 5000});
  // Shown ids are sorted and deduplicated. Ids 1024 and 5001 (stored 1023 and 5000) are left out,
  // while 1023 (stored 1022) stays, so only ids up to 1023 are named.
  EXPECT_TRUE(ApplyAgedMaterials(glass, 7));
  EXPECT_EQ(LastScript(), L"whAgeMaterials (maxOps.getNodeByHandle 43) 7 #(201,202,203,204,1023)");
  // An aging modifier on the node: the ids of the faces it adds count too.
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  // Years 200 and breakage 3 make the modifier add faces, so shown id 201 must appear in the
  // command.
  mod->pblock->SetValue(ag_years, 0, 200.0f);
  mod->pblock->SetValue(ag_breakage, 0, 3.0f);
  EXPECT_TRUE(ApplyAgedMaterials(house, 0));
  EXPECT_NE(LastScript().find(L",201"), MSTR::npos) << LastScript();

  INode* nothing = ip()->CreateObjectNode(nullptr, L"Nothing");
  EXPECT_TRUE(ApplyAgedMaterials(nothing, 0));
  // A node without an object still gets a command, with an empty id list.
  EXPECT_EQ(LastScript(), L"whAgeMaterials (maxOps.getNodeByHandle " + std::to_wstring(nothing->GetHandle()) + L") 0 #()");
  const std::size_t runs = tc::ExecutedScripts().size();
  // A null node fails before any script is run.
  EXPECT_FALSE(ApplyAgedMaterials(nullptr, 0));
  EXPECT_EQ(tc::ExecutedScripts().size(), runs);
  EXPECT_EQ(tc::TriObjectsCreated(), tc::TriObjectsDeleted() + 4) << "no converted mesh is left over";
}

TEST_F(AgingCommandsTest, TheScriptRunsOnceItSucceededAndAgainAfterAFailure) {
  INode* node = AddFaces({3});
  AgedMaterialsScriptLoaded() = false;
  // The script fails, its command still runs; then both succeed; then the command alone.
  tc::QueueScriptResults({false, true, true, true, true, false});
  EXPECT_TRUE(ApplyAgedMaterials(node, 0));
  // A failed script is not marked loaded, so the next call tries it again.
  EXPECT_FALSE(AgedMaterialsScriptLoaded());
  EXPECT_TRUE(ApplyAgedMaterials(node, 0));
  EXPECT_TRUE(AgedMaterialsScriptLoaded());
  EXPECT_TRUE(ApplyAgedMaterials(node, 0));
  EXPECT_FALSE(ApplyAgedMaterials(node, 0)) << "a failing command is reported";
  const std::vector<MSTR> runs = tc::ExecutedScripts();
  ASSERT_EQ(runs.size(), 6u);
  const MSTR script = AgedMaterialsScript();
  // Expected run order: script, command, script, command, command, command. The script runs again
  // only because its first run failed.
  const bool isScript[] = {true, false, true, false, false, false};
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i] == script, isScript[i]) << i;
}

// Answers in stages: no node, no modifier, the modifier's text before evaluation, and then its
// status after evaluation.
TEST_F(AgingCommandsTest, AgingInfoAnswersForAnyNode) {
  EXPECT_EQ(AgingInfo(nullptr), L"no node");
  INode* house = AddHouse();
  EXPECT_EQ(AgingInfo(house), L"no OstluneWildhold Aging modifier");
  WildholdAgingMod* mod = AddModifier(house);
  EXPECT_EQ(AgingInfo(house), L"Put this on a OstluneCity (or any mesh).");
  Eval(house);
  EXPECT_EQ(AgingInfo(house), mod->status);
  EXPECT_EQ(AgingCalls().agingInfo(house), mod->status) << "the plant object reaches it through the table";
}

// An object whose first block's first parameter is not a node list.
ParamBlockDesc2& LampDesc() {
  // Built once and kept for the whole process, so every Lamp shares one descriptor.
  static ParamBlockDesc2* desc = [] {
    auto* d = new ParamBlockDesc2(0, L"lamp", 0, nullptr, 0, 0);
    d->AddParam(0, L"brightness", TYPE_FLOAT, 0);
    return d;
  }();
  return *desc;
}
// An object whose block starts with a float parameter, for AgeTargets to turn away.
class Lamp : public SimpleObject2 {
public:
  Lamp() { ReplaceReference(0, CreateParameterBlock2(&LampDesc(), this)); }
  Class_ID ClassID() override { return Class_ID(0x1A4D, 1); }
  // No mesh is built; only the validity is set.
  void BuildMesh(TimeValue) override { ivalid = FOREVER; }
};

TEST_F(AgingCommandsTest, AgeTargetsAddsWhereMissingAndUndoesInOneStep) {
  AgedMaterialsScriptLoaded() = true;
  INode* bare = AddHouse(L"Bare");
  INode* aged = AddHouse(L"Aged");
  INode* gone = AddHouse(L"Gone");
  INode* otherPlant = nullptr;
  AddPlant({}, &otherPlant);
  WildholdAgingMod* existing = AddModifier(aged);
  // The existing modifier first follows the other plant object by node reference and uses channel
  // 2.
  existing->pblock->SetValue(ag_follow, 0, otherPlant);
  existing->pblock->SetValue(ag_mapChannel, 0, 2);
  INode* plantNode = nullptr;
  AddPlant({bare, aged, gone}, &plantNode);
  // Deleting one target leaves two live ones, so AgeTargets reports 2.
  ip()->DeleteNode(gone);
  Object* bareBase = bare->GetObjectRef();

  EXPECT_EQ(AgeTargets(plantNode), 2);
  ASSERT_EQ(AgingModifiersOf(bare).size(), 1u);
  WildholdAgingMod* added = AgingModifiersOf(bare).front();
  // The added modifier sits first on the derived object that now replaces the bare house's base
  // object.
  EXPECT_EQ(static_cast<IDerivedObject*>(bare->GetObjectRef())->GetModifier(0), added);
  ASSERT_EQ(AgingModifiersOf(aged).size(), 1u) << "one already there is reused";
  // Both modifiers now follow by handle. The node reference is cleared, and FollowedNode resolves
  // the handle back to the plant's node.
  for (WildholdAgingMod* mod : {added, existing}) {
    EXPECT_EQ(mod->pblock->GetInt(ag_followHandle), static_cast<int>(plantNode->GetHandle()));
    EXPECT_EQ(mod->pblock->GetINode(ag_follow), nullptr);
    EXPECT_EQ(FollowedNode(mod->pblock, 0), plantNode);
  }
  const std::vector<MSTR> runs = tc::ExecutedScripts();
  ASSERT_EQ(runs.size(), 2u);
  // rfind at position 0 checks for a prefix. There is one command per live target, in target
  // order, and each uses channel 0.
  EXPECT_EQ(runs[0].rfind(L"whAgeMaterials (maxOps.getNodeByHandle " + std::to_wstring(bare->GetHandle()) + L") 0 ", 0), 0u);
  EXPECT_EQ(runs[1].rfind(L"whAgeMaterials (maxOps.getNodeByHandle " + std::to_wstring(aged->GetHandle()) + L") 0 ", 0), 0u)
      << "channel 2 is read as 0";

  // The whole change is one named undo step. Undoing it restores the bare base object and the old
  // follow settings.
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"OstluneWildhold: age the buildings");
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(bare->GetObjectRef(), bareBase);
  EXPECT_EQ(existing->pblock->GetINode(ag_follow), otherPlant);
  EXPECT_EQ(existing->pblock->GetInt(ag_followHandle), 0);

  // Again: nothing is added twice.
  EXPECT_EQ(AgeTargets(plantNode), 2);
  // Repeated calls keep counting both targets but never stack a second modifier.
  EXPECT_EQ(AgeTargets(plantNode), 2);
  EXPECT_EQ(static_cast<IDerivedObject*>(bare->GetObjectRef())->NumModifiers(), 1);

  // Nodes without a target list.
  EXPECT_EQ(AgeTargets(nullptr), 0);
  // A house, an empty node and a lamp have no target list, so nothing is aged and 0 is returned.
  EXPECT_EQ(AgeTargets(bare), 0);
  EXPECT_EQ(AgeTargets(ip()->CreateObjectNode(nullptr)), 0);
  EXPECT_EQ(AgeTargets(ip()->CreateObjectNode(new Lamp())), 0);
}

// The button ages both targets of the selected plant object and writes the count to the status
// line. An evaluated target then reports that it is followed.
TEST_F(AgingCommandsTest, AgeTheBuildingsButtonReportsTheCount) {
  INode* a = AddHouse(L"A");
  INode* b = AddHouse(L"B");
  INode* plantNode = nullptr;
  WildholdObj* plant = AddPlant({a, b}, &plantNode);
  plantNode->SetSelected(true);
  plant->BeginEditParams(ip(), 0, nullptr);
  // The main rollout's window exists only between BeginEditParams and EndEditParams.
  HWND main = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map_main)->GetHWnd();
  simwin::testcontrol::ClickButton(main, IDC_AGE_BUILDINGS);
  EXPECT_EQ(simwin::testcontrol::ItemText(main, IDC_STATUS_TEXT),
            L"Aging added to 2 object(s): grime, moss and broken glass follow this object's years.");
  plant->EndEditParams(ip(), 0, nullptr);
  Eval(a);
  EXPECT_NE(AgingInfo(a).find(L" (followed)."), std::wstring::npos);
}

TEST_F(AgingCommandsTest, NotifyFollowersReachesOnlyThisPlantObjectsFollowers) {
  INode* mine = AddHouse(L"Mine");
  INode* theirs = AddHouse(L"Theirs");
  INode* aNode = nullptr;
  INode* bNode = nullptr;
  WildholdObj* a = AddPlant({mine, theirs}, &aNode);
  AddPlant({}, &bNode);
  WildholdAgingMod* follower = AddModifier(mine);
  WildholdAgingMod* stranger = AddModifier(theirs);
  // Followers are bound by handle alone, one house to each plant object.
  follower->pblock->SetValue(ag_followHandle, 0, static_cast<int>(aNode->GetHandle()));
  stranger->pblock->SetValue(ag_followHandle, 0, static_cast<int>(bNode->GetHandle()));
  Eval(mine);
  Eval(theirs);
  // Counted after both houses were evaluated, so only later re-evaluations add to it.
  const int runs = tc::PipelineRuns();

  // Notifying clears only the follower's hash, so only the follower rebuilds on its next
  // evaluation.
  NotifyFollowers(aNode, a->pblock2);
  EXPECT_EQ(follower->paramsHash, 0u);
  EXPECT_NE(stranger->paramsHash, 0u);
  Eval(mine);
  Eval(theirs);
  EXPECT_EQ(tc::PipelineRuns(), runs + 1) << "only the follower evaluates again";
  EXPECT_NE(follower->paramsHash, 0u);

  // The plant object's time parameters reach them the same way.
  a->pblock2->SetValue(pb_yearsAtStart, 0, 3.0f);
  // Changing a time parameter on the plant object clears the follower's hash without an explicit
  // notify.
  EXPECT_EQ(follower->paramsHash, 0u);
  // Calls with a null node or a null block must simply return.
  NotifyFollowers(nullptr, a->pblock2);
  NotifyFollowers(aNode, nullptr);
}

// Brackets and strings of a script outside its strings and `--` comments.
struct ScriptShape {
  // Open bracket depths. A closing bracket with none open sets balanced to false, and it stays
  // false.
  int round = 0, square = 0;
  bool balanced = true;
  // True when the text ends inside an unclosed string.
  bool stringOpen = false;
};

// Scans once. Inside a string, a backslash skips the next character and a quote closes the string.
// Outside, -- skips to the line end and brackets are counted. For example, "a ) -- (" ends with
// round -1 and balanced false.
ScriptShape ShapeOf(const std::wstring& s) {
  ScriptShape shape;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (inString) {
      if (c == L'\\') ++i;
      else if (c == L'"') inString = false;
      continue;
    }
    if (c == L'-' && i + 1 < s.size() && s[i + 1] == L'-') {
      // A comment with no newline after it ends the scan.
      i = s.find(L'\n', i);
      if (i == std::wstring::npos) break;
      continue;
    }
    if (c == L'"') inString = true;
    else if (c == L'(') ++shape.round;
    else if (c == L')') shape.balanced = shape.balanced && --shape.round >= 0;
    else if (c == L'[') ++shape.square;
    else if (c == L']') shape.balanced = shape.balanced && --shape.square >= 0;
  }
  shape.stringOpen = inString;
  return shape;
}

TEST_F(AgingCommandsTest, TheScriptDefinesItsFiveFunctionsWithTheirNamesAndColours) {
  const std::wstring script = AgedMaterialsScript();
  const ScriptShape shape = ShapeOf(script);
  EXPECT_TRUE(shape.balanced);
  EXPECT_EQ(shape.round, 0);
  EXPECT_EQ(shape.square, 0);
  EXPECT_FALSE(shape.stringOpen);
  std::size_t definitions = 0;
  // Counts only definitions that start a line, so a definition on the script's very first line
  // would not be counted.
  for (std::size_t at = script.find(L"\nfn "); at != std::wstring::npos; at = script.find(L"\nfn ", at + 1)) ++definitions;
  EXPECT_EQ(definitions, 5u);
  const wchar_t* expected[] = {
      L"fn whAgeIsMetal id =", L"fn whAgeWrapPhys m ch id:0 =", L"fn whAgeDefault id =",
      L"fn whAgeExtra id glassSrc ch =", L"fn whAgeMaterials n ch ids =",
      L"#(7, 11, 21, 22, 24, 27, 31)", L"#(13, 14, 32, 201, 202)", L"Vertex_Color map:ch", L"Vertex_Color map:2",
      L"Vertex_Color map:3", L"\"Wildhold rust\"", L"\"Wildhold grime\"", L"\"Wildhold salt\"", L"\"Wildhold moss\"",
      L"\"Wildhold dusty glass\"", L"\" (aged)\"", L"color 112 52 22", L"color 52 46 38", L"color 96 92 82",
      L"color 206 202 190", L"color 46 66 22", L"color 150 150 150", L"roughness_inv", L"base_color_map_on = true",
      L"roughness_map_on = true", L"\"Wildhold id \"", L"roughness:0.8", L"m.roughness = 0.05",
      L"m.reflectivity = 1.0", L"color 28 36 44", L"color 60 60 60", L"color 118 115 110", L"color 96 92 88",
      L"color 120 30 26", L"color 70 92 40", L"color 30 40 38", L"color 128 126 120", L"color 176 166 146",
      L"color 200 198 192", L"color 90 70 110", L"color 180 160 120", L"color 98 92 80",
      L"color (150 + 4 * (mod id 5)) (140 + 3 * (mod id 7)) (125 + 2 * (mod id 3))", L"color 110 112 115",
      L"color 158 148 133", L"\"Wildhold cracked glass\"", L"m.roughness = 0.45", L"color 70 76 80",
      L"\"Wildhold shard glass\"", L"m.roughness = 0.2", L"\"Wildhold boards\"", L"color 92 70 48",
      L"roughness:0.85", L"0.4 * (units.decodeValue \"1m\")", L"color 70 52 34", L"color 122 98 70",
      L"\"Wildhold rubble\"", L"color 128 124 116", L"roughness:0.95", L"0.25 * (units.decodeValue \"1m\")",
      L"color 96 92 86", L"color 150 146 138", L"#(201, 202, 203, 204)", L"\"OstluneWildhold aged city\"",
      L"whAgeDefault 4", L"id:4", L"\"OstluneWildhold: % slot(s) do not carry their own id\\n\"",
      L"n.material = result",
  };
  // The failure message shows the fragment's length to help find which fragment is missing.
  for (const wchar_t* text : expected) EXPECT_NE(script.find(text), std::wstring::npos) << std::wstring(text).size();
}

TEST_F(AgingCommandsTest, ScriptFunctionsForwardAndCheckTheirArguments) {
  AgedMaterialsScriptLoaded() = true;
  INode* house = AddHouse();
  INode* plantNode = nullptr;
  AddPlant({house}, &plantNode);
  std::string error;

  // Node arguments are wrapped as MAXNode values, and error receives the message when a call
  // fails.
  Value* info = tc::CallPrimitive(L"wildholdAgingInfo", {new MAXNode(house)}, &error);
  ASSERT_NE(info, nullptr) << error;
  EXPECT_STREQ(info->to_string(), L"no OstluneWildhold Aging modifier");
  Value* count = tc::CallPrimitive(L"wildholdAgeTargets", {new MAXNode(plantNode)}, &error);
  ASSERT_NE(count, nullptr) << error;
  // The house is the plant object's only target, so one target is aged.
  EXPECT_EQ(count->to_int(), 1);
  count = tc::CallPrimitive(L"wildholdAgeTargets", {new MAXNode(house)}, &error);
  EXPECT_EQ(count->to_int(), 0) << "any node is accepted";

  Value* done = tc::CallPrimitive(L"wildholdAgeMaterials", {new MAXNode(house), new Integer(2)}, &error);
  ASSERT_NE(done, nullptr) << error;
  EXPECT_TRUE(done->to_bool());
  EXPECT_NE(LastScript().find(L") 2 #("), MSTR::npos) << "a script's channel goes on unchanged: " << LastScript();
  // Without a channel argument, the command uses channel 0.
  tc::CallPrimitive(L"wildholdAgeMaterials", {new MAXNode(house)}, &error);
  EXPECT_NE(LastScript().find(L") 0 #("), MSTR::npos);

  struct BadCall {
    const wchar_t* fn;
    std::vector<Value*> args;
    const char* error;
  };
  // Wrong argument counts and wrong types return null with these exact messages. The count message
  // reads "wanted 1" even though a second argument is accepted.
  const BadCall bad[] = {
      {L"wildholdAgingInfo", {}, "Argument count error: wildholdAgingInfo wanted 1, got 0"},
      {L"wildholdAgeTargets", {new MAXNode(house), new MAXNode(house)},
       "Argument count error: wildholdAgeTargets wanted 1, got 2"},
      {L"wildholdAgeMaterials", {}, "Argument count error: wildholdAgeMaterials wanted 1, got 0"},
      {L"wildholdAgeMaterials", {new MAXNode(house), new Integer(0), new Integer(0)},
       "Argument count error: wildholdAgeMaterials wanted 1, got 3"},
      {L"wildholdAgeTargets", {new Integer(3)}, "Unable to convert: Integer to type: MAXNode"},
      {L"wildholdAgeMaterials", {new MAXNode(house), new String(L"two")}, "Unable to convert: String to type: Integer"},
  };
  // error is overwritten by each call, so every case checks its own message.
  for (const BadCall& c : bad) {
    EXPECT_EQ(tc::CallPrimitive(c.fn, c.args, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
