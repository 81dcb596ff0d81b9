// Layout elements' behaviour where the golden part sets would not show it: limits on counts, non-finite values,
// degenerate sizes, choice handles and stop expressions.
#include "layouttesthelpers.h"

#include <mathlib/latticedeformer.h>
#include <smartprops/smartpropdeformers.h>
#include <smartprops/smartproplayoutgrid.h>
#include <smartprops/smartpropmodelentity.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproproot.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

using namespace layouttest;

namespace
{
std::string Definition(const std::string& children)
{
	return "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
		   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
		   "{ m_Variables = [ { _class = \"CSmartPropVariable_Float\" m_nElementID = 90 m_VariableName = \"F\" m_DefaultValue = 0.0 } ] "
		   "m_Children = [ " + children + " ] }";
}

// A model child that records its instance index and count in its scale.
const char* const k_Probe = "{ _class = \"CSmartPropElement_Model\" m_nElementID = 50 m_sModelName = \"models/p.zmdl\" "
							"m_vModelScale = { m_Components = [ { m_Expression = \"InstanceIndex()\" }, { m_Expression = "
							"\"InstanceCount()\" }, 1.0 ] } }";

struct Run_t
{
	LayoutRun_t m_Run;
	explicit Run_t(const std::string& children) { m_Run.Load(Definition(children)); }
	const CSmartPropPartSet& Evaluate()
	{
		m_Run.Evaluate();
		return m_Run.m_Parts;
	}
};

std::string Grid(const std::string& members)
{
	return "{ _class = \"CSmartPropElement_Layout2DGrid\" m_nElementID = 1 " + members + " m_Children = [ " + k_Probe + " ] }";
}

TEST(SmartPropLayoutElements, GridCellLimitAndCounts)
{
	const struct
	{
		const char* m_pszWhat;
		std::string m_Members;
		int m_nParts;
		float m_flFirstX;
	} cases[] = {
		{"64 x 64 segments are all placed", "m_nCountW = 64 m_nCountL = 64", 4096, -50.0f},
		{"65 x 64 evaluates the children once", "m_nCountW = 65 m_nCountL = 64", 1, 0.0f},
		{"counts below 1 act as 1", "m_nCountW = 0 m_nCountL = -4", 1, 0.0f},
		{"fill with spacing 0 gives one cell per axis", "m_GridArrangement = \"FILL\" m_flSpacingWidth = 0.0 m_flSpacingLength = 0.0", 1, 0.0f},
		{"fill with a quotient past any count gives one cell", "m_GridArrangement = \"FILL\" m_flWidth = 1e30 m_flSpacingWidth = 1e-30 m_flSpacingLength = 1e30", 1, 0.0f},
		{"fill of 2^31 x 1 cells evaluates once", "m_GridArrangement = \"FILL\" m_flWidth = 4294967296.0 m_flSpacingWidth = 2.0 m_flSpacingLength = 1e30", 1, 0.0f},
		{"fill 100 x 100 at 20 from the corner", "m_GridArrangement = \"FILL\" m_GridOriginMode = \"CORNER\"", 25, 0.0f},
		{"an unknown arrangement places nothing", "m_GridArrangement = { m_Expression = \"5\" }", 0, 0.0f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		Run_t run(Grid(c.m_Members));
		const CSmartPropPartSet& parts = run.Evaluate();
		ASSERT_EQ(parts.PartCount(), c.m_nParts);
		if (c.m_nParts > 0)
		{
			EXPECT_FLOAT_EQ(parts.m_Parts[0].m_Transform.m_vPosition.x, c.m_flFirstX);
			EXPECT_FLOAT_EQ(parts.m_Parts[0].m_vNonUniformScale.y, float(c.m_nParts)); // InstanceCount
		}
	}
}

TEST(SmartPropLayoutElements, CountsFromDataAreBoundedByTheEvaluationLimits)
{
	// Without a bound these would loop two billion times or size a list to the drawn count. The radius layout is
	// drawn for at most as many positions as the evaluation may visit elements; both stop once the output is full.
	const std::string sphere = std::string("{ _class = \"CSmartPropElement_PlaceInSphere\" m_nElementID = 1 m_nCountMin = 2000000000 "
										   "m_nCountMax = 2000000000 m_flPositionRadiusOuter = 10.0 m_Children = [ ") + k_Probe + " ] }";
	Run_t inSphere(sphere);
	EXPECT_EQ(inSphere.Evaluate().PartCount(), SMARTPROP_MAX_PARTS);
	EXPECT_FLOAT_EQ(inSphere.m_Run.m_Parts.m_Parts[0].m_vNonUniformScale.y, float(SMARTPROP_MAX_ELEMENT_VISITS));

	const std::string multiple = std::string("{ _class = \"CSmartPropElement_PlaceMultiple\" m_nElementID = 1 m_nCount = 2000000000 "
											 "m_Children = [ ") + k_Probe + " ] }";
	Run_t placeMultiple(multiple);
	EXPECT_EQ(placeMultiple.Evaluate().PartCount(), SMARTPROP_MAX_PARTS);

	// Counts below the limit are unchanged, and a maximum below the minimum gives the minimum.
	Run_t small("{ _class = \"CSmartPropElement_PlaceInSphere\" m_nElementID = 1 m_nCountMin = 7 m_nCountMax = 3 m_Children = [ " +
				std::string(k_Probe) + " ] }");
	EXPECT_EQ(small.Evaluate().PartCount(), 7);
}

// The counted layouts make every copy they are asked for, as long as the evaluation can still place: copies past the
// part limit's count that place only some of the time still place, and all see the count they were given.
TEST(SmartPropLayoutElements, CountedLayoutsMakeEveryCopyTheEvaluationCanUse)
{
	// A probe enabled only from the 15,000th copy on.
	const std::string late = "{ _class = \"CSmartPropElement_Model\" m_nElementID = 50 m_sModelName = \"models/p.zmdl\" "
							 "m_bEnabled = { m_Expression = \"InstanceIndex() >= 15000\" } "
							 "m_vModelScale = { m_Components = [ { m_Expression = \"InstanceIndex()\" }, { m_Expression = "
							 "\"InstanceCount()\" }, 1.0 ] } }";
	Run_t run("{ _class = \"CSmartPropElement_PlaceMultiple\" m_nElementID = 1 m_nCount = 20000 m_Children = [ " + late + " ] }");
	const CSmartPropPartSet& parts = run.Evaluate();
	ASSERT_EQ(parts.PartCount(), 5000);
	EXPECT_FLOAT_EQ(parts.m_Parts[0].m_vNonUniformScale.x, 15000.0f);	// InstanceIndex
	EXPECT_FLOAT_EQ(parts.m_Parts[0].m_vNonUniformScale.y, 20000.0f);	// InstanceCount
	EXPECT_FLOAT_EQ(parts.m_Parts[4999].m_vNonUniformScale.x, 19999.0f);

	// A count of two billion whose copies never place ends within the evaluation's element budget.
	const std::string never = "{ _class = \"CSmartPropElement_Model\" m_nElementID = 50 m_sModelName = \"models/p.zmdl\" "
							  "m_bEnabled = { m_Expression = \"InstanceIndex() < 0\" } }";
	Run_t idle("{ _class = \"CSmartPropElement_PlaceMultiple\" m_nElementID = 1 m_nCount = 2000000000 m_Children = [ " + never + " ] }");
	EXPECT_EQ(idle.Evaluate().PartCount(), 0);

	// Place-in-radius lays out the count it drew and places at every position the evaluation can still use.
	Run_t sphere("{ _class = \"CSmartPropElement_PlaceInSphere\" m_nElementID = 1 m_nCountMin = 20000 m_nCountMax = 20000 "
				 "m_flPositionRadiusOuter = 10.0 m_Children = [ " + late + " ] }");
	const CSmartPropPartSet& inSphere = sphere.Evaluate();
	ASSERT_EQ(inSphere.PartCount(), 5000);
	EXPECT_FLOAT_EQ(inSphere.m_Parts[0].m_vNonUniformScale.x, 15000.0f);
	EXPECT_FLOAT_EQ(inSphere.m_Parts[0].m_vNonUniformScale.y, 20000.0f);
}

// Path elements nested in path elements multiply their sampling: one evaluation takes at most a fixed number of
// fine path samples, and a path whose sampling would pass it places nothing at its sampled positions.
TEST(SmartPropLayoutElements, NestedPathsShareOneSampleBudget)
{
	// The default path is 200 units long: spacing s takes 2000 / s + 2 fine samples.
	const std::string inner = std::string("{ _class = \"CSmartPropElement_PlaceOnPath\" m_nElementID = 2 m_flSpacing = 0.0013333334 "
										  "m_Children = [ { _class = \"CSmartPropElement_Model\" m_nElementID = 3 "
										  "m_sModelName = \"models/p.zmdl\" m_SelectionCriteria = [ { _class = "
										  "\"CSmartPropSelectionCriteria_PathPosition\" m_PlaceAtPositions = \"START_AND_END\" } ] } ] }");
	Run_t nested("{ _class = \"CSmartPropElement_PlaceOnPath\" m_nElementID = 1 m_flSpacing = 40.0 m_Children = [ " + inner + " ] }");
	// Six outer placements; the outer sampling and two inner ones (about 1.5 million samples each) fit, the third
	// inner one would pass the limit, so two inner paths place their two ends.
	EXPECT_EQ(nested.Evaluate().PartCount(), 4);
	// Every evaluation starts with the whole budget.
	EXPECT_EQ(nested.Evaluate().PartCount(), 4);

	// A single path of over three million samples still places.
	Run_t single("{ _class = \"CSmartPropElement_PlaceOnPath\" m_nElementID = 1 m_flSpacing = 0.0006 m_Children = [ { _class = "
				 "\"CSmartPropElement_Model\" m_nElementID = 3 m_sModelName = \"models/p.zmdl\" m_SelectionCriteria = [ { _class = "
				 "\"CSmartPropSelectionCriteria_PathPosition\" m_PlaceAtPositions = \"START_AND_END\" } ] } ] }");
	EXPECT_EQ(single.Evaluate().PartCount(), 2);
}

// A fit-on-line child with the given id, length and end-cap flags (null: no end-cap criterion); its scale records
// InstanceIndex and InstanceCount.
std::string FitLineChildText(int id, float length, const char* capFlags)
{
	char text[640];
	std::snprintf(text, sizeof(text),
		"{ _class = \"CSmartPropElement_Model\" m_nElementID = %d m_sModelName = \"models/p.zmdl\" "
		"m_vModelScale = { m_Components = [ { m_Expression = \"InstanceIndex()\" }, { m_Expression = \"InstanceCount()\" }, "
		"1.0 ] } "
		"m_SelectionCriteria = [ { _class = \"CSmartPropSelectionCriteria_LinearLength\" m_flLength = %.1f }%s%s%s ] }",
		id, double(length), capFlags ? ", { _class = \"CSmartPropSelectionCriteria_EndCap\" " : "", capFlags ? capFlags : "",
		capFlags ? " }" : "");
	return text;
}

std::string PartElementPathText(const SmartPropPart_t& part)
{
	std::string out;
	for (int i = 0; i < part.m_ElementPath.Count(); ++i)
		out += (i ? " " : "") + std::to_string(part.m_ElementPath[i]);
	return out;
}

// Each placed piece is an instance of its own: the end cap is the one instance with the path id -1, every other piece
// (the start cap included) has its placement index, so a child serving as both caps keeps a record (seed, choices,
// locators) at each end.
TEST(SmartPropLayoutElements, FitOnLineInstancePathsOfCapsAndMiddlePieces)
{
	const struct
	{
		const char* m_pszWhat;
		std::string m_Children;
		float m_flLength;
		std::vector<std::string> m_Paths;
	} cases[] = {
		{"start-only and end-only caps",
			FitLineChildText(2, 10.0f, "m_bEnd = false") + "," + FitLineChildText(3, 20.0f, "m_bStart = false") + "," +
				FitLineChildText(4, 50.0f, nullptr),
			200.0f, {"1 0 2", "1 1 4", "1 2 4", "1 3 4", "1 -1 3"}},
		{"one child as both caps", FitLineChildText(2, 10.0f, "") + "," + FitLineChildText(4, 50.0f, nullptr), 120.0f,
			{"1 0 2", "1 1 4", "1 2 4", "1 -1 2"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		char line[128];
		std::snprintf(line, sizeof(line), "m_vEnd = [ %.1f, 0.0, 0.0 ]", double(c.m_flLength));
		Run_t run(std::string("{ _class = \"CSmartPropElement_FitOnLine\" m_nElementID = 1 ") + line + " m_Children = [ " +
				  c.m_Children + " ] }");
		const CSmartPropPartSet& parts = run.Evaluate();
		ASSERT_EQ(size_t(parts.PartCount()), c.m_Paths.size());
		for (int i = 0; i < parts.PartCount(); ++i)
		{
			EXPECT_EQ(PartElementPathText(parts.m_Parts[i]), c.m_Paths[i]) << i;
			EXPECT_FLOAT_EQ(parts.m_Parts[i].m_vNonUniformScale.x, float(i)) << i;
			EXPECT_FLOAT_EQ(parts.m_Parts[i].m_vNonUniformScale.y, float(parts.PartCount())) << i;
		}
	}
}

// A line whose ends meet has no direction to orient along: its pieces still get a rotation (no squashing quaternion
// in the saved parts), turned about the given up.
TEST(SmartPropLayoutElements, FitOnLineOrientedAlongALineWhoseEndsMeet)
{
	for (const char* prioritizeUp : {"false", "true"})
	{
		SCOPED_TRACE(prioritizeUp);
		Run_t run(std::string("{ _class = \"CSmartPropElement_FitOnLine\" m_nElementID = 1 m_vStart = [ 5.0, 5.0, 0.0 ] "
							  "m_vEnd = [ 5.0, 5.0, 0.0 ] m_bOrientAlongLine = true m_vUpDirection = [ 0.0, 1.0, 0.0 ] "
							  "m_bPrioritizeUp = ") +
				  prioritizeUp + " m_Children = [ " + FitLineChildText(2, 0.0f, "") + " ] }");
		const CSmartPropPartSet& parts = run.Evaluate();
		ASSERT_GT(parts.PartCount(), 0);
		for (int i = 0; i < parts.PartCount(); ++i)
		{
			const Quaternion& q = parts.m_Parts[i].m_Transform.m_orientation;
			EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1.0f, 1e-5f) << i;
			const Vector up = QuaternionRotate(q, Vector(0, 0, 1));
			EXPECT_NEAR(up.y, 1.0f, 1e-5f) << i;
		}
	}
}

TEST(SmartPropLayoutElements, PlaceMultipleStopExpression)
{
	const struct
	{
		const char* m_pszExpression;
		int m_nParts;
	} cases[] = {{"", 5}, {"InstanceIndex() >= 2", 2}, {"1", 0}, {"0.00005", 5}, {"0.0002", 0}, {"-0.0002", 0}};
	for (const auto& c : cases)
	{
		Run_t run(std::string("{ _class = \"CSmartPropElement_PlaceMultiple\" m_nElementID = 1 m_nCount = 5 m_Expression = \"") +
				  c.m_pszExpression + "\" m_Children = [ " + k_Probe + " ] }");
		EXPECT_EQ(run.Evaluate().PartCount(), c.m_nParts) << c.m_pszExpression;
	}
}

TEST(SmartPropLayoutElements, PickOneSpecificIndexAndHandles)
{
	const std::string children = "m_Children = [ { _class = \"CSmartPropElement_Model\" m_nElementID = 2 m_sModelName = \"models/a.zmdl\" }, "
								 "{ _class = \"CSmartPropElement_Model\" m_nElementID = 3 m_sModelName = \"models/b.zmdl\" }, "
								 "{ _class = \"CSmartPropElement_Model\" m_nElementID = 4 m_sModelName = \"models/c.zmdl\" } ]";
	const struct
	{
		const char* m_pszMembers;
		const char* m_pszModel;
		int m_nHandles;
	} cases[] = {
		{"m_SelectionMode = \"SPECIFIC\" m_SpecificChildIndex = 7", "models/c.zmdl", 0},
		{"m_SelectionMode = \"SPECIFIC\" m_SpecificChildIndex = -3", "models/a.zmdl", 0},
		{"m_SelectionMode = \"FIRST\"", "models/a.zmdl", 1},
		{"m_SelectionMode = { m_Expression = \"9\" }", "models/a.zmdl", 1}, // any other mode acts as FIRST
		{"m_SelectionMode = \"FIRST\" m_bConfigurable = false", "models/a.zmdl", 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszMembers);
		LayoutRun_t run;
		ASSERT_TRUE(run.Load(Definition(std::string("{ _class = \"CSmartPropElement_PickOne\" m_nElementID = 1 ") + c.m_pszMembers +
										 " m_vHandleOffset = [ 0.0, 0.0, 8.0 ] " + children + " }")));
		CUtlVector<SmartPropChoiceHandle_t> handles;
		SmartPropEvaluationRequest_t request;
		request.m_pDefinition = run.m_pDefinition;
		request.m_pElementConfigs = &run.m_Configs;
		request.m_pChoiceHandlesOut = &handles;
		EvaluateSmartPropDefinition(request, run.m_Parts);
		ASSERT_EQ(run.m_Parts.PartCount(), 1);
		EXPECT_STREQ(run.m_Parts.m_Parts[0].GetResourceName().GetName(), c.m_pszModel);
		ASSERT_EQ(handles.Count(), c.m_nHandles);
		if (c.m_nHandles == 1)
		{
			EXPECT_FLOAT_EQ(handles[0].m_Transform.m_vPosition.z, 8.0f);
			EXPECT_EQ(handles[0].m_nShape, CONFIG_HANDLE_SQUARE);
			EXPECT_EQ(handles[0].m_nSize, 9);
			EXPECT_EQ(uint32(handles[0].m_nColor), Color(144, 144, 144, 255).GetRawColor());
		}
	}
	// No children: nothing evaluated and the output variable reads -1.
	LayoutRun_t empty;
	ASSERT_TRUE(empty.Load(Definition("{ _class = \"CSmartPropElement_PickOne\" m_nElementID = 1 m_SelectionMode = \"SPECIFIC\" "
									  "m_OutputChoiceVariableName = \"F\" }, "
									  "{ _class = \"CSmartPropElement_Model\" m_nElementID = 5 m_vModelScale = { m_Components = [ { m_SourceName = \"F\" }, 1.0, 1.0 ] } }")));
	empty.Evaluate();
	ASSERT_EQ(empty.m_Parts.PartCount(), 1);
	EXPECT_FLOAT_EQ(empty.m_Parts.m_Parts[0].m_vNonUniformScale.x, -1.0f);
}

// ---- non-finite values, built in code ----

class CPokeTransform final : public CSmartPropModifier
{
public:
	explicit CPokeTransform(int lane) : m_nLane(lane) {}
	int Apply(CSmartPropEvaluationContext& context) override
	{
		const float nan = std::numeric_limits<float>::quiet_NaN();
		CTransform& t = context.GetTransform();
		t.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
		if (m_nLane == 0)
			t.m_flScale = nan;
		else if (m_nLane == 1)
			t.m_orientation.y = nan;
		else if (m_nLane == 2)
			t.m_vPosition.z = std::numeric_limits<float>::infinity();
		return 0;
	}
	int m_nLane;
};

TEST(SmartPropLayoutElements, ModelEntityNonFiniteTransformPlacesTheErrorModelAtTheObject)
{
	for (int lane = 0; lane < 4; ++lane)
	{
		SCOPED_TRACE(lane);
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CSmartPropElement_PropPhysics* entity = new CSmartPropElement_PropPhysics;
		entity->m_nElementID = 1;
		KeyValues3 name;
		name.SetString("models/crate.zmdl");
		entity->m_sModelName.LoadFromKV3Value(name);
		entity->m_Modifiers.AddToTail(new CPokeTransform(lane));
		definition.m_pRoot->m_Children.AddToTail(entity);
		definition.m_pRoot->TakeOwnershipOfTree();
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		const CTransform object(Vector{10.0f, 0.0f, 0.0f}, 2.0f, Quaternion());
		context.Evaluate(&definition, object, Color(255, 255, 255, 255), nullptr);
		ASSERT_EQ(parts.PartCount(), 1);
		const SmartPropPart_t& part = parts.m_Parts[0];
		if (lane < 3)
		{
			// The scale lane counts as much as position and rotation.
			EXPECT_STREQ(part.GetResourceName().GetName(), "models/dev/error.zmdl");
			EXPECT_EQ(part.m_Transform, object);
		}
		else
		{
			EXPECT_STREQ(part.GetResourceName().GetName(), "models/crate.zmdl");
			EXPECT_FLOAT_EQ(part.m_Transform.m_vPosition.z, 3.0f);
		}
		EXPECT_EQ(part.m_nDeformationMode, SMARTPROP_DEFORMATION_RIGID);
	}
}

TEST(SmartPropLayoutElements, BendWithANonFiniteOrHugeAngle)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct
	{
		float m_flAngle;
		int m_nDivisions;
	} cases[] = {{nan, 1}, {std::numeric_limits<float>::infinity(), 1}, {0.05f, 1}, {90.5f, 2}, {1e9f, CLatticeDeformer::kMaxBendDivisions}};
	for (const auto& c : cases)
	{
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CSmartPropElement_BendDeformer* bend = new CSmartPropElement_BendDeformer;
		bend->m_nElementID = 1;
		bend->m_flBendAngle = CSmartPropAttributeFloat(c.m_flAngle);
		bend->m_vSize = CSmartPropAttributeVector(Vector{100.0f, 10.0f, 10.0f});
		CSmartPropElement_PropDynamic* child = new CSmartPropElement_PropDynamic;
		child->m_nElementID = 2;
		bend->m_Children.AddToTail(child);
		definition.m_pRoot->m_Children.AddToTail(bend);
		definition.m_pRoot->TakeOwnershipOfTree();
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		ASSERT_NE(parts.GetDeformer(0), nullptr) << c.m_flAngle;
		EXPECT_EQ(parts.GetDeformer(0)->m_vNumDivisions.x, c.m_nDivisions) << c.m_flAngle;
		ASSERT_EQ(parts.PartCount(), 1);
		EXPECT_EQ(parts.m_Parts[0].m_nDeformerIndex, 0);
	}
}

// A box turn or offset that is no number leaves the box at the current transform, as if it were not given: a
// local-to-world transform of no number would carry into every vertex of the deformed models.
TEST(SmartPropLayoutElements, BendBoxTurnOrOffsetThatIsNoNumberLeavesTheBoxInPlace)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const CTransform object(Vector{10.0f, 20.0f, 30.0f}, 2.0f, Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
	const struct
	{
		const char* m_pszWhat;
		QAngle m_Angles;
		Vector m_Origin;
	} cases[] = {{"pitch", QAngle(nan, 0.0f, 0.0f), Vector{0.0f, 0.0f, 0.0f}}, {"roll", QAngle(0.0f, 0.0f, nan), Vector{0.0f, 0.0f, 0.0f}},
		{"origin x", QAngle(0.0f, 0.0f, 0.0f), Vector{nan, 0.0f, 0.0f}}, {"origin z", QAngle(0.0f, 0.0f, 0.0f), Vector{0.0f, 0.0f, nan}}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CSmartPropElement_BendDeformer* bend = new CSmartPropElement_BendDeformer;
		bend->m_nElementID = 1;
		bend->m_flBendAngle = CSmartPropAttributeFloat(90.0f);
		bend->m_vSize = CSmartPropAttributeVector(Vector{100.0f, 10.0f, 10.0f});
		bend->m_vAngles = CSmartPropAttributeAngles(c.m_Angles);
		bend->m_vOrigin = CSmartPropAttributeVector(c.m_Origin);
		definition.m_pRoot->m_Children.AddToTail(bend);
		definition.m_pRoot->TakeOwnershipOfTree();
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&definition, object, Color(255, 255, 255, 255), nullptr);
		const CLatticeDeformer* lattice = parts.GetDeformer(0);
		ASSERT_NE(lattice, nullptr);
		const CTransform& box = lattice->m_LocalToWorld;
		EXPECT_EQ(box.m_vPosition.x, object.m_vPosition.x);
		EXPECT_EQ(box.m_vPosition.y, object.m_vPosition.y);
		EXPECT_EQ(box.m_vPosition.z, object.m_vPosition.z);
		EXPECT_EQ(box.m_flScale, object.m_flScale);
		EXPECT_NEAR(box.m_orientation.z, object.m_orientation.z, 1e-6f);
		EXPECT_NEAR(box.m_orientation.w, object.m_orientation.w, 1e-6f);
		EXPECT_EQ(box.m_orientation.x, 0.0f);
		EXPECT_EQ(box.m_orientation.y, 0.0f);
	}
}

// A bend point that is no number is clamped like any other value: the bend still happens inside the box.
TEST(SmartPropLayoutElements, BendPointThatIsNoNumberIsClampedIntoTheBox)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const auto firstControlPoints = [](float bendPoint) {
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CSmartPropElement_BendDeformer* bend = new CSmartPropElement_BendDeformer;
		bend->m_nElementID = 1;
		bend->m_flBendAngle = CSmartPropAttributeFloat(90.0f);
		bend->m_flBendPoint = CSmartPropAttributeFloat(bendPoint);
		bend->m_vSize = CSmartPropAttributeVector(Vector{100.0f, 10.0f, 10.0f});
		definition.m_pRoot->m_Children.AddToTail(bend);
		definition.m_pRoot->TakeOwnershipOfTree();
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		std::vector<Vector> points;
		if (const CLatticeDeformer* lattice = parts.GetDeformer(0))
			points.assign(lattice->m_ControlPointPositions.begin(), lattice->m_ControlPointPositions.end());
		return points;
	};
	const std::vector<Vector> atStart = firstControlPoints(0.0f);
	const std::vector<Vector> unknown = firstControlPoints(nan);
	ASSERT_FALSE(atStart.empty());
	ASSERT_EQ(unknown.size(), atStart.size());
	for (size_t i = 0; i < atStart.size(); ++i)
	{
		EXPECT_EQ(unknown[i].x, atStart[i].x) << i;
		EXPECT_EQ(unknown[i].y, atStart[i].y) << i;
		EXPECT_EQ(unknown[i].z, atStart[i].z) << i;
	}
}

// A filled grid whose spacing is no number or infinite has one cell on that axis, and that cell sits on the axis.
TEST(SmartPropLayoutElements, FillWithANonFiniteSpacingPlacesItsOneCellAtTheOrigin)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const struct
	{
		float m_flSpacingWidth;
		float m_flSpacingLength;
		SmartPropGridOriginBasis_t m_nOrigin;
	} cases[] = {{nan, 20.0f, SMARTPROP_GRID_ORIGIN_CENTER}, {inf, 20.0f, SMARTPROP_GRID_ORIGIN_CENTER},
		{20.0f, -inf, SMARTPROP_GRID_ORIGIN_CORNER}, {nan, nan, SMARTPROP_GRID_ORIGIN_CORNER}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_flSpacingWidth << " x " << c.m_flSpacingLength << " origin " << c.m_nOrigin);
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CSmartPropElement_Layout2DGrid* grid = new CSmartPropElement_Layout2DGrid;
		grid->m_nElementID = 1;
		grid->m_GridArrangement = CSmartPropAttributeGridPlacementMode(SMARTPROP_GRID_FILL);
		grid->m_GridOriginMode = CSmartPropAttributeGridOriginMode(c.m_nOrigin);
		grid->m_flSpacingWidth = CSmartPropAttributeFloat(c.m_flSpacingWidth);
		grid->m_flSpacingLength = CSmartPropAttributeFloat(c.m_flSpacingLength);
		CSmartPropElement_PropDynamic* child = new CSmartPropElement_PropDynamic;
		child->m_nElementID = 2;
		KeyValues3 name;
		name.SetString("models/cell.zmdl");
		child->m_sModelName.LoadFromKV3Value(name);
		grid->m_Children.AddToTail(child);
		definition.m_pRoot->m_Children.AddToTail(grid);
		definition.m_pRoot->TakeOwnershipOfTree();
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&definition, CTransform(Vector{0.0f, 0.0f, 8.0f}, 1.0f, Quaternion()), Color(255, 255, 255, 255), nullptr);
		const int cellsAlongTheFiniteAxis = std::isfinite(c.m_flSpacingWidth) || std::isfinite(c.m_flSpacingLength) ? 5 : 1;
		ASSERT_EQ(parts.PartCount(), cellsAlongTheFiniteAxis);
		for (int i = 0; i < parts.PartCount(); ++i)
		{
			const SmartPropPart_t& part = parts.m_Parts[i];
			EXPECT_STREQ(part.GetResourceName().GetName(), "models/cell.zmdl") << i;
			if (!std::isfinite(c.m_flSpacingWidth))
			{
				EXPECT_EQ(part.m_Transform.m_vPosition.x, 0.0f) << i;
			}
			if (!std::isfinite(c.m_flSpacingLength))
			{
				EXPECT_EQ(part.m_Transform.m_vPosition.y, 0.0f) << i;
			}
			EXPECT_EQ(part.m_Transform.m_vPosition.z, 8.0f) << i;
		}
	}
}

TEST(SmartPropLayoutElements, MidpointDeformerEndpointsTooClose)
{
	const struct
	{
		const char* m_pszEnd;
		int m_nParts;
		int m_nDeformers;
	} cases[] = {{"[ 0.05, 0.0, 0.0 ]", 0, 0}, {"[ 0.0625, 0.0, 0.0 ]", 1, 1}, {"[ 0.0, 0.0, 0.0 ]", 0, 0}};
	for (const auto& c : cases)
	{
		Run_t run(std::string("{ _class = \"CSmartPropElement_MidpointDeformer\" m_nElementID = 1 m_vEnd = ") + c.m_pszEnd +
				  " m_OutputVariable = \"F\" m_Children = [ " + k_Probe + " ] }");
		const CSmartPropPartSet& parts = run.Evaluate();
		EXPECT_EQ(parts.PartCount(), c.m_nParts) << c.m_pszEnd;
		EXPECT_EQ(parts.m_Deformers.Count(), c.m_nDeformers) << c.m_pszEnd;
	}
}
TEST(SmartPropLayoutElements, MidpointDeformerValuesThatAreNoNumberKeepTheLatticeFinite)
{
	// A radius that is no number spans no cross-section, as a negative one does; a midpoint offset, rotation, scale
	// or falloff that is no number moves nothing. Either way no control point of the lattice becomes no number,
	// which would carry into every vertex of the deformed models.
	const char* const k_Nan = "{ m_Expression = \"sqrt(-1.0)\" }";
	const struct
	{
		const char* m_pszWhat;
		std::string m_Members;
		float m_flCrossSection;
	} cases[] = {
		{"radius", std::string("m_fRadius = ") + k_Nan, 0.0f},
		{"falloff", std::string("m_fFalloff = ") + k_Nan, 64.0f},
		{"scale", std::string("m_vScale = { m_Components = [ ") + k_Nan + ", 1.0 ] }", 64.0f},
		{"offset", std::string("m_vOffset = { m_Components = [ 0.0, ") + k_Nan + ", 0.0 ] }", 64.0f},
		{"rotation", std::string("m_vAngles = { m_Components = [ ") + k_Nan + ", 0.0, 0.0 ] }", 64.0f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		for (const char* continuous : {"false", "true"})
		{
			Run_t run(std::string("{ _class = \"CSmartPropElement_MidpointDeformer\" m_nElementID = 1 m_vEnd = [ 100.0, 0.0, 0.0 ] "
								  "m_bContinuousSpline = ") +
					  continuous + " " + c.m_Members + " m_Children = [ " + k_Probe + " ] }");
			const CSmartPropPartSet& parts = run.Evaluate();
			EXPECT_EQ(parts.PartCount(), 1) << continuous;
			ASSERT_EQ(parts.m_Deformers.Count(), 1) << continuous;
			const CLatticeDeformer& lattice = parts.m_Deformers[0];
			EXPECT_EQ(lattice.m_vSize.x, 100.0f) << continuous;
			EXPECT_EQ(lattice.m_vSize.y, c.m_flCrossSection) << continuous;
			EXPECT_EQ(lattice.m_vSize.z, c.m_flCrossSection) << continuous;
			ASSERT_GT(lattice.m_ControlPointPositions.Count(), 0) << continuous;
			auto finite = [](const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
			for (const Vector& point : lattice.m_ControlPointPositions)
				EXPECT_TRUE(finite(point)) << continuous;
			for (const Vector& point : lattice.m_CurveSegmentMidpointPositions)
				EXPECT_TRUE(finite(point)) << continuous;
		}
	}
}
} // namespace
