// The view of a node at one place: what the instances of its path make of its selection, scope, display state,
// layer filter, tint, lightmap resolution, id path and transform; and the path's set and edit-override queries.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A box seen through two instances: "outer" in the document shows outer_target, which holds "inner", which shows
// inner_target, which holds the box.
class MapInstanceViewTest : public MapInstanceTest
{
protected:
	// Builds from the inside out, because an instance is created with the target it shows. The
	// path is filled the other way, outermost instance first, and holds only the instances, not
	// their targets or the box.
	void SetUp() override
	{
		MapInstanceTest::SetUp();
		m_pInnerTarget = static_cast<CMapGroup*>(AddNode("inner_target", nullptr, "CMapGroup"));
		m_pBox = AddBox("box", m_pInnerTarget, Vector(1, 2, 3));
		m_pOuterTarget = static_cast<CMapGroup*>(AddNode("outer_target", nullptr, "CMapGroup"));
		// Seen through both instances, the box's (1, 2, 3) is turned by this yaw of 90 to (-2, 1,
		// 3), moved by inner to (-2, 11, 3) and by outer to (98, 11, 3).
		m_pInner = AddPlainInstance("inner", m_pInnerTarget, m_pOuterTarget, Vector(0, 10, 0), QAngle(0, 90, 0));
		m_pOuter = AddPlainInstance("outer", m_pOuterTarget, nullptr, Vector(100, 0, 0));
		m_Path.AddToTail(m_pOuter);
		m_Path.AddToTail(m_pInner);
	}
	// Builds a fresh view of the box through the full path, so nothing carries over between calls.
	// The defaults mean always placed, no filter and no scope. The scope comes last here but
	// before the filter in BuildInstanceView.
	MapNodeInstanceView_t View(int32 mode = MAPINSTANCEVIEW_TRANSFORM_ALWAYS, const uint64* filter = nullptr,
		const CMapInstancePath& scope = CMapInstancePath()) const
	{
		MapNodeInstanceView_t view;
		m_Path.BuildInstanceView(m_pBox, view, scope, filter, mode);
		return view;
	}
	// Exact comparison is enough: a transform that was left unplaced holds exact zeros and ones.
	static bool IsIdentity(const matrix3x4_t& m)
	{
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 4; ++c)
				if (m[r][c] != (r == c ? 1.0f : 0.0f))
					return false;
		return true;
	}
	// Compares without a tolerance, so the view has to hold the very values that GetTransform
	// gives for the path.
	static bool SameMatrix(const matrix3x4_t& a, const matrix3x4_t& b)
	{
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 4; ++c)
				if (a[r][c] != b[r][c])
					return false;
		return true;
	}

	CMapGroup* m_pInnerTarget = nullptr;
	CMapGroup* m_pOuterTarget = nullptr;
	CTestInstanceBox* m_pBox = nullptr;
	CMapInstance* m_pInner = nullptr;
	CMapInstance* m_pOuter = nullptr;
	CMapInstancePath m_Path;
};

// The empty path is also passed as the scope, yet neither scope flag is set: an empty scope counts
// as no scope, not as a match of two empty paths. The transform is the identity although the box
// stands at (1, 2, 3), because it describes the path and not the node's own origin.
TEST_F(MapInstanceViewTest, EmptyPathSeesTheNodeItselfUnfilteredWhiteAndInPlace)
{
	const CMapInstancePath empty;
	MapNodeInstanceView_t view;
	// Stale values from an earlier use must not survive.
	view.m_bAnySelected = view.m_bAnyMarked = view.m_bInScope = view.m_bIsScope = true;
	view.m_bShown = view.m_bSecondSwitch = view.m_bThirdSwitch = false;
	view.m_Tint = Color(1, 2, 3, 4);
	view.m_nLightmapResolution = 77;
	// The id path must be emptied before it is filled; otherwise 99 would still be there and the
	// count would be 2.
	view.m_IdPath.AddToTail(99);
	empty.BuildInstanceView(m_pBox, view, empty, nullptr, MAPINSTANCEVIEW_TRANSFORM_SHOWN_AND_FILTERED);

	EXPECT_TRUE(view.m_bFilterHit) << "an empty path passes any filter, even none";
	ASSERT_EQ(view.m_IdPath.Count(), 1);
	EXPECT_EQ(view.m_IdPath[0], m_pBox->GetNodeID());
	EXPECT_FALSE(view.m_bAnySelected);
	EXPECT_FALSE(view.m_bAnyMarked);
	EXPECT_FALSE(view.m_bInScope);
	EXPECT_FALSE(view.m_bIsScope);
	EXPECT_TRUE(view.m_bShown);
	EXPECT_TRUE(view.m_bSecondSwitch);
	EXPECT_TRUE(view.m_bThirdSwitch);
	EXPECT_EQ(view.m_Tint, Color(255, 255, 255, 255));
	// -1 stands for no reported resolution, which keeps it apart from a reported 0.
	EXPECT_EQ(view.m_nLightmapResolution, -1);
	EXPECT_TRUE(IsIdentity(view.m_Transform));
	EXPECT_EQ(view.m_pDeformer, nullptr);
}

TEST_F(MapInstanceViewTest, IdPathRunsThroughEveryInstanceToTheNode)
{
	const MapNodeInstanceView_t view = View();
	// Two instances and the node itself: the id path is one longer than the instance path and runs
	// from the outside in.
	ASSERT_EQ(view.m_IdPath.Count(), 3);
	EXPECT_EQ(view.m_IdPath[0], m_pOuter->GetNodeID());
	EXPECT_EQ(view.m_IdPath[1], m_pInner->GetNodeID());
	EXPECT_EQ(view.m_IdPath[2], m_pBox->GetNodeID());
}

// Each state of one instance of the path and the view fields it turns.
TEST_F(MapInstanceViewTest, AnInstanceStateAnywhereOnThePathReachesTheView)
{
	struct Case_t
	{
		const char* name;
		std::function<void(CMapInstance*)> apply;
		bool selected, marked, shown, second, third;
	};
	// The view's fields are combined over the path: one marked or selected instance sets its flag,
	// one switched off clears its flag. Hiding an instance and hiding its contents both clear
	// m_bShown. Selection looks at bit 1 only, so a value of 2 does not count.
	const Case_t cases[] = {
		{"untouched", [](CMapInstance*) {}, false, false, true, true, true},
		{"selected", [](CMapInstance* i) { i->SetSelected(1); }, true, false, true, true, true},
		{"selected without the primary bit", [](CMapInstance* i) { i->SetSelected(2); }, false, false, true, true,
			true},
		{"secondary mark", [](CMapInstance* i) { i->SetSecondaryMark(true); }, false, true, true, true, true},
		{"hidden", [](CMapInstance* i) { i->SetVisible(false); }, false, false, false, true, true},
		{"contents not shown", [](CMapInstance* i) { i->SetShowContents(false); }, false, false, false, true, true},
		{"second switch off", [](CMapInstance* i) { i->SetDisplaySwitch2(false); }, false, false, true, false, true},
		{"third switch off", [](CMapInstance* i) { i->SetDisplaySwitch3(false); }, false, false, true, true, false},
	};
	for (const Case_t& c : cases)
	{
		// Each state is put on one instance while the other keeps its defaults, which proves that
		// either level alone is enough to change the view.
		for (CMapInstance* instance : {m_pOuter, m_pInner})
		{
			SCOPED_TRACE(std::string(c.name) + " on " + instance->GetName());
			c.apply(instance);
			const MapNodeInstanceView_t view = View();
			EXPECT_EQ(view.m_bAnySelected, c.selected);
			EXPECT_EQ(view.m_bAnyMarked, c.marked);
			EXPECT_EQ(view.m_bShown, c.shown);
			EXPECT_EQ(view.m_bSecondSwitch, c.second);
			EXPECT_EQ(view.m_bThirdSwitch, c.third);
			// Back to the defaults for the next case.
			instance->SetSelected(0);
			instance->SetSecondaryMark(false);
			instance->SetVisible(true);
			instance->SetShowContents(true);
			instance->SetDisplaySwitch2(true);
			instance->SetDisplaySwitch3(true);
		}
	}
}

// A hit needs a common bit between the filter and the layer set of at least one instance. 0x3
// shares 0x1 with outer though it misses inner's 0x4; 0x8 shares nothing with either. A filter of
// 0 has no bits to share, so it misses just as a null filter does.
TEST_F(MapInstanceViewTest, LayerFilterHitsWhenSomeInstanceSharesALayer)
{
	m_pInner->SetLayerSet(0x4);
	m_pOuter->SetLayerSet(0x1);
	const uint64 innerLayer = 0x4, outerLayer = 0x3, neither = 0x8, none = 0;
	EXPECT_TRUE(View(0, &innerLayer).m_bFilterHit);
	EXPECT_TRUE(View(0, &outerLayer).m_bFilterHit);
	EXPECT_FALSE(View(0, &neither).m_bFilterHit);
	EXPECT_FALSE(View(0, &none).m_bFilterHit);
	EXPECT_FALSE(View(0, nullptr).m_bFilterHit) << "without a filter only an empty path hits";
}

TEST_F(MapInstanceViewTest, TransformModesPlaceTheNodeOnlyWhereTheyShowIt)
{
	matrix3x4_t pathTransform;
	m_Path.GetTransform(pathTransform);
	// Without this the placed and unplaced cases could not be told apart, as both would compare
	// equal to the identity.
	ASSERT_FALSE(IsIdentity(pathTransform));
	// Only inner gets a layer here, so the cases with the filter 0x2 rely on outer's default layer
	// set not sharing that bit.
	m_pInner->SetLayerSet(0x1);
	const uint64 hit = 0x1, miss = 0x2;

	struct Case_t
	{
		const char* name;
		bool hidden;
		const uint64* filter;
		int32 mode;
		bool placed;
	};
	// Mode 0 places the node regardless, mode 1 needs it shown, and mode 2 needs it shown and hit
	// by the filter. A mode outside 0 to 2 leaves the identity, even when the node is shown and
	// hit.
	const Case_t cases[] = {
		{"mode 0, shown", false, &hit, 0, true},
		{"mode 0, hidden", true, &miss, 0, true},
		{"mode 1, shown, filter missed", false, &miss, 1, true},
		{"mode 1, hidden", true, &hit, 1, false},
		{"mode 2, shown and hit", false, &hit, 2, true},
		{"mode 2, shown but missed", false, &miss, 2, false},
		{"mode 2, hidden and hit", true, &hit, 2, false},
		{"unknown mode", false, &hit, 3, false},
		{"negative mode", false, &hit, -1, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Hiding outer alone is enough to make the node count as not shown. It is set in each
		// case, so a hidden case does not leak into the next.
		m_pOuter->SetVisible(!c.hidden);
		const MapNodeInstanceView_t view = View(c.mode, c.filter);
		if (c.placed)
			EXPECT_TRUE(SameMatrix(view.m_Transform, pathTransform));
		else
			EXPECT_TRUE(IsIdentity(view.m_Transform));
	}
}

TEST_F(MapInstanceViewTest, TintIsTheRoundedProductOfTheInstanceColours)
{
	m_pOuter->SetRenderColor(Color(200, 100, 255, 255));
	m_pInner->SetRenderColor(Color(128, 255, 3, 128));
	// r: 128, then 200 * 128 / 255 = 100.4 -> 100; g: 100; b: 3, then 255 * 3 / 255 -> 3; a: 128.
	const MapNodeInstanceView_t view = View();
	EXPECT_EQ(view.m_Tint, Color(100, 100, 3, 128));
	// The view and the path's own query must agree, rounding included.
	EXPECT_EQ(view.m_Tint, m_Path.GetCombinedRenderColor());

	// Inner keeps its colour: red is 0 * 128 / 255 = 0, green 255 * 255 / 255 = 255, blue stays 3
	// and alpha stays 128.
	m_pOuter->SetRenderColor(Color(0, 255, 255, 255));
	EXPECT_EQ(View().m_Tint, Color(0, 255, 3, 128)) << "a black channel stays black";
}

// m_bInScope needs every entry of the scope to match the path from its start; m_bIsScope also
// needs equal length. So {outer} is in scope without being the scope, and {inner} fails at the
// first entry.
TEST_F(MapInstanceViewTest, ScopeIsAPrefixOfThePathComparedByIdentity)
{
	// Shows the same target as outer, so a comparison by target instead of by instance would
	// wrongly match it.
	CMapInstance* other = AddPlainInstance("other", m_pOuterTarget);
	struct Case_t
	{
		const char* name;
		std::vector<CMapNode*> scope;
		bool inScope, isScope;
	};
	const Case_t cases[] = {
		{"no scope", {}, false, false},
		{"the outer instance", {m_pOuter}, true, false},
		{"the whole path", {m_pOuter, m_pInner}, true, true},
		{"the inner instance alone", {m_pInner}, false, false},
		{"another instance showing the same target", {other}, false, false},
		{"longer than the path", {m_pOuter, m_pInner, other}, false, false},
		{"same length, last differs", {m_pOuter, other}, false, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.name);
		CMapInstancePath scope;
		for (CMapNode* node : c.scope)
			scope.AddToTail(node);
		const MapNodeInstanceView_t view = View(0, nullptr, scope);
		EXPECT_EQ(view.m_bInScope, c.inScope);
		EXPECT_EQ(view.m_bIsScope, c.isScope);
	}
}

// The resolution is asked of the targets the instances show, from the outermost inwards, and the
// first one that reports a value wins.
TEST_F(MapInstanceViewTest, OutermostReportingTargetSetsTheLightmapResolution)
{
	EXPECT_EQ(View().m_nLightmapResolution, -1) << "no target reports one";

	m_pInnerTarget->SetLightmapResolution(256);
	EXPECT_EQ(View().m_nLightmapResolution, 256);

	m_pOuterTarget->SetLightmapResolution(1024);
	EXPECT_EQ(View().m_nLightmapResolution, 1024) << "the outermost reporting entry wins";

	// Inner's target still reports 256, so treating zero as "none" would give 256 here.
	m_pOuterTarget->SetLightmapResolution(0);
	EXPECT_EQ(View().m_nLightmapResolution, 0) << "zero is a reported value";
}

TEST_F(MapInstanceViewTest, AnyNodeClassAsTargetCanReportTheLightmapResolution)
{
	// A target of another class than a group, seen through an instance of its own.
	CTestInstanceBox* target = AddBox("box_target", nullptr, Vector(0, 0, 0));
	CMapInstancePath path;
	path.AddToTail(AddPlainInstance("box_instance", target));
	CTestInstanceBox* seen = AddBox("seen", target, Vector(1, 0, 0));
	// Builds a new view on each call, so the change to the target's value below is picked up.
	const auto resolution = [&] {
		MapNodeInstanceView_t view;
		path.BuildInstanceView(seen, view, CMapInstancePath(), nullptr, MAPINSTANCEVIEW_TRANSFORM_ALWAYS);
		return view.m_nLightmapResolution;
	};
	EXPECT_EQ(resolution(), -1) << "a node that asks for none reports none";
	target->m_nLightmapResolution = 512;
	EXPECT_EQ(resolution(), 512);
}

// With a scope, an instance is heard only if it lies inside the target of the scope's last entry.
// This removes the outermost-wins result of 1024 that the same targets give without a scope.
TEST_F(MapInstanceViewTest, InsideAScopeOnlyInstancesWithinTheScopeTargetReportLightmapResolution)
{
	m_pInnerTarget->SetLightmapResolution(256);
	m_pOuterTarget->SetLightmapResolution(1024);

	CMapInstancePath outerScope;
	outerScope.AddToTail(m_pOuter);
	// "outer" itself does not lie inside its own target; "inner" does, so its target is the one heard.
	EXPECT_EQ(View(0, nullptr, outerScope).m_nLightmapResolution, 256);

	// The scope is now the whole path, and its last entry shows inner_target. That holds only the
	// box, neither outer nor inner, so no instance is left to report.
	CMapInstancePath innerScope = outerScope;
	innerScope.AddToTail(m_pInner);
	EXPECT_EQ(View(0, nullptr, innerScope).m_nLightmapResolution, -1) << "nothing of the path lies inside inner_target";

	// A scope that shares nothing with the path silences its instances as well, rather than being
	// ignored.
	CMapInstancePath unrelated;
	unrelated.AddToTail(AddPlainInstance("unrelated", AddNode("unrelated_target", nullptr, "CMapGroup")));
	EXPECT_EQ(View(0, nullptr, unrelated).m_nLightmapResolution, -1);
}

TEST_F(MapInstanceViewTest, AnyInSetFindsAnEntryOfThePath)
{
	CUtlHashMap<CMapNode*, bool> set;
	EXPECT_FALSE(m_Path.AnyInSet(set));
	set.Insert(m_pBox, true);
	// Filled with what the path leads to and through, but not with an instance of it, so the next
	// check fails if the lookup strays beyond the path's own entries.
	set.Insert(m_pOuterTarget, true);
	EXPECT_FALSE(m_Path.AnyInSet(set)) << "the node and the targets are not entries";
	set.Insert(m_pInner, true);
	EXPECT_TRUE(m_Path.AnyInSet(set));
	// The set now holds a matching instance, but an empty path has no entry to look up.
	EXPECT_FALSE(CMapInstancePath().AnyInSet(set));
}

TEST_F(MapInstanceViewTest, AnyEditOverrideLooksAtEveryEntry)
{
	EXPECT_FALSE(m_Path.AnyEditOverride());
	m_pBox->SetEditOverrideFlag(1);
	EXPECT_FALSE(m_Path.AnyEditOverride()) << "the node itself is no entry";
	for (CMapInstance* instance : {m_pOuter, m_pInner})
	{
		SCOPED_TRACE(instance->GetName());
		// A flag of 2 counts as well as 1 would. It is cleared again after the check, so the round
		// for inner cannot pass because of outer.
		instance->SetEditOverrideFlag(2);
		EXPECT_TRUE(m_Path.AnyEditOverride());
		instance->SetEditOverrideFlag(0);
	}
	EXPECT_FALSE(CMapInstancePath().AnyEditOverride());
}
} // namespace
