#include <bitmap/soacontainer.h>

#include "bitmaptest.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float SoaTestValue(int x, int y, int z)
{
	return float((x * 7 + y * 13 + z * 29) % 23);
}

// A float container of the given size with attribute 0 per element and filled with SoaTestValue.
void SoaTestFillFloat(CSOAContainer& c, int cols, int rows, int slices)
{
	c.SetAttributeType(0, ATTRDATATYPE_FLOAT, true);
	c.AllocateData(cols, rows, slices);
	for (int z = 0; z < slices; ++z)
		for (int y = 0; y < rows; ++y)
			for (int x = 0; x < cols; ++x)
				*c.ElementPointer<float>(0, x, y, z) = SoaTestValue(x, y, z);
}

// The box filter as defined: the mean of the 2 x 2 (x 2) block, every input coordinate clamped.
float SoaTestBoxMean(const CSOAContainer& in, int x, int y, int z)
{
	auto e = [&in](int i, int j, int k) {
		i = i < in.NumCols() ? i : in.NumCols() - 1;
		j = j < in.NumRows() ? j : in.NumRows() - 1;
		k = k < in.NumSlices() ? k : in.NumSlices() - 1;
		return *in.ConstElementPointer<float>(0, i, j, k);
	};
	if (in.NumSlices() < 2)
		return ((e(2 * x, 2 * y, 0) + e(2 * x, 2 * y + 1, 0)) + (e(2 * x + 1, 2 * y, 0) + e(2 * x + 1, 2 * y + 1, 0))) *
			   0.25f;
	float s[2];
	for (int dz = 0; dz < 2; ++dz)
		s[dz] = (e(2 * x, 2 * y, 2 * z + dz) + e(2 * x, 2 * y + 1, 2 * z + dz)) +
				(e(2 * x + 1, 2 * y, 2 * z + dz) + e(2 * x + 1, 2 * y + 1, 2 * z + dz));
	return (s[0] + s[1]) * 0.125f;
}
} // namespace

TEST(SOAContainerLayout, StridesPaddingAndBlocks)
{
	struct Case
	{
		SOAAttributeType type;
		int size;
	};
	const Case cases[] = {{ATTRDATATYPE_FLOAT, 4},	{ATTRDATATYPE_VECTOR, 12}, {ATTRDATATYPE_INT, 4},
						  {ATTRDATATYPE_INT64, 8},	{ATTRDATATYPE_POINTER, 8}, {ATTRDATATYPE_UINT8, 1},
						  {ATTRDATATYPE_BYTE, 1}};
	CSOAContainer c;
	for (int a = 0; a < 7; ++a)
		c.SetAttributeType(a, cases[a].type, true);
	c.SetAttributeType(7, ATTRDATATYPE_FLOAT, false);
	EXPECT_FALSE(c.HasAllocatedMemory()); // defining types allocates nothing
	c.AllocateData(5, 3, 2);
	EXPECT_EQ(c.PaddedCols(), 8);
	EXPECT_FALSE(c.IsThreaded()); // 15 elements per slice
	const uint8* expected = static_cast<const uint8*>(c.AttrBase(0));
	for (int a = 0; a < 7; ++a)
	{
		EXPECT_EQ(SOAAttributeTypeSize(cases[a].type), cases[a].size) << a;
		EXPECT_EQ(c.ColumnStride(a), cases[a].size) << a;
		EXPECT_EQ(c.RowStride(a), cases[a].size * 8) << a;
		EXPECT_EQ(c.SliceStride(a), cases[a].size * 8 * 3) << a;
		// Per-element attributes follow one another in the main block without a gap.
		EXPECT_EQ(static_cast<const uint8*>(c.AttrBase(a)), expected) << a;
		expected += cases[a].size * 8 * 3 * 2;
	}
	// The constant is zeroed, has no strides and holds its value in four lanes.
	EXPECT_EQ(c.ColumnStride(7), 0);
	const float* constant = static_cast<const float*>(c.AttrBase(7));
	EXPECT_EQ(constant[0], 0.0f);
	EXPECT_EQ(constant[3], 0.0f);
	c.FillAttr(7, 2.5f);
	for (int lane = 0; lane < 4; ++lane)
		EXPECT_EQ(constant[lane], 2.5f) << lane;
	EXPECT_EQ(*c.ConstElementPointer<float>(7, 4, 2, 1), 2.5f);
	// An undefined attribute reads zeros wherever it is asked.
	EXPECT_EQ(c.GetAttributeType(8), ATTRDATATYPE_NONE);
	EXPECT_EQ(c.RowStride(8), 0);
	EXPECT_EQ(*c.ConstElementPointer<float>(8, 4, 2, 1), 0.0f);
	// The per-element iterator walks attributes 0 to 6 and stops.
	int seen = 0;
	for (CSOAAttrIterator it = c.BeginAttrs(); it.IsValid(); it.Next())
		EXPECT_EQ(it.m_nAttribute, seen++);
	EXPECT_EQ(seen, 7);

	CSOAContainer wide;
	wide.SetAttributeType(0, ATTRDATATYPE_FLOAT, true);
	wide.AllocateData(17, 16, 1);
	EXPECT_TRUE(wide.IsThreaded()); // 272 elements
	EXPECT_EQ(wide.PaddedCols(), 20);
}

TEST(SOAContainerLayout, AttributesDefinedAfterAllocation)
{
	CSOAContainer c;
	c.SetAttributeType(0, ATTRDATATYPE_FLOAT, true);
	c.AllocateData(6, 4, 1);
	CCapturedLog log;
	// A new per-element attribute gets its own block with the container's strides.
	c.SetAttributeType(1, ATTRDATATYPE_INT, true);
	EXPECT_TRUE(c.IsPerElement(1));
	EXPECT_EQ(c.RowStride(1), 4 * 8);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 6; ++x)
			*c.ElementPointer<int32>(1, x, y) = x + 10 * y;
	EXPECT_EQ(*c.ConstElementPointer<int32>(1, 5, 3), 35);
	// A new constant is zeroed; a constant may then become per-element (or change type) without a warning.
	c.SetAttributeType(2, ATTRDATATYPE_FLOAT, false);
	EXPECT_EQ(static_cast<const float*>(c.AttrBase(2))[0], 0.0f);
	c.SetAttributeType(2, ATTRDATATYPE_FLOAT, true);
	EXPECT_TRUE(c.IsPerElement(2));
	EXPECT_EQ(c.ColumnStride(2), 4);
	c.SetAttributeType(3, ATTRDATATYPE_FLOAT, false);
	c.SetAttributeType(3, ATTRDATATYPE_INT64, false);
	EXPECT_EQ(c.GetAttributeType(3), ATTRDATATYPE_INT64);
	// The same type again for a per-element attribute changes nothing and says nothing.
	c.SetAttributeType(1, ATTRDATATYPE_INT, true);
	EXPECT_EQ(*c.ConstElementPointer<int32>(1, 5, 3), 35);
	EXPECT_FALSE(log.Contains("trying to change type"));

	// The definitions carry over to an empty container, names do not.
	c.SetAttributeName(1, "Index");
	CSOAContainer copy;
	copy.CopyAttributeDefinitions(c);
	EXPECT_EQ(copy.GetAttributeType(1), ATTRDATATYPE_INT);
	EXPECT_TRUE(copy.IsPerElement(1));
	EXPECT_EQ(copy.GetAttributeType(3), ATTRDATATYPE_INT64);
	EXPECT_FALSE(copy.IsPerElement(3));
	EXPECT_STREQ(copy.GetAttributeName(1), "");
	copy.AllocateData(6, 4, 1);
	copy.CopyAttrFrom(c, 1);
	EXPECT_EQ(*copy.ConstElementPointer<int32>(1, 5, 3), 35);

	// A crop keeps the per-element values of the attributes added late.
	c.Crop(2, 1, 0, 3, 2, 1);
	ASSERT_EQ(c.NumCols(), 3);
	EXPECT_EQ(*c.ConstElementPointer<int32>(1, 0, 0), 12);
	EXPECT_EQ(*c.ConstElementPointer<int32>(1, 2, 1), 24);
}

TEST(SOAContainerCopy, RegionLandsAtTheDestinationCorner)
{
	CSOAContainer src;
	src.SetAttributeType(1, ATTRDATATYPE_FLOAT, false);
	SoaTestFillFloat(src, 6, 5, 2);
	src.FillAttr(1, 9.0f);
	CSOAContainer dst;
	dst.SetAttributeType(1, ATTRDATATYPE_FLOAT, false);
	dst.SetAttributeType(0, ATTRDATATYPE_FLOAT, true);
	dst.AllocateData(6, 5, 2);
	dst.FillAttr(0, -1.0f);
	// The inclusive box x 1..3, y 2..4, slice 1 goes to (2, 0, 0).
	dst.CopyRegionFrom(src, 1, 3, 2, 4, 1, 1, 2, 0, 0);
	for (int y = 0; y < 5; ++y)
		for (int x = 0; x < 6; ++x)
		{
			const bool inside = x >= 2 && x <= 4 && y <= 2;
			const float want = inside ? SoaTestValue(x - 1, y + 2, 1) : -1.0f;
			EXPECT_EQ(*dst.ConstElementPointer<float>(0, x, y, 0), want) << x << "," << y;
			EXPECT_EQ(*dst.ConstElementPointer<float>(0, x, y, 1), -1.0f) << x << "," << y;
		}
	// Constant attributes are not part of a region copy.
	EXPECT_EQ(*dst.ConstElementPointer<float>(1, 0, 0, 0), 0.0f);
}

TEST(SOAContainerSample, ClampAndWrap)
{
	CSOAContainer c;
	SoaTestFillFloat(c, 3, 2, 1);
	auto e = [&c](int x, int y) { return *c.ConstElementPointer<float>(0, x, y); };
	struct Case
	{
		float x, y;
		bool clamp;
		float want;
	};
	const Case cases[] = {
		{0.5f, 0.5f, true, e(0, 0)},
		{2.5f, 1.5f, false, e(2, 1)},
		{-10.0f, -10.0f, true, e(0, 0)},
		{10.0f, 10.0f, true, e(2, 1)},
		{1.0f, 0.5f, true, (e(0, 0) + e(1, 0)) * 0.5f},
		// Wrapping: x = 0 lies halfway between the last and the first column, y = 2 between the last and first row.
		{0.0f, 0.5f, false, e(2, 0) + (e(0, 0) - e(2, 0)) * 0.5f},
		{0.5f, 2.0f, false, e(0, 1) + (e(0, 0) - e(0, 1)) * 0.5f},
		// Clamped at the far edge there is nothing to blend with.
		{3.0f, 0.5f, true, e(2, 0)},
	};
	for (const Case& t : cases)
		EXPECT_FLOAT_EQ(c.SampleAttrBilinear(0, t.x, t.y, t.clamp), t.want) << t.x << "," << t.y << " " << t.clamp;
}

TEST(SOAContainerSample, CoordinatesWithoutAnElementStayInside)
{
	// A coordinate that is no number has no element: it samples the first. Wrapping keeps a coordinate a whole period
	// or more outside (or one that the added period rounds onto the far edge) on the elements it wraps to.
	CSOAContainer c;
	SoaTestFillFloat(c, 3, 2, 1);
	auto e = [&c](int x, int y) { return *c.ConstElementPointer<float>(0, x, y); };
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		float x, y;
		bool clamp;
		float want;
	};
	const Case cases[] = {
		{nan, nan, true, e(0, 0)},
		{nan, 1.5f, true, e(0, 1)},
		{nan, nan, false, e(0, 0)},
		{2.5f, nan, false, e(2, 0)},
		{std::numeric_limits<float>::infinity(), 0.5f, false, e(0, 0)},
		{0.5f + 2 * 3, 1.5f, false, e(0, 1)},
		{1.5f - 3 * 2, 0.5f + 5 * 2, false, e(1, 0)},
		{0.5f - 1e-7f, 0.5f, false, e(0, 0)},
	};
	for (const Case& t : cases)
		EXPECT_EQ(c.SampleAttrBilinear(0, t.x, t.y, t.clamp), t.want) << t.x << "," << t.y << " " << t.clamp;
}

TEST(SOAContainerBoxFilter, EveryPathGivesTheDefinition)
{
	struct Case
	{
		int inCols, inRows, inSlices, cols, rows, slices;
	};
	const Case cases[] = {
		{16, 16, 1, 8, 8, 1},	  // wide path, one thread
		{17, 6, 1, 8, 3, 1},	  // odd input width on the wide path
		{15, 6, 1, 8, 3, 1},	  // input one column short: the last group clamps
		{10, 7, 1, 5, 4, 1},	  // element-wise, odd height clamps the last row
		{8, 8, 3, 4, 4, 2},		  // 3D: slice 1 averages input slice 2 with itself
		{80, 40, 3, 40, 20, 2},	  // 3D element-wise, threaded size
		{96, 40, 3, 48, 20, 2},	  // 3D wide and threaded
		{97, 41, 1, 48, 21, 1},	  // 2D wide and threaded with clamped edges
	};
	for (const Case& t : cases)
	{
		CSOAContainer in;
		SoaTestFillFloat(in, t.inCols, t.inRows, t.inSlices);
		CSOAContainer out;
		out.SetAttributeType(0, ATTRDATATYPE_FLOAT, true);
		out.AllocateData(t.cols, t.rows, t.slices);
		out.FillAttr(0, -100.0f);
		out.QuarterSizeAttrWithBoxFilter(&in, 0, 0, nullptr);
		const int outSlices = t.inSlices < 2 ? 1 : t.slices;
		for (int z = 0; z < outSlices; ++z)
			for (int y = 0; y < t.rows; ++y)
				for (int x = 0; x < t.cols; ++x)
					ASSERT_EQ(*out.ConstElementPointer<float>(0, x, y, z), SoaTestBoxMean(in, x, y, z))
						<< t.inCols << "x" << t.inRows << "x" << t.inSlices << " at " << x << "," << y << "," << z;
	}
}
