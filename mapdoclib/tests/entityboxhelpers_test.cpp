// Box helpers (keyed, fixed, display bounds), the think list and sequence lists.
#include "entityhelpertestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

TEST_F(EntityHelperTest, ALocalWireBoxFollowsItsKeysAndGrowsTheFullExtentAndLocalBoundsOnly)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	entity->SetOriginValue(Vector(100.0f, 0.0f, 0.0f));
	// The two parameters are the names of the keys that hold the corners, not the corners
	// themselves. The static_cast relies on this helper name making a CAlignedBoxHelper; a null
	// result stays null through the cast and is caught by the next line.
	auto* box = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox_local", {"box_mins", "box_maxs"}));
	ASSERT_NE(box, nullptr);
	EXPECT_TRUE(box->IsKeyed());
	EXPECT_FALSE(box->IsWorldSpace());
	EXPECT_FALSE(box->ReplacesDefaultBox());
	// The key name is matched without regard to case: the helper was attached with "box_mins".
	box->OnKeyValueChanged("BOX_MINS", "-16 -16 0");
	box->OnKeyValueChanged("box_maxs", "16 16 32");
	// This text must leave the corner set just before in place, so the upper bounds below still
	// come from "16 16 32".
	box->OnKeyValueChanged("box_maxs", "not a vector");

	BoundingBox_t full, world, local, display;
	box->AddToBounds(full, world, local, display);
	// The keys are relative to the owner at x = 100, so the full extent runs from -16 + 100 = 84
	// to 16 + 100 = 116, while the local bounds keep the plain -16.
	EXPECT_EQ(full.m_vMinBounds.x, 84.0f);
	EXPECT_EQ(full.m_vMaxBounds.x, 116.0f);
	EXPECT_EQ(full.m_vMaxBounds.z, 32.0f);
	EXPECT_EQ(local.m_vMinBounds.x, -16.0f);
	// These two boxes started out empty and stay invalid, which shows that the helper did not
	// touch them.
	EXPECT_FALSE(world.IsValid());
	EXPECT_FALSE(display.IsValid());
}

TEST_F(EntityHelperTest, AKeyedBoxKeepsItsCornerWhenTheKeyTextIsNotAVector)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	auto* box = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox_local", {"box_mins", "box_maxs"}));
	ASSERT_NE(box, nullptr);
	box->OnKeyValueChanged("box_mins", "-16 -16 0");
	// A text has to be exactly three finite numbers and is refused as a whole. These are too
	// short, too long, followed by a word, not finite and begun by a word; none may change even a
	// single component.
	for (const char* damaged : {"1 2", "1 2 3 4", "1 2 3 units", "1 nan 3", "x 2 3"})
	{
		box->OnKeyValueChanged("box_mins", damaged);
		EXPECT_EQ(box->GetMins(), Vector(-16.0f, -16.0f, 0.0f)) << damaged;
	}
	// The platform's list form with commas is a vector.
	box->OnKeyValueChanged("box_mins", "-8, -8, 4");
	EXPECT_EQ(box->GetMins(), Vector(-8.0f, -8.0f, 4.0f));
}

TEST_F(EntityHelperTest, AWorldSpaceWireBoxAndAFixedBoxPlaceTheirCornersApart)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	entity->SetOriginValue(Vector(10.0f, 0.0f, 0.0f));
	auto* keyed = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox", {"a", "b"}));
	ASSERT_NE(keyed, nullptr);
	keyed->OnKeyValueChanged("a", "0 0 0");
	keyed->OnKeyValueChanged("b", "4 4 4");
	BoundingBox_t full, world, local, display;
	keyed->AddToBounds(full, world, local, display);
	// A world-space box takes its corners as they stand, so the full extent ends at 4 and not at
	// 14. The local bounds subtract the owner's origin instead: 0 - 10 = -10.
	EXPECT_EQ(full.m_vMaxBounds.x, 4.0f);
	EXPECT_EQ(local.m_vMinBounds.x, -10.0f);

	// The test owns this helper through the unique_ptr, unlike the attached ones, which it never
	// deletes. It has no owner until SetOwner is called, and the bounds below need one for their
	// origin.
	std::unique_ptr<CAlignedBoxHelper> fixed(CAlignedBoxHelper::CreateFixed(Vector(-8, -8, -8), Vector(8, 8, 8)));
	fixed->SetOwner(entity);
	EXPECT_TRUE(fixed->ReplacesDefaultBox());
	// AddToBounds grows the boxes it is given, so the second helper needs empty ones; otherwise
	// the first helper's extent would mix into the result.
	BoundingBox_t full2, world2, local2, display2;
	fixed->AddToBounds(full2, world2, local2, display2);
	// A fixed box is relative to its owner at x = 10: -8 + 10 = 2 and 8 + 10 = 18 in the world and
	// display bounds, with the plain 8 left in the local ones. Unlike the keyed boxes it does fill
	// the world and display bounds.
	EXPECT_EQ(world2.m_vMinBounds.x, 2.0f);
	EXPECT_EQ(display2.m_vMaxBounds.x, 18.0f);
	EXPECT_EQ(local2.m_vMaxBounds.x, 8.0f);
}

TEST_F(EntityHelperTest, AWireBoxNeedsTwoParameters)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	// With one corner key or none at all, no helper is made, so code that attaches a wire box must
	// expect null.
	EXPECT_EQ(Attach(entity, "wirebox", {"only_one"}), nullptr);
	EXPECT_EQ(Attach(entity, "wirebox_local"), nullptr);
}

TEST_F(EntityHelperTest, KeyedBoxesDrawAWireBoxInTheOwnersColourInPassFive)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	auto* box = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox", {"a", "b"}));
	ASSERT_NE(box, nullptr);
	box->OnKeyValueChanged("a", "1 2 3");
	box->OnKeyValueChanged("b", "4 5 6");
	rendertest::CScopedRenderServices services;
	{
		// The inner scope ends this drawing before the one for pass 5 begins, so the two lists
		// stay apart.
		rendertest::CTestDrawing pass4(nullptr, 4);
		box->RenderFrame(&pass4.Context());
		EXPECT_EQ(pass4.List().Count(), 0);
	}
	rendertest::CTestDrawing drawing(nullptr, 5);
	box->Render(&drawing.Context());
	// The box is drawn as loose lines. The helpers put these together again into boxes, so the
	// test does not depend on the order in which the edges are drawn.
	const std::vector<rendertest::DrawnBox_t> boxes =
		rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List())));
	ASSERT_EQ(boxes.size(), 1u);
	// The owner has no origin set, so the corners come out as the keys give them.
	EXPECT_EQ(boxes[0].m_vMins.y, 2.0f);
	EXPECT_EQ(boxes[0].m_vMaxs.z, 6.0f);
	// A render mode that the helper pushed and did not pop again would show here as a greater
	// depth.
	EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
}

TEST_F(EntityHelperTest, AFixedBoxTagsItsFacesWithTheOwnersRenderFlagsAndResetsThem)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	std::unique_ptr<CAlignedBoxHelper> box(CAlignedBoxHelper::CreateFixed(Vector(-8, -8, -8), Vector(8, 8, 8)));
	box->SetOwner(entity);
	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing(nullptr, 5);
	// The expected flags are computed with the same drawing context that the box is rendered in.
	// They must not be zero, or faces without a tag would pass the comparison below as well.
	const uint64 ownerFlags = entity->ComputeRenderFlags(&drawing.Context(), false);
	ASSERT_NE(ownerFlags, 0u);
	// A value other than zero is left in the context beforehand. The faces must carry the owner's
	// flags in its place, and it must be gone after the draw.
	drawing->SetRenderFlags(0x7);
	box->Render(&drawing.Context());
	// The six faces as 12 triangles, in one list whose scene objects carry the owner's flags.
	const std::vector<CVertexListSceneObject*> faces = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES);
	ASSERT_EQ(faces.size(), 1u);
	// 6 faces x 2 triangles x 3 corners = 36 vertices, so no corner is shared through an index.
	EXPECT_EQ(faces[0]->GetVertexCount(), 36);
	EXPECT_EQ(faces[0]->GetCreationFlags(), ownerFlags);
	// The triangle list is the only object: a fixed box adds no wire box of its own here.
	EXPECT_EQ(drawing.List().Count(), 1);
	// The flags end at 0 and not at the earlier 0x7, so the helper clears them and does not
	// restore what it found. A caller that needs its flags must set them again.
	EXPECT_EQ(drawing->GetRenderFlags(), 0u);
}

namespace
{
// Turns the overlay display of a node off again however the test ends.
struct BoxOverlayDisplayScope
{
	// The destructor uses the node again, so the node has to outlive this scope.
	explicit BoxOverlayDisplayScope(CMapNode* node) : m_pNode(node) { node->SetOverlayDisplayed(true); }
	~BoxOverlayDisplayScope() { m_pNode->SetOverlayDisplayed(false); }
	CMapNode* m_pNode;
};
} // namespace

TEST_F(EntityHelperTest, TheSelectionPassOutlinesTheBoxInPassSixOnlyWhileTheOwnerShowsItsOverlay)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	entity->SetOriginValue(Vector(100, 0, 0));
	auto* box = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox_local", {"a", "b"}));
	ASSERT_NE(box, nullptr);
	box->OnKeyValueChanged("a", "-16 -16 0");
	box->OnKeyValueChanged("b", "16 16 32");
	rendertest::CScopedRenderServices services;
	// The selection pass is drawn for an orthographic view; the pass is the kind of the scene view.
	rendertest::CTestRenderHost orthographic;
	orthographic.SetOrthographic(Vector(-1000, 0, 0), 1.0f, 640, 480);
	rendertest::CTestRenderHost perspective;
	// The handle points drawn by one render of the box.
	auto handles = [&](int pass, bool selectionPass) {
		// A new drawing for each call keeps the points of one render from being counted in the
		// next. The drawing lives only inside this call, so the vertices are returned by value.
		rendertest::CTestDrawing drawing(selectionPass ? &orthographic : &perspective, pass);
		box->Render(&drawing.Context());
		return rendertest::VerticesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_POINTS));
	};
	// The pass and the view are right, but the owner does not show its overlay yet, so nothing may
	// be drawn.
	EXPECT_TRUE(handles(6, true).empty());

	BoxOverlayDisplayScope overlay(entity);
	EXPECT_TRUE(entity->IsOverlayDisplayed());
	// Neither another pass nor the ordinary drawing of pass 6 adds an outline.
	for (const auto& [pass, selection] : {std::pair{4, true}, std::pair{5, true}, std::pair{6, false}})
		EXPECT_TRUE(handles(pass, selection).empty()) << pass;

	Color drawColor;
	// The draw colour is read while the entity is not selected, since the first round below
	// compares with it.
	CMapNode::GetDrawColor(entity, &drawColor, nullptr);
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	// The outline is a handle of style (4, 3) at the box centre, its half size as direction and 8 as w, drawn
	// without depth test and with a border, in the owner's draw colour or, selected, the selection colour.
	for (int i = 0; i < 2; ++i)
	{
		// Round 0 draws the unselected owner. Round 1 selects it first and expects the selection
		// colour, with the same position, size and material.
		SCOPED_TRACE(i);
		const Color expected = i == 0 ? drawColor : selection;
		if (i == 1)
			entity->SetSelected(1);
		rendertest::CTestDrawing drawing(&orthographic, 6);
		box->Render(&drawing.Context());
		const std::vector<CVertexListSceneObject*> points = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_POINTS);
		ASSERT_EQ(points.size(), 1u);
		ToolMaterialChoice shape;
		// The expected material is asked for again here, and both its parameters and its layer are
		// compared.
		GetHandleShapeMaterial(shape, 3, true, true, false);
		EXPECT_EQ(points[0]->GetSharedRenderParams(), shape.m_pRenderParams);
		EXPECT_EQ(points[0]->GetLayerIndex(), shape.m_nLayerIndex);
		const std::vector<ColoredVertex_t> v = rendertest::VerticesOf(points[0]);
		ASSERT_EQ(v.size(), 1u);
		// The corners (-16, -16, 0) and (16, 16, 32) have their centre at (0, 0, 16); the owner's
		// origin moves it to (100, 0, 16). The box is 32 wide on every axis, so the half size
		// below is 16 three times.
		EXPECT_EQ(v[0].m_vPosition, Vector(100, 0, 16));
		EXPECT_EQ(v[0].m_vTangent, Vector4D(16, 16, 16, 8.0f));
		EXPECT_EQ(v[0].m_vTexCoord, Vector(8, 8, 8)) << "twice the handle size of 4";
		EXPECT_EQ(v[0].m_Color[0], expected.r());
		EXPECT_EQ(v[0].m_Color[1], expected.g());
		EXPECT_EQ(v[0].m_Color[2], expected.b());
		// The alpha is expected to be opaque and is not taken from the colour compared above.
		EXPECT_EQ(v[0].m_Color[3], 255);
	}
}

namespace
{
// Constructing one is enough to put it on the think list, and destroying it takes it off again.
// The journal is only pointed at and has to outlive the thinker. The initial m_flLast of -1 cannot
// be mistaken for a measured time.
class CCountingThinker : public CThinkableHelper
{
public:
	explicit CCountingThinker(std::vector<std::string>* journal, const char* name) : m_pJournal(journal), m_Name(name) {}
	void Think(float seconds) override
	{
		m_pJournal->push_back(m_Name);
		m_flLast = seconds;
	}
	std::vector<std::string>* m_pJournal;
	std::string m_Name;
	float m_flLast = -1.0f;
};
} // namespace

TEST(ThinkableHelpers, ThinkersRunInOrderAndADestroyedOneIsNotCalledAgain)
{
	// The clock is shared by the whole process, so without this reset the first step would depend
	// on when an earlier test last ran the list. After the reset the first run reports a fixed
	// step of 0.1 seconds.
	ResetThinkAllHelpersClock();
	std::vector<std::string> journal;
	auto a = std::make_unique<CCountingThinker>(&journal, "a");
	auto b = std::make_unique<CCountingThinker>(&journal, "b");
	auto c = std::make_unique<CCountingThinker>(&journal, "c");
	ThinkAllHelpers();
	EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_FLOAT_EQ(a->m_flLast, 0.1f);
	b.reset();
	journal.clear();
	ThinkAllHelpers();
	EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
	// The second run measures the real time since the first, so only a range can be checked. The
	// upper limit is wide enough for a slow machine.
	EXPECT_GE(c->m_flLast, 0.0f);
	EXPECT_LT(c->m_flLast, 5.0f);
}

namespace
{
// A thinker that journals its name, then runs what the test gave it (which may destroy thinkers, itself included,
// or make new ones); it touches nothing of itself after that.
class CScriptedThinker : public CThinkableHelper
{
public:
	CScriptedThinker(std::vector<std::string>* journal, std::string name) : m_pJournal(journal), m_Name(std::move(name))
	{
	}
	void Think(float /*seconds*/) override
	{
		m_pJournal->push_back(m_Name);
		if (m_OnThink)
		{
			std::function<void()> action;
			// The action is moved into a local variable before it runs, because it may destroy
			// this thinker and m_OnThink with it, and a function object must not be destroyed
			// while it is being called. The swap also empties the member, so the action runs once
			// and later calls only write the journal.
			action.swap(m_OnThink);
			action();
		}
	}
	std::vector<std::string>* m_pJournal;
	std::string m_Name;
	std::function<void()> m_OnThink;
};

// Reads the think list in its present order. Thinkers of other classes are passed over, so the
// result holds just the scripted ones.
std::vector<std::string> ThinkListNames()
{
	CUtlVector<CThinkableHelper*> list;
	CThinkableHelper::GetThinkList(&list);
	std::vector<std::string> names;
	for (CThinkableHelper* helper : list)
	{
		if (auto* scripted = dynamic_cast<CScriptedThinker*>(helper))
			names.push_back(scripted->m_Name);
	}
	return names;
}
} // namespace

// What "b" does while it thinks in the first run, and which thinkers each of two runs then calls.
TEST(ThinkableHelpers, ThinkersMadeOrDestroyedDuringARunKeepTheOrderOfTheOthers)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::function<void(std::map<std::string, std::unique_ptr<CScriptedThinker>>&, std::vector<std::string>*)> m_Do;
		std::vector<std::string> m_First;
		std::vector<std::string> m_Second;
	};
	// In each row "b" acts in the middle of the first run. Destroying "a" changes only the second
	// run, as "a" has already been called; destroying "c" keeps it out of the first run too. A new
	// "d" goes to the end of the list and is still reached in the same run.
	const Case_t cases[] = {
		{"destroys the one before it", [](auto& t, auto*) { t["a"].reset(); }, {"a", "b", "c"}, {"b", "c"}},
		{"destroys the one after it", [](auto& t, auto*) { t["c"].reset(); }, {"a", "b"}, {"a", "b"}},
		{"destroys itself", [](auto& t, auto*) { t["b"].reset(); }, {"a", "b", "c"}, {"a", "c"}},
		{"makes a new one", [](auto& t, auto* journal) { t["d"] = std::make_unique<CScriptedThinker>(journal, "d"); },
			{"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
	};
	for (const Case_t& row : cases)
	{
		SCOPED_TRACE(row.m_pWhat);
		std::vector<std::string> journal;
		// Declared after the journal, so the thinkers are destroyed first and never hold a pointer
		// to a journal that is gone. They also leave the list at the end of each row, before the
		// next row makes its own.
		std::map<std::string, std::unique_ptr<CScriptedThinker>> thinkers;
		for (const char* name : {"a", "b", "c"})
			thinkers[name] = std::make_unique<CScriptedThinker>(&journal, name);
		std::map<std::string, std::unique_ptr<CScriptedThinker>>* all = &thinkers;
		std::vector<std::string>* log = &journal;
		const Case_t* what = &row;
		// The captured pointers refer to locals of this round, which outlive both runs. The map
		// entry is reset and not erased, so a destroyed thinker leaves a null pointer under its
		// name.
		thinkers["b"]->m_OnThink = [all, log, what] { what->m_Do(*all, log); };
		ThinkAllHelpers();
		EXPECT_EQ(journal, row.m_First);
		journal.clear();
		ThinkAllHelpers();
		// "b" has used up its action, so this run shows only the lasting effect of the first.
		EXPECT_EQ(journal, row.m_Second);
	}
	EXPECT_TRUE(ThinkListNames().empty()) << "every thinker of the test has left the list";
}

// Many thinkers leaving, in either order and from the middle, leave the others listed in their order.
TEST(ThinkableHelpers, ManyDestroyedThinkersLeaveTheOthersInOrder)
{
	std::vector<std::string> journal;
	std::vector<std::unique_ptr<CScriptedThinker>> thinkers;
	for (int i = 0; i < 300; ++i)
		thinkers.push_back(std::make_unique<CScriptedThinker>(&journal, std::to_string(i)));
	std::vector<std::string> expected;
	for (int i = 0; i < 300; ++i)
	{
		// Keep every seventh; drop the rest from the back, then from the front.
		if (i % 7 == 0)
			expected.push_back(std::to_string(i));
	}
	// The upper half is removed from the back and the lower half from the front, so thinkers leave
	// from the end, the start and the middle of the list. The multiples of 7 from 0 to 294, 43 in
	// number, must remain in the order they were made.
	for (int i = 299; i >= 150; --i)
	{
		if (i % 7 != 0)
			thinkers[size_t(i)].reset();
	}
	for (int i = 0; i < 150; ++i)
	{
		if (i % 7 != 0)
			thinkers[size_t(i)].reset();
	}
	EXPECT_EQ(ThinkListNames(), expected);
	ThinkAllHelpers();
	EXPECT_EQ(journal, expected);
	// Ones made afterwards come last.
	thinkers.push_back(std::make_unique<CScriptedThinker>(&journal, "late"));
	expected.push_back("late");
	EXPECT_EQ(ThinkListNames(), expected);
	// This destroys the survivors as well and passes over the entries that are already null.
	thinkers.clear();
	EXPECT_TRUE(ThinkListNames().empty());
}

namespace
{
// The names are plain pointers and are not copied, so the strings behind them must outlive the
// sequence. A null name is allowed and stands for a sequence without one.
struct Sequence_t
{
	const char* name;
	bool excluded;
	std::vector<const char*> extra;
};

// Indices are not checked; a caller must keep them below the count that the matching count method
// returns.
class CTestSequences : public ISequenceNameSource
{
public:
	explicit CTestSequences(std::vector<Sequence_t> sequences) : m_Sequences(std::move(sequences)) {}
	int GetSequenceCount() const override { return int(m_Sequences.size()); }
	const char* GetSequenceName(int i) const override { return m_Sequences[size_t(i)].name; }
	bool IsSequenceExcluded(int i) const override { return m_Sequences[size_t(i)].excluded; }
	int GetSequenceExtraNameCount(int i) const override { return int(m_Sequences[size_t(i)].extra.size()); }
	const char* GetSequenceExtraName(int i, int e) const override { return m_Sequences[size_t(i)].extra[size_t(e)]; }

	std::vector<Sequence_t> m_Sequences;
};

// Sorts the collected names, so comparisons made with it do not depend on the order of collection.
std::vector<std::string> Names(const CUtlVector<CUtlString>& names)
{
	std::vector<std::string> out;
	for (const CUtlString& name : names)
		out.push_back(name.Get());
	std::sort(out.begin(), out.end());
	return out;
}
} // namespace

TEST(SequenceNames, RepeatsHiddenAndExcludedSequencesGiveNoChoice)
{
	// The repeated "idle" counts once, but its extra name "walk" is still taken. "@internal" is
	// hidden while its extra name "alias" is offered. An excluded sequence loses its extra names
	// too, so "also_secret" is missing, and the null name is skipped. Three names remain.
	CTestSequences model({{"idle", false, {}}, {"idle", false, {"walk"}}, {"walk", false, {}}, {"@internal", false, {"alias"}},
		{"secret", true, {"also_secret"}}, {nullptr, false, {}}});
	CUtlVector<CUtlString> names;
	CollectModelSequenceNames(&model, &names);
	EXPECT_EQ(Names(names), (std::vector<std::string>{"alias", "idle", "walk"}));

	CUtlVector<SequenceChoice_t> choices;
	ListModelSequences(&model, &choices);
	ASSERT_EQ(choices.Count(), 3);
	EXPECT_STREQ(choices[0].m_Value.Get(), choices[0].m_Display.Get());
	// Without a model the list is left as it was: the three choices from before are still there,
	// neither cleared nor doubled.
	ListModelSequences(nullptr, &choices);
	EXPECT_EQ(choices.Count(), 3);
}

TEST(SequenceNames, ManyNamesGrowTheSetWithoutLosingAny)
{
	std::vector<std::string> storage;
	// The strings are all stored before a pointer to one is taken below. Growing the vector later
	// could move them and leave the pointers dangling.
	for (int i = 0; i < 600; ++i)
		storage.push_back("seq" + std::to_string(i));
	std::vector<Sequence_t> sequences;
	for (const std::string& name : storage)
		sequences.push_back({name.c_str(), false, {}});
	CTestSequences model(sequences);
	CUtlVector<CUtlString> names;
	CollectModelSequenceNames(&model, &names);
	// The names are distinct, so a count of 600 means that none was lost or taken for a repeat.
	EXPECT_EQ(names.Count(), 600);
}

namespace
{
// Knows one model by file name and two by the entity's element name. The models are members, so
// the pointers it gives out are valid as long as the resolver. The counters show whether acquired
// models are released again.
class CTestResolver : public ISequenceModelResolver
{
public:
	const ISequenceNameSource* AcquireModel(const char* name) override
	{
		++m_nAcquired;
		return std::string(name) == "models/a.zmdl" ? &m_A : nullptr;
	}
	void ReleaseModel(const ISequenceNameSource*) override { ++m_nReleased; }
	const ISequenceNameSource* GetEntityModel(CMapNode* entity) override
	{
		const std::string name = entity->GetName();
		return name == "one" ? &m_A : name == "two" ? &m_B : nullptr;
	}
	CTestSequences m_A{{{"idle", false, {}}, {"run", false, {}}, {"jump", false, {}}}};
	CTestSequences m_B{{{"jump", false, {}}, {"idle", false, {}}}};
	int m_nAcquired = 0;
	int m_nReleased = 0;
};
} // namespace

TEST_F(EntityHelperTest, ASequenceListNamesAModelOrIntersectsTheNamedEntities)
{
	NewHelperDocument(3);
	CTestResolver resolver;
	// The resolver is registered for the whole process but lives on this test's stack, so it has
	// to be taken out again before the test returns.
	SetSequenceModelResolver(&resolver);

	CMapGameDataNode* user = AddEntity("scripted_sequence", {{"model", "models/a.zmdl"}, {"targets", "actor*"}});
	auto* byModel = static_cast<CSequenceListHelper*>(Attach(user, "sequenceList", {"model", "model"}));
	ASSERT_NE(byModel, nullptr);
	CUtlVector<SequenceChoice_t> choices;
	byModel->GetSequenceNames(&choices);
	EXPECT_EQ(choices.Count(), 3);
	EXPECT_EQ(resolver.m_nAcquired, 1);
	// One acquire and one release: the helper gives the model back once it has copied the names.
	EXPECT_EQ(resolver.m_nReleased, 1);

	CMapGameDataNode* one = AddEntity("npc", {{"targetname", "actor1"}});
	// Two different names are in play: the element name "one" selects the model in the resolver,
	// while the target name "actor1" is what the pattern "actor*" finds.
	one->SetName("one");
	one->SetTargetName("actor1", false);
	CMapGameDataNode* two = AddEntity("npc");
	two->SetName("two");
	two->SetTargetName("actor2", false);
	m_pDoc->OnEntityTargetNameChanged(one);
	m_pDoc->OnEntityTargetNameChanged(two);
	// The kind is given with a capital letter here and in lower case in a later test; both name
	// the entity list.
	auto* byEntity = static_cast<CSequenceListHelper*>(Attach(user, "sequenceList", {"Entity", "targets"}));
	ASSERT_NE(byEntity, nullptr);
	EXPECT_EQ(byEntity->GetListKind(), CSequenceListHelper::LIST_ENTITIES);
	// Empties the list, so the three names from the model cannot be taken for the result of the
	// entity list.
	choices.RemoveAll();
	byEntity->GetSequenceNames(&choices);
	std::vector<std::string> names;
	for (const SequenceChoice_t& choice : choices)
		names.push_back(choice.m_Value.Get());
	// The first entity's names that every other named entity also has ("run" is missing from the second).
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"idle", "jump"}));
	SetSequenceModelResolver(nullptr);
}

namespace
{
// Each entity's model by the entity's element name.
class CModelsByEntityName : public ISequenceModelResolver
{
public:
	const ISequenceNameSource* AcquireModel(const char*) override { return nullptr; }
	void ReleaseModel(const ISequenceNameSource*) override {}
	const ISequenceNameSource* GetEntityModel(CMapNode* entity) override
	{
		// Uses find and not the index operator, so an unknown entity gives null and adds no empty
		// model to the map.
		auto found = m_Models.find(entity->GetName());
		return found == m_Models.end() ? nullptr : &found->second;
	}
	std::map<std::string, CTestSequences> m_Models;
};
} // namespace

TEST_F(EntityHelperTest, ASequenceListOfSeveralEntitiesKeepsTheFirstOnesOrder)
{
	NewHelperDocument(3);
	CModelsByEntityName resolver;
	resolver.m_Models.emplace("first", std::vector<Sequence_t>{{"c", false, {}}, {"a", false, {}}, {"b", false, {}},
		{"d", false, {}}});
	resolver.m_Models.emplace("second", std::vector<Sequence_t>{{"d", false, {}}, {"b", false, {}}, {"a", false, {}}});
	resolver.m_Models.emplace("third", std::vector<Sequence_t>{{"a", false, {}}, {"D", false, {}}, {"d", false, {}}});
	SetSequenceModelResolver(&resolver);
	CMapGameDataNode* user = AddEntity("scripted_sequence", {{"targets", "actor*"}});
	const char* names[] = {"first", "second", "third"};
	for (int i = 0; i < 3; ++i)
	{
		CMapGameDataNode* actor = AddEntity("npc");
		actor->SetName(names[i]);
		actor->SetTargetName(("actor" + std::to_string(i)).c_str(), false);
		m_pDoc->OnEntityTargetNameChanged(actor);
	}
	auto* list = static_cast<CSequenceListHelper*>(Attach(user, "sequenceList", {"entity", "targets"}));
	ASSERT_NE(list, nullptr);
	CUtlVector<SequenceChoice_t> choices;
	// The first entity gives "c", "a", "b", "d" in that order, and names that another entity lacks
	// drop out. What is left must read "a", "d", although the second entity lists "d" before "a".
	// The result is therefore not sorted here as it is in the test above.
	list->GetSequenceNames(&choices);
	std::vector<std::string> offered;
	for (const SequenceChoice_t& choice : choices)
		offered.push_back(choice.m_Value.Get());
	// "b" is missing from the third, "c" from the second; the compare is case-sensitive, so "D" is no "d".
	EXPECT_EQ(offered, (std::vector<std::string>{"a", "d"}));
	SetSequenceModelResolver(nullptr);
}
