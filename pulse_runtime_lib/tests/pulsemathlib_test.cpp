// The math library: its worked examples called directly, the mended cases (division, wrapping, radians), and the
// binding records driven through their invoke functions.
#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsemathlib.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <plinth0/utlstringtoken.h>

#include <bit>
#include <cstring>
#include <string>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
using M = CPulseMathlib;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The bit pattern of the largest finite float: adding it to itself overflows to infinity, which
// the vector validity cases below depend on.
const float kMaxFloat = std::bit_cast<float>(0x7F7FFFFFu);

TEST(PulseMathlib, IntegerArithmeticNeverTraps)
{
	struct Case_t
	{
		// Divide, min and max share one signature, so a single table of function pointers can
		// drive them through the same check.
		int32 (*m_pfn)(int32, int32);
		int32 a, b, expected;
	} cases[] = {
		{&M::IntegerDivide, -7, 2, -3}, // truncation, not floor
		{&M::IntegerDivide, 7, -2, -3},
		{&M::IntegerDivide, INT_MIN, -1, INT_MIN},
		{&M::IntegerDivide, 9, -1, -9},
		{&M::MinInt, 3, -4, -4},
		{&M::MaxInt, 3, -4, 3},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_pfn(c.a, c.b), c.expected) << c.a << ", " << c.b;
	// The magnitude 2^31 does not fit in an int32, so the smallest integer comes back unchanged
	// and AbsInt can return a negative number.
	EXPECT_EQ(M::AbsInt(INT_MIN), INT_MIN);
	EXPECT_EQ(M::AbsInt(-5), 5);
	EXPECT_EQ(M::SqrInt(65536), 0); // 2^32 wraps
	// The square is 2^62, whose low 32 bits are all zero.
	EXPECT_EQ(M::SqrInt(INT_MIN), 0);
	// 46341 squared is 2147488281, just above the int32 maximum of 2147483647, so it is read as
	// 2147488281 - 2^32 = -2147479015.
	EXPECT_EQ(M::SqrInt(-46341), int32(2147488281u)); // wraps negative
	EXPECT_EQ(M::ClampInt(5, 10, 0), 0); // reversed bounds: the upper one wins
	EXPECT_EQ(M::ClampInt(-3, 0, 10), 0);
	EXPECT_EQ(M::SignInt(INT_MIN), -1);
	EXPECT_EQ(M::SignInt(0), 0);
}

TEST(PulseMathlib, DivideByZeroWarnsAndGivesZero)
{
	// The capture has to exist before the division runs, or the warning would be logged with
	// nothing recording it.
	testsupport::CLogCapture log;
	EXPECT_EQ(M::IntegerDivide(7, 0), 0);
	EXPECT_EQ(log.m_Text, "Divide by zero!\n");
	// A fatal check, because the next line indexes the first captured line.
	ASSERT_FALSE(log.m_Lines.empty());
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
}

TEST(PulseMathlib, FloatExamples)
{
	// The results are computed while the table is filled, then compared with a tolerance of a few
	// float steps. That comparison fails for NaN, so cases that yield NaN are checked apart, after
	// the loop. Remap example: 5 lies halfway through 0..10, so it gives 100 + 0.5 * 100 = 150.
	// With the empty range 4..4 there is no fraction to compute: 3 gives the low output 1, and 4
	// gives the high output 2.
	struct Case_t
	{
		const char* m_pszWhat;
		float m_flGot, m_flExpected;
	} cases[] = {
		{"ClampFloat reversed", M::ClampFloat(5, 10, 0), 0.0f},
		{"Remap inside", M::RemapClampedFloat(5, 0, 10, 100, 200), 150.0f},
		{"Remap clamped", M::RemapClampedFloat(20, 0, 10, 100, 200), 200.0f},
		{"Remap empty range below", M::RemapClampedFloat(3, 4, 4, 1, 2), 1.0f},
		{"Remap empty range at", M::RemapClampedFloat(4, 4, 4, 1, 2), 2.0f},
		{"Remap NaN", M::RemapClampedFloat(kNaN, 0, 10, 100, 200), 100.0f},
		{"Lerp unclamped", M::LerpFloat(2, 0, 10), 20.0f},
		{"MinFloat NaN first", M::MinFloat(kNaN, 3), 3.0f},
		{"Saturate NaN", M::Saturate(kNaN), 0.0f},
		{"Saturate high", M::Saturate(4), 1.0f},
		{"SignFloat -0", M::SignFloat(-0.0f), 0.0f},
		{"SignFloat NaN", M::SignFloat(kNaN), 1.0f},
		{"SignFloat negative", M::SignFloat(-3), -1.0f},
		{"AbsFloat -0", M::AbsFloat(-2.5f), 2.5f},
		{"Pi", M::Pi(), 3.14159265f},
		{"Sqr", M::SqrFloat(-3), 9.0f},
		{"RSqrt 0", M::RSqrt(0), kInf},
		{"Floor", M::FloorFloat(-1.5f), -2.0f},
		{"Ceiling", M::CeilingFloat(-1.5f), -1.0f},
		{"Round half", M::RoundFloat(2.5f), 3.0f},
		{"Deg2Rad", M::Deg2Rad(180), 3.14159265f},
		{"Rad2Deg", M::Rad2Deg(M::Pi()), 179.99998f},
	};
	for (const Case_t& c : cases)
		EXPECT_FLOAT_EQ(c.m_flGot, c.m_flExpected) << c.m_pszWhat;
	// Together with the table's NaN-first case this fixes the argument order: when either input is
	// NaN, the second argument is returned. Swapping the operands of the comparison would change
	// both results.
	EXPECT_TRUE(std::isnan(M::MinFloat(3, kNaN)));
	// The fraction is measured from the floor, not from zero: the floor of -12.34 is -13, and
	// -12.34 + 13 = 0.66. The subtraction loses low digits, hence the wider tolerance.
	EXPECT_NEAR(M::Frac(-12.34f), 0.66f, 1e-5f);
	EXPECT_NEAR(M::Frac(12.34f), 0.34f, 1e-5f);
	// Comparing bits demands the exact float, where EXPECT_FLOAT_EQ would let a neighbouring value
	// pass.
	EXPECT_EQ(std::bit_cast<uint32>(M::Pi()), 0x40490FDBu);
	EXPECT_EQ(std::bit_cast<uint32>(M::Deg2Rad(1)), 0x3C8EFA35u);
	EXPECT_EQ(std::bit_cast<uint32>(M::Rad2Deg(1)), 0x42652EE0u);
	// NaN equals nothing, so only its sign bit can show that AbsFloat cleared the sign.
	EXPECT_TRUE(std::signbit(M::AbsFloat(kNaN)) == false);
}

// The trigonometry takes and gives radians (the names and descriptions say so, and the expression language's
// sin agrees).
TEST(PulseMathlib, TrigonometryIsInRadians)
{
	// Float pi is only close to the real number, so most results below are compared within 1e-6
	// rather than exactly.
	const float halfPi = M::Pi() / 2;
	EXPECT_FLOAT_EQ(M::Sin(halfPi), 1.0f);
	EXPECT_NEAR(M::Cos(M::Pi()), -1.0f, 1e-6f);
	EXPECT_NEAR(M::Tan(M::Pi() / 4), 1.0f, 1e-6f);
	EXPECT_NEAR(M::ArcSin(1), halfPi, 1e-6f);
	EXPECT_NEAR(M::ArcTan(1), M::Pi() / 4, 1e-6f);
	EXPECT_NEAR(M::Sin(M::Deg2Rad(30)), 0.5f, 1e-6f);

	// Started only now, so that the text holds just what the inverse functions report. It
	// accumulates over the capture's life, which is why the last expectation repeats the ArcCos
	// line before the ArcSin one.
	testsupport::CLogCapture log;
	EXPECT_EQ(M::ArcCos(1.0f), 0.0f);
	EXPECT_NEAR(M::ArcSin(-1.0f), -halfPi, 1e-6f);
	EXPECT_TRUE(std::isnan(M::ArcCos(kNaN)));
	EXPECT_EQ(log.m_Text, ""); // the range edges and NaN report nothing
	EXPECT_TRUE(std::isnan(M::ArcCos(1.5f))); // not clamped: the platform's value
	EXPECT_EQ(log.m_Text, "ArcCos input out of range (-1, 1)\n");
	M::ArcSin(-1.01f);
	EXPECT_EQ(log.m_Text, "ArcCos input out of range (-1, 1)\nArcSin input out of range (-1, 1)\n");
}

TEST(PulseMathlib, VectorsColoursAndAngles)
{
	struct Valid_t
	{
		// Three maximum components are each finite but are still refused, while one beside two
		// zeros passes. Validity is therefore more than a finite check on each component; the sum
		// of the three already exceeds the float range.
		Vector m_v;
		bool m_bValid;
	} vectors[] = {{{kMaxFloat, kMaxFloat, kMaxFloat}, false}, {{kMaxFloat, 0, 0}, true}, {{0, kInf, 0}, false},
		{{0, 0, -kInf}, false}, {{kNaN, 0, 0}, false}, {{1, 2, 3}, true}};
	for (const Valid_t& v : vectors)
		EXPECT_EQ(M::IsValidVector(v.m_v), v.m_bValid) << v.m_v.x << " " << v.m_v.y << " " << v.m_v.z;

	// Channels keep their low eight bits instead of being clamped: 256 becomes 0, -1 becomes 255
	// and 300 becomes 300 - 256 = 44. Alpha is not passed and comes out as 255.
	const Color c = M::MakeColor(256, -1, 300);
	EXPECT_EQ(c.r(), 0);
	EXPECT_EQ(c.g(), 255);
	EXPECT_EQ(c.b(), 44);
	EXPECT_EQ(c.a(), 255);
	const PulseColorSplit_t split = M::SplitColor(Color(1, 2, 3, 4));
	// Packs three channels into one number, two decimal digits each, so a swapped or wrong channel
	// changes the total.
	EXPECT_EQ(split.r * 10000 + split.g * 100 + split.b, 10203);

	// Pitch is in x and yaw in y, in degrees from 0 up to 360, so looking up is 270 rather than
	// -90, and (1, 0, 1), which is 45 degrees up, gives 360 - 45 = 315. The zero vector has no
	// direction and gets the same angles as straight down.
	struct Angle_t
	{
		Vector m_vForward;
		QAngle m_Expected;
	} angles[] = {{{1, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 90, 0}}, {{-1, 0, 0}, {0, 180, 0}}, {{0, -1, 0}, {0, 270, 0}},
		{{0, 0, 1}, {270, 0, 0}}, {{0, 0, -1}, {90, 0, 0}}, {{0, 0, 0}, {90, 0, 0}}, {{1, 0, 1}, {315, 0, 0}}};
	for (const Angle_t& a : angles)
	{
		const QAngle got = M::MakeAngleFromForwardVector(a.m_vForward);
		EXPECT_NEAR(got.x, a.m_Expected.x, 1e-3f) << a.m_vForward.x << " " << a.m_vForward.y << " " << a.m_vForward.z;
		EXPECT_NEAR(got.y, a.m_Expected.y, 1e-3f) << a.m_vForward.x << " " << a.m_vForward.y << " " << a.m_vForward.z;
		EXPECT_EQ(got.z, 0.0f);
	}

	const Vector cross = M::CrossProductVector({1, 0, 0}, {0, 1, 0});
	EXPECT_EQ(cross, Vector(0, 0, 1));
	EXPECT_FLOAT_EQ(M::LengthVector(M::NormalizeVector({3, 4, 0})), 1.0f);
	// A zero vector has no length to divide by, and must come back as zero rather than NaN.
	EXPECT_EQ(M::NormalizeVector({0, 0, 0}), Vector(0, 0, 0));
	EXPECT_FLOAT_EQ(M::LengthVector2D({3, 4}), 5.0f);

	// Origin and scale must survive the round trip exactly; the angles are converted to a rotation
	// and back, so they get a tolerance.
	const CTransform t = M::MakeTransform({1, 2, 3}, {10, 20, 30}, 2);
	const PulseTransformSplit_t parts = M::SplitTransform(t);
	EXPECT_EQ(parts.origin, Vector(1, 2, 3));
	EXPECT_NEAR(parts.angle.x, 10, 1e-3f);
	EXPECT_NEAR(parts.angle.y, 20, 1e-3f);
	EXPECT_NEAR(parts.angle.z, 30, 1e-3f);
	EXPECT_EQ(parts.scale, 2.0f);

	// The patterns include a subnormal and a NaN with a payload. Both conversions must carry the
	// bits through untouched, and NaN could not be compared as a float.
	for (uint32 bits : {0x00000001u, 0x7FC00001u, 0xC2F6E979u})
	{
		const float t0 = std::bit_cast<float>(bits);
		EXPECT_EQ(std::bit_cast<uint32>(M::GameTimeToFloat(M::FloatToGameTime(t0))), bits);
	}
}

// ---- through the binding records ----

const PulseBindingFunction_t* Find(const char* name)
{
	// A linear search by exact, case-sensitive qualified name. It gives null when nothing matches,
	// so callers that use the result directly rely on the name being published.
	const PulseBindingClass_t* lib = GetPulseMathlibBindingClass();
	for (int32 i = 0; i < lib->m_nFunctionCount; ++i)
		if (std::string(lib->m_pFunctions[i].m_pszQualifiedName) == name)
			return &lib->m_pFunctions[i];
	return nullptr;
}

// Calls a function with its parameters given as (type, address) pairs in order.
struct Call_t
{
	// Looks the function up and prepares its input list. Arg and Run use the record without
	// checking it, so the name given must exist.
	explicit Call_t(const char* name) : m_pFunction(Find(name))
	{
		if (m_pFunction)
		{
			// Functions without parameters, such as Pi, have no parameter getter, so their
			// descriptors are a zero count with a null pointer. The descriptors are filled before
			// Init receives their address.
			m_Descriptors = {m_pFunction->m_nParamCount, m_pFunction->m_pfnGetParams ? m_pFunction->m_pfnGetParams() : nullptr};
			m_In.Init(&m_Descriptors);
		}
	}
	void Arg(int32 index, int32 type, void* value)
	{
		// The slot's name comes from the parameter at the same index, so name and position agree.
		// The callers keep each value in a local that outlives Run.
		m_In.SetExternalSlot(m_Descriptors.m_pParams[index].m_pszName, index, CPulseValueFullType(type), value);
	}
	int32 Run()
	{
		// The four context pointers can be null because these bindings are static and require no
		// host, as RecordsAsPublished verifies for each record.
		return m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &m_In, 0, &m_Out);
	}
	template <class T>
	T Result(int32 index)
	{
		// Copies raw bytes out of the slot, so T must have the type and size that the function
		// wrote there.
		T value{};
		std::memcpy(static_cast<void*>(&value), m_Out.GetSlotValue(index), sizeof(T));
		return value;
	}
	const PulseBindingFunction_t* m_pFunction;
	PulseArgumentDescriptors_t m_Descriptors;
	CPulseArgumentList m_In, m_Out;
};

TEST(PulseMathlibBindings, RecordsAsPublished)
{
	const PulseBindingClass_t* lib = GetPulseMathlibBindingClass();
	EXPECT_STREQ(lib->m_pszClassName, "CPulseMathlib");
	EXPECT_STREQ(lib->m_pszDomain, "BaseDomain");
	// Fatal, since the checks of the first and last record index the array by this count. Those
	// two names also pin the order of the table.
	ASSERT_EQ(lib->m_nFunctionCount, 67);
	EXPECT_STREQ(lib->m_pFunctions[0].m_pszQualifiedName, "CPulseMathlib::Sin");
	EXPECT_STREQ(lib->m_pFunctions[66].m_pszQualifiedName, "CPulseMathlib::MakeAngleFromForwardVector");
	for (int32 i = 0; i < lib->m_nFunctionCount; ++i)
	{
		const PulseBindingFunction_t& f = lib->m_pFunctions[i];
		EXPECT_EQ(f.m_bStatic, 1) << f.m_pszQualifiedName;
		EXPECT_EQ(f.m_bFlowFunction, 0) << f.m_pszQualifiedName;
		EXPECT_EQ(f.m_nRequiredHostMask, 0u) << f.m_pszQualifiedName;
		// The count and the getter must agree: either there are parameters and a getter, or
		// neither.
		EXPECT_EQ(f.m_nParamCount == 0, f.m_pfnGetParams == nullptr) << f.m_pszQualifiedName;
		EXPECT_GE(f.m_nResultCount, 1) << f.m_pszQualifiedName;
		if (f.m_pfnGetParams)
		{
			EXPECT_EQ(f.m_pfnGetParams(), f.m_pfnGetParams()) << f.m_pszQualifiedName; // built once
		}
	}
	const PulseBindingFunction_t* arcCos = Find("CPulseMathlib::ArcCos");
	ASSERT_NE(arcCos, nullptr);
	EXPECT_STREQ(arcCos->m_pszDisplayName, "Arc Cos");
	ASSERT_EQ(arcCos->m_nMetadataCount, 1);
	EXPECT_STREQ(arcCos->m_pMetadata[0].m_pszKey, "MPulseExpressionAlias");
	EXPECT_STREQ(arcCos->m_pMetadata[0].m_pszValue, "acos");
	EXPECT_EQ(Find("CPulseMathlib::IsValidVector")->m_nMetadataCount, 0);
	EXPECT_STREQ(Find("CPulseMathlib::ArcSin")->m_pszDescription,
		"Arc Sine of input value. Input must be -1.0, 1.0 range. Output in radians, from -\u03c0/2 to \u03c0/2");
	const PulseBindingParam_t* make = Find("CPulseMathlib::MakeTransform")->m_pfnGetParams();
	EXPECT_STREQ(make[2].m_pszName, "flScale");
	EXPECT_TRUE(make[2].m_DefaultValue.IsValid());
	EXPECT_NE(make[2].m_pfnWriteDefault, nullptr);
	EXPECT_STREQ(make[2].m_pMetadata[0].m_pszKey, "MPulseAdvanced");
}

TEST(PulseMathlibBindings, InvokeReadsSlotsAndWritesNamedResults)
{
	Call_t divide("CPulseMathlib::IntegerDivide");
	int32 a = -7, b = 2;
	divide.Arg(0, PVAL_INT, &a);
	divide.Arg(1, PVAL_INT, &b);
	EXPECT_EQ(divide.Run(), 0);
	EXPECT_EQ(divide.Result<int32>(0), -3);
	EXPECT_EQ(divide.m_Out.FindSlotByName("retval"), 0);

	Call_t split("CPulseMathlib::SplitVector");
	Vector v(1, 2, 3);
	split.Arg(0, PVAL_VEC3, &v);
	split.Run();
	// Fatal, because the loop reads three result slots by index.
	ASSERT_EQ(split.m_Out.GetSlotCount(), 3);
	const char* names[] = {"x", "y", "z"};
	for (int32 i = 0; i < 3; ++i)
	{
		EXPECT_EQ(split.m_Out.FindSlotByName(names[i]), i);
		EXPECT_EQ(split.Result<float>(i), float(i + 1));
		// The published result name is stored as a token, which must equal the hash of the same
		// text used for the slot.
		EXPECT_EQ(split.m_pFunction->m_pfnGetResults()[i].m_nNameToken, MakeStringToken(names[i]).GetHashCode());
	}

	Call_t world("CPulseMathlib::MakeWorldTransform");
	Vector origin(4, 5, 6);
	QAngle angle(0, 90, 0);
	world.Arg(0, PVAL_VEC3_WORLDSPACE, &origin);
	world.Arg(1, PVAL_QANGLE, &angle);
	world.Run(); // no scale given: its default 1
	CPulseValueFullType type;
	world.m_Out.GetSlotType(0, type);
	// The transform made from a world-space origin must keep the world-space type, not decay to
	// the plain transform type.
	EXPECT_TRUE(type.IsType(PVAL_TRANSFORM_WORLDSPACE));
	const CTransform t = world.Result<CTransform>(0);
	EXPECT_EQ(t.m_vPosition, origin);
	EXPECT_EQ(t.m_flScale, 1.0f);

	Call_t splitT("CPulseMathlib::SplitTransform");
	CTransform scaled = M::MakeTransform({1, 1, 1}, {0, 0, 0}, 3);
	splitT.Arg(0, PVAL_TRANSFORM, &scaled);
	splitT.Run();
	EXPECT_EQ(splitT.m_Out.FindSlotByName("Scale"), 2);
	EXPECT_EQ(splitT.Result<float>(2), 3.0f);

	Call_t pi("CPulseMathlib::Pi");
	pi.Run();
	EXPECT_EQ(pi.Result<float>(0), M::Pi());

	Call_t color("CPulseMathlib::MakeColor");
	int32 r = 256, g = -1, bl = 300;
	color.Arg(0, PVAL_INT, &r);
	color.Arg(1, PVAL_INT, &g);
	color.Arg(2, PVAL_INT, &bl);
	color.Run();
	const Color c = color.Result<Color>(0);
	// Gives each channel three decimal digits: 0 + 255 * 1000 + 44 * 1000000 = 44255000, the same
	// wrapped channels as the direct call.
	EXPECT_EQ(c.r() + c.g() * 1000 + c.b() * 1000000, 0 + 255000 + 44000000);
}
} // namespace
