// Input shapes of smart-prop nodes: the path shape's copy of a path, the references rebuilt from a definition's shape
// inputs (links kept by name whatever the letter case), and the records an evaluation receives.
#include "pathtestsupport.h"
#include "smartproptestsupport.h"

#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mapdoclib/smartprop/mapsmartpropshape.h>
#include <mathlib/matrix3x4.h>
#include <smartprops/smartproppartset.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Adds nothing to the path fixture. It groups the tests that drive a path shape directly, with no
// smart prop node and no definition involved.
class SmartPropShapePathTest : public PathDocTest
{
};

TEST_F(SmartPropShapePathTest, APathShapeCopiesTheCurveOfAPath)
{
	// Two straight segments at a right angle, each 10 units long, so the copied curve must measure
	// 10 + 10 = 20. A copy that joined the end points directly would come out near 14.1.
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)});
	ASSERT_NE(path, nullptr);
	CMapSmartPropShapePath shape;
	shape.SetPath(path);
	ASSERT_EQ(shape.GetPathSpline().GetPointCount(), 3);
	EXPECT_NEAR(shape.GetPathSpline().GetTotalLength(), 20.0f, 1e-3f);
	// The evaluation reads the same curve through its own interface.
	ISmartPropShape* seen = shape.AsSmartPropShape();
	ASSERT_NE(seen, nullptr);
	// Null here is how the interface says that it is a path shape, which is what allows the
	// downcast on the next line.
	EXPECT_EQ(seen->GetNonPathShape(), nullptr);
	// Addresses are compared, not contents: the evaluation must see the shape's own spline, so a
	// later SetPath shows through the same interface.
	EXPECT_EQ(&static_cast<ISmartPropShapePath*>(seen)->GetPathData(), &shape.GetPathSpline());
	// The free function takes a null shape and answers null, so a caller need not test first.
	EXPECT_EQ(AsSmartPropShape(nullptr), nullptr);
}

TEST_F(SmartPropShapePathTest, AShapeIsEmptiedByAnythingButAPathOfTwoPoints)
{
	CMapPath* twoPoints = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(0, 0, 8)});
	CMapPath* onePoint = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(1, 2, 3)});
	CMapNode* other = AddNode("other");
	// Three ways to have no usable curve: a path too short to form a segment, a node that is no
	// path at all, and no node.
	CMapNode* const sources[] = {onePoint, other, nullptr};
	for (CMapNode* source : sources)
	{
		// Each source gets a new shape that is filled with two points first. The zeros below
		// therefore come from the second SetPath emptying it and not from the state a shape starts
		// in.
		CMapSmartPropShapePath shape;
		shape.SetPath(twoPoints);
		ASSERT_EQ(shape.GetPathSpline().GetPointCount(), 2);
		shape.SetPath(source);
		EXPECT_EQ(shape.GetPathSpline().GetPointCount(), 0) << (source ? source->GetName() : "null");
		EXPECT_EQ(shape.GetPathSpline().GetTotalLength(), 0.0f);
	}
}
} // namespace

// Shape inputs of a definition ----------------------------------------------------------------------------------------------

namespace
{
// A definition whose place-on-path elements name the given paths.
std::string SmartPropShapeDefinition(const std::vector<const char*>& pathNames)
{
	// Builds one childless place-on-path element per name, with element ids counted from 1. An
	// empty list gives an empty m_Children array, a valid definition without shape inputs. The
	// names go into the text unescaped, so they must not contain quotes or backslashes.
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{\n\tm_Children =\n\t[\n";
	int id = 1;
	for (const char* name : pathNames)
	{
		text += "\t\t{ _class = \"CSmartPropElement_PlaceOnPath\" m_nElementID = " + std::to_string(id++) +
			" m_PathName = \"" + name + "\" },\n";
	}
	return text + "\t]\n}\n";
}

// Posts every 4 units along the input "Rail"; without it along the element's default path on the x axis.
const char s_SmartPropShapePostsDefinition[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_Children =
	[
		{
			_class = "CSmartPropElement_PlaceOnPath"
			m_nElementID = 1
			m_PathName = "Rail"
			m_flSpacing = 4.0
			m_Children = [ { _class = "CSmartPropElement_Model" m_nElementID = 2 m_sModelName = "models/post.zmdl" } ]
		},
	]
}
)";

// Fixture for smart prop nodes in a document, with definitions served from memory. "rails" and
// "fence" share one input name that differs in letter case, "none" declares no input, and "posts"
// has parts whose positions reveal which path was used. A name that is not set here, such as
// absent.zsmart, stands for a file that cannot be loaded.
class SmartPropShapeInputsTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		// The base set-up comes first, and the document must exist before a test calls AddPath,
		// which takes its file id from m_pDoc.
		SmartPropDocTest::SetUp();
		NewDocument();
		m_Files.Set("smartprops/rails.zsmart", SmartPropShapeDefinition({"Rail", "Path"}).c_str());
		m_Files.Set("smartprops/fence.zsmart", SmartPropShapeDefinition({"Fence", "RAIL"}).c_str());
		m_Files.Set("smartprops/three.zsmart", SmartPropShapeDefinition({"A", "B", "C"}).c_str());
		m_Files.Set("smartprops/none.zsmart", SmartPropShapeDefinition({}).c_str());
		m_Files.Set("smartprops/posts.zsmart", s_SmartPropShapePostsDefinition);
	}

	// A path of straight segments through the points, placed at origin.
	CMapPath* AddPath(const char* name, const std::vector<Vector>& points, const Vector& origin = Vector(0, 0, 0))
	{
		// Points and origin are in the same space: a point is not an offset from origin. A caller
		// whose first point is not (0, 0, 0) passes that point as origin too, since the path's
		// origin is what places its shape in an evaluation.
		CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(path, nullptr);
		path->SetOrigin(origin);
		m_pDoc->AddObject(path, nullptr);
		for (int i = 0; i < int(points.size()); ++i)
		{
			CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "node", __FILE__, __LINE__);
			// The order key follows the index in points, so the curve runs through them in the
			// order the caller listed them.
			node->SetOrderKey(CPathNodeOrderKey{i});
			node->SetOrigin(points[size_t(i)]);
			m_pDoc->AddObject(node, path);
		}
		return path;
	}
	// Sets the target of the first reference whose name matches without regard to case. The link
	// is stored as a reference id and not as a pointer, so it resolves through the document; a
	// null target writes id 0, which clears the link.
	static void Link(CMapSmartProp* node, const char* name, CMapNode* target)
	{
		for (CMapNodeReference& reference : node->GetShapeReferences())
		{
			if (Z_stricmp_fast(reference.GetName(), name) == 0)
			{
				reference.SetTargetReferenceID(target ? target->GetReferenceID() : 0);
				return;
			}
		}
		// A misspelled input name fails the test here instead of leaving the link unset and
		// letting later checks mislead.
		ADD_FAILURE() << "no reference " << name;
	}
	// Keeps the stored order and spelling, so comparing the result checks both the sorting of the
	// inputs and the letter case they were declared with.
	static std::vector<std::string> ReferenceNames(CMapSmartProp* node)
	{
		std::vector<std::string> names;
		for (const CMapNodeReference& reference : node->GetShapeReferences())
			names.push_back(reference.GetName());
		return names;
	}
};

TEST_F(SmartPropShapeInputsTest, EachPathInputGetsAReferenceToPathsAndAPathShape)
{
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	ASSERT_NE(node->GetLoadedDefinition(), nullptr);
	// The definition declares "Rail" before "Path", yet the references come sorted by name. Tests
	// that index into this node's inputs rely on it: 0 is "Path" and 1 is "Rail".
	EXPECT_EQ(ReferenceNames(node), (std::vector<std::string>{"Path", "Rail"}));
	ASSERT_EQ(node->GetShapePathCount(), 2);
	for (int i = 0; i < 2; ++i)
	{
		// References and shapes are parallel lists: the shape at index i holds the curve of the
		// reference at index i.
		const CMapNodeReference& reference = node->GetShapeReferences()[i];
		EXPECT_NE(node->GetShapePath(i), nullptr) << i;
		EXPECT_EQ(reference.GetOwnerNode(), node) << i;
		EXPECT_EQ(reference.GetTargetClass(), &CMapPath::GetClassInfo()) << i;
	}
	EXPECT_FALSE(node->HasNoShapeReferences());

	// A reference accepts only paths.
	CMapNode* other = AddNode("other");
	Link(node, "Rail", other);
	// The id belongs to a node that is in the document, so it is the target class, CMapPath, that
	// makes the reference resolve to null.
	EXPECT_EQ(node->GetShapeReferences()[1].GetTargetNode(), nullptr);
}

TEST_F(SmartPropShapeInputsTest, LinksSurviveARebuildByNameWhateverTheLetterCase)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapPath* path = AddPath("path", {Vector(0, 0, 0), Vector(0, 8, 0)});
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	Link(node, "Rail", rail);
	Link(node, "Path", path);

	// "RAIL" is still declared, "Path" is not, "Fence" is new.
	node->SetSmartPropFilename("smartprops/fence.zsmart");
	// The link made under "Rail" now sits under "RAIL": the new definition's spelling replaces the
	// old one and only the target is carried over.
	EXPECT_EQ(ReferenceNames(node), (std::vector<std::string>{"Fence", "RAIL"}));
	EXPECT_EQ(node->GetShapeReferences()[0].GetTargetNode(), nullptr);
	EXPECT_EQ(node->GetShapeReferences()[1].GetTargetNode(), rail);
	// The rebuild replaces the references, so the counts check the registrations on the paths. The
	// kept link must be registered once and not twice, and the dropped "Path" link must leave none
	// behind.
	EXPECT_EQ(rail->GetReferencers().Count(), 1);
	EXPECT_EQ(path->GetReferencers().Count(), 0);
}

TEST_F(SmartPropShapeInputsTest, OfTwoLinksOfOneNameTheFirstIsKept)
{
	CMapPath* first = AddPath("first", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapPath* second = AddPath("second", {Vector(0, 0, 0), Vector(0, 8, 0)});
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	// Both references named after the input "Rail" before the rebuild.
	node->GetShapeReferences()[0].SetName("rail");
	// Entry 0, which was "Path", is now "rail", while entry 1 is still "Rail". Link ignores case
	// and stops at the first match, so this sets entry 0.
	Link(node, "rail", first);
	node->GetShapeReferences()[1].SetName("RAIL");
	// Set directly by index, because Link would find entry 0 again for this name.
	node->GetShapeReferences()[1].SetTargetReferenceID(second->GetReferenceID());
	node->RebuildShapeInputs();
	EXPECT_EQ(ReferenceNames(node), (std::vector<std::string>{"Path", "Rail"}));
	// Both old links match the input "Rail", and the one that stood earlier in the list wins. The
	// result is at index 1 because the rebuilt list is sorted again.
	EXPECT_EQ(node->GetShapeReferences()[1].GetTargetNode(), first);
}

TEST_F(SmartPropShapeInputsTest, WithoutShapeInputsOrDefinitionTheReferencesGo)
{
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	ASSERT_EQ(node->GetShapeReferences().Count(), 2);
	// This file loads but declares no path, so the lists are emptied by a valid definition.
	node->SetSmartPropFilename("smartprops/none.zsmart");
	EXPECT_EQ(node->GetShapeReferences().Count(), 0);
	EXPECT_EQ(node->GetShapePathCount(), 0);
	EXPECT_TRUE(node->HasNoShapeReferences());

	// Goes back to two inputs first, so that the zeros after the next change are caused by the
	// file that does not load and are not left over from the previous step.
	node->SetSmartPropFilename("smartprops/rails.zsmart");
	ASSERT_EQ(node->GetShapeReferences().Count(), 2);
	node->SetSmartPropFilename("smartprops/absent.zsmart");
	EXPECT_EQ(node->GetShapeReferences().Count(), 0);
	EXPECT_EQ(node->GetShapePathCount(), 0);
}

TEST_F(SmartPropShapeInputsTest, AChangedTargetIsCopiedIntoItsShapeByTheNextUpdate)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 0, 0), Vector(8, 0, 0), Vector(8, 8, 0)});
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	// Clears the update flags left by creating the node; the full-update flag seen below can then
	// come only from changing the link.
	RunProceduralPass();
	ASSERT_EQ(node->GetUpdateFlags(), 0u);
	Link(node, "Rail", rail);
	EXPECT_TRUE(node->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	// Linking only requests an update. The shape stays empty until the pass copies the path into
	// it.
	EXPECT_EQ(node->GetShapePath(1)->GetPathSpline().GetPointCount(), 0);
	RunProceduralPass();
	EXPECT_EQ(node->GetShapePath(1)->GetPathSpline().GetPointCount(), 3);
	// The unlinked "Path" input stays empty, so the curve went to the shape of its own reference.
	EXPECT_EQ(node->GetShapePath(0)->GetPathSpline().GetPointCount(), 0);
}

TEST_F(SmartPropShapeInputsTest, AnEvaluationReceivesTheResolvedShapesPlacedInTheWorld)
{
	// A path's origin is its first node.
	CMapPath* a = AddPath("a", {Vector(1, 2, 3), Vector(9, 2, 3)}, Vector(1, 2, 3));
	CMapPath* b = AddPath("b", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapPath* c = AddPath("c", {Vector(0, 0, 5), Vector(0, 8, 5)}, Vector(0, 0, 5));
	c->SetAngles(QAngle(0, 90, 0));
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/three.zsmart");
	Link(node, "A", a);
	Link(node, "B", b);
	Link(node, "C", c);
	// B's reference keeps its id but no longer finds a node, so B must be skipped without ending
	// the collection before C.
	m_pDoc->RemoveObjectDefault(b);

	matrix3x4_t placement;
	SetIdentityMatrix3x4(placement);
	// Column 3 of the matrix is the translation, so the placement moves the shapes by 10 along x.
	placement[0][3] = 10.0f;
	CUtlVector<SmartPropShape_t> shapes;
	node->CollectInputShapes(placement, &shapes);
	ASSERT_EQ(shapes.Count(), 2);
	EXPECT_STREQ(shapes[0].m_Name.Get(), "A");
	EXPECT_STREQ(shapes[1].m_Name.Get(), "C");
	EXPECT_EQ(shapes[0].m_pShape, node->GetShapePath(0)->AsSmartPropShape());
	// Record 1 belongs to input 2, because unresolved inputs leave no gap. A record must be
	// matched by its name and not by its index. It points at the node's own shape, so it must not
	// outlive the node's shape list.
	EXPECT_EQ(shapes[1].m_pShape, node->GetShapePath(2)->AsSmartPropShape());
	// The transform is the path's own placement followed by the node's: A's origin (1, 2, 3) moved
	// by 10 on x gives (11, 2, 3), and C's (0, 0, 5) gives (10, 0, 5).
	pathtest::ExpectPathVectorNear(shapes[0].m_Transform.m_vPosition, Vector(11, 2, 3), "A", 1e-4f);
	pathtest::ExpectPathVectorNear(shapes[1].m_Transform.m_vPosition, Vector(10, 0, 5), "C", 1e-4f);
	// C is turned a quarter about z: its x axis points along y.
	pathtest::ExpectPathVectorNear(shapes[1].m_Transform.TransformPoint(Vector(1, 0, 0)), Vector(10, 1, 5), "C x",
		1e-4f);
	EXPECT_FLOAT_EQ(shapes[1].m_Transform.m_flScale, 1.0f);
}

// The shapes reach the evaluation: the posts stand along the linked path, not along the default one.
TEST_F(SmartPropShapeInputsTest, AnEvaluationPlacesAlongTheLinkedPath)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 50, 0), Vector(8, 50, 0)}, Vector(0, 50, 0));
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/posts.zsmart");
	Link(node, "Rail", rail);
	// The pass copies the rail into the node's shape. Without it the shape collected below would
	// still be empty.
	RunProceduralPass();
	ASSERT_EQ(node->GetShapePath(0)->GetPathSpline().GetPointCount(), 2);

	matrix3x4_t world;
	SetIdentityMatrix3x4(world);
	CUtlVector<SmartPropShape_t> shapes;
	node->CollectInputShapes(world, &shapes);
	ASSERT_EQ(shapes.Count(), 1);
	SmartPropEvaluationRequest_t request;
	// The evaluation is called directly, without the node's pass, and the shapes were collected
	// with an identity placement, so the parts come out in the rail's own coordinates.
	request.m_pDefinition = node->GetLoadedDefinition();
	request.m_pShapes = &shapes;
	CSmartPropPartSet parts;
	EvaluateSmartPropDefinition(request, parts);
	// Eight units of rail at a spacing of 4 leave room for posts at 0, 4 and 8. The test asks for
	// at least two, since one post alone would not show that they follow the rail.
	ASSERT_GE(parts.PartCount(), 2);
	for (const SmartPropPart_t& part : parts.m_Parts)
	{
		// The rail lies at y = 50 and the default path at y = 0, so y tells which of the two was
		// used. The x bounds are the rail's ends with a small tolerance.
		EXPECT_NEAR(part.m_Transform.m_vPosition.y, 50.0f, 1e-3f);
		EXPECT_GE(part.m_Transform.m_vPosition.x, -1e-3f);
		EXPECT_LE(part.m_Transform.m_vPosition.x, 8.001f);
	}

	// Without the shapes the default path is used.
	request.m_pShapes = nullptr;
	// A separate part set, so nothing from the first evaluation can be counted here.
	CSmartPropPartSet defaults;
	EvaluateSmartPropDefinition(request, defaults);
	ASSERT_GE(defaults.PartCount(), 1);
	EXPECT_NEAR(defaults.m_Parts[0].m_Transform.m_vPosition.y, 0.0f, 1e-3f);
}

// The node's own pass hands its linked shapes to the evaluation: the posts stand along the rail, not the default path.
TEST_F(SmartPropShapeInputsTest, TheNodesPassPlacesAlongTheLinkedPath)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 50, 0), Vector(8, 50, 0)}, Vector(0, 50, 0));
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/posts.zsmart");
	// Moves the node away from the rail, so that world and node-relative positions differ and
	// mixing them up would show.
	node->SetOrigin(Vector(100, 0, 0));
	Link(node, "Rail", rail);
	RunProceduralPass();
	const CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_GE(instance->GetPartCount(), 2);
	// Parts are kept relative to the node: the rail lies 100 units behind it on x.
	for (int i = 0; i < instance->GetPartCount(); ++i)
	{
		const SmartPropPart_t* part = instance->GetPart(i);
		EXPECT_NEAR(part->m_Transform.m_vPosition.y, 50.0f, 1e-3f) << i;
		// The rail's ends at x = 0 and x = 8 become 0 - 100 = -100 and 8 - 100 = -92 relative to
		// the node, each widened by 0.001.
		EXPECT_GE(part->m_Transform.m_vPosition.x, -100.001f) << i;
		EXPECT_LE(part->m_Transform.m_vPosition.x, -91.999f) << i;
	}
}

// A reload of the definition rebuilds the shape inputs before the pass; the kept link's shape is filled again from
// its path, so the parts stay along the rail and do not fall back to an empty shape.
TEST_F(SmartPropShapeInputsTest, AReloadedDefinitionStillPlacesAlongTheLinkedPath)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 50, 0), Vector(8, 50, 0)}, Vector(0, 50, 0));
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/posts.zsmart");
	node->SetOrigin(Vector(100, 0, 0));
	Link(node, "Rail", rail);
	RunProceduralPass();
	const CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	// Kept as a number, because the instance is looked up again after the second pass.
	const int parts = instance->GetPartCount();
	ASSERT_GE(parts, 2);
	// Both flags are needed for this case: one reloads the definition and with it rebuilds the
	// inputs, the other asks for a full evaluation afterwards.
	node->RequestUpdate(MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), parts);
	for (int i = 0; i < instance->GetPartCount(); ++i)
	{
		const SmartPropPart_t* part = instance->GetPart(i);
		EXPECT_NEAR(part->m_Transform.m_vPosition.y, 50.0f, 1e-3f) << i;
		EXPECT_GE(part->m_Transform.m_vPosition.x, -100.001f) << i;
		EXPECT_LE(part->m_Transform.m_vPosition.x, -91.999f) << i;
	}
}

// A copy made outside the document (where its definition is not loaded, so no rebuild makes its links) owns the
// links it copied: they resolve once it joins the document and report a changed target.
TEST_F(SmartPropShapeInputsTest, ACopyOwnsItsLinks)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapPath* other = AddPath("other", {Vector(0, 0, 0), Vector(0, 8, 0)});
	CMapSmartProp* source = AddSmartProp("prop", "smartprops/rails.zsmart");
	Link(source, "Rail", rail);
	auto* copy = dynamic_cast<CMapSmartProp*>(MakeNode("CMapSmartProp", "copy"));
	ASSERT_NE(copy, nullptr);
	// The copy is made while the node is still outside the document, so the references checked
	// next are the copied ones and not the product of a rebuild.
	copy->CopyFrom(source, 0);
	ASSERT_EQ(copy->GetShapeReferences().Count(), 2);
	// A reference reports changes to its owner. If the copied entries still named the source,
	// relinking the copy would mark the wrong node for update.
	for (const CMapNodeReference& reference : copy->GetShapeReferences())
		EXPECT_EQ(reference.GetOwnerNode(), copy) << reference.GetName();
	m_pDoc->AddObject(copy, nullptr);
	RunProceduralPass();
	EXPECT_EQ(copy->GetShapeReferences()[1].GetTargetNode(), rail);
	// The flags must be clear here, or the full-update flag checked at the end would prove nothing
	// about the new link.
	ASSERT_EQ(copy->GetUpdateFlags(), 0u);
	Link(copy, "Rail", other);
	EXPECT_EQ(copy->GetShapeReferences()[1].GetTargetNode(), other);
	EXPECT_TRUE(copy->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
}

TEST_F(SmartPropShapeInputsTest, ReferencesTakenFromElsewhereAreBoundToTheNodeByTheirInputsName)
{
	// As the editor leaves an entry it copied or inserted: owned by another node, with another class. Rebinding
	// makes the node its owner and gives it the class its input accepts, found without regard to case; a name that
	// is no input accepts any node.
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/three.zsmart");
	CMapSmartProp* other = AddSmartProp("other", "smartprops/three.zsmart");
	CUtlVector<CMapNodeReference>& references = node->GetShapeReferences();
	ASSERT_EQ(references.Count(), 3);
	// The names are out of step with the positions on purpose: entry 0 becomes "c" and must be
	// matched to the input "C", entry 1 matches no input, and entry 2 becomes "A". Binding by
	// index would still give "Gone" the path class.
	const char* const names[] = {"c", "Gone", "A"};
	for (int i = 0; i < 3; ++i)
	{
		references[i].SetOwnerNode(other);
		references[i].SetTargetClass(&CMapSmartProp::GetClassInfo());
		references[i].SetName(names[i]);
	}
	node->RebindShapeReferences();
	// For "Gone" the expected class is the root of the node classes, which is how a reference
	// accepts any node.
	const CMapClassInfo* const expected[] = {&CMapPath::GetClassInfo(), &GetMapNodeRootClassInfo(), &CMapPath::GetClassInfo()};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(references[i].GetOwnerNode(), node) << names[i];
		EXPECT_EQ(references[i].GetTargetClass(), expected[i]) << names[i];
	}
}

// An edit of the file name in progress (change flags 1) loads the file but keeps the inputs until the edit ends
// (flags 3).
TEST_F(SmartPropShapeInputsTest, TheInputsFollowAFileNameEditWhenItEnds)
{
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	IBaseToolAttr* file = node->FindToolAttribute("smartPropFilename");
	ASSERT_NE(file, nullptr);
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	ASSERT_TRUE(file->AsValue()->SetValueFromString(instance, "smartprops/fence.zsmart", 1));
	EXPECT_TRUE(node->IsFilenameChangePending());
	// The name is already the new one while the references below are still those of the old file.
	// Code running during an edit must expect the two to disagree.
	EXPECT_STREQ(node->GetSmartPropFilename(), "smartprops/fence.zsmart");
	EXPECT_EQ(ReferenceNames(node), (std::vector<std::string>{"Path", "Rail"}));

	// The same string is set a second time, so it is the flags that end the edit and rebuild the
	// inputs, not a change of value.
	ASSERT_TRUE(file->AsValue()->SetValueFromString(instance, "smartprops/fence.zsmart", 3));
	EXPECT_FALSE(node->IsFilenameChangePending());
	EXPECT_EQ(ReferenceNames(node), (std::vector<std::string>{"Fence", "RAIL"}));
}

// The fixed attributes are what the map file keeps of the settings and the links.
TEST_F(SmartPropShapeInputsTest, SettingsAndLinksComeBackFromASavedMap)
{
	CMapPath* rail = AddPath("rail", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/rails.zsmart");
	Link(node, "Rail", rail);
	// Each value is written exactly as the attribute prints it, because the check after loading
	// compares text.
	const std::pair<const char*, const char*> settings[] = {{"alpha", "12"}, {"cullDistance", "100"},
		{"fadeStartDistance", "-30"}, {"lightingOriginName", "lamp"}, {"disableShadows", "2"},
		{"renderToCubeMaps", "0"}, {"collisionMode", "6"}, {"rendercolor", "10 20 30 255"}};
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	for (const auto& setting : settings)
		ASSERT_TRUE(node->FindToolAttribute(setting.first)->AsValue()->SetValueFromString(instance, setting.second, 0));
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);

	// The document stays open under its own name, so the saved file is loaded through a copy with
	// another name.
	std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("copy.zmap"));
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("copy.zmap").c_str()));
	CMapSmartProp* loaded = nullptr;
	CMapNodeIterator it;
	// The walk stops at the first smart prop, which is enough because the saved document holds
	// just one.
	for (CMapNode* n = loadedDoc->GetWorld()->FirstDescendant(it); n && !loaded; n = CMapNode::NextDescendant(it))
		loaded = n->IsKindOfMapClass("CMapSmartProp") ? static_cast<CMapSmartProp*>(n) : nullptr;
	ASSERT_NE(loaded, nullptr);
	const HToolAttrTableInstance loadedInstance = loaded->GetToolAttrTableInstance();
	for (const auto& setting : settings)
	{
		CUtlString text;
		loaded->FindToolAttribute(setting.first)->AsValue()->GetValueAsString(loadedInstance, &text);
		EXPECT_STREQ(text.Get(), setting.second) << setting.first;
	}
	EXPECT_STREQ(loaded->GetSmartPropFilename(), "smartprops/rails.zsmart");
	EXPECT_EQ(ReferenceNames(loaded), (std::vector<std::string>{"Path", "Rail"}));
	// The link was saved as an id, so finding the rail shows that the id still matches a node
	// inside the loaded document.
	const CMapNode* target = loaded->GetShapeReferences()[1].GetTargetNode();
	ASSERT_NE(target, nullptr);
	EXPECT_STREQ(target->GetName(), "rail");
	EXPECT_EQ(loaded->GetShapeReferences()[1].GetOwnerNode(), loaded);
	loadedDoc.reset();
}

TEST_F(SmartPropShapeInputsTest, ShapesOutOfStepWithTheReferencesGiveNoRecords)
{
	CMapPath* a = AddPath("a", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/three.zsmart");
	Link(node, "A", a);
	// Adds a fourth reference with no shape to go with it. With the lists out of step an index no
	// longer pairs a reference with its shape, so even the valid link "A" gives no record.
	node->GetShapeReferences().AddToTail();
	matrix3x4_t placement;
	SetIdentityMatrix3x4(placement);
	CUtlVector<SmartPropShape_t> shapes;
	// Starts with a leftover record, so a count of 0 shows that the output is cleared and not
	// merely left untouched.
	shapes.AddToTail();
	node->CollectInputShapes(placement, &shapes);
	EXPECT_EQ(shapes.Count(), 0);
}
} // namespace

namespace
{
// Reads a null name as an empty string, since a std::string must not be built from a null pointer.
std::vector<std::string> SmartPropShapeRecordNames(const CUtlVector<SmartPropShape_t>& shapes)
{
	std::vector<std::string> names;
	for (const SmartPropShape_t& shape : shapes)
		names.push_back(shape.m_Name.Get() ? shape.m_Name.Get() : "");
	return names;
}

TEST_F(SmartPropShapeInputsTest, ALinkToARemovedOrUnknownNodeGivesNoRecordAndThePassGoesOn)
{
	CMapPath* a = AddPath("a", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapPath* b = AddPath("b", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapPath* c = AddPath("c", {Vector(0, 0, 0), Vector(8, 0, 0)});
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/three.zsmart");
	Link(node, "A", a);
	Link(node, "B", b);
	Link(node, "C", c);
	RunProceduralPass();
	matrix3x4_t placement;
	SetIdentityMatrix3x4(placement);
	CUtlVector<SmartPropShape_t> shapes;
	node->CollectInputShapes(placement, &shapes);
	// All three links resolve at first, so a name missing further down is due to the step just
	// before it.
	ASSERT_EQ(SmartPropShapeRecordNames(shapes), (std::vector<std::string>{"A", "B", "C"}));

	m_pDoc->RemoveObject(b, 0);
	EXPECT_EQ(node->GetShapeReferences()[1].GetTargetNode(), nullptr);
	RunProceduralPass();
	// The same vector is passed again without being emptied: collecting replaces the earlier
	// records and does not append to them.
	node->CollectInputShapes(placement, &shapes);
	EXPECT_EQ(SmartPropShapeRecordNames(shapes), (std::vector<std::string>{"A", "C"}));

	// An id that no node of the document carries resolves to nothing as well.
	node->GetShapeReferences()[0].SetTargetReferenceID(987654);
	RunProceduralPass();
	node->CollectInputShapes(placement, &shapes);
	EXPECT_EQ(SmartPropShapeRecordNames(shapes), (std::vector<std::string>{"C"}));
	// Cleared flags show that the pass finished its work on the node although two of its three
	// links resolve to nothing.
	EXPECT_EQ(node->GetUpdateFlags(), 0u);
}
} // namespace
