// Text scene objects, the simple scene-object container and the binding's container list.
#include <toolrenderutils/textsceneobject.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>

#include <rendertestsupport/renderservicesfixture.h>

#include <plinth0/strtools_math.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// A text layout whose rectangle is set by the test; it records what it lays out and draws.
class CTextTestLayout final : public ITextLayout
{
public:
	// The parameters are ignored, so a test decides by itself where the text lands relative to the
	// viewport.
	void GetTextRect(const TextSceneParams_t&, Vector2D& a, Vector2D& b) override
	{
		a = m_A;
		b = m_B;
	}
	// One glyph is added per call, made from the first character, so text must not be null. It
	// gives DrawLaidOutText something to count.
	void LayOutText(CUtlVector<TextLayoutGlyph_t>& glyphs, const TextSceneParams_t&, const char* text,
		float referenceHeight) override
	{
		m_LaidOut.push_back(text);
		m_flReferenceHeight = referenceHeight;
		glyphs.AddToTail(TextLayoutGlyph_t{uint32(text[0]), 0.0f, 0.0f});
	}
	void DrawLaidOutText(IRenderContext*, const CUtlVector<TextLayoutGlyph_t>& glyphs) override
	{
		m_nDrawnGlyphs += glyphs.Count();
	}

	Vector2D m_A{0.0f, 0.0f};
	Vector2D m_B{0.0f, 0.0f};
	std::vector<std::string> m_LaidOut;
	float m_flReferenceHeight = 0.0f;
	int m_nDrawnGlyphs = 0;
};

// A container that counts what its list asks of it.
class CCountingContainer final : public IToolSceneObjectContainer
{
public:
	void HitTest(CHitTestContext*, bool) override { ++m_nHitTests; }
	void UpdateTransform(const matrix3x4_t& transform) override
	{
		++m_nTransforms;
		m_LastTransform = transform;
	}
	// Release just counts and does not delete, so containers can live on the stack and their
	// counters can be read after the list has let them go.
	void Release() override { ++m_nReleases; }

	int m_nHitTests = 0;
	int m_nTransforms = 0;
	int m_nReleases = 0;
	matrix3x4_t m_LastTransform{};
};

// The translation is the fourth column of the matrix, the part that GetOrigin is compared with in
// the tests.
matrix3x4_t TextTestTranslation(float x, float y, float z)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = x;
	m[1][3] = y;
	m[2][3] = z;
	return m;
}

// The services are a member, so they are connected before SetUp asks the scene system for a world
// and stay so for the whole test body.
class TextSceneObjectTest : public ::testing::Test
{
protected:
	void SetUp() override { m_pWorld = m_Services.Scene().CreateSceneWorld("text"); }

	// Just a few fields are changed, so a test can tell copied values from the record's defaults.
	// The default layer is the one the drawing test renders. A null result passes through the cast
	// as null.
	CTextSceneObject* Make(const char* text, uint64 flags = 0, uint32 layer = 0x167a8c1au)
	{
		TextObjectCreateRecord_t record;
		record.m_Params.m_vOrigin[0] = 12.0f;
		record.m_Params.m_nStyle = 4;
		record.m_Params.m_Color[1] = 0;
		record.m_Text = text;
		return static_cast<CTextSceneObject*>(CreateTextObject(m_pWorld, record, flags, layer));
	}

	rendertest::CScopedRenderServices m_Services;
	ISceneWorld* m_pWorld = nullptr;
};
} // namespace

TEST_F(TextSceneObjectTest, CreationCopiesTheRecordAndGivesTheWidestBounds)
{
	TextObjectCreateRecord_t record;
	// A null world creates nothing and gives null.
	EXPECT_EQ(CreateTextObject(nullptr, record, 0, 0), nullptr);

	CTextSceneObject* text = Make("door01", 0x5, 0x167a8c1au);
	ASSERT_NE(text, nullptr);
	const rendertest::SceneObjectRecord_t* scene = m_Services.Scene().FindRecord(text);
	ASSERT_NE(scene, nullptr);
	EXPECT_EQ(scene->m_pDesc, &CTextListSceneObjectDescriptor::Get());
	EXPECT_EQ(scene->m_nCreationFlags, 0u);
	// The object starts with bit 61 set, and the caller's flags are added afterwards: 0x5 joins it
	// to give 0x2000000000000005. That addition is the single reported change.
	EXPECT_EQ(scene->m_nInitialFlags, 0x2000000000000000ull);
	EXPECT_EQ(text->m_nFlags, 0x2000000000000005ull);
	EXPECT_EQ(scene->m_nFlagsChanged, 1); // clearing bit 60 changed nothing
	EXPECT_EQ(text->m_nLayerToken, 0x167a8c1au);
	EXPECT_STREQ(text->GetText(), "door01");
	EXPECT_EQ(text->GetParams().m_vOrigin[0], 12.0f);
	EXPECT_EQ(text->GetParams().m_nStyle, 4);
	// Make sets neither the alignment nor the scale, so 3 and 1.0 are the record's defaults
	// carried over.
	EXPECT_EQ(text->GetParams().m_nAlignX, 3);
	EXPECT_EQ(text->GetParams().m_Color[1], 0);
	EXPECT_EQ(text->GetParams().m_flScale, 1.0f);
	ASSERT_TRUE(scene->m_bHasBounds);
	// The bounds reach the largest coordinate on both sides of zero on each axis and do not depend
	// on the origin, which is 12 here.
	const float m = g_flConfigMaxCoord;
	EXPECT_EQ(scene->m_vMins, Vector(-m, -m, -m));
	EXPECT_EQ(scene->m_vMaxs, Vector(m, m, m));
	EXPECT_TRUE(text->IsVisible());
}

TEST_F(TextSceneObjectTest, VisibilityIsBit60AndOnlyAChangeIsReported)
{
	CTextSceneObject* text = Make("a");
	const rendertest::SceneObjectRecord_t* scene = m_Services.Scene().FindRecord(text);
	// Creation may already have reported changes, so the checks compare against this starting
	// count rather than zero.
	const int notices = scene->m_nFlagsChanged;
	text->SetVisible(true);
	EXPECT_EQ(scene->m_nFlagsChanged, notices);
	text->SetVisible(false);
	EXPECT_FALSE(text->IsVisible());
	// The bit has the opposite sense of the method: set means hidden.
	EXPECT_TRUE(text->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN);
	EXPECT_EQ(scene->m_nFlagsChanged, notices + 1);
	text->SetVisible(false);
	EXPECT_EQ(scene->m_nFlagsChanged, notices + 1);
	text->SetVisible(true);
	EXPECT_EQ(text->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN, 0u);
	EXPECT_EQ(scene->m_nFlagsChanged, notices + 2);
}

// A single text object is rendered once per row, and the row sets the rectangle's two corners and
// the viewport. A rectangle that covers the whole viewport is still not drawn, since the test
// looks at its two corners and not at the overlap.
TEST_F(TextSceneObjectTest, TextIsDrawnOnlyWithACornerStrictlyInsideTheViewport)
{
	CTextTestLayout layout;
	Make("label");
	struct Case_t
	{
		Vector2D m_A, m_B;
		// The values are x, y, width and height. The viewport {100, 50, 20, 30} spans x 100 to 120
		// and y 50 to 80, so corner (110, 60) is inside, (120, 70) lies on the border, and x
		// values of 90 and 95 are left of it.
		float m_Viewport[4];
		bool m_bDrawn;
	};
	const Case_t cases[] = {
		{{10, 10}, {20, 20}, {0, 0, 640, 480}, true},
		{{-50, -50}, {20, 20}, {0, 0, 640, 480}, true}, // one corner suffices
		{{-50, -50}, {700, 500}, {0, 0, 640, 480}, false}, // both outside
		{{0, 10}, {640, 480}, {0, 0, 640, 480}, false}, // on the border
		{{10, 10}, {20, 20}, {0, 0, 640, 0}, false}, // no height
		{{110, 60}, {120, 70}, {100, 50, 20, 30}, true}, // an offset viewport
		{{90, 60}, {95, 70}, {100, 50, 20, 30}, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_A.x * 1000 + c.m_B.x);
		layout.m_A = c.m_A;
		layout.m_B = c.m_B;
		// The layout is shared by the rows, so the record of the previous one must go before the
		// count is checked.
		layout.m_LaidOut.clear();
		// The service keeps a pointer to this local layout, so it has to be set back to null
		// before the layout is destroyed, which happens after the loop.
		SetTextLayout(&layout);
		rendertest::CScopedRenderContext context(m_Services.Device());
		context->SetViewport(c.m_Viewport[0], c.m_Viewport[1], c.m_Viewport[2], c.m_Viewport[3], 0.0f, 1.0f);
		SceneViewData_t view;
		// The result is 1 for rows that draw nothing too: it counts the object being rendered, not
		// text that reached the screen.
		EXPECT_EQ(m_Services.Scene().RenderLayer(m_pWorld, 0x167a8c1au, context.Get(), view), 1);
		EXPECT_EQ(layout.m_LaidOut.size(), c.m_bDrawn ? 1u : 0u);
		if (c.m_bDrawn)
		{
			EXPECT_EQ(layout.m_LaidOut[0], "label");
			// The reference height does not follow the viewport: the row with a height of 30 also
			// expects 480.
			EXPECT_EQ(layout.m_flReferenceHeight, 480.0f);
		}
	}

	// Without the text layout service (as here and in the importer) texts are kept and draw nothing.
	SetTextLayout(nullptr);
	layout.m_LaidOut.clear();
	rendertest::CScopedRenderContext context(m_Services.Device());
	context->SetViewport(0, 0, 640, 480, 0, 1);
	SceneViewData_t view;
	EXPECT_EQ(m_Services.Scene().RenderLayer(m_pWorld, 0x167a8c1au, context.Get(), view), 1);
	EXPECT_TRUE(layout.m_LaidOut.empty());
	EXPECT_EQ(context->GetRecordedDrawCount(), 0);
}

TEST_F(TextSceneObjectTest, ReleaseDeletesTheText)
{
	CTextSceneObject* text = Make("gone");
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 1);
	// The object is gone after this call, so the test looks at the world's live count and no
	// longer at the pointer.
	text->Release();
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 0);
}

TEST_F(TextSceneObjectTest, ASimpleContainerMovesItsObjectOnlyWhenItFollowsTheNode)
{
	ISceneObjectDesc* base = m_Services.Scene().FindSceneObjectDesc("BaseSceneObjectDesc");
	ASSERT_NE(base, nullptr);
	CSceneObject* still = m_Services.Scene().CreateSceneObject(base, 0, 0, m_pWorld);
	CSceneObject* moving = m_Services.Scene().CreateSceneObject(base, 0, 0, m_pWorld);
	// This position is written straight to the object. Its container's own offset of 1 must not
	// replace it, so x is expected to stay 5.
	still->m_Transform = TextTestTranslation(5, 0, 0);
	// The last argument chooses whether the object follows the node: 0 leaves it alone, 1 moves it
	// with each transform of the list.
	auto* stillContainer = new CSimpleSceneObjectContainer(still, TextTestTranslation(1, 0, 0), 0);
	auto* movingContainer = new CSimpleSceneObjectContainer(moving, TextTestTranslation(1, 2, 0), 1);

	CRenderableContainerList list;
	// The transform is set before anything is added, so that adding has to apply it: offset (1, 2,
	// 0) under (0, 0, 10) gives (1, 2, 10).
	list.UpdateTransform(TextTestTranslation(0, 0, 10));
	list.AddSceneObjectContainer(stillContainer);
	list.AddSceneObjectContainer(movingContainer);
	EXPECT_EQ(still->m_Transform[0][3], 5.0f);
	EXPECT_EQ(moving->m_Transform.GetOrigin(), Vector(1, 2, 10)); // starts at its node's place
	list.UpdateTransform(TextTestTranslation(0, 100, 0));
	EXPECT_EQ(still->m_Transform.GetOrigin(), Vector(5, 0, 0));
	// A new transform replaces the old one and is combined with the container's offset again. If
	// the two added up, z would still be 10.
	EXPECT_EQ(moving->m_Transform.GetOrigin(), Vector(1, 102, 0));

	// Releasing the containers deletes their objects.
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 2);
	list.ReleaseContainers();
	EXPECT_EQ(list.Count(), 0);
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 0);
}

// The counting containers use no render service, so this test needs no fixture.
TEST(RenderableContainerList, AddsUnderItsReentrantLockAndIgnoresNull)
{
	CRenderableContainerList list;
	list.UpdateTransform(TextTestTranslation(3, 4, 5));
	list.AddSceneObjectContainer(nullptr);
	EXPECT_EQ(list.Count(), 0);

	// The list stores pointers to these locals. They are destroyed before the list, which was
	// declared first, so ReleaseContainers has to empty it while they still exist.
	CCountingContainer a, b;
	// The thread that holds the lock may add again without blocking itself.
	list.GetLock().Lock();
	list.AddSceneObjectContainer(&a);
	list.GetLock().Unlock();
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(a.m_nTransforms, 1);
	EXPECT_EQ(a.m_LastTransform.GetOrigin(), Vector(3, 4, 5));

	// Other threads add while the list is shared; each container goes in once.
	std::vector<CCountingContainer> many(64);
	std::vector<std::thread> threads;
	// Thread t adds containers t, t + 4, t + 8 and so on, 16 each with no overlap, so a lost or
	// doubled entry would show in the count. t is captured by value because the loop changes it
	// while the threads run.
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&, t] {
			for (int i = t; i < 64; i += 4)
				list.AddSceneObjectContainer(&many[std::size_t(i)]);
		});
	// Joining comes before the counts are read, and a std::thread that is destroyed while still
	// joinable ends the program.
	for (std::thread& thread : threads)
		thread.join();
	list.AddSceneObjectContainer(&b);
	// One from a, 64 from the threads and one from b.
	EXPECT_EQ(list.Count(), 66);
	// Adding a container transforms that one and not those already in the list, so each counter
	// stays at 1.
	for (const CCountingContainer& c : many)
		EXPECT_EQ(c.m_nTransforms, 1);

	// The null context is passed on to each container, which is fine here because the counting
	// ones ignore it.
	list.HitTest(nullptr, true);
	EXPECT_EQ(b.m_nHitTests, 1);
	list.ReleaseContainers();
	EXPECT_EQ(a.m_nReleases, 1);
	EXPECT_EQ(many[10].m_nReleases, 1);
	EXPECT_EQ(list.Count(), 0);
}
