// Paths with fewer, as many and more nodes than the export keeps its per-node lists for on the stack: each node's
// tint and radius scale reach the compile keys and the start of its segment's samples as the node's own look-ups
// give them, however many nodes there are.
#include "pathtestsupport.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/paths/mappathexport.h>
#include <mathlib/colorconversion.h>
#include <mathlib/nameddatastream.h>
#include <plinth0/keyvalues.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives the list as text without a header, the form in which the path's keys store it. A null
// result becomes empty text, as a std::string must not be built from null.
std::string ListText(const KeyValues3& list)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&list, &error, &text));
	return text.Get() ? text.Get() : "";
}

// Compares the bits and not the values, so 0 and -0 differ and even a last-bit rounding difference
// fails.
bool SameFloatBits(float a, float b)
{
	return std::memcmp(&a, &b, sizeof(float)) == 0;
}

class MapPathManyNodesTest : public PathDocTest
{
};

TEST_F(MapPathManyNodesTest, EveryNodesTintAndScaleReachTheKeysAndItsSamples)
{
	// 15, 16 and 17 step across 16 one node at a time, so an off-by-one there shows at its exact
	// count; 2 is the shortest path with a segment.
	for (const int count : {2, 15, 16, 17, 40})
	{
		SCOPED_TRACE(count);
		std::vector<Vector> points;
		for (int i = 0; i < count; ++i)
			points.push_back(Vector(64.0f * i, 20.0f * std::sin(0.9f * i), 8.0f * (i % 3)));
		CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE, points);
		ASSERT_NE(path, nullptr);
		std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		ASSERT_EQ(int(nodes.size()), count);

		// Whole and fractional scales, every node a tint of its own.
		KeyValues3 colorList, scaleList;
		// The arrays get their full size first, because the loop below fills the elements by
		// index.
		colorList.SetToEmptyArray();
		colorList.SetArrayElementCount(count);
		scaleList.SetToEmptyArray();
		scaleList.SetArrayElementCount(count);
		std::vector<Color> colors;
		std::vector<float> scales;
		for (int i = 0; i < count; ++i)
		{
			// Node 39 gets "55 117 17". Red falls by 5 per node and would drop below 0 from node
			// 51 on, so a count above 51 needs another formula.
			nodes[size_t(i)]->SetKeyValue(
				"color_tint", (std::to_string(250 - 5 * i) + " " + std::to_string(3 * i) + " 17").c_str());
			// Odd nodes get whole numbers, such as "3" for node 1, and even nodes get decimals,
			// such as "0.500000" for node 0.
			nodes[size_t(i)]->SetKeyValue(
				"radius_scale", i % 2 ? std::to_string(i + 2).c_str() : std::to_string(0.5f + 0.25f * i).c_str());
			Color color;
			// The expected values are read back through the node, so they have passed through its
			// own parsing and rounding.
			nodes[size_t(i)]->GetRenderColor(&color);
			colors.push_back(color);
			scales.push_back(nodes[size_t(i)]->GetKeyValueFloat("radius_scale", 0.0f));
			const float rgb[3] = {color.r() / 255.0f, color.g() / 255.0f, color.b() / 255.0f};
			colorList.GetArrayElement(i)->SetFloatArray(3, rgb, KV3_SUBTYPE_VECTOR);
			scaleList.GetArrayElement(i)->SetDouble(scales.back(), KV3_SUBTYPE_FLOAT32);
		}

		KeyValues* block = new KeyValues("entity");
		ASSERT_TRUE(path->WriteKeyValues(block));
		EXPECT_EQ(std::string(block->GetString("pathNodeColors", "<none>")), ListText(colorList));
		EXPECT_EQ(std::string(block->GetString("pathNodeRadiusScales", "<none>")), ListText(scaleList));
		block->deleteThis();

		CNamedDataStreamSet set;
		ASSERT_TRUE(path->ExportVertexData(&set));
		const CNamedDataStream* colorStream = set.GetStream(set.FindStreamByName("color"));
		const CNamedDataStream* radiusStream = set.GetStream(set.FindStreamByName("radius"));
		ASSERT_NE(colorStream, nullptr);
		ASSERT_NE(radiusStream, nullptr);
		CUtlVector<Vector> samples;
		CUtlVector<int> starts;
		path->SamplePath(PATH_SAMPLE_SPACING, path->GetParticleSnapshotSpacing(), &samples, nullptr, nullptr, nullptr,
			&starts, nullptr);
		// There is one start per node, but the loop below stops before the last node, which has no
		// next node to form a segment with.
		ASSERT_EQ(starts.Count(), count);
		// Equal counts are what allow a start index into these samples to be used on the streams'
		// elements.
		ASSERT_EQ(set.GetElementCount(), samples.Count());
		// A segment's first sample carries its first node's values unmixed.
		for (int i = 0; i + 1 < count; ++i)
		{
			Vector linear;
			// The tint is in sRGB bytes while the stream holds linear floats, so the expected
			// colour is converted first.
			SRGBBytesToLinearColor(linear, colors[size_t(i)]);
			const uint32* color = colorStream->GetElement(starts[i]);
			const uint32* radius = radiusStream->GetElement(starts[i]);
			ASSERT_NE(color, nullptr);
			ASSERT_NE(radius, nullptr);
			float rgb[3], scale;
			// The stream hands out 32-bit words that hold float bits; memcpy reads them as floats
			// without converting the number.
			std::memcpy(rgb, color, sizeof(rgb));
			std::memcpy(&scale, radius, sizeof(scale));
			EXPECT_TRUE(SameFloatBits(rgb[0], linear.x) && SameFloatBits(rgb[1], linear.y) &&
						SameFloatBits(rgb[2], linear.z))
				<< "node " << i;
			EXPECT_TRUE(SameFloatBits(scale, scales[size_t(i)])) << "node " << i << " scale " << scale;
		}
	}
}
} // namespace
