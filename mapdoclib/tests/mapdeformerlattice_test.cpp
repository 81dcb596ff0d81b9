// The lattice deformer: its clamped settings, resampling the shape onto a new grid (from the start of an edit),
// control-point locators kept in step with the points, the "controlPoints" node data, picked edges and drawing.
#include "deformertestsupport.h"

#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

#include <string>

namespace
{
// Returns the locators in the order GetControlPointLocators hands them out, stale ones included,
// so a position in this list is not a control point index. The tests use it for counting and look
// up the locator of a given point through LatticeLocatorAt.
CUtlVector<CMapLatticeControlPointLocator*> Locators(const CMapDeformerLattice* lattice)
{
	CUtlVector<CMapLatticeControlPointLocator*> out;
	lattice->GetControlPointLocators(&out);
	return out;
}

// The lines drawn in a render mode, at any thickness.
std::vector<rendertest::DrawnLine_t> LinesOfMode(rendertest::CTestDrawing& drawing, int32 renderMode)
{
	// Non-line primitives are dropped first. The two queries below differ just in their last flag,
	// and joining their results makes the count independent of it.
	const std::vector<CVertexListSceneObject*> all = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
	std::vector<CVertexListSceneObject*> lists = rendertest::ListsOfRenderMode(all, renderMode, false, false);
	for (CVertexListSceneObject* list : rendertest::ListsOfRenderMode(all, renderMode, false, true))
		lists.push_back(list);
	return rendertest::LinesOf(lists);
}

// The cast to int lets EXPECT_EQ compare against signed constants such as kEdges without a
// signed/unsigned mismatch.
int CountLines(rendertest::CTestDrawing& drawing, int32 renderMode)
{
	return int(LinesOfMode(drawing, renderMode).size());
}
} // namespace

// Fixture that adds a standard lattice and a standard deformation to the shared deformer support.
// Many index and coordinate constants in the tests rest on this grid: 3 x 2 x 2 = 12 points in
// slices of four, 0 to 3 at x = 0, 4 to 7 at x = 30 and 8 to 11 at x = 60. Changing the size or
// the divisions here means recalculating them.
class LatticeTest : public DeformerTest
{
protected:
	// A lattice of 60 x 10 x 10 with two spans along x.
	CMapDeformerLattice* AddLattice(const char* name = "lattice", CMapNode* parent = nullptr)
	{
		// Being added to the document is what gives the lattice its locators; a lattice made with
		// MakeNode alone has none, however many points its grid holds.
		auto* lattice = AddTyped<CMapDeformerLattice>("CMapDeformerLattice", name, parent);
		lattice->SetSize(Vector(60.0f, 10.0f, 10.0f));
		lattice->SetDivisions(2, 1, 1);
		return lattice;
	}
	// Lifts the middle slice of a two-span lattice by dz through its locators, as a user drags them.
	void LiftMiddleSlice(CMapDeformerLattice* lattice, float dz)
	{
		// Indices 4 to 7 are the middle slice only while a slice holds four points, that is with
		// one division along y and one along z. With (3, 2, 3) a slice holds 3 * 4 = 12 points and
		// this range would fall inside the first one.
		for (int index = 4; index < 8; ++index)
		{
			CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, index);
			// A failed ASSERT leaves this helper but not the test that called it, so the test runs
			// on with a partly lifted slice. ASSERT macros also need a function returning void,
			// which this one must therefore remain.
			ASSERT_NE(locator, nullptr);
			locator->SetOrigin(locator->GetOrigin() + Vector(0.0f, 0.0f, dz));
		}
	}
};

// --- Settings --------------------------------------------------------------------------------------------------------

TEST_F(LatticeTest, DivisionAttributesAreClampedToTheirRanges)
{
	struct Case_t
	{
		const char* m_pszAttribute;
		const char* m_pszText;
		int32 m_nStored;
	};
	// Each attribute gets values inside and beyond its range: segments are held to 1..12, the two
	// cross divisions to 1..3. The cases share one lattice and run in order, so the last value of
	// each attribute decides the grid that is checked after the loop.
	static const Case_t s_Cases[] = {
		{"numSegments", "0", 1}, {"numSegments", "20", 12}, {"numSegments", "5", 5}, {"numSegments", "-3", 1},
		{"numDivisionsY", "2", 2}, {"numDivisionsY", "5", 3}, {"numDivisionsY", "0", 1},
		{"numDivisionsZ", "3", 3}, {"numDivisionsZ", "9", 3},
	};
	auto* lattice = AddTyped<CMapDeformerLattice>("CMapDeformerLattice", "lattice");
	lattice->SetSize(Vector(60.0f, 10.0f, 10.0f));
	for (const Case_t& c : s_Cases)
	{
		SCOPED_TRACE(std::string(c.m_pszAttribute) + " = " + c.m_pszText);
		// An out-of-range number still counts as a successful set: "20" returns true and stores
		// 12. The stored value is therefore read back instead of being judged by the return value.
		EXPECT_TRUE(lattice->SetAttributeValueFromString(c.m_pszAttribute, c.m_pszText));
		CUtlString text;
		ASSERT_TRUE(lattice->GetAttributeValueAsString(c.m_pszAttribute, &text));
		EXPECT_EQ(std::stoi(text.Get()), c.m_nStored);
	}
	// The attributes and the deformer's own division vector have to agree, since the grid is built
	// from the latter.
	const CLatticeDeformer& data = lattice->GetDeformer();
	EXPECT_EQ(data.m_vNumDivisions, Vec3D<int32>(lattice->GetNumDivisionsX(), lattice->GetNumDivisionsY(),
		lattice->GetNumDivisionsZ()));
	// The last cases leave 1, 1 and 3 divisions, and an axis with n divisions has n + 1 points: 2
	// * 2 * 4 = 16.
	EXPECT_EQ(data.GetControlPointCount(), 2 * 2 * 4);
}

// Covers the three ways a mode gets in: the default, attribute text and the setter. After each one
// the node's value and the deformer's copy are compared with the same number, because a difference
// would show one mode in the attribute and deform with another.
TEST_F(LatticeTest, OnlyLinearAndBSplineInterpolationAreOffered)
{
	CMapDeformerLattice* lattice = AddLattice();
	CTestDeformableNode* mesh = AddDeformable("mesh", lattice);
	EXPECT_EQ(lattice->GetInterpolationMode(), CLatticeDeformer::B_SPLINE);
	EXPECT_EQ(lattice->GetDeformer().m_nInterpolationMode, CLatticeDeformer::B_SPLINE);

	struct Case_t
	{
		const char* m_pszText;
		int32 m_nStored;
	};
	// The order matters here. "not a mode" follows B_SPLINE, so its 0 shows that unknown text
	// selects linear and does not keep the previous mode. "bezier" then has to move from 0 to 1,
	// which shows that a known but unsupported name becomes B-spline.
	static const Case_t s_Cases[] = {{"linear", 0}, {"B_SPLINE", 1}, {"not a mode", 0}, {"bezier", 1}, {"CATMUL_ROM", 1}};
	for (const Case_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_pszText);
		EXPECT_TRUE(lattice->SetAttributeValueFromString("interpolationMode", c.m_pszText));
		EXPECT_EQ(lattice->GetInterpolationMode(), c.m_nStored);
		EXPECT_EQ(lattice->GetDeformer().m_nInterpolationMode, c.m_nStored);
	}
	CUtlString text;
	ASSERT_TRUE(lattice->GetAttributeValueAsString("interpolationMode", &text));
	EXPECT_STREQ(text.Get(), "B_SPLINE");

	// The cases above have already invalidated the mesh, so the counter restarts here. The two
	// setter calls that follow can then be told apart by exact counts.
	mesh->m_nInvalidations = 0;
	// Mode 3 is stored as B_SPLINE, which the lattice already has. The comparison has to use the
	// adjusted value: comparing the raw 3 with the current 1 would redeform the contents for
	// nothing.
	lattice->SetInterpolationMode(3);
	EXPECT_EQ(lattice->GetInterpolationMode(), CLatticeDeformer::B_SPLINE);
	EXPECT_EQ(mesh->m_nInvalidations, 0); // unchanged
	lattice->SetInterpolationMode(0);
	EXPECT_EQ(mesh->m_nInvalidations, 1);

	// The choice list is in display order, not in the order of the stored values: B-Spline comes
	// first although it is stored as 1, and Linear second although it is stored as 0. An index
	// into this list must not be used as a mode.
	CUtlVector<MapNodeAttributeChoice_t> choices;
	ASSERT_TRUE(lattice->GetAttributeChoices("interpolationMode", &choices));
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[0].m_szLabel, "B-Spline");
	EXPECT_STREQ(choices[1].m_szLabel, "Linear");
}

// --- Grid changes and locators ---------------------------------------------------------------------------------------

TEST_F(LatticeTest, EveryControlPointHasOneLocatorOnItsWorldPosition)
{
	CMapDeformerLattice* lattice = AddLattice();
	// The lattice is moved after its locators exist. With no rotation, a locator's world position
	// is simply the lattice-space point plus 100 along x.
	lattice->SetOrigin(Vector(100.0f, 0.0f, 0.0f));
	EXPECT_EQ(lattice->GetDeformer().GetControlPointCount(), 12);
	CUtlVector<CMapLatticeControlPointLocator*> locators = Locators(lattice);
	ASSERT_EQ(locators.Count(), 12);
	for (int index = 0; index < 12; ++index)
	{
		CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, index);
		ASSERT_NE(locator, nullptr) << index;
		EXPECT_EQ(locator->GetOrigin(), lattice->GetDeformer().GetControlPoint(index) + Vector(100.0f, 0.0f, 0.0f));
	}
	// Locators are not offered for selection, other children are.
	EXPECT_TRUE(lattice->HasNoSelectableChildren());
	// An ordinary child beside the locators shows that the exclusion goes by the kind of child:
	// the lattice now has 13 children and offers one.
	CMapNode* other = AddNode("other", lattice);
	CUtlVector<CMapNode*> selectable;
	lattice->GetSelectableChildren(&selectable);
	ASSERT_EQ(selectable.Count(), 1);
	EXPECT_EQ(selectable[0], other);
	// A locator takes the full transform of the lattice, while any other child is carried rigidly.
	// The calls below also show that mode 0 is refused for a locator and accepted for the other
	// node.
	EXPECT_EQ(lattice->GetChildTransformMode(locators[0]), MAP_CHILD_TRANSFORM_FULL);
	EXPECT_EQ(lattice->GetChildTransformMode(other), MAP_CHILD_TRANSFORM_RIGID);
	EXPECT_FALSE(lattice->SupportsTransformMode(locators[0], 0));
	EXPECT_TRUE(lattice->SupportsTransformMode(other, 0));
	EXPECT_EQ(lattice->GetScaleMode(), 0);
}

// Resampling evaluates the old deformed shape at the rest positions of the new grid. The lift made
// through the locators has to survive, and the locators have to be rebuilt to match: 4 * 2 * 2 =
// 16.
TEST_F(LatticeTest, MoreDivisionsAddLocatorsAndKeepTheShape)
{
	CMapDeformerLattice* lattice = AddLattice();
	LiftMiddleSlice(lattice, 12.0f);
	lattice->SetDivisions(3, 1, 1);
	EXPECT_EQ(lattice->GetDeformer().GetControlPointCount(), 16);
	EXPECT_EQ(Locators(lattice).Count(), 16);
	// The tent of the old grid (0 at the ends, 12 at x = 30), sampled at x = 20 and 40: 8.
	const CLatticeDeformer& data = lattice->GetDeformer();
	for (int index = 0; index < 16; ++index)
	{
		SCOPED_TRACE(index);
		// Three spans over a length of 60 put the slices at x = 0, 20, 40 and 60. The expected
		// lift is chosen by comparing the rest x exactly, so a size that does not divide evenly
		// would need a tolerance here.
		const Vector rest = data.GetControlPointRestPosition(index);
		const float lift = rest.x == 20.0f || rest.x == 40.0f ? 8.0f : 0.0f;
		EXPECT_NEAR(data.GetControlPoint(index).x, rest.x, 1e-4f);
		EXPECT_NEAR(data.GetControlPoint(index).z, rest.z + lift, 1e-4f);
		EXPECT_NEAR(LatticeLocatorAt(lattice, index)->GetOrigin().z, rest.z + lift, 1e-4f);
	}
	// Fewer divisions remove the locators whose points are gone.
	lattice->SetDivisions(1, 1, 1);
	// One span leaves the two end slices, 2 * 2 * 2 = 8 points. The count would stay at 16 if the
	// surplus locators were not removed.
	EXPECT_EQ(Locators(lattice).Count(), 8);
}

// Dragging the division value passes through intermediate counts, and each resampling loses
// detail. Between BeginValueChange and EndValueChange the lattice keeps a baseline of its shape,
// and every intermediate value is resampled from that baseline, not from the previous result.
TEST_F(LatticeTest, ADivisionEditResamplesFromTheShapeAtItsStart)
{
	CMapDeformerLattice* lattice = AddLattice();
	LiftMiddleSlice(lattice, 12.0f);
	const HToolAttrTableInstance instance = lattice->GetToolAttrTableInstance();
	IBaseToolAttr* attribute = lattice->FindToolAttribute("numSegments");
	ASSERT_NE(attribute, nullptr);
	ASSERT_NE(attribute->AsValue(), nullptr);

	// Dragged from 2 over 3 to 4 in one edit: the peak at x = 30 stays 12 (through 3 it would flatten to 8).
	instance.BeginValueChange(attribute, 0);
	// The baseline lives exactly as long as the edit. If it outlasted EndValueChange, the next
	// edit would start from an outdated shape and discard whatever was changed in between.
	EXPECT_TRUE(lattice->GetDivisionBaseline().IsValid());
	attribute->AsValue()->SetValueFromString(instance, "3", 0);
	attribute->AsValue()->SetValueFromString(instance, "4", 0);
	instance.EndValueChange(attribute, 0);
	EXPECT_FALSE(lattice->GetDivisionBaseline().IsValid());
	const CLatticeDeformer& data = lattice->GetDeformer();
	ASSERT_EQ(data.m_vNumDivisions.x, 4);
	// Four spans over 60 place the third slice at x = 30, the peak of the lifted tent. The same
	// index is used for the second lattice below, which ends on the same 4 x 1 x 1 grid.
	const int middle = data.ControlPointIndex(2, 0, 0);
	EXPECT_NEAR(data.GetControlPoint(middle).z, 12.0f, 1e-4f);

	// The same steps as two separate edits resample twice.
	CMapDeformerLattice* twice = AddLattice("twice");
	LiftMiddleSlice(twice, 12.0f);
	// Without a surrounding edit there is no baseline, so the second call samples the result of
	// the first. The three-span grid has points at x = 20 and x = 40, both lifted by 8, and the
	// new point at x = 30 between them gets 8 instead of 12.
	twice->SetDivisions(3, 1, 1);
	twice->SetDivisions(4, 1, 1);
	EXPECT_NEAR(twice->GetDeformer().GetControlPoint(middle).z, 8.0f, 1e-4f);
}

// The offset of the lattice makes world and lattice space differ, so the locator's world origin
// must be converted back before it is stored. Writing it unconverted would put point 5 about 50
// units too high.
TEST_F(LatticeTest, MovingALocatorMovesOnePointAndRedeformsTheContents)
{
	CMapDeformerLattice* lattice = AddLattice();
	lattice->SetOrigin(Vector(0.0f, 0.0f, 50.0f));
	CTestDeformableNode* mesh = AddDeformable("mesh", lattice);
	// Taken by value, because the deformer's list is changed in place by the move. Further down,
	// "after" is a reference to that live list.
	const CUtlVector<Vector> before = lattice->GetDeformer().m_ControlPointPositions;
	mesh->m_nInvalidations = 0;

	CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, 5);
	locator->SetOrigin(locator->GetOrigin() + Vector(1.0f, 2.0f, 3.0f));
	const CUtlVector<Vector>& after = lattice->GetDeformer().m_ControlPointPositions;
	for (int index = 0; index < 12; ++index)
	{
		const Vector expected = index == 5 ? before[index] + Vector(1.0f, 2.0f, 3.0f) : before[index];
		EXPECT_NEAR(after[index].x, expected.x, 1e-4f) << index;
		EXPECT_NEAR(after[index].y, expected.y, 1e-4f) << index;
		EXPECT_NEAR(after[index].z, expected.z, 1e-4f) << index;
	}
	// At least one invalidation is required, not an exact number: the contents must be redeformed,
	// but how many notifications a move causes is left open.
	EXPECT_GE(mesh->m_nInvalidations, 1);
}

// Control points are stored in lattice space, so moving or turning the node must leave their
// values alone while the locators travel in world space. If the locators' own movement were
// written back as an edit, the transform would be applied to the points a second time.
TEST_F(LatticeTest, MovingTheLatticeCarriesTheLocatorsAndKeepsLatticeSpacePoints)
{
	CMapDeformerLattice* lattice = AddLattice();
	LiftMiddleSlice(lattice, 6.0f);
	const CUtlVector<Vector> before = lattice->GetDeformer().m_ControlPointPositions;
	lattice->SetOrigin(Vector(10.0f, -20.0f, 30.0f));
	lattice->SetAngles(QAngle(0.0f, 90.0f, 0.0f));
	const CUtlVector<Vector>& after = lattice->GetDeformer().m_ControlPointPositions;
	for (int index = 0; index < 12; ++index)
	{
		// The tolerance is wider than in the pure translation tests because the quarter turn sends
		// positions through a rotation matrix in floats.
		EXPECT_NEAR(after[index].x, before[index].x, 1e-3f) << index;
		EXPECT_NEAR(after[index].y, before[index].y, 1e-3f) << index;
		EXPECT_NEAR(after[index].z, before[index].z, 1e-3f) << index;
		const Vector world = lattice->ControlPointWorldPosition(index);
		const Vector origin = LatticeLocatorAt(lattice, index)->GetOrigin();
		EXPECT_NEAR(origin.x, world.x, 1e-3f) << index;
		EXPECT_NEAR(origin.y, world.y, 1e-3f) << index;
		EXPECT_NEAR(origin.z, world.z, 1e-3f) << index;
	}
}

TEST_F(LatticeTest, StaleLocatorsAreRemovedAndALatticeOutsideADocumentMakesNone)
{
	CMapDeformerLattice* lattice = AddLattice();
	// Locators read back from a file carry no index: every one of them goes at the next rebuild.
	for (int i = 0; i < 3; ++i)
		AddNode("stale", lattice, "CMapLatticeControlPointLocator");
	// Twelve indexed locators plus the three added by hand. The rebuild has to recognise the
	// latter by their missing index, as their class is the same.
	EXPECT_EQ(Locators(lattice).Count(), 15);
	lattice->RebuildControlPointLocators();
	EXPECT_EQ(Locators(lattice).Count(), 12);

	// The grid itself does not depend on a document: the loose lattice has its 12 points and can
	// deform, it just has no nodes to show them with.
	auto* loose = static_cast<CMapDeformerLattice*>(MakeNode("CMapDeformerLattice", "loose"));
	loose->SetSize(Vector(60.0f, 10.0f, 10.0f));
	loose->SetDivisions(2, 1, 1);
	EXPECT_EQ(loose->GetDeformer().GetControlPointCount(), 12);
	EXPECT_EQ(Locators(loose).Count(), 0);
}

// --- Node data -------------------------------------------------------------------------------------------------------

TEST_F(LatticeTest, ControlPointsRoundTripAndAShortListReplacesOnlyItsPoints)
{
	CMapDeformerLattice* lattice = AddLattice();
	LiftMiddleSlice(lattice, 4.0f);
	KeyValues3 data;
	data.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&data);
	lattice->SaveNodeDataKV3(&save);
	save.PopValue();
	EXPECT_TRUE(save.IsOk());
	// The points are written directly as "controlPoints", with no "deformer" member around them.
	// Loading looks for the same name, so the two sides have to change together.
	EXPECT_EQ(data.FindMemberNoHint("deformer"), nullptr);
	KeyValues3* points = data.FindMemberNoHint("controlPoints");
	ASSERT_NE(points, nullptr);
	ASSERT_EQ(points->GetArrayElementCount(), 12);

	// Eight entries into a lattice of twelve points: the first eight are replaced, the other four stay.
	CMapDeformerLattice* target = AddLattice("target");
	// The target has the rest shape while the source is lifted by 4 at points 4 to 7, so those
	// four entries are where the load visibly changes something.
	const CUtlVector<Vector> before = target->GetDeformer().m_ControlPointPositions;
	// Shortening the saved list in place gives valid entries with too few of them. Such a list is
	// no error: the load still reports success and the point count stays 12, as it follows from
	// the divisions and not from the length of the list.
	points->SetArrayElementCount(8);
	CKV3TransferLoadContext load;
	load.PushValue(&data);
	target->LoadNodeDataKV3(&load);
	load.PopValue();
	EXPECT_TRUE(load.IsOk()) << load.GetErrorText().Get();
	const CUtlVector<Vector>& after = target->GetDeformer().m_ControlPointPositions;
	ASSERT_EQ(after.Count(), 12);
	for (int index = 0; index < 12; ++index)
		EXPECT_EQ(after[index], index < 8 ? lattice->GetDeformer().GetControlPoint(index) : before[index]) << index;

	// Node data that is not a table: reported, the points stay.
	KeyValues3 wrong;
	wrong.SetString("points");
	CKV3TransferLoadContext bad;
	bad.PushValue(&wrong);
	target->LoadNodeDataKV3(&bad);
	bad.PopValue();
	EXPECT_FALSE(bad.IsOk());
	EXPECT_TRUE(SamePoints(target->GetDeformer().m_ControlPointPositions, after));
}

// --- Picking and drawing ---------------------------------------------------------------------------------------------

TEST_F(LatticeTest, APickedEdgeNamesTheLocatorsATransformMoves)
{
	CMapDeformerLattice* lattice = AddLattice();
	CUtlVector<CMapNode*> targets;
	// With no sub-object picked, a transform applies to the lattice as a whole.
	lattice->CollectTransformTargets(false, 0, 0, &targets, nullptr);
	ASSERT_EQ(targets.Count(), 1);
	EXPECT_EQ(targets[0], lattice);

	// An edge is packed into one integer, with one point index in the low 16 bits and the other in
	// the high 16 bits. Here the low half is 0 and the high half is 4, and the targets come back
	// in that order, low half first.
	const int32 edge = (4 << 16) | 0; // point 0 and its neighbour along x
	targets.RemoveAll();
	lattice->CollectTransformTargets(true, edge, 0, &targets, nullptr);
	ASSERT_EQ(targets.Count(), 2);
	EXPECT_EQ(targets[0], LatticeLocatorAt(lattice, 0));
	EXPECT_EQ(targets[1], LatticeLocatorAt(lattice, 4));

	// Mode 1 only for the highlighted edge.
	targets.RemoveAll();
	lattice->CollectTransformTargets(true, edge, 1, &targets, nullptr);
	EXPECT_EQ(targets.Count(), 0);
	lattice->SetHighlightedSubObject(true, edge, true);
	EXPECT_EQ(lattice->GetHighlightedEdgeA(), 0);
	EXPECT_EQ(lattice->GetHighlightedEdgeB(), 4);
	// The expected points come from the deformer itself, so the check compares which locators are
	// chosen, and in which order, without fixing the selection rule here.
	CUtlVector<int> expected;
	const int kind = lattice->GetDeformer().CollectControlPointsBetween(0, 4, expected);
	// A marker value outside the grid, which spans 0 to 60 and 0 to 10. It shows whether the call
	// wrote to the centre: for any kind other than 2 it has to come back untouched.
	Vector centre(-1.0f, -1.0f, -1.0f);
	lattice->CollectTransformTargets(true, edge, 1, &targets, &centre);
	ASSERT_EQ(targets.Count(), expected.Count());
	for (int i = 0; i < expected.Count(); ++i)
		EXPECT_EQ(targets[i], LatticeLocatorAt(lattice, expected[i]));
	if (kind != 2)
	{
		EXPECT_EQ(centre, Vector(-1.0f, -1.0f, -1.0f));
	}
	// Passing false clears the highlight even though the same edge is named; -1 stands for no
	// edge.
	lattice->SetHighlightedSubObject(false, edge, true);
	EXPECT_EQ(lattice->GetHighlightedEdgeA(), -1);
}

// Compares the idle and the edited look by counting lines per render mode. Idle, the 20 edges
// appear in mode 8 alone; selected, they appear in modes 5 and 7.
TEST_F(LatticeTest, EditedLatticeDrawsItsEdgesBoldAndAnIdleOneFaintly)
{
	CMapDeformerLattice* lattice = AddLattice();
	// Two spans of four lines along x, three slices of two edges along y and along z.
	constexpr int kEdges = 8 + 6 + 6;
	// Declared before the drawings so that it is destroyed after them. Each inner block has its
	// own drawing, which keeps the lines of the idle render out of the counts for the selected
	// one.
	rendertest::CScopedRenderServices services;
	{
		rendertest::CTestDrawing drawing;
		lattice->Render(&drawing.Context());
		EXPECT_EQ(CountLines(drawing, 8), kEdges);
		EXPECT_EQ(CountLines(drawing, 5), 0);
	}
	lattice->SetSelected(1);
	lattice->SetHighlightedSubObject(true, (4 << 16) | 0, true);
	{
		rendertest::CTestDrawing drawing;
		lattice->Render(&drawing.Context());
		EXPECT_EQ(CountLines(drawing, 5), kEdges);
		// The highlighted edge stands out in green and thicker, in both passes; the edges were drawn in the
		// lattice's space and moved by its matrix.
		matrix3x4_t latticeToWorld;
		lattice->GetLatticeMatrix(latticeToWorld);
		// Green lines are collected over all render modes. One highlighted edge drawn in two
		// passes gives 2, and its ends are compared with points 0 and 4 transformed by the lattice
		// matrix.
		int highlighted = 0;
		for (const rendertest::DrawnLine_t& line : rendertest::LinesOf(rendertest::VertexListsOf(drawing.List())))
		{
			if (line.m_nColor != Color(0, 255, 0, 255).GetRawColor())
				continue;
			++highlighted;
			EXPECT_FLOAT_EQ(line.m_pList->GetLineThickness(), 3.0f);
			EXPECT_EQ(line.m_vStart, Matrix3x4TransformPoint(latticeToWorld, lattice->GetDeformer().GetControlPoint(0)));
			EXPECT_EQ(line.m_vEnd, Matrix3x4TransformPoint(latticeToWorld, lattice->GetDeformer().GetControlPoint(4)));
		}
		EXPECT_EQ(highlighted, 2);
		EXPECT_EQ(CountLines(drawing, 7), kEdges);
		// Rendering must leave the context as later drawing expects it: the lattice's matrix no
		// longer stacked on top and no render flags set.
		EXPECT_EQ(drawing->GetTransformDepth(), 1);
		EXPECT_EQ(drawing->GetRenderFlags(), 0u);
	}
	EXPECT_STREQ(lattice->GetScopeIconPath(), "game:tools/images/dravik/tool_lattice_activated.png");
	EXPECT_STREQ(lattice->GetDescription(), "Lattice Deformer");
}

TEST_F(LatticeTest, ALatticeComesBackFromItsMapFileWithOneLocatorPerPoint)
{
	CMapDeformerLattice* lattice = AddLattice();
	// Linear differs from the B-spline default, so finding 0 after loading proves that the mode
	// was read from the file.
	lattice->SetInterpolationMode(0);
	LiftMiddleSlice(lattice, 5.0f);
	const CUtlVector<Vector> points = lattice->GetDeformer().m_ControlPointPositions;

	// Saved and loaded twice: locators read back carry no index and are replaced, never piled up.
	std::string path = MapPath("doc.zmap");
	// No path is passed, so the document is written to its own file, which the first round then
	// loads.
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE(round);
		// Each round loads into a new document and saves that one for the next round. Both are
		// compared with the points of the first lattice, so an error that grows with every save
		// would show in the second round.
		auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), path.c_str()));
		auto* loaded = dynamic_cast<CMapDeformerLattice*>(loadedDoc->GetWorld()->FindNodeByName("lattice"));
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->GetNumDivisionsX(), 2);
		EXPECT_EQ(loaded->GetInterpolationMode(), 0);
		EXPECT_TRUE(SamePoints(loaded->GetDeformer().m_ControlPointPositions, points));
		EXPECT_EQ(Locators(loaded).Count(), 12);
		for (int index = 0; index < 12; ++index)
			EXPECT_NE(LatticeLocatorAt(loaded, index), nullptr) << index;
		path = MapPath("again.zmap");
		ASSERT_EQ(GetMapFileManager().SaveMapFile(loadedDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	}
}

TEST_F(LatticeTest, APlacedLatticeOfSeveralCrossDivisionsComesBackWithItsShape)
{
	CMapDeformerLattice* lattice = AddLattice();
	lattice->SetOrigin(Vector(100.0f, -20.0f, 4.0f));
	lattice->SetAngles(QAngle(0.0f, 30.0f, 0.0f));
	// Y and z get different counts, so swapping the two on saving or loading would be noticed;
	// with equal counts it would go unseen. The grid is 4 x 3 x 4 = 48 points.
	lattice->SetDivisions(3, 2, 3);
	lattice->SetInterpolationMode(0);
	// With 12 points to a slice, index 17 lies in the second slice along x, away from both ends.
	// Moving it by a different amount on each axis also reveals mixed-up components.
	CMapLatticeControlPointLocator* moved = LatticeLocatorAt(lattice, 17);
	ASSERT_NE(moved, nullptr);
	moved->SetOrigin(moved->GetOrigin() + Vector(1.0f, 2.0f, 3.0f));
	const CUtlVector<Vector> points = lattice->GetDeformer().m_ControlPointPositions;
	ASSERT_EQ(points.Count(), 4 * 3 * 4);

	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("doc.zmap").c_str()));
	auto* loaded = dynamic_cast<CMapDeformerLattice*>(loadedDoc->GetWorld()->FindNodeByName("lattice"));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetNumDivisionsY(), 2);
	EXPECT_EQ(loaded->GetNumDivisionsZ(), 3);
	const CUtlVector<Vector>& back = loaded->GetDeformer().m_ControlPointPositions;
	ASSERT_EQ(back.Count(), points.Count());
	for (int i = 0; i < points.Count(); ++i)
		EXPECT_LT((back[i] - points[i]).Length(), 1e-3f) << i;
	EXPECT_EQ(Locators(loaded).Count(), points.Count());
	CMapLatticeControlPointLocator* back17 = LatticeLocatorAt(loaded, 17);
	ASSERT_NE(back17, nullptr);
	EXPECT_LT((back17->GetOrigin() - moved->GetOrigin()).Length(), 1e-3f);
}

// Changing the size rescales the existing points. A NaN or infinite factor would spoil them for
// good, as no later size could bring them back, so the whole value is refused, including its
// finite components.
TEST_F(LatticeTest, ASizeThatIsNotFiniteKeepsTheShapeTheUserMade)
{
	for (const char* text : {"nan 10 10", "60 inf 10", "60 10 -inf"})
	{
		SCOPED_TRACE(text);
		CMapDeformerLattice* lattice = AddLattice();
		LiftMiddleSlice(lattice, 6.0f);
		const CUtlVector<Vector> shape = lattice->GetDeformer().m_ControlPointPositions;
		lattice->SetAttributeValueFromString("size", text);
		EXPECT_EQ(lattice->GetSize(), Vector(60.0f, 10.0f, 10.0f));
		EXPECT_TRUE(SamePoints(lattice->GetDeformer().m_ControlPointPositions, shape));
		// A finite size afterwards still rescales the shape it kept.
		lattice->SetSize(Vector(120.0f, 10.0f, 10.0f));
		// Point (1, 0, 0) is index 4 in the lifted slice. Doubling the length takes its x from 30
		// to 60, while its lift of 6 stays because the z size is still 10.
		const int lifted = lattice->GetDeformer().ControlPointIndex(1, 0, 0);
		EXPECT_FLOAT_EQ(lattice->GetDeformer().GetControlPoint(lifted).x, 60.0f);
		EXPECT_FLOAT_EQ(lattice->GetDeformer().GetControlPoint(lifted).z, 6.0f);
		CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, lifted);
		ASSERT_NE(locator, nullptr);
		EXPECT_EQ(locator->GetOrigin(), Vector(60.0f, 0.0f, 6.0f));
	}
}

// --- Undo ------------------------------------------------------------------------------------------------------------

namespace
{
// Checks both halves of the state: the lattice-space points equal the given ones, and there is
// exactly one locator per point, standing on its world position. Comparing with the lattice's
// current transform lets it serve a moved lattice as well.
void ExpectLatticeRestored(const CMapDeformerLattice* lattice, const CUtlVector<Vector>& before)
{
	const CUtlVector<Vector>& after = lattice->GetDeformer().m_ControlPointPositions;
	ASSERT_EQ(after.Count(), before.Count());
	ASSERT_EQ(Locators(lattice).Count(), before.Count());
	for (int index = 0; index < before.Count(); ++index)
	{
		EXPECT_NEAR(after[index].x, before[index].x, 1e-3f) << index;
		EXPECT_NEAR(after[index].y, before[index].y, 1e-3f) << index;
		EXPECT_NEAR(after[index].z, before[index].z, 1e-3f) << index;
		const Vector world = lattice->ControlPointWorldPosition(index);
		CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, index);
		ASSERT_NE(locator, nullptr) << index;
		EXPECT_NEAR(locator->GetOrigin().x, world.x, 1e-3f) << index;
		EXPECT_NEAR(locator->GetOrigin().y, world.y, 1e-3f) << index;
		EXPECT_NEAR(locator->GetOrigin().z, world.z, 1e-3f) << index;
	}
}
} // namespace

// A dragged point is recorded as a change of its lattice (a locator keeps no history of its own); putting the
// lattice's recorded state back restores its points and puts every locator onto its point again.
TEST_F(LatticeTest, RestoringARecordedLatticeBringsPointsAndLocatorsBack)
{
	struct EditCase_t
	{
		const char* m_pName;
		void (*m_pEdit)(CMapDeformerLattice* lattice);
	};
	// The lambdas capture nothing and so convert to plain function pointers. The two division
	// cases make the restore change the number of locators: from 16 back to 12, and from 8 back to
	// 12.
	const EditCase_t cases[] = {
		{"a dragged point",
			[](CMapDeformerLattice* lattice) {
				CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, 5);
				locator->SetOrigin(locator->GetOrigin() + Vector(1.0f, 2.0f, 3.0f));
			}},
		{"a moved and turned lattice",
			[](CMapDeformerLattice* lattice) {
				lattice->SetOrigin(Vector(10.0f, -20.0f, 30.0f));
				lattice->SetAngles(QAngle(0.0f, 90.0f, 0.0f));
			}},
		{"more divisions", [](CMapDeformerLattice* lattice) { lattice->SetDivisions(3, 1, 1); }},
		{"fewer divisions", [](CMapDeformerLattice* lattice) { lattice->SetDivisions(1, 1, 1); }},
	};
	CMapDoc* doc = m_pDoc.get();
	// Activating the document makes its history the one GetActiveHistory returns. Recording has to
	// be on, or MarkModified would leave no copy to restore from.
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_TRUE(history->IsRecording());
	for (const EditCase_t& test : cases)
	{
		SCOPED_TRACE(test.m_pName);
		CMapDeformerLattice* lattice = AddLattice(test.m_pName);
		LiftMiddleSlice(lattice, 4.0f);
		// Taken after the lift, so the expected state is an edited shape. A restore that merely
		// rebuilt the rest grid would fail.
		const CUtlVector<Vector> before = lattice->GetDeformer().m_ControlPointPositions;

		history->BeginNamedChange(nullptr, test.m_pName);
		// The change is announced before the edit runs, because the record has to hold the earlier
		// state. It names the locator, yet the loop below looks for the lattice.
		history->MarkModified(LatticeLocatorAt(lattice, 5), 0);
		const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
		IUndoable* copy = nullptr;
		for (int i = 0; i < group->GetRecordCount(); ++i)
		{
			// Records hold IUndoable pointers. The cast gives the address of that base within the
			// lattice, which need not be the address of the lattice object itself.
			if (group->GetRecord(i).m_pObject == static_cast<IUndoable*>(lattice))
				copy = group->GetRecord(i).m_pCopy;
		}
		ASSERT_NE(copy, nullptr) << "the locator's change is recorded on its lattice";
		test.m_pEdit(lattice);
		lattice->RestoreFromUndoCopy(copy);

		EXPECT_EQ(lattice->GetNumDivisionsX(), 2);
		EXPECT_EQ(lattice->GetOrigin(), Vector(0.0f, 0.0f, 0.0f));
		ExpectLatticeRestored(lattice, before);
	}
}

// A lattice below a transform node goes where its parent takes it: moved and turned, its lattice-space points stay
// and its locators stay on them.
TEST_F(LatticeTest, ALatticeCarriedByItsParentKeepsItsShape)
{
	CMapNode* parent = AddNode("parent", nullptr, "CMapTransform");
	CMapDeformerLattice* lattice = AddLattice("carried", parent);
	lattice->SetOrigin(Vector(20.0f, 0.0f, 0.0f));
	LiftMiddleSlice(lattice, 4.0f);
	const CUtlVector<Vector> before = lattice->GetDeformer().m_ControlPointPositions;
	// The lattice sits 20 along x from its parent. A quarter turn sends that offset to 20 along y,
	// and adding the new parent origin gives (5, 26, 7).
	static_cast<CMapTransform*>(parent)->SetOriginAndAngles(Vector(5.0f, 6.0f, 7.0f), QAngle(0.0f, 90.0f, 0.0f));
	EXPECT_NEAR(lattice->GetOrigin().x, 5.0f, 1e-3f);
	EXPECT_NEAR(lattice->GetOrigin().y, 26.0f, 1e-3f);
	EXPECT_NEAR(lattice->GetOrigin().z, 7.0f, 1e-3f);
	ExpectLatticeRestored(lattice, before);
}
