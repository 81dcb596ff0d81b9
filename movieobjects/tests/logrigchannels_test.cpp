// The rig read from its file gets two channels from one node's transform to another's: evaluation passes record
// the position and the orientation into logs and play them back, and a channels clip shifts and scales the keys.
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmelog.h>
#include <movieobjects/dmetransform.h>

#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <plinth0/utlbuffer.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Each test step follows one path: change the source transform, run a pass with RunAt, then read
// the target transform or the logs' keys. Both channels are built in SetUp, so a test starts with
// them already in record mode.
class LogRigChannelsTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		// Opening in binary keeps the bytes as stored. A file that can't be opened leaves the
		// string empty, so the first check to meet it is the one on Unserialize.
		std::ifstream in(QUARN_TEST_SOURCE_DIR "/data/rig.dmx", std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		const std::string bytes = ss.str();
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "rig.dmx", CR_DELETE_NEW, &hRoot, 0));
		m_pRoot = g_pDataModel->GetElement(hRoot);
		ASSERT_NE(m_pRoot, nullptr);
		m_pSource = Node("handTarget")->GetTransform();
		m_pTarget = Node("turned")->GetTransform();
		ASSERT_TRUE(m_pSource && m_pTarget);
		// Channel reads the root, source and target pointers, so it can run only after all three
		// are set.
		m_pPosition = Channel("position");
		m_pOrientation = Channel("orientation");
	}
	void TearDown() override
	{
		// Replaces the list left by the last RunAt with an empty one, so the framework no longer
		// lists this test's channels when the base class tears down.
		CUtlVector<IDmeOperator*> none;
		g_pDmElementFramework->SetOperators(none);
		DmxTest::TearDown();
	}

	CDmeDag* Node(const char* name)
	{
		// The first element with the name wins, and handles that resolve to nothing are skipped. A
		// match of another type gives null through the cast.
		for (const DmElementHandle_t h : m_pRoot->FindAttribute("nodes")->ArrayStorage<DmElementHandle_t>())
		{
			CDmElement* pElement = g_pDataModel->GetElement(h);
			if (pElement && !strcmp(pElement->GetName(), name))
				return dynamic_cast<CDmeDag*>(pElement);
		}
		return nullptr;
	}
	// A recording channel from the source transform's attribute to the target's, in the rig's file.
	CDmeChannel* Channel(const char* attribute)
	{
		CDmeChannel* pChannel = g_pDataModel->GetElement<CDmeChannel>(
			g_pDataModel->CreateElement("DmeChannel", attribute, m_pRoot->GetFileId()));
		pChannel->SetInput(m_pSource, attribute);
		pChannel->SetOutput(m_pTarget, attribute);
		pChannel->SetMode(CHANNEL_MODE_RECORD);
		return pChannel;
	}
	void RunAt(int ticks)
	{
		// Each channel holds its own current time, so both are set before the pass. Ticks are
		// tenths of a millisecond: 10000 is one second.
		m_pPosition->SetCurrentTime(DmeTime_t(ticks));
		m_pOrientation->SetCurrentTime(DmeTime_t(ticks));
		CUtlVector<IDmeOperator*> list;
		list.AddToTail(m_pPosition);
		list.AddToTail(m_pOrientation);
		g_pDmElementFramework->SetOperators(list);
		g_pDmElementFramework->Operate();
		g_pDmElementFramework->FlushChanges();
	}
	static std::vector<int> KeyTimes(CDmeChannel* pChannel)
	{
		std::vector<int> out;
		// A channel without a log or layer gives an empty list, which fails the comparison instead
		// of crashing.
		const CDmeLogLayer* pTop = pChannel->GetLog() ? pChannel->GetLog()->GetTopLayer() : nullptr;
		if (pTop)
			for (const DmeTime_t& t : pTop->Times().Get())
				out.push_back(t.GetTenthsOfMS());
		return out;
	}
	static bool Near(const Vector& a, const Vector& b)
	{
		return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
	}
	// The angle is in degrees, and so are the limits the test compares it with.
	static float AngleBetween(const Quaternion& a, const Quaternion& b) { return QuaternionAngleBetween(a, b); }

	CDmElement* m_pRoot = nullptr;
	CDmeTransform* m_pSource = nullptr;
	CDmeTransform* m_pTarget = nullptr;
	CDmeChannel* m_pPosition = nullptr;
	CDmeChannel* m_pOrientation = nullptr;
};

TEST_F(LogRigChannelsTest, RecordsPlaysShiftsAndScalesTheTransformChannels)
{
	// No pass has run yet: the logs exist from the channel's setup, with a type that matches the
	// attribute.
	ASSERT_NE(m_pPosition->GetLog(), nullptr);
	EXPECT_TRUE(m_pPosition->GetLog()->IsA(CDmeVector3Log::GetStaticTypeSymbol()));
	EXPECT_TRUE(m_pOrientation->GetLog()->IsA(CDmeQuaternionLog::GetStaticTypeSymbol()));
	EXPECT_EQ(m_pPosition->GetLog()->GetFileId(), m_pRoot->GetFileId());

	const Vector positions[] = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)};
	const Quaternion turns[] = {AnglesToQuaternion(QAngle(0, 0, 0)), AnglesToQuaternion(QAngle(0, 90, 0)),
		AnglesToQuaternion(QAngle(0, 180, 0))};
	for (int i = 0; i < 3; ++i)
	{
		m_pSource->SetPosition(positions[i]);
		m_pSource->SetOrientation(turns[i]);
		RunAt(i * 10000);
		// Recording also passes the value through, so the target follows the source in the same
		// pass.
		EXPECT_TRUE(Near(m_pTarget->GetPosition(), positions[i])) << i;
		EXPECT_LT(AngleBetween(m_pTarget->GetOrientation(), turns[i]), 1e-3f) << i;
	}
	EXPECT_EQ(KeyTimes(m_pPosition), std::vector<int>({0, 10000, 20000}));
	EXPECT_EQ(KeyTimes(m_pOrientation), std::vector<int>({0, 10000, 20000}));

	// Playing halfway between the first two keys.
	m_pPosition->SetMode(CHANNEL_MODE_PLAY);
	m_pOrientation->SetMode(CHANNEL_MODE_PLAY);
	// Moves the source far off the recorded path, so a target still fed from the input would miss
	// the expected position.
	m_pSource->SetPosition(Vector(99, 99, 99));
	RunAt(5000);
	EXPECT_TRUE(Near(m_pTarget->GetPosition(), Vector(5, 0, 0)));
	EXPECT_LT(AngleBetween(m_pTarget->GetOrientation(), AnglesToQuaternion(QAngle(0, 45, 0))), 0.05f);

	// A channels clip at offset 1 s and scale 2 folds both into the keys: shifted back 2 s, then halved.
	CDmeChannelsClip* pClip = g_pDataModel->GetElement<CDmeChannelsClip>(
		g_pDataModel->CreateElement("DmeChannelsClip", "clip", m_pRoot->GetFileId()));
	pClip->Channels().AddToTail(m_pPosition);
	pClip->Channels().AddToTail(m_pOrientation);
	pClip->SetTimeOffsetValue(DmeTime_t(10000));
	pClip->SetTimeScale(2.0f);
	pClip->BakeTimeOffset(false);
	EXPECT_EQ(KeyTimes(m_pPosition), std::vector<int>({-20000, -10000, 0}));
	pClip->BakeTimeScale(false);
	EXPECT_EQ(KeyTimes(m_pPosition), std::vector<int>({-10000, -5000, 0}));
	EXPECT_EQ(KeyTimes(m_pOrientation), std::vector<int>({-10000, -5000, 0}));
	// Halfway between the keys now at -10000 and -5000, so x is halfway from 0 to 10. The channels
	// are run directly and still in play mode.
	RunAt(-7500);
	EXPECT_TRUE(Near(m_pTarget->GetPosition(), Vector(5, 0, 0)));
	// Halfway through the second span, -5000 to 0, where y goes from 0 to 10 and x stays at 10.
	RunAt(-2500);
	EXPECT_TRUE(Near(m_pTarget->GetPosition(), Vector(10, 5, 0)));
}
} // namespace
