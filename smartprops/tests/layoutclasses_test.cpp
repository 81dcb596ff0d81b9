// The layout element and criteria classes as stored objects and as Pulse forms: an empty table loads as a
// default-constructed object that saves to the class defaults, classes are created by name, abstract bases are not,
// and each Pulse form gives the expected call log.
#include "operationtesthelpers.h"
#include "smartproptesthelpers.h"

#include <gtest/gtest.h>
#include <appframework/moduleexports.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropclassdefaults.h>
#include <smartprops/smartpropdeformers.h>
#include <smartprops/smartpropfitonline.h>
#include <smartprops/smartproplayoutgrid.h>
#include <smartprops/smartproplinefitting.h>
#include <smartprops/smartpropmodelentity.h>
#include <smartprops/smartproppickone.h>
#include <smartprops/smartpropplaceinsphere.h>
#include <smartprops/smartpropplaceonpath.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproptransfer.h>
#include <testsupport/filebytes.h>

#include <functional>
#include <memory>

using namespace smartproptest;

namespace
{
// Hides the element or criteria type behind plain functions, so that one loop can put unrelated
// classes through the same checks.
struct LayoutClass_t
{
	// The name is also the key into the defaults fixture and the one looked up in the schema
	// scope, so it must be the exact class name.
	const char* m_pszName;
	// Loads from the text, saves, and gives the saved text and the load errors; the fresh object's text too.
	std::function<std::string(const char* text, std::string* errors)> m_LoadSave;
	std::function<std::string()> m_Fresh;
	const KV3TransferScope* (*m_pfnDefaults)();
};

// The lambdas copy only the name pointer, so the text must outlive the entry. The string literals
// made by LAYOUT_CLASS do.
template <class T>
LayoutClass_t MakeClass(const char* name)
{
	return {name,
		[name](const char* text, std::string* errors) {
			// Each call works on a new object that is freed on return, so nothing loaded by one
			// test reaches another. The error text is overwritten, not appended, and errors must
			// not be null.
			std::unique_ptr<T> object(new T);
			*errors = LoadFromText(*object, text);
			return SaveToText(*object, name);
		},
		[name] {
			std::unique_ptr<T> object(new T);
			return SaveToText(*object, name);
		},
		&GetClassDefaults<T>};
}

// The name is made from the type itself with #, so the two cannot drift apart.
#define LAYOUT_CLASS(T) MakeClass<T>(#T)
// A class added here also needs an entry in defaults.kv3, because the first test compares the
// number of entries and looks up each name.
const LayoutClass_t k_Classes[] = {
	LAYOUT_CLASS(CSmartPropElement_PropDynamic),
	LAYOUT_CLASS(CSmartPropElement_PropPhysics),
	LAYOUT_CLASS(CSmartPropElement_BendDeformer),
	LAYOUT_CLASS(CSmartPropElement_FitOnLine),
	LAYOUT_CLASS(CSmartPropSelectionCriteria_EndCap),
	LAYOUT_CLASS(CSmartPropSelectionCriteria_LinearLength),
	LAYOUT_CLASS(CSmartPropElement_Layout2DGrid),
	LAYOUT_CLASS(CSmartPropElement_MidpointDeformer),
	LAYOUT_CLASS(CSmartPropElement_PickOne),
	LAYOUT_CLASS(CSmartPropSelectionCriteria_ChoiceWeight),
	LAYOUT_CLASS(CSmartPropSelectionCriteria_IsValid),
	LAYOUT_CLASS(CSmartPropElement_PlaceInSphere),
	LAYOUT_CLASS(CSmartPropElement_PlaceMultiple),
	LAYOUT_CLASS(CSmartPropElement_PlaceOnPath),
	LAYOUT_CLASS(CSmartPropSelectionCriteria_PathPosition),
};
#undef LAYOUT_CLASS

TEST(SmartPropLayoutClasses, DefaultsHoldTheDocumentedValues)
{
	KeyValues3 expected = ParseText(testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/fixtures/layout/defaults.kv3").c_str());
	ASSERT_TRUE(expected.IsTable());
	// Together with the lookup by name in the loop, equal counts mean that the fixture has no
	// entry without a class here. It is an EXPECT, so on a mismatch the loop still runs and can
	// name the missing class.
	EXPECT_EQ(expected.GetMemberCount(), int(std::size(k_Classes)));
	for (const LayoutClass_t& c : k_Classes)
	{
		const KV3TransferScope* defaults = c.m_pfnDefaults();
		// Checked first because m_pDefaults is dereferenced further down.
		ASSERT_TRUE(IsUsableClassDefaults(defaults)) << c.m_pszName;
		KeyValues3* want = expected.FindMemberNoHint(KV3MemberName_t(c.m_pszName));
		ASSERT_NE(want, nullptr) << c.m_pszName;
		// Compared as text so that a failure prints both tables and the differing member can be
		// seen.
		EXPECT_EQ(ToText(*defaults->m_pDefaults), ToText(*want)) << c.m_pszName;
	}
}

TEST(SmartPropLayoutClasses, EmptyTableLoadsADefaultObjectThatSavesToTheDefaults)
{
	for (const LayoutClass_t& c : k_Classes)
	{
		std::string errors;
		// The text of the loaded object is compared with the class defaults and then with a fresh
		// object. The second check would catch a load that changes members the table does not
		// mention.
		const std::string loaded = c.m_LoadSave("{}", &errors);
		EXPECT_EQ(errors, "") << c.m_pszName;
		EXPECT_EQ(loaded, ToText(*c.m_pfnDefaults()->m_pDefaults)) << c.m_pszName;
		EXPECT_EQ(c.m_Fresh(), loaded) << c.m_pszName;
	}
}

TEST(SmartPropLayoutClasses, StoredValuesSurviveASaveAndLoad)
{
	// The rows mix enum names, bare numbers, expressions, nested arrays and a path point given as
	// a table, so that each of these forms goes through a save.
	const struct
	{
		const char* m_pszClass;
		const char* m_pszText;
	} cases[] = {
		{"CSmartPropElement_PickOne", "{ m_SelectionMode = \"SPECIFIC\" m_OutputChoiceVariableName = \"Pick\" m_HandleShape = \"CIRCLE\" }"},
		{"CSmartPropElement_PlaceOnPath", "{ m_PathName = \"rail\" m_DefaultPath = [ [ 1.0, 2.0, 3.0 ], { m_SourceName = \"P\" } ] }"},
		{"CSmartPropElement_PropPhysics", "{ m_nDeformableAttachmentMode = 7 m_bStartAsleep = true }"},
		{"CSmartPropElement_MidpointDeformer", "{ m_vScale = [ 2.0, 3.0 ] m_OutputVariable = \"Mid\" }"},
		{"CSmartPropElement_Layout2DGrid", "{ m_GridArrangement = \"FILL\" m_nCountW = { m_Expression = \"2 + 2\" } }"},
	};
	for (const auto& c : cases)
	{
		const LayoutClass_t* found = nullptr;
		for (const LayoutClass_t& k : k_Classes)
		{
			if (std::string(k.m_pszName) == c.m_pszClass)
				found = &k;
		}
		// Stops on a class name that k_Classes does not hold, before the pointer is used.
		ASSERT_NE(found, nullptr);
		std::string errors;
		const std::string once = found->m_LoadSave(c.m_pszText, &errors);
		EXPECT_EQ(errors, "") << c.m_pszClass;
		std::string again;
		// The saved text need not look like the input, as it also holds the members left at their
		// defaults. So the test feeds the first save back in and expects the second save to equal
		// it.
		EXPECT_EQ(found->m_LoadSave(once.c_str(), &again), once) << c.m_pszClass;
		// The stored values are there, not the defaults.
		EXPECT_NE(once, ToText(*found->m_pfnDefaults()->m_pDefaults)) << c.m_pszClass;
	}
}

TEST(SmartPropLayoutClasses, DefaultPathPointsPastTheDepthLimitStayAsConstructed)
{
	// A path element whose table is the 63rd value: its members would be the 64th and are not read, the points of
	// its default path no more than the others (the list is still sized to the file's).
	const char* text = "{ m_flSpacing = 7.0 m_DefaultPath = [ [ 1.0, 2.0, 3.0 ] ] }";
	struct Case_t
	{
		// How deep the element's own table sits. Its members are one deeper, so 62 puts them at
		// 63, which is still read, and 63 puts them at 64, which is not.
		int m_nDepth;
		float m_flSpacing;
		float m_vPoint[3];
		bool m_bLimitReported;
	};
	// In the last row the spacing stays at its constructed 1 instead of the 7 in the text, and the
	// point stays at zero.
	const Case_t cases[] = {{1, 7.0f, {1.0f, 2.0f, 3.0f}, false}, {62, 7.0f, {1.0f, 2.0f, 3.0f}, false},
		{63, 1.0f, {0.0f, 0.0f, 0.0f}, true}};
	for (const Case_t& c : cases)
	{
		CSmartPropElement_PlaceOnPath element;
		const std::string errors = LoadAtDepth(element, text, c.m_nDepth);
		EXPECT_EQ(errors.find("Stack depth limit hit (64)") != std::string::npos, c.m_bLimitReported) << c.m_nDepth << errors;
		KeyValues3 spacing;
		// The attribute is read through its saved form, which gives the stored number without an
		// evaluation context.
		element.m_flSpacing.SaveToKV3Value(spacing);
		EXPECT_FLOAT_EQ(spacing.GetFloat(), c.m_flSpacing) << c.m_nDepth;
		// Holds at depth 63 as well: the list gets its one element although the point's values are
		// not read. It also guards the index below.
		ASSERT_EQ(element.m_DefaultPath.Count(), 1) << c.m_nDepth;
		KeyValues3 point;
		element.m_DefaultPath[0].SaveToKV3Value(point);
		float xyz[3];
		point.GetFloatArray(3, xyz);
		for (int i = 0; i < 3; ++i)
			EXPECT_FLOAT_EQ(xyz[i], c.m_vPoint[i]) << c.m_nDepth << " " << i;
	}
}

TEST(SmartPropLayoutClasses, DefaultPathPointsPastTheDepthLimitAreNotSaved)
{
	// Saved as the 63rd value, the element's members and its default path's points would be the 64th: none is
	// written, and the list's storage is counted in the saved bytes whatever the depth.
	CSmartPropElement_PlaceOnPath element;
	// Loaded at the ordinary depth, so the element holds both points and only the save meets the
	// limit.
	ASSERT_EQ(LoadFromText(element, "{ m_DefaultPath = [ [ 1.0, 2.0, 3.0 ], [ 4.0, 5.0, 6.0 ] ] }"), "");
	// Rounds the size of two points up to a multiple of 16. If a point took 20 bytes, this would
	// be 40 + 15 = 55, divided by 16 gives 3, so 48.
	const uint64 storage = uint64((2 * sizeof(CSmartPropAttributeVector) + 15) / 16 * 16);
	for (int depth : {1, 63})
	{
		std::string errors;
		uint64 bytes = 0;
		KeyValues3 saved = SaveAtDepth(element, depth, &errors, &bytes);
		EXPECT_EQ(errors.find("Stack depth limit hit (64)") != std::string::npos, depth == 63) << errors;
		// At least, not exactly, as the count may take in other storage beside this list.
		EXPECT_GE(bytes, storage) << depth;
		KeyValues3* path = saved.FindMemberNoHint("m_DefaultPath");
		// The array itself is expected at both depths, with its two slots. Only what the slots
		// hold differs.
		ASSERT_TRUE(path && path->IsArray()) << depth;
		ASSERT_EQ(path->GetArrayElementCount(), 2) << depth;
		// One comparison covers both depths: the slots must be filled at depth 1 and null at depth
		// 63.
		for (int i = 0; i < 2; ++i)
			EXPECT_EQ(path->GetArrayElement(i)->IsNull(), depth == 63) << depth << " " << i << " " << ToText(*path);
	}
}

TEST(SmartPropLayoutClasses, HandleShapeAndAttachModesKeepTheirNumbers)
{
	CSmartPropElement_PickOne pick;
	// A number written with a decimal point is accepted for the enum and stored as the integer 3.
	EXPECT_EQ(LoadFromText(pick, "{ m_HandleShape = 3.0 }"), "");
	EXPECT_EQ(pick.m_HandleShape, 3);
	// A value without a name is written as its number, so it is not lost in a save. A named one,
	// such as 2 below, is written as its name.
	pick.m_HandleShape = 7;
	EXPECT_NE(SaveToText(pick).find("m_HandleShape = 7"), std::string::npos);
	pick.m_HandleShape = 2;
	EXPECT_NE(SaveToText(pick).find("m_HandleShape = \"CIRCLE\""), std::string::npos);
	CSmartPropElement_PropDynamic entity;
	// Here too 7 must come back unchanged, neither clamped nor replaced by a default.
	EXPECT_EQ(LoadFromText(entity, "{ m_nDeformableAttachmentMode = 7 }"), "");
	EXPECT_EQ(entity.m_nDeformableAttachmentMode, 7);
	EXPECT_NE(SaveToText(entity).find("m_nDeformableAttachmentMode = 7"), std::string::npos);
}

TEST(SmartPropLayoutClasses, CreatedByClassNameAbstractBasesRefused)
{
	// Registration has to come first, because the lookups below search the classes declared in the
	// global scope.
	GetSmartPropSchemaRegistration()->Register(nullptr, 0, nullptr);
	for (const LayoutClass_t& c : k_Classes)
	{
		const SchemaClassBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(c.m_pszName);
		ASSERT_NE(binding, nullptr) << c.m_pszName;
		EXPECT_TRUE(binding->AllowsAllocation()) << c.m_pszName;
	}
	// The bases must be found and still refuse allocation. Checking the binding first keeps a
	// refused class apart from one that was not declared at all.
	for (const char* name : {"CSmartPropElement_ModelEntity", "CSmartPropElement_Deformer"})
	{
		const SchemaClassBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name);
		ASSERT_NE(binding, nullptr) << name;
		EXPECT_FALSE(binding->AllowsAllocation()) << name;
	}
	KeyValues3 list = ParseText("[ { _class = \"CSmartPropElement_PlaceOnPath\" }, { _class = \"CSmartPropElement_Deformer\" } ]");
	CUtlVector<CSmartPropElement*> elements;
	CKV3TransferLoadContext context;
	LoadPolymorphicPointerVector<CSmartPropElement>(&context, list, elements);
	// The refused entry keeps its slot as null, so positions in the vector still match positions
	// in the file. Code that walks such a list has to expect nulls.
	ASSERT_EQ(elements.Count(), 2);
	ASSERT_NE(elements[0], nullptr);
	EXPECT_STREQ(elements[0]->GetClassNameText(), "CSmartPropElement_PlaceOnPath");
	EXPECT_EQ(elements[1], nullptr);
	// The error must name the class, so that someone reading it can find the entry that came out
	// as null.
	EXPECT_NE(std::string(context.GetErrorText().Get()).find("CSmartPropElement_Deformer"), std::string::npos);
	// The vector holds plain pointers and does not free what they point to. The other slot is null
	// and needs no delete.
	delete elements[0];
}

// ---- Pulse forms ----

template <class T>
std::string PulseLog(const char* text)
{
	// Loads the text over a default element, so the logs below show class defaults for each member
	// the text leaves out.
	T element;
	EXPECT_EQ(LoadFromText(element, text), "");
	operationtest::CLoggingConverter converter;
	SmartPropPulseCell_t* cell = element.ConvertSelfToPulse(converter);
	// The returned cell is added as a last line, so that comparing the log also checks which cell
	// came back, or that none did.
	converter.Log(cell ? "-> " + std::to_string(operationtest::CLoggingConverter::Id(cell)) : "-> null");
	// Loaded children belong to whoever owns the tree; here that is the test.
	if constexpr (std::is_base_of_v<CSmartPropElement_Group, T>)
	{
		// Compiled only for types derived from CSmartPropElement_Group, since the others need not
		// have m_Children.
		for (CSmartPropElement* child : element.m_Children)
			delete child;
	}
	return converter.m_Log;
}

template <class T>
std::string CriteriaLog(bool withCell)
{
	T criterion;
	operationtest::CLoggingConverter converter;
	// The address 9 is made up and shows in the log as "on 9". It points to no object, so a
	// converter or criterion that read through it would fail here.
	criterion.ConvertSelfToPulse_Criteria(converter, withCell ? reinterpret_cast<SmartPropPulseCell_t*>(intptr_t(9)) : nullptr);
	return converter.m_Log;
}

TEST(SmartPropLayoutPulse, FitOnLine)
{
	// The whole log is compared, so the order of the calls counts too: the parent's inputs are
	// bound before its outflow list opens, and the child's cell is made inside that list.
	EXPECT_EQ(PulseLog<CSmartPropElement_FitOnLine>("{ m_vEnd = [ 10.0, 0.0, 0.0 ] m_Children = [ { _class = \"CSmartPropElement_Group\" } ] }"),
		"cell 1 CSmartPropPulse_FitOnLine\n"
		"bind 1.vStart = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.vEnd = [ 10.0, 0.0, 0.0 ]\n"
		"bind 1.nPointSpace = \"ELEMENT\"\n"
		"bind 1.bOrientAlongLine = false\n"
		"bind 1.vUpDirection = [ 0.0, 0.0, 1.0 ]\n"
		"bind 1.nUpDirectionSpace = \"ELEMENT\"\n"
		"bind 1.bPrioritizeUp = false\n"
		"bind 1.nScaleMode = \"NONE\"\n"
		"bind 1.nPickMode = \"LARGEST_FIRST\"\n"
		"begin list 1.m_OutflowList\n"
		"begin outflow\n"
		"cell 2 CSmartPropPulse_Group\n"
		"begin list 2.m_OutflowList\n"
		"end list 2\n"
		"enabled 2 true\n"
		"end outflow\n"
		"end list 1\n"
		"-> 1\n");
}

TEST(SmartPropLayoutPulse, PickOneReportsTheUnsupportedOutputVariable)
{
	// The variable name cannot be carried over, so it appears only in the report and the
	// conversion goes on to return cell 1. The handle shape is logged as a static value under its
	// name, not as an input.
	EXPECT_EQ(PulseLog<CSmartPropElement_PickOne>("{ m_OutputChoiceVariableName = \"Pick\" m_HandleShape = \"DIAMOND\" }"),
		"cell 1 CSmartPropPulse_PickOneSelector\n"
		"bind 1.nSelectionMode = \"RANDOM\"\n"
		"bind 1.nSpecificChildIndex = 0\n"
		"bind 1.bConfigurable = true\n"
		"bind 1.vHandleOffset = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.colHandleColor = [ 144, 144, 144 ]\n"
		"bind 1.nHandleSize = 9\n"
		"report 1 Unsupported feature: m_OutputChoiceVariableName (Pick)\n"
		"static 1.m_HandleShape = \"DIAMOND\"\n"
		"begin list 1.m_OutflowList\n"
		"end list 1\n"
		"-> 1\n");
}

TEST(SmartPropLayoutPulse, PlaceInSphereConvertsOnlyItsFirstChild)
{
	// Two children are given, yet only cell 2 follows, and it is made without an outflow list or
	// an outflow around it.
	const std::string log = PulseLog<CSmartPropElement_PlaceInSphere>(
		"{ m_Children = [ { _class = \"CSmartPropElement_Group\" }, { _class = \"CSmartPropElement_Group\" } ] }");
	EXPECT_EQ(log,
		"cell 1 CSmartPropPulse_PlaceInSphere\n"
		"bind 1.nPlacementMode = \"SPHERE\"\n"
		"bind 1.nDistributionMode = \"RANDOM\"\n"
		"bind 1.flRandomness = 0.0\n"
		"bind 1.vPlaneUpDirection = [ 0.0, 0.0, 1.0 ]\n"
		"bind 1.nCountMin = 1\n"
		"bind 1.nCountMax = 1\n"
		"bind 1.flPositionRadiusInner = 0.0\n"
		"bind 1.flPositionRadiusOuter = 0.0\n"
		"bind 1.bAlignOrientation = false\n"
		"bind 1.vAlignDirection = [ 0.0, 0.0, 1.0 ]\n"
		"cell 2 CSmartPropPulse_Group\n"
		"begin list 2.m_OutflowList\n"
		"end list 2\n"
		"enabled 2 true\n"
		"-> 1\n");
}

TEST(SmartPropLayoutPulse, PlaceOnPath)
{
	// The path name goes in as a static value, and the points go in as one array whose count alone
	// is logged, so this test does not check their coordinates.
	EXPECT_EQ(PulseLog<CSmartPropElement_PlaceOnPath>("{ m_PathName = \"rail\" m_DefaultPath = [ [ 0.0, 0.0, 0.0 ], [ 5.0, 0.0, 0.0 ] ] }"),
		"cell 1 CSmartPropPulse_PlaceOnPath\n"
		"bind 1.flSpacing = 1.0\n"
		"bind 1.flOffsetAlongPath = 0.0\n"
		"bind 1.vPathOffset = [ 0.0, 0.0 ]\n"
		"bind 1.nPathSpace = \"WORLD\"\n"
		"bind 1.bUseFixedUpDirection = false\n"
		"bind 1.bUseProjectedDistance = false\n"
		"bind 1.vUpDirection = [ 0.0, 0.0, 1.0 ]\n"
		"bind 1.nUpDirectionSpace = \"WORLD\"\n"
		"bind 1.bDefaultPathInWorldSpace = false\n"
		"static 1.m_PathName = \"rail\"\n"
		"bind array 1.defaultPath count 2\n"
		"begin list 1.m_OutflowList\n"
		"end list 1\n"
		"-> 1\n");
}

TEST(SmartPropLayoutPulse, ElementsWithoutAPulseFormReportIt)
{
	// These forms make no cell, so the log ends in "-> null" and a caller has to cope with a null
	// result.
	EXPECT_EQ(PulseLog<CSmartPropElement_Layout2DGrid>("{}"), "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement_Layout2DGrid)\n-> null\n");
	EXPECT_EQ(PulseLog<CSmartPropElement_BendDeformer>("{}"), "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement_BendDeformer)\n-> null\n");
	EXPECT_EQ(PulseLog<CSmartPropElement_MidpointDeformer>("{}"), "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement_MidpointDeformer)\n-> null\n");
	EXPECT_EQ(PulseLog<CSmartPropElement_PlaceMultiple>("{}"), "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement_PlaceMultiple)\n-> null\n");
	EXPECT_EQ(PulseLog<CSmartPropElement_PropDynamic>("{}"), "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement_PropDynamic)\n-> null\n");
	EXPECT_EQ(PulseLog<CSmartPropElement_PropPhysics>("{}"), "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement_PropPhysics)\n-> null\n");
}

TEST(SmartPropLayoutPulse, CriteriaRequirementCells)
{
	// A requirement cell is made on the cell passed in, and its inputs carry the member names with
	// their m_ prefix, unlike the inputs of the element cells above.
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_EndCap>(true),
		"cell 1 requirement CSmartPropPulse_SelectionEndCap on 9\nbind 1.m_bStart = true\nbind 1.m_bEnd = true\n");
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_LinearLength>(true),
		"cell 1 requirement CSmartPropPulse_SelectionLinearLength on 9\nbind 1.m_flLength = 1.0\nbind 1.m_bAllowScale = false\n"
		"bind 1.m_flMinLength = 1.0\nbind 1.m_flMaxLength = 1.0\n");
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_ChoiceWeight>(true),
		"cell 1 requirement CSmartPropPulse_SelectionChoiceWeight on 9\nbind 1.m_flWeight = 1.0\n");
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_PathPosition>(true),
		"cell 1 requirement CSmartPropPulse_CriteriaPathPosition on 9\nbind 1.m_PlaceAtPositions = \"ALL\"\n"
		"bind 1.m_nPlaceEveryNthPosition = 2\nbind 1.m_nNthPositionIndexOffset = 0\nbind 1.m_bAllowAtStart = true\n"
		"bind 1.m_bAllowAtEnd = true\n");
	// A cell is passed here as well, so the report comes from the criterion having no Pulse form
	// and not from a missing cell.
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_IsValid>(true),
		"report 1 ConvertSelfToPulse_Criteria unimplemented (CSmartPropSelectionCriteria_IsValid)\n");
	// Without a cell nothing is created.
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_EndCap>(false), "");
	// The empty log also rules out a report: a criterion without a cell is passed over in silence.
	EXPECT_EQ(CriteriaLog<CSmartPropSelectionCriteria_PathPosition>(false), "");
}
} // namespace
