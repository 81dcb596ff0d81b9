// Particle snapshots of node geometry: which streams a snapshot is filled from, and when it is filled again.
#include "maptestfixture.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/nameddatastream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A node whose geometry is a set of streams the test chooses.
class CSnapshotTestNode : public CMapNode, public IParticleSnapshotSource
{
	DECLARE_MAP_CLASS(CSnapshotTestNode, CMapNode)

	void ExportVertexData(CNamedDataStreamSet* out) override
	{
		++m_nExports;
		for (const auto& stream : m_Streams)
			out->AddStream(stream.first.c_str(), stream.second, 0);
		out->AppendElements(m_nVertices);
	}
	std::vector<std::pair<std::string, NamedDataStreamType_t>> m_Streams;
	int m_nVertices = 0;
	int m_nExports = 0;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CSnapshotTestNode, CSnapshotTestNode, CMapNode, 0)

class CParticleSnapshotsRecordingManager final : public IParticleSnapshotManager
{
public:
	ParticleSnapshotHandle_t CreateSnapshot(const char* name) override
	{
		m_Log.push_back(std::string("create ") + name);
		return &m_nSnapshot;
	}
	void ReleaseSnapshot(ParticleSnapshotHandle_t) override { m_Log.push_back("release"); }
	void UpdateSnapshot(ParticleSnapshotHandle_t, int vertexCount, const ParticleSnapshotStreams_t& streams) override
	{
		const auto name = [](const CNamedDataStream* stream) {
			return stream ? std::string(stream->m_Name.Get()) : std::string("-");
		};
		m_Log.push_back("update " + std::to_string(vertexCount) + " " + name(streams.m_pPositions) + " " +
			name(streams.m_pNormals) + " " + name(streams.m_pColors));
	}
	int m_nSnapshot = 0;
	std::vector<std::string> m_Log;
};

class ParticleSnapshotTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		SetParticleSnapshotManager(&m_Manager);
		m_pNode = static_cast<CSnapshotTestNode*>(NewNode("CSnapshotTestNode", "mesh"));
		ASSERT_NE(m_pNode, nullptr);
	}
	void TearDown() override
	{
		SetParticleSnapshotManager(nullptr);
		MapWorldTest::TearDown();
	}
	CParticleSnapshotsRecordingManager m_Manager;
	CSnapshotTestNode* m_pNode = nullptr;
};
} // namespace

TEST_F(ParticleSnapshotTest, StreamsArePickedBySemanticAndNameWhenTheyHoldVectors)
{
	struct Case_t
	{
		std::vector<std::pair<std::string, NamedDataStreamType_t>> streams;
		const char* update;
	};
	const Case_t cases[] = {
		{{{"position", NAMED_DATA_STREAM_POSITION_3D}, {"normal", NAMED_DATA_STREAM_NORMAL_3D},
			 {"Color", NAMED_DATA_STREAM_GENERIC_VECTOR_3D}},
			"update 3 position normal Color"},
		// Positions without a colour stream: null colours.
		{{{"position", NAMED_DATA_STREAM_POSITION_3D}}, "update 3 position - -"},
		// A "color" stream of packed bytes holds no vectors.
		{{{"pos", NAMED_DATA_STREAM_POSITION_3D}, {"color", NAMED_DATA_STREAM_COLOR_INT}}, "update 3 pos - -"},
		{{{"uv", NAMED_DATA_STREAM_TEXCOORD_2D}}, "update 3 - - -"},
	};
	for (const Case_t& c : cases)
	{
		m_pNode->m_Streams = c.streams;
		m_pNode->m_nVertices = 3;
		m_Manager.m_Log.clear();
		ASSERT_NE(AcquireParticleSnapshot(m_pNode, "snap"), nullptr);
		ReleaseParticleSnapshot(m_pNode);
		ASSERT_EQ(m_Manager.m_Log.size(), 3u);
		EXPECT_EQ(m_Manager.m_Log[0], "create snap");
		EXPECT_EQ(m_Manager.m_Log[1], c.update);
		EXPECT_EQ(m_Manager.m_Log[2], "release");
	}
}

TEST_F(ParticleSnapshotTest, RefreshingFillsTheSnapshotAgainOnlyWhileOneIsHeld)
{
	m_pNode->m_Streams = {{"position", NAMED_DATA_STREAM_POSITION_3D}};
	m_pNode->m_nVertices = 4;
	RefreshParticleSnapshot(m_pNode);
	EXPECT_EQ(m_pNode->m_nExports, 0);
	EXPECT_TRUE(m_Manager.m_Log.empty());

	const ParticleSnapshotHandle_t snapshot = AcquireParticleSnapshot(m_pNode, "snap");
	EXPECT_EQ(AcquireParticleSnapshot(m_pNode, "other"), snapshot); // one snapshot per node
	EXPECT_EQ(GetParticleSnapshot(m_pNode), snapshot);
	m_pNode->m_nVertices = 6;
	RefreshParticleSnapshot(m_pNode);
	EXPECT_EQ(m_Manager.m_Log.back(), "update 6 position - -");
	ReleaseParticleSnapshot(m_pNode);
	EXPECT_EQ(GetParticleSnapshot(m_pNode), snapshot); // still held once
	ReleaseParticleSnapshot(m_pNode);
	EXPECT_EQ(GetParticleSnapshot(m_pNode), nullptr);
	EXPECT_EQ(m_Manager.m_Log.back(), "release");

	// A snapshot without a name is never refreshed.
	AcquireParticleSnapshot(m_pNode, "");
	const int exports = m_pNode->m_nExports;
	RefreshParticleSnapshot(m_pNode);
	EXPECT_EQ(m_pNode->m_nExports, exports);
	ReleaseParticleSnapshot(m_pNode);

	// Without a manager nothing is made.
	SetParticleSnapshotManager(nullptr);
	EXPECT_EQ(AcquireParticleSnapshot(m_pNode, "snap"), nullptr);
}
