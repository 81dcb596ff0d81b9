// Small owners with one attribute of every kind, and a notify root that records what it hears.
#pragma once

#include <toolattributes/concretetoolattrs.h>

#include <string>
#include <vector>

// The values are the keys in the first column of the rows below, so both must change together.
enum TestHullEnum_t : int32
{
	TEST_HULL_SINGLE = 0,
	TEST_HULL_PER_MESH = 1,
	TEST_HULL_PER_ELEMENT = 2,
};

// Gives the enumeration its text form: "hullperelement" is read as 2 and written back as
// "HullPerElement". A value without a row, such as 5, reads as empty text.
template <>
struct ToolAttrEnumDesc<TestHullEnum_t>
{
	static const ToolAttrEnumRow_t* Rows(int* count)
	{
		// Static because the caller receives a pointer to the rows. The count set below is a
		// literal, so a fourth row also means raising 3 to 4.
		static const ToolAttrEnumRow_t s_Rows[] = {
			{0, "SingleHull", "Single Hull", ""},
			{1, "HullPerMesh", "Hull Per Mesh", ""},
			{2, "HullPerElement", "Hull Per Element", ""},
		};
		*count = 3;
		return s_Rows;
	}
};

// A one-byte enumeration edited as a number.
enum TestByteEnum_t : uint8
{
	// This type has no row table. Unlike the plain uint8 member, which clamps 300 to 255, the text
	// "258" wraps to 2 (258 - 256), a value with no enumerator.
	TEST_BYTE_A = 0,
	TEST_BYTE_B = 1,
};

// Everything heard, in order: "changing:<attr>", "pre:<attr>:<flags>", "set:<value>", "changed:<attr>", ...
extern std::vector<std::string> g_TestEvents;

class CTestNotifyRoot final : public IToolAttrNotifyRoot
{
public:
	// The instance is ignored, so the log tells which attribute changed but not on which owner.
	void OnToolAttrValueChanging(const HToolAttrTableInstance&, IBaseToolAttr* attribute) override;
	void OnToolAttrValueChanged(const HToolAttrTableInstance&, IBaseToolAttr* attribute) override;
};

// A record with a table of its own.
struct CTestRecord
{
	// Handles are matched by a token made from this string, not by the C++ type name.
	static const char* ToolAttrTypeName() { return "CAttrTestRecord"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out);

	CUtlString m_Str;
	int32 m_Int = 7;
	float32 m_Float = 32.0f;
	// The lower end is the largest finite float and the upper end the lowest, an inverted range
	// that contains no value until it is set.
	Range_t m_Range{3.4028235e38f, -3.4028235e38f};
	TestHullEnum_t m_TestEnum = TEST_HULL_SINGLE;
	CUtlVector<int32> m_IntArray;
};

// The owner: one member of every kind.
struct CTestOwner
{
	static const char* ToolAttrTypeName() { return "CAttrTestOwner"; }

	int32 m_Int = 0;
	uint8 m_Byte = 0;
	uint64 m_U64 = 0;
	float32 m_Float = 0.0f;
	bool m_Bool = false;
	Vec2D<float> m_Vec2;
	Vec3D<float> m_Vec3;
	Vec4D<float> m_Vec4;
	QAngle m_Angles;
	Color m_Color = Color(0, 0, 0, 255);
	CUtlString m_Str;
	Range_t m_Range{3.4028235e38f, -3.4028235e38f};
	TestHullEnum_t m_Hull = TEST_HULL_SINGLE;
	TestByteEnum_t m_ByteEnum = TEST_BYTE_A;
	CPiecewiseCurve m_Curve;
	CUtlVector<int32> m_IntArray;
	CUtlVector<TestHullEnum_t> m_EnumArray;
	CUtlVector<CUtlString> m_StringArray;
	CUtlVector<CUtlVector<CUtlString>> m_StringArrayArray;
	CTestRecord m_Record;
	CUtlVector<CTestRecord> m_RecordArray;
	// The empty braces zero all four elements, which makes each TEST_HULL_SINGLE.
	TestHullEnum_t m_FixedEnums[4] = {};

	// Handles point at this member, so a copy of the owner notifies through its own root at
	// another address.
	CTestNotifyRoot m_Root;

	HToolAttrTableInstance Instance();
};

// Get/set and get-for-modify attributes of the owner, one per member, made once.
struct TestOwnerAttributes_t
{
	// Members are initialized in this declaration order whatever the constructor's list says, so
	// keep the two in step.
	CConcreteToolAttrGetSet<int32, CTestOwner> m_Int;
	CConcreteToolAttrGetSet<uint8, CTestOwner> m_Byte;
	CConcreteToolAttrGetSet<uint64, CTestOwner> m_U64;
	CConcreteToolAttrGetSet<float32, CTestOwner> m_Float;
	CConcreteToolAttrGetSet<bool, CTestOwner> m_Bool;
	CConcreteToolAttrGetSet<Vec2D<float>, CTestOwner> m_Vec2;
	CConcreteToolAttrGetSet<Vec3D<float>, CTestOwner> m_Vec3;
	CConcreteToolAttrGetSet<Vec4D<float>, CTestOwner> m_Vec4;
	CConcreteToolAttrGetSet<QAngle, CTestOwner> m_Angles;
	CConcreteToolAttrGetSet<Color, CTestOwner> m_Color;
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> m_Str;
	CConcreteToolAttrGetSet<Range_t, CTestOwner> m_Range;
	CConcreteToolAttrGetSet<TestHullEnum_t, CTestOwner> m_Hull;
	CConcreteToolAttrGetSet<TestByteEnum_t, CTestOwner> m_ByteEnum;
	CConcreteToolAttrGetForModify<CPiecewiseCurve, CTestOwner> m_Curve;
	CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestOwner> m_IntArray;
	CConcreteToolAttrGetForModify<CUtlVector<TestHullEnum_t>, CTestOwner> m_EnumArray;
	CConcreteToolAttrGetForModify<CUtlVector<CUtlString>, CTestOwner> m_StringArray;
	CConcreteToolAttrGetForModify<CUtlVector<CUtlVector<CUtlString>>, CTestOwner> m_StringArrayArray;
	CConcreteToolAttrGetForModify<CTestRecord, CTestOwner> m_Record;
	CConcreteToolAttrGetForModify<CUtlVector<CTestRecord>, CTestOwner> m_RecordArray;
	// The argument is a real array type, so the accesses return a reference to exactly four
	// elements and must match the owner's array size.
	CConcreteToolAttrGetForModify<TestHullEnum_t[4], CTestOwner> m_FixedEnums;

	TestOwnerAttributes_t();
};

TestOwnerAttributes_t& TestOwnerAttributes();

// Attribute hooks that record "pre:<name>:<flags>" and "post:<name>:<flags>".
void RecordPreChange(CTestOwner*, const IBaseToolAttr* attribute, uint32 flags);
void RecordPostChange(CTestOwner*, const IBaseToolAttr* attribute, uint32 flags);

// The events joined by blanks, then cleared.
std::string TakeEvents();
