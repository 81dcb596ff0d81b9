// The math library's binding records: 67 pure functions of the base domain, in the order of the library's
// tables, each with its descriptors, its expression alias and its invoke function.
#include <pulse_runtime_lib/pulsemathlib.h>

#include "pulselibraryinvoke.h"

#include <pulse_runtime_lib/pulsevariant.h>

namespace
{
using namespace pulselib;

// Both space conversions, VectorToWorldVector and WorldVectorToVector, run this identity function,
// so (1, 2, 3) comes out as (1, 2, 3) in either direction. What changes is the result tag, which
// the table gives as the second template argument of InvokeValue. It has to be a function because
// InvokeValue takes a function address as its first argument.
Vector SameVector(const Vector& v)
{
	return v;
}

// flScale has the default 1 (a slot without a value takes it).
template <int32 ResultType>
int32 InvokeMakeTransform(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList* out)
{
	// The order of the tests matters: first a list must exist, then it must hold a third slot,
	// then that slot must have a value. With two slots the count test fails, so slot 2 is not
	// asked for a value.
	const bool hasScale = in && in->GetSlotCount() > 2 && in->GetSlotValue(2);
	// Slots 0, 1 and 2 follow the order of Params_MakeTransform and Params_MakeWorldTransform. A
	// world-space origin is read as the same Vector type as a local one, which lets both rows use
	// this template.
	const CTransform t = CPulseMathlib::MakeTransform(ReadSlot<Vector>(in, 0), ReadSlot<QAngle>(in, 1),
		hasScale ? ReadSlot<float>(in, 2) : 1.0f);
	// ResultType only labels the slot; the transform is computed the same way for both tags. The
	// name and index repeat the matching Retval_ descriptor, so a rename has to be made in both
	// places.
	WriteSlot(out, "retval", 0, ResultType, t);
	return 0;
}

// Serves the local and the world-space split. OriginType is the only difference between them,
// because the angle and scale have no world-space tag of their own here.
template <int32 OriginType>
int32 InvokeSplitTransform(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList* out)
{
	// The transform is split once and the three writes below take their values from this one
	// result, so origin, angle and scale belong together.
	const PulseTransformSplit_t parts = CPulseMathlib::SplitTransform(ReadSlot<CTransform>(in, 0));
	// The names, indexes and types of these three writes repeat Results_SplitTransform and
	// Results_SplitWorldTransform. Reordering the outputs means changing both descriptor lists and
	// these lines together.
	WriteSlot(out, "Origin", 0, OriginType, parts.origin);
	WriteSlot(out, "Angle", 1, PVAL_QANGLE, parts.angle);
	WriteSlot(out, "Scale", 2, PVAL_FLOAT, parts.scale);
	return 0;
}

// A marker without a value: the key alone carries the meaning, so the second member is null. It
// stands at namespace scope because descriptors keep a pointer to it, and it must outlive them.
// Its length of one is written out again as the metadata count wherever it is attached.
const PulseBindingMetadata_t kAdvanced[] = {{"MPulseAdvanced", nullptr}};

// Saves the default scale by building a fresh variant instead of reading the one stored in the
// descriptor. The value 1 therefore stands in three places: here, in ScaleParam and in
// InvokeMakeTransform. If only this one became 2, the saved default would read 2 while a slot
// without a value would still be computed with 1.
void WriteScaleDefault(CKV3TransferSaveContext* context)
{
	const float one = 1.0f;
	CPulseVariant value;
	// The value is handed over by address, so the type tag and the C++ type of the variable must
	// agree: PVAL_FLOAT goes with a float.
	value.SetValue(CPulseValueFullType(PVAL_FLOAT), &one);
	value.SaveToKV3(context);
}

// Starts from an ordinary float parameter and adds what the plain Param call does not set here: a
// default value, the advanced marker and a writer for the default. It returns by value, so each of
// the two transform lists that call it holds its own descriptor.
PulseBindingParam_t ScaleParam()
{
	PulseBindingParam_t p = Param("flScale", PVAL_FLOAT);
	const float one = 1.0f;
	p.m_DefaultValue.SetValue(CPulseValueFullType(PVAL_FLOAT), &one);
	// The count and the pointer form a pair. The count is the number of entries in kAdvanced and
	// must grow with that array.
	p.m_nMetadataCount = 1;
	p.m_pMetadata = kAdvanced;
	// Pairs the stored default with the function that saves it. Both must describe the same
	// number.
	p.m_pfnWriteDefault = &WriteScaleDefault;
	return p;
}
// The Retval_ functions share one pattern. The array is a function-local static, built on the
// first call and then reused, and C++ makes sure that it is initialized once even if several
// threads arrive together. The returned pointer stays usable after the call because the array is
// static. The length is not returned; the table row states it as 1.
const PulseBindingParam_t* Retval_PVAL_BOOL()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_BOOL)};
	return s_Params;
}
// Result of MakeColor. The tag covers red, green and blue, matching the three integer inputs of
// that row.
const PulseBindingParam_t* Retval_PVAL_COLOR_RGB()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_COLOR_RGB)};
	return s_Params;
}
// Rows with a float result share this single descriptor, so a change here reaches the
// trigonometry, the logarithms, the vector lengths and the dot product alike.
const PulseBindingParam_t* Retval_PVAL_FLOAT()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_FLOAT)};
	return s_Params;
}
// Game time has its own tag, apart from float. A value gets from one to the other through the
// explicit pair FloatToGameTime and GameTimeToFloat, and this is the result of the first.
const PulseBindingParam_t* Retval_PVAL_GAMETIME()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_GAMETIME)};
	return s_Params;
}
// Used by the integer variants such as MinInt and ClampInt, and by IntegerDivide. Rounding
// functions are not among them; they publish a float.
const PulseBindingParam_t* Retval_PVAL_INT()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* Retval_PVAL_QANGLE()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_QANGLE)};
	return s_Params;
}
// Local-space result of MakeTransform. The world-space row needs a separate descriptor because the
// space is part of the type tag, not of the stored value.
const PulseBindingParam_t* Retval_PVAL_TRANSFORM()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_TRANSFORM)};
	return s_Params;
}
const PulseBindingParam_t* Retval_PVAL_TRANSFORM_WORLDSPACE()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_TRANSFORM_WORLDSPACE)};
	return s_Params;
}
const PulseBindingParam_t* Retval_PVAL_VEC2()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_VEC2)};
	return s_Params;
}
// Result of vector functions in local space, including WorldVectorToVector, where this tag is the
// whole effect of the conversion.
const PulseBindingParam_t* Retval_PVAL_VEC3()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_VEC3)};
	return s_Params;
}
// World-space counterpart of the VEC3 result. LerpWorldVector, MakeWorldVector and
// VectorToWorldVector pair it with the same tag in their InvokeValue argument; the two must stay
// equal, or the written slot would disagree with its description.
const PulseBindingParam_t* Retval_PVAL_VEC3_WORLDSPACE()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_VEC3_WORLDSPACE)};
	return s_Params;
}
const PulseBindingParam_t* Retval_PVAL_VEC4()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_VEC4)};
	return s_Params;
}
// The Params_ functions build their arrays on first use, in the same way as the Retval_ functions.
// The position in an array is the slot index, so order is part of the contract, and the number of
// entries must equal the parameter count written in the table row, since the pointer alone carries
// no length.
const PulseBindingParam_t* Params_Sin()
{
	static const PulseBindingParam_t s_Params[] = {Param("flRadians", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_ArcSin()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Cos()
{
	static const PulseBindingParam_t s_Params[] = {Param("flRadians", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_ArcCos()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Tan()
{
	static const PulseBindingParam_t s_Params[] = {Param("flRadians", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_ArcTan()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Deg2Rad()
{
	static const PulseBindingParam_t s_Params[] = {Param("flDegrees", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Rad2Deg()
{
	static const PulseBindingParam_t s_Params[] = {Param("flRadians", PVAL_FLOAT)};
	return s_Params;
}
// The base is slot 0 and the exponent is slot 1. Order matters: 2 and 3 mean 2 to the power of 3,
// which is 8, while the swapped pair gives 9.
const PulseBindingParam_t* Params_Pow()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT), Param("flExponent", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_MinFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("y", PVAL_FLOAT)};
	return s_Params;
}
// The integer and float versions have the same parameter names and share the alias min. The type
// tags are what tells the two signatures apart, so they must not be made equal.
const PulseBindingParam_t* Params_MinInt()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_INT), Param("y", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* Params_MaxFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("y", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_MaxInt()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_INT), Param("y", PVAL_INT)};
	return s_Params;
}
// The value comes first, then the lower and the upper bound. Clamping 15 to the range 0 to 10
// gives 10, and clamping -3 gives 0.
const PulseBindingParam_t* Params_ClampFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("flMin", PVAL_FLOAT), Param("flMax", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_ClampInt()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_INT), Param("nMin", PVAL_INT), Param("nMax", PVAL_INT)};
	return s_Params;
}
// The value is followed by the input range and then the output range. With an input range of 0 to
// 10 and an output range of 100 to 200, the value 5 maps to 150, while 20 is held at 200 because
// the result is clamped.
const PulseBindingParam_t* Params_RemapClampedFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flVal", PVAL_FLOAT), Param("flInputA", PVAL_FLOAT), Param("flInputB", PVAL_FLOAT), Param("flOutputA", PVAL_FLOAT), Param("flOutputB", PVAL_FLOAT)};
	return s_Params;
}
// The fraction is slot 0, before the two ends, whereas the clamp functions put the value they work
// on first and the limits after it. A fraction of 0.25 between 10 and 20 gives 12.5.
const PulseBindingParam_t* Params_LerpFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flFrac", PVAL_FLOAT), Param("flValueA", PVAL_FLOAT), Param("flValueB", PVAL_FLOAT)};
	return s_Params;
}
// Only the two ends are vectors. The fraction stays a single float that applies to all three
// components.
const PulseBindingParam_t* Params_LerpVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("flFrac", PVAL_FLOAT), Param("vecValueA", PVAL_VEC3), Param("vecValueB", PVAL_VEC3)};
	return s_Params;
}
// Both ends carry the world-space tag, as does the result. The table row runs the same
// CPulseMathlib::LerpVector as the local version, so a change to that function affects both.
const PulseBindingParam_t* Params_LerpWorldVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("flFrac", PVAL_FLOAT), Param("vecValueA", PVAL_VEC3_WORLDSPACE), Param("vecValueB", PVAL_VEC3_WORLDSPACE)};
	return s_Params;
}
const PulseBindingParam_t* Params_AbsFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_AbsInt()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_INT)};
	return s_Params;
}
// Numerator first, then denominator: 7 and 2 give 3, with the remainder dropped. Both inputs and
// the result are integers, unlike the float parameters of most neighbouring rows.
const PulseBindingParam_t* Params_IntegerDivide()
{
	static const PulseBindingParam_t s_Params[] = {Param("nNumerator", PVAL_INT), Param("nDenominator", PVAL_INT)};
	return s_Params;
}
// Rounding takes and returns a float. The result is a whole number in value but keeps the float
// tag, so a graph that needs an integer slot does not get one from this row. FloorFloat and
// CeilingFloat do the same.
const PulseBindingParam_t* Params_RoundFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_FloorFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_CeilingFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Sqrt()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_RSqrt()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SqrFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
// Input and result are both integers, so the result range is the limit: 46340 squared is
// 2147395600 and fits a signed 32-bit integer, while 46341 squared is 2147488281 and does not.
const PulseBindingParam_t* Params_SqrInt()
{
	static const PulseBindingParam_t s_Params[] = {Param("nValue", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Frac()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Saturate()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Log()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Log2()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Log10()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Exp()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_Exp2()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SignFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flValue", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SignInt()
{
	static const PulseBindingParam_t s_Params[] = {Param("nValue", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* Params_IsValidVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC3)};
	return s_Params;
}
// Differs from Params_IsValidVector only in the tag. Both rows call CPulseMathlib::IsValidVector,
// so local and world vectors are judged by the same test.
const PulseBindingParam_t* Params_IsValidWorldVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC3_WORLDSPACE)};
	return s_Params;
}
// The three-component length has the alias length3d and the two-component one length2d. These two
// do not share a name, unlike the float and integer pairs.
const PulseBindingParam_t* Params_LengthVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC3)};
	return s_Params;
}
const PulseBindingParam_t* Params_LengthVector2D()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC2)};
	return s_Params;
}
const PulseBindingParam_t* Params_NormalizeVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC3)};
	return s_Params;
}
// The order of a and b sets the sign of the result: (1, 0, 0) crossed with (0, 1, 0) is (0, 0, 1),
// and with the inputs swapped it is (0, 0, -1).
const PulseBindingParam_t* Params_CrossProductVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC3), Param("b", PVAL_VEC3)};
	return s_Params;
}
// Takes the same inputs as the cross product but yields one number, so its row uses the float
// result. Swapping a and b changes nothing here.
const PulseBindingParam_t* Params_DotProductVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("a", PVAL_VEC3), Param("b", PVAL_VEC3)};
	return s_Params;
}
const PulseBindingParam_t* Params_MakeVector2D()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("y", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitVector2D()
{
	static const PulseBindingParam_t s_Params[] = {Param("vecValue", PVAL_VEC2)};
	return s_Params;
}
// Passed to InvokeSplit as a template argument, which needs an object with static storage; a local
// array would not compile there. The entries repeat the names in Results_SplitVector2D in the same
// order. They are upper case, while the inputs of MakeVector2D are lower case.
constexpr const char* kNames_SplitVector2D[] = {"X", "Y"};
// A split has several results, so it has its own list instead of a shared Retval_ one. The result
// count of 2 in the row, the 2 given to InvokeSplit and the length of this array must agree.
const PulseBindingParam_t* Results_SplitVector2D()
{
	static const PulseBindingParam_t s_Params[] = {Param("X", PVAL_FLOAT), Param("Y", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_MakeVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("y", PVAL_FLOAT), Param("z", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("vecValue", PVAL_VEC3)};
	return s_Params;
}
// Slot 0 is X, slot 1 is Y and slot 2 is Z. The names must keep the component order of the split
// function, or a value would appear under the wrong label.
constexpr const char* kNames_SplitVector[] = {"X", "Y", "Z"};
const PulseBindingParam_t* Results_SplitVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("X", PVAL_FLOAT), Param("Y", PVAL_FLOAT), Param("Z", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_MakeVector4D()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("y", PVAL_FLOAT), Param("z", PVAL_FLOAT), Param("w", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitVector4D()
{
	static const PulseBindingParam_t s_Params[] = {Param("vecValue", PVAL_VEC4)};
	return s_Params;
}
// Adding or removing a component means changing this array, Results_SplitVector4D, the result
// count in the row and the size given to InvokeSplit, all to the same number.
constexpr const char* kNames_SplitVector4D[] = {"X", "Y", "Z", "W"};
const PulseBindingParam_t* Results_SplitVector4D()
{
	static const PulseBindingParam_t s_Params[] = {Param("X", PVAL_FLOAT), Param("Y", PVAL_FLOAT), Param("Z", PVAL_FLOAT), Param("W", PVAL_FLOAT)};
	return s_Params;
}
// The inputs are plain floats with nothing to mark the space. World space appears only in the
// result tag, and the row calls the same MakeVector as the local version.
const PulseBindingParam_t* Params_MakeWorldVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("x", PVAL_FLOAT), Param("y", PVAL_FLOAT), Param("z", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitWorldVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("vecValue", PVAL_VEC3_WORLDSPACE)};
	return s_Params;
}
// Holds the same text as kNames_SplitVector but is a separate array, so renaming the outputs of
// one split leaves the other alone.
constexpr const char* kNames_SplitWorldVector[] = {"X", "Y", "Z"};
const PulseBindingParam_t* Results_SplitWorldVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("X", PVAL_FLOAT), Param("Y", PVAL_FLOAT), Param("Z", PVAL_FLOAT)};
	return s_Params;
}
// The first two parameters are required by the invoke function, which reads them without a
// fallback, and only the third has a default. The scale must stay last, at index 2, because
// InvokeMakeTransform tests that slot by number.
const PulseBindingParam_t* Params_MakeTransform()
{
	static const PulseBindingParam_t s_Params[] = {Param("origin", PVAL_VEC3), Param("angle", PVAL_QANGLE), ScaleParam()};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitTransform()
{
	static const PulseBindingParam_t s_Params[] = {Param("transform", PVAL_TRANSFORM)};
	return s_Params;
}
// Lists the three slots that InvokeSplitTransform fills. The results have no default, so the scale
// is built here and not taken from ScaleParam, which would add one.
const PulseBindingParam_t* Results_SplitTransform()
{
	// The lambda is called on the spot so that the marker can be added to one element within the
	// initializer of the array. It captures nothing; kAdvanced is reachable because it is at
	// namespace scope.
	static const PulseBindingParam_t s_Params[] = {Param("Origin", PVAL_VEC3), Param("Angle", PVAL_QANGLE), [] {
		PulseBindingParam_t p = Param("Scale", PVAL_FLOAT);
		p.m_nMetadataCount = 1;
		p.m_pMetadata = kAdvanced;
		return p;
	}()};
	return s_Params;
}
// Only the origin differs from Params_MakeTransform. The angle has the same tag in both, and the
// default scale of 1 applies here too.
const PulseBindingParam_t* Params_MakeWorldTransform()
{
	static const PulseBindingParam_t s_Params[] = {Param("origin", PVAL_VEC3_WORLDSPACE), Param("angle", PVAL_QANGLE), ScaleParam()};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitWorldTransform()
{
	static const PulseBindingParam_t s_Params[] = {Param("transform", PVAL_TRANSFORM_WORLDSPACE)};
	return s_Params;
}
// Origin is the one entry that differs from the local list. Its tag must equal the template
// argument of InvokeSplitTransform in the row, which is PVAL_VEC3_WORLDSPACE.
const PulseBindingParam_t* Results_SplitWorldTransform()
{
	static const PulseBindingParam_t s_Params[] = {Param("Origin", PVAL_VEC3_WORLDSPACE), Param("Angle", PVAL_QANGLE), [] {
		PulseBindingParam_t p = Param("Scale", PVAL_FLOAT);
		p.m_nMetadataCount = 1;
		p.m_pMetadata = kAdvanced;
		return p;
	}()};
	return s_Params;
}
// Three integer components and no alpha. The color type and the SplitColor outputs have the same
// three parts.
const PulseBindingParam_t* Params_MakeColor()
{
	static const PulseBindingParam_t s_Params[] = {Param("r", PVAL_INT), Param("g", PVAL_INT), Param("b", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitColor()
{
	static const PulseBindingParam_t s_Params[] = {Param("color", PVAL_COLOR_RGB)};
	return s_Params;
}
// This is the one split whose parts are integers. Its row gives InvokeSplit the tag PVAL_INT
// together with int32, where the other splits pair PVAL_FLOAT with float; the tag and the C++ type
// have to change together.
constexpr const char* kNames_SplitColor[] = {"R", "G", "B"};
const PulseBindingParam_t* Results_SplitColor()
{
	static const PulseBindingParam_t s_Params[] = {Param("R", PVAL_INT), Param("G", PVAL_INT), Param("B", PVAL_INT)};
	return s_Params;
}
// Pitch, yaw and roll in this order, the same order in which SplitAngle returns them, so the
// outputs of a split can be wired straight back into the inputs.
const PulseBindingParam_t* Params_MakeAngle()
{
	static const PulseBindingParam_t s_Params[] = {Param("flPitch", PVAL_FLOAT), Param("flYaw", PVAL_FLOAT), Param("flRoll", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_SplitAngle()
{
	static const PulseBindingParam_t s_Params[] = {Param("angle", PVAL_QANGLE)};
	return s_Params;
}
constexpr const char* kNames_SplitAngle[] = {"Pitch", "Yaw", "Roll"};
const PulseBindingParam_t* Results_SplitAngle()
{
	static const PulseBindingParam_t s_Params[] = {Param("Pitch", PVAL_FLOAT), Param("Yaw", PVAL_FLOAT), Param("Roll", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* Params_FloatToGameTime()
{
	static const PulseBindingParam_t s_Params[] = {Param("flFloat", PVAL_FLOAT)};
	return s_Params;
}
// The input must be tagged as game time and the result is an ordinary float. From then on nothing
// in the type marks the number as a time, which is why the row's description urges caution.
const PulseBindingParam_t* Params_GameTimeToFloat()
{
	static const PulseBindingParam_t s_Params[] = {Param("flTime", PVAL_GAMETIME)};
	return s_Params;
}
// Together with Params_WorldVectorToVector this forms a pair of mirrored tags. The components pass
// through SameVector untouched, so no origin or rotation is applied.
const PulseBindingParam_t* Params_VectorToWorldVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("vecValue", PVAL_VEC3)};
	return s_Params;
}
const PulseBindingParam_t* Params_WorldVectorToVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("vecValue", PVAL_VEC3_WORLDSPACE)};
	return s_Params;
}
// Takes a direction and returns an angle with the QANGLE result that MakeAngle also uses. A single
// direction does not determine a roll about itself.
const PulseBindingParam_t* Params_MakeAngleFromForwardVector()
{
	static const PulseBindingParam_t s_Params[] = {Param("vForward", PVAL_VEC3)};
	return s_Params;
}
// Each alias is a metadata entry with the expression name as its value, kept in a one-element
// array because a row stores a count and a pointer. The arrays are sorted by alias, not by table
// order, and are looked up by nobody at run time through their C++ names; a row simply points at
// one.
const PulseBindingMetadata_t kAlias_abs[] = {{"MPulseExpressionAlias", "abs"}};
const PulseBindingMetadata_t kAlias_acos[] = {{"MPulseExpressionAlias", "acos"}};
const PulseBindingMetadata_t kAlias_asin[] = {{"MPulseExpressionAlias", "asin"}};
const PulseBindingMetadata_t kAlias_atan[] = {{"MPulseExpressionAlias", "atan"}};
const PulseBindingMetadata_t kAlias_ceil[] = {{"MPulseExpressionAlias", "ceil"}};
// Shared by the float and integer clamp rows. An alias therefore does not identify one function by
// itself; the parameter types are needed as well.
const PulseBindingMetadata_t kAlias_clamp[] = {{"MPulseExpressionAlias", "clamp"}};
const PulseBindingMetadata_t kAlias_cos[] = {{"MPulseExpressionAlias", "cos"}};
const PulseBindingMetadata_t kAlias_deg2rad[] = {{"MPulseExpressionAlias", "deg2rad"}};
const PulseBindingMetadata_t kAlias_exp[] = {{"MPulseExpressionAlias", "exp"}};
const PulseBindingMetadata_t kAlias_exp2[] = {{"MPulseExpressionAlias", "exp2"}};
const PulseBindingMetadata_t kAlias_floor[] = {{"MPulseExpressionAlias", "floor"}};
const PulseBindingMetadata_t kAlias_frac[] = {{"MPulseExpressionAlias", "frac"}};
const PulseBindingMetadata_t kAlias_idiv[] = {{"MPulseExpressionAlias", "idiv"}};
const PulseBindingMetadata_t kAlias_length2d[] = {{"MPulseExpressionAlias", "length2d"}};
const PulseBindingMetadata_t kAlias_length3d[] = {{"MPulseExpressionAlias", "length3d"}};
// Three rows use this one: float, local vector and world vector. Changing the text renames all
// three in expressions.
const PulseBindingMetadata_t kAlias_lerp[] = {{"MPulseExpressionAlias", "lerp"}};
const PulseBindingMetadata_t kAlias_log[] = {{"MPulseExpressionAlias", "log"}};
const PulseBindingMetadata_t kAlias_log10[] = {{"MPulseExpressionAlias", "log10"}};
const PulseBindingMetadata_t kAlias_log2[] = {{"MPulseExpressionAlias", "log2"}};
const PulseBindingMetadata_t kAlias_max[] = {{"MPulseExpressionAlias", "max"}};
const PulseBindingMetadata_t kAlias_min[] = {{"MPulseExpressionAlias", "min"}};
// Belongs to the only row without parameters, where the parameter count is 0 and the parameter
// function is null. Code that walks the table must look at the count before calling that function.
const PulseBindingMetadata_t kAlias_pi[] = {{"MPulseExpressionAlias", "pi"}};
const PulseBindingMetadata_t kAlias_pow[] = {{"MPulseExpressionAlias", "pow"}};
const PulseBindingMetadata_t kAlias_rad2deg[] = {{"MPulseExpressionAlias", "rad2deg"}};
// Shorter than the function it stands for, RemapClampedFloat, so the clamping does not show in the
// expression name.
const PulseBindingMetadata_t kAlias_remap[] = {{"MPulseExpressionAlias", "remap"}};
const PulseBindingMetadata_t kAlias_round[] = {{"MPulseExpressionAlias", "round"}};
const PulseBindingMetadata_t kAlias_rsqrt[] = {{"MPulseExpressionAlias", "rsqrt"}};
const PulseBindingMetadata_t kAlias_saturate[] = {{"MPulseExpressionAlias", "saturate"}};
const PulseBindingMetadata_t kAlias_sign[] = {{"MPulseExpressionAlias", "sign"}};
const PulseBindingMetadata_t kAlias_sin[] = {{"MPulseExpressionAlias", "sin"}};
const PulseBindingMetadata_t kAlias_sqr[] = {{"MPulseExpressionAlias", "sqr"}};
const PulseBindingMetadata_t kAlias_sqrt[] = {{"MPulseExpressionAlias", "sqrt"}};
const PulseBindingMetadata_t kAlias_tan[] = {{"MPulseExpressionAlias", "tan"}};

// Each row gives the full name, the display name, the description, then three pairs of count and
// source for parameters, results and metadata, some numeric fields and finally the invoke
// function. Where there is no alias the metadata pair is 0 and null. The names are not always
// those of the code that runs: world-space rows often reuse the local function under another tag.
// Some descriptions are split into adjacent literals so that a hex escape ends where it should and
// cannot take in the characters after it.
const PulseBindingFunction_t kMathFunctions[] = {
	{"CPulseMathlib::Sin", "Sin", "Sine of angle. Input in radians, output in radians", 1, &Params_Sin, 1, &Retval_PVAL_FLOAT, 1, kAlias_sin, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Sin, PVAL_FLOAT>},
	{"CPulseMathlib::ArcSin", "Arc Sin", "Arc Sine of input value. Input must be -1.0, 1.0 range. Output in radians, from -\xCF""\x80""/2 to \xCF""\x80""/2", 1, &Params_ArcSin, 1, &Retval_PVAL_FLOAT, 1, kAlias_asin, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::ArcSin, PVAL_FLOAT>},
	{"CPulseMathlib::Cos", "Cos", "Cosine of angle. Input in radians, output in radians", 1, &Params_Cos, 1, &Retval_PVAL_FLOAT, 1, kAlias_cos, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Cos, PVAL_FLOAT>},
	{"CPulseMathlib::ArcCos", "Arc Cos", "Arc Cosine of input value. Input must be -1.0, 1.0 range. Output in radians, from 0 to \xCF""\x80""", 1, &Params_ArcCos, 1, &Retval_PVAL_FLOAT, 1, kAlias_acos, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::ArcCos, PVAL_FLOAT>},
	{"CPulseMathlib::Tan", "Tan", "Tangent of angle. Input in radians, output in radians", 1, &Params_Tan, 1, &Retval_PVAL_FLOAT, 1, kAlias_tan, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Tan, PVAL_FLOAT>},
	{"CPulseMathlib::ArcTan", "Arc Tan", "Arc Tangent of input value. Input can be any real number. Output in radians, from -\xCF""\x80""/2 to \xCF""\x80""/2", 1, &Params_ArcTan, 1, &Retval_PVAL_FLOAT, 1, kAlias_atan, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::ArcTan, PVAL_FLOAT>},
	{"CPulseMathlib::Deg2Rad", "Deg2 Rad", "Convert degrees (0-180) to radians (0-pi)", 1, &Params_Deg2Rad, 1, &Retval_PVAL_FLOAT, 1, kAlias_deg2rad, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Deg2Rad, PVAL_FLOAT>},
	{"CPulseMathlib::Rad2Deg", "Rad2 Deg", "Convert radians (0-pi) to degrees (0-180)", 1, &Params_Rad2Deg, 1, &Retval_PVAL_FLOAT, 1, kAlias_rad2deg, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Rad2Deg, PVAL_FLOAT>},
	{"CPulseMathlib::Pow", "Pow", "X to the Y power", 2, &Params_Pow, 1, &Retval_PVAL_FLOAT, 1, kAlias_pow, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Pow, PVAL_FLOAT>},
	{"CPulseMathlib::MinFloat", "Min Float", "Minimum of two values (float)", 2, &Params_MinFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_min, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MinFloat, PVAL_FLOAT>},
	{"CPulseMathlib::MinInt", "Min Int", "Minimum of two values (int)", 2, &Params_MinInt, 1, &Retval_PVAL_INT, 1, kAlias_min, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MinInt, PVAL_INT>},
	{"CPulseMathlib::MaxFloat", "Max Float", "Maximum of two values (float)", 2, &Params_MaxFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_max, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MaxFloat, PVAL_FLOAT>},
	{"CPulseMathlib::MaxInt", "Max Int", "Maximum of two values (int)", 2, &Params_MaxInt, 1, &Retval_PVAL_INT, 1, kAlias_max, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MaxInt, PVAL_INT>},
	{"CPulseMathlib::ClampFloat", "Clamp Float", "Clamp value to range (float)", 3, &Params_ClampFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_clamp, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::ClampFloat, PVAL_FLOAT>},
	{"CPulseMathlib::ClampInt", "Clamp Int", "Clamp value to range (int)", 3, &Params_ClampInt, 1, &Retval_PVAL_INT, 1, kAlias_clamp, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::ClampInt, PVAL_INT>},
	{"CPulseMathlib::RemapClampedFloat", "Remap Clamped Float", "Remap and clamp input value from input range to output range (float)", 5, &Params_RemapClampedFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_remap, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::RemapClampedFloat, PVAL_FLOAT>},
	{"CPulseMathlib::LerpFloat", "Lerp Float", "Returns interpolated value between A and B based on frac 0.0 - 1.0 (float)", 3, &Params_LerpFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_lerp, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::LerpFloat, PVAL_FLOAT>},
	{"CPulseMathlib::LerpVector", "Lerp Vector", "Returns interpolated value between A and B based on frac 0.0 - 1.0 (vector)", 3, &Params_LerpVector, 1, &Retval_PVAL_VEC3, 1, kAlias_lerp, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::LerpVector, PVAL_VEC3>},
	{"CPulseMathlib::LerpWorldVector", "Lerp World Vector", "Returns interpolated value between A and B based on frac 0.0 - 1.0 (world vector)", 3, &Params_LerpWorldVector, 1, &Retval_PVAL_VEC3_WORLDSPACE, 1, kAlias_lerp, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::LerpVector, PVAL_VEC3_WORLDSPACE>},
	{"CPulseMathlib::AbsFloat", "Abs Float", "Absolute value (float)", 1, &Params_AbsFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_abs, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::AbsFloat, PVAL_FLOAT>},
	{"CPulseMathlib::AbsInt", "Abs Int", "Absolute value (int)", 1, &Params_AbsInt, 1, &Retval_PVAL_INT, 1, kAlias_abs, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::AbsInt, PVAL_INT>},
	{"CPulseMathlib::IntegerDivide", "Integer Divide", "Integer division - unlike the divide (/) node, this will truncate any remainder (floor) and return an integer.", 2, &Params_IntegerDivide, 1, &Retval_PVAL_INT, 1, kAlias_idiv, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::IntegerDivide, PVAL_INT>},
	{"CPulseMathlib::RoundFloat", "Round Float", "Round - round float up or down to integer", 1, &Params_RoundFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_round, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::RoundFloat, PVAL_FLOAT>},
	{"CPulseMathlib::FloorFloat", "Floor Float", "Floor - round float down to nearest integer", 1, &Params_FloorFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_floor, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::FloorFloat, PVAL_FLOAT>},
	{"CPulseMathlib::CeilingFloat", "Ceiling Float", "Ceiling - round float up to nearest integer)", 1, &Params_CeilingFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_ceil, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::CeilingFloat, PVAL_FLOAT>},
	{"CPulseMathlib::Pi", "Pi", "Returns the constant pi (3.14...)", 0, nullptr, 1, &Retval_PVAL_FLOAT, 1, kAlias_pi, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Pi, PVAL_FLOAT>},
	{"CPulseMathlib::Sqrt", "Sqrt", "Square root", 1, &Params_Sqrt, 1, &Retval_PVAL_FLOAT, 1, kAlias_sqrt, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Sqrt, PVAL_FLOAT>},
	{"CPulseMathlib::RSqrt", "R Sqrt", "Reciprocoal square root (1/sqrt)", 1, &Params_RSqrt, 1, &Retval_PVAL_FLOAT, 1, kAlias_rsqrt, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::RSqrt, PVAL_FLOAT>},
	{"CPulseMathlib::SqrFloat", "Sqr Float", "Square", 1, &Params_SqrFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_sqr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::SqrFloat, PVAL_FLOAT>},
	{"CPulseMathlib::SqrInt", "Sqr Int", "Square", 1, &Params_SqrInt, 1, &Retval_PVAL_INT, 1, kAlias_sqr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::SqrInt, PVAL_INT>},
	{"CPulseMathlib::Frac", "Frac", "Fractional component (ie. returns 0.34 for 12.34)", 1, &Params_Frac, 1, &Retval_PVAL_FLOAT, 1, kAlias_frac, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Frac, PVAL_FLOAT>},
	{"CPulseMathlib::Saturate", "Saturate", "Saturate (clamps float between 0 and 1)", 1, &Params_Saturate, 1, &Retval_PVAL_FLOAT, 1, kAlias_saturate, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Saturate, PVAL_FLOAT>},
	{"CPulseMathlib::Log", "Log", "Natural logarithm (base e)", 1, &Params_Log, 1, &Retval_PVAL_FLOAT, 1, kAlias_log, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Log, PVAL_FLOAT>},
	{"CPulseMathlib::Log2", "Log2", "Base-2 logarithm", 1, &Params_Log2, 1, &Retval_PVAL_FLOAT, 1, kAlias_log2, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Log2, PVAL_FLOAT>},
	{"CPulseMathlib::Log10", "Log10", "Base-10 logarithm", 1, &Params_Log10, 1, &Retval_PVAL_FLOAT, 1, kAlias_log10, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Log10, PVAL_FLOAT>},
	{"CPulseMathlib::Exp", "Exp", "Computes e ( 2.71...) raised to a power", 1, &Params_Exp, 1, &Retval_PVAL_FLOAT, 1, kAlias_exp, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Exp, PVAL_FLOAT>},
	{"CPulseMathlib::Exp2", "Exp2", "Computes 2 ( 2.71...) raised to a power", 1, &Params_Exp2, 1, &Retval_PVAL_FLOAT, 1, kAlias_exp2, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::Exp2, PVAL_FLOAT>},
	{"CPulseMathlib::SignFloat", "Sign Float", "Returns -1.0 or 0.0 or 1.0 based on the sign of the argument", 1, &Params_SignFloat, 1, &Retval_PVAL_FLOAT, 1, kAlias_sign, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::SignFloat, PVAL_FLOAT>},
	{"CPulseMathlib::SignInt", "Sign Int", "Returns -1 or 0 or 1 based on the sign of the argument", 1, &Params_SignInt, 1, &Retval_PVAL_INT, 1, kAlias_sign, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::SignInt, PVAL_INT>},
	{"CPulseMathlib::IsValidVector", "Is Valid Vector", "Returns true if the Vector is valid", 1, &Params_IsValidVector, 1, &Retval_PVAL_BOOL, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::IsValidVector, PVAL_BOOL>},
	{"CPulseMathlib::IsValidWorldVector", "Is Valid World Vector", "Returns true if the World Vector is valid", 1, &Params_IsValidWorldVector, 1, &Retval_PVAL_BOOL, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::IsValidVector, PVAL_BOOL>},
	{"CPulseMathlib::LengthVector", "Length Vector", "Length (magnitude) of Vector", 1, &Params_LengthVector, 1, &Retval_PVAL_FLOAT, 1, kAlias_length3d, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::LengthVector, PVAL_FLOAT>},
	{"CPulseMathlib::LengthVector2D", "Length Vector2 D", "Length (magnitude) of Vector2D", 1, &Params_LengthVector2D, 1, &Retval_PVAL_FLOAT, 1, kAlias_length2d, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::LengthVector2D, PVAL_FLOAT>},
	{"CPulseMathlib::NormalizeVector", "Normalize Vector", "Normalize Vector a", 1, &Params_NormalizeVector, 1, &Retval_PVAL_VEC3, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::NormalizeVector, PVAL_VEC3>},
	{"CPulseMathlib::CrossProductVector", "Cross Product Vector", "Cross Product of Vector a x Vector b", 2, &Params_CrossProductVector, 1, &Retval_PVAL_VEC3, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::CrossProductVector, PVAL_VEC3>},
	{"CPulseMathlib::DotProductVector", "Dot Product Vector", "Dot Product of Vector a \xE2""\x80""\xA2"" Vector b", 2, &Params_DotProductVector, 1, &Retval_PVAL_FLOAT, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::DotProductVector, PVAL_FLOAT>},
	{"CPulseMathlib::MakeVector2D", "Make Vector2 D", "Make a Vector2D from component parts.", 2, &Params_MakeVector2D, 1, &Retval_PVAL_VEC2, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeVector2D, PVAL_VEC2>},
	{"CPulseMathlib::SplitVector2D", "Split Vector2 D", "Split a Vector2D into component parts.", 1, &Params_SplitVector2D, 2, &Results_SplitVector2D, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplit<&CPulseMathlib::SplitVector2D, PVAL_FLOAT, float, 2, kNames_SplitVector2D>},
	{"CPulseMathlib::MakeVector", "Make Vector", "Make a Vector from component parts.", 3, &Params_MakeVector, 1, &Retval_PVAL_VEC3, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeVector, PVAL_VEC3>},
	{"CPulseMathlib::SplitVector", "Split Vector", "Split a Vector into component parts.", 1, &Params_SplitVector, 3, &Results_SplitVector, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplit<&CPulseMathlib::SplitVector, PVAL_FLOAT, float, 3, kNames_SplitVector>},
	{"CPulseMathlib::MakeVector4D", "Make Vector4 D", "Make a Vector from component parts.", 4, &Params_MakeVector4D, 1, &Retval_PVAL_VEC4, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeVector4D, PVAL_VEC4>},
	{"CPulseMathlib::SplitVector4D", "Split Vector4 D", "Split a Vector into component parts.", 1, &Params_SplitVector4D, 4, &Results_SplitVector4D, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplit<&CPulseMathlib::SplitVector4D, PVAL_FLOAT, float, 4, kNames_SplitVector4D>},
	{"CPulseMathlib::MakeWorldVector", "Make World Vector", "Make a World Vector from component parts.", 3, &Params_MakeWorldVector, 1, &Retval_PVAL_VEC3_WORLDSPACE, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeVector, PVAL_VEC3_WORLDSPACE>},
	{"CPulseMathlib::SplitWorldVector", "Split World Vector", "Split a World Vector into component parts.", 1, &Params_SplitWorldVector, 3, &Results_SplitWorldVector, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplit<&CPulseMathlib::SplitVector, PVAL_FLOAT, float, 3, kNames_SplitWorldVector>},
	{"CPulseMathlib::MakeTransform", "Make Transform", "Make a Transform from component parts.", 3, &Params_MakeTransform, 1, &Retval_PVAL_TRANSFORM, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeMakeTransform<PVAL_TRANSFORM>},
	{"CPulseMathlib::SplitTransform", "Split Transform", "Split a Transform into component parts.", 1, &Params_SplitTransform, 3, &Results_SplitTransform, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplitTransform<PVAL_VEC3>},
	{"CPulseMathlib::MakeWorldTransform", "Make World Transform", "Make a Transform from component parts.", 3, &Params_MakeWorldTransform, 1, &Retval_PVAL_TRANSFORM_WORLDSPACE, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeMakeTransform<PVAL_TRANSFORM_WORLDSPACE>},
	{"CPulseMathlib::SplitWorldTransform", "Split World Transform", "Split a Transform into component parts.", 1, &Params_SplitWorldTransform, 3, &Results_SplitWorldTransform, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplitTransform<PVAL_VEC3_WORLDSPACE>},
	{"CPulseMathlib::MakeColor", "Make Color", "Make a Color from component parts", 3, &Params_MakeColor, 1, &Retval_PVAL_COLOR_RGB, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeColor, PVAL_COLOR_RGB>},
	{"CPulseMathlib::SplitColor", "Split Color", "Split a Color into component parts.", 1, &Params_SplitColor, 3, &Results_SplitColor, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplit<&CPulseMathlib::SplitColor, PVAL_INT, int32, 3, kNames_SplitColor>},
	{"CPulseMathlib::MakeAngle", "Make Angle", "Make an Angle from component parts", 3, &Params_MakeAngle, 1, &Retval_PVAL_QANGLE, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeAngle, PVAL_QANGLE>},
	{"CPulseMathlib::SplitAngle", "Split Angle", "Split an Angle into component parts.", 1, &Params_SplitAngle, 3, &Results_SplitAngle, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeSplit<&CPulseMathlib::SplitAngle, PVAL_FLOAT, float, 3, kNames_SplitAngle>},
	{"CPulseMathlib::FloatToGameTime", "Float To Game Time", "Convert from a raw floating-point time to a Game Time that will be saved/loaded appropriately", 1, &Params_FloatToGameTime, 1, &Retval_PVAL_GAMETIME, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::FloatToGameTime, PVAL_GAMETIME>},
	{"CPulseMathlib::GameTimeToFloat", "Game Time To Float", "Convert from a Game Time a raw floating-point time that will NOT fixed up - use with caution!", 1, &Params_GameTimeToFloat, 1, &Retval_PVAL_FLOAT, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::GameTimeToFloat, PVAL_FLOAT>},
	{"CPulseMathlib::VectorToWorldVector", "Vector To World Vector", "Convert from a local-space to a world-space vector", 1, &Params_VectorToWorldVector, 1, &Retval_PVAL_VEC3_WORLDSPACE, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&SameVector, PVAL_VEC3_WORLDSPACE>},
	{"CPulseMathlib::WorldVectorToVector", "World Vector To Vector", "Convert from a world-space to local-space vector", 1, &Params_WorldVectorToVector, 1, &Retval_PVAL_VEC3, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&SameVector, PVAL_VEC3>},
	{"CPulseMathlib::MakeAngleFromForwardVector", "Make Angle From Forward Vector", "Make an Angle from a Forward Vector", 1, &Params_MakeAngleFromForwardVector, 1, &Retval_PVAL_QANGLE, 0, nullptr, 1, 0, {0, 0}, 0, 0,
		&InvokeValue<&CPulseMathlib::MakeAngleFromForwardVector, PVAL_QANGLE>},
};
// Ties the table to the count written by hand in g_Mathlib. Adding a row stops the build here;
// both this number and the one below must then be raised, or the record would announce fewer
// functions than the table holds.
static_assert(sizeof(kMathFunctions) / sizeof(kMathFunctions[0]) == 67);

// The record that stands for the whole library: its domain, its function table and its class name.
// The count is a literal, kept right by the assertion above. There is one instance with static
// storage, so its address can be registered and handed out for the life of the program.
PulseBindingClass_t g_Mathlib = {nullptr, "BaseDomain", 0, 67, kMathFunctions, {nullptr, nullptr}, "CPulseMathlib", 0, 0};
} // namespace

// Gives read access to the record without registering it, so the bindings can be inspected whether
// or not LinkPulseMathlib has run. The caller does not own the result and must not free it.
const PulseBindingClass_t* GetPulseMathlibBindingClass()
{
	return &g_Mathlib;
}

// Registration happens when this is called, not during static initialization, so a program must
// call it before it expects to find the math functions among the registered classes. The reference
// from the caller also makes a linker keep this object when the code sits in a static library.
void LinkPulseMathlib()
{
	// Passes the same object that GetPulseMathlibBindingClass returns, so a pointer obtained there
	// and the registered record are identical.
	RegisterPulseBindingClass(&g_Mathlib);
}
