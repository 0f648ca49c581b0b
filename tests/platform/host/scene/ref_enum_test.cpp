/*
 * Checks how the reference hierarchy is walked and how custom attributes live. EnumRefHierarchy
 * visits makers depth first. Flags choose whether custom-attribute containers, indirect references
 * and non-persistent references are included, and whether each maker is visited once. The
 * Recorder's answer from proc decides whether to continue, skip a maker's subtree or halt.
 * BeginEnumeration/EndEnumeration let several roots share the once-only marks. The last test
 * follows attributes through removal, cloning and their owners' destruction.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/scene/custom_attrib.h"
#include "platform/host/scene/reference.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tc = simhost::testcontrol;

namespace {

// A target with three reference slots (the last one not kept in scene files) and a
// list of indirect references.
class Item : public ReferenceTarget {
public:
  explicit Item(std::string itemName) : name(std::move(itemName)) {}
  // Slot 2 is the one IsPersistentRef excludes.
  int NumRefs() override { return 3; }
  RefTargetHandle GetReference(int i) override { return refs[i]; }
  void SetReference(int i, RefTargetHandle r) override { refs[i] = r; }
  bool IsPersistentRef(int i) override { return i != 2; }
  int NumIndirectRefs() override { return static_cast<int>(indirect.size()); }
  RefTargetHandle GetIndirectReference(int i) override { return indirect[static_cast<std::size_t>(i)]; }
  // Items are members or locals, so deletion through the reference system must leave them alone.
  void DeleteThis() override {}  // owned by the test

  std::string name;
  RefTargetHandle refs[3] = {nullptr, nullptr, nullptr};
  std::vector<RefTargetHandle> indirect;
};

class Attrib : public CustAttrib {
public:
  // deleted, when given, counts destructions so tests can see when an attribute is freed.
  explicit Attrib(std::string attribName, int* deleted = nullptr) : name(std::move(attribName)), deleted_(deleted) {}
  ~Attrib() override {
    if (deleted_) ++*deleted_;
  }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return ref; }
  void SetReference(int, RefTargetHandle r) override { ref = r; }
  // The clone adds a prime to the name, so a copy shows up as "kept'".
  RefTargetHandle Clone(RemapDir&) override { return new Attrib(name + "'", deleted_); }

  std::string name;
  RefTargetHandle ref = nullptr;

private:
  int* deleted_;
};

// Labels a visited maker: items and attributes by name, any attribute container as "attribs",
// anything else as "?".
std::string NameOf(ReferenceMaker* m) {
  if (auto* item = dynamic_cast<Item*>(m)) return item->name;
  if (auto* attrib = dynamic_cast<Attrib*>(m)) return attrib->name;
  if (dynamic_cast<ICustAttribContainer*>(m)) return "attribs";
  return "?";
}

class Recorder : public RefEnumProc {
public:
  // The visit is recorded before the answer is chosen, so a skipped or halting maker still appears
  // in the list.
  int proc(ReferenceMaker* rm) override {
    visits.push_back(NameOf(rm));
    if (visits.back() == skip) return REF_ENUM_SKIP;
    if (visits.back() == halt) return REF_ENUM_HALT;
    return REF_ENUM_CONTINUE;
  }
  std::string Joined() const {
    std::string s;
    // Joins the visits with single spaces to match the expected strings.
    for (const std::string& v : visits) s += (s.empty() ? "" : " ") + v;
    return s;
  }
  std::vector<std::string> visits;
  std::string skip, halt;
};

// a -> (b, c, f not kept), indirectly e; b -> d and an attribute g -> d; c -> d.
class RefEnumTest : public ::testing::Test {
protected:
  // d is reachable three ways: from b, from b's attribute g, and from c.
  void SetUp() override {
    tc::ResetAll();
    a.ReplaceReference(0, &b);
    a.ReplaceReference(1, &c);
    a.ReplaceReference(2, &f);
    a.indirect.push_back(&e);
    b.ReplaceReference(0, &d);
    c.ReplaceReference(0, &d);
    // The container is walked after b's own references, which is why "attribs" follows d.
    b.AllocCustAttribContainer();
    g = new Attrib("g");
    b.GetCustAttribContainer()->AppendCustAttrib(g);
    g->ReplaceReference(0, &d);
  }
  void TearDown() override {
    // Drops b's container and its attribute before the items clear their references.
    b.DeleteCustAttribContainer();
    for (Item* item : {&a, &b, &c}) item->DeleteAllRefs();
  }
  Item a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"}, f{"f"};
  Attrib* g = nullptr;
};

TEST_F(RefEnumTest, WalksDepthFirstOnceEachAsAsked) {
  struct Case {
    bool attribs, indirect, nonPersistent, once;
    const char* visits;
  };
  // With once set, d appears only under b; g and c reach it again but it is not repeated. The
  // non-persistent f comes after c, and the indirect e comes last, after a's direct slots.
  const Case cases[] = {
      {true, true, true, true, "a b d attribs g c f e"},
      {true, true, false, true, "a b d attribs g c e"},
      {true, false, true, true, "a b d attribs g c f"},
      {false, true, true, true, "a b d c f e"},
      {true, true, true, false, "a b d attribs g d c d f e"},
  };
  for (const Case& k : cases) {
    Recorder r;
    // The walk returns true when nothing halted it.
    EXPECT_TRUE(a.EnumRefHierarchy(r, k.attribs, k.indirect, k.nonPersistent, k.once));
    EXPECT_EQ(r.Joined(), k.visits) << k.attribs << k.indirect << k.nonPersistent << k.once;
  }
}

TEST_F(RefEnumTest, SkipPassesOverWhatLiesBelowAndHaltEndsTheWalk) {
  Recorder skip;
  skip.skip = "b";
  EXPECT_TRUE(a.EnumRefHierarchy(skip));
  // Skipping b leaves out d, attribs and g below it, so d is first met under c.
  EXPECT_EQ(skip.Joined(), "a b c d f e");
  Recorder halt;
  halt.halt = "attribs";
  // Halting makes the call return false, with nothing visited after "attribs".
  EXPECT_FALSE(a.EnumRefHierarchy(halt));
  EXPECT_EQ(halt.Joined(), "a b d attribs");
}

TEST_F(RefEnumTest, OneEnumerationVisitsASharedTargetOnceAcrossRoots) {
  Item other("x");
  other.ReplaceReference(0, &d);
  Recorder r;
  r.BeginEnumeration();
  a.EnumRefHierarchy(r);
  other.EnumRefHierarchy(r);
  // b and everything below it were visited during a's walk, so nothing is added; x's d was
  // likewise met already.
  b.EnumRefHierarchy(r);  // met already, with everything below it
  r.EndEnumeration();
  EXPECT_EQ(r.Joined(), "a b d attribs g c f e x");
  // Separate walks each see it.
  Recorder apart;
  other.EnumRefHierarchy(apart);
  c.EnumRefHierarchy(apart);
  // Without a shared enumeration each walk starts fresh, so d appears under both x and c.
  EXPECT_EQ(apart.Joined(), "x d c d");
  // other is a local that references d, so its reference is cleared before it goes away.
  other.DeleteAllRefs();
}

TEST(RefEnum, DeepChainsNeedNoDeepStack) {
  // A 200000-link chain; the walk must reach every link.
  constexpr int kDepth = 200000;
  std::vector<std::unique_ptr<Item>> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(std::make_unique<Item>("n"));
  for (int i = 0; i + 1 < kDepth; ++i) chain[static_cast<std::size_t>(i)]->ReplaceReference(0, chain[static_cast<std::size_t>(i) + 1].get());
  Recorder r;
  EXPECT_TRUE(chain.front()->EnumRefHierarchy(r));
  EXPECT_EQ(r.visits.size(), static_cast<std::size_t>(kDepth));
  // Clears every link before the unique_ptrs free the items.
  for (auto& item : chain) item->DeleteAllRefs();
}

TEST(CustomAttributes, LiveWithTheirOwnerAndCloneWithIt) {
  int deleted = 0;
  {
    Item owner("owner"), copy("copy");
    owner.AllocCustAttribContainer();
    ICustAttribContainer* attribs = owner.GetCustAttribContainer();
    // A second allocation keeps the existing container.
    owner.AllocCustAttribContainer();
    EXPECT_EQ(owner.GetCustAttribContainer(), attribs) << "one container per animatable";
    auto* kept = new Attrib("kept", &deleted);
    attribs->AppendCustAttrib(kept);
    attribs->AppendCustAttrib(new Attrib("dropped", &deleted));
    // Appending null adds nothing, so the count stays at 2, and reading past the end gives null.
    attribs->AppendCustAttrib(nullptr);
    ASSERT_EQ(attribs->GetNumCustAttribs(), 2);
    EXPECT_EQ(attribs->GetCustAttrib(0), kept);
    EXPECT_EQ(attribs->GetCustAttrib(2), nullptr);
    // Removing "dropped" deletes it because nothing else refers to it.
    attribs->RemoveCustAttrib(1);
    EXPECT_EQ(deleted, 1) << "nothing else referred to it";
    EXPECT_EQ(attribs->GetNumCustAttribs(), 1);

    RemapDir remap;
    // BaseClone gives the copy its own container and clones each attribute through Clone.
    owner.BaseClone(&owner, &copy, remap);
    ASSERT_NE(copy.GetCustAttribContainer(), nullptr);
    ASSERT_EQ(copy.GetCustAttribContainer()->GetNumCustAttribs(), 1);
    EXPECT_EQ(static_cast<Attrib*>(copy.GetCustAttribContainer()->GetCustAttrib(0))->name, "kept'");
  }
  // The three deletions are "dropped", "kept" with the owner, and "kept'" with the copy.
  EXPECT_EQ(deleted, 3) << "both containers took their attributes with them";
}

}  // namespace
