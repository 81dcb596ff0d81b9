// The path's export reads each node's name, tint and radius scale in one walk of the node's key list. Whatever the
// spelling, the neighbours, the duplicates or the length of that list, every value it writes must be what the node's
// own key look-up gives: the keys, the colour and radius lists and the sampled streams are compared with values taken
// through GetKeyValue, GetRenderColor and GetKeyValueFloat.
#include "pathtestsupport.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/paths/mappathexport.h>
#include <mathlib/colorconversion.h>
#include <mathlib/nameddatastream.h>
#include <plinth0/keyvalues.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// What the node's own look-ups say.
struct NodeKeyOracle_t
{
	std::string m_Name;
	Color m_Color;
	float m_flRadiusScale = 0.0f;
};

// Reads one node through the look-ups the export is measured against. It has to run after a row's
// setup has changed the keys, since it copies the values and does not follow later changes.
NodeKeyOracle_t OracleOf(const CMapPathNode* node)
{
	NodeKeyOracle_t oracle;
	// The look-up may give null for a node without a name; a std::string cannot be built from
	// null, so null becomes the empty name.
	const char* name = node->GetKeyValue("node_name");
	oracle.m_Name = name ? name : "";
	node->GetRenderColor(&oracle.m_Color);
	// A node without the key counts as 0, not 1. That matters later: 1 is the value that needs no
	// list, so a missing key is enough to have the radius scales written.
	oracle.m_flRadiusScale = node->GetKeyValueFloat("radius_scale", 0.0f);
	return oracle;
}

// Turns a list into text without the header, the form in which the block's string values are
// compared. A failed save is reported as a test failure here, and the caller still gets a string.
std::string ListText(const KeyValues3& list)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&list, &error, &text));
	return text.Get() ? text.Get() : "";
}

// The three compile keys as the node values give them; "<none>" where the key is not written.
struct ExpectedKeys_t
{
	std::string m_Names = "<none>";
	std::string m_Colors = "<none>";
	std::string m_RadiusScales = "<none>";
};

// Builds the three keys from the looked-up values alone, without calling the export. Each key has
// its own condition for being written, but once a colour or scale list is written it holds an
// entry for every node, also for those with the plain value.
ExpectedKeys_t ExpectedKeysOf(const std::vector<NodeKeyOracle_t>& nodes)
{
	ExpectedKeys_t expected;
	std::string names;
	bool anyName = false, anyColor = false, anyScale = false;
	KeyValues3 colors, scales;
	colors.SetToEmptyArray();
	// Sized ahead, so that each node's entry can be filled in by its index in the loop.
	colors.SetArrayElementCount(int(nodes.size()));
	scales.SetToEmptyArray();
	scales.SetArrayElementCount(int(nodes.size()));
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		const NodeKeyOracle_t& node = nodes[i];
		if (!node.m_Name.empty())
		{
			anyName = true;
			if (node.m_Name.find(';') == std::string::npos)
				names += std::to_string(i) + ": " + node.m_Name + ";";
		}
		const Color& c = node.m_Color;
		anyColor = anyColor || c.r() != 255 || c.g() != 255 || c.b() != 255;
		// Bytes become fractions of 255, so a tint of 10 20 30 is listed as about 0.039, 0.078 and
		// 0.118. The results are compared as text, so even a small rounding difference would show.
		const float values[3] = {c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f};
		colors.GetArrayElement(int(i))->SetFloatArray(3, values, KV3_SUBTYPE_VECTOR);
		anyScale = anyScale || node.m_flRadiusScale != 1.0f;
		scales.GetArrayElement(int(i))->SetDouble(node.m_flRadiusScale, KV3_SUBTYPE_FLOAT32);
	}
	if (anyName)
		expected.m_Names = names;
	if (anyColor)
		expected.m_Colors = ListText(colors);
	if (anyScale)
		expected.m_RadiusScales = ListText(scales);
	return expected;
}

// Stricter than ==: 0.0 and -0.0 count as different, and a NaN equals one with the same bits.
bool SameFloatBits(float a, float b)
{
	return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// A change to the three nodes' keys of a fresh three-node path.
struct NodeKeyCase_t
{
	const char* m_pszLabel;
	std::function<void(std::vector<CMapPathNode*>&)> m_Setup;
};

// Adds keys that no export reads, newest first as the node lists them.
void AddOtherKeys(CMapPathNode* node, int count)
{
	for (int k = 0; k < count; ++k)
		node->SetKeyValue(("unread_" + std::to_string(k)).c_str(), "1");
}

// Puts the key under exactly this spelling (the node's own setter keeps the spelling already there).
void SetKeySpelling(CMapPathNode* node, const char* spelling, const char* value)
{
	node->GetProperties()->SetValue(spelling, value);
}

// Each row gets a path of its own, so no row sees another's keys. The rows state no expected
// values; those come from the node after the setup has run.
const NodeKeyCase_t s_NodeKeyCases[] = {
    {"the keys as the map conversion writes them",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     nodes[1]->SetKeyValue("color_tint", "10 20 30");
	     nodes[2]->SetKeyValue("node_name", "end");
     }},
    {"other letter cases",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     // Cleared first, so that the odd spelling set below is the one spelling of this key. Node
	     // 1 gets none back and takes the look-up's fallback of 0.
	     for (CMapPathNode* node : nodes)
		     node->ClearKey("radius_scale");
	     SetKeySpelling(nodes[0], "RADIUS_SCALE", "2.5");
	     SetKeySpelling(nodes[1], "Color_Tint", "1 2 3");
	     SetKeySpelling(nodes[2], "NoDe_NaMe", "named");
	     SetKeySpelling(nodes[2], "Radius_scale", "0.25");
     }},
    {"names that start or end as the read ones do",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     for (CMapPathNode* node : nodes)
	     {
		     // Each of these is a read key cut short at either end or made longer. A comparison of
		     // only the beginning, the end or the length would pick up a wrong value, such as 9 or
		     // 8 for the radius scale.
		     node->SetKeyValue("radius", "9");
		     node->SetKeyValue("radius_scale_max", "8");
		     node->SetKeyValue("color", "1 2 3");
		     node->SetKeyValue("color_tin", "4 5 6");
		     node->SetKeyValue("node", "x");
		     node->SetKeyValue("node_names", "y");
		     node->SetKeyValue("ode_name", "z");
	     }
	     // Without the real key on this node, a near miss taken for it cannot be hidden by the
	     // right value.
	     nodes[1]->ClearKey("radius_scale");
     }},
    {"two spellings of one key: the first of the list answers",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     SetKeySpelling(nodes[0], "RADIUS_SCALE", "3");
	     SetKeySpelling(nodes[1], "color_tint", "50 60 70");
	     SetKeySpelling(nodes[1], "COLOR_TINT", "80 90 100");
	     SetKeySpelling(nodes[2], "node_name", "first");
	     SetKeySpelling(nodes[2], "Node_Name", "second");
     }},
    {"a long key list with the read keys met first",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     for (CMapPathNode* node : nodes)
	     {
		     AddOtherKeys(node, 30);
		     // Cleared and set again, so that it enters as a new key ahead of the thirty others
		     // instead of being changed in its old place.
		     node->ClearKey("radius_scale");
		     node->SetKeyValue("radius_scale", "4");
		     node->SetKeyValue("color_tint", "7 8 9");
		     node->SetKeyValue("node_name", "early");
	     }
     }},
    {"a long key list with the read keys met last",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     // Set before the thirty others, which then stand in front of it.
	     nodes[0]->SetKeyValue("color_tint", "200 100 0");
	     nodes[1]->SetKeyValue("node_name", "late");
	     for (CMapPathNode* node : nodes)
		     AddOtherKeys(node, 30);
	     nodes[2]->SetKeyValue("radius_scale", "6");
     }},
    {"a list just past the walk, read keys on both sides of it",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     for (int n = 0; n < 3; ++n)
	     {
		     nodes[size_t(n)]->SetKeyValue("node_name", "old");
		     // Nodes 0, 1 and 2 get 9, 10 and 11 other keys, with the tint in front of them and
		     // the name behind. The three lists differ by one in length, so a limit that is off by
		     // one shows on one of them.
		     AddOtherKeys(nodes[size_t(n)], 9 + n);
		     nodes[size_t(n)]->SetKeyValue("color_tint", "1 1 1");
	     }
     }},
    {"no read keys at all",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     // All three scales then read as 0, so a list of zeros is expected, not a missing key.
	     for (CMapPathNode* node : nodes)
		     node->ClearKey("radius_scale");
     }},
    {"empty values",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     nodes[0]->SetKeyValue("radius_scale", "");
	     nodes[1]->SetKeyValue("color_tint", "");
	     nodes[2]->SetKeyValue("node_name", "");
     }},
    {"tints out of range, short, long or not numbers",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     nodes[0]->SetKeyValue("color_tint", "300 -1 7x");
	     nodes[1]->SetKeyValue("color_tint", "12");
	     nodes[2]->SetKeyValue("color_tint", "  5 6 7 8");
     }},
    {"tints that hold no number",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     nodes[0]->SetKeyValue("color_tint", "a b c");
	     // White is the tint that needs no list, so this node alone would not cause the colours to
	     // be written.
	     nodes[1]->SetKeyValue("color_tint", "255 255 255");
	     nodes[2]->SetKeyValue("color_tint", "1 x 3");
     }},
    {"a name holding a separator",
     [](std::vector<CMapPathNode*>& nodes)
     {
	     nodes[0]->SetKeyValue("node_name", "a;b");
	     nodes[1]->SetKeyValue("node_name", "b");
     }},
};

class PathNodeKeysTest : public PathDocTest
{
};

// Checks three ways out against the same looked-up values: the entity's key block, the two list
// formatters called directly, and the sampled vertex streams.
TEST_F(PathNodeKeysTest, ExportedKeysAndStreamsAreWhatEachNodeLooksUp)
{
	for (const NodeKeyCase_t& row : s_NodeKeyCases)
	{
		SCOPED_TRACE(row.m_pszLabel);
		CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE,
		                                   {Vector(0, 0, 0), Vector(64, 0, 16), Vector(128, 32, 0)});
		ASSERT_NE(path, nullptr);
		std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		ASSERT_EQ(nodes.size(), 3u);
		row.m_Setup(nodes);

		std::vector<NodeKeyOracle_t> oracle;
		for (const CMapPathNode* node : nodes)
			oracle.push_back(OracleOf(node));
		const ExpectedKeys_t expected = ExpectedKeysOf(oracle);

		KeyValues* block = new KeyValues("entity");
		ASSERT_TRUE(path->WriteKeyValues(block));
		EXPECT_EQ(std::string(block->GetString("pathNodeNames", "<none>")), expected.m_Names);
		EXPECT_EQ(std::string(block->GetString("pathNodeColors", "<none>")), expected.m_Colors);
		EXPECT_EQ(std::string(block->GetString("pathNodeRadiusScales", "<none>")), expected.m_RadiusScales);
		block->deleteThis();

		// The per-node lists on their own read the same values.
		CUtlVector<CMapPathNode*> list;
		for (CMapPathNode* node : nodes)
			list.AddToTail(node);
		CUtlString text;
		EXPECT_EQ(FormatPathNodeColors(list, &text) ? std::string(text.Get()) : std::string("<none>"),
		          expected.m_Colors);
		EXPECT_EQ(FormatPathNodeRadiusScales(list, &text) ? std::string(text.Get()) : std::string("<none>"),
		          expected.m_RadiusScales);

		// The first sample of each segment carries its first node's own values; the last sample ends the last segment,
		// at f = 1 of its interpolation from the node before.
		CNamedDataStreamSet set;
		ASSERT_TRUE(path->ExportVertexData(&set));
		const CNamedDataStream* colors = set.GetStream(set.FindStreamByName("color"));
		const CNamedDataStream* radii = set.GetStream(set.FindStreamByName("radius"));
		ASSERT_NE(colors, nullptr);
		ASSERT_NE(radii, nullptr);
		CUtlVector<Vector> points;
		CUtlVector<int> starts;
		// Sampled with the path's own spacing to learn at which sample each node lies. The equal
		// counts checked below tie these indices to the stream's elements.
		path->SamplePath(PATH_SAMPLE_SPACING, path->GetParticleSnapshotSpacing(), &points, nullptr, nullptr, nullptr,
		                 &starts, nullptr);
		ASSERT_EQ(starts.Count(), 3);
		ASSERT_EQ(set.GetElementCount(), points.Count());
		for (int i = 0; i < 3; ++i)
		{
			const int sample = starts[i];
			Vector linear;
			// The stream holds linear colour, while the tint key and the compile key hold sRGB
			// bytes.
			SRGBBytesToLinearColor(linear, oracle[size_t(i)].m_Color);
			float expectedScale = oracle[size_t(i)].m_flRadiusScale;
			if (i == 2)
			{
				Vector before;
				SRGBBytesToLinearColor(before, oracle[1].m_Color);
				const float f = float(starts[2] - starts[1]) / float(starts[2] - starts[1]);
				// With f at 1 this is still not always the end value in floats: from 1 to 0.1 it
				// gives about 0.10000002, not 0.1. The comparison is by bits, so the expected
				// value goes through the same steps.
				linear = before + (linear - before) * f;
				expectedScale = oracle[1].m_flRadiusScale + (expectedScale - oracle[1].m_flRadiusScale) * f;
			}
			const uint32* color = colors->GetElement(sample);
			const uint32* radius = radii->GetElement(sample);
			ASSERT_NE(color, nullptr);
			ASSERT_NE(radius, nullptr);
			float rgb[3], scale;
			// The stream hands out 32-bit words; copying the bytes reads them as floats without
			// converting the numbers.
			std::memcpy(rgb, color, sizeof(rgb));
			std::memcpy(&scale, radius, sizeof(scale));
			EXPECT_TRUE(SameFloatBits(rgb[0], linear.x) && SameFloatBits(rgb[1], linear.y) &&
			            SameFloatBits(rgb[2], linear.z))
			    << "node " << i << " colour " << rgb[0] << " " << rgb[1] << " " << rgb[2];
			EXPECT_TRUE(SameFloatBits(scale, expectedScale))
			    << "node " << i << " radius scale " << scale << ", expected " << expectedScale;
		}
	}
}
} // namespace
