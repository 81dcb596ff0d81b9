// Binding records of the array library (10 functions) and of the test-script library (5 functions).
#include <pulse_runtime_lib/pulsearraylib.h>

#include "pulsecellbindinghelpers.h"
#include "pulselibraryinvoke.h"

#include <pulse_runtime_lib/pulsearray.h>

namespace
{
using namespace pulselib;

// `a` as the invoke function holds it: taken over when its movable bit is set, shared otherwise. The type is the
// caller's actual array type (the declared array of unknown elements only when the slot reports none).
struct ArrayArg_t
{
	ArrayArg_t(CPulseArgumentList* in, int32 slot, uint32 movableMask)
	{
		if (in && slot < in->GetSlotCount())
			in->GetSlotType(slot, m_Type);
		// Covers a null list and an index past the end as well as a slot of another type. m_Type
		// has to be an array type in every case, since it is also what the result slot is declared
		// with.
		if (!m_Type.IsType(PVAL_ARRAY))
		{
			m_Type = CPulseValueFullType(PVAL_ARRAY);
			m_Type.SetElementType(CPulseValueFullType(PVAL_UNKNOWN));
		}
		// The slot of an array value stores the block pointer itself, hence the double pointer.
		// With no list, no such slot or no storage the holder stays null, and MakeUnique later
		// turns that into a new empty block.
		auto* storage = static_cast<CPulseArrayBlock**>(in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr);
		if (!storage)
			return;
		// Bit n of the mask stands for slot n, so mask 1 frees slot 0 to be taken. Moving empties
		// the caller's slot and adds no reference, which lets MakeUnique keep a block nobody else
		// holds; sharing raises the count to at least 2, and the first change copies the elements.
		if (movableMask & (1u << slot))
			CPulseArrayBlock::MoveHolder(&m_pHolder, storage);
		else
			CPulseArrayBlock::AddRef(&m_pHolder, storage, m_Type);
	}
	// Drops only this struct's reference: the result slot took its own in WriteResult, so the
	// block lives on there.
	~ArrayArg_t() { CPulseArrayBlock::ReleaseHolder(&m_pHolder, m_Type); }
	// A copy would release the same reference a second time.
	ArrayArg_t(const ArrayArg_t&) = delete;
	ArrayArg_t& operator=(const ArrayArg_t&) = delete;

	// "retval" shares the result.
	void WriteResult(CPulseArgumentList* out)
	{
		if (void* slot = out ? out->GetResultSlot("retval", 0, m_Type) : nullptr)
			CPulseArrayBlock::AssignHolder(static_cast<CPulseArrayBlock**>(slot), m_Type, &m_pHolder);
	}

	CPulseArrayBlock* m_pHolder = nullptr;
	CPulseValueFullType m_Type;
};

int32 IntArg(const CPulseArgumentList* in, int32 slot, int32 missing)
{
	// The value is read as int32 without looking at the slot's type, so only slots declared as
	// PVAL_INT may be asked for.
	const void* value = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	return value ? *static_cast<const int32*>(value) : missing;
}

// Expands to the head of one invoke function; the body follows the macro. All of them need this
// exact parameter list because their addresses go into the function table, and only in,
// movableMask and out have names to use.
#define PULSE_ARRAY_INVOKE(name)                                                                                      \
	int32 Invoke##name(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in,  \
		uint32 movableMask, CPulseArgumentList* out)

PULSE_ARRAY_INVOKE(ArrayCount)
{
	ArrayArg_t a(in, 0, movableMask);
	WriteSlot(out, "retval", 0, PVAL_INT, CPulseArraylib::ArrayCount(&a.m_pHolder));
	return 0;
}

PULSE_ARRAY_INVOKE(ArraySetCount)
{
	ArrayArg_t a(in, 0, movableMask);
	// A missing count is read as 0 and empties the array.
	CPulseArraylib::ArraySetCount(&a.m_pHolder, a.m_Type, IntArg(in, 1, 0));
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayFirstNElements)
{
	ArrayArg_t a(in, 0, movableMask);
	// The fallback 1 equals the default declared in MaxElementsParam and has to stay equal to it:
	// an array of 5 with no maximum comes back with 1 element.
	CPulseArraylib::ArrayFirstNElements(&a.m_pHolder, a.m_Type, IntArg(in, 1, 1));
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayAppend)
{
	ArrayArg_t a(in, 0, movableMask);
	CPulseArraylib::ArrayAppend(&a.m_pHolder, a.m_Type, pulsecells::VariantArg(in, "element", 1));
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayInsert)
{
	ArrayArg_t a(in, 0, movableMask);
	CPulseArraylib::ArrayInsert(&a.m_pHolder, a.m_Type, IntArg(in, 1, 0), pulsecells::VariantArg(in, "element", 2));
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayRemoveIndex)
{
	ArrayArg_t a(in, 0, movableMask);
	CPulseArraylib::ArrayRemoveIndex(&a.m_pHolder, a.m_Type, IntArg(in, 1, 0));
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayRemoveElementMatching)
{
	ArrayArg_t a(in, 0, movableMask);
	CPulseArraylib::ArrayRemoveElementMatching(&a.m_pHolder, a.m_Type, pulsecells::VariantArg(in, "element", 1));
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayRemoveInvalidElements)
{
	ArrayArg_t a(in, 0, movableMask);
	CPulseArraylib::ArrayRemoveInvalidElements(&a.m_pHolder, a.m_Type);
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayConcatenate)
{
	ArrayArg_t a(in, 0, movableMask);
	ArrayArg_t b(in, 1, 0); // b is only read
	CPulseArraylib::ArrayConcatenate(&a.m_pHolder, a.m_Type, &b.m_pHolder, b.m_Type);
	a.WriteResult(out);
	return 0;
}

PULSE_ARRAY_INVOKE(ArrayShuffle)
{
	ArrayArg_t a(in, 0, movableMask);
	CPulseArraylib::ArrayShuffle(&a.m_pHolder, a.m_Type);
	a.WriteResult(out);
	return 0;
}

void DescribeArrayParam(KeyValues3* table)
{
	table->SetMemberBool("polymorphic_arg", true);
}

PulseBindingParam_t ArrayParam(const char* name, const PulseBindingMetadata_t* metadata = nullptr)
{
	PulseBindingParam_t p = Param(name, PVAL_ARRAY);
	// An array of unknown elements accepts any array, so one declaration serves every element
	// type.
	p.m_Type.SetElementType(CPulseValueFullType(PVAL_UNKNOWN));
	p.m_pfnDescribe = &DescribeArrayParam;
	if (metadata)
	{
		p.m_nMetadataCount = 1;
		// Only the pointer is stored, so the metadata has to be static data; the count of 1 fits
		// the one-row tables below.
		p.m_pMetadata = metadata;
	}
	return p;
}

// These rows tie a parameter or result to the type given for a: with an array of ints, fulltype
// stands for the array type and typeparam for int.
const PulseBindingMetadata_t kDependsOnA[] = {{"MPulsePolymorphicDependentArg", "a:fulltype"}};
const PulseBindingMetadata_t kElementOfA[] = {{"MPulsePolymorphicDependentArg", "a:typeparam"}};
const PulseBindingMetadata_t kReturnsA[] = {{"MPulsePolymorphicDependentReturn", "a:fulltype"}};

PulseBindingParam_t ElementParam()
{
	// Declared as a variant because the element's type is known only once the type of a is; the
	// metadata row ties the two together.
	PulseBindingParam_t p = Param("element", PVAL_VARIANT);
	p.m_nMetadataCount = 1;
	p.m_pMetadata = kElementOfA;
	return p;
}

void WriteMaxElementsDefault(CKV3TransferSaveContext* context)
{
	const int32 one = 1;
	CPulseVariant value;
	value.SetValue(CPulseValueFullType(PVAL_INT), &one);
	value.SaveToKV3(context);
}

PulseBindingParam_t MaxElementsParam()
{
	PulseBindingParam_t p = Param("nMaxElements", PVAL_INT);
	const int32 one = 1;
	// The same default is held as a value here and written as KV3 by WriteMaxElementsDefault, so a
	// change has to be made in both, and in InvokeArrayFirstNElements.
	p.m_DefaultValue.SetValue(CPulseValueFullType(PVAL_INT), &one);
	p.m_pfnWriteDefault = &WriteMaxElementsDefault;
	return p;
}

// Builds its table on the first call and returns the same address afterwards, as do the similar
// functions below. The function tables store these functions rather than the arrays, so a
// parameter table is not constructed before it is asked for.
const PulseBindingParam_t* ParamsA()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a")};
	return s_Params;
}
const PulseBindingParam_t* ParamsSetCount()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a"), Param("nCount", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* ParamsFirstN()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a"), MaxElementsParam()};
	return s_Params;
}
const PulseBindingParam_t* ParamsElement()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a"), ElementParam()};
	return s_Params;
}
const PulseBindingParam_t* ParamsInsert()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a"), Param("nIndex", PVAL_INT), ElementParam()};
	return s_Params;
}
const PulseBindingParam_t* ParamsIndex()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a"), Param("nIndex", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* ParamsConcatenate()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("a"), ArrayParam("b", kDependsOnA)};
	return s_Params;
}
const PulseBindingParam_t* ArrayResult()
{
	static const PulseBindingParam_t s_Params[] = {ArrayParam("retval")};
	return s_Params;
}
const PulseBindingParam_t* IntResult()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_INT)};
	return s_Params;
}

// Rows are filled by position. The number before each parameter function is the length of the
// array it returns, and the same holds for the result function after it; ParamsInsert has a,
// nIndex and element, hence 3. The order of the parameters is also the slot order the invoke
// functions read, so reordering one means changing the other.
const PulseBindingFunction_t kArrayFunctions[] = {
	{"CPulseArraylib::ArrayCount", "Array Count", "Return the number of elements in the array.", 1, &ParamsA, 1,
		&IntResult, 0, nullptr, 1, 0, {0, 0}, 0, 0, &InvokeArrayCount},
	{"CPulseArraylib::ArraySetCount", "Array Set Count", "Set the number of elements in the array.", 2,
		&ParamsSetCount, 1, &ArrayResult, 1, kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArraySetCount},
	{"CPulseArraylib::ArrayFirstNElements", "Array First N Elements",
		"Returns up to the maximum requested elements. Never grows the array (unlike SetCount).", 2, &ParamsFirstN, 1,
		&ArrayResult, 1, kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArrayFirstNElements},
	{"CPulseArraylib::ArrayAppend", "Array Append", "Copy 'element' to the end of 'a', increasing its count by one.",
		2, &ParamsElement, 1, &ArrayResult, 1, kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArrayAppend},
	{"CPulseArraylib::ArrayInsert", "Array Insert",
		"Insert 'element' in the given index in 'a', increasing its count by one and moving the elements after "
		"index.",
		3, &ParamsInsert, 1, &ArrayResult, 1, kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArrayInsert},
	{"CPulseArraylib::ArrayRemoveIndex", "Array Remove Index",
		"Remove the element at the given index in 'a', decreasing its count by one and moving the elements after "
		"index.",
		2, &ParamsIndex, 1, &ArrayResult, 1, kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArrayRemoveIndex},
	{"CPulseArraylib::ArrayRemoveElementMatching", "Array Remove Element Matching",
		"Remove all elements from 'a' which compare equal to 'element'.", 2, &ParamsElement, 1, &ArrayResult, 1,
		kReturnsA, 1, 0, {0, 0}, 4, 0, &InvokeArrayRemoveElementMatching},
	{"CPulseArraylib::ArrayRemoveInvalidElements", "Array Remove Invalid Elements",
		"Remove all elements from 'a' which are invalid instances.", 1, &ParamsA, 1, &ArrayResult, 1, kReturnsA, 1, 0,
		{0, 0}, 4, 0, &InvokeArrayRemoveInvalidElements},
	{"CPulseArraylib::ArrayConcatenate", "Array Concatenate", "Add the array 'b' to the end of 'a'.", 2,
		&ParamsConcatenate, 1, &ArrayResult, 1, kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArrayConcatenate},
	{"CPulseArraylib::ArrayShuffle", "Array Shuffle",
		"Randomizes the order of items in the array (Knuth/Fisher-Yates Shuffle)", 1, &ParamsA, 1, &ArrayResult, 1,
		kReturnsA, 1, 0, {0, 0}, 0, 0, &InvokeArrayShuffle},
};
// The 10 is the number of rows in kArrayFunctions and has to follow any row added or removed.
PulseBindingClass_t g_Arraylib = {nullptr, "BaseDomain", 0, 10, kArrayFunctions, {nullptr, nullptr},
	"CPulseArraylib", 0, 0};

// ---- test script ----

const char* TextArg(const CPulseArgumentList* in, int32 slot)
{
	const void* value = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	// A missing value reads as an empty string rather than null; otherwise the pointer comes from
	// the slot's own string.
	return value ? static_cast<const CUtlString*>(value)->Get() : "";
}

int32 InvokeCheckpoint(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList*)
{
	CPulseTestScriptLib::RegisterTestCheckpoint(TextArg(in, 0));
	return 0;
}

int32 InvokeFailure(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList*)
{
	CPulseTestScriptLib::IndicateTestFailure(TextArg(in, 0));
	return 0;
}

// Taking the check as a template argument gives each assert its own plain function, as the table
// needs a bare function pointer. Any check taking a bool and a text can be used.
template <void (*Check)(bool, const char*)>
int32 InvokeAssert(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList*)
{
	Check(ReadSlot<bool>(in, 0), TextArg(in, 1));
	return 0;
}

const PulseBindingParam_t* ParamsCheckpoint()
{
	static const PulseBindingParam_t s_Params[] = {Param("pCheckpointName", PVAL_STRING)};
	return s_Params;
}
const PulseBindingParam_t* ParamsDescription()
{
	static const PulseBindingParam_t s_Params[] = {Param("pDescription", PVAL_STRING)};
	return s_Params;
}
// Used by both asserts; InvokeAssert reads the bool from slot 0 and the text from slot 1, so this
// order is fixed.
const PulseBindingParam_t* ParamsAssert()
{
	static const PulseBindingParam_t s_Params[] = {Param("bValue", PVAL_BOOL), Param("pDescription", PVAL_STRING)};
	return s_Params;
}
const PulseBindingParam_t* BoolResult()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_BOOL)};
	return s_Params;
}

const PulseBindingFunction_t kTestFunctions[] = {
	{"CPulseTestScriptLib::RegisterTestCheckpoint", "Register Test Checkpoint",
		"Indicate that a checkpoint has been reached.", 1, &ParamsCheckpoint, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0,
		0, &InvokeCheckpoint},
	{"CPulseTestScriptLib::IndicateTestFailure", "Indicate Test Failure", "Used to flag a test as having failed.", 1,
		&ParamsDescription, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0, 0, &InvokeFailure},
	{"CPulseTestScriptLib::AssertTrue", "Assert True", "Indicates a test failure if Value is false.", 2, &ParamsAssert,
		0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0, 0, &InvokeAssert<&CPulseTestScriptLib::AssertTrue>},
	{"CPulseTestScriptLib::IsInTestMode", "Is In Test Mode", "Are we currently running unit tests?", 0, nullptr, 1,
		&BoolResult, 0, nullptr, 1, 0, {0, 0}, 0, 0, &InvokeValue<&CPulseTestScriptLib::IsInTestMode, PVAL_BOOL>},
	{"CPulseTestScriptLib::TestModeAssertTrue", "Test Mode Assert True",
		"Indicates a test failure if value is false; only tested when running unit tests", 2, &ParamsAssert, 0, nullptr,
		0, nullptr, 1, 1, {0, 0}, 0, 0, &InvokeAssert<&CPulseTestScriptLib::TestModeAssertTrue>},
};
PulseBindingClass_t g_TestScriptLib = {nullptr, "BaseDomain", 0, 5, kTestFunctions, {nullptr, nullptr},
	"CPulseTestScriptLib", 0, 0};
} // namespace

const PulseBindingClass_t* GetPulseArraylibBindingClass()
{
	return &g_Arraylib;
}

const PulseBindingClass_t* GetPulseTestScriptLibBindingClass()
{
	return &g_TestScriptLib;
}

// Registers the very record GetPulseArraylibBindingClass returns, so both routes lead to one
// object.
void LinkPulseArraylib()
{
	RegisterPulseBindingClass(&g_Arraylib);
}

void LinkPulseTestScriptLib()
{
	RegisterPulseBindingClass(&g_TestScriptLib);
}
