// The plant object's per-node items in each display mode, the refills a moved
// node causes, and the whole viewport pass through the simulated host.
#include "display_scene.h"

#include <algorithm>

using namespace display_test;
using namespace MaxSDK::Graphics;

namespace {

using Items = std::vector<std::pair<ICustomRenderItem*, RenderItemVisibilityGroup>>;

// Keeps one render item container across updates, so each Update must clear it first; the pointers
// it returns are read back from that container in its own order.
class DisplayItems : public DisplayScene {
protected:
  // The items of one update; they live until the next.
  Items Update(WildholdObj* obj, bool prepare = false) {
    UpdateDisplayContext context(0);
    // Only the mode-0 cases ask for PrepareDisplay here; the other modes update from the object's
    // state as it stands.
    if (prepare) obj->PrepareDisplay(context);
    UpdateNodeContext nodeContext(plantNode);
    // Clearing first keeps items from an earlier update from being counted again.
    container.ClearAllRenderItems();
    EXPECT_TRUE(obj->UpdatePerNodeItems(context, nodeContext, container));
    Items items;
    for (std::size_t i = 0; i < container.GetNumberOfRenderItems(); ++i)
      items.emplace_back(container.GetRenderItem(i), container.GetVisibilityGroup(i));
    return items;
  }

  // Painted plants, a stroke being painted, the brush circle and two samples.
  WildholdObj* FullObject() {
    WildholdObj* obj = AddBarePlant();
    // Each hand-set mesh is followed by a bump of its counter, the change the fills compare
    // against; the preview blades sit 5 units up.
    obj->paintedMesh = Blades(3);
    ++obj->meshCounter;
    obj->previewMesh = Blades(2, 5.0f);
    ++obj->previewCounter;
    // One white line from (0, 0, 0) to (1, 0, 0).
    obj->brushCircleItem.Ensure()->lines = 1;
    obj->brushCircleItem->positions = {0, 0, 0, 1, 0, 0};
    obj->brushCircleItem->colours = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // One sample at (1, 2, 3) facing up; the moved-node test reads its x back.
    obj->samples = {wh::Sample{{1, 2, 3}, {0, 0, 1}, 0, 1.0f}};
    obj->fields = {wh::Fields{1, 0, 0, 0, 0, 0, 0, 0, 1}};
    obj->sampleClasses = {0};
    obj->planDirty = 0;  // planning without targets would drop the hand-made samples
    return obj;
  }

  IRenderItemContainer container;
};

TEST_F(DisplayItems, EachDisplayModeShowsItsItems) {
  WildholdObj* obj = FullObject();
  ICustomRenderItem* logo = nullptr;
  ICustomRenderItem* samples = nullptr;
  // Each mode's expected item kinds after the logo and samples: mode 0 shows mesh, stroke and
  // brush; mode 1 plant cloud, preview cloud and brush; mode 2 stroke and brush; mode 3 cloud,
  // stroke and brush.
  struct Case {
    int mode;
    const char* expected;  // after logo and samples: c plant cloud, p preview cloud, m mesh, s stroke, b brush
  } cases[] = {{0, "msb"}, {1, "cpb"}, {2, "sb"}, {3, "csb"}};
  for (const Case& c : cases) {
    obj->pblock2->SetValue(pb_plantDisplay, 0, c.mode);
    const Items items = Update(obj, c.mode == 0);
    logo = obj->logoItem.Get();
    samples = obj->samplesItem.Get();
    ASSERT_GE(items.size(), 2u) << c.mode;
    EXPECT_EQ(items[0], std::make_pair(logo, RenderItemVisible_Gizmo)) << c.mode;
    EXPECT_EQ(items[1], std::make_pair(samples, RenderItemVisible_Shaded)) << c.mode;
    std::string kinds;
    for (std::size_t i = 2; i < items.size(); ++i) {
      const ICustomRenderItem* item = items[i].first;
      // Any item that is none of the four named ones counts as the mesh item.
      const char kind = item == obj->plantCloudItem.Get()     ? 'c'
                        : item == obj->previewCloudItem.Get() ? 'p'
                        : item == obj->strokePreviewItem.Get() ? 's'
                        : item == obj->brushCircleItem.Get()   ? 'b'
                                                               : 'm';
      kinds += kind;
      // Only the brush circle is drawn in the gizmo group, like the logo.
      EXPECT_EQ(items[i].second, kind == 'b' ? RenderItemVisible_Gizmo : RenderItemVisible_Shaded) << c.mode << kind;
    }
    EXPECT_EQ(kinds, c.expected) << "mode " << c.mode;
  }
  EXPECT_EQ(obj->strokePreviewItem->triangles, 1);
  // The mode-0 mesh item shows the full plant mesh: three blades.
  obj->pblock2->SetValue(pb_plantDisplay, 0, 0);
  const Items items = Update(obj, true);
  // Logo, samples, mesh, stroke and brush, matching "msb".
  ASSERT_EQ(items.size(), 5u);
  MaxSDK::Graphics::DrawContext dc;
  // The primitive count is read after Realize, one per painted blade.
  items[2].first->Realize(dc);
  EXPECT_EQ(items[2].first->GetPrimitiveCount(), 3u);
}

TEST_F(DisplayItems, NoSamplesItemWithShowNothingAndNoCloudWithoutPlants) {
  WildholdObj* obj = AddBarePlant();
  obj->samples = {wh::Sample{{1, 2, 3}, {0, 0, 1}, 0, 1.0f}};
  obj->fields = {wh::Fields{1, 0, 0, 0, 0, 0, 0, 0, 1}};
  // Show off drops the samples item, and with no painted plants mode 1 makes no cloud, leaving the
  // logo alone.
  obj->pblock2->SetValue(pb_show, 0, 0);
  obj->pblock2->SetValue(pb_plantDisplay, 0, 1);
  const Items items = Update(obj);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first, obj->logoItem.Get());
  // The cloud item was never allocated.
  EXPECT_FALSE(obj->plantCloudItem);
}

TEST_F(DisplayItems, AMovedNodeRefillsTheSamplesAndTheLogoFollowsItsSize) {
  WildholdObj* obj = FullObject();
  obj->pblock2->SetValue(pb_logoSize, 0, 2.0f);
  Update(obj);
  EXPECT_EQ(obj->logoItem->logoSize, 2.0f);
  // The samples item outlives each update, so its change counter can be compared across them.
  const PointItem& samples = *obj->samplesItem.Get();
  const uint64_t counter = samples.changeCounter;
  ASSERT_EQ(samples.positions[0], 1.0f);
  Update(obj);
  EXPECT_EQ(samples.changeCounter, counter) << "nothing changed";

  // Moving the node 10 units along x leaves the sample at world x = 1, so its node-space x becomes
  // 1 - 10 = -9 and the item refills.
  plantNode->SetNodeTM(0, TransMatrix(Point3(10.0f, 0.0f, 0.0f)));
  Update(obj);
  EXPECT_GT(samples.changeCounter, counter);
  EXPECT_EQ(samples.positions[0], -9.0f) << "the sample stays put in the world";
  EXPECT_TRUE(obj->nodeTmValid);
  EXPECT_EQ(obj->nodeTm.GetTrans().x, 10.0f);
}

TEST_F(DisplayItems, ADirtyMeasureRunsBeforeTheItems) {
  // A plant with a ground target starts with its measure dirty; the update measures once before
  // building items.
  WildholdObj* obj = AddPlant({AddGround(true, 4)});
  obj->pblock2->SetValue(pb_show, 0, 1);
  ASSERT_EQ(obj->measureDirty, 1);
  const Items items = Update(obj);
  EXPECT_EQ(DriverCounts().measures, 1);
  EXPECT_FALSE(obj->samples.empty());
  ASSERT_EQ(items.size(), 2u);
  // One samples vertex per measured sample.
  EXPECT_EQ(obj->samplesItem->VertexCount(), obj->samples.size());
}

TEST_F(DisplayItems, TheViewportPassDrawsTargetsGreyAndTheCloudInColour) {
  INode* ground = AddGround(false, 4, 5.0f);  // 20 x 20 units at z = 0
  WildholdObj* obj = AddBarePlant();
  obj->paintedMesh = Blades(10);
  // Zero every channel, then set each third value, the green one, to 0.8.
  for (float& c : obj->paintedMesh.colours) c = 0.0f;
  for (std::size_t i = 1; i < obj->paintedMesh.colours.size(); i += 3) obj->paintedMesh.colours[i] = 0.8f;  // green
  ++obj->meshCounter;
  // Hiding the samples leaves only the ground and the cloud to colour the pixels.
  obj->pblock2->SetValue(pb_show, 0, 0);
  obj->pblock2->SetValue(pb_plantDisplay, 0, 1);
  obj->pblock2->SetValue(pb_cloudPointSize, 0, 3.0f);
  (void)ground;
  const ViewCamera camera = LookingAt(Point3(5.0f, -25.0f, 15.0f), Point3(5.0f, 5.0f, 0.0f));
  tc::SetViewCamera(ip()->GetActiveViewExp(), camera);
  tc::DrawActiveViewport(0);
  std::vector<uint8_t> rgba;
  tc::RasteriseDraws(camera, rgba);
  int grey = 0, green = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    // Equal channels between 0x80 x 0.55 (about 70) and 0x80 count as the flat-shaded grey ground.
    if (r == g && g == b && r >= 0x80 * 0.55 && r <= 0x80) ++grey;
    // A pixel is green when its green channel beats both red and blue by more than 40.
    if (g > r + 40 && g > b + 40) ++green;
  }
  EXPECT_GT(grey, 10000) << "the ground, flat shaded from its wire colour";
  EXPECT_GT(green, 50) << "the plant cloud";
  EXPECT_GT(obj->cloudVertexCount, 0);
}

}  // namespace
