// A path keeps its path-space control points for the next caller (the compile writes the keys, then samples the same
// curve). Whatever changes between two exports, the second export must equal what the nodes give when computed
// directly: every change below is made after a first export, and the second is compared with the direct result.
#include "pathtestsupport.h"

#include <mapdoclib/paths/mappathexport.h>
#include <mathlib/colorconversion.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/nameddatastream.h>
#include <plinth0/keyvalues.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The control points from the node interface alone: each node's effective tangents (their neighbours found by the
// path's node walk), carried into path space; a closed loop repeats its first node.
std::vector<PathCurvePoint_t> DirectControlPoints(const CMapPath* path, std::vector<CMapPathNode*>* nodesOut)
{
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	matrix3x4_t toPath;
	path->GetInverseLocalMatrix(toPath);
	std::vector<PathCurvePoint_t> points;
	for (CMapPathNode* node : nodes)
	{
		PathCurvePoint_t point;
		point.m_vPosition = Matrix3x4TransformPoint(toPath, node->GetOrigin());
		point.m_vInTangent = Matrix3x4RotateVector(toPath, node->EvaluateTangent(0));
		point.m_vOutTangent = Matrix3x4RotateVector(toPath, node->EvaluateTangent(1));
		points.push_back(point);
		nodesOut->push_back(node);
	}
	if (path->IsEffectivelyClosed(nodes.Count()))
	{
		points.push_back(points.front());
		nodesOut->push_back(nodesOut->front());
	}
	return points;
}

struct PathExport_t
{
	std::vector<PathCurvePoint_t> m_Points;
	std::vector<CMapPathNode*> m_Nodes;
	std::string m_PathNodes;
	std::string m_RadiusScales;
	std::vector<uint32> m_Positions;
	std::vector<uint32> m_Radii;
};

// What the compile asks of the path: its keys, then its samples (both through the path), then its points again.
PathExport_t ExportThroughPath(CMapPath* path)
{
	PathExport_t result;
	KeyValues* block = new KeyValues("entity");
	EXPECT_TRUE(path->WriteKeyValues(block));
	result.m_PathNodes = block->GetString("pathNodes", "<none>");
	result.m_RadiusScales = block->GetString("pathNodeRadiusScales", "<none>");
	block->deleteThis();
	CNamedDataStreamSet set;
	if (path->ExportVertexData(&set))
	{
		const CNamedDataStream* positions = set.GetStream(set.FindStreamByName("position"));
		const CNamedDataStream* radii = set.GetStream(set.FindStreamByName("radius"));
		result.m_Positions.assign(positions->m_Data.Base(), positions->m_Data.Base() + positions->m_Data.Count());
		result.m_Radii.assign(radii->m_Data.Base(), radii->m_Data.Base() + radii->m_Data.Count());
	}
	CUtlVector<PathCurvePoint_t> points;
	CUtlVector<CMapPathNode*> nodes;
	path->GetControlPoints(PATH_SPACE_PATH, &points, &nodes);
	result.m_Points.assign(points.Base(), points.Base() + points.Count());
	result.m_Nodes.assign(nodes.Base(), nodes.Base() + nodes.Count());
	return result;
}

// The same from the direct points: the text and the samples of them, the radius list of the direct nodes and each
// sample's radius interpolated between its segment's nodes.
PathExport_t ExportDirectly(const CMapPath* path)
{
	PathExport_t result;
	result.m_Points = DirectControlPoints(path, &result.m_Nodes);
	const int n = int(result.m_Points.size());
	CUtlString text;
	EXPECT_TRUE(PathCurvePointsToKV3Text(result.m_Points.data(), n, text));
	result.m_PathNodes = text.Get() ? text.Get() : "";
	CUtlVector<CMapPathNode*> nodes;
	for (CMapPathNode* node : result.m_Nodes)
		nodes.AddToTail(node);
	result.m_RadiusScales = FormatPathNodeRadiusScales(nodes, &text) ? text.Get() : "<none>";
	if (n < 2)
		return result;
	CUtlVector<Vector> positions;
	CUtlVector<int> starts;
	TessellatePathCurve(result.m_Points.data(), n, false, path->GetParticleSnapshotSpacing(), positions, nullptr,
		&starts);
	const uint32* words = reinterpret_cast<const uint32*>(positions.Base());
	result.m_Positions.assign(words, words + 3 * positions.Count());
	result.m_Radii.resize(size_t(positions.Count()));
	for (int i = 0; i + 1 < n; ++i)
	{
		const float a = result.m_Nodes[size_t(i)]->GetKeyValueFloat("radius_scale", 0.0f);
		const float b = result.m_Nodes[size_t(i) + 1]->GetKeyValueFloat("radius_scale", 0.0f);
		const int m = starts[i + 1] - starts[i];
		for (int k = 0; k <= m; ++k)
		{
			const float value = a + (b - a) * (float(k) / float(m));
			std::memcpy(&result.m_Radii[size_t(starts[i] + k)], &value, sizeof(value));
		}
	}
	return result;
}

void ExpectSameExport(const PathExport_t& actual, const PathExport_t& expected, const char* label)
{
	ASSERT_EQ(actual.m_Points.size(), expected.m_Points.size()) << label;
	EXPECT_EQ(0, std::memcmp(actual.m_Points.data(), expected.m_Points.data(),
					 sizeof(PathCurvePoint_t) * actual.m_Points.size()))
		<< label << ": control points";
	EXPECT_EQ(actual.m_Nodes, expected.m_Nodes) << label << ": nodes";
	EXPECT_EQ(actual.m_PathNodes, expected.m_PathNodes) << label << ": \"pathNodes\"";
	EXPECT_EQ(actual.m_RadiusScales, expected.m_RadiusScales) << label << ": \"pathNodeRadiusScales\"";
	EXPECT_EQ(actual.m_Positions, expected.m_Positions) << label << ": positions";
	EXPECT_EQ(actual.m_Radii, expected.m_Radii) << label << ": radii";
}

// One change between the two exports; the path is a four-node Bezier path of the looping class unless set up
// otherwise.
struct ReuseCase_t
{
	const char* m_pszLabel;
	std::function<void(CMapPath*, std::vector<CMapPathNode*>&)> m_Setup;
	std::function<void(CMapPath*, std::vector<CMapPathNode*>&)> m_Change;
};

class PathControlReuseTest : public PathDocTest
{
protected:
	CMapPath* MakePath()
	{
		CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_BEZIER,
			{Vector(0, 0, 0), Vector(96, 16, 0), Vector(160, 96, 32), Vector(64, 160, 8)});
		int i = 0;
		for (CMapPathNode* node : PathNodesOf(path))
		{
			node->SetTangent(0, BEZIER_PATH_TANGENT_WEIGHTED, Vector(-20.0f, 4.0f * i, 2.0f), false);
			node->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(24.0f, -3.0f * i, 1.0f), false);
			++i;
		}
		return path;
	}
};

TEST_F(PathControlReuseTest, EveryChangeBetweenTwoExportsShowsInTheSecond)
{
	const ReuseCase_t cases[] = {
		{"nothing changed", nullptr, [](CMapPath*, std::vector<CMapPathNode*>&) {}},
		{"a node moved", nullptr,
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) { nodes[1]->SetOrigin(Vector(90, 40, -12)); }},
		{"a node's origin stored without telling its path", nullptr,
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) { nodes[2]->CMapPoint::SetOrigin(Vector(170, 80, 30)); }},
		{"a tangent vector stored", nullptr,
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) { nodes[1]->SetInTangentVector(Vector(-5, 30, 0)); }},
		{"a tangent type changed", nullptr,
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) {
				nodes[2]->SetOutTangentType(BEZIER_PATH_TANGENT_SPLINE);
			}},
		// Both types store a zero vector: only the type tells them apart.
		{"a tangent type changed alone",
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) {
				nodes[1]->SetTangent(1, BEZIER_PATH_TANGENT_LINEAR, Vector(0, 0, 0), false);
			},
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) {
				nodes[1]->SetOutTangentType(BEZIER_PATH_TANGENT_SPLINE);
			}},
		{"the interpolation type changed", nullptr,
			[](CMapPath* path, std::vector<CMapPathNode*>&) {
				path->SetInterpolationType(PATH_INTERPOLATION_TYPE_SPLINE);
			}},
		{"the loop closed", nullptr, [](CMapPath* path, std::vector<CMapPathNode*>&) { path->SetClosedLoop(true); }},
		{"the loop opened", [](CMapPath* path, std::vector<CMapPathNode*>&) { path->SetClosedLoop(true); },
			[](CMapPath* path, std::vector<CMapPathNode*>&) { path->SetClosedLoop(false); }},
		{"a class without loops leaves the closed switch on",
			[](CMapPath* path, std::vector<CMapPathNode*>&) { path->SetClosedLoop(true); },
			[](CMapPath* path, std::vector<CMapPathNode*>&) { path->SetClassName("path_plain", false); }},
		{"the path moved alone", nullptr,
			[](CMapPath* path, std::vector<CMapPathNode*>&) { path->CMapPoint::SetOrigin(Vector(7, -11, 3)); }},
		{"the path turned", nullptr,
			[](CMapPath* path, std::vector<CMapPathNode*>&) { path->SetAngles(QAngle(0, 30, 10)); }},
		{"a radius scale changed", nullptr,
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) { nodes[3]->SetKeyValue("radius_scale", "2.5"); }},
		{"a radius scale removed", nullptr,
			[](CMapPath*, std::vector<CMapPathNode*>& nodes) { nodes[0]->ClearKey("radius_scale"); }},
		{"a node removed", nullptr,
			[](CMapPath* path, std::vector<CMapPathNode*>& nodes) { path->RemoveChild(nodes[1], true); }},
		{"the nodes' order changed", nullptr,
			[](CMapPath* path, std::vector<CMapPathNode*>& nodes) {
				nodes[0]->SetOrderKey(CPathNodeOrderKey{9});
				path->SortPathNodesByKey();
			}},
	};
	for (const ReuseCase_t& c : cases)
	{
		CMapPath* path = MakePath();
		ASSERT_NE(path, nullptr);
		std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		if (c.m_Setup)
			c.m_Setup(path, nodes);
		ExpectSameExport(ExportThroughPath(path), ExportDirectly(path), (std::string(c.m_pszLabel) + ", first").c_str());
		c.m_Change(path, nodes);
		ExpectSameExport(ExportThroughPath(path), ExportDirectly(path), c.m_pszLabel);
	}
}

// A node taken off the path and destroyed, with a new one added in its place: the path must not hand out the old
// node, even where the new one reuses its slot in the element table.
TEST_F(PathControlReuseTest, ANodeDestroyedAndReplacedBetweenExportsIsNotReused)
{
	CMapPath* path = MakePath();
	ASSERT_NE(path, nullptr);
	ExpectSameExport(ExportThroughPath(path), ExportDirectly(path), "first");
	for (int round = 0; round < 3; ++round)
	{
		std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		CMapPathNode* last = nodes.back();
		const Vector origin = last->GetOrigin() + Vector(0, 0, 10.0f * (round + 1));
		path->RemoveChild(last, true);
		last->DestroyElementTree(TD_ALL);
		CMapPathNode* added = AddConvertedPathNode(path, 10 + round, origin);
		ASSERT_NE(added, nullptr);
		added->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(3.0f * round, 1, 1), false);
		const std::string label = "replaced " + std::to_string(round);
		ExpectSameExport(ExportThroughPath(path), ExportDirectly(path), label.c_str());
	}
}
// The sampled node colours: every byte of every channel as the sRGB-to-linear conversion gives it, bit for bit.
TEST_F(PathControlReuseTest, SampledColoursAreTheLinearValuesOfEveryTintByte)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	for (int b = 0; b < 256; ++b)
	{
		const int g = (b * 7 + 3) % 256;
		const int r = 255 - b;
		const std::string tint = std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
		nodes[0]->SetKeyValue("color_tint", tint.c_str());
		nodes[1]->SetKeyValue("color_tint", "0 0 0");
		CUtlVector<Vector> points, colors;
		path->SamplePath(PATH_SAMPLE_SPACING, 16.0f, &points, &colors, nullptr, nullptr, nullptr, nullptr);
		ASSERT_GT(colors.Count(), 0);
		Vector expected;
		SRGBBytesToLinearColor(expected, Color(uint8(r), uint8(g), uint8(b), 255));
		EXPECT_EQ(0, std::memcmp(&colors[0], &expected, sizeof(Vector))) << tint;
	}
}
} // namespace
