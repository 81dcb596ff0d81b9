// zsmart text assembled from a dictionary of the layout element, criterion and operation classes and their members:
// the input bytes choose classes, members and values, so nearly every input is a well-formed definition that
// reaches evaluation. The text is loaded, saved, loaded again (a saved definition must be a fixed point) and
// evaluated twice with a host answering traces from a flat scene.
#include <keyvalues3/resourcehandletable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropevaluator.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproproot.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Pick takes an input byte modulo the list length, so adding, removing or moving an entry in these
// lists changes the text that an existing input builds. With the 16 names here, byte 17 gives
// entry 1, the model element.
const char* const k_Elements[] = {"CSmartPropElement_Group", "CSmartPropElement_Model", "CSmartPropElement_PropDynamic",
	"CSmartPropElement_PropPhysics", "CSmartPropElement_BendDeformer", "CSmartPropElement_MidpointDeformer",
	"CSmartPropElement_FitOnLine", "CSmartPropElement_Layout2DGrid", "CSmartPropElement_PickOne",
	"CSmartPropElement_PlaceInSphere", "CSmartPropElement_PlaceMultiple", "CSmartPropElement_PlaceOnPath",
	"CSmartPropElement_ModifyState", "CSmartPropElement_SmartProp", "CSmartPropElement_ModelEntity",
	"CSmartPropElement_Deformer"};
const char* const k_Criteria[] = {"CSmartPropSelectionCriteria_EndCap", "CSmartPropSelectionCriteria_LinearLength",
	"CSmartPropSelectionCriteria_ChoiceWeight", "CSmartPropSelectionCriteria_IsValid",
	"CSmartPropSelectionCriteria_PathPosition"};
const char* const k_Operations[] = {"CSmartPropOperation_ComputeCrossProduct3D", "CSmartPropOperation_ComputeDistance3D",
	"CSmartPropOperation_ComputeDotProduct3D", "CSmartPropOperation_ComputeNormalizedVector3D",
	"CSmartPropOperation_ComputeProjectVector3D", "CSmartPropOperation_ComputeVectorBetweenPoints3D",
	"CSmartPropOperation_CreateLocator", "CSmartPropOperation_CreateRotator", "CSmartPropOperation_CreateSizer",
	"CSmartPropOperation_MaterialOverride", "CSmartPropOperation_MaterialTint", "CSmartPropOperation_RandomColorTintColor",
	"CSmartPropOperation_RandomOffset", "CSmartPropOperation_RandomRotation", "CSmartPropOperation_RandomScale",
	"CSmartPropOperation_ResetRotation", "CSmartPropOperation_ResetScale", "CSmartPropOperation_RestoreState",
	"CSmartPropOperation_RigidDeformation", "CSmartPropOperation_Rotate", "CSmartPropOperation_RotateTowards",
	"CSmartPropOperation_SaveColor", "CSmartPropOperation_SaveDirection", "CSmartPropOperation_SavePosition",
	"CSmartPropOperation_SaveScale", "CSmartPropOperation_SaveState", "CSmartPropOperation_SaveSurfaceNormal",
	"CSmartPropOperation_Scale", "CSmartPropOperation_SetMateraialGroupChoice", "CSmartPropOperation_SetOrientation",
	"CSmartPropOperation_SetPosition", "CSmartPropOperation_SetTintColor", "CSmartPropOperation_SetVariable",
	"CSmartPropOperation_TraceInDirection", "CSmartPropOperation_TraceToLine", "CSmartPropOperation_TraceToPoint",
	"CSmartPropOperation_Translate"};
const char* const k_Members[] = {"m_bEnabled", "m_DefaultPath", "m_DefaultPathInWorldSpace", "m_DistributionMode",
	"m_Expression", "m_GridArrangement", "m_GridOriginMode", "m_HandleColor", "m_HandleShape", "m_HandleSize",
	"m_MaterialGroupName", "m_OutputChoiceVariableName", "m_OutputVariable", "m_PathName", "m_PathSpace",
	"m_PlaceAtPositions", "m_PlacementMode", "m_PointSpace", "m_SelectionMode", "m_SpecificChildIndex",
	"m_UpDirectionSpace", "m_bAlignOrientation", "m_bAllowAtEnd", "m_bAllowAtStart", "m_bAllowScale", "m_bAlternateShift",
	"m_bCastShadows", "m_bConfigurable", "m_bContinuousSpline", "m_bDeformationEnabled", "m_bEnd", "m_bForceStatic",
	"m_bOrientAlongLine", "m_bPrioritizeUp", "m_bStart", "m_bStartAsleep", "m_bUseFixedUpDirection",
	"m_bUseProjectedDistance", "m_bVerticalLength", "m_fFalloff", "m_fRadius", "m_flAlternateShiftLength",
	"m_flAlternateShiftWidth", "m_flBendAngle", "m_flBendPoint", "m_flBendRadius", "m_flLength", "m_flMaxLength",
	"m_flMinLength", "m_flOffsetAlongPath", "m_flPositionRadiusInner", "m_flPositionRadiusOuter", "m_flRandomness",
	"m_flSpacing", "m_flSpacingLength", "m_flSpacingWidth", "m_flWeight", "m_flWidth", "m_nCount", "m_nCountL",
	"m_nCountMax", "m_nCountMin", "m_nCountW", "m_nDeformableAttachmentMode", "m_nDeformableOrientationMode",
	"m_nNthPositionIndexOffset", "m_nPickMode", "m_nPlaceEveryNthPosition", "m_nScaleMode", "m_sModelName",
	"m_vAlignDirection", "m_vAngles", "m_vEnd", "m_vHandleOffset", "m_vOffset", "m_vOrigin", "m_vPathOffset",
	"m_vPlaneUpDirection", "m_vScale", "m_vSize", "m_vStart", "m_vUpDirection", "m_StateName", "m_VariableName",
	"m_VariableValue", "m_LocatorName", "m_vPosition", "m_vRotation", "m_flScale", "m_InputVectorA", "m_InputVectorB",
	"m_bPlane", "m_bDiscardIfUknown", "m_vTraceDirection", "m_flTraceLength", "m_nNoHitResult", "m_flSurfaceUpInfluence",
	"m_Color", "m_Mode", "m_vRandomPositionMin", "m_vRandomPositionMax", "m_vRandomRotationMin", "m_vRandomRotationMax",
	"m_flRandomScaleMin", "m_flRandomScaleMax", "m_flMinAngle", "m_flMaxAngle", "m_bEnforceLimits", "m_CoordinateSpace",
	"m_OutputVariableName", "m_flOriginOffset", "m_vOffset"};
// The entries are pasted as bare KV3 values, so strings carry their own quotes while true and
// false have none. "V", "F" and "I" name the variables that BuildDefinition declares, and the
// zsmart path is the definition's own, which makes a reference to itself possible.
const char* const k_Words[] = {"\"ALL\"", "\"NTH\"", "\"START_AND_END\"", "\"CONTROL_POINTS\"", "\"FILL\"", "\"SEGMENT\"",
	"\"CORNER\"", "\"CENTER\"", "\"CIRCLE\"", "\"SPHERE\"", "\"REGULAR\"", "\"RANDOM\"", "\"FIRST\"", "\"SPECIFIC\"",
	"\"SCALE_END_TO_FIT\"", "\"SCALE_EQUALLY\"", "\"SCALE_MAXIMIZE\"", "\"ALL_IN_ORDER\"", "\"LARGEST_FIRST\"", "\"WORLD\"",
	"\"OBJECT\"", "\"ELEMENT\"", "\"DIAMOND\"", "\"models/a.zmdl\"", "\"smartprops/fuzz.zsmart\"", "\"V\"", "\"F\"", "\"I\"",
	"true", "false", "\"\""};
const char* const k_Expressions[] = {"InstanceIndex()", "InstanceCount()", "PathParameter()", "LinearScale()",
	"LineLength()", "RandomFloat(-100, 100)", "RandomInt(0, 5)", "F * 3", "I > 2", "1e30", "-1e30", "0 / 0", "1 / 0"};
// Kept as text so that the parser does the conversion, including the limits of a 32-bit integer
// and magnitudes close to the ends of the float range.
const char* const k_Numbers[] = {"0", "1", "-1", "2", "3", "0.5", "-0.5", "10", "50", "64", "65", "100", "180", "360", "1000",
	"4096", "10001", "1e-7", "1e-30", "1e30", "-1e30", "2147483647", "-2147483648", "1e38", "90.5", "0.0625"};

// Reads choices from the input; past its end every choice is 0.
class CReader
{
public:
	CReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	// Running out of input is not an error: the position stays at the end and 0 comes back, so
	// each choice falls to the first entry or to a count of zero. That is what closes the
	// unfinished tables and lists of a short input.
	unsigned Next() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0u; }
	template <size_t N>
	const char* Pick(const char* const (&list)[N]) { return list[Next() % N]; }
	bool Done() const { return m_nAt >= m_nSize; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nAt = 0;
};

// Writes one value in one of six forms: number, word, expression table, source name table, list of
// mixed length, or a plain triple. The form is chosen without looking at the member it is for, so
// members also get values of a type they do not expect.
void AppendValue(CReader& in, std::string& out, int depth)
{
	switch (in.Next() % 6)
	{
	case 0: out += in.Pick(k_Numbers); break;
	case 1: out += in.Pick(k_Words); break;
	case 2: out += std::string("{ m_Expression = \"") + in.Pick(k_Expressions) + "\" }"; break;
	case 3: out += std::string("{ m_SourceName = ") + in.Pick(k_Words) + " }"; break;
	case 4:
	{
		const unsigned n = in.Next() % 5;
		out += "[ ";
		for (unsigned i = 0; i < n; ++i)
		{
			// The depth test comes first, so at depth 2 no byte is spent on the nesting choice and
			// the items are numbers only. Lists therefore nest at most three deep, at depths 0, 1
			// and 2.
			if (depth < 2 && (in.Next() & 1))
				AppendValue(in, out, depth + 1);
			else
				out += in.Pick(k_Numbers);
			// The comma follows the last item too; KV3 text accepts that, so no item needs special
			// treatment. With n = 0 the result is an empty list.
			out += ", ";
		}
		out += "]";
		break;
	}
	// Vectors get a case of their own because case 4 yields three plain numbers only when its
	// count byte gives 3 and no item nests.
	default: out += std::string("[ ") + in.Pick(k_Numbers) + ", " + in.Pick(k_Numbers) + ", " + in.Pick(k_Numbers) + " ]"; break;
	}
}

// Appends up to five members. They are drawn from one list shared by elements, criteria and
// operations, so a class may receive members it does not have, or the same member twice.
void AppendMembers(CReader& in, std::string& out)
{
	const unsigned n = in.Next() % 6;
	for (unsigned i = 0; i < n; ++i)
	{
		out += std::string(" ") + in.Pick(k_Members) + " = ";
		AppendValue(in, out, 0);
	}
}

// Writes an element and, by recursion, its subtree. nextId is shared by reference through the
// whole tree, so ids are unique and run parent first: an element with id 10 gives its first child
// 11, and that child's own children are numbered before its next sibling.
void AppendElement(CReader& in, std::string& out, int depth, int& nextId)
{
	out += std::string("{ _class = \"") + in.Pick(k_Elements) + "\" m_nElementID = " + std::to_string(nextId++);
	AppendMembers(in, out);
	const unsigned criteria = in.Next() % 3;
	out += " m_SelectionCriteria = [ ";
	for (unsigned i = 0; i < criteria; ++i)
	{
		out += std::string("{ _class = \"") + in.Pick(k_Criteria) + "\"";
		AppendMembers(in, out);
		out += " }, ";
	}
	out += "] m_Modifiers = [ ";
	const unsigned modifiers = in.Next() % 3;
	for (unsigned i = 0; i < modifiers; ++i)
	{
		out += std::string("{ _class = \"") + in.Pick(k_Operations) + "\"";
		AppendMembers(in, out);
		out += " }, ";
	}
	out += "] m_Children = [ ";
	// Bounds the tree: depths 0 to 4 with up to three children each make at most 1 + 3 + 9 + 27 +
	// 81 = 121 elements under one top-level element. At depth 4 no byte is read for the count.
	const unsigned children = depth < 4 ? in.Next() % 4 : 0;
	for (unsigned i = 0; i < children; ++i)
	{
		AppendElement(in, out, depth + 1, nextId);
		out += ", ";
	}
	out += "] }";
}

std::string BuildDefinition(const uint8_t* data, size_t size)
{
	CReader in(data, size);
	// The header and the variables are fixed, so input bytes are spent on elements and not on
	// getting past the parser. The variables must keep the names V, F and I, which the word and
	// expression lists use.
	std::string out = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					  "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_Variables = [ "
					  "{ _class = \"CSmartPropVariable_Vector3D\" m_nElementID = 1 m_VariableName = \"V\" m_DefaultValue = [ 1.0, 2.0, 3.0 ] }, "
					  "{ _class = \"CSmartPropVariable_Float\" m_nElementID = 2 m_VariableName = \"F\" m_DefaultValue = 2.0 }, "
					  "{ _class = \"CSmartPropVariable_Int\" m_nElementID = 3 m_VariableName = \"I\" m_DefaultValue = 1 } ] m_Children = [ ";
	// Starts above the ids 1 to 3 taken by the variables, so elements never share an id with them.
	int nextId = 10;
	// Stops at the end of the input as well as after four elements; empty input gives a definition
	// with no children.
	for (int i = 0; i < 4 && !in.Done(); ++i)
	{
		AppendElement(in, out, 0, nextId);
		out += ", ";
	}
	out += "] }\n";
	return out;
}

// Serves the built text under its single path and refuses the rest, so a nested reference either
// comes back to this definition or fails to load.
class CInputFiles final : public ISmartPropFileSource
{
public:
	explicit CInputFiles(const std::string& text) : m_Text(text) {}
	bool ReadFile(const char* path, CUtlString* text) override
	{
		if (std::strcmp(path, "smartprops/fuzz.zsmart") != 0)
			return false;
		text->Set(m_Text.c_str());
		return true;
	}

private:
	std::string m_Text;
};

// The plane z = 0, a wall at x = 50, and nothing above.
class CSceneHost final : public CSmartPropEvaluator
{
public:
	bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result) override
	{
		// The direction limit keeps the division away from zero, and with a start above the plane
		// t is positive: from z = 10 along (0, 0, -1), t is 10 and the hit has z = 0. The floor is
		// tried first, so a ray heading both down and toward the wall lands on the floor.
		if (request.m_vDirection.z < -1e-3f && request.m_vStart.z > 0.0f)
		{
			const float t = -request.m_vStart.z / request.m_vDirection.z;
			result.m_vPosition = request.m_vStart + request.m_vDirection * t;
			result.m_vNormal = Vector{0.0f, 0.0f, 1.0f};
			return true;
		}
		// The same scheme for the wall: from x = 10 with a direction x of 0.5, t is 40 / 0.5 = 80
		// and the hit has x = 50. The normal faces back toward the start.
		if (request.m_vDirection.x > 1e-3f && request.m_vStart.x < 50.0f)
		{
			const float t = (50.0f - request.m_vStart.x) / request.m_vDirection.x;
			result.m_vPosition = request.m_vStart + request.m_vDirection * t;
			result.m_vNormal = Vector{-1.0f, 0.0f, 0.0f};
			return true;
		}
		// Rays that go up or sideways without heading for the wall miss, so the evaluator's
		// handling of a failed trace is exercised too.
		return false;
	}
	bool AllowsExperimentalNodeSets() override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text = BuildDefinition(data, size);
	CInputFiles files(text);
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	const SmartPropDefinitionResource_t* definition = loader.Load("smartprops/fuzz.zsmart");
	if (!definition || !definition->m_pRoot)
		return 0;

	CUtlString saved, error;
	// A definition that cannot be saved skips only the round trip and is still evaluated below.
	if (SaveSmartPropRootToText(*definition->m_pRoot, &saved, &error))
	{
		CSmartPropRoot* again = LoadSmartPropRootFromText(saved.Get(), "saved.zsmart", &error);
		if (!again)
			std::abort(); // our own output must parse
		CUtlString savedAgain;
		// The two saved texts are compared with each other, not with the built text, which may
		// hold unknown members or other spellings of a value that saving does not reproduce.
		SaveSmartPropRootToText(*again, &savedAgain, &error);
		if (std::strcmp(saved.Get(), savedAgain.Get()) != 0)
			std::abort(); // a saved definition is a fixed point of load and save
		delete again;
	}

	CSceneHost host;
	CUtlVector<SmartPropElementConfig_t> configs;
	CUtlVector<SmartPropLocator_t> locators;
	// The host and both lists outlive a pass while the part set is new each time, so the second
	// evaluation starts with whatever the first left in configs and locators.
	for (int pass = 0; pass < 2; ++pass)
	{
		CSmartPropPartSet parts;
		SmartPropEvaluationRequest_t request;
		request.m_pHost = &host;
		request.m_pDefinition = definition;
		request.m_pElementConfigs = &configs;
		request.m_pLocatorsOut = &locators;
		EvaluateSmartPropDefinition(request, parts);
		// Exactly SMARTPROP_MAX_PARTS is still allowed; repeated placements and references to
		// itself must stop there.
		if (parts.PartCount() > SMARTPROP_MAX_PARTS)
			std::abort();
	}
	return 0;
}
