// The operation classes as stored objects: created by class name, an empty table loads a default-constructed
// object that saves to the class defaults, the defaults hold the documented values, and bases are not creatable.
#include "operationtesthelpers.h"
#include "smartproptesthelpers.h"

#include <keyvalues3/kv3file.h>
#include <appframework/moduleexports.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropclassdefaults.h>
#include <smartprops/smartpropoperations.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproptransfer.h>
#include <testsupport/filebytes.h>

#include <memory>

using namespace smartproptest;

namespace
{
// Each row ties a stored class name to two plain functions, so one loop can run the same check
// over classes that share nothing but their base. The tests build objects through the row, and use
// the name as the lookup key, as the expected result and as the label on a failure.
struct OperationClass_t
{
	const char* m_pszName;
	// The result comes from new and belongs to the caller: the tests put it straight into a
	// unique_ptr. Deleting it through the base pointer needs a virtual destructor in
	// CSmartPropModifier.
	CSmartPropModifier* (*m_pfnCreate)();
	// Gives the saved form of a default object. The first test checks the result with
	// IsUsableClassDefaults before it reads m_pDefaults.
	const KV3TransferScope* (*m_pfnDefaults)();
};

// #T takes the name from the type itself, so the two cannot drift apart. The lambda captures
// nothing, which lets it convert to a plain function pointer, and the cast gives each one the same
// return type.
#define OPERATION_CLASS(T) {#T, [] { return static_cast<CSmartPropModifier*>(new T); }, &GetClassDefaults<T>}
// The order matters: CreatedByClassNameFromStoredLists compares loaded entry i with row i. The
// number of rows must also equal the number of tables in defaults.kv3, so a new class needs both a
// row here and a table there.
const OperationClass_t k_Classes[] = {
	OPERATION_CLASS(CSmartPropOperation_Translate),
	OPERATION_CLASS(CSmartPropOperation_Rotate),
	OPERATION_CLASS(CSmartPropOperation_Scale),
	OPERATION_CLASS(CSmartPropOperation_SetPosition),
	OPERATION_CLASS(CSmartPropOperation_SetOrientation),
	OPERATION_CLASS(CSmartPropOperation_ResetRotation),
	OPERATION_CLASS(CSmartPropOperation_ResetScale),
	OPERATION_CLASS(CSmartPropOperation_RotateTowards),
	OPERATION_CLASS(CSmartPropOperation_RigidDeformation),
	OPERATION_CLASS(CSmartPropOperation_TraceInDirection),
	OPERATION_CLASS(CSmartPropOperation_TraceToPoint),
	OPERATION_CLASS(CSmartPropOperation_TraceToLine),
	OPERATION_CLASS(CSmartPropOperation_SaveState),
	OPERATION_CLASS(CSmartPropOperation_RestoreState),
	OPERATION_CLASS(CSmartPropOperation_SavePosition),
	OPERATION_CLASS(CSmartPropOperation_SaveDirection),
	OPERATION_CLASS(CSmartPropOperation_SaveScale),
	OPERATION_CLASS(CSmartPropOperation_SaveSurfaceNormal),
	OPERATION_CLASS(CSmartPropOperation_SaveColor),
	OPERATION_CLASS(CSmartPropOperation_SetVariable),
	OPERATION_CLASS(CSmartPropOperation_ComputeDotProduct3D),
	OPERATION_CLASS(CSmartPropOperation_ComputeCrossProduct3D),
	OPERATION_CLASS(CSmartPropOperation_ComputeDistance3D),
	OPERATION_CLASS(CSmartPropOperation_ComputeVectorBetweenPoints3D),
	OPERATION_CLASS(CSmartPropOperation_ComputeNormalizedVector3D),
	OPERATION_CLASS(CSmartPropOperation_ComputeProjectVector3D),
	OPERATION_CLASS(CSmartPropOperation_CreateLocator),
	OPERATION_CLASS(CSmartPropOperation_CreateRotator),
	OPERATION_CLASS(CSmartPropOperation_CreateSizer),
	OPERATION_CLASS(CSmartPropOperation_MaterialOverride),
	OPERATION_CLASS(CSmartPropOperation_MaterialTint),
	OPERATION_CLASS(CSmartPropOperation_SetTintColor),
	OPERATION_CLASS(CSmartPropOperation_RandomColorTintColor),
	OPERATION_CLASS(CSmartPropOperation_SetMateraialGroupChoice),
	OPERATION_CLASS(CSmartPropOperation_RandomOffset),
	OPERATION_CLASS(CSmartPropOperation_RandomRotation),
	OPERATION_CLASS(CSmartPropOperation_RandomScale),
};
#undef OPERATION_CLASS

// The path is joined by the preprocessor from adjacent literals, so QUARN_TEST_SOURCE_DIR has to
// be a string literal. The file is read again on each call.
KeyValues3 ReadDefaultsFixture()
{
	return ParseText(testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/fixtures/operations/defaults.kv3").c_str());
}

// Loads a polymorphic modifier list from KV3 text; returns the reports.
std::string LoadModifiers(const char* text, CUtlVector<CSmartPropModifier*>& out)
{
	// The vector receives raw pointers which the caller must delete. An entry whose class cannot
	// be created still takes a slot, as a null pointer, and the reason is in the returned text.
	KeyValues3 value = ParseText(text);
	CKV3TransferLoadContext context;
	LoadPolymorphicPointerVector<CSmartPropModifier>(&context, value, out);
	return context.GetErrorText().Get();
}
} // namespace

TEST(SmartPropOperationClasses, DefaultsHoldTheDocumentedValues)
{
	// The fixture lists every class's defaults table as written by hand from the member tables.
	KeyValues3 expected = ReadDefaultsFixture();
	// A fatal check, because the member count and the lookups below make sense only on a table.
	ASSERT_TRUE(expected.IsTable());
	// Equal counts together with a successful lookup for each row mean that the fixture holds no
	// extra table, such as one left behind by a removed class.
	EXPECT_EQ(expected.GetMemberCount(), int(std::size(k_Classes)));
	for (const OperationClass_t& c : k_Classes)
	{
		const KV3TransferScope* defaults = c.m_pfnDefaults();
		// Fatal because m_pDefaults is read through this pointer a few lines down.
		ASSERT_TRUE(IsUsableClassDefaults(defaults)) << c.m_pszName;
		KeyValues3* want = expected.FindMemberNoHint(KV3MemberName_t(c.m_pszName));
		ASSERT_NE(want, nullptr) << c.m_pszName;
		// Both sides are compared as printed text, so a member that prints differently fails just
		// like a missing one, and the failure shows both tables.
		EXPECT_EQ(ToText(*defaults->m_pDefaults), ToText(*want)) << c.m_pszName;
	}
}

TEST(SmartPropOperationClasses, EmptyTableLoadsADefaultObjectThatSavesToTheDefaults)
{
	for (const OperationClass_t& c : k_Classes)
	{
		// The unique_ptr frees the object at the end of each pass, also when a check fails.
		std::unique_ptr<CSmartPropModifier> loaded(c.m_pfnCreate());
		EXPECT_EQ(LoadFromText(*loaded, "{}"), "") << c.m_pszName;
		// The class name is handed to the save so that the text can be compared with the defaults
		// table, which is looked up separately.
		EXPECT_EQ(SaveToText(*loaded, c.m_pszName), ToText(*c.m_pfnDefaults()->m_pDefaults)) << c.m_pszName;
		// A second object that has never been loaded. If loading an empty table changed something
		// the constructor had set, this text would differ from the loaded one.
		std::unique_ptr<CSmartPropModifier> fresh(c.m_pfnCreate());
		EXPECT_EQ(SaveToText(*fresh, c.m_pszName), SaveToText(*loaded, c.m_pszName)) << c.m_pszName;
		// Compares the characters, not the pointers, since the two strings come from different
		// places.
		EXPECT_STREQ(loaded->GetClassNameText(), c.m_pszName);
	}
}

TEST(SmartPropOperationClasses, CreatedByClassNameFromStoredLists)
{
	// Register the unit's classes the way start-up does, then load each by its "_class".
	GetSmartPropSchemaRegistration()->Register(nullptr, 0, nullptr);
	// Builds one array with an entry for each row, in row order, of the form [ { _class =
	// "CSmartPropOperation_Translate" }, { _class = "CSmartPropOperation_Rotate" }, ... ]. The
	// comma after the last entry is accepted by the parser.
	std::string text = "[";
	for (const OperationClass_t& c : k_Classes)
		text += std::string(" { _class = \"") + c.m_pszName + "\" },";
	text += " ]";
	CUtlVector<CSmartPropModifier*> modifiers;
	EXPECT_EQ(LoadModifiers(text.c_str(), modifiers), "");
	// Fatal because the loop below uses the same index for the loaded list and for k_Classes.
	ASSERT_EQ(modifiers.Count(), int(std::size(k_Classes)));
	for (int i = 0; i < modifiers.Count(); ++i)
	{
		// A null slot means the class was not created; the check stops before the pointer is used.
		ASSERT_NE(modifiers[i], nullptr) << k_Classes[i].m_pszName;
		EXPECT_STREQ(modifiers[i]->GetClassNameText(), k_Classes[i].m_pszName);
		// The vector holds plain pointers and does not delete what they point to.
		delete modifiers[i];
	}
}

TEST(SmartPropOperationClasses, AbstractBasesAreNotCreated)
{
	// Registers here too, so the test does not depend on another one having run first. Without
	// registration a class could be missing for the wrong reason.
	GetSmartPropSchemaRegistration()->Register(nullptr, 0, nullptr);
	for (const char* name : {"CSmartPropOperation", "CSmartPropTransformOperation", "CSmartPropOperation_Trace"})
	{
		CUtlVector<CSmartPropModifier*> modifiers;
		const std::string errors = LoadModifiers((std::string("[ { _class = \"") + name + "\" } ]").c_str(), modifiers);
		// The refused entry keeps its slot, so the list has one element rather than none, and
		// reading index 0 is valid.
		ASSERT_EQ(modifiers.Count(), 1);
		EXPECT_EQ(modifiers[0], nullptr) << name;
		// Looks for the message as a part of the report, so other text around it does not matter.
		// The quoted name ties the message to this base.
		EXPECT_NE(errors.find(std::string("Failed to allocate an instance of class '") + name + "'"), std::string::npos) << errors;
	}
}

TEST(SmartPropOperationClasses, StoredValuesSurviveASaveAndLoad)
{
	// Values away from the defaults in every kind of member: attributes, names, record lists, gradients, plain enums.
	const char* text = "{ m_bEnabled = false m_SelectionMode = \"SPECIFIC\" m_ColorPosition = 0.25 m_Mode = \"REPLACE\" "
					   "m_Gradient = { m_Stops = [ { m_flPosition = 0.5 m_Color = [ 10, 20, 30, 255 ] } ] } }";
	// The round trip goes from text to object to text, then through a second object to text again,
	// and the two saved texts must match.
	CSmartPropOperation_RandomColorTintColor tint;
	EXPECT_EQ(LoadFromText(tint, text), "");
	// The round trip alone would also pass if the first load dropped a value, as both saved texts
	// would then lack it. This check and the next one rule that out for the mode and the gradient.
	EXPECT_EQ(tint.m_Mode, APPLY_COLOR_REPLACE);
	ASSERT_EQ(tint.m_Gradient.m_Stops.Count(), 1);
	CSmartPropOperation_RandomColorTintColor again;
	const std::string saved = SaveToText(tint, "CSmartPropOperation_RandomColorTintColor");
	EXPECT_EQ(LoadFromText(again, saved.c_str()), "");
	EXPECT_EQ(SaveToText(again, "CSmartPropOperation_RandomColorTintColor"), saved);

	CSmartPropOperation_SetTintColor choices;
	// The first choice is an empty table and takes its defaults, the second sets just its weight,
	// so the list mixes default and stored members.
	EXPECT_EQ(LoadFromText(choices, "{ m_ColorChoices = [ {}, { m_flWeight = 3.0 } ] m_Mode = \"MULTIPLY_CURRENT\" }"), "");
	ASSERT_EQ(choices.m_ColorChoices.Count(), 2);
	CSmartPropOperation_SetTintColor choicesAgain;
	const std::string savedChoices = SaveToText(choices, "CSmartPropOperation_SetTintColor");
	EXPECT_EQ(LoadFromText(choicesAgain, savedChoices.c_str()), "");
	EXPECT_EQ(SaveToText(choicesAgain, "CSmartPropOperation_SetTintColor"), savedChoices);

	// A plain enum member keeps a value outside its enumeration as a number.
	CSmartPropOperation_RandomColorTintColor odd;
	EXPECT_EQ(LoadFromText(odd, "{ m_Mode = 7 }"), "");
	EXPECT_EQ(int(odd.m_Mode), 7);
	EXPECT_NE(SaveToText(odd, "CSmartPropOperation_RandomColorTintColor").find("m_Mode = 7"), std::string::npos);
}

TEST(SmartPropOperationClasses, TheSpellingsStoredFilesUseAreKept)
{
	CSmartPropOperation_RestoreState restore;
	EXPECT_EQ(LoadFromText(restore, "{ m_bDiscardIfUknown = true }"), "");
	// The attribute is written to a KV3 value to read its content. GetBool falls back to false, so
	// a value that did not load as a bool cannot pass the check below.
	KeyValues3 value;
	restore.m_bDiscardIfUknown.SaveToKV3Value(value);
	EXPECT_TRUE(value.GetBool(false));
	// Checks the saving side: the key must be written with the same spelling it is read with, or
	// values in stored files would be lost.
	EXPECT_NE(SaveToText(restore, "CSmartPropOperation_RestoreState").find("m_bDiscardIfUknown = true"), std::string::npos);
	EXPECT_STREQ(CSmartPropOperation_SetMateraialGroupChoice().GetClassNameText(), "CSmartPropOperation_SetMateraialGroupChoice");
}

TEST(SmartPropOperationClasses, ExperimentalClassesAreMarked)
{
	const char* experimental[] = {"CSmartPropOperation_RotateTowards", "CSmartPropOperation_TraceToPoint",
		"CSmartPropOperation_TraceToLine"};
	for (const OperationClass_t& c : k_Classes)
	{
		std::unique_ptr<CSmartPropModifier> object(c.m_pfnCreate());
		// Becomes true if a name in the list matches. The comparison below is for equality, so a
		// class that is marked without being listed fails as well as a listed one that is not
		// marked.
		bool expected = false;
		for (const char* name : experimental)
			expected = expected || std::string(name) == c.m_pszName;
		EXPECT_EQ(object->IsExperimental(), expected) << c.m_pszName;
	}
}
