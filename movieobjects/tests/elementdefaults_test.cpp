// What a new element of each data class holds: attributes in creation order with their defaults and flags, the
// required element types of its references, and the sub-elements it makes for itself.
#include <movieobjects/dmeaxissystem.h>
#include <movieobjects/dmeeditortypedictionary.h>
#include <movieobjects/dmemodel.h>

#include <dmxtestsupport/datamodeltest.h>

#include <string>
#include <vector>

namespace
{
// Checks freshly created elements by type name, so that a changed default, attribute order, flag
// or reference type shows up as a named failure. Most tests are driven by tables: a loop creates
// one new element per row, looks up an attribute and compares it with the row, streaming the type
// and attribute into the failure message. The two static helpers turn an element or attribute into
// plain strings that can be compared directly with literals. The last two tests cover sub-elements
// that an element creates for itself, which depend on the global data model's unserializing state
// and on the file of the owner.
class ElementDefaultsTest : public DataModelTest
{
protected:
	// Attribute names in creation order ("name" left out).
	static std::vector<std::string> AttributeNames(const CDmElement* pElement)
	{
		std::vector<std::string> names;
		// The expected lists only match because the attribute chain runs from newest to oldest.
		// Inserting at the front reverses it: a chain of c, b, a comes out as a, b, c.
		for (const CDmAttribute* p = pElement->FirstAttribute(); p; p = p->NextAttribute())
		{
			if (!pElement->IsNameAttribute(p))
				names.insert(names.begin(), p->GetName());
		}
		return names;
	}
	static std::string ValueText(const CDmAttribute* pAttribute)
	{
		// Every text in the defaults table is far shorter than this buffer. A row with a long
		// string value would need it enlarged.
		char text[256];
		pAttribute->GetValueAsString(text, sizeof(text));
		// The return value is a std::string, so the characters are copied before the local array
		// goes away.
		return text;
	}
};

// One expected default. A type may have many rows, and each row gets an element of its own, so
// rows do not depend on their order.
struct DefaultRow_t
{
	const char* m_pType;
	const char* m_pAttribute;
	// An AT_ constant, checked separately from the text because different types can print alike:
	// "0" is the text of an int, a bool and a float in this table.
	int m_nTypeId;
	// Compared as a string, character by character, so it must match the printed form exactly: "0
	// 0 0" for a vector, "1" rather than "true" for a bool.
	const char* m_pText;
};

// Values as their file text; floats chosen among the defaults that print exactly.
const DefaultRow_t s_Defaults[] = {
	{"DmeShape", "visible", AT_BOOL, "1"},
	{"DmeMesh", "visible", AT_BOOL, "1"},
	{"DmeAxisSystem", "upAxis", AT_INT, "2"},
	{"DmeAxisSystem", "forwardParity", AT_INT, "2"},
	{"DmeAxisSystem", "coordSys", AT_INT, "0"},
	{"DmeModel", "upAxis", AT_STRING, "Y"},
	{"DmeExportTags", "appVersion", AT_STRING, ""},
	{"DmeComponent", "componentType", AT_INT, "-1"},
	{"DmeComponent", "complete", AT_BOOL, "0"},
	{"DmeSingleIndexedComponent", "completeCount", AT_INT, "0"},
	{"DmeVertexData", "jointCount", AT_INT, "0"},
	{"DmeVertexDeltaData", "corrected", AT_BOOL, "0"},
	{"DmeSoundEvent", "randomSeed", AT_INT, "-1"},
	{"DmeGameSound", "volume", AT_FLOAT, "0"},
	{"DmeGameSound", "static", AT_BOOL, "0"},
	{"DmeGameSound", "origin", AT_VECTOR3, "0 0 0"},
	{"DmeSourceMayaAnimationFile", "exportType", AT_INT, "1"},
	{"DmeSourceMayaAnimationFile", "frameIncrement", AT_FLOAT, "1"},
	{"DmeSourceMayaModelFile", "exportType", AT_INT, "0"},
	{"DmeSourceXSIFile", "exportType", AT_INT, "0"},
	{"DmeMaterial", "mtlName", AT_STRING, ""},
	{"DmeCamera", "fieldOfView", AT_FLOAT, "30"},
	{"DmeCamera", "znear", AT_FLOAT, "12"},
	{"DmeCamera", "zfar", AT_FLOAT, "24000"},
	{"DmeCamera", "focalDistance", AT_FLOAT, "72"},
	{"DmeCamera", "shutterSpeed", AT_TIME, "0.0208"},
	{"DmeCamera", "SSAOBias", AT_FLOAT, "0.5"},
	{"DmeCamera", "depthOfFieldSamples", AT_INT, "64"},
	{"DmeCamera", "motionBlurSamples", AT_INT, "8"},
	{"DmeCamera", "micDistance", AT_FLOAT, "0"},
	{"DmeCamera", "eyeOffset", AT_FLOAT, "0"},
	{"DmeCamera", "toneMapScale", AT_FLOAT, "1"},
	{"DmeCamera", "SSAOStrength", AT_FLOAT, "2"},
	{"DmeCamera", "SSAORadius", AT_FLOAT, "30"},
	{"DmePointLight", "constantAttenuation", AT_FLOAT, "0"},
	{"DmePointLight", "linearAttenuation", AT_FLOAT, "0"},
	{"DmePointLight", "quadraticAttenuation", AT_FLOAT, "1"},
	{"DmePointLight", "maxDistance", AT_FLOAT, "1200"},
	{"DmeSpotLight", "spotAngularFalloff", AT_FLOAT, "1"},
	{"DmeLight", "color", AT_COLOR, "255 255 255 255"},
	{"DmeLight", "intensity", AT_FLOAT, "10"},
	{"DmeSpotLight", "quadraticAttenuation", AT_FLOAT, "1"},
	{"DmeSpotLight", "maxDistance", AT_FLOAT, "1200"},
	{"DmeSpotLight", "spotInnerAngle", AT_FLOAT, "60"},
	{"DmeSpotLight", "spotOuterAngle", AT_FLOAT, "90"},
	{"DmeEditorAttributeInfo", "isVisible", AT_BOOL, "1"},
	{"DmeEditorAttributeInfo", "isReadOnly", AT_BOOL, "0"},
	{"DmeEditorAttributeInfo", "widget", AT_STRING, ""},
	{"DmeAttachment", "isRigid", AT_BOOL, "0"},
	{"DmeAttributeReference", "index", AT_INT, "0"},
};

TEST_F(ElementDefaultsTest, NewElementsHoldTheirDefaults)
{
	for (const DefaultRow_t& row : s_Defaults)
	{
		CDmElement* pElement = NewElement(row.m_pType, "e");
		// A missing type or attribute ends the whole test here, since the pointer is used next. A
		// wrong type or value is only recorded, and the remaining rows still run.
		ASSERT_NE(pElement, nullptr) << row.m_pType;
		const CDmAttribute* pAttribute = pElement->FindAttribute(row.m_pAttribute);
		ASSERT_NE(pAttribute, nullptr) << row.m_pType << " " << row.m_pAttribute;
		EXPECT_EQ(pAttribute->GetType(), row.m_nTypeId) << row.m_pType << " " << row.m_pAttribute;
		EXPECT_EQ(ValueText(pAttribute), row.m_pText) << row.m_pType << " " << row.m_pAttribute;
	}
	// Compared as a float with a tolerance of a few units in the last place, because 0.2 has no
	// exact binary form and so is kept out of the text table.
	EXPECT_FLOAT_EQ(NewElement("DmeCamera", "c")->GetValue<float>("aperture"), 0.2f);
	// Pins the stored integer behind the table's "0.0208": 208 tenths of a millisecond are 20.8
	// ms, or 0.0208 s.
	EXPECT_EQ(NewElement("DmeCamera", "c")->GetValue<DmeTime_t>("shutterSpeed").GetTenthsOfMS(), 208);
}

TEST_F(ElementDefaultsTest, AttributesAreCreatedBaseClassFirst)
{
	// Read from a real DmeDag instead of being spelled out, so adding an attribute to that class
	// does not break the expectations built on it below.
	const std::vector<std::string> dag = AttributeNames(NewElement("DmeDag", "d"));
	// Builds the full expected list: the DmeDag names first, then the given ones. It works on a
	// copy, so dag stays unchanged for the next call.
	auto after = [&](std::vector<std::string> own) {
		std::vector<std::string> all = dag;
		all.insert(all.end(), own.begin(), own.end());
		return all;
	};
	EXPECT_EQ(AttributeNames(NewElement("DmeDirectionalLight", "l")), after({"color", "intensity"}));
	EXPECT_EQ(AttributeNames(NewElement("DmeAmbientLight", "l")), after({"color", "intensity"}));
	// The attenuation and distance names have to come before the three spot names. A list with the
	// same names in another order fails, because vectors compare element by element.
	EXPECT_EQ(AttributeNames(NewElement("DmeSpotLight", "l")),
		after({"color", "intensity", "constantAttenuation", "linearAttenuation", "quadraticAttenuation",
			"maxDistance", "spotInnerAngle", "spotOuterAngle", "spotAngularFalloff"}));
	EXPECT_EQ(AttributeNames(NewElement("DmeModel", "m")), after({"jointList", "baseStates", "upAxis", "axisSystem"}));
	EXPECT_EQ(AttributeNames(NewElement("DmeCamera", "c")),
		after({"fieldOfView", "znear", "zfar", "micDistance", "eyeOffset", "focalDistance", "aperture", "shutterSpeed",
			"toneMapScale", "SSAOBias", "SSAOStrength", "SSAORadius", "depthOfFieldSamples", "motionBlurSamples"}));

	struct Row
	{
		const char* m_pType;
		std::vector<std::string> m_Names;
	};
	// These lists are complete and have no DmeDag names in front, so an extra attribute fails as
	// surely as a missing one. The empty list for DmeSource means it has nothing besides its name.
	const Row rows[] = {
		{"DmeMesh", {"visible", "bindState", "currentState", "baseStates", "deltaStates", "faceSets",
						"deltaStateWeights", "deltaStateWeightsLagged"}},
		{"DmeVertexDeltaData", {"vertexFormat", "jointCount", "flipVCoordinates", "corrected", "renderVerts"}},
		{"DmeSingleIndexedComponent", {"componentType", "complete", "completeCount", "components", "weights"}},
		{"DmeExportTags", {"date", "time", "user", "machine", "app", "appVersion"}},
		{"DmeSoundEvent", {"soundname", "gameSoundName", "soundEventScript", "sourceDag", "randomSeed",
							  "replacedSoundEvents", "replacedZsnds", "replacedParentField", "replacedParentIndex"}},
		{"DmeGameSound", {"soundname", "gameSoundName", "volume", "level", "pitch", "static", "channel", "flags",
							 "origin", "direction"}},
		{"DmeSourceMayaModelFile", {"rootDCCObjects", "exportType", "frameStart", "frameEnd", "frameIncrement"}},
		{"DmeXSIMakefile", {"sources"}},
		{"DmeSource", {}},
		{"DmeEditorStringChoicesInfo", {"widget", "isVisible", "isReadOnly", "arrayEntries", "hideType", "hideValue",
										   "help", "choices", "choicetype"}},
		{"DmeAttributeReference", {"element", "attribute", "index"}},
		{"DmeAttachment", {"visible", "isRigid", "isWorldAligned"}},
		{"DmeTransformList", {"transforms"}},
		{"DmeAnimationList", {"animations"}},
	};
	for (const Row& row : rows)
	{
		EXPECT_EQ(AttributeNames(NewElement(row.m_pType, "e")), row.m_Names) << row.m_pType;
	}
}

TEST_F(ElementDefaultsTest, FlagsMarkOwnershipNotificationAndUnsavedValues)
{
	struct Row
	{
		const char* m_pType;
		const char* m_pAttribute;
		uint32 m_nFlags; // of FATTRIB_MUSTCOPY, FATTRIB_HAS_CALLBACK, FATTRIB_NEVERCOPY, FATTRIB_TOPOLOGICAL, DONTSAVE
	};
	// Only these five bits are compared. Any other flag an attribute carries is masked off and
	// cannot fail a row.
	constexpr uint32 kChecked =
		FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY | FATTRIB_TOPOLOGICAL | FATTRIB_DONTSAVE;
	const Row rows[] = {
		{"DmeMesh", "bindState", 0},
		{"DmeMesh", "baseStates", FATTRIB_MUSTCOPY},
		{"DmeMesh", "deltaStates", FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK},
		{"DmeMesh", "faceSets", FATTRIB_MUSTCOPY},
		{"DmeMesh", "deltaStateWeights", 0},
		{"DmeModel", "axisSystem", FATTRIB_MUSTCOPY},
		{"DmeModel", "jointList", 0},
		{"DmeVertexDeltaData", "renderVerts", FATTRIB_DONTSAVE},
		{"DmeAttributeReference", "element", FATTRIB_NEVERCOPY | FATTRIB_HAS_CALLBACK},
		{"DmeAttributeReference", "attribute", FATTRIB_TOPOLOGICAL | FATTRIB_HAS_CALLBACK},
		{"DmeAttributeReference", "index", FATTRIB_TOPOLOGICAL},
	};
	for (const Row& row : rows)
	{
		const CDmAttribute* pAttribute = NewElement(row.m_pType, "e")->FindAttribute(row.m_pAttribute);
		ASSERT_NE(pAttribute, nullptr) << row.m_pType << " " << row.m_pAttribute;
		// The data model marks every reference attribute topological itself.
		const bool bReference = pAttribute->GetType() == AT_ELEMENT || pAttribute->GetType() == AT_ELEMENT_ARRAY;
		// For references the topological bit is removed from the actual flags but not from the
		// row, so a reference row must not list it: "faceSets" expects FATTRIB_MUSTCOPY alone.
		// Rows for plain values, such as "index", must list it when it is set.
		const uint32 mask = bReference ? kChecked & ~FATTRIB_TOPOLOGICAL : kChecked;
		EXPECT_EQ(pAttribute->GetFlags() & mask, row.m_nFlags) << row.m_pType << " " << row.m_pAttribute;
	}
}

TEST_F(ElementDefaultsTest, ReferencesRefuseElementsOfOtherTypes)
{
	// One reference attribute with a type it must take and a type it must turn away. Both columns
	// are needed: an attribute that refused everything, or took everything, would pass with just
	// one of them.
	struct Row
	{
		const char* m_pOwner;
		const char* m_pAttribute;
		const char* m_pAccepted;
		const char* m_pRefused;
	};
	const Row rows[] = {
		{"DmeSoundEvent", "sourceDag", "DmeJoint", "DmeMaterial"},
		{"DmeMakefile", "sources", "DmeSourceXSIFile", "DmeMakefile"},
		{"DmeEditorAttributeInfo", "arrayEntries", "DmeEditorIntChoicesInfo", "DmeEditorType"},
		{"DmeFaceSet", "material", "DmeMaterial", "DmeMesh"},
		{"DmeMesh", "faceSets", "DmeFaceSet", "DmeMaterial"},
		{"DmeMesh", "deltaStates", "DmeVertexDeltaData", "DmeVertexData"},
		{"DmeModel", "baseStates", "DmeTransformList", "DmeTransform"},
		{"DmeTransformList", "transforms", "DmeTransform", "DmeDag"},
	};
	for (const Row& row : rows)
	{
		CDmAttribute* pAttribute = NewElement(row.m_pOwner, "o")->FindAttribute(row.m_pAttribute);
		ASSERT_NE(pAttribute, nullptr) << row.m_pOwner << " " << row.m_pAttribute;
		const DmElementHandle_t accepted = g_pDataModel->CreateElement(row.m_pAccepted, "a");
		const DmElementHandle_t refused = g_pDataModel->CreateElement(row.m_pRefused, "r");
		// Single references are set directly, while arrays go through an array operation. In both
		// branches the refused element is tried first, while the attribute is still untouched.
		if (pAttribute->GetType() == AT_ELEMENT)
		{
			EXPECT_FALSE(pAttribute->SetValue<DmElementHandle_t>(refused)) << row.m_pOwner << " " << row.m_pAttribute;
			EXPECT_TRUE(pAttribute->SetValue<DmElementHandle_t>(accepted)) << row.m_pOwner << " " << row.m_pAttribute;
		}
		else
		{
			CDmArrayAttributeOp<DmElementHandle_t> array(pAttribute);
			EXPECT_FALSE(array.InsertBefore(0, refused)) << row.m_pOwner << " " << row.m_pAttribute;
			EXPECT_TRUE(array.InsertBefore(0, accepted)) << row.m_pOwner << " " << row.m_pAttribute;
			// A count of 1 shows that the refused insert left no entry behind, not even an empty
			// one.
			EXPECT_EQ(array.Count(), 1);
		}
	}
}

TEST_F(ElementDefaultsTest, ModelOwnsAFreshAxisSystemUnlessReadFromAFile)
{
	CDmeModel* pModel = g_pDataModel->GetElement<CDmeModel>(g_pDataModel->CreateElement("DmeModel", "m"));
	ASSERT_NE(pModel, nullptr);
	const CDmeAxisSystem* pAxes = pModel->GetAxisSystem();
	ASSERT_NE(pAxes, nullptr);
	// The same three values as the DmeAxisSystem rows of the defaults table, so the model leaves
	// its new axis system as created.
	EXPECT_EQ(pAxes->GetUpAxis(), 2);
	EXPECT_EQ(pAxes->GetForwardParity(), 2);
	EXPECT_EQ(pAxes->GetCoordSys(), 0);
	// The model's own "upAxis" is a string, separate from the integer of the same name in the axis
	// system.
	EXPECT_STREQ(pModel->GetUpAxis(), "Y");
	// Destroying the model takes its axis system with it.
	const DmElementHandle_t hAxes = pAxes->GetHandle();
	// The handle was taken beforehand because pAxes must not be dereferenced after this call.
	// Looking the handle up again is how the test sees that the element is gone.
	g_pDataModel->DestroyElement(pModel->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(hAxes), nullptr);

	// This switch sits on the shared data model, so it is on for the one creation only. It is
	// turned off before the next assertion, since a failing ASSERT leaves the test at once and
	// would otherwise leave it on.
	g_pDataModel->SetUnserializing(true);
	CDmeModel* pRead = g_pDataModel->GetElement<CDmeModel>(g_pDataModel->CreateElement("DmeModel", "read"));
	g_pDataModel->SetUnserializing(false);
	ASSERT_NE(pRead, nullptr);
	// No axis system was made this time. Code that handles a model created during reading has to
	// expect null here until one is set.
	EXPECT_EQ(pRead->GetAxisSystem(), nullptr);
}

TEST_F(ElementDefaultsTest, ChoicesAreAppendedPlainElementsInTheInfosFile)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("choices.dmx");
	auto* pBool = g_pDataModel->GetElement<CDmeEditorBoolChoicesInfo>(
		g_pDataModel->CreateElement("DmeEditorBoolChoicesInfo", "b", file));
	ASSERT_NE(pBool, nullptr);
	// Fatal on purpose: the two lookups below use indices 0 and 1 and need both entries to exist.
	ASSERT_EQ(pBool->GetChoiceCount(), 2);
	// The order matters as well as the texts: "false" at 0 and "true" at 1 make the index equal to
	// the bool's integer value.
	EXPECT_STREQ(pBool->GetChoiceString(0), "false");
	EXPECT_STREQ(pBool->GetChoiceString(1), "true");
	// With two choices present, the new one must land at index 2 and leave the first two where
	// they were.
	CDmElement* pMaybe = pBool->CreateChoice("maybe");
	ASSERT_NE(pMaybe, nullptr);
	EXPECT_EQ(pBool->GetChoiceCount(), 3);
	EXPECT_STREQ(pBool->GetChoiceString(2), "maybe");
	// Only the info was given a file explicitly, so the choice must have taken its file from the
	// info.
	EXPECT_EQ(pMaybe->GetFileId(), file);
	EXPECT_STREQ(pMaybe->GetTypeString(), "DmElement");

	auto* pInt = g_pDataModel->GetElement<CDmeEditorIntChoicesInfo>(
		g_pDataModel->CreateElement("DmeEditorIntChoicesInfo", "i", file));
	ASSERT_NE(pInt, nullptr);
	// Unlike the bool info, this one starts without choices.
	EXPECT_EQ(pInt->GetChoiceCount(), 0);
}
} // namespace
