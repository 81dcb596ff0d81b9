// Pack and unpack operators: the colour byte mapping both ways, the dirty tests, and the defaults of every pair.
#include "movieoperatortest.h"

#include <movieobjects/dmepackoperators.h>

#include <cmath>
#include <limits>

namespace
{
using PackOperatorTest = MovieOperatorTest;

// Operate is called directly here, without a framework pass, so the checks see just this
// operator's mapping and its own dirty test.
TEST_F(PackOperatorTest, UnpackColourScalesBytesIntoUnitFloats)
{
	CDmeUnpackColorOperator* pUnpack = New<CDmeUnpackColorOperator>("DmeUnpackColorOperator");
	ASSERT_NE(pUnpack, nullptr);
	pUnpack->SetValue("color", Color(255, 128, 0, 255));
	pUnpack->Operate();
	// Slightly more than 1/256 (0.00390625), so byte 255 unpacks to about 0.9961 and not to 1.0,
	// and byte 128 to just over 0.5.
	const float c = 0.0039062654f;
	EXPECT_FLOAT_EQ(pUnpack->GetValue<float>("red"), 255 * c);
	EXPECT_NEAR(pUnpack->GetValue<float>("red"), 0.9961f, 1e-4f);
	EXPECT_NEAR(pUnpack->GetValue<float>("green"), 0.5f, 1e-4f);
	EXPECT_EQ(pUnpack->GetValue<float>("blue"), 0.0f);
	EXPECT_NEAR(pUnpack->GetValue<float>("alpha"), 0.9961f, 1e-4f);
	// Every byte survives the round through the floats, so an unpacked colour tests clean.
	pUnpack->ClearDirty();
	EXPECT_FALSE(pUnpack->IsDirty());
	for (int b = 0; b < 256; ++b)
	{
		// Red and green together run through all 256 byte values in opposite directions, while
		// blue stays within 0 to 127 and alpha is fixed.
		pUnpack->SetValue("color", Color(b, 255 - b, b / 2, 7));
		pUnpack->Operate();
		pUnpack->ClearDirty();
		EXPECT_FALSE(pUnpack->IsDirty()) << b;
	}
	// A float set from outside makes it dirty; so does a NaN.
	pUnpack->SetValue("green", 0.25f);
	// ClearDirty drops the flag that SetValue raised, so a dirty answer after it must come from
	// comparing the floats with the colour. The loop left the colour at (255, 0, 127, 7), and 0.25
	// does not match a green byte of 0.
	pUnpack->ClearDirty();
	EXPECT_TRUE(pUnpack->IsDirty());
	// The green byte is still 0, which is also what packing makes of a NaN. Comparing clamped
	// bytes alone would therefore call this clean; the NaN has to count as a difference by itself.
	pUnpack->SetValue("green", std::numeric_limits<float>::quiet_NaN());
	pUnpack->ClearDirty();
	EXPECT_TRUE(pUnpack->IsDirty());
}

TEST_F(PackOperatorTest, PackColourTruncatesAndClampsEachChannel)
{
	CDmePackColorOperator* pPack = New<CDmePackColorOperator>("DmePackColorOperator");
	ASSERT_NE(pPack, nullptr);
	// A new pack operator starts out consistent: alpha 1 already matches the opaque black default,
	// so the first Operate leaves the colour as it was.
	EXPECT_FLOAT_EQ(pPack->GetValue<float>("alpha"), 1.0f);
	EXPECT_EQ(pPack->GetValue<Color>("color"), Color(0, 0, 0, 255));
	pPack->Operate();
	EXPECT_EQ(pPack->GetValue<Color>("color"), Color(0, 0, 0, 255));

	struct Case
	{
		float value;
		int byte;
	};
	// Values far outside the int range and NaN (as a file may hold) clamp instead of converting undefinedly.
	const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {-0.2f, 0}, {2.0f, 255}, {0.003f, 0}, {0.0040f, 1}, {1e20f, 255},
		{-1e20f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
	// Fractions are cut off, not rounded. With the unpack scale as divisor, 0.5 gives about
	// 127.9995 and so 127, 0.003 gives about 0.77 and so 0, and 0.0040 gives about 1.02 and so 1.
	for (const Case& c : cases)
	{
		pPack->SetValue("red", c.value);
		pPack->Operate();
		EXPECT_EQ(pPack->GetValue<Color>("color").r(), c.byte) << c.value;
	}
}

TEST_F(PackOperatorTest, EveryPairHasItsAttributesDefaultsAndDirection)
{
	struct Pair
	{
		const char* pack;
		const char* unpack;
		const char* compound;
		int type;
		// Number of float attributes: the inputs of the pack operator and the outputs of the
		// unpack operator.
		int components;
		bool dirtyAtFirst; // the compound's default differs from the zero floats
	};
	const Pair pairs[] = {
		{"DmePackColorOperator", "DmeUnpackColorOperator", "color", AT_COLOR, 4, true},
		{"DmePackVector2Operator", "DmeUnpackVector2Operator", "vector", AT_VECTOR2, 2, false},
		{"DmePackVector3Operator", "DmeUnpackVector3Operator", "vector", AT_VECTOR3, 3, false},
		{"DmePackVector4Operator", "DmeUnpackVector4Operator", "vector", AT_VECTOR4, 4, false},
		{"DmePackQAngleOperator", "DmeUnpackQAngleOperator", "qangle", AT_QANGLE, 3, false},
		{"DmePackQuaternionOperator", "DmeUnpackQuaternionOperator", "quaternion", AT_QUATERNION, 4, true},
		{"DmePackVMatrixOperator", "DmeUnpackVMatrixOperator", "vmatrix", AT_VMATRIX, 16, true},
	};
	for (const Pair& p : pairs)
	{
		SCOPED_TRACE(p.pack);
		// The type name picks the class that is created; the shared base CDmeCompoundOperator lets
		// one loop handle every pair.
		CDmeCompoundOperator* pPack = New<CDmeCompoundOperator>(p.pack);
		CDmeCompoundOperator* pUnpack = New<CDmeCompoundOperator>(p.unpack);
		ASSERT_NE(pPack, nullptr);
		ASSERT_NE(pUnpack, nullptr);
		EXPECT_TRUE(pPack->IsA(g_pDataModel->FindSymbol(p.pack)));
		EXPECT_FALSE(pPack->IsA(g_pDataModel->FindSymbol(p.unpack)));
		// Depth 1 makes DmeOperator the direct parent in the element type hierarchy: the shared
		// C++ base adds no level there.
		EXPECT_EQ(pUnpack->GetInheritanceDepth(g_pDataModel->FindSymbol("DmeOperator")), 1);
		ASSERT_NE(pPack->GetCompoundAttribute(), nullptr);
		EXPECT_EQ(pPack->GetCompoundAttribute()->GetType(), p.type);
		EXPECT_STREQ(pPack->GetCompoundAttribute()->GetName(), p.compound);

		CUtlVector<CDmAttribute*> packIn, packOut, unpackIn, unpackOut;
		pPack->GetInputAttributes(packIn);
		pPack->GetOutputAttributes(packOut);
		pUnpack->GetInputAttributes(unpackIn);
		pUnpack->GetOutputAttributes(unpackOut);
		EXPECT_EQ(packIn.Count(), p.components);
		EXPECT_EQ(unpackOut.Count(), p.components);
		ASSERT_EQ(packOut.Count(), 1);
		EXPECT_EQ(packOut[0], pPack->GetCompoundAttribute());
		ASSERT_EQ(unpackIn.Count(), 1);

		// A new operator starts with its dirty flag set. Clearing it first leaves only the value
		// comparison, for example a default alpha byte of 255 against a float of 0.
		pUnpack->ClearDirty();
		EXPECT_EQ(pUnpack->IsDirty(), p.dirtyAtFirst);
		// Unpacking then packing the same values gives the compound back, and both test clean.
		pUnpack->Operate();
		// Copying by index relies on both operators of a pair listing their components in the same
		// order.
		for (int k = 0; k < p.components; ++k)
			pPack->GetComponentAttribute(k)->SetValue(pUnpack->GetComponentAttribute(k)->GetValue<float>());
		pPack->Operate();
		// Comparing the values as text avoids a separate typed comparison for each compound type.
		char a[256], b[256];
		pPack->GetCompoundAttribute()->GetValueAsString(a, sizeof(a));
		pUnpack->GetCompoundAttribute()->GetValueAsString(b, sizeof(b));
		EXPECT_STREQ(a, b);
		pPack->ClearDirty();
		pUnpack->ClearDirty();
		EXPECT_FALSE(pPack->IsDirty());
		EXPECT_FALSE(pUnpack->IsDirty());
	}
}

TEST_F(PackOperatorTest, MatrixComponentsAreRowByRow)
{
	CDmeUnpackVMatrixOperator* pUnpack = New<CDmeUnpackVMatrixOperator>("DmeUnpackVMatrixOperator");
	// The floats start at zero, so the ones on the diagonal appear only after Operate has unpacked
	// the default identity matrix.
	pUnpack->Operate();
	for (int r = 0; r < 4; ++r)
	{
		for (int c = 0; c < 4; ++c)
		{
			char name[8];
			snprintf(name, sizeof(name), "m%d%d", r, c);
			EXPECT_EQ(pUnpack->GetValue<float>(name), r == c ? 1.0f : 0.0f) << name;
		}
	}
	VMatrix m;
	SetIdentityVMatrix(m);
	// An off-diagonal entry tells rows from columns: a transposed mapping would put the 42 into
	// m31 instead of m13.
	m[1][3] = 42.0f;
	pUnpack->SetValue("vmatrix", m);
	pUnpack->Operate();
	EXPECT_EQ(pUnpack->GetValue<float>("m13"), 42.0f);
	EXPECT_EQ(pUnpack->GetValue<float>("m31"), 0.0f);
}

TEST_F(PackOperatorTest, PackRunsInAPassAfterItsFloatsChange)
{
	CDmePackVector3Operator* pPack = New<CDmePackVector3Operator>("DmePackVector3Operator");
	pPack->SetValue("y", 5.0f);
	RunPass({pPack});
	EXPECT_EQ(pPack->GetValue<Vector>("vector"), Vector(0, 5, 0));
	pPack->SetValue("z", -1.0f);
	// The operator is still registered from RunPass, so a second pass needs no new SetOperators.
	// Changing z made it dirty again, which gets it selected.
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(pPack->GetValue<Vector>("vector"), Vector(0, 5, -1));
}
} // namespace
