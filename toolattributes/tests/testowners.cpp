/*
 * Supplies the fixtures the attribute tests share: two structs whose members are reached by
 * attributes through small lambdas, and one event log that the notify root and the hook functions
 * append to. A test writes through an attribute on the handle from Instance(), the handle carries
 * the owner's notify root, and the resulting calls land in g_TestEvents in the order they happen.
 * TakeEvents() turns the log into one string and empties it. The log and the attribute objects
 * outlive each test while owners do not, so a test that checks events has to start from an empty
 * log.
 */
#include "testowners.h"

// Not synchronized, so writes and the hooks they trigger must stay on one thread.
std::vector<std::string> g_TestEvents;

// A null attribute is an accepted argument and is logged as "changing:null".
void CTestNotifyRoot::OnToolAttrValueChanging(const HToolAttrTableInstance&, IBaseToolAttr* attribute)
{
	g_TestEvents.push_back(std::string("changing:") + (attribute ? attribute->GetName() : "null"));
}

void CTestNotifyRoot::OnToolAttrValueChanged(const HToolAttrTableInstance&, IBaseToolAttr* attribute)
{
	g_TestEvents.push_back(std::string("changed:") + (attribute ? attribute->GetName() : "null"));
}

// Fits an attribute's m_pfnOnPreValueChange slot. Unlike the notify root it dereferences the
// attribute without a check, so it must not be null. Flags are printed in decimal: a write to
// "Traced" with flags 4 logs "pre:Traced:4".
void RecordPreChange(CTestOwner*, const IBaseToolAttr* attribute, uint32 flags)
{
	g_TestEvents.push_back(std::string("pre:") + attribute->GetName() + ":" + std::to_string(flags));
}

void RecordPostChange(CTestOwner*, const IBaseToolAttr* attribute, uint32 flags)
{
	g_TestEvents.push_back(std::string("post:") + attribute->GetName() + ":" + std::to_string(flags));
}

std::string TakeEvents()
{
	std::string joined;
	// The separator depends on whether the joined text is still empty, so "changing:Int" and
	// "changed:Int" give "changing:Int changed:Int" with no leading or trailing blank, and an
	// empty log gives an empty string.
	for (const std::string& event : g_TestEvents)
		joined += (joined.empty() ? "" : " ") + event;
	// Clearing lets one test check several steps in turn, each call returning what was logged
	// since the last one.
	g_TestEvents.clear();
	return joined;
}

// Appends to out without clearing it. The pointers refer to function-local statics, so they stay
// valid after the call, repeated calls hand out the same objects, and the caller must not delete
// them.
void CTestRecord::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	static CConcreteToolAttrGetSet<CUtlString, CTestRecord> s_Str("Str", [](CTestRecord* r) { return r->m_Str.Get(); },
		[](CTestRecord* r, const char* v) { r->m_Str = v; });
	static CConcreteToolAttrGetSet<int32, CTestRecord> s_Int("Int", [](CTestRecord* r) { return r->m_Int; },
		[](CTestRecord* r, int32 v) { r->m_Int = v; });
	static CConcreteToolAttrGetSet<float32, CTestRecord> s_Float("Float", [](CTestRecord* r) { return r->m_Float; },
		[](CTestRecord* r, float32 v) { r->m_Float = v; });
	static CConcreteToolAttrGetSet<Range_t, CTestRecord> s_Range("Range", [](CTestRecord* r) { return r->m_Range; },
		[](CTestRecord* r, const Range_t& v) { r->m_Range = v; });
	static CConcreteToolAttrGetSet<TestHullEnum_t, CTestRecord> s_Enum("TestEnum",
		[](CTestRecord* r) { return r->m_TestEnum; }, [](CTestRecord* r, TestHullEnum_t v) { r->m_TestEnum = v; });
	// The explicit reference return types matter: a lambda without one would return a copy of the
	// array, and edits would miss the record.
	static CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestRecord> s_IntArray("IntArray",
		[](CTestRecord* r) -> const CUtlVector<int32>& { return r->m_IntArray; },
		[](CTestRecord* r) -> CUtlVector<int32>& { return r->m_IntArray; });
	// A static initialized by a lambda runs the capture once, on the first call, when the six
	// attributes above already exist.
	static const bool s_Captured = [] {
		// Defaults are those of a default-made record.
		CTestRecord record;
		HToolAttrTableInstance instance;
		instance.m_pszTypeName = ToolAttrTypeName();
		instance.m_nTypeToken = ToolAttrTypeToken(ToolAttrTypeName());
		// The record is local to this lambda, so the handle must not be used after it returns.
		instance.m_pObject = &record;
		instance.m_pTable = CDefaultToolAttrTableForStruct<CTestRecord>::Get();
		// A new attribute has to be listed both here and in the appends below; left out here, it
		// would never capture its default.
		IBaseToolAttr* all[] = {&s_Str, &s_Int, &s_Float, &s_Range, &s_Enum, &s_IntArray};
		for (IBaseToolAttr* attribute : all)
			attribute->CaptureDefaultValue(instance);
		return true;
	}();
	(void)s_Captured;
	out->AddToTail(&s_Str);
	out->AddToTail(&s_Int);
	out->AddToTail(&s_Float);
	out->AddToTail(&s_Range);
	out->AddToTail(&s_Enum);
	out->AddToTail(&s_IntArray);
}

// Builds a new handle on each call. It points at this owner and at its m_Root, so the owner must
// neither move nor be destroyed while a handle or an open change refers to it.
HToolAttrTableInstance CTestOwner::Instance()
{
	HToolAttrTableInstance instance;
	instance.m_pNotifyRoot = &m_Root;
	instance.m_pszTypeName = ToolAttrTypeName();
	// The token is what lets the owner's attributes accept the handle: with another class's token,
	// SetValue returns false and logs nothing.
	instance.m_nTypeToken = ToolAttrTypeToken(ToolAttrTypeName());
	instance.m_pObject = this;
	// The owner's attributes are reached directly in these tests; any table makes the handle valid.
	instance.m_pTable = CDefaultToolAttrTableForStruct<CTestRecord>::Get();
	return instance;
}

// Attributes up to ByteEnum read a value and write through a setter; from Curve on they hand out a
// const and a mutable reference to the member itself. No hooks are installed, so a write logs just
// "changing:" and "changed:". The names appear in expected event strings and in lookups by name,
// so renaming one breaks those tests.
TestOwnerAttributes_t::TestOwnerAttributes_t()
	: m_Int("Int", [](CTestOwner* o) { return o->m_Int; }, [](CTestOwner* o, int32 v) { o->m_Int = v; }),
	  m_Byte("Byte", [](CTestOwner* o) { return o->m_Byte; }, [](CTestOwner* o, uint8 v) { o->m_Byte = v; }),
	  m_U64("U64", [](CTestOwner* o) { return o->m_U64; }, [](CTestOwner* o, uint64 v) { o->m_U64 = v; }),
	  m_Float("Float", [](CTestOwner* o) { return o->m_Float; }, [](CTestOwner* o, float32 v) { o->m_Float = v; }),
	  m_Bool("Bool", [](CTestOwner* o) { return o->m_Bool; }, [](CTestOwner* o, bool v) { o->m_Bool = v; }),
	  m_Vec2("Vec2", [](CTestOwner* o) { return o->m_Vec2; },
		  [](CTestOwner* o, const Vec2D<float>& v) { o->m_Vec2 = v; }),
	  m_Vec3("Vec3", [](CTestOwner* o) { return o->m_Vec3; },
		  [](CTestOwner* o, const Vec3D<float>& v) { o->m_Vec3 = v; }),
	  m_Vec4("Vec4", [](CTestOwner* o) { return o->m_Vec4; },
		  [](CTestOwner* o, const Vec4D<float>& v) { o->m_Vec4 = v; }),
	  m_Angles("Angles", [](CTestOwner* o) { return o->m_Angles; },
		  [](CTestOwner* o, const QAngle& v) { o->m_Angles = v; }),
	  m_Color("Color", [](CTestOwner* o) { return o->m_Color; }, [](CTestOwner* o, const Color& v) { o->m_Color = v; }),
	  m_Str("Str", [](CTestOwner* o) { return o->m_Str.Get(); }, [](CTestOwner* o, const char* v) { o->m_Str = v; }),
	  m_Range("Range", [](CTestOwner* o) { return o->m_Range; },
		  [](CTestOwner* o, const Range_t& v) { o->m_Range = v; }),
	  m_Hull("Hull", [](CTestOwner* o) { return o->m_Hull; }, [](CTestOwner* o, TestHullEnum_t v) { o->m_Hull = v; }),
	  m_ByteEnum("ByteEnum", [](CTestOwner* o) { return o->m_ByteEnum; },
		  [](CTestOwner* o, TestByteEnum_t v) { o->m_ByteEnum = v; }),
	  m_Curve("Curve", [](CTestOwner* o) -> const CPiecewiseCurve& { return o->m_Curve; },
		  [](CTestOwner* o) -> CPiecewiseCurve& { return o->m_Curve; }),
	  m_IntArray("IntArray", [](CTestOwner* o) -> const CUtlVector<int32>& { return o->m_IntArray; },
		  [](CTestOwner* o) -> CUtlVector<int32>& { return o->m_IntArray; }),
	  m_EnumArray("EnumArray", [](CTestOwner* o) -> const CUtlVector<TestHullEnum_t>& { return o->m_EnumArray; },
		  [](CTestOwner* o) -> CUtlVector<TestHullEnum_t>& { return o->m_EnumArray; }),
	  m_StringArray("StringArray", [](CTestOwner* o) -> const CUtlVector<CUtlString>& { return o->m_StringArray; },
		  [](CTestOwner* o) -> CUtlVector<CUtlString>& { return o->m_StringArray; }),
	  m_StringArrayArray("StringArrayArray",
		  [](CTestOwner* o) -> const CUtlVector<CUtlVector<CUtlString>>& { return o->m_StringArrayArray; },
		  [](CTestOwner* o) -> CUtlVector<CUtlVector<CUtlString>>& { return o->m_StringArrayArray; }),
	  m_Record("Record", [](CTestOwner* o) -> const CTestRecord& { return o->m_Record; },
		  [](CTestOwner* o) -> CTestRecord& { return o->m_Record; }),
	  m_RecordArray("RecordArray", [](CTestOwner* o) -> const CUtlVector<CTestRecord>& { return o->m_RecordArray; },
		  [](CTestOwner* o) -> CUtlVector<CTestRecord>& { return o->m_RecordArray; }),
	  m_FixedEnums("FixedEnums", [](CTestOwner* o) -> const TestHullEnum_t(&)[4] { return o->m_FixedEnums; },
		  [](CTestOwner* o) -> TestHullEnum_t(&)[4] { return o->m_FixedEnums; })
{
}

TestOwnerAttributes_t& TestOwnerAttributes()
{
	// Built on first use, so it does not depend on the order in which static objects are
	// initialized. The reference is mutable and shared: a hook set on one of these attributes
	// would stay set for later tests.
	static TestOwnerAttributes_t s_Attributes;
	return s_Attributes;
}
