// What paths hand to the compile: their keys and their nodes' keys as text, the per-node lists, the sampled vertex
// streams, the collision tube and its builder record read back from binary DMX.
#include <logtestsupport/logcapture.h>
#include "pathtestsupport.h"

#include <mapdoclib/entities/particlesnapshots.h>


#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/paths/dmemeshtriangles.h>
#include <mathlib/nameddatastream.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <string>

namespace
{
// The node keys the keyed path lists, with the path key each goes to.
struct PathExportListedKey_t
{
	const char* m_pszNodeKey;
	const char* m_pszPathKey;
};
const PathExportListedKey_t s_PathExportListedKeys[] = {
	{"count", "pathCounts"},
	{"tint", "pathTints"},
	{"offset", "pathOffsets"},
	{"weight", "pathWeights"},
	{"enabled", "pathEnabled"},
	{"extent", "pathExtents"},
	{"label", "pathLabels"},
};

// The path fixture and the export classes in one configuration; the listed keys get their "write_to_path_key".
CEditorGameConfig& PathExportConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		const std::string text = kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/pathclasses.fgd") +
								 kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/pathexportclasses.fgd");
		for (const std::string& error : kv3fgdtest::LoadGameData(*config, text))
			ADD_FAILURE() << error;
		CGameDataClass* nodeClass = config->FindClass("path_keyed_node");
		for (const PathExportListedKey_t& listed : s_PathExportListedKeys)
		{
			CGameDataVariable* variable = nodeClass ? nodeClass->FindVariable(listed.m_pszNodeKey) : nullptr;
			if (!variable)
			{
				ADD_FAILURE() << "no variable " << listed.m_pszNodeKey;
				continue;
			}
			variable->GetMetadata().SetMemberString(KV3MemberName_t("write_to_path_key"), listed.m_pszPathKey);
		}
		return config;
	}();
	return *s_pConfig;
}

std::string PathExportBlockText(CMapNode* node, bool* written = nullptr)
{
	KeyValues* block = new KeyValues("entity");
	const bool wrote = node->WriteKeyValues(block);
	if (written)
		*written = wrote;
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	block->RecursiveSaveToFile(buf, 0);
	block->deleteThis();
	return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
}

std::string PathExportKey(CMapNode* node, const char* key)
{
	KeyValues* block = new KeyValues("entity");
	node->WriteKeyValues(block);
	KeyValues* found = block->FindKey(key);
	const std::string text = found ? found->GetString() : "<absent>";
	block->deleteThis();
	return text;
}

class PathExportTest : public PathDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		SetActiveGameConfig(&PathExportConfig());
		NewDocument("pathexport.zmap");
		if (!g_pDmxFileIO->FindSerializer("binary"))
			InstallDmxEncodings();
	}

	CMapPath* MakeKeyedPath(const std::vector<Vector>& points)
	{
		CMapPath* path = MakeConvertedPath("path_keyed", PATH_INTERPOLATION_TYPE_LINEAR, points);
		if (path)
		{
			for (CMapPathNode* node : PathNodesOf(path))
				node->SetClassName("path_keyed_node", false);
		}
		return path;
	}

	// The DMX root of a builder record; null when it does not read back.
	static CDmElement* ReadPathRecord(const BuilderMeshRecord_t& record)
	{
		CUtlBuffer buf;
		buf.CopyBuffer(record.m_MeshData);
		DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &root))
			return nullptr;
		return g_pDataModel->GetElement(root);
	}
};
} // namespace

// Compile keys ----------------------------------------------------------------------------------------------------------

TEST_F(PathExportTest, ThePathAndItsNodesWriteTheExpectedText)
{
	CMapPath* path = MakeKeyedPath({Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 20, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	ASSERT_EQ(nodes.size(), 3u);
	nodes[0]->SetKeyValue("node_name", "start");
	nodes[2]->SetKeyValue("node_name", "end");
	nodes[1]->SetKeyValue("color_tint", "255 0 51");
	nodes[2]->SetKeyValue("radius_scale", "2.5");
	nodes[1]->SetKeyValue("count", "7");
	nodes[0]->SetKeyValue("tint", "10 20 30");
	nodes[2]->SetKeyValue("offset", "1 2 3");
	nodes[1]->SetKeyValue("weight", "0.5");
	nodes[0]->SetKeyValue("enabled", "1");
	nodes[1]->SetKeyValue("extent", "4 8");
	nodes[2]->SetKeyValue("label", "gate");

	// Linear tangents are a third of the way to the neighbour on their side (10 / 3 and 20 / 3 as floats); the first
	// node has no in tangent and the last no out tangent. Node 1's tint is (1, 0, 51 / 255 = 0.2); node 2 scales by
	// 2.5, the others by 1. Every listed key has a value on some node, so every list is written, one element per node,
	// the type's default where a node has no value (colours white). The KV3 writer ends each text with a newline.
	const std::string pathText = PathExportBlockText(path);
	const char* expectedPath = R"("entity"
{
	"surface_properties"		""
	"radius"		"0"
	"static_collision"		"0"
	"targetname"		"rope"
	"classname"		"path_keyed"
	"pathNodes"		"[
	[ 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.3333332538604736, 0.0, 0.0 ],
	[ 10.0, 0.0, 0.0, -3.3333332538604736, 0.0, 0.0, 0.0, 6.666666507720947, 0.0 ],
	[ 10.0, 20.0, 0.0, 0.0, -6.666666507720947, 0.0, 0.0, 0.0, 0.0 ],
]
"
	"pathNodeNames"		"0: start;2: end;"
	"pathNodeColors"		"[
	[ 1.0, 1.0, 1.0 ],
	[ 1.0, 0.0, 0.20000000298023224 ],
	[ 1.0, 1.0, 1.0 ],
]
"
	"pathNodeRadiusScales"		"[ 1.0, 1.0, 2.5 ]
"
	"pathCounts"		"[ 0, 7, 0 ]
"
	"pathTints"		"[
	[ 10, 20, 30 ],
	[ 255, 255, 255 ],
	[ 255, 255, 255 ],
]
"
	"pathOffsets"		"[
	[ 0.0, 0.0, 0.0 ],
	[ 0.0, 0.0, 0.0 ],
	[ 1.0, 2.0, 3.0 ],
]
"
	"pathWeights"		"[ 0.0, 0.5, 0.0 ]
"
	"pathEnabled"		"[ true, false, false ]
"
	"pathExtents"		"[
	[ 0.0, 0.0 ],
	[ 4.0, 8.0 ],
	[ 0.0, 0.0 ],
]
"
	"pathLabels"		"[ "", "", "gate" ]
"
}
)";
	EXPECT_EQ(pathText, expectedPath);

	char ids[64];
	ASSERT_TRUE(CMapNode::FormatUniqueIdPath(path->GetUniqueIdPath(), ids, sizeof(ids), ':'));
	const std::string nodeText = PathExportBlockText(nodes[1]);
	// The node's own keys come first (the class defaults it was given, newest first), then the path's.
	const std::string expectedNode = std::string(R"("entity"
{
	"unlisted"		""
	"label"		""
	"extent"		"4.000000 8.000000"
	"enabled"		"0"
	"weight"		"0.5"
	"offset"		""
	"tint"		""
	"count"		"7"
	"color_tint"		"255 0 51"
	"radius_scale"		"1"
	"node_name"		""
	"targetname"		""
	"classname"		"path_keyed_node"
	"path_uniqueid"		")") + ids + R"("
	"path_Index"		"1"
	"in_tangent_local"		"-3.333333 0.000000 0.000000"
	"out_tangent_local"		"0.000000 6.666667 0.000000"
}
)";
	EXPECT_EQ(nodeText, expectedNode);
}

TEST_F(PathExportTest, PerNodeKeysFollowTheClassAndTheNodes)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszClass;
		bool m_bClosed;
		const char* m_pszKey;
		const char* m_pszExpected; // "<absent>" when the key is not written
	};
	// Node 0 is named "first", node 1 has no "radius_scale" key; every colour is white.
	const Case_t cases[] = {
		// A closed loop lists its first node again at the end, under the last index.
		{"closed loop repeats the first name", "path_loop", true, "pathNodeNames", "0: first;3: first;"},
		{"open path names", "path_loop", false, "pathNodeNames", "0: first;"},
		{"white path writes no colours", "path_loop", true, "pathNodeColors", "<absent>"},
		// The missing key counts as 0, not as the class default of 1.
		{"missing radius scale is 0", "path_loop", false, "pathNodeRadiusScales", "[ 1.0, 0.0, 1.0 ]\n"},
		{"supported loop writes its switch", "path_loop", true, "closed_loop", "1"},
		{"supported open loop writes 0", "path_loop", false, "closed_loop", "0"},
		{"unsupported loop writes no switch", "path_plain", true, "closed_loop", "<absent>"},
		// A listed key that no node has is still written, empty.
		{"listed key without values", "path_keyed", false, "pathLabels", ""},
	};
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeConvertedPath(c.m_pszClass, PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)});
		ASSERT_NE(path, nullptr) << c.m_pszName;
		std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		ASSERT_EQ(nodes.size(), 3u) << c.m_pszName;
		if (!strcmp(c.m_pszClass, "path_keyed"))
		{
			for (CMapPathNode* node : nodes)
				node->SetClassName("path_keyed_node", false);
		}
		path->SetClosedLoop(c.m_bClosed);
		nodes[0]->SetKeyValue("node_name", "first");
		CDmAttribute* radiusKey = nullptr;
		nodes[1]->GetKeyValue("radius_scale", &radiusKey);
		if (radiusKey)
			nodes[1]->RemoveKeyAttribute(radiusKey);
		EXPECT_EQ(PathExportKey(path, c.m_pszKey), c.m_pszExpected) << c.m_pszName;
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathExportTest, ARadiusScaleThatIsNoFiniteNumberIsWrittenAsTheTubeUsesIt)
{
	// The editor's tube reads such a scale as an absent key (0); the compile key must say the same, and stay a list
	// of numbers.
	for (const char* text : {"nan", "inf", "-inf", "1e39"})
	{
		CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)});
		ASSERT_NE(path, nullptr) << text;
		PathNodesOf(path)[1]->SetKeyValue("radius_scale", text);
		EXPECT_EQ(PathExportKey(path, "pathNodeRadiusScales"), "[ 1.0, 0.0, 1.0 ]\n") << text;
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathExportTest, ANameHoldingASemicolonIsLeftOutWithAWarningNamingTheNode)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0)});
	ASSERT_NE(path, nullptr);
	path->SetClosedLoop(true);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[0]->SetName("gate_node");
	nodes[0]->SetKeyValue("node_name", "a;1: b");
	nodes[1]->SetKeyValue("node_name", "middle");
	testsupport::CLogCapture log;
	// Read as a list, "0: a;1: b;" would name a node that is not called so.
	EXPECT_EQ(PathExportKey(path, "pathNodeNames"), "1: middle;");
	// One warning although the loop lists the node twice.
	ASSERT_EQ(log.m_Lines.size(), 1u) << log.All();
	EXPECT_TRUE(log.Contains("gate_node")) << log.All();
	EXPECT_TRUE(log.Contains("pathNodeNames")) << log.All();
}

TEST_F(PathExportTest, APathWithoutNodesStillWritesAnEmptyNodeList)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {});
	ASSERT_NE(path, nullptr);
	bool written = false;
	const std::string text = PathExportBlockText(path, &written);
	EXPECT_TRUE(written);
	EXPECT_EQ(PathExportKey(path, "pathNodes"), "[]\n");
	EXPECT_EQ(text.find("pathNodeNames"), std::string::npos);
	EXPECT_EQ(text.find("pathNodeRadiusScales"), std::string::npos);
}

TEST_F(PathExportTest, ANodeOutsideAPathWritesOnlyItsEntityKeys)
{
	CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	ASSERT_NE(node, nullptr);
	m_pDoc->AddObject(node, nullptr);
	node->SetClassName("path_node_generic", false);
	bool written = false;
	const std::string text = PathExportBlockText(node, &written);
	EXPECT_TRUE(written);
	EXPECT_NE(text.find("path_node_generic"), std::string::npos) << text;
	EXPECT_EQ(text.find("path_Index"), std::string::npos) << text;
	EXPECT_EQ(text.find("path_uniqueid"), std::string::npos) << text;
}

TEST_F(PathExportTest, NodeTangentsAreWrittenInTheNodesOwnFrame)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(30, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	// A quarter turn about z: the world x axis is the node's -y axis.
	nodes[0]->SetAngles(QAngle(0, 90, 0));
	Vector local;
	ASSERT_EQ(std::sscanf(PathExportKey(nodes[0], "out_tangent_local").c_str(), "%f %f %f", &local.x, &local.y, &local.z), 3);
	pathtest::ExpectPathVectorNear(local, Vector(0, -10, 0), "out tangent", 1e-4f);
	EXPECT_EQ(PathExportKey(nodes[0], "path_Index"), "0");
	EXPECT_EQ(PathExportKey(nodes[1], "path_Index"), "1");
}

TEST_F(PathExportTest, NodeKeysFollowNodesAddedRemovedAndReordered)
{
	// A closed loop of straight segments: each node's in tangent points a third of the way back to the node before it,
	// so both the index and the neighbours show in the keys.
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(30, 0, 0), Vector(30, 30, 0), Vector(0, 30, 0)});
	ASSERT_NE(path, nullptr);
	path->SetClosedLoop(true);
	const auto expectKeys = [&](const char* label, const std::vector<const char*>& inTangents) {
		const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		ASSERT_EQ(nodes.size(), inTangents.size()) << label;
		for (size_t i = 0; i < nodes.size(); ++i)
		{
			EXPECT_EQ(PathExportKey(nodes[i], "path_Index"), std::to_string(i)) << label << " node " << i;
			EXPECT_EQ(PathExportKey(nodes[i], "in_tangent_local"), inTangents[i]) << label << " node " << i;
		}
	};
	std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	expectKeys("as made", {"0.000000 10.000000 0.000000", "-10.000000 0.000000 0.000000",
							  "0.000000 -10.000000 0.000000", "10.000000 0.000000 0.000000"});

	m_pDoc->RemoveObject(nodes[1], 0);
	expectKeys("second removed",
		{"0.000000 10.000000 0.000000", "-10.000000 -10.000000 0.000000", "10.000000 0.000000 0.000000"});

	// Inserted between the first and the (now) second node by its key.
	CMapPathNode* added = AddConvertedPathNode(path, 0, Vector(0, -30, 0));
	ASSERT_NE(added, nullptr);
	added->SetOrderKey(CPathNodeOrderKey{0, 5});
	path->OnUndoRestored();
	ASSERT_EQ(PathNodesOf(path)[1], added);
	expectKeys("one inserted", {"0.000000 10.000000 0.000000", "0.000000 10.000000 0.000000",
								   "-10.000000 -20.000000 0.000000", "10.000000 0.000000 0.000000"});

	// An undo that brings the keys out of order re-sorts the nodes: the last goes first.
	nodes[3]->SetOrderKey(CPathNodeOrderKey{-1});
	path->OnUndoRestored();
	ASSERT_EQ(PathNodesOf(path)[0], nodes[3]);
	expectKeys("re-sorted", {"10.000000 0.000000 0.000000", "0.000000 10.000000 0.000000",
								"0.000000 10.000000 0.000000", "-10.000000 -20.000000 0.000000"});
}

TEST_F(PathExportTest, NodeKeysOfALongPathFollowItsNodes)
{
	// Long enough that a node's index comes from the map kept beside the node list, not from a search of it.
	std::vector<Vector> points;
	for (int i = 0; i < 48; ++i)
		points.push_back(Vector(10.0f * float(i), 0, 0));
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, points);
	ASSERT_NE(path, nullptr);
	const auto expectIndices = [&](const char* label) {
		const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		for (size_t i = 0; i < nodes.size(); ++i)
			EXPECT_EQ(PathExportKey(nodes[i], "path_Index"), std::to_string(i)) << label << " node " << i;
		return nodes;
	};
	std::vector<CMapPathNode*> nodes = expectIndices("as made");
	ASSERT_EQ(nodes.size(), 48u);
	// The last node's in tangent points back to its neighbour, a third of the way.
	EXPECT_EQ(PathExportKey(nodes[47], "in_tangent_local"), "-3.333333 0.000000 0.000000");

	m_pDoc->RemoveObject(nodes[20], 0);
	nodes = expectIndices("one removed");
	ASSERT_EQ(nodes.size(), 47u);

	// Out of key order after an undo: the last node goes first, and every index moves by one.
	nodes[46]->SetOrderKey(CPathNodeOrderKey{-1});
	path->OnUndoRestored();
	ASSERT_EQ(PathNodesOf(path)[0], nodes[46]);
	expectIndices("re-sorted");
	EXPECT_EQ(PathExportKey(nodes[5], "path_Index"), "6") << "the sixth node is the seventh now";
}

// Vertex streams --------------------------------------------------------------------------------------------------------

TEST_F(PathExportTest, VertexDataHoldsTheSamplesAtTheSnapshotSpacing)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(160, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[0]->SetKeyValue("radius_scale", "2");
	nodes[1]->SetKeyValue("color_tint", "0 0 0");
	path->SetParticleSnapshotSpacing(16.0f);

	CNamedDataStreamSet set;
	ASSERT_TRUE(path->ExportVertexData(&set));
	CUtlVector<Vector> samples;
	path->SamplePath(PATH_SAMPLE_SPACING, 16.0f, &samples, nullptr, nullptr, nullptr, nullptr, nullptr);
	ASSERT_EQ(set.GetElementCount(), samples.Count());
	ASSERT_GE(samples.Count(), 10);
	const int32 position = set.FindStreamByName("position");
	const int32 color = set.FindStreamByName("color");
	const int32 radius = set.FindStreamByName("radius");
	ASSERT_GE(position, 0);
	ASSERT_GE(color, 0);
	ASSERT_GE(radius, 0);
	EXPECT_EQ(set.GetStream(position)->m_nType, NAMED_DATA_STREAM_POSITION_3D);
	EXPECT_EQ(set.GetStream(color)->m_nType, NAMED_DATA_STREAM_GENERIC_VECTOR_3D);
	EXPECT_EQ(set.GetStream(radius)->m_nType, NAMED_DATA_STREAM_GENERIC_FLOAT);
	for (int i = 0; i < samples.Count(); ++i)
	{
		const float* p = reinterpret_cast<const float*>(set.GetStream(position)->GetElement(i));
		const float* c = reinterpret_cast<const float*>(set.GetStream(color)->GetElement(i));
		const float* r = reinterpret_cast<const float*>(set.GetStream(radius)->GetElement(i));
		EXPECT_FLOAT_EQ(p[0], samples[i].x) << i;
		// Along the straight segment both values go linearly from the first node's to the second's.
		const float f = samples[i].x / 160.0f;
		EXPECT_NEAR(r[0], 2.0f - f, 1e-5f) << i;
		EXPECT_NEAR(c[0], 1.0f - f, 1e-5f) << i;
	}
}

namespace
{
// Counts the refills of the one snapshot it hands out.
class CPathSnapshotManager final : public IParticleSnapshotManager
{
public:
	ParticleSnapshotHandle_t CreateSnapshot(const char*) override { return &m_nSnapshot; }
	void ReleaseSnapshot(ParticleSnapshotHandle_t) override {}
	void UpdateSnapshot(ParticleSnapshotHandle_t, int vertexCount, const ParticleSnapshotStreams_t& streams) override
	{
		m_VertexCounts.push_back(vertexCount);
		m_bHadPositions = streams.m_pPositions != nullptr;
	}
	int m_nSnapshot = 0;
	std::vector<int> m_VertexCounts;
	bool m_bHadPositions = false;
};
} // namespace

TEST_F(PathExportTest, ASnapshotOfThePathFollowsTheSpacingAtOnceAndItsNodesAtTheFrameUpdate)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(160, 0, 0)});
	ASSERT_NE(path, nullptr);
	CPathSnapshotManager manager;
	SetParticleSnapshotManager(&manager);
	// Without a snapshot nothing is exported.
	path->SetParticleSnapshotSpacing(32.0f);
	EXPECT_TRUE(manager.m_VertexCounts.empty());
	ASSERT_NE(AcquireParticleSnapshot(path, "rope"), nullptr);
	manager.m_VertexCounts.clear();

	auto samplesAt = [&](float spacing) {
		CUtlVector<Vector> samples;
		path->SamplePath(PATH_SAMPLE_SPACING, spacing, &samples, nullptr, nullptr, nullptr, nullptr, nullptr);
		return samples.Count();
	};
	path->SetParticleSnapshotSpacing(4.0f);
	ASSERT_EQ(manager.m_VertexCounts.size(), 1u) << "refilled by the setter itself";
	EXPECT_EQ(manager.m_VertexCounts[0], samplesAt(4.0f));
	EXPECT_TRUE(manager.m_bHadPositions);
	path->SetParticleSnapshotSpacing(4.0f);
	EXPECT_EQ(manager.m_VertexCounts.size(), 1u) << "an unchanged spacing does nothing";

	// A moved node reaches the snapshot with the path's frame update.
	PathNodesOf(path)[1]->SetOrigin(Vector(320, 0, 0));
	m_pDoc->FrameUpdate(0.0f, false, false);
	ASSERT_EQ(manager.m_VertexCounts.size(), 2u);
	EXPECT_EQ(manager.m_VertexCounts[1], samplesAt(4.0f));
	EXPECT_GT(manager.m_VertexCounts[1], manager.m_VertexCounts[0]);

	ReleaseParticleSnapshot(path);
	SetParticleSnapshotManager(nullptr);
}

TEST_F(PathExportTest, AStreamAlreadyInTheSetKeepsItsValues)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(path, nullptr);
	CNamedDataStreamSet set;
	const uint32 marker[1] = {0x12345678u};
	ASSERT_GE(set.AddStream("radius", NAMED_DATA_STREAM_GENERIC_FLOAT, 0, marker), 0);
	ASSERT_TRUE(path->ExportVertexData(&set));
	const CNamedDataStream* radius = set.GetStream(set.FindStreamByName("radius"));
	ASSERT_EQ(radius->GetElementCount(), set.GetElementCount());
	for (int i = 0; i < radius->GetElementCount(); ++i)
		EXPECT_EQ(radius->GetElement(i)[0], marker[0]) << i;
	EXPECT_EQ(set.GetStreamCount(), 3);
}

TEST_F(PathExportTest, VertexDataNeedsTwoNodesAndStaysWithinTheSampleBound)
{
	CMapPath* single = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0)});
	ASSERT_NE(single, nullptr);
	CNamedDataStreamSet none;
	EXPECT_FALSE(single->ExportVertexData(&none));
	EXPECT_EQ(none.GetStreamCount(), 0);

	// The spacing attribute has no lower clamp; a map file may hold any value.
	CMapPath* fine = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(5000, 0, 0)});
	fine->SetName("fine_rope");
	fine->SetParticleSnapshotSpacing(1e-6f);
	testsupport::CLogCapture log;
	CNamedDataStreamSet set;
	ASSERT_TRUE(fine->ExportVertexData(&set));
	EXPECT_LE(set.GetElementCount(), kMaxPathSamplePoints);
	EXPECT_TRUE(log.Contains("fine_rope")) << log.All();
}

// Collision tube and builder meshes ---------------------------------------------------------------------------------------

TEST_F(PathExportTest, StaticCollisionNeedsTheKeyAndAPositiveRadius)
{
	struct Case_t
	{
		const char* m_pszCollision;
		const char* m_pszRadius;
		int32 m_nType;
	};
	// A radius past the float range, infinite or no number gives no tube that collides anything.
	const Case_t cases[] = {{"0", "4", 0}, {"1", "0", 0}, {"1", "-2", 0}, {"1", "4", 4}, {"2", "0.5", 4},
		{"1", "1e39", 0}, {"1", "inf", 0}, {"1", "nan", 0}, {"1", "3e38", 4}};
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeKeyedPath({Vector(0, 0, 0), Vector(100, 0, 0)});
		ASSERT_NE(path, nullptr);
		path->SetKeyValue("static_collision", c.m_pszCollision);
		path->SetKeyValue("radius", c.m_pszRadius);
		EXPECT_EQ(path->GetPhysicsType(), c.m_nType) << c.m_pszCollision << " " << c.m_pszRadius;
		CUtlVector<BuilderMeshRecord_t> records;
		EXPECT_EQ(path->ConvertMeshForBuilder(1, 0, &records), c.m_nType == 4);
		EXPECT_EQ(records.Count(), c.m_nType == 4 ? 1 : 0);
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathExportTest, TheCollisionTubeHasSixSidesScaledByTheRadiusKey)
{
	CMapPath* path = MakeKeyedPath({Vector(0, 0, 0), Vector(100, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[1]->SetKeyValue("radius_scale", "3");
	path->SetKeyValue("radius", "2");
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	path->BuildCollisionMesh(&indices, &positions, &normals);
	// A straight segment samples four points in tolerance mode: four rings of seven vertices (the seam doubled), and
	// six quads of two triangles between neighbouring rings.
	EXPECT_EQ(positions.Count(), 4 * 7);
	EXPECT_EQ(normals.Count(), positions.Count());
	EXPECT_EQ(indices.Count(), 3 * 6 * 2 * 3);
	// Radius scale times the key: 2 at the first ring, 6 at the last.
	EXPECT_NEAR((positions[0] - Vector(0, 0, 0)).Length(), 2.0f, 1e-4f);
	EXPECT_NEAR((positions[3 * 7] - Vector(100, 0, 0)).Length(), 6.0f, 1e-4f);
}

TEST_F(PathExportTest, ARadiusThatIsNoFiniteNumberBuildsNoTubeAndTheCompileNamesThePath)
{
	for (const char* radius : {"1e39", "nan", "-inf"})
	{
		SCOPED_TRACE(radius);
		CMapPath* path = MakeKeyedPath({Vector(0, 0, 0), Vector(100, 0, 0)});
		ASSERT_NE(path, nullptr);
		path->SetName("wide_rope");
		path->SetKeyValue("static_collision", "1");
		path->SetKeyValue("radius", radius);
		CUtlVector<int32> indices;
		CUtlVector<Vector> positions, normals;
		path->BuildCollisionMesh(&indices, &positions, &normals);
		EXPECT_EQ(indices.Count(), 0);
		EXPECT_EQ(positions.Count(), 0);
		EXPECT_EQ(normals.Count(), 0);

		testsupport::CLogCapture log;
		CUtlVector<BuilderMeshRecord_t> records;
		EXPECT_FALSE(path->ConvertMeshForBuilder(1, 0, &records));
		EXPECT_EQ(records.Count(), 0);
		EXPECT_TRUE(log.Contains("wide_rope")) << log.All();
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathExportTest, TheBuilderRecordReadsBackAsATubeMeshInWorldOrPathSpace)
{
	CMapPath* path = MakeKeyedPath({Vector(100, 0, 0), Vector(200, 0, 0)});
	ASSERT_NE(path, nullptr);
	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "4");
	path->SetKeyValue("surface_properties", "metal");

	EXPECT_FALSE(path->ConvertMeshForBuilder(0, 0, nullptr));
	CUtlVector<BuilderMeshRecord_t> records;
	EXPECT_FALSE(path->ConvertMeshForBuilder(0, 0, &records)) << "only the collision pass";
	ASSERT_TRUE(path->ConvertMeshForBuilder(1, 0, &records));
	ASSERT_TRUE(path->ConvertMeshForBuilder(1, 1, &records));
	ASSERT_EQ(records.Count(), 2);
	EXPECT_STREQ(records[0].m_SurfaceProperties.Get(), "metal");
	EXPECT_EQ(records[0].m_nPhysicsType, 4);

	for (int r = 0; r < 2; ++r)
	{
		CDmElement* root = ReadPathRecord(records[r]);
		ASSERT_NE(root, nullptr);
		CDmeMesh* mesh = dynamic_cast<CDmeMesh*>(root);
		ASSERT_NE(mesh, nullptr);
		char surface[64];
		root->FindAttribute("PhysicsSurfaceProperties")->GetValueAsString(surface, sizeof(surface));
		EXPECT_STREQ(surface, "metal");
		ASSERT_EQ(mesh->FaceSetCount(), 1);
		const CDmeFaceSet* faces = mesh->GetFaceSet(0);
		EXPECT_EQ(faces->NumIndices(), 36 * 4);
		EXPECT_EQ(faces->GetMaterial(), nullptr);
		const CDmeVertexData* bind = mesh->FindBaseState("bind");
		ASSERT_NE(bind, nullptr);
		EXPECT_EQ(mesh->GetCurrentBaseState(), bind);
		EXPECT_EQ(bind->VertexCount(), 28);
		EXPECT_GE(bind->FindFieldIndex("position$0"), 0);
		EXPECT_LT(bind->FindFieldIndex("normal$0"), 0) << "the builder takes positions only";
		const CUtlVector<Vec3D<float>>& positions = bind->GetPositionData();
		ASSERT_EQ(positions.Count(), 28);
		// The path's origin is its first node: world positions start near x 100, path-space ones near 0.
		const float expectedX = r == 0 ? 100.0f : 0.0f;
		EXPECT_NEAR(positions[0].x, expectedX, 1e-3f) << r;
		root->DestroyElementTree();
	}
}

TEST_F(PathExportTest, ARecordWhoseSerialisationFailedIsRemovedAgain)
{
	CMapPath* path = MakeKeyedPath({Vector(0, 0, 0), Vector(100, 0, 0)});
	ASSERT_NE(path, nullptr);
	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "4");
	CUtlVector<BuilderMeshRecord_t> records;
	records.AddToTail(); // a record of another node stays as it is
	// Without encodings nothing can be written.
	CUtlVector<IDmSerializer*> serializers;
	for (int i = 0; i < g_pDmxFileIO->GetEncodingCount(); ++i)
		serializers.AddToTail(g_pDmxFileIO->FindSerializer(g_pDmxFileIO->GetEncodingName(i)));
	g_pDmxFileIO->RemoveAllSerializers();
	testsupport::CLogCapture log;
	const bool converted = path->ConvertMeshForBuilder(1, 0, &records);
	for (IDmSerializer* serializer : serializers)
		g_pDmxFileIO->AddSerializer(serializer);
	EXPECT_FALSE(converted);
	EXPECT_EQ(records.Count(), 1);
	EXPECT_EQ(g_pDmxFileIO->GetEncodingCount(), serializers.Count());
}

TEST_F(PathExportTest, FillingAnElementMeshTakesOnlyCompleteOptionalLists)
{
	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmeMesh", "mesh", DMFILEID_INVALID);
	CDmeMesh* mesh = g_pDataModel->GetElement<CDmeMesh>(handle);
	ASSERT_NE(mesh, nullptr);
	const CUtlVector<Vector> positions = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};

	// Fewer than three indices add nothing.
	const CUtlVector<int32> twoIndices = {0, 1};
	DmeMeshTriangles_t tooFew;
	tooFew.m_pszMaterial = "materials/a.zmat";
	tooFew.m_pIndices = &twoIndices;
	tooFew.m_pPositions = &positions;
	FillDmeMeshFromTriangles(mesh, tooFew);
	EXPECT_EQ(mesh->FaceSetCount(), 0);
	EXPECT_EQ(mesh->FindBaseState("bind"), nullptr);

	const CUtlVector<int32> indices = {0, 1, 2};
	const CUtlVector<Vector> normals = {Vector(0, 0, 1), Vector(0, 0, 1)}; // one short: left out
	const CUtlVector<float> texCoords = {0, 0, 1, 0, 0, 1};
	const CUtlVector<float> alphas = {0.25f, 0.5f, 0.75f};
	DmeMeshTriangles_t triangles;
	triangles.m_pszMaterial = "materials/a.zmat";
	triangles.m_pIndices = &indices;
	triangles.m_pPositions = &positions;
	triangles.m_pNormals = &normals;
	triangles.m_pTexCoords = &texCoords;
	triangles.m_pTintAlphas = &alphas;
	FillDmeMeshFromTriangles(mesh, triangles);
	ASSERT_EQ(mesh->FaceSetCount(), 1);
	const CDmeFaceSet* faces = mesh->GetFaceSet(0);
	const int expectedFaces[4] = {0, 1, 2, -1};
	ASSERT_EQ(faces->NumIndices(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(faces->GetIndex(i), expectedFaces[i]);
	ASSERT_NE(faces->GetMaterial(), nullptr);
	EXPECT_STREQ(faces->GetMaterial()->GetName(), "material");

	const CDmeVertexData* bind = mesh->FindBaseState("bind");
	ASSERT_NE(bind, nullptr);
	EXPECT_EQ(bind->VertexCount(), 3);
	EXPECT_LT(bind->FindFieldIndex("normal$0"), 0);
	EXPECT_LT(bind->FindFieldIndex("tangent$0"), 0);
	EXPECT_GE(bind->FindFieldIndex("texcoord$0"), 0);
	const int tint = bind->FindFieldIndex("VertexPaintTintColor$0");
	ASSERT_GE(tint, 0);
	// Alphas without colours: black with the given alpha.
	const CUtlVector<Vector4D>& tints = CDmArrayRef<Vector4D>(bind->GetValueAttribute(tint)).Get();
	ASSERT_EQ(tints.Count(), 3);
	EXPECT_EQ(tints[1], Vector4D(0.0f, 0.0f, 0.0f, 0.5f));
	mesh->DestroyElementTree();
}
