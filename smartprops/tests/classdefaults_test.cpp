// Default-value records: each of the nineteen tables holds a fresh instance as the class saves it, members missing
// from a file come from it, and an empty table loads as a default-constructed object.
#include "smartproptesthelpers.h"

#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropclassdefaults.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproproot.h>
#include <testsupport/filebytes.h>

#include <gtest/gtest.h>

#include <thread>

using namespace smartproptest;

namespace
{
// The class name doubles as the fixture's file name, and the getter is kept as a function so that
// the test can call it more than once.
struct DefaultsCase_t
{
	const char* m_pszClass;
	const KV3TransferScope* (*m_pfnGet)();
};

// A class added here also needs a .kv3 file of the same name under fixtures/defaults, holding its
// saved text exactly.
const DefaultsCase_t k_DefaultsCases[] = {
	{"CSmartPropElement", &GetClassDefaults<CSmartPropElement>},
	{"CSmartPropElement_Group", &GetClassDefaults<CSmartPropElement_Group>},
	{"CSmartPropElement_Model", &GetClassDefaults<CSmartPropElement_Model>},
	{"CSmartPropElement_ModifyState", &GetClassDefaults<CSmartPropElement_ModifyState>},
	{"CSmartPropElement_SmartProp", &GetClassDefaults<CSmartPropElement_SmartProp>},
	{"CSmartPropRoot", &GetClassDefaults<CSmartPropRoot>},
	{"CSmartPropChoice", &GetClassDefaults<CSmartPropChoice>},
	{"CSmartPropChoiceOption", &GetClassDefaults<CSmartPropChoiceOption>},
	{"CSmartPropVariable_ChoiceSelectionMode", &GetClassDefaults<CSmartPropVariable_ChoiceSelectionMode>},
	{"CSmartPropVariable_ColorSelectionMode", &GetClassDefaults<CSmartPropVariable_ColorSelectionMode>},
	{"CSmartPropVariable_CoordinateSpace", &GetClassDefaults<CSmartPropVariable_CoordinateSpace>},
	{"CSmartPropVariable_DirectionVector", &GetClassDefaults<CSmartPropVariable_DirectionVector>},
	{"CSmartPropVariable_DistributionMode", &GetClassDefaults<CSmartPropVariable_DistributionMode>},
	{"CSmartPropVariable_GridOriginMode", &GetClassDefaults<CSmartPropVariable_GridOriginMode>},
	{"CSmartPropVariable_GridPlacementMode", &GetClassDefaults<CSmartPropVariable_GridPlacementMode>},
	{"CSmartPropVariable_PathPositions", &GetClassDefaults<CSmartPropVariable_PathPositions>},
	{"CSmartPropVariable_PickMode", &GetClassDefaults<CSmartPropVariable_PickMode>},
	{"CSmartPropVariable_RadiusPlacementMode", &GetClassDefaults<CSmartPropVariable_RadiusPlacementMode>},
	{"CSmartPropVariable_ScaleMode", &GetClassDefaults<CSmartPropVariable_ScaleMode>},
};
} // namespace

TEST(SmartPropClassDefaults, TablesEqualExpectedTexts)
{
	for (const DefaultsCase_t& c : k_DefaultsCases)
	{
		const KV3TransferScope* scope = c.m_pfnGet();
		// This has to be an ASSERT, because the lines after it dereference the record.
		ASSERT_TRUE(IsUsableClassDefaults(scope)) << c.m_pszClass;
		EXPECT_TRUE(scope->m_pShared->IsNull()) << c.m_pszClass;
		const std::string expected =
			testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/fixtures/defaults/") + c.m_pszClass + ".kv3", "<missing>");
		// The comparison is on text, so a change in member order or number formatting fails it
		// just as a changed default does.
		EXPECT_EQ(ToText(*scope->m_pDefaults), expected) << c.m_pszClass;
		// Built once: a second call gives the same record.
		EXPECT_EQ(c.m_pfnGet(), scope) << c.m_pszClass;
	}
}

TEST(SmartPropClassDefaults, BuiltOnceAcrossThreads)
{
	const KV3TransferScope* seen[4] = {};
	std::thread threads[4];
	// The index is captured by value because the loop changes it while threads run. Each thread
	// writes its own slot of seen, so no lock is needed.
	for (int i = 0; i < 4; ++i)
		threads[i] = std::thread([&seen, i] { seen[i] = GetClassDefaults<CSmartPropElement_Group>(); });
	// Joining first makes the writes to seen visible to this thread before they are compared.
	for (std::thread& t : threads)
		t.join();
	for (const KV3TransferScope* s : seen)
		EXPECT_EQ(s, seen[0]);
}

TEST(SmartPropClassDefaults, MissingMembersComeFromTheRecord)
{
	CSmartPropElement_Model model;
	// Both members start away from their defaults, so the load has to overwrite them: 0 becomes 3
	// and 12 becomes -1. A load that skipped missing members would leave 0 and 12.
	model.m_nDetailObjectFadeLevel = 0;
	model.m_nElementID = 12;
	const std::string errors = LoadFromText(model, "{ _class = \"CSmartPropElement_Model\" }");
	EXPECT_EQ(errors, "");
	EXPECT_EQ(model.m_nElementID, -1);
	EXPECT_EQ(model.m_nDetailObjectFadeLevel, 3);
	// Saving the whole object covers the members that aren't checked one by one above.
	EXPECT_EQ(SaveToText(model, "CSmartPropElement_Model"),
		testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/fixtures/defaults/CSmartPropElement_Model.kv3"));
}

TEST(SmartPropClassDefaults, EmptyTableLoadsDefaultConstructedObjects)
{
	// Lambdas without captures convert to plain function pointers, which lets objects of unrelated
	// classes share one table of cases.
	struct Case_t
	{
		const char* m_pszClass;
		std::string (*m_pfnRoundTrip)();
	};
	// Load {} into a fresh object and save it: the text is the default record's.
	const Case_t cases[] = {
		{"CSmartPropElement_Group",
			[] {
				CSmartPropElement_Group g;
				LoadFromText(g, "{}");
				return SaveToText(g, "CSmartPropElement_Group");
			}},
		{"CSmartPropElement_SmartProp",
			[] {
				CSmartPropElement_SmartProp r;
				LoadFromText(r, "{}");
				return SaveToText(r, "CSmartPropElement_SmartProp");
			}},
		{"CSmartPropRoot",
			[] {
				CSmartPropRoot root;
				LoadFromText(root, "{}");
				// The root is saved without a class name argument, unlike the other three, yet is
				// compared with its fixture in the same way.
				return SaveToText(root);
			}},
		{"CSmartPropVariable_PickMode",
			[] {
				CSmartPropVariable_PickMode v;
				LoadFromText(v, "{}");
				return SaveToText(v, "CSmartPropVariable_PickMode");
			}},
	};
	for (const Case_t& c : cases)
	{
		EXPECT_EQ(c.m_pfnRoundTrip(),
			testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/fixtures/defaults/") + c.m_pszClass + ".kv3"))
			<< c.m_pszClass;
	}
}

TEST(SmartPropClassDefaults, ClassDataThatIsNoTableKeepsDefaults)
{
	CSmartPropElement_Group group;
	// An array in place of the class table doesn't stop the load: each member reports the problem
	// for itself and then takes its default.
	const std::string errors = LoadFromText(group, "[ 1, 2 ]");
	// Once per member of the group (five of the base, then the children).
	size_t count = 0;
	// Each search resumes one character past the last match, so repeated reports are counted
	// separately and the loop ends at npos.
	for (size_t at = errors.find("Class data is a 'array', not a table"); at != std::string::npos;
		 at = errors.find("Class data is a 'array', not a table", at + 1))
		++count;
	// Adding a transferred member to the group or its base changes this number.
	EXPECT_EQ(count, 6u);
	EXPECT_EQ(group.m_nElementID, -1);
	EXPECT_TRUE(group.m_Children.IsEmpty());
}
