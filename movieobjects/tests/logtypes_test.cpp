// The fourteen value types of the animation logs: their element types, names, ids, defaults, thresholds, bookmarks
// and value sizes, the class chains behind IsA and the inheritance depth, the abstract bases, and the logs that
// attribute types call for.
#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <dmxtestsupport/datamodeltest.h>

#include <string>
#include <vector>

namespace
{
// Creates elements by type name through the data model and compares what they report with tables
// of expected values. The first test walks s_Types and s_Thresholds by a shared index, so both
// must keep the same order. The others cover zero values, class chains, factories, attribute ids
// without a log, and the order and type rules of bound attributes. Logs made in code bring a base
// layer with them, and the curve info appears on request, so some checks depend on running before
// that request.
class LogTypesTest : public DataModelTest
{
protected:
	CUtlSymbolLarge Symbol(const char* name) { return g_pDataModel->GetSymbol(name); }
	// The log with its base layer and curve info, destroyed as one tree.
	void DestroyLog(CDmElement* pLog) { pLog->DestroyElementTree(TD_ALL); }
};

// What one value type is expected to report; the test builds the three element type names from the
// word.
struct TypeRow_t
{
	const char* m_pWord;     // the element type names are "Dme" word "Log" / "LogLayer" / "CurveInfo"
	const char* m_pLogName;  // the name of every log and layer of the type
	int m_nValueType;        // attribute type of one value
	int m_nValueSize;        // bytes of one value
	float m_flThreshold;     // start-up tolerance of the redundant-key tests
	std::vector<const char*> m_Bookmarks;
};

// The value type ids run from 2 to 16 with 6 left out, which gives the fourteen rows. A string
// value takes 8 bytes because the log stores a symbol and not the text. A quaternion has four
// components but three bookmark lists, so bookmark count and value size do not follow from each
// other.
const TypeRow_t s_Types[] = {
	{"Uint8", "uint8 log", 16, 1, 0.0f, {"bookmarks"}},
	{"Int", "int log", 2, 4, 0.0f, {"bookmarks"}},
	{"Float", "float log", 3, 4, 0.0f, {"bookmarks"}},
	{"Vector2", "vector2 log", 9, 8, 0.0f, {"bookmarksX", "bookmarksY"}},
	{"Vector3", "vector3 log", 10, 12, 0.01f, {"bookmarksX", "bookmarksY", "bookmarksZ"}},
	{"Vector4", "vector4 log", 11, 16, 0.0f, {"bookmarksX", "bookmarksY", "bookmarksZ", "bookmarksW"}},
	{"String", "string log", 5, 8, 0.0f, {"bookmarks"}},
	{"Color", "color log", 8, 4, 0.0f, {"bookmarks"}},
	{"Time", "time log", 7, 4, 0.0f, {"bookmarks"}},
	{"QAngle", "qangle log", 12, 12, 0.01f, {"bookmarks"}},
	{"Quaternion", "quaternion log", 13, 16, 0.01f, {"bookmarksX", "bookmarksY", "bookmarksZ"}},
	{"VMatrix", "vmatrix log", 14, 64, 0.0f, {"bookmarks"}},
	{"Uint64", "uint64 log", 15, 8, 0.0f, {"bookmarks"}},
	{"Bool", "bool log", 4, 1, 0.0f, {"bookmarks"}},
};

// The per-type start-up thresholds, in table order.
const float s_Thresholds[] = {
	CDmeTypedLogLayer<uint8>::s_threshold,
	CDmeTypedLogLayer<int>::s_threshold,
	CDmeTypedLogLayer<float>::s_threshold,
	CDmeTypedLogLayer<Vec2D<float>>::s_threshold,
	CDmeTypedLogLayer<Vec3D<float>>::s_threshold,
	CDmeTypedLogLayer<Vec4D<float>>::s_threshold,
	CDmeTypedLogLayer<CUtlSymbolLarge>::s_threshold,
	CDmeTypedLogLayer<Color>::s_threshold,
	CDmeTypedLogLayer<DmeTime_t>::s_threshold,
	CDmeTypedLogLayer<QAngle>::s_threshold,
	CDmeTypedLogLayer<QuaternionStorage>::s_threshold,
	CDmeTypedLogLayer<VMatrix>::s_threshold,
	CDmeTypedLogLayer<uint64>::s_threshold,
	CDmeTypedLogLayer<bool>::s_threshold,
};

TEST_F(LogTypesTest, EachTypeHasItsNamesIdsSizesThresholdsAndBookmarks)
{
	// Every possible name is tried on every log, so a list that should not exist is caught as well
	// as one that is absent.
	static const char* const s_AllBookmarks[] = {"bookmarks", "bookmarksX", "bookmarksY", "bookmarksZ", "bookmarksW"};
	for (int i = 0; i < 14; ++i)
	{
		const TypeRow_t& row = s_Types[i];
		SCOPED_TRACE(row.m_pWord);
		const std::string word = row.m_pWord;
		// A threshold is a static of a template instance and cannot be looked up by type name at
		// run time. It is matched by position, so a row added or moved in one table needs the same
		// change in the other.
		EXPECT_EQ(s_Thresholds[i], row.m_flThreshold);

		// The cast gives null if the factory made something other than a log, and the assertion
		// then stops before the pointer is used.
		auto* pLog = dynamic_cast<CDmeLog*>(NewElement(("Dme" + word + "Log").c_str(), "log"));
		ASSERT_NE(pLog, nullptr);
		EXPECT_EQ(pLog->GetDataType(), row.m_nValueType);
		EXPECT_EQ(pLog->GetBookmarkComponentCount(), static_cast<int>(row.m_Bookmarks.size()));
		for (const char* pName : s_AllBookmarks)
		{
			bool bExpected = false;
			for (const char* pHas : row.m_Bookmarks)
				bExpected = bExpected || std::string(pHas) == pName;
			const CDmAttribute* pAttr = pLog->FindAttribute(pName);
			EXPECT_EQ(pAttr != nullptr, bExpected) << pName;
			if (pAttr)
			{
				EXPECT_EQ(pAttr->GetType(), AT_TIME_ARRAY) << pName;
			}
		}
		const CDmAttribute* pDefault = pLog->FindAttribute("defaultvalue");
		ASSERT_NE(pDefault, nullptr);
		EXPECT_EQ(pDefault->GetType(), row.m_nValueType);
		// The flag is read both as an attribute and through the method, so the two views must
		// agree.
		EXPECT_EQ(pLog->GetValue<bool>("usedefaultvalue"), false);
		EXPECT_FALSE(pLog->IsUsingDefaultValue());

		// A log made in code starts with one empty layer of its own type, named by the log type name.
		ASSERT_EQ(pLog->GetNumLayers(), 1);
		CDmeLogLayer* pLayer = pLog->GetLayer(0);
		ASSERT_NE(pLayer, nullptr);
		EXPECT_STREQ(pLayer->GetTypeString(), ("Dme" + word + "LogLayer").c_str());
		EXPECT_STREQ(pLayer->GetName(), row.m_pLogName);
		EXPECT_EQ(pLayer->GetOwnerLog(), pLog);
		EXPECT_EQ(pLayer->GetDataType(), row.m_nValueType);
		EXPECT_EQ(pLayer->GetValueSize(), row.m_nValueSize);
		EXPECT_EQ(pLayer->GetKeyCount(), 0);
		EXPECT_FALSE(pLayer->IsCompressed());
		const CDmAttribute* pValues = pLayer->FindAttribute("values");
		ASSERT_NE(pValues, nullptr);
		// An array type id is the value type id plus 32: float is 3, so its "values" attribute has
		// type 35.
		EXPECT_EQ(pValues->GetType(), row.m_nValueType + 32);
		EXPECT_EQ(pLayer->FindAttribute("compressed")->GetType(), AT_VOID);
		EXPECT_TRUE(pLayer->FindAttribute("compressed")->IsFlagSet(FATTRIB_USERDEFINED));
		// Must come before the next call, which creates the curve info; a new log has none.
		EXPECT_EQ(pLog->GetCurveInfo(), nullptr);

		CDmeCurveInfo* pInfo = pLog->GetOrCreateCurveInfo();
		ASSERT_NE(pInfo, nullptr);
		EXPECT_STREQ(pInfo->GetTypeString(), ("Dme" + word + "CurveInfo").c_str());
		EXPECT_STREQ(pInfo->GetName(), "curveinfo");
		EXPECT_EQ(pInfo->FindAttribute("leftEdgeValue")->GetType(), row.m_nValueType);
		EXPECT_EQ(pInfo->GetMinValue(), 0.0f);
		EXPECT_EQ(pInfo->GetMaxValue(), 1.0f);

		EXPECT_STREQ(DmeLogNameForAttributeType(row.m_nValueType), row.m_pLogName);
		// The array id is passed here and the scalar id to the name lookup above, so both forms
		// are covered for each type.
		CDmeLog* pMade = CreateLogForAttributeType(row.m_nValueType + 32, DMFILEID_INVALID);
		ASSERT_NE(pMade, nullptr);
		EXPECT_STREQ(pMade->GetTypeString(), ("Dme" + word + "Log").c_str());
		EXPECT_STREQ(pMade->GetName(), row.m_pLogName);
		DestroyLog(pMade);
		DestroyLog(pLog);
	}
}

// The default value of a new log, of its curve info's edges, and what an empty layer of a log without a default
// reads as (the zero value).
template <typename T>
void ExpectDefaults(const char* pLogType, const T& expected)
{
	SCOPED_TRACE(pLogType);
	// Ties the type name to T: a name whose log stores another value type gives null here.
	auto* pLog = dynamic_cast<CDmeTypedLog<T>*>(
		g_pDataModel->GetElement(g_pDataModel->CreateElement(pLogType, "log", DMFILEID_INVALID)));
	ASSERT_NE(pLog, nullptr);
	EXPECT_TRUE(pLog->GetDefaultValue() == expected);
	EXPECT_TRUE(DmeLogZeroValue<T>() == expected);
	// The static cast relies on the log creating a curve info of its own value type.
	auto* pInfo = static_cast<CDmeTypedCurveInfo<T>*>(pLog->GetOrCreateCurveInfo());
	ASSERT_NE(pInfo, nullptr);
	EXPECT_TRUE(pInfo->GetDefaultEdgeZeroValue() == expected);
	EXPECT_TRUE(pInfo->GetEdgeValue(0) == expected);
	EXPECT_TRUE(pInfo->GetEdgeValue(1) == expected);
	EXPECT_FALSE(pInfo->IsUsingEdgeInfo());
	EXPECT_FALSE(pInfo->IsEdgeActive(0) || pInfo->IsEdgeActive(1));
	EXPECT_EQ(pInfo->GetEdgeCurveType(0) + pInfo->GetEdgeCurveType(1), 0);
	EXPECT_EQ(pInfo->GetRightEdgeTime(), DmeTime_t(0));
	// Takes the layer and the curve info along with the log.
	pLog->DestroyElementTree(TD_ALL);
}

TEST_F(LogTypesTest, DefaultsAreTheZeroValuesOfTheTypes)
{
	// The zero value is the neutral value of a type, not always all zero bits: a matrix starts as
	// identity, a quaternion with w = 1 and a color with alpha 255.
	VMatrix identity;
	SetIdentityVMatrix(identity);
	ExpectDefaults<uint8>("DmeUint8Log", 0);
	ExpectDefaults<int>("DmeIntLog", 0);
	ExpectDefaults<float>("DmeFloatLog", 0.0f);
	ExpectDefaults<Vec2D<float>>("DmeVector2Log", Vec2D<float>{0.0f, 0.0f});
	ExpectDefaults<Vec3D<float>>("DmeVector3Log", Vec3D<float>(0.0f, 0.0f, 0.0f));
	ExpectDefaults<Vec4D<float>>("DmeVector4Log", Vec4D<float>{0.0f, 0.0f, 0.0f, 0.0f});
	ExpectDefaults<CUtlSymbolLarge>("DmeStringLog", CUtlSymbolLarge());
	ExpectDefaults<Color>("DmeColorLog", Color(0, 0, 0, 255));
	// A time log starts at 0 ticks, not at the invalid time.
	ExpectDefaults<DmeTime_t>("DmeTimeLog", DmeTime_t(0));
	ExpectDefaults<QAngle>("DmeQAngleLog", QAngle(0.0f, 0.0f, 0.0f));
	ExpectDefaults<QuaternionStorage>("DmeQuaternionLog", QuaternionStorage(0.0f, 0.0f, 0.0f, 1.0f));
	ExpectDefaults<VMatrix>("DmeVMatrixLog", identity);
	ExpectDefaults<uint64>("DmeUint64Log", 0);
	ExpectDefaults<bool>("DmeBoolLog", false);
}

TEST_F(LogTypesTest, IsAAndDepthFollowTheTwoStepChains)
{
	struct Row
	{
		const char* m_pElement;
		const char* m_pType;
		int m_nDepth;
	};
	// Depth counts the steps up from the element's own type: 0 for itself, 1 for the family base,
	// 2 for DmElement. A type that is not on the chain gives -1, even a sibling such as
	// DmeFloatLog for a DmeVector3Log.
	const Row rows[] = {
		{"DmeVector3Log", "DmeVector3Log", 0},
		{"DmeVector3Log", "DmeLog", 1},
		{"DmeVector3Log", "DmElement", 2},
		{"DmeVector3Log", "DmeLogLayer", -1},
		{"DmeVector3Log", "DmeFloatLog", -1},
		{"DmeFloatLogLayer", "DmeFloatLogLayer", 0},
		{"DmeFloatLogLayer", "DmeLogLayer", 1},
		{"DmeFloatLogLayer", "DmElement", 2},
		{"DmeFloatLogLayer", "DmeIntLogLayer", -1},
		{"DmeFloatLogLayer", "DmeLog", -1},
		{"DmeBoolCurveInfo", "DmeBoolCurveInfo", 0},
		{"DmeBoolCurveInfo", "DmeCurveInfo", 1},
		{"DmeBoolCurveInfo", "DmElement", 2},
		{"DmeBoolCurveInfo", "DmeBoolLog", -1},
	};
	for (const Row& row : rows)
	{
		CDmElement* pElement = NewElement(row.m_pElement, "e");
		ASSERT_NE(pElement, nullptr) << row.m_pElement;
		EXPECT_EQ(pElement->GetInheritanceDepth(Symbol(row.m_pType)), row.m_nDepth)
			<< row.m_pElement << " / " << row.m_pType;
		// IsA must agree with the depth: true from 0 up, false for -1.
		EXPECT_EQ(pElement->IsA(Symbol(row.m_pType)), row.m_nDepth >= 0) << row.m_pElement << " / " << row.m_pType;
		// A default-constructed symbol matches any of these elements and sits at the depth of
		// DmElement, 2.
		EXPECT_TRUE(pElement->IsA(CUtlSymbolLarge()));
		EXPECT_EQ(pElement->GetInheritanceDepth(CUtlSymbolLarge()), 2);
		pElement->DestroyElementTree(TD_ALL);
	}
}

TEST_F(LogTypesTest, AbstractBasesCreateNothingAndNameTheirBases)
{
	struct Row
	{
		const char* m_pType;
		bool m_bAbstract;
		const char* m_pBase;
	};
	const Row rows[] = {
		{"DmeLog", true, "DmElement"},
		{"DmeLogLayer", true, "DmElement"},
		{"DmeCurveInfo", true, "DmElement"},
		{"DmeFloatLogLayer", false, "DmeLogLayer"},
		{"DmeQuaternionLog", false, "DmeLog"},
		{"DmeColorCurveInfo", false, "DmeCurveInfo"},
	};
	for (const Row& row : rows)
	{
		// Abstract types are registered too, so the lookup must succeed for them; what they refuse
		// is creation.
		const CDmElementFactoryHelper* pHelper = g_pDataModel->GetElementFactory(row.m_pType);
		ASSERT_NE(pHelper, nullptr) << row.m_pType;
		EXPECT_EQ(pHelper->GetFactory()->IsAbstract(), row.m_bAbstract) << row.m_pType;
		EXPECT_EQ(pHelper->GetFactory()->GetBaseTypeSymbol(), Symbol(row.m_pBase)) << row.m_pType;
		EXPECT_EQ(pHelper->GetFactory()->GetTypeSymbol(), Symbol(row.m_pType)) << row.m_pType;
		if (row.m_bAbstract)
		{
			// Creation reports failure through the invalid handle, so callers must test the handle
			// before resolving it.
			EXPECT_EQ(g_pDataModel->CreateElement(row.m_pType, "x"), DMELEMENT_HANDLE_INVALID) << row.m_pType;
		}
	}
}

TEST_F(LogTypesTest, AttributeTypesWithoutLogsMakeNone)
{
	// 0 and 17 lie just outside the ids that have logs, and 1 and 6 are the ids inside that range
	// without one. 33, 38 and 49 are the array forms of 1, 6 and 17, so taking off 32 must not
	// turn them into a valid type.
	for (int type : {0, 1, 6, 33, 38, 17, 49, -1})
	{
		EXPECT_EQ(CreateLogForAttributeType(type, DMFILEID_INVALID), nullptr) << type;
		EXPECT_EQ(DmeLogNameForAttributeType(type), nullptr) << type;
	}
	// Scalar and array ids of one value type make the same kind of log.
	CDmeLog* pScalar = CreateLogForAttributeType(AT_FLOAT, DMFILEID_INVALID);
	CDmeLog* pArray = CreateLogForAttributeType(AT_FLOAT_ARRAY, DMFILEID_INVALID);
	ASSERT_TRUE(pScalar && pArray);
	EXPECT_STREQ(pScalar->GetTypeString(), "DmeFloatLog");
	EXPECT_STREQ(pArray->GetTypeString(), "DmeFloatLog");
	EXPECT_STREQ(pArray->GetName(), "float log");
}

TEST_F(LogTypesTest, AttributesAreBoundInOrderWithTheirFlagsAndRequiredTypes)
{
	auto* pLog = dynamic_cast<CDmeLog*>(NewElement("DmeQuaternionLog", "log"));
	ASSERT_NE(pLog, nullptr);
	std::vector<std::string> names;
	for (const CDmAttribute* p = pLog->FirstAttribute(); p; p = p->NextAttribute())
	{
		// Walking the list yields the last bound attribute first, so inserting at the front
		// restores the binding order. The name attribute is left out because it does not belong to
		// the log family.
		if (!pLog->IsNameAttribute(p))
			names.insert(names.begin(), p->GetName());
	}
	const std::vector<std::string> expected = {
		"layers", "curveinfo", "usedefaultvalue", "defaultvalue", "bookmarksX", "bookmarksY", "bookmarksZ"};
	// Vectors are compared element by element, so a changed order fails just as a lost attribute
	// does.
	EXPECT_EQ(names, expected);
	for (const char* pName : {"layers", "curveinfo"})
	{
		const CDmAttribute* pAttr = pLog->FindAttribute(pName);
		EXPECT_TRUE(pAttr->IsFlagSet(FATTRIB_HAS_CALLBACK | FATTRIB_MUSTCOPY | FATTRIB_EXTERNAL)) << pName;
	}
	// External storage: the family's attributes cannot be removed.
	pLog->RemoveAttribute("layers");
	EXPECT_NE(pLog->FindAttribute("layers"), nullptr);

	// "curveinfo" takes a curve info of any type, but no layer; "layers" takes layers of any type only.
	CDmElement* pFloatInfo = NewElement("DmeFloatCurveInfo", "ci");
	CDmElement* pIntLayer = NewElement("DmeIntLogLayer", "layer");
	CDmAttribute* pCurveInfo = pLog->FindAttribute("curveinfo");
	EXPECT_TRUE(pCurveInfo->SetValue(pFloatInfo->GetHandle()));
	EXPECT_EQ(pLog->GetCurveInfo(), pFloatInfo);
	// A refused value returns false and leaves the earlier one in place, which the next line
	// checks.
	EXPECT_FALSE(pCurveInfo->SetValue(pIntLayer->GetHandle()));
	EXPECT_EQ(pLog->GetCurveInfo(), pFloatInfo);
	// The result is the index of the added layer: the base layer holds 0, so this one gets 1. An
	// integer layer is accepted by a quaternion log, so code that reads layers cannot take their
	// value type from the log.
	EXPECT_EQ(pLog->AddLayer(static_cast<CDmeLogLayer*>(pIntLayer)), 1);
	// Index 2 is the end of the list and a valid place to insert, so the refusal comes from the
	// element's type and not from the position.
	EXPECT_FALSE(CDmArrayAttributeOp<DmElementHandle_t>(pLog->FindAttribute("layers")).InsertBefore(2, pFloatInfo->GetHandle()));
	EXPECT_EQ(pLog->GetNumLayers(), 2);

	CDmElement* pLayer = NewElement("DmeVector3LogLayer", "layer");
	std::vector<std::string> layerNames;
	for (const CDmAttribute* p = pLayer->FirstAttribute(); p; p = p->NextAttribute())
	{
		if (!pLayer->IsNameAttribute(p))
			layerNames.insert(layerNames.begin(), p->GetName());
	}
	EXPECT_EQ(layerNames, (std::vector<std::string>{"times", "curvetypes", "values", "compressed"}));

	CDmElement* pInfo = NewElement("DmeVector3CurveInfo", "ci");
	std::vector<std::string> infoNames;
	for (const CDmAttribute* p = pInfo->FirstAttribute(); p; p = p->NextAttribute())
	{
		if (!pInfo->IsNameAttribute(p))
			infoNames.insert(infoNames.begin(), p->GetName());
	}
	// The three settings shared by both edges of the curve come first, then the left edge's trio
	// and the right edge's trio, with the right edge's time ahead of both.
	EXPECT_EQ(infoNames, (std::vector<std::string>{"defaultCurveType", "minvalue", "maxvalue", "useEdgeInfo",
							 "defaultEdgeZeroValue", "rightEdgeTime", "leftEdgeActive", "leftEdgeValue",
							 "leftEdgeCurveType", "rightEdgeActive", "rightEdgeValue", "rightEdgeCurveType"}));
}
} // namespace
